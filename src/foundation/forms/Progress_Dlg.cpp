/*
 * Keeps a progress window in step with values that running operations set. TProgressDialog holds
 * the title, texts and 64-bit progress under one recursive lock and pushes changes into
 * TForm_Progress_Dialog, which it owns through a guarded pointer. Show and Hide move a use count;
 * the window is filled from the stored values when it appears, since progress set while it is
 * hidden is only stored. The setters end in UpdateTimeCalculation, which limits the refresh by
 * tick count, so a busy main thread still gets the window painted. The unit functions at the end
 * create and free the global instance.
 */
#include "foundation/forms/Progress_Dlg.h"

#include "foundation/ZEL_Services.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/SendInputHelper.h"
#include "services/InstanceLinkServices.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

TProgressDialog* GlobalProgressDialog = nullptr;

namespace {

// Largest position a QProgressBar can take, as it counts in int; it also caps the remaining time
// in milliseconds.
constexpr int64_t kMaxInt32 = 2147483647;
// Milliseconds between two marquee steps; the time texts follow the slower interval below.
constexpr int64_t kUpdateInterval = 100;
constexpr int64_t kCalculationInterval = 1000;

// A text line of the window: as wide as the window and of a fixed height,
// whatever its text (a longer one is cut off). Its text is not measured for
// the layout, as a label's is at every change of its text.
class TProgressLine : public QLabel {
public:
    using QLabel::QLabel;
    // A width of 0 keeps the text out of the layout's width calculation. The height comes from
    // setFixedHeight in AddLine, which also sets the minimum height read here.
    QSize sizeHint() const override { return {0, minimumHeight()}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The label belongs to Parent, so the returned pointer stays valid as long as the window does. The
// fixed height has to be set, because TProgressLine reports it as its size hint.
QLabel* AddLine(QWidget* Parent, QVBoxLayout* Layout, const QString& Name, int Height) {
    auto* label = new TProgressLine(Parent);
    label->setObjectName(Name);
    label->setFixedHeight(Height);
    Layout->addWidget(label);
    return label;
}

}  // namespace

// ---------------------------------------------------------------------------
// TForm_Progress_Dialog
// ---------------------------------------------------------------------------

TForm_Progress_Dialog::TForm_Progress_Dialog(QWidget* AOwner) : TFormZELDialog(AOwner) {
    setObjectName(QStringLiteral("Form_Progress_Dialog"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Showing the window leaves the active window active, so typing goes on where the user was
    // working.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMinimumSize(400, 110);
    setMaximumSize(1000, 140);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(0);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFixedHeight(2);
    layout->addWidget(bevel);
    Panel1 = AddLine(this, layout, QStringLiteral("Panel1"), 20);
    Panel2 = AddLine(this, layout, QStringLiteral("Panel2"), 18);

    Progressbar = new QProgressBar(this);
    Progressbar->setObjectName(QStringLiteral("Progressbar"));
    Progressbar->setFixedHeight(19);
    Progressbar->setTextVisible(false);
    layout->addWidget(Progressbar);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel_Bottom"));
    bottom->setFixedHeight(22);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    Label_Progress = new QLabel(QStringLiteral("0%"), bottom);
    Label_Progress->setObjectName(QStringLiteral("Label_Progress"));
    Label1 = new QLabel(QStringLiteral("ZEL progress calculator:"), bottom);
    Label1->setMinimumWidth(123);
    Panel_TimeCalc = new QLabel(bottom);
    Panel_TimeCalc->setObjectName(QStringLiteral("Panel_TimeCalc"));
    Panel_TimeCalc->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottomLayout->addWidget(Label_Progress);
    bottomLayout->addWidget(Label1);
    bottomLayout->addWidget(Panel_TimeCalc, 1);
    layout->addWidget(bottom);

    ProgressBar_Marquee = new QProgressBar(this);
    ProgressBar_Marquee->setObjectName(QStringLiteral("ProgressBar_Marquee"));
    ProgressBar_Marquee->setMaximumHeight(10);
    ProgressBar_Marquee->setTextVisible(false);
    ProgressBar_Marquee->setRange(0, 1000);
    layout->addWidget(ProgressBar_Marquee);

    // A provisional range with a maximum of at least 1; ApplyProgressToWindow replaces it with the
    // scaled one at the first show.
    Progressbar->setRange(0, std::max(1, Progressbar->width()));
    Progressbar->setValue(0);
    resize(400, minimumHeight());
}

bool TForm_Progress_Dialog::MoveDialogToCursor() const { return false; }

// Runs once and leaves a visible window alone, as the work is pointless after a first show. The
// flag is set before the native window is created, so a nested call returns at once.
void TForm_Progress_Dialog::PrepareShow() {
    if (FShowPrepared || isVisible()) return;
    FShowPrepared = true;
    // Its native window, which also tells the frame the shadow rings.
    winId();
    // Computes the pending layout now instead of at the first show.
    if (layout()) layout()->activate();
    // The percentage and the times (in the window's font) are measured for
    // the layout at each change of their texts: the glyphs of the printable
    // characters have their metrics loaded here.
    static const QString printable = [] {
        // Built once: the 95 characters from the space (0x20) up to the tilde (0x7e).
        QString text;
        for (char16_t c = 0x20; c < 0x7f; ++c) text += QChar(c);
        return text;
    }();
    Label_Progress->fontMetrics().boundingRect(printable);
    PrepareShadow();
}

// The base class runs first and may choose an action of its own; caNone then overrides it, so a
// click on the close button leaves the window open. It goes away through TProgressDialog::Hide.
void TForm_Progress_Dialog::FormClose(QObject* Sender, TCloseAction& Action) {
    TFormZELDialog::FormClose(Sender, Action);
    Action = caNone;
    TSendInputHelper escape;
    escape.AddVirtualKey(VK_ESCAPE);
    escape.Flush();
}

// ---------------------------------------------------------------------------
// TProgressDialog
// ---------------------------------------------------------------------------

TProgressDialog::TProgressDialog() : ProgressForm(new TForm_Progress_Dialog) { SetRedrawProgressWindow(ProgressForm); }

// The window is withdrawn from the redraw function before it is deleted, so that no pointer to a
// dead window stays registered. If the window is already gone, the guarded pointer is null and the
// delete does nothing.
TProgressDialog::~TProgressDialog() {
    SetRedrawProgressWindow(nullptr);
    delete ProgressForm.data();
}

// The count goes up even when the window is already shown: a first call takes it from 0 to 1 and
// shows the window, a nested one takes it to 2 and returns. Without a visible main window the use
// is counted, but the window stays hidden.
void TProgressDialog::Show() {
    if (SilentStart || !ProgressForm || CallOr(InstanceLinkServices().KeepHiddenForInstanceLink, false)) return;
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    if (ProgressBarVisibleCount++ > 0 || ProgressForm->isVisible()) return;

    mActiveForm = QApplication::activeWindow();
    ProgressForm->setWindowTitle(FTitel);
    ProgressForm->Panel1->setText(FText1);
    ProgressForm->Panel2->setText(FText2);
    // SetProgress leaves a hidden window untouched, so the bars and the percentage are brought up
    // to date before the window appears.
    ApplyProgressToWindow();

    if (GlobalMainEditorForm && GlobalMainEditorForm->isVisible()) {
        QRect bounds = ProgressForm->geometry();
        bounds.moveCenter(GlobalMainEditorForm->geometry().center());
        // Placed before it is shown, so it appears centred over the main window and does not jump
        // there.
        ProgressForm->setGeometry(bounds);
        ProgressForm->show();
        ProgressForm->TaskbarState_Paused();
        ProgressForm->raise();
        // Paints at once; the operation that called may keep the main thread from its event loop
        // for a while.
        ProgressForm->repaint();
        IdleAction(GlobalGetTickCount());
    }
    StartTime = GlobalGetTickCount();
    // Zero lies before any tick count, so the next UpdateTimeCalculation refreshes the marquee and
    // the time texts without waiting.
    NextTime_Update = 0;
    NextTime_UpdateCalculation = 0;
}

void TProgressDialog::PrepareShow() {
    if (!SilentStart && ProgressForm) ProgressForm->PrepareShow();
}

// The count stops at 0, because a Show that returned early was not counted while its Hide still
// arrives here. HideInAnyCase hides the window but takes off no more than one user.
void TProgressDialog::Hide(bool HideInAnyCase) {
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    if (ProgressBarVisibleCount > 0) --ProgressBarVisibleCount;
    if ((HideInAnyCase || ProgressBarVisibleCount == 0) && ProgressForm && ProgressForm->isVisible()) {
        // Hidden before the idle pass runs: IdleAction calls Hide for a visible window without
        // users, so the other order would make the two call each other.
        ProgressForm->hide();
        IdleAction(GlobalGetTickCount());
    }
}

bool TProgressDialog::Showing() const {
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    return ProgressBarVisibleCount > 0;
}

QString TProgressDialog::Titel() const {
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    return FTitel;
}

QString TProgressDialog::Text1() const {
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    return FText1;
}

QString TProgressDialog::Text2() const {
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    return FText2;
}

int64_t TProgressDialog::MaxProgress() const {
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    return FMaxProgress;
}

int64_t TProgressDialog::Progress() const {
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    return FProgress;
}

// Shared path of the three text setters: Field is the stored member, Apply writes the text into
// the window. The comparison ignores case, so a text that differs in letter case alone counts as
// unchanged.
void TProgressDialog::SetText(QString& Field, const QString& Value,
                              void (*Apply)(TForm_Progress_Dialog*, const QString&)) {
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    if (Field.compare(Value, Qt::CaseInsensitive) == 0) return;
    Field = Value;
    if (ProgressForm) Apply(ProgressForm, Value);
    UpdateTimeCalculation();
}

void TProgressDialog::SetTitel(const QString& Value) {
    SetText(FTitel, Value, [](TForm_Progress_Dialog* Form, const QString& Text) { Form->setWindowTitle(Text); });
}

void TProgressDialog::SetText1(const QString& Value) {
    SetText(FText1, Value, [](TForm_Progress_Dialog* Form, const QString& Text) { Form->Panel1->setText(Text); });
}

void TProgressDialog::SetText2(const QString& Value) {
    SetText(FText2, Value, [](TForm_Progress_Dialog* Form, const QString& Text) { Form->Panel2->setText(Text); });
}

void TProgressDialog::SetMaxProgress(int64_t Value) {
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    // The minimum of 1 keeps the division by FMaxProgress in ApplyProgressToWindow valid.
    Value = std::max<int64_t>(Value, 1);
    if (Value == FMaxProgress) return;
    FMaxProgress = Value;
    // Scales large ranges to what the bars can hold. A maximum of 4294967294 gives the factor 0.5,
    // so a progress of 2147483647 becomes bar position 1073741823. Smaller ranges keep the factor
    // 1.
    FProgressINT64ToINT32Factor = Value > kMaxInt32 ? double(kMaxInt32) / double(Value) : 1.0;
    FProgress = std::min(FProgress, FMaxProgress);
    if (ProgressForm) {
        ApplyProgressToWindow();
        UpdateTimeCalculation();
    }
}

void TProgressDialog::SetProgress(int64_t Value) {
    std::lock_guard<std::recursive_mutex> lock(AccessCS);
    Value = std::clamp<int64_t>(Value, 0, FMaxProgress);
    // An unchanged value returns before the time refresh as well, so calls that repeat a value
    // cost little.
    if (Value == FProgress) return;
    FProgress = Value;
    if (ProgressForm && ProgressForm->isVisible()) {
        ApplyProgressToWindow();
        ProgressForm->IdleAction(ProgressForm, GlobalGetTickCount());
    }
    UpdateTimeCalculation();
}

int TProgressDialog::BarPosition() const { return int(std::trunc(double(FProgress) * FProgressINT64ToINT32Factor)); }

// Needs an existing window; the callers check that. The ranges are set before the values, because
// QProgressBar ignores a value outside its current range.
void TProgressDialog::ApplyProgressToWindow() {
    const int barMaximum = int(std::trunc(double(FMaxProgress) * FProgressINT64ToINT32Factor));
    const int position = BarPosition();
    ProgressForm->Progressbar->setRange(0, barMaximum);
    ProgressForm->Progressbar->setValue(position);
    ProgressForm->ProgressBar_Marquee->setRange(0, barMaximum);
    ProgressForm->ProgressBar_Marquee->setValue(position);
    // Taken from the 64-bit values and not from the scaled bar position, so no precision is lost:
    // 125 of 500 gives 25.
    const double percent = double(FProgress) / double(FMaxProgress) * 100.0;
    ProgressForm->Label_Progress->setText(FloatToStrTrim(float(percent), true, 2, false) + QStringLiteral("% "));
    ProgressForm->TaskbarProgress(position, barMaximum);
}

// Two limits are nested here: the marquee moves at most every 100 ms, and within such a step the
// time texts change at most once a second. Calls in between go straight to the redraw of the
// program's windows.
void TProgressDialog::UpdateTimeCalculation() {
    std::unique_lock<std::recursive_mutex> lock(AccessCS);
    const int64_t now = GlobalGetTickCount();
    if (now >= NextTime_Update && ProgressForm) {
        NextTime_Update = now + kUpdateInterval;
        if (now >= NextTime_UpdateCalculation) {
            NextTime_UpdateCalculation = now + kCalculationInterval;
            const int64_t elapsed = now - StartTime;
            QString text = QStringLiteral("Time elapsed: ") + MSToTimeStrHMS(elapsed) + QLatin1Char(' ');
            const double fraction = FMaxProgress > 0 ? double(FProgress) / double(FMaxProgress) : 0.0;
            // Below this share there is no estimate; it would divide by zero or by next to
            // nothing.
            if (fraction > 0.00001) {
                // Assumes the speed so far continues: 10000 ms for 125 of 500 is a fraction of
                // 0.25, so 40000 ms in total and 30000 ms remaining. The cap keeps very slow
                // starts within 32 bits.
                const double remaining = std::min(double(elapsed) / fraction - double(elapsed), double(kMaxInt32));
                text += QStringLiteral("  Remaining: ") + MSToTimeStrHMS(int64_t(std::nearbyint(remaining)));
            }
            ProgressForm->Panel_TimeCalc->setText(text);
            // The window stays above the program's other windows.
            QWidget* active = QApplication::activeWindow();
            if (ProgressForm->isVisible() && active && active != ProgressForm && active != GlobalMainEditorForm)
                ProgressForm->raise();
        }
        QProgressBar* marquee = ProgressForm->ProgressBar_Marquee;
        // Steps by one and wraps before the maximum: with a maximum of 500, position 499 is
        // followed by 0.
        if (marquee->maximum() > 0) marquee->setValue((marquee->value() + 1) % marquee->maximum());
        if (ProgressForm->isVisible()) ProgressForm->repaint();
    }
    // Gives back this call's own hold before other windows are redrawn. When a setter called, its
    // hold on the recursive lock remains until it returns.
    lock.unlock();
    GlobalRedrawWindowsIfDue();
}

// Catches a window that is still visible with a count of 0, except while the main window is
// minimised. Exceptions end here and are reported as a hint text, so they do not reach the
// caller's idle loop.
void TProgressDialog::IdleAction(int64_t IdleTime) {
    try {
        const bool applicationMinimised = GlobalMainEditorForm && GlobalMainEditorForm->isMinimized();
        if (ProgressForm && ProgressForm->isVisible() && !Showing() && !applicationMinimised) Hide(true);
        if (ProgressForm) ProgressForm->IdleAction(ProgressForm, IdleTime);
    } catch (...) {
        GlobalApplicationHintText(
            QStringLiteral("TProgressDialog.IdleAction exception: ") + ExceptionText(std::current_exception()), true,
            QStringLiteral("Global"));
    }
}

void Progress_Dlg_UnitInitialization() {
    if (StartupManager_Startup(QStringLiteral("Progress_Dlg")) && !GlobalProgressDialog)
        GlobalProgressDialog = new TProgressDialog;
}

void Progress_Dlg_UnitFinalization() {
    // The pointer is cleared after the delete, so later checks of the global find null and not a
    // freed object.
    if (StartupManager_IsFirstInstance()) {
        delete GlobalProgressDialog;
        GlobalProgressDialog = nullptr;
    }
    StartupManager_Shutdown(QStringLiteral("Progress_Dlg"));
}

#include "moc_Progress_Dlg.cpp"
