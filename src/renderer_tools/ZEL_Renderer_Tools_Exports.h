#pragma once
// Inside the renderer-tools library: how its exports are marked. Only the
// exports are visible outside it; everything else, also the code of the
// libraries linked into it, stays hidden.

#include "renderer_tools/ZEL_Renderer_Tools_API.h"

#define ZEL_RT_EXPORT extern "C" __attribute__((visibility("default")))
