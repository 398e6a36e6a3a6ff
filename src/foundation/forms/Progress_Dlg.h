#pragma once
// The program-wide modeless progress window. Operations that take a while
// show it, set a title, two text lines and the progress, and hide it again;
// nested operations may show it while it is shown, because showing and
// hiding are counted. The window shows the percentage, the elapsed time and
// an estimate of the remaining time.
//
// The window is changed from the calling thread, so every operation belongs
// to the main thread; the lock only guards the values.

#include "foundation/forms/Form_ZELDialog.h"

#include <QPointer>
#include <QString>
#include <functional>

#include <cstdint>
#include <mutex>

class QLabel;
class QProgressBar;

// The window of the progress dialog.
class TForm_Progress_Dialog : public TFormZELDialog {
    Q_OBJECT

public:
    explicit TForm_Progress_Dialog(QWidget* AOwner = nullptr);

    // Placed by TProgressDialog::Show.
    bool MoveDialogToCursor() const override;
    // Makes the hidden window ready for its first show, once: its layout,
    // the metrics of its font's glyphs and its shadow. The show then only
    // lays out the new texts, places and shows it.
    void PrepareShow();
    bool ShowPrepared() const { return FShowPrepared; }

    QLabel* Panel1 = nullptr;  // Text1
    QLabel* Panel2 = nullptr;  // Text2
    QProgressBar* Progressbar = nullptr;
    QLabel* Label_Progress = nullptr;  // the percentage
    QLabel* Label1 = nullptr;
    QLabel* Panel_TimeCalc = nullptr;  // elapsed and remaining time
    QProgressBar* ProgressBar_Marquee = nullptr;

protected:
    // The user cannot close the window: an Escape key goes to the program
    // instead, so that an operation watching for it can cancel itself.
    void FormClose(QObject* Sender, TCloseAction& Action) override;

private:
    bool FShowPrepared = false;
};

class TProgressDialog {
public:
    // Creates the window hidden.
    TProgressDialog();
    ~TProgressDialog();
    TProgressDialog(const TProgressDialog&) = delete;
    TProgressDialog& operator=(const TProgressDialog&) = delete;

    // Counts one more user and shows the window for the first one (when the
    // main window is visible). Nothing happens, and nothing is counted, in a
    // silent start or for an instance-link client in full-screen.
    void Show();
    // Start-up's warm-up (after the styles and the shadow settings): makes
    // the hidden window ready for its first show (nothing in a silent start).
    void PrepareShow();
    // Counts one user less and hides the window when none is left, or at
    // once with HideInAnyCase.
    void Hide(bool HideInAnyCase);
    bool Showing() const;

    QString Titel() const;
    void SetTitel(const QString& Value);
    QString Text1() const;
    void SetText1(const QString& Value);
    QString Text2() const;
    void SetText2(const QString& Value);
    // At least 1.
    int64_t MaxProgress() const;
    void SetMaxProgress(int64_t Value);
    // 0..MaxProgress.
    int64_t Progress() const;
    void SetProgress(int64_t Value);

    // Hides a window nobody shows any more and runs the window's idle pass.
    void IdleAction(int64_t IdleTime);
    // Refreshes the time texts (once a second) and the marquee (every
    // 100 ms), and the program's windows when due.
    void UpdateTimeCalculation();

    TForm_Progress_Dialog* Form() const { return ProgressForm; }

private:
    void ApplyProgressToWindow();
    int BarPosition() const;
    void SetText(QString& Field, const QString& Value, void (*Apply)(TForm_Progress_Dialog*, const QString&));

    QPointer<TForm_Progress_Dialog> ProgressForm;
    int64_t FProgress = 0;
    int64_t FMaxProgress = 500;
    double FProgressINT64ToINT32Factor = 1.0;
    QString FTitel;
    QString FText1;
    QString FText2;
    int64_t StartTime = 0;
    int64_t NextTime_Update = 0;
    int64_t NextTime_UpdateCalculation = 0;
    int ProgressBarVisibleCount = 0;
    // Guards the progress values that worker threads set.
    // Recursive: SetProgress, SetMaxProgress and SetText call UpdateTimeCalculation under it.
    mutable std::recursive_mutex AccessCS;
    QPointer<QWidget> mActiveForm;
};

// The one progress window; created by the unit's start in the first
// program instance and freed by its stop.
extern TProgressDialog* GlobalProgressDialog;
void Progress_Dlg_UnitInitialization();
void Progress_Dlg_UnitFinalization();
