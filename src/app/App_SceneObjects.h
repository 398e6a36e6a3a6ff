#pragma once
// The scene objects' caches in the program: the file-information and
// thumbnail cache "CachedFilesWithThumbs", made and loaded by its start-up
// step and freed (its list saved) by its shutdown step, and what the scene
// objects answer to the layers below them (the cache for the global
// settings' "Caching" page).

struct TStartupServices;

// Hooks the cache's creation and freeing into the start-up order.
void InstallFileInformationCache(TStartupServices& Steps);
// Fills what the scene objects answer; the entries look the cache up when
// they are called.
void InstallSceneObjectsServices();
struct TVisualOutputServices;
// The image reload of the visual output's struct (the main pass reloads its
// queued images through it), filled by InstallVisualOutputServices.
void FillSceneObjectsEntries(TVisualOutputServices& S);

// The scene objects.
void RegisterSceneObjects();
