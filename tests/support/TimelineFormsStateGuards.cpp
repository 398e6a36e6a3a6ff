// The timeline windows' process-wide state, put back after every test of a
// test program that links them (see TestIsolation.h).

#include "support/TestIsolation.h"

#include "timeline/forms/MehrSpur_Component.h"

#include <vector>

namespace {

// The track kinds a test registered (or took away), in their match order.
const bool gTrackKinds = zeltest::RestoreAfterEachTest(
    [] { return RegisteredSpurControlClasses(); },
    [](const std::vector<const TCustomSpurControlClass*>& Classes) {
        for (const TCustomSpurControlClass* C : std::vector(RegisteredSpurControlClasses()))
            UnregisterSpurControlClass(C);
        for (const TCustomSpurControlClass* C : Classes) RegisterSpurControlClass(C);
    });

}  // namespace
