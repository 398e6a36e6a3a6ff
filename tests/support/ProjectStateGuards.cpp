// The project layer's process-wide state, put back after every test of a test
// program that links it (see TestIsolation.h).

#include "support/TestIsolation.h"

#include "project/CommandClassRegistry.h"
#include "project/Datei_SectionItem.h"
#include "project/ProjectServices.h"
#include "services/SearchPathServices.h"

namespace {

// The command classes a test announced and the services it handed the
// project layer (the class lookup most of all): the next test announces and
// hands over its own, as a fresh process must.
const bool gProject[] = {
    zeltest::RestoreAfterEachTest(&CommandClassRegistryState, &RestoreCommandClassRegistry),
    zeltest::RestoreAfterEachTest(&SearchPathServices, &SetSearchPathServices),
    zeltest::RestoreAfterEachTest(TSectionItemDatei::ParseAheadFileSize),
};

}  // namespace
