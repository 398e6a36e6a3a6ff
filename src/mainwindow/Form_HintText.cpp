/*
 * Turns hint texts into a small window near the mouse. A new text enters through SetHintText,
 * which stores it and forces an update; later passes come through IdleAction, which first decides
 * whether the mouse has left the hint or has come to rest. Both end in UpdateHintWindow, which
 * lets BuildShownText prepare text, size and place, and then lets ApplyVisibility show or hide the
 * window. They share two deadlines in clock milliseconds, for the full text and for hiding, where
 * 0 means none is pending. The free functions at the top do the text splitting and the placement
 * without touching the window.
 */
#include "mainwindow/Form_HintText.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "mainwindow/MainWindow_Log.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

namespace {

const QString kHintWindowSection = QStringLiteral("FormHintText");

// The program-wide lock around the building of the shown text; null before
// InitHintTextLock and after DoneHintTextLock.
std::unique_ptr<std::mutex>& hintTextLock() {
    // Built on first use and empty until InitHintTextLock fills it, so callers must test the
    // pointer before locking.
    static std::unique_ptr<std::mutex> lock;
    return lock;
}

// Clamps before narrowing: 300 becomes 255 and -5 becomes 0, where a bare cast would wrap 300 to
// 44.
uint8_t hintShadowByte(int Value) { return uint8_t(std::clamp(Value, 0, 255)); }

}  // namespace

// Scans the unchanged Text and edits a copy, with inserted holding how far the copy has run ahead.
// For "A. B\n\nC" the blank at index 2 puts a break at 3 and inserted becomes 2; the second line
// feed at index 5 then cuts the copy at 7, leaving "A. \r\nB\n".
QString HintTextShortForm(const QString& Text) {
    QString result = Text;
    qsizetype inserted = 0;
    int lineBreaks = 0;
    int lineChars = 0;
    // The first and the last character are never looked at.
    for (qsizetype i = 1; i < Text.size() - 1; ++i) {
        const QChar c = Text.at(i);
        // A line feed after a carriage return is skipped, so "\r\n" counts as one line break and
        // not as an empty line.
        const bool lineEnd = c == QLatin1Char('\r') || (c == QLatin1Char('\n') && Text.at(i - 1) != QLatin1Char('\r'));
        if (lineEnd) {
            // The first break can never end the text. This matters because the first character is
            // not counted: in "A\nB" lineChars is still 0 at that break although the line is not
            // empty.
            ++lineBreaks;
            // An empty line after the first line ends the short form.
            if (lineBreaks > 1 && lineChars == 0) {
                result.truncate(i + inserted);
                break;
            }
            lineChars = 0;
        } else if (c != QLatin1Char('\n')) {
            if (c == QLatin1Char(' ') && Text.at(i - 1) == QLatin1Char('.')) {
                // The break goes behind the blank, so the blank stays at the end of the old line.
                // The scan reads Text and never meets the inserted characters, so they do not
                // count as line ends.
                result.insert(i + inserted + 1, QStringLiteral("\r\n"));
                inserted += 2;
            }
            ++lineChars;
        }
    }
    return result;
}

QStringList HintTextLines(const QString& Text) {
    if (Text.isEmpty()) return {};
    // The pair stands first in the pattern so that "\r\n" is matched whole; otherwise it would
    // split twice and give an extra empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = Text.split(lineBreak);
    // Drops one trailing empty entry only: "a\n" gives one line, "a\n\n" gives two. An empty text
    // has already returned no lines, which is what later hides the window.
    if (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QRect HintWindowPlacement(const QPoint& Mouse, const QSize& Size, const QRect& Monitor, const QPoint& CurrentPos) {
    // An invalid rectangle means no monitor was found at the mouse; position and full size are
    // then kept.
    if (!Monitor.isValid()) return QRect(CurrentPos, Size);
    const int width = std::min(Size.width(), Monitor.width());
    const int height = std::min(Size.height(), Monitor.height());
    // Computed from x plus width because QRect::right() and bottom() lie one pixel inside the
    // edge.
    const int right = Monitor.x() + Monitor.width();
    const int bottom = Monitor.y() + Monitor.height();
    int left = Mouse.x() + 50;
    if (left + width > right) left = right - width;
    if (left < Monitor.left()) left = Monitor.left();
    int top = Mouse.y() + 50;
    // On a monitor 1080 high with a window 100 high, a mouse at y 940 gives 990, which does not
    // fit, so the window moves up to 964, still below the mouse. With the mouse at 1000 that place
    // would cover its height, so the window goes above it, to 884.
    if (top + height > bottom) top = bottom - height - 16 < Mouse.y() ? Mouse.y() - height - 16 : bottom - height - 16;
    if (top < Monitor.top()) top = Monitor.top();
    return QRect(left, top, width, height);
}

void InitHintTextLock() {
    // A second call keeps the existing mutex, which a thread may be holding.
    if (!hintTextLock()) hintTextLock() = std::make_unique<std::mutex>();
}

// Must not run while a text is being built, since destroying a locked mutex is undefined.
// Afterwards texts are built without a lock.
void DoneHintTextLock() { hintTextLock().reset(); }

// ---------------------------------------------------------------------------
// TFormHintText
// ---------------------------------------------------------------------------

TFormHintText::TFormHintText(QWidget* AOwner)
    : TFormZELBaseClass(AOwner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                    Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput) {
    setObjectName(QStringLiteral("FormHintText"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The bold font has to be on the window itself, because BuildShownText measures the lines with
    // the window's font.
    QFont font = this->font();
    font.setBold(true);
    setFont(font);

    // FormCreate runs now: the window is made at start-up and read from then on.
    ensurePolished();
}

TFormHintText::~TFormHintText() = default;

void TFormHintText::EnsureTextBoxes() {
    // Panel_Base doubles as the mark that everything has been made, so repeated calls cost
    // nothing. The widgets belong to their Qt parents and are freed with the window.
    if (Panel_Base) return;
    Panel_Base = new QWidget(this);
    Panel_Base->setObjectName(QStringLiteral("Panel_Base"));
    Panel_Base->setAutoFillBackground(true);
    Panel_Base->setBackgroundRole(QPalette::ToolTipBase);
    Panel_Base->setMinimumSize(1, 1);
    Memo_HintText = new QPlainTextEdit(Panel_Base);
    Memo_HintText->setObjectName(QStringLiteral("Memo_HintText"));
    Memo_FullHintText_Invisible = new QPlainTextEdit(this);
    Memo_FullHintText_Invisible->setObjectName(QStringLiteral("Memo_FullHintText_Invisible"));
    Memo_FullHintText_Invisible->hide();
    // Wrapping and scroll bars are off because the window is sized from its unwrapped lines. The
    // document margin of 2 takes 4 pixels in each direction, which the 10 and 5 extra pixels added
    // in BuildShownText cover.
    for (QPlainTextEdit* memo : {Memo_HintText, Memo_FullHintText_Invisible}) {
        memo->setReadOnly(true);
        memo->setFrameShape(QFrame::NoFrame);
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setFocusPolicy(Qt::NoFocus);
        memo->setAttribute(Qt::WA_TransparentForMouseEvents);
        memo->viewport()->setAttribute(Qt::WA_TransparentForMouseEvents);
        memo->document()->setDocumentMargin(2);
        memo->setTextInteractionFlags(Qt::NoTextInteraction);
        // The window takes the size of its text, however small.
        memo->setMinimumSize(1, 1);
    }
    // A text edit paints its background with the Base role, so the tooltip colours are copied into
    // the roles it really uses.
    QPalette palette = Memo_HintText->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
    Memo_HintText->setPalette(palette);

    auto* panelLayout = new QVBoxLayout(Panel_Base);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(Memo_HintText);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Panel_Base);
}

void TFormHintText::setVisible(bool Visible) {
    // show() arrives here too, so the boxes and their layout exist before the window first
    // appears, whoever shows it.
    if (Visible) EnsureTextBoxes();
    TFormZELBaseClass::setVisible(Visible);
}

namespace {

// How far (in pixels, summed over both axes) the mouse may move from where a
// hint came before the hint goes.
constexpr int cHintLeaveDistance = 48;

}  // namespace

void TFormHintText::logHintWindow(const QString& Text) {
    ApplicationHintText(Text, true, QStringLiteral("ZEL Hint window"), false);
}

void TFormHintText::FormCreate(QObject* Sender) {
    logHintWindow(QStringLiteral("Creating Hint window"));
    TFormZELBaseClass::FormCreate(Sender);
    FirstHint = true;
    StayVisible = false;
    Next_HideTime = 0;
    NextUpdateHintTextFullTime = 0;
    FNext_HintText.clear();
    // The boxes are made on demand and may not exist yet at this point.
    if (Memo_FullHintText_Invisible) Memo_FullHintText_Invisible->clear();
    FBuildShortFormNeeded = false;
    WindowVisible = false;
    WindowVisible_Soll = false;
    WindowVisible_Ist = false;
    logHintWindow(QStringLiteral("Creating Hint window OK"));

    // The current values serve as defaults, so a missing setting leaves the shadow as it was.
    SetShowWindowShadow(GlobalIni_ReadBool(kHintWindowSection, QStringLiteral("HintShadow"), ShowWindowShadow()));
    const TZELFormShadowSettings& own = Local_Shadow_Settings();
    SetLocal_Shadow_Alpha(
        hintShadowByte(GlobalIni_ReadInteger(kHintWindowSection, QStringLiteral("Shadow_Alpha"), own.Alpha)));
    SetLocal_Shadow_Rounding(
        hintShadowByte(GlobalIni_ReadInteger(kHintWindowSection, QStringLiteral("Shadow_Rounding"), own.Rounding)));
    SetLocal_Shadow_Width(
        hintShadowByte(GlobalIni_ReadInteger(kHintWindowSection, QStringLiteral("Shadow_Width"), own.Width)));
    SetUseLocalShadowSettings(true);
}

void TFormHintText::WriteShadowSettings() {
    const TZELFormShadowSettings& own = Local_Shadow_Settings();
    GlobalIni_WriteInteger(kHintWindowSection, QStringLiteral("Shadow_Alpha"), own.Alpha);
    GlobalIni_WriteInteger(kHintWindowSection, QStringLiteral("Shadow_Rounding"), own.Rounding);
    GlobalIni_WriteInteger(kHintWindowSection, QStringLiteral("Shadow_Width"), own.Width);
}

THintWindowShadow TFormHintText::OwnShadow() const {
    const TZELFormShadowSettings& own = Local_Shadow_Settings();
    return {ShowWindowShadow(), own.Alpha, own.Rounding, own.Width};
}

void TFormHintText::SetOwnShadow(const THintWindowShadow& Shadow) {
    SetShowWindowShadow(Shadow.Enabled);
    SetLocal_Shadow_Alpha(hintShadowByte(Shadow.Alpha));
    SetLocal_Shadow_Rounding(hintShadowByte(Shadow.Rounding));
    SetLocal_Shadow_Width(hintShadowByte(Shadow.Width));
    SetUseLocalShadowSettings(true);
    // Comes after all the values are set, so that the shadow window is adapted once, to the
    // complete new settings.
    AdaptShadowForm();
}

int64_t TFormHintText::Tick() const { return TickSource ? TickSource() : GlobalGetTickCount(); }

QPoint TFormHintText::Cursor() const { return CursorSource ? CursorSource() : QCursor::pos(); }

QRect TFormHintText::Monitor(const QPoint& Mouse) const {
    // A supplied function replaces the screen lookup. A mouse position on no screen gives an empty
    // rectangle, which HintWindowPlacement takes as no monitor.
    if (MonitorAt) return MonitorAt(Mouse);
    const QScreen* screen = QGuiApplication::screenAt(Mouse);
    return screen ? screen->geometry() : QRect();
}

bool TFormHintText::Minimized() const {
    if (ApplicationMinimized) return ApplicationMinimized();
    return GlobalMainEditorForm && GlobalMainEditorForm->isMinimized();
}

// ---------------------------------------------------------------------------
// Texts and updates
// ---------------------------------------------------------------------------

void TFormHintText::SetHintText(const QString& Text, bool DirectUpdate) {
    if (!GlobalFinishedInitialization.load() && !DirectUpdate) return;
    // The text shown already, or its beginning, changes nothing.
    if (!Text.isEmpty() && FNext_HintText.startsWith(Text)) return;
    FNext_HintText = Text;
    FHintAnchor = Cursor();
    // An empty text has no place to leave, so it sets no anchor.
    FHasHintAnchor = !Text.isEmpty();
    EnsureTextBoxes();
    Memo_FullHintText_Invisible->setPlainText(Text);
    FBuildShortFormNeeded = true;
    // The forced update skips the 100 ms limit, so the new text does not wait for the next idle
    // pass.
    UpdateHintWindow(Tick(), true);
}

void TFormHintText::IdleAction(QObject* Sender, int64_t IdleTime) {
    // Hidden with nothing pending: nothing to do.
    if (!WindowVisible_Ist && !FBuildShortFormNeeded && NextUpdateHintTextFullTime == 0 && Next_HideTime == 0) return;
    TFormZELBaseClass::IdleAction(Sender, IdleTime);
    // The window works at its own pace (every 100 ms), not on every pass:
    // each look at the mouse is a round trip to the display server.
    if (IdleTime < NextIdleTime) return;
    // The hint belongs to the control under the mouse: once the mouse has
    // left it (moved well away from where the text came), the window goes,
    // and the same text may come again.
    const bool watchLeave = WindowVisible_Ist && FHasHintAnchor && !StayVisible;
    const bool waitsForRest = NextUpdateHintTextFullTime != 0;
    // The position is fetched once, and only if one of the two checks below uses it.
    const QPoint mouse = watchLeave || waitsForRest ? Cursor() : QPoint();
    // The distance is the sum of both axes: 30 right and 20 down makes 50 and hides the hint,
    // while exactly 48 keeps it.
    if (watchLeave && (mouse - FHintAnchor).manhattanLength() > cHintLeaveDistance) {
        FHasHintAnchor = false;
        // Without this, SetHintText would refuse the same text when the mouse comes back to the
        // control. Both deadlines are cleared as well, so the hidden window has nothing pending
        // and later passes return at once.
        FNext_HintText.clear();
        NextUpdateHintTextFullTime = 0;
        Next_HideTime = 0;
        WindowVisible_Soll = false;
        ApplyVisibility();
        return;
    }
    // The mouse matters only while the full text waits for it to rest.
    if (waitsForRest) {
        FLastCursorPos = FActualCursorPos;
        FActualCursorPos = mouse;
        // Each movement starts the two seconds again. With the full text due at 12000, a move seen
        // at 11500 puts it off to 13500.
        if (FActualCursorPos != FLastCursorPos) NextUpdateHintTextFullTime = IdleTime + 2000;
    }
    UpdateHintWindow(IdleTime, false);
}

void TFormHintText::UpdateHintWindow(int64_t IdleTime, bool DirectUpdate) {
    if (!DirectUpdate && IdleTime < NextIdleTime) return;
    // Runs on every way out, an exception included, and reads the clock anew, so the 100 ms count
    // from the end of the work and not from its start.
    const auto next = qScopeGuard([this] { NextIdleTime = Tick() + 100; });
    try {
        const bool inService = GlobalFinishedInitialization.load() || DirectUpdate;
        // BuildShownText is not reached in this case, so a text that comes while the program is
        // minimised keeps its flag and is built on a later pass.
        if (!inService || !QCoreApplication::instance() || Minimized())
            WindowVisible_Soll = false;
        else
            BuildShownText(IdleTime);
        // Tested after the build, because a build has just moved the deadline 60 seconds ahead; an
        // old deadline can therefore not hide a new text.
        if (Next_HideTime != 0 && IdleTime >= Next_HideTime) {
            Next_HideTime = 0;
            WindowVisible_Soll = false;
        }
        ApplyVisibility();
        // A pass that changed nothing repaints nothing; the text box repaints
        // itself when its text changes.
        if (WindowVisible && FRepaintNeeded) update();
        FRepaintNeeded = false;
    } catch (const std::exception& e) {
        logHintWindow(QStringLiteral("TFormHintText.IdleAction exception: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TFormHintText::BuildShownText(int64_t IdleTime) {
    const bool fullTextDue = NextUpdateHintTextFullTime != 0 && IdleTime >= NextUpdateHintTextFullTime;
    // Most passes end here. Work is due only for a new text or when the waiting time for the full
    // one is over.
    if (!FBuildShortFormNeeded && !fullTextDue) return;
    std::unique_lock<std::mutex> lock;
    if (hintTextLock()) lock = std::unique_lock<std::mutex>(*hintTextLock());
    // Clears the flag even if building throws, so a failing text is not tried again on every pass.
    // Declared after the lock, it runs before the lock is released.
    const auto cleared = qScopeGuard([this] { FBuildShortFormNeeded = false; });

    // A new text wins over a full text that is due and restarts the wait. Built at 10000, the
    // short form sets the full text for 12000 and hiding for 70000; the full text built at 12000
    // moves hiding to 72000.
    if (FBuildShortFormNeeded) {
        Actual_HintText = HintTextShortForm(FNext_HintText);
        NextUpdateHintTextFullTime = IdleTime + 2000;
    } else {
        Actual_HintText = FNext_HintText;
        NextUpdateHintTextFullTime = 0;
    }
    const QStringList lines = HintTextLines(Actual_HintText);
    EnsureTextBoxes();
    Memo_HintText->setPlainText(lines.join(QLatin1Char('\n')));
    FRepaintNeeded = true;
    Next_HideTime = IdleTime + 60000;

    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString& line : lines)
        if (!line.isEmpty()) width = std::max(width, metrics.horizontalAdvance(line) + 10);
    // Three lines with a spacing of 15 give a height of 50. Empty lines add height but no width.
    const int height = int(lines.size()) * metrics.lineSpacing() + 5;

    const QPoint mouse = Cursor();
    // The rest of the mouse is measured from here.
    FActualCursorPos = mouse;
    // With a button held and the mouse left of and above the window, the window keeps its corner
    // and only takes its new size.
    const bool dragging =
        mouse.x() < FWindowPosition_Left && mouse.y() < FWindowPosition_Top &&
        (LeftOrRightButtonHeld ? LeftOrRightButtonHeld()
                               : bool(QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)));
    QRect target(QPoint(FWindowPosition_Left, FWindowPosition_Top), QSize(width, height));
    if (!dragging) {
        target = HintWindowPlacement(mouse, target.size(), Monitor(mouse), target.topLeft());
        // Remembered for the next build, which needs the corner for the test above and as the
        // place to keep without a monitor.
        FWindowPosition_Left = target.left();
        FWindowPosition_Top = target.top();
    }
    if (target != geometry()) {
        setGeometry(target);
        if (WindowVisible) raise();
    }
    // Only the wish is recorded here; ApplyVisibility carries it out once the hide deadline has
    // been checked.
    WindowVisible_Soll = !lines.isEmpty() || StayVisible;
}

void TFormHintText::ApplyVisibility() {
    // WindowVisible_Soll is the wanted state and WindowVisible_Ist the one last applied, so show,
    // raise and hide run only on a change.
    if (WindowVisible_Soll != WindowVisible_Ist) {
        WindowVisible_Ist = WindowVisible_Soll;
        if (!WindowVisible_Soll) {
            hide();
            WindowVisible = false;
        } else {
            show();
            raise();
            FirstHint = false;
            WindowVisible = true;
        }
    }
    if (WindowVisible && GlobalMediaManager) {
        const int alpha = GlobalMediaManager->GlobalSettings.Transparency_HintWindow;
        // FAppliedAlpha starts at -1, so the first showing sets the opacity; after that only a
        // changed setting does. A value of 128 gives about 0.5, and 255 or more is opaque.
        if (alpha != FAppliedAlpha) {
            FAppliedAlpha = alpha;
            setWindowOpacity(alpha < 255 ? alpha / 255.0 : 1.0);
        }
    }
}

#include "moc_Form_HintText.cpp"
