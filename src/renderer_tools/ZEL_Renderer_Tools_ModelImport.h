#pragma once
// Inside the renderer-tools library (and its model check helper): importing a
// model file with assimp (opened at run time, not linked).
//
// The importer stops the whole process on some damaged files (its internal
// assertions call abort(), some truncated headers make it loop for good, and
// a header may claim more elements than memory holds). A file is therefore
// imported first by the helper program ZEL_Renderer_Tools_ModelCheck, in a
// process of its own with bounded memory and time, and only a file that the
// helper imported cleanly is imported into the program.

#include <string>

struct aiScene;

// The file name of the helper beside the library.
constexpr const char* ZEL_RendererTools_ModelCheckFileName = "ZEL_Renderer_Tools_ModelCheck";

// How long the helper may take.
constexpr int ZEL_RendererTools_ModelCheckSeconds = 60;

// How much memory the helper may map: what the machine can spare during a
// show, a quarter of its physical memory, at most 4 GiB.
unsigned long long ZEL_RendererTools_ModelCheckMaxBytes();
// The line the helper ends with when the importer asks for more than that.
std::string ZEL_RendererTools_ModelCheckMemoryReason();

// Cheap checks before any import: the file can be opened and is a regular
// file, and (PLY, OFF) its header claims no more elements than the file's
// size can hold. False with the reason.
bool ZEL_RendererTools_PrecheckModelFile(const char* Path, std::string& Reason);

// The import itself with the program's post-processing; null with the
// importer's reason. No exception leaves it. The importer's library
// (ZEL_ASSIMP_LIBRARY) is opened by the first import; without it (or a
// function of it) every import fails with that reason.
aiScene* ZEL_RendererTools_ImportModel(const char* Path, std::string& Reason);

// Frees a scene the import made; null does nothing.
void ZEL_RendererTools_ReleaseModel(aiScene* Scene);

// Runs the helper on the file and waits for its answer: true when it
// imported the file cleanly, else false with the reason (the importer's
// message, its assertion, the signal that stopped it, the bound of memory or
// time it met, or the cancel).
// HelperPath is the helper program; empty: the one beside this library.
// Cancel: every check running stops its helper and fails with "the program is
// ending", and every later one fails so at once, until called with false.
void ZEL_RendererTools_CancelModelChecks(bool Cancel);

bool ZEL_RendererTools_CheckModelInHelper(const char* Path, std::string& Reason, const std::string& HelperPath = {});
