#pragma once
// TFormZELBaseClass is the base of every window of the program: tool windows
// and the main window (through TFormZEL), all dialogs (through
// TFormZELDialog) and the hint window. On top of a plain top-level widget it
// adds a drop-shadow window that follows the form, the dropping of files,
// bounds kept in the global settings, an idle pass that the main processing
// pass calls for every window, and the routing of session-end queries to the
// main window. The unit also keeps the list of open dialogs and the count of
// modal dialogs and menus.
//
// Everything here belongs to the main thread, except ModalDialogCounter.
//
// Notes for derived classes:
// - TFormZEL declares Q_OBJECT: the close handling and the session routing
//   recognise it by its class name.
// - A derived class that wants dropped files assigns OnDragDrop (and usually
//   OnDragOver) in its constructor; the registration follows on the next
//   idle pass once the window exists.

#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Form_ZEL_Shadowed.h"
#include "foundation/forms/Global_Styles.h"

#include <QEvent>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QMimeData;

// ---------------------------------------------------------------------------
// Program-wide state of the window layer
// ---------------------------------------------------------------------------

// Open dialogs (TFormZELDialog adds itself on creation and removes itself on
// destruction; the first dialog creates the list). GlobalFormList, the tool
// windows of the window layout, lives with the start-up.
extern std::unique_ptr<TFormList> GlobalDialogList;

// Number of modal dialogs and popup menus open; changed only through the
// atomic operations (they nest).
extern std::atomic<int32_t> ModalDialogCounter;
bool IsModalDialogShowing();

// All forms take dropped files through the simple path (ProcessDroppedFiles)
// and never through the drag events.
extern bool DragDropUseWMDropFiles;
// The desktop session queries or ends the program's session (set by the main
// window); SystemShutdownForced is set with it when the instance link asks so.
extern bool WindowsSessionEnding;
extern bool SystemShutdownForced;
// Set by the main window's close query to its result.
extern bool MainFormCloseAccepted;
// The main window, set by its creation; null until then.
extern QPointer<QWidget> GlobalMainEditorForm;
// The window-base form activated last.
extern QPointer<QWidget> LastActivatedForm;

class TFormZELBaseClass;

// The next form reads "ShowZELFormWindowShadows" from the settings again, as
// the first form of a run does (a test starts from a fresh run's state).
void ForgetFormWindowShadowsSwitch();

// The unit's start (virtual-desktop manager, session routing) and stop
// (theme pens, both form lists, virtual-desktop manager).
// RegisterWindowBaseUnitSteps installs them as the start-up steps
// "WindowBaseUnitStart" and "WindowBaseUnitStop", and InitializeStyles as
// the step "InitializeStyles".
void WindowBaseUnitStart();
void WindowBaseUnitStop();
void RegisterWindowBaseUnitSteps();

// ---------------------------------------------------------------------------
// Virtual desktops
// ---------------------------------------------------------------------------

// The virtual desktops are the window manager's workspaces. A desktop ID is
// the workspace number in a GUID of its own (WorkspaceDesktopID). Where the
// window manager names no workspace for a window (none kept, not placed yet,
// another window system) the window counts as on the current desktop. The
// calls answer result codes (0 success, negative failure).
struct TWorkspaceSource {
    std::function<std::optional<uint32_t>()> CurrentWorkspace;
    // The workspace of a top-level window; kAllWorkspaces when it shows on all.
    std::function<std::optional<uint32_t>(const QWidget*)> WindowWorkspace;
    std::function<bool(const QWidget*, uint32_t)> MoveWindowToWorkspace;
    static constexpr uint32_t kAllWorkspaces = 0xFFFFFFFFu;
};

class TVirtualDesktopManager {
public:
    // The X server's workspaces when the program runs on one, else none.
    TVirtualDesktopManager();
    explicit TVirtualDesktopManager(TWorkspaceSource Source);

    static QUuid WorkspaceDesktopID(uint32_t Workspace);
    // The workspace a desktop ID stands for; none for any other GUID.
    static std::optional<uint32_t> WorkspaceOfDesktopID(const QUuid& DesktopID);

    // The desktop of Wnd's window (a window on all desktops: the current
    // one); the null GUID when it is not known.
    int32_t GetWindowDesktopId(const QWidget* Wnd, QUuid& DesktopID);
    bool IsWindowOnCurrentVirtualDesktop(const QWidget* Wnd);
    int32_t IsWindowOnCurrentVirtualDesktop(const QWidget* Wnd, bool& IsTrue);
    int32_t MoveWindowToDesktop(const QWidget* Wnd, const QUuid& DesktopID);

private:
    TWorkspaceSource FSource;
};
extern std::unique_ptr<TVirtualDesktopManager> GlobalVirtualDesktopManager;

// ---------------------------------------------------------------------------
// Dropped files
// ---------------------------------------------------------------------------

// Sent (synchronously) to the enabled control at the drop point by the
// default ProcessDroppedFiles; a control that takes files handles it in its
// event() and accepts it.
class TFilesDroppedEvent : public QEvent {
public:
    static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + 0x513);
    TFilesDroppedEvent(const QStringList& FileNames, const QPoint& DropPoint)
        : QEvent(EventType), FFileNames(FileNames), FDropPoint(DropPoint) {}
    const QStringList& FileNames() const { return FFileNames; }
    // In the receiving control's coordinates.
    const QPoint& DropPoint() const { return FDropPoint; }

private:
    QStringList FFileNames;
    QPoint FDropPoint;
};

enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// Sender is the control under the drag, Source the dragged file names, X and
// Y in Sender's coordinates.
using TDragOverEvent =
    std::function<void(QWidget* Sender, const QStringList& Source, int X, int Y, TDragState State, bool& Accept)>;
// Sender is the control under the drag, X and Y in the form's coordinates.
using TDragDropEvent = std::function<void(QWidget* Sender, const QStringList& Source, int X, int Y)>;

// Key state of a drag: mouse buttons and keyboard modifiers together.
using TDragKeyState = int;

// ---------------------------------------------------------------------------
// Window base
// ---------------------------------------------------------------------------

enum TCloseAction { caNone, caHide, caFree, caMinimize };

// The message of a session query or end: Result 1 allows the session to end.
struct TSessionMessage {
    int Result = 0;
};

class TFormZELBaseClass : public QWidget {
    Q_OBJECT

public:
    explicit TFormZELBaseClass(QWidget* AOwner = nullptr, Qt::WindowFlags Flags = Qt::Window);
    ~TFormZELBaseClass() override;

    // ---- own virtual operations -------------------------------------------

    // Default: sends a TFilesDroppedEvent to the enabled control at the drop
    // point (DropPoint in global coordinates). The main window overrides it.
    virtual void ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint);
    // Called for the main window when the session is queried / ends.
    // Defaults: Result 1 (allow) / Result 0.
    virtual void DoQueryEndSession(TSessionMessage& Message);
    virtual void DoEndSession(TSessionMessage& Message);
    // The drag of files over the form (enter, over, leave, drop). Point is in
    // global coordinates; true is the answer "handled" (S_OK).
    virtual bool DragEnter(const QMimeData* DataObject, TDragKeyState KeyState, const QPoint& Point,
                           Qt::DropAction& Effect);
    virtual bool DragOver(TDragKeyState KeyState, const QPoint& Point, Qt::DropAction& Effect);
    virtual bool Drop(const QMimeData* DataObject, TDragKeyState KeyState, const QPoint& Point, Qt::DropAction& Effect);
    virtual bool DragLeave();
    // Called by the main window's ordered shutdown before windows are closed.
    virtual void FormWillBeClosed();
    // The periodic pass; IdleTime is the master clock in ms.
    virtual void IdleAction(QObject* Sender, int64_t IdleTime);
    // A form answering true keeps its designed bounds.
    virtual bool NoSizeRestoring() const;

    // ---- shadow -----------------------------------------------------------

    // Creates, places, repaints, hides or frees the shadow window. A form
    // that is only out of sight (hidden, minimised, maximised, over its
    // whole screen, on another workspace) keeps its shadow hidden for its
    // next show; a shadow switched off, or the program's end, frees it.
    void AdaptShadowForm();
    // Makes the shadow of the form's next show while the form is hidden: its
    // windows (hidden) and its image for the form's present frame, so that
    // the show only places and shows them. Nothing for a form that shows its
    // shadow already, or one without.
    void PrepareShadow();
    // The form's frame covers the whole screen it shows on.
    bool CoversItsScreen() const;
    // Where the shadow window goes: the form's frame grown by the shadow width.
    QRect ShadowBounds() const;
    void EnableShadow();
    void DisableShadow();
    // The shadow shown (null while none shows).
    TZELForm_Shadow* FormShadow() const { return FFormShadow; }
    // The hidden shadow kept for the next show (null when there is none).
    TZELForm_Shadow* SpareShadow() const { return FSpareShadow; }

    bool ShowWindowShadow() const { return FShowWindowShadow; }
    void SetShowWindowShadow(bool Value);
    bool UseLocalShadowSettings() const { return FUseLocalShadowSettings; }
    void SetUseLocalShadowSettings(bool Value) { FUseLocalShadowSettings = Value; }
    const TZELFormShadowSettings& Local_Shadow_Settings() const { return FLocal_Shadow_Settings; }
    void SetLocal_Shadow_Color_Center(TColor Value) { FLocal_Shadow_Settings.Color_Center = Value; }
    void SetLocal_Shadow_Color_Outer(TColor Value) { FLocal_Shadow_Settings.Color_Outer = Value; }
    void SetLocal_Shadow_Alpha(uint8_t Value) { FLocal_Shadow_Settings.Alpha = Value; }
    void SetLocal_Shadow_Rounding(uint8_t Value) { FLocal_Shadow_Settings.Rounding = Value; }
    void SetLocal_Shadow_Width(uint8_t Value) { FLocal_Shadow_Settings.Width = Value; }
    bool NeedsAdaptShadowForm() const { return FNeedsAdaptShadowForm; }
    // Master-clock time after which the idle pass checks the shadow's
    // presence again (once per second).
    int64_t NextShadowCheckTime() const { return FActualDesktopIDIdleTime; }
    void SetNeedsAdaptShadowForm() { FNeedsAdaptShadowForm = true; }

    // ---- sizes and bounds -------------------------------------------------

    // Widens or heightens aRect (left and top kept) so that the minimum sizes
    // of the visible controls inside aCheckControl fit. Controls with the
    // "Tag" property 424242 are left out.
    void CalcNeededSizeForControl(QWidget* aCheckControl, QRect& aRect);
    // Restores the bounds stored under the form's objectName in "Global
    // Settings" and answers the rectangle read (or the current bounds).
    QRect GSReadBoundsRect();
    void GSWriteBoundsRect();

    // ---- dropping ---------------------------------------------------------

    // true: take dropped files (only with a window and an OnDragDrop
    // handler); false: stop taking them.
    void UpdateDragDropRegistration(bool TrueINIT_FalseUNREGISTER);
    // The two ways of taking files exclude each other: setting one true sets
    // the other false; every change renews the registration on the next idle
    // pass.
    bool AcceptOLEDragDrop() const { return FAcceptOLEDragDrop; }
    void SetAcceptOLEDragDrop(bool Value);
    bool AcceptOLE_WM_DropFiles() const { return FAcceptOLE_WM_DropFiles; }
    void SetAcceptOLE_WM_DropFiles(bool Value);
    // What the last registration did.
    bool IsRegisteredForDragEvents() const { return FRegisteredForDragEvents; }
    bool IsAcceptingDroppedFiles() const { return FAcceptingDroppedFiles; }
    const QStringList& DropFiles() const { return FDropFiles; }

    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;

    // ---- other ------------------------------------------------------------

    bool NeedsAutoSetTabOrder() const { return FNeedsAutoSetTabOrder; }
    void SetNeedsAutoSetTabOrder(bool Value) { FNeedsAutoSetTabOrder = Value; }
    bool UsesWindowManager() const { return FUsesWindowManager; }
    // The window exists (created by the first show).
    bool HandleAllocated() const;
    // Not docked into another window.
    bool Floating() const { return isWindow(); }

    // Passes a session query / end to the main window (when it is a TFormZEL)
    // unless the session is already ending.
    static void RouteQueryEndSession(TSessionMessage& Message);
    static void RouteEndSession(TSessionMessage& Message);

protected:
    // Close handling, run by closeEvent: CanClose starts true, Action caHide.
    virtual void FormCloseQuery(QObject* Sender, bool& CanClose);
    virtual void FormClose(QObject* Sender, TCloseAction& Action);
    // Run once before the form is first shown, when its controls exist.
    virtual void FormCreate(QObject* Sender);
    virtual void FormActivate(QObject* Sender);

    // The window was created / is destroyed.
    void CreateWnd();
    void DestroyWnd();

    bool event(QEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dragLeaveEvent(QDragLeaveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

    bool FUsesWindowManager = false;
    bool FNeedsRestoreFormSizeAndPos = false;
    QRect mBoundsRect;

private:
    bool IsVisibleAndNormal() const;
    bool AutoSized() const;
    void CheckShadowState();
    // No shadow at all: switched off, disabled, docked, or the program ends.
    bool ShadowSwitchedOff() const;
    void FreeShadow();
    // The shadow shows on another workspace than the form (both placed by
    // the window manager); refreshes FActualDesktopID and FShadowDesktopID.
    bool ShadowOnOtherDesktop();
    // The control at a global point (the form itself when none).
    QWidget* ControlAtScreenPoint(const QPoint& Point);
    // Names of the dropped items: folders and files as they are, links as
    // their targets; unreadable names skipped.
    static QStringList ResolveDroppedNames(const QMimeData* Data);
    void WMDropFiles(const QMimeData* Data, const QPoint& DropPoint);

    bool FAcceptOLEDragDrop = false;
    bool FShowWindowShadow = false;
    bool FDisableShadow = false;
    TZELForm_Shadow* FFormShadow = nullptr;
    TZELForm_Shadow* FSpareShadow = nullptr;
    bool FAdaptShadowForm_Rekursion = false;
    bool FUseLocalShadowSettings = false;
    TZELFormShadowSettings FLocal_Shadow_Settings;
    bool FNeedsAutoSetTabOrder = true;
    bool FNeedsReAlignWindow = false;
    bool FAcceptOLE_WM_DropFiles = false;
    bool FNeedsUpdateOLERegistration = false;
    bool FRegisteredForDragEvents = false;
    bool FAcceptingDroppedFiles = false;
    bool FFormCreateDone = false;
    bool FWindowCreated = false;
    bool FDestroying = false;
    QStringList FDropFiles;
    QPointer<QWidget> FDragOverControl;
    TDragKeyState DragOverMerker_grfKeyState = -1;
    int DragOverMerker_x = 0;
    int DragOverMerker_y = 0;
    Qt::DropAction DragOverMerker_Effect = Qt::IgnoreAction;
    bool DragOverMerker_Result = false;
    bool FNeedsAdaptShadowForm = false;
    QRect FmAdaptShadowBoundsRect;
    bool FmAdaptShadowVisible = false;
    bool FmAdaptShadowFocused = false;
    int64_t FActualDesktopIDIdleTime = 0;
    QUuid FActualDesktopID;
    QUuid FShadowDesktopID;
};
