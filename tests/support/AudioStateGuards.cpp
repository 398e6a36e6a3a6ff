// The audio units' process-wide state, put back after every test of a test
// program that links them (see TestIsolation.h).

#include "support/TestIsolation.h"

#include "audio/WavePlayer.h"
#include "audio/WaveRecorder.h"

namespace {

// The first player or recorder reads the device table and opens the audio
// system with the driver the environment names then; it stays open for the
// run. A test that picks the disk driver must find it closed, as in a fresh
// process.
const bool gUnits = zeltest::RegisterGlobalStateGuard({{}, {}, [] {
                                                           WaveRecorder_UnitFinalization();
                                                           WavePlayer_UnitFinalization();
                                                       }});

}  // namespace
