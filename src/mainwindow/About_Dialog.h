#pragma once
// The about box and start-up splash: one frameless, per-pixel translucent
// window showing the program's information picture (a premultiplied ARGB
// image drawn by the program itself) with the version, the compilation date
// and, during start-up, the latest start-up message on its hint line. During
// start-up it is the splash; later the Help menu's "About..." shows it as the
// about box. It fades in and out by stepping its opacity.
//
// Main thread only.

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <future>
#include <memory>
#include <utility>

class QLabel;
class QTimer;
class QWidget;

// The program version shown to the user.
QString ApplicationVersionText();

class TForm_AboutDialog_Tarvix2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm_AboutDialog_Tarvix2(QWidget* Parent = nullptr);
    ~TForm_AboutDialog_Tarvix2() override;

    // Makes the window visible at opacity 0 and raises the opacity in steps of
    // 10 (10 ms apart) up to Target; only while the opacity is 0 and no fade
    // runs. It returns at once: the steps follow on a timer and with each
    // hint text, beside a start-up that runs without an event loop.
    void FadeIn(uint8_t Target);
    // Lowers the opacity in steps of 15 (10 ms apart), then hides the window
    // and clears the hint line; asked for during a fade-in, the fade-in's
    // remaining steps come first. It returns once the window is hidden.
    void FadeOut();
    // Takes the fade's steps that are due; nothing when none runs.
    // Paint: the window is painted at once when a step was taken.
    void AdvanceFade(bool Paint = true);
    // Hides the window at once and clears the hint line, ending a fade.
    void FadeOutAtOnce();
    // Closes the box (fade-out) once start-up has finished, while it shows
    // and is not dragged; earlier requests are ignored.
    void ExitAboutDialog();
    // Composes the picture with the labels at the current opacity and
    // repaints at once (Repaint).
    void UpdateLayeredContent(bool Repaint = true);
    // Sets the hint line (while the window shows); the window shows it
    // within a fade step.
    void SetHintText(const QString& Text);

    // The information picture without the texts.
    static QImage InformationPicture();
    // The composed picture (premultiplied ARGB, the window's size), composed
    // now when a text changed since.
    const QImage& DrawImage() {
        if (NeedsUpdateLayeredContent) UpdateLayeredContent(false);
        return FDrawImage;
    }
    // Where the hint line lies in the picture.
    QRect HintTextRect() const;
    // The bytes of the pictures held: none while the window is hidden.
    qsizetype PictureBytes() const {
        return FAlphaBitmap.sizeInBytes() + FBaseImage.sizeInBytes() + FDrawImage.sizeInBytes();
    }

    uint8_t FormAlphaValue = 0;
    bool FMoveWindow = false;
    QPoint FOldMausPos;
    bool NeedsUpdateLayeredContent = true;
    // Opacity values applied by the fades, in order (the last fade only).
    QList<int> FadeSteps;

    QLabel* Label_Version = nullptr;
    QLabel* Label_Compilation = nullptr;
    QLabel* Label_HintText = nullptr;
    QTimer* Timer_FreeDLG = nullptr;
    QTimer* Timer_FadeIn = nullptr;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    void ApplyAlpha(int Value, bool Repaint = true);
    // Drops the pictures and the native window of the hidden window.
    void ReleaseWhileHidden();
    // Paints the window now; PaintWhenDue paints it once a fade step has
    // passed since the last paint (on a timer when sooner).
    void PaintNow();
    void PaintWhenDue();
    QTimer* FPaintTimer = nullptr;
    QElapsedTimer FPainted;

    static constexpr int kFadeStepMs = 10;
    enum class TFade { None, In, Out };
    QTimer* FFadeStepTimer = nullptr;
    // The fade that runs, the fade-in's goal, since when the window shows and
    // since the fade's first step.
    TFade FFade = TFade::None;
    uint8_t FFadeInTarget = 0;
    bool FFadeOutAfterFadeIn = false;
    QElapsedTimer FFadeShown;
    QElapsedTimer FFadeClock;
    bool FFetchingWindowEvents = false;
    void DrawLabel(class QPainter& Painter, const QLabel* Label);

    // Whether the information picture is there; it is drawn on a thread of
    // its own, begun by the first fade-in (its fonts and gradients take
    // milliseconds the start-up goes on beside).
    bool PictureReady();
    QImage FAlphaBitmap;
    // The version and compilation labels: where and what.
    QList<std::pair<QRect, QString>> FixedTexts() const;
    // What the picture's thread makes: the picture, it with the fixed labels
    // (for these texts) and a copy of that for the hint line.
    struct TPictures {
        QImage Picture;
        QImage Base;
        QList<std::pair<QRect, QString>> Texts;
        QImage Draw;
    };
    std::future<TPictures> FPictureMaking;
    // The picture with the version and compilation labels, and their texts.
    QImage FBaseImage;
    QList<std::pair<QRect, QString>> FBaseImageTexts;
    QImage FDrawImage;
    // Whether FDrawImage holds FBaseImage (all but the hint line, redrawn
    // for each text); the area a hint text draws into.
    bool FDrawImageComposed = false;
    QRect HintArea() const;
    bool FPressed = false;
    bool FDragged = false;
};

// Owns the window and hides its creation, fading and closing from callers.
class TAboutTarvix2Dialog {
public:
    TAboutTarvix2Dialog();
    ~TAboutTarvix2Dialog();
    TAboutTarvix2Dialog(const TAboutTarvix2Dialog&) = delete;
    TAboutTarvix2Dialog& operator=(const TAboutTarvix2Dialog&) = delete;

    // The splash: creates the window when missing (moved to Left, Top where
    // they are not -1), fades it in and starts the close timer; nothing when
    // it already shows.
    void NoModalShow(int Left, int Top);
    // The about box, modal to the program's windows. True.
    bool Execute();
    // Closes the window (ignored before start-up has finished).
    void Close();
    // Hides the window at once, whatever the start-up state: a message that
    // ends a failed start-up must not lie under it.
    void HideAtOnce();
    // Shows a start-up message while the window shows.
    void UpdateHintText(const QString& HintText);
    bool IsActuallyShowing() const;
    static bool Showing();
    void Update() {}

    TForm_AboutDialog_Tarvix2* Form() const { return FForm_Dialog.get(); }

private:
    TForm_AboutDialog_Tarvix2* EnsureForm();
    std::unique_ptr<TForm_AboutDialog_Tarvix2> FForm_Dialog;
};

// The program's splash and about box; null until AboutDialog_Startup ran.
extern TAboutTarvix2Dialog* GlobalAboutDialog;

// Creates GlobalAboutDialog when missing (its window is made when first
// shown).
TAboutTarvix2Dialog* AboutDialog_Create();
// Creates GlobalAboutDialog when missing and, unless ".SILENT_START" was
// given, shows the splash. The first step of the start-up.
void AboutDialog_Startup();
// Frees GlobalAboutDialog with its window.
void AboutDialog_Finalize();
