#pragma once
// The media sources of the program: the streaming-media manager (filter
// categories, filter scan, default filters, the registry of data objects and
// the graph-building serialiser) and the multi-head preset manager.

class TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;
class TQMX_WarpConfiguration_Manager;

// The streaming-media manager, made by the transport's creation right
// before the transport (which frees the data objects through it when it
// ends); the renderer that owns the preset manager follows the transport.
void CreateStreamingMediaManager();
// Fills what the media sources answer to the layers below them; the entries
// look the streaming-media manager up when they are called.
void InstallMediaSourcesServices();
// Fills what the multi-head projection answers (the renderer's preset
// manager, looked up when asked), with the link client's and the link
// server's entries, and sets the struct (the only place that does).
void InstallMultiheadServices();

// The ordered close, after the transport was freed and before the settings
// are stored: the streaming-media manager stores its settings and is freed.
void FreeMediaSources();

// The renderer's multi-head preset manager and warp manager (none while
// there is no renderer: before the transport and after FreeRenderer).
TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* MultiheadPresetManager();
TQMX_WarpConfiguration_Manager* WarpConfigurationManager();

// Initialises the media library on a thread of its own, so that it runs
// beside the start-up steps before the streaming-media manager; the
// manager's creation waits for it. The thread also reads ahead what the
// manager and the transport read first: the filter listing and the drive
// table, and beside them, on a second thread, the capture-device providers'
// plugins and the capture devices.
// A library that fails gives the same message there as without the thread.
void StartInitialisingMediaLibrary();
// Waits until that thread has ended (before the program exits).
void WaitForMediaLibraryInitialisation();
// Waits until that thread has passed the libraries it opens (the media
// library's and the capture-device providers' plugins); at once without the
// thread. Another thread's library opening waits for this first, so that the
// two do not take turns at the dynamic loader's lock.
void WaitForMediaLibraryPlugins();

// The media sources.
void RegisterMediaSources();

// The multi-head projection.
void RegisterMultihead();
