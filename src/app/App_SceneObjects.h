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

// The scene objects.
void RegisterSceneObjects();
