#pragma once
// The warp and soft-edge mask editors' previews drawn by the program's
// renderer (TMultiheadServices::PaintEditorPreview).

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TQMX_D3D12_Renderer_CommandManager;

// One frame of an editor's preview on Window (a native window) through the
// global renderer's extra windowed swap chain kept in State: cleared opaque
// black, Draw, presented. 0 when the frame was shown, else the failure (no
// renderer, no X window, the rendering lock not had) and Draw is not called.
int32_t PaintMultiheadEditorPreview(QWidget* Window, std::shared_ptr<void>& State,
                                    const std::function<void(TQMX_D3D12_Renderer_CommandManager*)>& Draw);
