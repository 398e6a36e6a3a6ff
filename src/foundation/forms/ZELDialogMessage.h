#pragma once
// The program's message box. Every question and every error message goes
// through TZELDialogWithTimeOut: a modal box that answers itself with its
// default button when its count-down ends, so that an unattended show never
// hangs on a question. Every answer, given by the user or by the time-out,
// is logged with the source "Message Dialog".
//
// Main thread only: the box is a window shown modally.

#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Form_ZELDialog.h"

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// Makes the mouse pointer visible over every window of the program: a hidden
// screen cursor (the program's blank cursor crNull) gives way to the default
// one, and the renderer shows its pointer. A running count-down calls it on
// every tick once start-up has finished and while the main window is open.
void ShowMousePointer();

// The window of the box.
class TFormZELDialogWithTimeOut : public TFormZELDialog {
    Q_OBJECT

public:
    explicit TFormZELDialogWithTimeOut(QWidget* AOwner = nullptr);

    // The buttons of the message-box flags (see MessageBox).
    void SetButtons(int Flags);
    // Caption and answer of a button.
    static void SetAnswer(QPushButton* Button, const QString& Text, int ModalResult);
    static int ButtonModalResult(const QWidget* Control);
    // Widens the box so that the longer of the two texts fits.
    void FitTexts(const QString& Text, const QString& Caption);
    // The button that gets the focus on the first tick.
    QPushButton* DefaultButton() const;
    // Starts the count-down: TimeOut in ms, 0 or less for none.
    void StartCountDown(int64_t TimeOut);

    QLabel* Label_MessageText = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label_TimeoutValue = nullptr;
    QPushButton* Button_StopTimer = nullptr;
    QPushButton* Button_IgnoreCancel = nullptr;
    QPushButton* Button_YesOK = nullptr;
    QPushButton* Button_NoCancel = nullptr;
    QProgressBar* ProgressBar_TimeOut = nullptr;
    QTimer* Timer_TimeOut = nullptr;

    // The default answer is the Yes/OK side; otherwise the No/Cancel side.
    bool DefaultIsYesOK = true;
    int64_t FDialogStartTime = 0;
    int64_t FDialogTimeOut = 0;

protected:
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void Timer_TimeOutTimer();
    void Button_StopTimerClick();
    void AnswerButtonClick(const QPushButton* Button);

    bool Timer_Rekursion = false;
};

class TZELDialogWithTimeOut {
public:
    // Shows Text in a box titled Caption with the buttons of Flags and
    // answers the modal result of the answer. TimeOut in ms (0 or less: no
    // count-down). Button sets, decided in this order:
    //   bits 0 and 2: "Retry" 4, "Cancel" 2     bit 2: "Yes" 6, "No" 7
    //   bits 0 and 1: "Cancel" 2, "Yes" 6, "No" 7
    //   bit 1: "Ignore" 5, "Retry" 4, "Abort" 3  bit 0: "OK" 1, "Cancel" 2
    //   none: "OK" 1
    // MB_DEFBUTTON2 makes the No/Cancel side the default. While
    // SystemShutdownForced is set the box answers its default at once.
    static int MessageBox(const QString& Text, const QString& Caption, int Flags, int TimeOut);
    // "Yes"/"No" or "OK"/"Cancel" (answers 6 and 7 in both cases) with the
    // default side given. While SystemShutdownForced is set nothing is
    // shown and the default side answers.
    static int Execute(const QString& CaptionText, const QString& MessageText, bool TrueYesNO_FalseOKCancel,
                       bool DefaultIsYesOK, int64_t TimeOut);

    // The log suffix of an answer (" -> Yes"), empty for an unknown one.
    static QString AnswerSuffix(int ModalResult);

    // For tests: every count-down is multiplied by Scale (1 normally).
    static void SetTimeOutScale(double Scale);
};
