#pragma once
// TFormHintText is the hint window: a borderless, always-on-top window that
// never takes the focus and lets every click through to the window below. It
// shows the application's current hint near the mouse: a long hint first in
// its short form (up to the first empty line, one sentence a line), and once
// the mouse has rested for two seconds in full. It hides itself 60 seconds
// after its text last changed and while the program is minimised.
//
// The main window feeds it (the hint event, "Hello ;-)" while no hint was
// shown yet) and the main pass calls its IdleAction every pass; without a new
// text the window updates at most every 100 ms, and a hidden window with
// nothing pending does no work.
//
// Its own shadow settings live in the global settings' section
// "FormHintText" ("HintShadow" read only; "Shadow_Alpha", "Shadow_Rounding",
// "Shadow_Width" read at creation and written back by WriteShadowSettings,
// which the program's stop calls before it stores the settings).
//
// Main thread only. Log lines use the source "ZEL Hint window".

#include "foundation/forms/Form_ZELBaseClass.h"
#include "services/MainWindowServices.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QPlainTextEdit;

// The short form of a hint: the text up to its first empty line, with a line
// break after every blank that follows a full stop. A carriage return, or a
// line feed not after one, ends a line.
QString HintTextShortForm(const QString& Text);
// The lines a text shows as (a final line break opens no empty line).
QStringList HintTextLines(const QString& Text);
// Where a window of Size goes for the mouse at Mouse on Monitor (right and
// bottom exclusive): 50 pixels right of and below the mouse, kept on the
// monitor, above the mouse where it does not fit below. Without a monitor
// the window keeps CurrentPos. The size is reduced to the monitor's.
QRect HintWindowPlacement(const QPoint& Mouse, const QSize& Size, const QRect& Monitor, const QPoint& CurrentPos);

// The program-wide lock around the building of the shown text.
void InitHintTextLock();
void DoneHintTextLock();

class TFormHintText : public TFormZELBaseClass {
    Q_OBJECT

public:
    explicit TFormHintText(QWidget* AOwner = nullptr);
    ~TFormHintText() override;

    // Offers a new hint text: taken when start-up has finished or Direct is
    // set, unless the last text begins with it; the window updates at once.
    void SetHintText(const QString& Text, bool DirectUpdate);
    bool IsFirstHint() const { return FirstHint; }
    // Rebuilds, places and shows or hides the window (IdleTime in master
    // clock ms); without DirectUpdate at most every 100 ms.
    void UpdateHintWindow(int64_t IdleTime, bool DirectUpdate);
    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    void WriteShadowSettings();
    // The window's own shadow: switch and values (clamped to 0..255); the
    // shadow window follows at once.
    THintWindowShadow OwnShadow() const;
    void SetOwnShadow(const THintWindowShadow& Shadow);

    QString ActualHintText() const { return Actual_HintText; }
    QString NextHintText() const { return FNext_HintText; }
    int64_t FullTextTime() const { return NextUpdateHintTextFullTime; }
    int64_t HideTime() const { return Next_HideTime; }
    bool WindowShown() const { return WindowVisible; }

    // What the window reads of the world; unset: the master clock, the
    // mouse, the mouse buttons, the monitor under the mouse and the main
    // window's minimised state.
    std::function<int64_t()> TickSource;
    std::function<QPoint()> CursorSource;
    std::function<bool()> LeftOrRightButtonHeld;
    std::function<QRect(const QPoint& Mouse)> MonitorAt;
    std::function<bool()> ApplicationMinimized;

    // The text boxes: made by the first text or the first show (the window
    // is hidden from its creation at start-up until a hint comes); null
    // until then.
    void EnsureTextBoxes();
    void setVisible(bool Visible) override;
    QWidget* Panel_Base = nullptr;
    QPlainTextEdit* Memo_HintText = nullptr;
    QPlainTextEdit* Memo_FullHintText_Invisible = nullptr;
    // Keeps the window visible even with an empty text.
    bool StayVisible = false;

protected:
    void FormCreate(QObject* Sender) override;

private:
    int64_t Tick() const;
    QPoint Cursor() const;
    QRect Monitor(const QPoint& Mouse) const;
    bool Minimized() const;
    // Step 4 of an update: the text, size and place of the window.
    void BuildShownText(int64_t IdleTime);
    void ApplyVisibility();
    static void logHintWindow(const QString& Text);

    QString Actual_HintText;
    QString FNext_HintText;
    bool FirstHint = true;
    bool FBuildShortFormNeeded = false;
    bool WindowVisible = false;
    bool WindowVisible_Soll = false;
    bool WindowVisible_Ist = false;
    int FWindowPosition_Left = 0;
    int FWindowPosition_Top = 0;
    int64_t NextIdleTime = 0;
    // The shown text was rebuilt since the last repaint.
    bool FRepaintNeeded = false;
    int64_t NextUpdateHintTextFullTime = 0;
    int64_t Next_HideTime = 0;
    QPoint FActualCursorPos;
    QPoint FLastCursorPos;
    // Where the mouse was when the text came: a hint leaves with the mouse.
    QPoint FHintAnchor;
    bool FHasHintAnchor = false;
    int FAppliedAlpha = -1;
};
