// The filter probe process on its own, for the media tests (the program runs
// the same function when started with the probe argument).
#include "platform/media/PlatformMedia_FilterProbe.h"

int main() { return DShow::RunFilterProbeProcess(); }
