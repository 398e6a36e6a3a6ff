// Image preparation benchmark: prepares a 4096 x 2160 photo as a bitmap of
// the texture cache (decode, scale into the border, alpha rule, mip levels,
// thumbnail, cache-file write) and, as the baseline of the same run, only
// decodes it with QImage and scales it to the same size. Then the cache hit
// (header read) and loading the pixels back into memory.
//
//   image_prepare_bench [runs]      (default: 3)

#include "BenchPrograms.h"
#include "foundation/Global_DataFolders.h"
#include "scene/QMX_Bitmap_Class.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace image_prepare_bench {
namespace {

// A photo-like picture: gradients and detail, saved as JPEG.
bool MakePhoto(const QString& Path) {
    QImage image(4096, 2160, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb((x * 255 / 4096) ^ (y & 31), (y * 255 / 2160), ((x + y) * 7) & 255);
    }
    return image.save(Path, "JPG", 90);
}

double Median(std::vector<double> V) {
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir root;
    qputenv("MIREVO_DATA_ROOT", root.filePath(QStringLiteral("root")).toLocal8Bit());
    InitGlobals();
    CreateGlobalTextureCache();
    const QString photo = root.filePath(QStringLiteral("photo.jpg"));
    if (!MakePhoto(photo)) return 1;

    std::vector<double> baseline, prepare, hit, load;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        QImage decoded = QImageReader(photo).read();
        QImage scaled = decoded.scaled(4096, 2160, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32);
        baseline.push_back(t.nsecsElapsed() / 1e6);
        if (scaled.isNull()) return 1;

        TQMX_BitmapProperties p;
        p.RGBFileName = photo;
        p.ImageAlphaCalcMethod = TAlphaCalcMethod::acmColorRGBInterpolate;
        {
            TQMX_Bitmap bitmap;
            bitmap.SetNeedsToReBuild(true);
            t.restart();
            bitmap.AssignImage(p);
            prepare.push_back(t.nsecsElapsed() / 1e6);
            if (!bitmap.Ready()) return 1;
        }
        TQMX_Bitmap again;
        t.restart();
        again.AssignImage(p);
        hit.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        if (!again.EnterImageAccessArea(false)) return 1;
        load.push_back(t.nsecsElapsed() / 1e6);
        again.LeaveImageAccessArea();
    }
    std::printf("4096x2160 photo, median of %d runs\n", runs);
    std::printf("  QImage decode + scale (baseline)  %8.1f ms\n", Median(baseline));
    std::printf("  full preparation                  %8.1f ms  (x%.2f of the baseline)\n", Median(prepare),
                Median(prepare) / Median(baseline));
    std::printf("  cache hit (header read)           %8.2f ms\n", Median(hit));
    std::printf("  pixels into memory                %8.1f ms\n", Median(load));
    FreeGlobalTextureCache();
    return 0;
}

}  // namespace image_prepare_bench

ZEL_BENCH_PROGRAM(image_prepare_bench);
