// The media graph layer's process-wide state, put back after every test of a
// test program that links it (see TestIsolation.h).

#include "support/TestIsolation.h"

#include "platform/media/PlatformMedia.h"

namespace {

// The first enumeration of the video capture devices closes the list probed
// ahead for the rest of the process; a test that probes ahead must find it
// open, as in a fresh process.
const bool gCaptureDevices =
    zeltest::RegisterGlobalStateGuard({.AfterTest = [] { DShow::ForgetCaptureDeviceListing(); }});

}  // namespace
