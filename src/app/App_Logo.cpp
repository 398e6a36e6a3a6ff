/*
 * Holds the logo's preparation settings and wraps a TQMX_Bitmap in the interface the renderer
 * reads the logo through. MakeLogoBitmap only stores the settings; the images are assigned in
 * Prepare, whose result tells whether the bitmap became ready.
 */
#include "app/App_Logo.h"

#include "scene/QMX_Bitmap_Class.h"

#include <memory>

namespace {

class TLogoBitmap : public TQMX_Renderer_LogoBitmap {
public:
    explicit TLogoBitmap(const TQMX_BitmapProperties& Properties) : FProperties(Properties) {}
    bool Prepare(QString& ErrorText) override {
        // Success is judged by Ready() after the assignment. ErrorText is written only on failure
        // and names both images, since either may be the cause.
        FBitmap->AssignImage(FProperties);
        if (FBitmap->Ready()) return true;
        ErrorText = QStringLiteral("the logo bitmap could not be prepared from ") + FProperties.RGBFileName +
                    QStringLiteral(" and ") + FProperties.AlphaFileName;
        return false;
    }
    int32_t Width() override { return FBitmap->Width(); }
    int32_t Height() override { return FBitmap->Height(); }
    // The renderer's logo build pairs these around its copy (the pair spans
    // the interface's two calls).
    bool EnterImageAccessArea() override { return FBitmap->EnterImageAccessArea(true, nullptr); }
    void LeaveImageAccessArea() override { FBitmap->LeaveImageAccessArea(); }
    TQMX_TransferBitmap* TransferSource() override { return FBitmap->TransferSource(); }

private:
    // A copy, because Prepare needs the settings after the constructor's argument may be gone.
    TQMX_BitmapProperties FProperties;
    // Shared, so that a failed access queues it for the main pass's reload.
    const std::shared_ptr<TQMX_Bitmap> FBitmap = std::make_shared<TQMX_Bitmap>();
};

}  // namespace

// Returns a new value at each call, so a caller can change its copy without touching the defaults.
TQMX_BitmapProperties LogoBitmapProperties() {
    TQMX_BitmapProperties p;
    p.RGBFileName = QStringLiteral("BM_MIREVO_LOGO");
    p.AlphaFileName = QStringLiteral("BM_MIREVO_LOGO_ALPHAMAP");
    p.MaxWidth = 256;
    p.MaxHeight = 256;
    p.StretchToExtends = false;
    p.MirrorBordersRGB = false;
    p.MirrorBordersAlpha = false;
    p.ModulateAlphaImageWithRGB = true;
    p.ImageAlphaZeroIfNeighborPixelZero = false;
    p.ImageAlphaCalcMethod = TAlphaCalcMethod::acmEqualColorR;
    p.Format = 87;  // B8G8R8A8_UNORM
    return p;
}

std::unique_ptr<TQMX_Renderer_LogoBitmap> MakeLogoBitmap(const QString& RGBName, const QString& AlphaName) {
    TQMX_BitmapProperties p = LogoBitmapProperties();
    // Each name is replaced on its own: given only RGBName "X", the alpha image stays
    // BM_MIREVO_LOGO_ALPHAMAP.
    if (!RGBName.isEmpty()) p.RGBFileName = RGBName;
    if (!AlphaName.isEmpty()) p.AlphaFileName = AlphaName;
    return std::make_unique<TLogoBitmap>(p);
}
