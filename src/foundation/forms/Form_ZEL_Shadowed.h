#pragma once
// The soft drop shadow of a floating window: a separate frameless,
// click-through window that lies directly behind its form, a few pixels
// larger on every side, showing a rounded rectangle whose blackness fades
// towards its edges. The window base creates, places and frees it; this unit
// draws it and keeps the program-wide shadow settings.

#include "foundation/QMX_ValueFormatting.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>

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

class TZELForm_Shadow : public QWidget {
public:
    // A top-level window without parent that lives as long as ShadowedForm
    // lets it; never takes input or focus, clicks pass through it.
    explicit TZELForm_Shadow(QWidget* ShadowedForm);
    ~TZELForm_Shadow() override;

    QWidget* ShadowedForm() const { return FShadowedForm; }

    // Alpha, width and rounding in effect are those the image was drawn
    // with (the window base then only moves the window).
    bool ActiveSettingsUpToDate() const;

    // Brings the image up to date and shows it with the current alpha. Does
    // nothing before start-up has finished, without a visible shadowed form
    // in normal state, or while the window has no area.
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

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    void RenderGradient();
    // Paints the kept rows where the whole image has them.
    void drawImage(QPainter& Painter) const;

    QImage FBackImage;
    int FRepeatedRow = 0, FRepeatedRowCount = 1;
    QPointer<QWidget> FShadowedForm;
    bool FImageShown = false;
    uint8_t FActive_Rounding_Corrected = 0;
    TZELFormShadowSettings FActive_Shadow_Settings;
};
