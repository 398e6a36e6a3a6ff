/*
 * Builds a modal box with a message and up to three answer buttons, counts down its time-out and
 * returns the answer as a modal result. MessageBox and Execute prepare the window and hand it to
 * RunBox, which starts the count-down, shows the box, frees it and logs the answer. One timer
 * drives the box: its first tick sets the focus, later ticks update the remaining time, and the
 * last one takes the answer of the focused button. Clicks, keys and the time-out read that answer
 * from the same Qt property. Buttons and DefaultIsYesOK have to be set before the count-down
 * starts.
 */
#include "foundation/forms/ZELDialogMessage.h"

#include "foundation/ZEL_Services.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/ProgramCursors.h"
#include "services/MainWindowServices.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString kMessageDialogSource = QStringLiteral("Message Dialog");
// Dynamic property that holds a button's modal result; SetAnswer writes it, ButtonModalResult and
// RunBox read it back.
const char* const kModalResultProperty = "ModalResult";
// Milliseconds between ticks after the first one. The timer starts at 1 ms, and Timer_TimeOutTimer
// takes an interval other than this one as the sign of the first tick.
constexpr int kTickInterval = 100;

// Factor applied by ScaledTimeOut; SetTimeOutScale keeps it above 0.
double g_timeOutScale = 1.0;

void LogAnswer(const QString& Text) { GlobalApplicationHintText(Text, true, kMessageDialogSource, false); }

// Halves round to even.
int64_t RoundHalfEven(double Value) { return int64_t(std::nearbyint(Value)); }

// Values of 0 or less mean "no count-down" and pass unscaled. A positive value stays at least 1,
// since rounding down to 0 would turn a short time-out into none: 10 ms at scale 0.01 gives 0.1,
// rounds to 0 and is raised to 1.
int64_t ScaledTimeOut(int64_t TimeOut) {
    if (TimeOut <= 0 || g_timeOutScale == 1.0) return TimeOut;
    return std::max<int64_t>(1, int64_t(std::llround(double(TimeOut) * g_timeOutScale)));
}

// Shows the prepared box modally, logs LogText with the answer and frees the
// box. An exception of the modal show is logged as Abort and passed on.
int RunBox(std::unique_ptr<TFormZELDialogWithTimeOut> Form, int64_t TimeOut, const QString& LogText) {
    if (UnattendedOpenActive()) {
        // Nobody is there to answer: the default button answers at once.
        const int answer = Form->DefaultButton()->property(kModalResultProperty).toInt();
        // The answer is read before this, because the button belongs to the form and goes with it.
        Form.reset();
        LogAnswer(LogText + TZELDialogWithTimeOut::AnswerSuffix(answer) +
                  QStringLiteral(" (unattended start: the default answer, at once)"));
        return answer;
    }
    const QPointer<QWidget> activeForm = QApplication::activeWindow();
    PushScreenCursor(QCursor(Qt::ArrowCursor));
    // The guard takes the arrow cursor off again on every way out, also when ShowModal throws.
    const auto popCursor = qScopeGuard([] { PopScreenCursor(); });

    // With 1 ms the remaining time rounds to 0 at the first tick, so during a forced shutdown the
    // box answers at once even if the caller asked for no count-down. This value bypasses the
    // scale.
    Form->StartCountDown(SystemShutdownForced ? 1 : ScaledTimeOut(TimeOut));
    // Concerns the window that was active before the box opened; with no active window, or one of
    // another class, the cast gives null and nothing is called.
    if (auto* dialog = qobject_cast<TFormZELDialog*>(activeForm.data())) dialog->TaskbarState_Indetermediate(true);

    int answer = mrAbort;
    try {
        answer = Form->ShowModal();
    } catch (...) {
        Form.reset();
        LogAnswer(LogText + TZELDialogWithTimeOut::AnswerSuffix(mrAbort));
        throw;
    }
    Form.reset();
    LogAnswer(LogText + TZELDialogWithTimeOut::AnswerSuffix(answer));
    return answer;
}

}  // namespace

void ShowMousePointer() {
    // changeOverrideCursor replaces the top entry of the cursor stack instead of adding one, so
    // calling this on every tick leaves the number of entries, and thus the matching pops,
    // unchanged.
    if (const QCursor* screenCursor = QGuiApplication::overrideCursor();
        screenCursor && (screenCursor->shape() == Qt::BlankCursor || IsProgramCursor(*screenCursor, crNull)))
        QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
    CallIfSet(MainWindowServices().ShowRendererMousePointer);
}

// ---------------------------------------------------------------------------
// TFormZELDialogWithTimeOut
// ---------------------------------------------------------------------------

TFormZELDialogWithTimeOut::TFormZELDialogWithTimeOut(QWidget* AOwner) : TFormZELDialog(AOwner) {
    setObjectName(QStringLiteral("FormZELDialogWithTimeOut"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setFont(QFont(QStringLiteral("MS Shell Dlg 2"), 8));
    setMinimumSize(400, 165);
    resize(400, 165);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(9);  // Panel3

    Label_MessageText = new QLabel(this);
    Label_MessageText->setObjectName(QStringLiteral("Label_MessageText"));
    Label_MessageText->setAlignment(Qt::AlignCenter);
    layout->addWidget(Label_MessageText, 1);

    auto* panelButtons = new QWidget(this);
    panelButtons->setObjectName(QStringLiteral("Panel_Buttons"));
    panelButtons->setFixedHeight(39);
    auto* panelLayout = new QVBoxLayout(panelButtons);
    panelLayout->setContentsMargins(4, 2, 4, 0);
    panelLayout->setSpacing(2);
    auto* row = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Close in:"), panelButtons);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label_TimeoutValue = new QLabel(QStringLiteral("10 secs"), panelButtons);
    Label_TimeoutValue->setObjectName(QStringLiteral("Label_TimeoutValue"));
    Button_StopTimer = new QPushButton(QStringLiteral("Stop"), panelButtons);
    Button_StopTimer->setObjectName(QStringLiteral("Button_StopTimer"));
    Button_StopTimer->setFixedSize(41, 17);
    row->addWidget(Label1);
    row->addWidget(Label_TimeoutValue);
    row->addWidget(Button_StopTimer);
    row->addStretch(1);
    Button_IgnoreCancel = new QPushButton(panelButtons);
    Button_IgnoreCancel->setObjectName(QStringLiteral("Button_IgnoreCancel"));
    Button_YesOK = new QPushButton(panelButtons);
    Button_YesOK->setObjectName(QStringLiteral("Button_YesOK"));
    Button_YesOK->setDefault(true);
    Button_NoCancel = new QPushButton(panelButtons);
    Button_NoCancel->setObjectName(QStringLiteral("Button_NoCancel"));
    // Starting set with all three buttons shown; SetButtons and Execute relabel them and hide
    // those a box does not offer.
    SetAnswer(Button_IgnoreCancel, QStringLiteral("Ignore"), mrIgnore);
    SetAnswer(Button_YesOK, QStringLiteral("Yes"), mrYes);
    SetAnswer(Button_NoCancel, QStringLiteral("No"), mrNo);
    for (QPushButton* button : {Button_IgnoreCancel, Button_YesOK, Button_NoCancel}) {
        button->setFixedSize(80, 25);
        row->addWidget(button);
        // The modal result is looked up at the time of the click, so SetAnswer can change a
        // button's meaning later without a new connection.
        connect(button, &QPushButton::clicked, this, [this, button] { AnswerButtonClick(button); });
    }
    panelLayout->addLayout(row);
    ProgressBar_TimeOut = new QProgressBar(panelButtons);
    ProgressBar_TimeOut->setObjectName(QStringLiteral("ProgressBar_TimeOut"));
    ProgressBar_TimeOut->setFixedHeight(10);
    ProgressBar_TimeOut->setTextVisible(false);
    ProgressBar_TimeOut->setRange(0, 100);
    ProgressBar_TimeOut->setValue(0);
    panelLayout->addWidget(ProgressBar_TimeOut);
    layout->addWidget(panelButtons);

    Timer_TimeOut = new QTimer(this);
    Timer_TimeOut->setInterval(1);
    connect(Timer_TimeOut, &QTimer::timeout, this, [this] { Timer_TimeOutTimer(); });
    connect(Button_StopTimer, &QPushButton::clicked, this, [this] { Button_StopTimerClick(); });
}

// The show() also clears the button's hidden state while the box itself is still invisible.
// DefaultButton depends on that to tell offered buttons from unused ones.
void TFormZELDialogWithTimeOut::SetAnswer(QPushButton* Button, const QString& Text, int ModalResult) {
    Button->setText(Text);
    Button->setProperty(kModalResultProperty, ModalResult);
    Button->show();
}

// Gives mrNone for null and for a control that is no push button. Button_StopTimer has no such
// property, so its value converts to 0.
int TFormZELDialogWithTimeOut::ButtonModalResult(const QWidget* Control) {
    const auto* button = qobject_cast<const QPushButton*>(Control);
    return button ? button->property(kModalResultProperty).toInt() : mrNone;
}

// Looks at the lowest three bits alone, so icon and default-button flags in the higher bits do not
// disturb the choice. For example, MB_YESNO (4) sets bit 2 and gives Yes/No, while MB_RETRYCANCEL
// (5) sets bits 0 and 2 and gives Retry/Cancel.
void TFormZELDialogWithTimeOut::SetButtons(int Flags) {
    const bool bit0 = Flags & 0x1;
    const bool bit1 = Flags & 0x2;
    const bool bit2 = Flags & 0x4;
    // Both side buttons start hidden and come back through SetAnswer. Button_YesOK needs no
    // hiding, since each branch below assigns it.
    Button_IgnoreCancel->hide();
    Button_NoCancel->hide();
    // The combined bits have to be tested before the single ones: with bit 2 first, the value 5
    // would end up as Yes/No.
    if (bit0 && bit2) {
        SetAnswer(Button_YesOK, QStringLiteral("Retry"), mrRetry);
        SetAnswer(Button_NoCancel, QStringLiteral("Cancel"), mrCancel);
    } else if (bit2) {
        SetAnswer(Button_YesOK, QStringLiteral("Yes"), mrYes);
        SetAnswer(Button_NoCancel, QStringLiteral("No"), mrNo);
    } else if (bit0 && bit1) {
        SetAnswer(Button_IgnoreCancel, QStringLiteral("Cancel"), mrCancel);
        SetAnswer(Button_YesOK, QStringLiteral("Yes"), mrYes);
        SetAnswer(Button_NoCancel, QStringLiteral("No"), mrNo);
    } else if (bit1) {
        SetAnswer(Button_IgnoreCancel, QStringLiteral("Ignore"), mrIgnore);
        SetAnswer(Button_YesOK, QStringLiteral("Retry"), mrRetry);
        SetAnswer(Button_NoCancel, QStringLiteral("Abort"), mrAbort);
    } else if (bit0) {
        SetAnswer(Button_YesOK, QStringLiteral("OK"), mrOk);
        SetAnswer(Button_NoCancel, QStringLiteral("Cancel"), mrCancel);
    } else {
        SetAnswer(Button_YesOK, QStringLiteral("OK"), mrOk);
    }
}

// boundingRect honours line breaks, so a message of several lines counts with its widest line; the
// caption is measured as one line. At the initial width of 400, a 380 pixel text needs exactly 400
// and changes nothing, while a 500 pixel text widens the box to 520.
void TFormZELDialogWithTimeOut::FitTexts(const QString& Text, const QString& Caption) {
    const QFontMetrics metrics(font());
    const int needed =
        std::max(metrics.boundingRect(QRect(), 0, Text).width(), metrics.horizontalAdvance(Caption)) + 20;
    // As a minimum, so that bounds stored by an earlier box cannot narrow it.
    if (needed > width()) {
        setMinimumWidth(needed);
        resize(needed, height());
    }
}

// Falls back to another button when the preferred side is not offered: an OK-only box with
// MB_DEFBUTTON2 finds the No and Ignore buttons hidden and still returns OK. It tests isHidden,
// not isVisible, because it runs before the box is shown, when isVisible is false for all of them.
QPushButton* TFormZELDialogWithTimeOut::DefaultButton() const {
    if (DefaultIsYesOK) {
        if (!Button_YesOK->isHidden()) return Button_YesOK;
        return Button_IgnoreCancel->isHidden() ? Button_NoCancel : Button_IgnoreCancel;
    }
    if (!Button_NoCancel->isHidden()) return Button_NoCancel;
    return Button_IgnoreCancel->isHidden() ? Button_YesOK : Button_IgnoreCancel;
}

void TFormZELDialogWithTimeOut::StartCountDown(int64_t TimeOut) {
    // The button drawn as the default is the one Return and the end of the
    // count-down answer, and the count-down names it.
    QPushButton* answer = DefaultButton();
    for (QPushButton* button : {Button_IgnoreCancel, Button_YesOK, Button_NoCancel}) {
        button->setDefault(button == answer);
    }
    Label1->setText(answer->text() + QStringLiteral(" in:"));
    // Start time and length are kept rather than a tick counter, so late or skipped ticks do not
    // stretch the count-down.
    FDialogStartTime = GlobalGetTickCount();
    FDialogTimeOut = TimeOut;
    ProgressBar_TimeOut->setValue(0);
    if (FDialogTimeOut > 0)
        TaskbarState_Paused();
    else
        TaskbarState_Indetermediate(false);
    // The short first interval brings the focus to the default button right after the box appears;
    // a box without a time-out needs this one tick as well.
    Timer_TimeOut->setInterval(1);
    Timer_TimeOut->start();
}

void TFormZELDialogWithTimeOut::Timer_TimeOutTimer() {
    // Drops a tick that arrives while an earlier one is still being handled, and one delivered
    // after the timer was stopped.
    if (Timer_Rekursion || !Timer_TimeOut->isActive()) return;
    Timer_Rekursion = true;
    const auto release = qScopeGuard([this] { Timer_Rekursion = false; });

    if (Timer_TimeOut->interval() != kTickInterval) {
        Timer_TimeOut->setInterval(kTickInterval);
        // The focus decides which button answers at the end, so moving it to another answer button
        // during the count-down changes the automatic answer too.
        DefaultButton()->setFocus();
    }
    // Without a time-out the timer has done its work once the focus is set. It has to stop here,
    // because FormClose refuses to close while it runs, and the division by FDialogTimeOut below
    // needs a value above 0.
    if (FDialogTimeOut <= 0) {
        Timer_TimeOut->stop();
        return;
    }
    const int64_t now = GlobalGetTickCount();
    // Whole seconds, halves to even: 1500 ms left shows 2, and 500 ms left gives 0. A 10000 ms box
    // therefore answers from 9500 ms on, with the bar at 95 percent.
    const int64_t remaining = RoundHalfEven(double(FDialogTimeOut + FDialogStartTime - now) / 1000.0);
    Label_TimeoutValue->setText(QString::number(remaining) + QStringLiteral(" secs..."));
    const int64_t progress = RoundHalfEven(double(now - FDialogStartTime) / double(FDialogTimeOut) * 100.0);
    ProgressBar_TimeOut->setValue(int(std::clamp<int64_t>(progress, 0, 100)));
    TaskbarProgress(progress, 100);
    if (remaining <= 0) {
        // If the focus sits on a control without an answer, such as the Stop button, the box stays
        // open and the next tick tries again.
        const int answer = ButtonModalResult(focusWidget());
        if (answer != mrNone) {
            // Stopped before the result is set, since FormClose blocks closing as long as the
            // timer is active.
            Timer_TimeOut->stop();
            SetModalResult(answer);
            return;
        }
    }
    if (GlobalFinishedInitialization && !ApplicationFormClosed) ShowMousePointer();
}

// Afterwards the box waits for the user without limit. The stopped timer also lifts the block in
// FormClose, so the window can then be closed without an answer button.
void TFormZELDialogWithTimeOut::Button_StopTimerClick() {
    if (!Timer_TimeOut->isActive()) return;
    Timer_TimeOut->stop();
    Label_TimeoutValue->setText(QStringLiteral("never..."));
    ProgressBar_TimeOut->setValue(0);
    Button_StopTimer->hide();
    TaskbarState_Indetermediate(false);
}

void TFormZELDialogWithTimeOut::AnswerButtonClick(const QPushButton* Button) {
    // Has to come first for the same reason as at the end of the count-down: an active timer makes
    // FormClose refuse.
    Timer_TimeOut->stop();
    SetModalResult(ButtonModalResult(Button));
}

void TFormZELDialogWithTimeOut::FormClose(QObject* Sender, TCloseAction& Action) {
    TFormZELDialog::FormClose(Sender, Action);
    // Runs after the base class so that its choice of Action is overridden. While the count-down
    // runs, the box ends through an answer and not through a plain close.
    if (Timer_TimeOut->isActive()) Action = caNone;
}

void TFormZELDialogWithTimeOut::keyPressEvent(QKeyEvent* Event) {
    switch (Event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Return, Enter and Space give the answer of the focused button. A control that is no
            // push button yields mrNone, so the static_cast below sees a QPushButton.
            if (ButtonModalResult(focusWidget()) != mrNone) {
                AnswerButtonClick(static_cast<QPushButton*>(focusWidget()));
                return;
            }
            break;
        default:
            break;
    }
    TFormZELDialog::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// TZELDialogWithTimeOut
// ---------------------------------------------------------------------------

int TZELDialogWithTimeOut::MessageBox(const QString& Text, const QString& Caption, int Flags, int TimeOut) {
    auto form = std::make_unique<TFormZELDialogWithTimeOut>(GlobalMainEditorForm.data());
    form->FitTexts(Text, Caption);
    form->setWindowTitle(Caption);
    form->Label_MessageText->setText(Text);
    form->SetButtons(Flags);
    // Has to be set before RunBox, which asks DefaultButton for the unattended answer and for the
    // count-down.
    form->DefaultIsYesOK = !(Flags & MB_DEFBUTTON2);
    return RunBox(std::move(form), TimeOut,
                  QStringLiteral("Messagebox [") + Caption + QStringLiteral(" - ") + Text + QLatin1Char(']'));
}

int TZELDialogWithTimeOut::Execute(const QString& CaptionText, const QString& MessageText, bool TrueYesNO_FalseOKCancel,
                                   bool DefaultIsYesOK, int64_t TimeOut) {
    // Checked before a form is created, so this path needs no window. The unattended case is left
    // to RunBox.
    if (SystemShutdownForced) {
        // The default side answers, as the box itself would at its first tick.
        const int answer = DefaultIsYesOK ? mrYes : mrNo;
        LogAnswer(QStringLiteral("TZELDialogWithTimeOut.Execute(") + CaptionText + QStringLiteral(",  ") + MessageText +
                  QStringLiteral("): System is shutting down -> FORCED ") +
                  (DefaultIsYesOK ? QStringLiteral("Yes") : QStringLiteral("No")));
        return answer;
    }
    std::unique_ptr<TFormZELDialogWithTimeOut> form;
    try {
        form = std::make_unique<TFormZELDialogWithTimeOut>(GlobalMainEditorForm.data());
        form->FitTexts(MessageText, CaptionText);
        form->setWindowTitle(CaptionText);
        form->Label_MessageText->setText(MessageText);
        form->Button_IgnoreCancel->hide();
        // The answers stay mrYes and mrNo whatever the captions say, so callers compare with these
        // two even for an OK/Cancel box.
        TFormZELDialogWithTimeOut::SetAnswer(
            form->Button_YesOK, TrueYesNO_FalseOKCancel ? QStringLiteral("Yes") : QStringLiteral("OK"), mrYes);
        TFormZELDialogWithTimeOut::SetAnswer(
            form->Button_NoCancel, TrueYesNO_FalseOKCancel ? QStringLiteral("No") : QStringLiteral("Cancel"), mrNo);
        form->DefaultIsYesOK = DefaultIsYesOK;
        form->SetModalResult(mrNone);
    } catch (...) {
        // A box that could not be built counts as Abort, so callers have to expect an answer other
        // than mrYes and mrNo.
        return mrAbort;
    }
    return RunBox(
        std::move(form), TimeOut,
        QStringLiteral("Dialog Execute [") + CaptionText + QStringLiteral(" - ") + MessageText + QLatin1Char(']'));
}

// Goes by the modal result, not by the caption: an OK click in a box of Execute is logged as " ->
// Yes".
QString TZELDialogWithTimeOut::AnswerSuffix(int ModalResult) {
    switch (ModalResult) {
        case mrOk:
            return QStringLiteral(" -> OK");
        case mrCancel:
            return QStringLiteral(" -> Cancel");
        case mrAbort:
            return QStringLiteral(" -> Abort");
        case mrRetry:
            return QStringLiteral(" -> Retry");
        case mrIgnore:
            return QStringLiteral(" -> Ignore");
        case mrYes:
            return QStringLiteral(" -> Yes");
        case mrNo:
            return QStringLiteral(" -> No");
        case mrAll:
            return QStringLiteral(" -> All");
        case mrNoToAll:
            return QStringLiteral(" -> NoToAll");
        case mrYesToAll:
            return QStringLiteral(" -> YesToAll");
        default:
            return QString();
    }
}

// Zero, negative and NaN scales fail the comparison and fall back to 1.
void TZELDialogWithTimeOut::SetTimeOutScale(double Scale) { g_timeOutScale = Scale > 0 ? Scale : 1.0; }

#include "moc_ZELDialogMessage.cpp"
