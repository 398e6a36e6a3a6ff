# How the asan preset's tests unwind the stack of each allocation.
#
# The preset unwinds with DWARF (fast_unwind_on_malloc=0 in CMakePresets.json):
# the system libraries are built without frame pointers, and an allocation made
# inside one (GLib, GStreamer, fontconfig) must show the library's functions
# for the leak suppressions to match and our own caller for a report to name
# it. That costs a DWARF walk of up to 30 frames at every allocation: the CPU
# Vulkan driver allocates a great deal while it compiles shaders, so a GPU test
# ran a minute or more instead of a fraction of a second.
#
# The test folders below allocate nothing through such libraries that they keep
# (their whole programs run without a leak report with frame-pointer
# unwinding), so their tests unwind by frame pointers. Their leaks are still
# reported: an allocation in our code shows our frames, and one made inside a
# library shows a stack that ends in that library, which no suppression
# matches (the SanitizerSuppressions.*FramePointers* probe checks this). A
# folder whose tests start reporting such a leak (a GLib call added, say)
# comes off this list.
set(ZEL_ASAN_FRAME_POINTER_TEST_FOLDERS
    control control_forms foundation foundation_forms multihead multihead_forms network network_forms
    openvr_bridge platform platform_gpu renderer_foundation renderer_shaders)

# The option the tests of those folders add to the preset's ASAN_OPTIONS (the
# later of two equal options counts).
set(ZEL_ASAN_FRAME_POINTER_UNWINDING "ASAN_OPTIONS=string_append: fast_unwind_on_malloc=1")
