#pragma once
// The soft drop shadow of a floating window: a rounded rectangle a few
// pixels larger than its form on every side whose blackness fades towards
// its edges, shown by four frameless, click-through windows that ring the
// form (its top, bottom, left and right margin) directly behind it. Only the
// ring shows past the form, and the windows' pictures (each held in memory
// shared with the display server) are no larger than the ring. The window
// base creates, places, hides (kept for the form's next show) and frees it;
// this unit draws it and keeps the program-wide shadow settings.

#include "foundation/QMX_ValueFormatting.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>

class QPainter;

struct TZELFormShadowSettings {
    uint8_t Alpha = 0;     // overall opacity 0-255
    uint8_t Width = 0;     // margin in pixels around the form
    uint8_t Rounding = 0;  // corner size in pixels
    TColor Color_Center = 0;
    TColor Color_Outer = 0;
};

// The settings of every form that does not use its own: alpha 100, width 8,
// rounding 16 at start.
extern TZELFormShadowSettings GlobalShadowSettings;

uint8_t GetGlobalShadowAlpha();
void SetGlobalShadowAlpha(uint8_t Value);
uint8_t GetGlobalShadowWidth();
void SetGlobalShadowWidth(uint8_t Value);
uint8_t GetGlobalShadowRounding();
void SetGlobalShadowRounding(uint8_t Value);

// The settings in effect for a form: its own when it is a window-base form
// with UseLocalShadowSettings, else GlobalShadowSettings.
TZELFormShadowSettings ShadowSettingsInEffect(const QWidget* Form);

class TZELForm_Shadow;

// One of the four windows of a shadow: paints its part of the shadow's image.
class TZELForm_ShadowStrip : public QWidget {
public:
    explicit TZELForm_ShadowStrip(TZELForm_Shadow& Shadow);
    // Where the window lies within the shadow's image.
    QPoint Offset() const { return FOffset; }
    void SetOffset(QPoint Offset) { FOffset = Offset; }
    // Its shadow goes: the window is hidden and freed. Inside the event
    // loop it is freed once the event being delivered is done: a form frees
    // its shadow from its activation events, and the application may have
    // this window in the list of windows it still tells of the change.
    void LeaveShadow();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TZELForm_Shadow* FShadow;
    QPoint FOffset;
};

class TZELForm_Shadow {
public:
    // Four top-level windows without parent that live as long as
    // ShadowedForm lets them; they never take input or focus, clicks pass
    // through them.
    explicit TZELForm_Shadow(QWidget* ShadowedForm);
    ~TZELForm_Shadow();
    TZELForm_Shadow(const TZELForm_Shadow&) = delete;
    TZELForm_Shadow& operator=(const TZELForm_Shadow&) = delete;

    QWidget* ShadowedForm() const { return FShadowedForm; }

    // The whole shadow's rectangle (the form's frame and the margins
    // around it); the windows ring the form within it.
    QRect geometry() const { return FGeometry; }
    void setGeometry(const QRect& Bounds);
    bool isVisible() const { return FVisible; }
    void show();
    void hide();
    // Stacks the windows directly above, or below, all others (the form
    // raised after them lies over them again).
    void raise();
    void lower();
    // Top, bottom, left and right margin; a window of a margin without
    // area stays hidden.
    const std::array<std::unique_ptr<TZELForm_ShadowStrip>, 4>& Windows() const { return FWindows; }
    // The shadow as the windows show it, in one picture of its rectangle's
    // size: transparent where the form covers it.
    QImage grab() const;

    // Alpha, width and rounding in effect are those the image was drawn
    // with (the window base then only moves the windows).
    bool ActiveSettingsUpToDate() const;

    // Brings the image up to date and shows it with the current alpha. Does
    // nothing before start-up has finished, without a visible shadowed form
    // in normal state, or while the shadow has no area.
    void FormPaint();

    // The image update: answers whether there is an image to show. Redraws
    // the gradient only when the size, the corner size or a colour changed.
    bool UpdateBackImage();

    // The image kept: the rows of the top and bottom margins with one row
    // of the middle between them, which stands for all the middle's rows.
    const QImage& BackImage() const { return FBackImage; }
    // The whole gradient as painted (the kept rows laid out).
    QImage FullImage() const;
    QSize FullImageSize() const;
    uint8_t Active_Rounding_Corrected() const { return FActive_Rounding_Corrected; }
    const TZELFormShadowSettings& Active_Shadow_Settings() const { return FActive_Shadow_Settings; }

    // Paints the shown image (at the shadow's opacity) with its top left
    // corner at Origin, at least its part Area (image coordinates).
    void PaintShown(QPainter& Painter, QPoint Origin, const QRect& Area) const;

private:
    int width() const { return FGeometry.width(); }
    int height() const { return FGeometry.height(); }
    QSize size() const { return FGeometry.size(); }
    void placeWindows();
    void updateWindows();
    void RenderGradient();
    // Paints the kept rows where the whole image has them (those over
    // Area at least).
    void drawImage(QPainter& Painter, const QRect& Area) const;

    QImage FBackImage;
    int FRepeatedRow = 0, FRepeatedRowCount = 1;
    QPointer<QWidget> FShadowedForm;
    QRect FGeometry;
    bool FVisible = false;
    std::array<std::unique_ptr<TZELForm_ShadowStrip>, 4> FWindows;
    bool FImageShown = false;
    uint8_t FActive_Rounding_Corrected = 0;
    TZELFormShadowSettings FActive_Shadow_Settings;
};
