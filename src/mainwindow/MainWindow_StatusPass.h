#pragma once
// The main window's status pass: the edit-mode, area, locator, grid, fine,
// playback volume and speed and edit-panel displays and the action states,
// refreshed by polling. The main
// pass calls Run on every pass; a full run happens at most every 200 ms
// (IdleTime against the end of the last full run on the master clock).
//
// Every display remembers the value it shows in the widget's "Tag" property
// and is rewritten only when the current value differs; InvalidateTags (or a
// handler setting a "Tag" to an impossible value) forces the next run to
// rewrite it.
//
// The displays are handed in (TMainWindowStatusDisplays, every pointer may
// be null). The window creates a plain status line of labels
// (CreateMainWindowStatusLine); a status area of its own takes over by
// setting the fields of Displays() to its widgets before the next run and
// calling InvalidateTags().
//
// Main thread only.

#include "mainwindow/MainWindow_ActionStates.h"
#include "services/AudioServices.h"

#include <QString>

#include <QByteArray>
#include <QHash>
#include <QKeySequence>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVariant>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QObject;
class QWidget;
class TMehrSpurControl;
class TMainWindowStatusArea;

// Completed full runs of the status pass; the document windows open their
// right-click menu only once it is above 0.
extern std::atomic<int64_t> MainWindowIdleRunCount;

struct TMainWindowStatusDisplays {
    QAction* Action_Modes_ActualEditMode = nullptr;    // caption and hint of the edit mode
    QLabel* Label_EditMode = nullptr;                  // the same text in the status line
    QLineEdit* MouseUpDownEdit_ZeitAnzeige = nullptr;  // locator time
    QLineEdit* Edit_Anzeige_AreaStart = nullptr;
    QLineEdit* Edit_Anzeige_AreaEnd = nullptr;
    QWidget* Panel_LocatorAndAreaInfo = nullptr;
    QWidget* Panel_Unten_Grid = nullptr;
    QLineEdit* MouseUpDownEdit_Grid_Offset = nullptr;
    QLineEdit* MouseUpDownEdit_Grid_Length = nullptr;
    QLabel* scExPanel_Edit = nullptr;  // caption of the edit panel
    QWidget* TabSheet_NoProjectLoaded = nullptr;
    // The fine panels: X-fine length, Y-fine multiplier and its step.
    QWidget* Panel_XFine = nullptr;
    QLineEdit* MouseUpDownEdit_XFine = nullptr;
    QWidget* Panel_YFine = nullptr;
    QLineEdit* MouseUpDownEdit_YFine = nullptr;
    QLabel* Label_YFineDefault = nullptr;
    // The playback volume and speed displays.
    TMainWindowStatusArea* StatusArea = nullptr;
};

// What one run reads of the program. Gather() fills it from the active
// control, the transport and the open projects; tests fill it themselves.
struct TMainWindowStatusSource {
    TMainWindowStates States;
    int UndoChangedTag = 0;  // the project's undo manager change tag
    bool HasUndoStep = false;
    bool HasRedoStep = false;
    int64_t AreaStart = 0;
    int64_t AreaStop = 0;
    int64_t PlayPosition = 0;
    double GridLength = 0;
    int GridOffset = 0;
    bool GridOff = false;
    bool GridShowOnly = false;
    QString ClientPrivileges;
    // The focused selected command (with E): description, start, duration.
    bool HasFocusedCommand = false;
    int CommandListChangedTag = 0;
    QString CommandDescription;
    int64_t CommandStart = 0;
    int64_t CommandDuration = 0;
    // The transport's fine steps; YFineStep is the mouse step of the
    // project's actual command when that is a value command, else 1.
    double XFineLength = 0;
    double YFineMultiplier = 1;
    double YFineStep = 1;
    bool operator==(const TMainWindowStatusSource&) const = default;
};

class TMainWindowStatusPass {
public:
    explicit TMainWindowStatusPass(TMainWindowStatusDisplays Displays);
    ~TMainWindowStatusPass();

    // The master clock in ms (GlobalGetTickCount; tests drive their own).
    std::function<int64_t()> Clock;
    // Position to time text (the transport's, not shortened; unset: the
    // number of positions).
    std::function<QString(int64_t Position)> TimeText;
    // The transport's play position := Position (unset: nothing).
    std::function<void(int64_t Position)> SetPlayPosition;
    // Reads the program's state (unset: nothing attached).
    std::function<TMainWindowStatusSource()> Gather;
    // The root whose actions take the action states (unset: none).
    QObject* ActionRoot = nullptr;
    // Every 5 s while the project is not editable: rolls the mode-on-hold
    // panel up (unset: nothing).
    std::function<void()> RollUpModeOnHoldPanel;
    // Every 5 s: the system-information bar shows its frame-rate gauge
    // with the visual output enabled (unset: nothing).
    std::function<void(bool VisualOutputEnabled)> ShowFrameRateGauge;
    // At the end of every full run: the tool buttons of the upper tool
    // panels follow their actions (unset: nothing).
    std::function<void()> SyncToolButtons;
    // After them: the window's information sections (unset: nothing).
    std::function<void()> Update_InfoSections;
    // Whether the desktop offers a tray (unset: the platform's answer);
    // without one the tray icon is skipped quietly.
    std::function<bool()> TrayAvailable;
    // A click on the tray icon (unset: the ActionRoot window is restored
    // and activated).
    std::function<void()> OnTrayIconClick;
    // Set by a handler that wants the focus taken from the active control
    // once the mouse has left it.
    bool FSetActiveControlToNil_InIdleAction = false;

    // One call of the main pass. Returns true when a full run happened.
    bool Run(int64_t IdleTime);
    // The full run on Source, without the time gate.
    void FullRun(const TMainWindowStatusSource& Source);

    // The four display routines (also called from the control's events).
    void TrackModusAnzeige(const TMainWindowStatusSource& Source);
    void AreaAnzeige(const TMainWindowStatusSource& Source);
    void LocatorAnzeige(const TMainWindowStatusSource& Source);
    // The operator moved the locator with the mouse: while the left button
    // alone is held the play position follows the control's Locator, at
    // most every 50 ms. True when it stepped.
    bool MausChangedLocator(bool Attached, int64_t Locator, bool LeftHeld, bool RightHeld);
    // Moves the play position to a drag's place that came within a step's
    // time of the last one, once the step is due (each run of the pass).
    void TakePendingLocatorStep();
    // With FullUpdate the hints name the current time format and every
    // cached display is invalidated.
    void Aktualisiere_ZeitAnzeigen(const TMainWindowStatusSource& Source, bool FullUpdate);
    // Forces every display to be rewritten on the next run.
    void InvalidateTags();

    const TMainWindowStates& States() const { return FStates; }
    // The tray icon once the first run made it (its "Tag" property holds
    // the step reached: 1 shown, 2 hidden, 3 shown again); none without a
    // tray.
    QSystemTrayIcon* TrayIcon1() const { return FTrayIcon1; }
    int64_t NextIdleAction() const { return FNextIdleAction; }
    // Whether Run with IdleTime would make a run (its interval has passed).
    bool Due(int64_t IdleTime) const;
    // Searches of the tree below ActionRoot for a display by name, and walks
    // of it for the action states, so far.
    int NamedSearches() const { return FNamedSearches; }
    int ActionStateWalks() const { return FActionStates.Walks(); }
    // Full runs that rewrote the displays of the gathered values (edit mode,
    // area, locator, grid, fine panels, edit panel, project layout).
    int SourceDisplayRuns() const { return FSourceDisplayRuns; }
    // Runs that wrote a background worker's displays.
    int WorkerDisplayRuns() const { return FWorkerDisplayRuns; }
    TMainWindowStatusDisplays& Displays() { return FDisplays; }

private:
    QString Time(int64_t Position) const;
    int64_t Now() const;
    void CheckTimeDisplayWidth();
    // Whether the displays of the gathered values need this run.
    bool SourceDisplaysDue(const TMainWindowStatusSource& Source);
    std::array<QObject*, 8> SourceDisplayObjects() const;
    class TTagWatch;
    void FiveSecondGroup(const TMainWindowStates& S);
    // The fine panels; true when one changed its visibility.
    bool FinePanels(const TMainWindowStatusSource& Source);
    void RelayoutLowerPanels();
    // The steps before and after the exclusive-access check.
    void TrayIconStep();
    void FocusStep();
    void VisualOutputGroup(bool VisualOutputEnabled);
    void CameraDisplays();
    void InformationModes();
    // The object names of one worker's displays.
    struct TWorkerDisplayNames {
        const char* Panel;
        const char* Pause;
        const char* Label;
        const char* Progress;
        const char* Marquee;
    };
    void BackgroundWorker(const std::optional<TMainWindowWorkerStatus>& Status, const TWorkerDisplayNames& Names,
                          const QString& Letter);
    // What a worker's displays were left showing, by its panel's name.
    struct TWorkerShown {
        bool Idle = false;
        bool Paused = false;
        uint64_t Generation = 0;
        QPointer<QObject> Root;
        QPointer<QAbstractButton> Pause;
    };
    std::map<const char*, TWorkerShown> FWorkerShown;
    int FWorkerDisplayRuns = 0;
    // A widget, action or menu below ActionRoot by object name (a string
    // literal: the answer is kept by its address); the answer, found or not,
    // is kept until objects come or go below ActionRoot.
    template <class T>
    T* Named(const char* Name);

    QHash<const char*, QPointer<QObject>> FNamed;
    // The tree's named objects, made at the first name not yet asked for.
    std::optional<QHash<QString, QPointer<QObject>>> FNamedIndex;
    QPointer<QObject> FNamedRoot;
    uint64_t FNamedGeneration = 0;
    int FNamedSearches = 0;  // walks of the tree for names
    TMainWindowActionStates FActionStates;
    QPointer<QSystemTrayIcon> FTrayIcon1;
    bool FTrayAsked = false;
    bool FTrayMissingLogged = false;
    int64_t FTrayAskedAt = 0;
    bool FCameraHintSet = false;
    int64_t FInitializationsCountShown = -1;
    int64_t FAntialiasingMenuKey = -1;

    TMainWindowStatusDisplays FDisplays;
    TMainWindowStates FStates;
    bool FRunning = false;
    int64_t FNextIdleAction = 0;
    // A locator drag moves the play position at most every cLocatorStepMs;
    // a place it reached in between waits here for its step.
    static constexpr int64_t cLocatorStepMs = 50;
    void StepLocator(int64_t Locator, int64_t At);
    int64_t FLastLocatorStep = 0;
    bool FLocatorStepped = false;
    std::optional<int64_t> FPendingLocatorStep;
    // Undo availability caches.
    int FUndoManagerChangedTag = 0;
    int FCanUndoRedoTag = 0;
    bool FCanUndo = false;
    bool FCanRedo = false;
    bool FProjectLoadedAndUnlocked = false;
    TSBMModus FLast_SpurBearbeitungsModus = SBM_MarkArea;
    int FClientTag = 0;
    int64_t NextCheckToolbarSizesTime = 0;
    int64_t NextTime_NeedsRepaint_ControlBar_Oben = 0;
    int Merker_TextLengthZeitAnzeige = -1;
    int Merker_PPI_ZeitAnzeige = -1;
    QString Edit_Anzeige_AreaStart_BaseHint;
    QString Edit_Anzeige_AreaEnd_BaseHint;
    // The texts made last for the locator and the grid, with what they
    // were made from (position or grid values, time format).
    bool FLocatorTextMade = false;
    int64_t FLocatorTextPosition = 0;
    int FLocatorTextFormat = -1;
    QString FLocatorText;
    bool FGridTextsMade = false;
    double FGridTextsLength = 0;
    int64_t FGridTextsOffset = 0;
    int FGridTextsFormat = -1;
    QString FGridLengthText;
    QString FGridOffsetText;
    // What the displays of the gathered values were made from last.
    bool FSourceDisplaysShown = false;
    int FSourceDisplaysFineModes = 0;
    int FSourceDisplaysFormat = -1;
    TMainWindowStatusSource FSourceDisplaysSource;
    QKeySequence FSourceDisplaysShortcut;
    std::unique_ptr<TTagWatch> FTagWatch;
    std::array<QObject*, 8> FTagWatched{};
    std::array<QPointer<QObject>, 8> FTagWatchedGuards;
    int FSourceDisplayRuns = 0;
};

// The window's own status line: creates the labels of Displays below
// Parent, each named as its field, and the waveform worker's panel
// ("Panel_AudioGraphicData_Infos" with its pause button "SpeedButton_AGD_Pause",
// hidden until the worker runs).
QWidget* CreateMainWindowStatusLine(QWidget* Parent, TMainWindowStatusDisplays& Displays);

// Reads the active control, the transport and the open projects. With
// PinClientLock an enabled instance-link client puts the control back into
// the locked mode (the full run does; the control's own events do not).
TMainWindowStatusSource GatherMainWindowStatus(TMehrSpurControl* Control, bool PinClientLock = true);
// What the position display reads, for each move of the locator: whether the
// control shows a project, and the play position. It leaves the command
// lists alone, so a moving show's passes never wait for their readers.
TMainWindowStatusSource GatherLocatorStatus(TMehrSpurControl* Control);
