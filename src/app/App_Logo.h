#pragma once
// The program's logo for the renderer: a prepared bitmap of the logo's
// bitmap resources (":/BM_MIREVO_LOGO" and ":/BM_MIREVO_LOGO_ALPHAMAP",
// drawn by app/logo/make_logo.py), handed to the renderer, which uploads it
// into its "Logo" texture after each device initialisation.

#include "renderer_core/QMX_D3D_Renderer_Overlay.h"
#include "scene/QMX_Bitmap_Preparation.h"

#include <memory>

// The logo's preparation settings.
TQMX_BitmapProperties LogoBitmapProperties();
// The logo bitmap with those settings; RGBName and AlphaName replace the
// resource names when given (tests).
std::unique_ptr<TQMX_Renderer_LogoBitmap> MakeLogoBitmap(const QString& RGBName = QString(),
                                                         const QString& AlphaName = QString());
