// The main window's process-wide state, put back after every test of a test
// program that links it (see TestIsolation.h).

#include "support/TestIsolation.h"

#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/MainPass_Entries.h"

namespace {

// A close that a test asked for or ran through: the next window must not
// take it for its own.
const bool gClose[] = {
    zeltest::RestoreAfterEachTest(CloseRequested),           zeltest::RestoreAfterEachTest(CloseRequestTaken),
    zeltest::RestoreAfterEachTest(CloseWithoutConfirmation), zeltest::RestoreAfterEachTest(CloseQueryActive),
    zeltest::RestoreAfterEachTest(CloseQueryConfirmed),
};

// The entries of the main pass a test's registrations filled.
const bool gMainPassEntries = zeltest::RestoreAfterEachTest(&MainPassEntries, &SetMainPassEntries);

}  // namespace
