#pragma once
// TFormZELDialog is the base of every dialog. On top of the window base it
// opens a dialog where the mouse is, restores the dialog's size and the
// active pages of its page controls from the global settings, keeps the
// dialog on a usable monitor (off the monitors that the full-screen output
// occupies), applies the program-wide dialog transparency, counts modal
// dialogs and offers an in-place cell editor for grids.
//
// TForm_ZuzezuvoDLG adds the OK/CANCEL button bar that many settings dialogs
// use; TFrame_TransparencyControl is the slider that sets the dialog
// transparency.
//
// Main thread only, except ModalDialogCounter and the stay-on-top counter.

#include "foundation/ZEL_MessageBox.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>

class QEventLoop;
class QPushButton;
class QScreen;
class QSlider;
class QTabWidget;
class QTableWidget;

// Progress states of a taskbar button.
enum TTaskBarState : int {
    tbsNoProgress = 0,
    tbsIndeterminate = 1,
    tbsNormal = 2,
    tbsError = 4,
    tbsPaused = 8,
};

// The program's desktop-file id, by which the desktop's launcher knows it:
// the application's desktop file name, else its name.
QString ProgramDesktopFileId();

// Bounds of the dialog positioned or shown modally last.
extern QRect LastModalDialogRect;

// The media manager's dialog transparency (0-255), the dialogs' half of the
// transport's theme transparency; false while there is none. Storing keeps
// the hint window's half (nothing is kept while there is no media manager).
bool DialogTransparencySetting(int& Value);
void StoreDialogTransparencySetting(int Value);

// Where a dialog goes when the monitor it lies on shows the full-screen
// output: the first monitor of Monitors (work areas) that is not rendered,
// with the same offset from the monitor's top-left corner but not beyond its
// right and bottom edges. Index is that monitor's; -1 (Rect unchanged) when
// every monitor is rendered.
struct TDialogMonitorMove {
    int Index = -1;
    QRect Rect;
};
TDialogMonitorMove MoveDialogOffRenderedMonitor(const QRect& Bounds, const QRect& CurrentMonitor,
                                                const QList<QRect>& Monitors, const QList<bool>& Rendered);

// Rect moved into Area without changing its size: a right edge outside
// moves it left, a left edge outside moves it right; the same for bottom and
// top. A rectangle larger than the area keeps its top-left corner inside.
QRect MoveRectIntoArea(const QRect& Rect, const QRect& Area);

// A window placed before its first show is placed without its frame: the
// window manager frames it later. Runs Action once at the window's first
// expose, when the frame is known (at once when it is shown already). A later
// call with the same Name replaces a pending one.
void RunAtFirstExpose(QWidget* Form, const char* Name, std::function<void()> Action);
// At the first expose, moves the window so that its frame lies in the work
// area of its monitor (its title bar can otherwise land outside the screen).
void KeepFrameInWorkAreaAtFirstShow(QWidget* Form);
// Grows Form to the size its layout asks for (never beyond the work area of
// its monitor), so that a window opens showing its controls: a size stored
// or set before its pages were filled can be too small for them.
void GrowToShowContents(QWidget* Form);

class TFormZELDialog : public TFormZELBaseClass {
    Q_OBJECT

public:
    explicit TFormZELDialog(QWidget* AOwner = nullptr);
    ~TFormZELDialog() override;

    // ---- own virtual operations -------------------------------------------

    // Write / read the active page of every page control (QTabWidget) below
    // the dialog under "Global Settings"/<dialog>_<page control>_PageNr.
    virtual void SavePages();
    virtual void RestorePages();
    // A dialog answering true closes when the user clicks outside it.
    virtual bool CloseOnMouseClickOutOfBoundsRect() const;
    // A dialog answering false keeps its stored or designed position.
    virtual bool MoveDialogToCursor() const;
    // A dialog answering false stays opaque.
    virtual bool UseDialogTransparency() const;

    void IdleAction(QObject* Sender, int64_t IdleTime) override;

    // ---- modal show -------------------------------------------------------

    // Shows the dialog modally and answers its modal result. While the
    // program shuts down the dialog keeps waiting for an answer even when the
    // application was told to quit; otherwise that quit answers mrCancel.
    // Throws std::logic_error when the dialog is already visible, disabled or
    // modal.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    // A result other than mrNone ends a running modal show.
    void SetModalResult(int Value);
    bool IsModal() const { return FIsModal; }

    // ---- placement --------------------------------------------------------

    // The usable rectangle: for a top-level dialog in normal or maximised
    // state while the left mouse button is up, the work area of the monitor
    // nearest Point (or the dialog's centre when Point is null); otherwise
    // the whole desktop.
    void GetAllowedRect(QRect& Rect, const QPoint* Point) const;

    // Activates the first page with a visible tab whose caption or object
    // name equals the text (without regard to case), and the pages that
    // enclose it. False when there is none.
    bool BringTabSheetToFront(const QString& TabSheetCaption);

    // While above 0 the idle pass does not move the dialog off a monitor of
    // the full-screen output: true counts up, false counts down.
    bool DisableStayOnTopUpdate() const { return FDisableStayOnTopUpdate.load() > 0; }
    void SetDisableStayOnTopUpdate(bool Value);

    // Fired by the idle pass when the dialog became the active window again.
    std::function<void(QObject* Sender)> OnDialogRefocused;

    // ---- taskbar button ---------------------------------------------------
    // The program's entry in the desktop's launcher shows the dialog's
    // progress: normal, error and paused show the progress value (error also
    // asks for attention); indeterminate and no progress show none. Each call
    // answers whether the desktop was told (Paused always answers true: the
    // next idle pass applies it).

    bool TaskbarProgress(int64_t Progress, int64_t MaxProgress);
    bool TaskbarState_Normal();
    bool TaskbarState_Error();
    bool TaskbarState_NoProgress();
    bool TaskbarState_Paused();
    bool TaskbarState_Indetermediate(bool JustTemporary);
    // The state the button is to show, and the state last applied.
    TTaskBarState TaskBarState_Soll() const { return FTaskBarState_Soll; }
    TTaskBarState TaskBarState_Ist() const { return FTaskBarState_Ist; }

    // ---- cell editor ------------------------------------------------------

    // Called with the grid, column, row and text when the cell editor wrote
    // a cell.
    using TSetEditTextEvent = std::function<void(QTableWidget* Grid, int ACol, int ARow, const QString& Value)>;
    // Shows the cell editor over the current cell of Grid with the cell's
    // text; null hides it and gives the focus back to the grid.
    void ShowStringGridEditor(QTableWidget* Grid, TSetEditTextEvent OnSetEditText = {});
    TMouseUpDownEdit* StringGridEditor_MouseUpDownEdit() const { return FStringGridEditor; }

protected:
    void FormActivate(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    virtual void FormShow(QObject* Sender);

    void setVisible(bool Visible) override;
    bool event(QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    // Placement of a new dialog (stored bounds, at the cursor, on a monitor),
    // done once before its first show.
    void EnsurePlaced();
    // Stored bounds, then at the cursor or over the last modal dialog, then
    // into the allowed rectangle.
    void RestoreFormSizeAndPos(bool Forced);
    void RunModalLoop();
    // Runs the close query and close handler of a modal show; false when the
    // dialog refused to close.
    bool CloseModal();
    void KeepInsideAllowedRect();
    void CheckMonitor();
    void StringGridEditor_MouseUpDownEditExit();
    void ApplyDialogTransparency();
    QList<QTabWidget*> PageControls() const;
    QString PageKey(const QTabWidget* PageControl) const;

    TMouseUpDownEdit* FStringGridEditor = nullptr;
    std::atomic<int32_t> FDisableStayOnTopUpdate{0};
    bool FWndProcRekursion = false;
    bool Merker_DialogFocused = true;
    TTaskBarState FTaskBarState_Soll = tbsIndeterminate;
    TTaskBarState FTaskBarState_Ist = tbsNoProgress;
    bool FTaskBarList_mVisible = false;  // visibility at the last taskbar update
    double FTaskBarProgress = 0.0;       // 0..1
    bool ApplyTaskbarState(TTaskBarState State);
    void UpdateTaskbarButton();
    QPointer<QTableWidget> StringGridEditor_SG;
    TSetEditTextEvent FStringGridEditor_OnSetEditText;
    bool FPlaced = false;
    int FModalResult = mrNone;
    bool FIsModal = false;
    QEventLoop* FModalLoop = nullptr;
};

// A dialog with an OK/CANCEL button bar at the bottom; derived dialogs put
// their content into Panel_All_Settings.
class TForm_ZuzezuvoDLG : public TFormZELDialog {
    Q_OBJECT

public:
    explicit TForm_ZuzezuvoDLG(QWidget* AOwner = nullptr);

    QWidget* Panel_All_Settings = nullptr;
    QWidget* Panel_BottomButtons = nullptr;
    QPushButton* Button_OK = nullptr;
    QPushButton* Button_CANCEL = nullptr;
};

// A slider that sets the program-wide dialog transparency and applies it to
// the assigned form.
class TFrame_TransparencyControl : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_TransparencyControl(QWidget* Parent = nullptr);

    QWidget* Assigned_Form() const { return FAssigned_Form; }
    // Stores the form and gives it and the slider the current transparency.
    void SetAssigned_Form(QWidget* Value);

    QSlider* TrackBar_Transparency = nullptr;

private:
    void TrackBar_TransparencyChange();

    QPointer<QWidget> FAssigned_Form;
};
