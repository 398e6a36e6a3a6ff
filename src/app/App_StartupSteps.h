#pragma once

struct TWindowLayerServices;

// Connects the start-up gate's named steps to the units that exist in this
// program. Called once by main before the main block runs.
void RegisterStartupSteps();

// Makes the transport (the transport's creation) and frees it (at the
// ordered stop).
void CreateMediaManager();
void FreeMediaManager();

// The project-file manager, owned by the program like the transport.
void CreateProjektDateiManager();
void FreeProjektDateiManager();
// The curve registry: created before the projects, freed after the windows
// that own them (the value commands drop their curves when they are freed).
void CreateCurveManager();
void FreeCurveManager();

// The image decoders of the file-type tables, one per format the image
// library reads (InstallWindowLayerServices sets them).
void FillStartupStepsEntries(TWindowLayerServices& S);
// Loads the image library's format plugins, which those decoders are read
// from; needs the application object. Main calls it right after the
// application object, before the Vulkan driver starts loading
// (StartLoadingVulkanDriver).
void LoadImageFormatPlugins();
