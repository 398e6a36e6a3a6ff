# How the asan preset's tests unwind the stack of each allocation.
#
# The preset unwinds with DWARF (fast_unwind_on_malloc=0 in CMakePresets.json):
# the system libraries are built without frame pointers, and an allocation made
# inside one (GLib, GStreamer, fontconfig) must show the library's functions
# for the leak suppressions to match and our own caller for a report to name
# it. That costs a DWARF walk of up to 30 frames at every allocation: the CPU
# Vulkan driver allocates a great deal while it compiles shaders, so a GPU test
# took a minute or more instead of a fraction of a second.
#
# The tests of the folders below keep nothing allocated through such libraries
# (they run without a leak report with frame-pointer unwinding), so they unwind
# by frame pointers. Their leaks are still reported: an allocation in our code
# shows our frames, and one made inside a library shows a stack that ends in
# that library, which no suppression matches (the
# SanitizerSuppressions.LeakThroughALibraryIsReportedWithFramePointers probe).
# A test that starts reporting such a leak (a GLib call added, say) joins its
# folder's ZEL_ASAN_DWARF_TESTS_<folder>, a Google Test filter of the tests
# that keep the preset's unwinding. The folders that play media through
# GStreamer, and the program and export tests, which start the program, keep
# it for all their tests.
set(ZEL_ASAN_FRAME_POINTER_TEST_FOLDERS
    app_wiring control control_forms editors foundation foundation_forms mainwindow multihead multihead_forms network
    network_forms openvr_bridge platform platform_gpu project renderer_core renderer_foundation renderer_shaders
    renderer_tools scene timeline timeline_forms video visual visual_forms webserver webserver_forms)
# Their tests that play media or read media files' descriptions, or start the
# program.
set(ZEL_ASAN_DWARF_TESTS_app_wiring
    "MainWindowStatusWiring.CodecScanProbesTheMediaOfLoadObjectCommands:MediaFiltersWiring.*:NETEditingClientProgram.*:NewcomerTrialProgram.*:ProjectLifecycle.*:SoundDevicesPage.*")
set(ZEL_ASAN_DWARF_TESTS_editors
    "FilterConfiguratorHostMainWindow.*:LoadObjectEditorMainWindow.*:LoadObjectStreamingMainWindow.*:WaveReferenceEditorMainWindow.*")
set(ZEL_ASAN_DWARF_TESTS_mainwindow "MirevoDropFiles.*")
set(ZEL_ASAN_DWARF_TESTS_renderer_tools "RendererToolsProgram.*")
set(ZEL_ASAN_DWARF_TESTS_scene "SceneImageVideoGpuTest.*")
set(ZEL_ASAN_DWARF_TESTS_video
    "LoopPlayer.*:SourceReaderTest.*:URLStreamingPlayerTest.*:URLStreamingSource.*:VideoAllocatorTest.*:VideoGraphTest.*:VideoGraphicDataTest.*:VideoObjectsManagerTest.*:VideoPlayerTest.*:VideoRendererFormats.*:VideoSourcePlayerTest.*")
set(ZEL_ASAN_DWARF_TESTS_visual_forms "LoadObjectHandles.*")

# The option the tests of those folders add to the preset's ASAN_OPTIONS (the
# later of two equal options counts).
set(ZEL_ASAN_FRAME_POINTER_UNWINDING "ASAN_OPTIONS=string_append: fast_unwind_on_malloc=1")
