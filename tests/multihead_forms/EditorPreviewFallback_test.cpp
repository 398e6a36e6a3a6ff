// Where the renderer cannot show a preview frame (no renderer, no X window),
// the warp and mask editors' previews draw their own picture through the
// same view and stop asking the renderer.

#include "support/TestEvents.h"

#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/QMX_SoftedgeMask_Editor_Dialog.h"
#include "multihead/forms/QMX_Warp_Editor_Dialog.h"
#include "services/MultiheadServices.h"

#include <QImage>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(EditorPreviewFallback, WithoutARendererFrameBothPreviewsDrawTheirOwnAndStopAsking) {
    int asked = 0;
    TMultiheadServices services;
    services.PaintEditorPreview = [&](QWidget*, std::shared_ptr<void>&,
                                      const std::function<void(TQMX_D3D12_Renderer_CommandManager*)>&) {
        ++asked;
        return int32_t(0x80004005);  // E_FAIL: Draw is not called
    };
    SetMultiheadServices(services);
    TQMX_WarpConfiguration warp(nullptr, QString(), wtWarp);
    // Its file in a folder of the test's own.
    QTemporaryDir dir;
    TQMX_SoftedgeMaskConfiguration mask(nullptr, dir.filePath(QStringLiteral("Edge.ZEL_Softedge_mask")));
    TQMX_WarpEditor_Preview warpPreview;
    warpPreview.SetWarp(&warp);
    TQMX_SoftedgeMaskEditor_Preview maskPreview;
    maskPreview.SetMask(&mask);
    struct TCase {
        const char* Name;
        TQMX_EditorPreviewWidget* Preview;
        std::function<TQMX_EditorViewMapping()> View;
        TD3DXVECTOR3 Handle;
    };
    const TCase cases[] = {
        {"warp", &warpPreview, [&] { return warp.EditorViewMapping(500, 400); }, warp.GetTopLine()->DestPosition},
        {"mask", &maskPreview, [&] { return mask.EditorViewMapping(500, 400); }, mask.EndPoint()->DestPosition},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        asked = 0;
        c.Preview->resize(500, 400);
        QImage picture(500, 400, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::black);
        c.Preview->render(&picture);
        c.Preview->render(&picture);
        EXPECT_EQ(asked, 1) << "the renderer is asked again after it failed";
        EXPECT_FALSE(c.Preview->RendererDrawn());
        // The handle is drawn at the view's projection of its point.
        float x = 0, y = 0;
        c.View().ToPixel(c.Handle, x, y);
        int ink = 0;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx) ink += qGray(picture.pixel(int(x) + dx, int(y) + dy)) > 150;
        EXPECT_GE(ink, 6) << "no handle at " << x << ", " << y;
    }
    SetMultiheadServices({});
}

}  // namespace
