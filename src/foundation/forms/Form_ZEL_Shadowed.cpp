#include "foundation/forms/Form_ZEL_Shadowed.h"

#include "foundation/forms/Form_ZELBaseClass.h"

#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

TZELFormShadowSettings GlobalShadowSettings{100, 8, 16, 0, 0};

uint8_t GetGlobalShadowAlpha() { return GlobalShadowSettings.Alpha; }
void SetGlobalShadowAlpha(uint8_t Value) { GlobalShadowSettings.Alpha = Value; }
uint8_t GetGlobalShadowWidth() { return GlobalShadowSettings.Width; }
void SetGlobalShadowWidth(uint8_t Value) { GlobalShadowSettings.Width = Value; }
uint8_t GetGlobalShadowRounding() { return GlobalShadowSettings.Rounding; }
void SetGlobalShadowRounding(uint8_t Value) { GlobalShadowSettings.Rounding = Value; }

TZELFormShadowSettings ShadowSettingsInEffect(const QWidget* Form) {
    const auto* form = qobject_cast<const TFormZELBaseClass*>(Form);
    return form && form->UseLocalShadowSettings() ? form->Local_Shadow_Settings() : GlobalShadowSettings;
}

namespace {
bool IsNormalState(const QWidget* Form) {
    return !(Form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
}
}  // namespace

TZELForm_ShadowStrip::TZELForm_ShadowStrip(TZELForm_Shadow& Shadow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint),
      FShadow(&Shadow) {
    setObjectName(QStringLiteral("ZELForm_Shadow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setEnabled(false);
}

void TZELForm_ShadowStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (FShadow) FShadow->PaintShown(painter, -FOffset, QRect(FOffset, size()));
}

void TZELForm_ShadowStrip::LeaveShadow() {
    FShadow = nullptr;
    hide();
    if (QThread::currentThread()->loopLevel() > 0)
        deleteLater();
    else
        delete this;
}

TZELForm_Shadow::TZELForm_Shadow(QWidget* ShadowedForm) : FShadowedForm(ShadowedForm) {
    for (auto& window : FWindows) window = std::make_unique<TZELForm_ShadowStrip>(*this);
}

TZELForm_Shadow::~TZELForm_Shadow() {
    for (auto& window : FWindows)
        if (window) window.release()->LeaveShadow();
}

void TZELForm_Shadow::setGeometry(const QRect& Bounds) {
    FGeometry = Bounds;
    placeWindows();
}

// The margins' windows: the top and bottom ones span the whole width, the
// left and right ones the rows between them. A margin is the shadow's width
// (at most what the rectangle holds).
void TZELForm_Shadow::placeWindows() {
    const int margin = FShadowedForm ? ShadowSettingsInEffect(FShadowedForm).Width : 0;
    const int w = width(), h = height();
    const int top = std::clamp(margin, 0, h), bottom = std::clamp(margin, 0, h - top);
    const int left = std::clamp(margin, 0, w), right = std::clamp(margin, 0, w - left);
    const int middle = h - top - bottom;
    const QRect parts[4] = {QRect(0, 0, w, top), QRect(0, h - bottom, w, bottom), QRect(0, top, left, middle),
                            QRect(w - right, top, right, middle)};
    for (size_t i = 0; i < FWindows.size(); ++i) {
        TZELForm_ShadowStrip& window = *FWindows[i];
        window.SetOffset(parts[i].topLeft());
        if (parts[i].isEmpty()) {
            window.hide();
            continue;
        }
        window.setGeometry(parts[i].translated(FGeometry.topLeft()));
        if (FVisible) window.show();
    }
    updateWindows();
}

void TZELForm_Shadow::show() {
    if (FVisible) return;
    FVisible = true;
    placeWindows();
}

void TZELForm_Shadow::hide() {
    FVisible = false;
    for (auto& window : FWindows) window->hide();
}

void TZELForm_Shadow::raise() {
    for (auto& window : FWindows)
        if (window->isVisible()) window->raise();
}

void TZELForm_Shadow::lower() {
    for (auto& window : FWindows)
        if (window->isVisible()) window->lower();
}

void TZELForm_Shadow::updateWindows() {
    for (auto& window : FWindows)
        if (window->isVisible()) window->update();
}

QImage TZELForm_Shadow::grab() const {
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (const auto& window : FWindows)
        if (window->isVisible()) painter.drawImage(window->Offset(), window->grab().toImage());
    return image;
}

bool TZELForm_Shadow::ActiveSettingsUpToDate() const {
    const TZELFormShadowSettings settings = ShadowSettingsInEffect(FShadowedForm);
    return settings.Alpha == FActive_Shadow_Settings.Alpha && settings.Width == FActive_Shadow_Settings.Width &&
           settings.Rounding == FActive_Shadow_Settings.Rounding;
}

bool TZELForm_Shadow::UpdateBackImage() {
    const TZELFormShadowSettings settings = ShadowSettingsInEffect(FShadowedForm);
    FActive_Shadow_Settings.Alpha = settings.Alpha;
    FActive_Shadow_Settings.Width = settings.Width;
    if (!FShadowedForm || !IsNormalState(FShadowedForm) || width() <= 0 || height() <= 0) return false;

    const uint8_t corner = uint8_t(std::min<int>(settings.Rounding, std::min(width(), height())));
    if (FBackImage.isNull() || FullImageSize() != size() || corner != FActive_Rounding_Corrected ||
        settings.Color_Center != FActive_Shadow_Settings.Color_Center ||
        settings.Color_Outer != FActive_Shadow_Settings.Color_Outer) {
        FActive_Rounding_Corrected = corner;
        FActive_Shadow_Settings.Rounding = settings.Rounding;
        FActive_Shadow_Settings.Color_Center = settings.Color_Center;
        FActive_Shadow_Settings.Color_Outer = settings.Color_Outer;
        RenderGradient();
    }
    return true;
}

// Opaque black over the form's area, fading to almost transparent black at
// the rounded outer edge: the lines of equal darkness are rectangles scaled
// between the form's and the window's.
void TZELForm_Shadow::RenderGradient() {
    const int w = width();
    const int h = height();
    const QSize form = FShadowedForm->frameGeometry().size();
    const double marginX = std::max(0.0, (w - form.width()) / 2.0);
    const double marginY = std::max(0.0, (h - form.height()) / 2.0);
    const double radius = FActive_Rounding_Corrected / 2.0;
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, h), radius, radius);

    // The rows [First, First + Rows) of the whole image, painted as the
    // whole image would have them (the rounded rectangle moved by whole
    // rows only).
    const auto paintRows = [&](int First, int Rows) {
        QImage gradient(w, Rows, QImage::Format_ARGB32_Premultiplied);
        for (int r = 0; r < Rows; ++r) {
            auto* line = reinterpret_cast<QRgb*>(gradient.scanLine(r));
            const double py = First + r + 0.5;
            const double outY = std::max({0.0, marginY - py, py - (h - marginY)});
            const double fy = marginY > 0 ? outY / marginY : 0.0;
            for (int x = 0; x < w; ++x) {
                const double px = x + 0.5;
                const double outX = std::max({0.0, marginX - px, px - (w - marginX)});
                const double fx = marginX > 0 ? outX / marginX : 0.0;
                const double t = std::min(1.0, std::max(fx, fy));
                const int alpha = int(255.0 + (1.0 - 255.0) * t + 0.5);
                line[x] = qRgba(0, 0, 0, alpha);  // black: premultiplied is the same
            }
        }
        QImage rows(w, Rows, QImage::Format_ARGB32_Premultiplied);
        rows.fill(Qt::transparent);
        QPainter painter(&rows);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillPath(First ? path.translated(0, -First) : path, QBrush(gradient));
        painter.end();
        return rows;
    };

    // Past the margin and the corners every row is the same: only the rows
    // of the top and bottom bands (with two rows to spare) and one middle
    // row are painted. A shadow too small for that is painted whole.
    const int middle = h / 2;
    const int band = int(std::ceil(std::max(marginY, radius))) + 2;
    QImage top, mid, bottom;
    if (2 * band + 1 < h) {
        top = paintRows(0, band);
        mid = paintRows(middle, 1);
        bottom = paintRows(h - band, band);
    } else {
        top = paintRows(0, h);
    }
    const auto row = [&](int Y) -> const uchar* {
        if (mid.isNull() || Y < band) return top.constScanLine(Y);
        if (Y >= h - band) return bottom.constScanLine(Y - (h - band));
        return mid.constScanLine(0);
    };
    // The rows over the form's middle are all alike: one of them is kept
    // for all, with the rows of the top and bottom margins (a form's size
    // in pixels would otherwise be held for as long as it is shown).
    const size_t lineBytes = size_t(top.bytesPerLine());
    const uchar* middleRow = row(middle);
    const auto sameAsMiddle = [&](int Y) { return std::memcmp(row(Y), middleRow, lineBytes) == 0; };
    // The rows between the bands are the middle's.
    int first = mid.isNull() ? middle : band, last = mid.isNull() ? middle : h - band - 1;
    while (first > 0 && sameAsMiddle(first - 1)) --first;
    while (last + 1 < h && sameAsMiddle(last + 1)) ++last;
    FRepeatedRow = first;
    FRepeatedRowCount = last - first + 1;
    QImage kept(w, h - FRepeatedRowCount + 1, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kept.height(); ++y) {
        const int from = y <= first ? y : y + FRepeatedRowCount - 1;
        std::memcpy(kept.scanLine(y), row(from), lineBytes);
    }
    FBackImage = kept;
}

QSize TZELForm_Shadow::FullImageSize() const {
    return FBackImage.isNull() ? QSize() : QSize(FBackImage.width(), FBackImage.height() + FRepeatedRowCount - 1);
}

QImage TZELForm_Shadow::FullImage() const {
    if (FBackImage.isNull()) return QImage();
    QImage image(FullImageSize(), FBackImage.format());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    drawImage(painter, QRect(QPoint(0, 0), image.size()));
    return image;
}

void TZELForm_Shadow::drawImage(QPainter& Painter, const QRect& Area) const {
    const int w = FBackImage.width(), below = FBackImage.height() - FRepeatedRow - 1;
    if (FRepeatedRow > 0 && Area.top() < FRepeatedRow)
        Painter.drawImage(QPoint(0, 0), FBackImage, QRect(0, 0, w, FRepeatedRow));
    // The middle row stands for the rows of the area only: its part over the
    // area, repeated for them, is drawn in one piece (a side margin's window
    // is a form's height of rows; one draw each cost more than the rest).
    const int from = std::max(0, Area.top() - FRepeatedRow);
    const int to = std::min(FRepeatedRowCount, Area.bottom() + 1 - FRepeatedRow);
    const int left = std::clamp(Area.left(), 0, w), right = std::clamp(Area.right() + 1, 0, w);
    if (to > from && right > left) {
        QImage rows(right - left, to - from, FBackImage.format());
        const size_t pixelBytes = size_t(FBackImage.depth() / 8);
        const uchar* row = FBackImage.constScanLine(FRepeatedRow) + size_t(left) * pixelBytes;
        const size_t rowBytes = size_t(right - left) * pixelBytes;
        for (int y = 0; y < rows.height(); ++y) std::memcpy(rows.scanLine(y), row, rowBytes);
        Painter.drawImage(QPoint(left, FRepeatedRow + from), rows);
    }
    if (below > 0 && Area.bottom() >= FRepeatedRow + FRepeatedRowCount)
        Painter.drawImage(QPoint(0, FRepeatedRow + FRepeatedRowCount), FBackImage,
                          QRect(0, FRepeatedRow + 1, w, below));
}

void TZELForm_Shadow::FormPaint() {
    if (!GlobalFinishedInitialization) return;
    if (!FShadowedForm || !FShadowedForm->testAttribute(Qt::WA_WState_Created) || !FShadowedForm->isVisible() ||
        !IsNormalState(FShadowedForm))
        return;
    if (!UpdateBackImage()) return;
    // The margins' first picture is drawn now: it is made in the idle pass
    // that finishes the start-up, and a paint left for later would wait
    // behind whatever that pass sets going (a project opened at start, its
    // first paint). Later changes are drawn with the window's next paints.
    if (!std::exchange(FImageShown, true)) {
        for (auto& window : FWindows)
            if (window->isVisible()) window->repaint();
        return;
    }
    updateWindows();
}

void TZELForm_Shadow::PaintShown(QPainter& Painter, QPoint Origin, const QRect& Area) const {
    if (!FImageShown || FBackImage.isNull()) return;
    Painter.save();
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    Painter.setOpacity(FActive_Shadow_Settings.Alpha / 255.0);
    Painter.translate(Origin);
    drawImage(Painter, Area);
    Painter.restore();
}
