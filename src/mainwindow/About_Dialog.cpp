#include "mainwindow/About_Dialog.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_StartupManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstring>

QString ApplicationVersionText() { return QStringLiteral("6.00"); }

TAboutTarvix2Dialog* GlobalAboutDialog = nullptr;

namespace {

constexpr int kAboutWidth = 480;
constexpr int kAboutHeight = 300;
constexpr int kAboutPanelLeft = 28;
constexpr int kAboutPanelTop = 196;
// The text brush and the pen of the hint line.
constexpr QRgb kAboutTextColor = 0xC0202020u;
constexpr QRgb kAboutLineColor = 0x30101010u;
// How long a hidden box keeps its native window.
constexpr int cReleaseWindowDelayMS = 250;

QFont aboutFont(int PixelSize, bool Bold = false) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(PixelSize);
    font.setBold(Bold);
    return font;
}

QLabel* aboutLabel(QWidget* Panel, const char* Name, const QString& Text, const QRect& Rect) {
    auto* label = new QLabel(Text, Panel);
    label->setObjectName(QLatin1String(Name));
    label->setGeometry(Rect);
    // The labels hold the texts; the window draws them into its picture.
    label->hide();
    return label;
}

}  // namespace

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

TForm_AboutDialog_Tarvix2::TForm_AboutDialog_Tarvix2(QWidget* Parent)
    : QWidget(Parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Form_AboutDialog_Tarvix2"));
    setWindowTitle(QStringLiteral("About"));
    setToolTip(QStringLiteral("About this software (Left-click to close) ..."));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kAboutWidth, kAboutHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(kAboutWidth / 2, kAboutHeight / 2));

    Label_Version = aboutLabel(this, "Label_Version", QStringLiteral("Version: ") + ApplicationVersionText(),
                               QRect(kAboutPanelLeft, kAboutPanelTop, 300, 16));
    Label_Compilation =
        aboutLabel(this, "Label_Compilation", QStringLiteral("Compilation date: ") + GetCompilationDateText(),
                   QRect(kAboutPanelLeft, kAboutPanelTop + 18, 300, 16));
    Label_HintText = aboutLabel(this, "Label_HintText", QString(),
                                QRect(kAboutPanelLeft, kAboutPanelTop + 50, kAboutWidth - 2 * kAboutPanelLeft, 32));
    Label_HintText->setWordWrap(true);

    Timer_FreeDLG = new QTimer(this);
    Timer_FreeDLG->setInterval(10000);
    connect(Timer_FreeDLG, &QTimer::timeout, this, [this] {
        if (!isVisible()) {
            Timer_FreeDLG->stop();
            ExitAboutDialog();
        } else {
            Timer_FreeDLG->setInterval(500);
        }
    });
    Timer_FadeIn = new QTimer(this);
    Timer_FadeIn->setInterval(1);
    Timer_FadeIn->setSingleShot(true);
    connect(Timer_FadeIn, &QTimer::timeout, this, [this] { FadeIn(255); });
    FFadeStepTimer = new QTimer(this);
    FFadeStepTimer->setInterval(kFadeStepMs);
    connect(FFadeStepTimer, &QTimer::timeout, this, [this] { AdvanceFade(); });
    FPaintTimer = new QTimer(this);
    FPaintTimer->setSingleShot(true);
    FPaintTimer->setInterval(kFadeStepMs);
    connect(FPaintTimer, &QTimer::timeout, this, [this] { PaintWhenDue(); });
}

TForm_AboutDialog_Tarvix2::~TForm_AboutDialog_Tarvix2() = default;

QImage TForm_AboutDialog_Tarvix2::InformationPicture() {
    QImage image(kAboutWidth, kAboutHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A rounded card, slightly translucent, light enough for dark texts.
    QPainterPath card;
    card.addRoundedRect(QRectF(6.5, 6.5, kAboutWidth - 13, kAboutHeight - 13), 22, 22);
    QLinearGradient face(0, 0, 0, kAboutHeight);
    face.setColorAt(0.0, QColor(246, 248, 250, 244));
    face.setColorAt(1.0, QColor(214, 222, 230, 236));
    p.fillPath(card, face);
    // A band of colour behind the name.
    p.save();
    p.setClipPath(card);
    QLinearGradient band(0, 0, kAboutWidth, 0);
    band.setColorAt(0.0, QColor(24, 92, 140, 230));
    band.setColorAt(1.0, QColor(40, 160, 170, 200));
    p.fillRect(QRect(0, 0, kAboutWidth, 120), band);
    QRadialGradient glow(QPointF(kAboutWidth - 90, 40), 140);
    glow.setColorAt(0.0, QColor(255, 255, 255, 90));
    glow.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillRect(QRect(0, 0, kAboutWidth, 120), glow);
    p.restore();
    p.setPen(QPen(QColor(20, 40, 60, 120), 1.0));
    p.drawPath(card);
    p.setPen(QColor(255, 255, 255, 240));
    p.setFont(aboutFont(34, true));
    p.drawText(QRect(kAboutPanelLeft, 26, kAboutWidth - 2 * kAboutPanelLeft, 44), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("mirevo zuzezuvo"));
    p.setFont(aboutFont(14));
    p.drawText(QRect(kAboutPanelLeft, 72, kAboutWidth - 2 * kAboutPanelLeft, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("show control and media presentation"));
    return image;
}

QRect TForm_AboutDialog_Tarvix2::HintTextRect() const { return Label_HintText->geometry(); }

QRect TForm_AboutDialog_Tarvix2::HintArea() const {
    // The hint text (clipped to its label) and the line above it.
    return Label_HintText->geometry().adjusted(-1, -3, 1, 1).intersected(rect());
}

namespace {

// The picture with the fixed labels' texts (each with its place), drawn as
// DrawLabel draws them.
QImage composeBase(const QImage& Picture, const QSize& Size, const QList<std::pair<QRect, QString>>& Texts) {
    QImage base(Size, QImage::Format_ARGB32_Premultiplied);
    base.fill(Qt::transparent);
    QPainter p(&base);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), Size), Picture);
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const auto& [rect, text] : Texts) {
        if (text.isEmpty()) continue;
        p.setPen(QColor::fromRgba(kAboutTextColor));
        p.setFont(aboutFont(12));
        p.drawText(rect, Qt::AlignLeft | Qt::AlignTop, text);
    }
    return base;
}

}  // namespace

QList<std::pair<QRect, QString>> TForm_AboutDialog_Tarvix2::FixedTexts() const {
    return {{Label_Version->geometry(), Label_Version->text()},
            {Label_Compilation->geometry(), Label_Compilation->text()}};
}

void TForm_AboutDialog_Tarvix2::DrawLabel(QPainter& Painter, const QLabel* Label) {
    if (!Label || Label->text().isEmpty()) return;
    Painter.setPen(QColor::fromRgba(kAboutTextColor));
    Painter.setFont(aboutFont(12));
    if (Label == Label_HintText) {
        const QRect r = Label->geometry();
        if (!GlobalFinishedInitialization.load()) {
            Painter.save();
            Painter.setPen(QPen(QColor::fromRgba(kAboutLineColor), 1));
            Painter.drawLine(r.left(), r.top() - 2, r.right(), r.top() - 2);
            Painter.restore();
        }
        Painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Label->text());
    } else {
        Painter.drawText(Label->geometry(), Qt::AlignLeft | Qt::AlignTop, Label->text());
    }
}

void TForm_AboutDialog_Tarvix2::UpdateLayeredContent(bool Repaint) {
    if (ApplicationIsShuttingDown.load()) {
        if (isVisible()) hide();
        return;
    }
    if (NeedsUpdateLayeredContent || FDrawImage.size() != size()) {
        // The picture with the fixed labels is drawn once; a new hint text
        // (every start-up message) only draws itself over a copy of it.
        const QList<std::pair<QRect, QString>> fixedTexts = FixedTexts();
        if (FBaseImage.size() != size() || FBaseImageTexts != fixedTexts) {
            // Composed once the picture is there; the fade-in waits for it.
            if (!PictureReady()) return;
        }
        if (FBaseImage.size() != size() || FBaseImageTexts != fixedTexts) {
            FBaseImage = composeBase(FAlphaBitmap, size(), fixedTexts);
            FBaseImageTexts = fixedTexts;
            FDrawImageComposed = false;
        }
        // The composed picture keeps its buffer while the window shows: a
        // new hint text only puts the picture back under the hint line and
        // draws itself there (a new image for each message would cost its
        // pages afresh).
        const QRect hintArea = HintArea();
        if (!FDrawImageComposed || FDrawImage.size() != FBaseImage.size()) {
            FDrawImage = FBaseImage.copy();
            FDrawImageComposed = true;
        } else {
            const qsizetype bytes = qsizetype(hintArea.width()) * 4;
            for (int y = hintArea.top(); y <= hintArea.bottom(); ++y)
                std::memcpy(FDrawImage.scanLine(y) + hintArea.left() * 4,
                            FBaseImage.constScanLine(y) + hintArea.left() * 4, size_t(bytes));
        }
        if (!Label_HintText->text().isEmpty()) {
            QPainter p(&FDrawImage);
            p.setClipRect(hintArea);
            p.setRenderHint(QPainter::TextAntialiasing);
            DrawLabel(p, Label_HintText);
        }
        NeedsUpdateLayeredContent = false;
    }
    if (Repaint && isVisible()) repaint();
}

bool TForm_AboutDialog_Tarvix2::PictureReady() {
    if (!FAlphaBitmap.isNull()) return true;
    if (!FPictureMaking.valid()) {
        // The thread also composes the picture with the fixed labels and the
        // copy the hint line is drawn into: their fonts and fresh pages cost
        // the start-up nothing.
        FPictureMaking = std::async(std::launch::async, [pictureSize = size(), texts = FixedTexts()] {
            TPictures made;
            made.Picture = InformationPicture();
            made.Base = composeBase(made.Picture, pictureSize, texts);
            made.Texts = texts;
            made.Draw = made.Base.copy();
            return made;
        });
    }
    if (FPictureMaking.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    TPictures made = FPictureMaking.get();
    FAlphaBitmap = std::move(made.Picture);
    FBaseImage = std::move(made.Base);
    FBaseImageTexts = std::move(made.Texts);
    FDrawImage = std::move(made.Draw);
    FDrawImageComposed = FDrawImage.size() == size();
    return true;
}

void TForm_AboutDialog_Tarvix2::paintEvent(QPaintEvent*) {
    if (FDrawImage.isNull() || NeedsUpdateLayeredContent) UpdateLayeredContent(false);
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (FormAlphaValue == 255) {
        // Fully faded in: the picture is what the window shows, as it is.
        p.drawImage(0, 0, FDrawImage);
        return;
    }
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(FormAlphaValue / 255.0);
    p.drawImage(0, 0, FDrawImage);
}

void TForm_AboutDialog_Tarvix2::ApplyAlpha(int Value, bool Repaint) {
    FormAlphaValue = uint8_t(std::clamp(Value, 0, 255));
    FadeSteps.append(FormAlphaValue);
    if (Repaint && isVisible()) repaint();
}

void TForm_AboutDialog_Tarvix2::FadeIn(uint8_t Target) {
    if (FormAlphaValue != 0 || FFade != TFade::None) return;
    FadeSteps.clear();
    NeedsUpdateLayeredContent = true;
    UpdateLayeredContent();
    show();
    raise();
    FFade = TFade::In;
    FFadeInTarget = std::max<uint8_t>(Target, 1);
    FFadeShown.start();
    FFadeClock.invalidate();
    FFadeStepTimer->start();
    AdvanceFade();
}

void TForm_AboutDialog_Tarvix2::FadeOut() {
    // The close runs to its end before it returns, as it always did: what
    // follows the start-up's end (or the box's close) finds the screen
    // without it. A fade-in still running takes its remaining steps first,
    // so that the picture is seen whole also when the start-up is quicker.
    if (FFade == TFade::Out) return;
    if (FFade == TFade::In) {
        FFadeOutAfterFadeIn = true;
    } else if (!isVisible() || FormAlphaValue == 0) {
        FadeOutAtOnce();
        return;
    } else {
        FadeSteps.clear();
        FFade = TFade::Out;
        FFadeClock.start();
        FFadeStepTimer->start();
    }
    // Each step 10 ms after the one before, as the fades' clock says.
    while (FFade != TFade::None) {
        AdvanceFade();
        if (FFade != TFade::None) QThread::msleep(1);
    }
}

void TForm_AboutDialog_Tarvix2::AdvanceFade(bool Paint) {
    if (FFade == TFade::None) return;
    if (!isVisible()) {
        FadeOutAtOnce();
        return;
    }
    // Until the window system has mapped the picture, what is painted into
    // it is lost: the fade-in's steps start once it shows (or after a
    // second, on a platform that never says so).
    if (FFade == TFade::In && !FFadeClock.isValid()) {
        const QWindow* window = windowHandle();
        if (window && !window->isExposed() && !FFetchingWindowEvents) {
            // The start-up runs no event loop: the window system's word
            // that the window shows is fetched here, without waiting.
            FFetchingWindowEvents = true;
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            FFetchingWindowEvents = false;
        }
        if (FFade != TFade::In) return;
        if (window && !window->isExposed() && FFadeShown.elapsed() < 1000) return;
        if (!PictureReady()) return;
        NeedsUpdateLayeredContent = true;
        UpdateLayeredContent(false);
        FFadeClock.start();
    }
    // One step for every 10 ms since the first; steps the busy main thread
    // could not take in time follow at its next chance.
    const qint64 due = 1 + FFadeClock.elapsed() / kFadeStepMs;
    const int stepsBefore = int(FadeSteps.size());
    if (FFade == TFade::In) {
        const int upTo = int(std::min<qint64>(FFadeInTarget, 10 * due));
        while (FormAlphaValue < upTo) ApplyAlpha(std::min(int(FormAlphaValue) + 10, upTo), false);
        if (FormAlphaValue >= FFadeInTarget) {
            FFade = TFade::None;
            FFadeStepTimer->stop();
            if (FFadeOutAfterFadeIn) {
                FFadeOutAfterFadeIn = false;
                FadeOut();
                return;
            }
        }
    } else {
        while (FormAlphaValue > 1 && FadeSteps.size() < due) ApplyAlpha(std::max(int(FormAlphaValue) - 15, 0), false);
        if (FormAlphaValue <= 1) {
            FadeOutAtOnce();
            return;
        }
    }
    if (FadeSteps.size() == stepsBefore) return;
    if (Paint) PaintNow();
}

void TForm_AboutDialog_Tarvix2::PaintNow() {
    FPaintTimer->stop();
    FPainted.start();
    if (!isVisible()) return;
    if (NeedsUpdateLayeredContent) UpdateLayeredContent(false);
    // Windows the start-up shows meanwhile (the main window) stay below it,
    // also where no window manager keeps it on top.
    raise();
    repaint();
}

void TForm_AboutDialog_Tarvix2::PaintWhenDue() {
    // The start-up's messages come faster than anyone reads them: the window
    // is painted at most once a fade step, the last message at the latest
    // one step after it came (with the next message, or on the timer once an
    // event loop runs).
    if (FPainted.isValid() && !FPainted.hasExpired(kFadeStepMs)) {
        if (!FPaintTimer->isActive()) FPaintTimer->start(int(kFadeStepMs - FPainted.elapsed()));
        return;
    }
    PaintNow();
}

void TForm_AboutDialog_Tarvix2::FadeOutAtOnce() {
    FFade = TFade::None;
    FFadeOutAfterFadeIn = false;
    FFadeStepTimer->stop();
    FormAlphaValue = 0;
    hide();
    if (!Label_HintText->text().isEmpty()) Label_HintText->clear();
    ReleaseWhileHidden();
}

void TForm_AboutDialog_Tarvix2::ReleaseWhileHidden() {
    // The about box draws them again when it is asked for (the picture
    // itself is made on its own thread once more).
    if (!FPictureMaking.valid()) FAlphaBitmap = QImage();
    FBaseImage = QImage();
    FBaseImageTexts.clear();
    FDrawImage = QImage();
    FDrawImageComposed = false;
    NeedsUpdateLayeredContent = true;
    // The window with its backing store goes too, once the event that hid it
    // (a click or a key into it) has been delivered and what the close makes
    // way for is on the screen: the start-up's end hides the box as the first
    // project opens, and taking the window down (a tenth of a millisecond)
    // would hold the new tab's first paint.
    QTimer::singleShot(cReleaseWindowDelayMS, this, [this] {
        if (!isVisible() && testAttribute(Qt::WA_WState_Created)) destroy();
    });
}

void TForm_AboutDialog_Tarvix2::ExitAboutDialog() {
    if (!GlobalFinishedInitialization.load() || !isVisible() || FMoveWindow) return;
    Timer_FreeDLG->stop();
    FadeOut();
    setWindowModality(Qt::NonModal);
}

void TForm_AboutDialog_Tarvix2::SetHintText(const QString& Text) {
    if (!isVisible()) return;
    Label_HintText->setText(Text);
    NeedsUpdateLayeredContent = true;
    // The start-up runs without an event loop: its messages carry the fade.
    AdvanceFade(false);
    PaintWhenDue();
}

void TForm_AboutDialog_Tarvix2::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) {
        FPressed = true;
        FDragged = false;
        FOldMausPos = Event->globalPosition().toPoint();
    }
}

void TForm_AboutDialog_Tarvix2::mouseMoveEvent(QMouseEvent* Event) {
    const QPoint pos = Event->globalPosition().toPoint();
    if (Event->buttons() & Qt::LeftButton) {
        if (pos != FOldMausPos) {
            move(this->pos() + pos - FOldMausPos);
            FMoveWindow = true;
            FDragged = true;
        }
    } else {
        FMoveWindow = false;
    }
    FOldMausPos = pos;
}

void TForm_AboutDialog_Tarvix2::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    const bool click = FPressed && !FDragged;
    FPressed = false;
    FMoveWindow = false;
    if (click) ExitAboutDialog();
}

void TForm_AboutDialog_Tarvix2::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter || Event->key() == Qt::Key_Escape ||
        Event->key() == Qt::Key_Space) {
        ExitAboutDialog();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TForm_AboutDialog_Tarvix2::closeEvent(QCloseEvent* Event) {
    // The window is only ever hidden; it lives until the dialog object goes.
    Event->ignore();
    ExitAboutDialog();
}

// ---------------------------------------------------------------------------
// The dialog object
// ---------------------------------------------------------------------------

TAboutTarvix2Dialog::TAboutTarvix2Dialog() = default;
TAboutTarvix2Dialog::~TAboutTarvix2Dialog() = default;

TForm_AboutDialog_Tarvix2* TAboutTarvix2Dialog::EnsureForm() {
    if (!FForm_Dialog) FForm_Dialog = std::make_unique<TForm_AboutDialog_Tarvix2>();
    return FForm_Dialog.get();
}

void TAboutTarvix2Dialog::NoModalShow(int Left, int Top) {
    const bool created = !FForm_Dialog;
    TForm_AboutDialog_Tarvix2* form = EnsureForm();
    if (created) form->move(Left != -1 ? Left : form->x(), Top != -1 ? Top : form->y());
    if (form->isVisible()) return;
    form->Timer_FadeIn->stop();
    form->FadeIn(255);
    form->Timer_FreeDLG->setInterval(10000);
    form->Timer_FreeDLG->start();
}

bool TAboutTarvix2Dialog::Execute() {
    TForm_AboutDialog_Tarvix2* form = EnsureForm();
    // A drag in progress ends before the box takes the input.
    if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber != form) grabber->releaseMouse();
    form->Timer_FreeDLG->stop();
    form->setWindowModality(Qt::ApplicationModal);
    if (!form->isVisible()) form->Timer_FadeIn->start();
    return true;
}

void TAboutTarvix2Dialog::Close() {
    if (FForm_Dialog) FForm_Dialog->ExitAboutDialog();
}

void TAboutTarvix2Dialog::HideAtOnce() {
    if (!FForm_Dialog) return;
    FForm_Dialog->Timer_FreeDLG->stop();
    FForm_Dialog->Timer_FadeIn->stop();
    FForm_Dialog->FadeOutAtOnce();
}

void TAboutTarvix2Dialog::UpdateHintText(const QString& HintText) {
    if (FForm_Dialog) FForm_Dialog->SetHintText(HintText);
}

bool TAboutTarvix2Dialog::IsActuallyShowing() const { return FForm_Dialog && FForm_Dialog->isVisible(); }

bool TAboutTarvix2Dialog::Showing() { return GlobalAboutDialog && GlobalAboutDialog->IsActuallyShowing(); }

// ---------------------------------------------------------------------------
// Start and end
// ---------------------------------------------------------------------------

namespace {

std::unique_ptr<TAboutTarvix2Dialog>& ownedAboutDialog() {
    static std::unique_ptr<TAboutTarvix2Dialog> dialog;
    return dialog;
}

}  // namespace

TAboutTarvix2Dialog* AboutDialog_Create() {
    if (!ownedAboutDialog()) {
        ownedAboutDialog() = std::make_unique<TAboutTarvix2Dialog>();
        GlobalAboutDialog = ownedAboutDialog().get();
    }
    return GlobalAboutDialog;
}

void AboutDialog_Startup() {
    AboutDialog_Create();
    if (!SilentStart) GlobalAboutDialog->NoModalShow(-1, -1);
}

void AboutDialog_Finalize() {
    GlobalAboutDialog = nullptr;
    ownedAboutDialog().reset();
}

#include "moc_About_Dialog.cpp"
