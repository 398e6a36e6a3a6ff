/*
 * Refreshes the main window's passive displays, and the enabled and checked states that follow
 * them, from the idle action at most about five times a second. GatherMainWindowStatus collects
 * the values from project, transport and services into one TMainWindowStatusSource; Run checks
 * that a pass is due, and FullRun hands that source through the display steps and at last to the
 * action states. Displays are written only on change: a "Tag" property remembers the value shown,
 * and SourceDisplaysDue skips a whole group while nothing it depends on has moved. The locator has
 * a path of its own, MausChangedLocator and StepLocator, so that a drag need not wait for the next
 * pass. Displays reached by object name go through the cached lookup in Named, and
 * CreateMainWindowStatusLine builds the row of fields the pass writes to.
 */
#include "mainwindow/MainWindow_StatusPass.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Progress_Dlg.h"
#include "foundation/forms/SchiebeRegler_Component.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "mainwindow/MainWindow_TreeWatch.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "services/RendererServices.h"
#include "services/VideoServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QProgressBar>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <type_traits>

// Counts the runs that came to their end without an exception, including those that skipped
// FullRun because a command held exclusive access. Atomic, so another thread may read it while the
// pass runs.
std::atomic<int64_t> MainWindowIdleRunCount{0};

namespace {

// What the locator field shows, or the time it takes at the end of the
// screen's refresh.
QString LocatorFieldText(const QLineEdit* Edit) {
    // TLocatorTimeField carries no Q_OBJECT, so the type is found with dynamic_cast and not
    // qobject_cast. Plain text() would be wrong for such a field: the line edit's own text may lag
    // behind the time drawn on the screen.
    const auto* field = dynamic_cast<const TLocatorTimeField*>(Edit);
    return field ? field->TimeText() : Edit->text();
}

// Milliseconds on the clock Now() reads. The run interval counts from the end of the previous run,
// so a run that takes 50 ms is followed by the next one 250 ms after its start at the earliest.
constexpr int64_t cStatusRunInterval = 200;
constexpr int64_t cWidthCheckInterval = 1000;
constexpr int64_t cFiveSecondInterval = 5000;
constexpr int64_t cTrayAskInterval = 1000;

// Writes Text (and Hint) into Label when Value differs from the value its
// "Tag" remembers.
// A label or an edit field; a field the user is typing in is left alone.
// Text is the text itself or a function making it, called only when the
// display is rewritten.
template <class TDisplay, class TText>
bool ShowIfChanged(TDisplay* Display, const QVariant& Value, const TText& Text) {
    // A field with the focus keeps its old "Tag" as well as its text, so the new value still
    // counts as a change once the focus has gone. The comparison is with the tag and not with the
    // text: a text set by someone else stays until the value changes or the tag is cleared.
    if (!Display || Display->hasFocus()) return false;
    const QVariant tag = Display->property("Tag");
    if (tag.isValid() && tag == Value) return false;
    Display->setProperty("Tag", Value);
    // Decided at compile time because a lambda cannot be passed to setText and a QString cannot be
    // called: the branch that does not fit must not be compiled at all.
    if constexpr (std::is_invocable_v<const TText&>)
        Display->setText(Text());
    else
        Display->setText(Text);
    return true;
}

bool SetVisibleIfChanged(QWidget* Widget, bool Visible) {
    // isVisibleTo asks whether the widget itself is hidden. isVisible would also be false while a
    // parent is hidden or the window is not shown, and each run would then report a change and lay
    // the panels out again.
    if (!Widget || Widget->isVisibleTo(Widget->parentWidget()) == Visible) return false;
    Widget->setVisible(Visible);
    return true;
}

// Up to 7 decimals, trailing zeros (and a bare point) removed.
QString TrimmedFloatText(double Value) {
    // For example 0.5 becomes "0.5000000" and then "0.5", and 2 becomes "2.0000000", then "2." and
    // then "2". Infinity and NaN have no point in their text and pass through unchanged.
    QString text = QString::number(Value, 'f', 7);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // A tiny negative value such as -0.00000001 rounds to "-0.0000000" and is trimmed to "-0",
    // which would look odd in a label.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString ZeitFormatName() {
    switch (GlobalZeitFormat) {
        case ZeitFormatSamples:
            return QStringLiteral("samples");
        case ZeitFormatHMSHS:
            return QStringLiteral("Hours:Minutes:Seconds.Thousands");
        case ZeitFormatMS:
            return QStringLiteral("miliseconds");
    }
    // Reached when GlobalZeitFormat holds none of the three values above; the tooltips then name
    // the milliseconds format.
    return QStringLiteral("miliseconds");
}

}  // namespace

// Notes every change of a watched display's "Tag" (the status pass's own
// writes included).
class TMainWindowStatusPass::TTagWatch : public QObject {
public:
    // Starts as true so that the first run writes the displays. FullRun clears it after its own
    // writes; cleared any earlier, those writes would make the following run due again.
    bool Changed = true;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // setProperty sends this event for properties not declared in the class, as "Tag" is on
        // these widgets. A handler therefore only needs to reset the tag to have the display
        // rewritten; it does not have to know the pass.
        if (Event->type() == QEvent::DynamicPropertyChange &&
            static_cast<QDynamicPropertyChangeEvent*>(Event)->propertyName() == "Tag")
            Changed = true;
        // The base class returns false, so the event still reaches the display: the watch only
        // listens.
        return QObject::eventFilter(Watched, Event);
    }
};

TMainWindowStatusPass::TMainWindowStatusPass(TMainWindowStatusDisplays Displays) : FDisplays(Displays) {}

// Defined here, below TTagWatch, because destroying the member that owns the watch needs the
// complete type.
TMainWindowStatusPass::~TMainWindowStatusPass() = default;

QString TMainWindowStatusPass::Time(int64_t Position) const {
    return TimeText ? TimeText(Position) : QString::number(Position);
}

// The intervals inside the class are measured with this clock. Run compares the caller's IdleTime
// with a time taken from here, so when Clock is set the caller has to pass times of that same
// clock.
int64_t TMainWindowStatusPass::Now() const { return Clock ? Clock() : GlobalGetTickCount(); }

bool TMainWindowStatusPass::Due(int64_t IdleTime) const {
    // FRunning refuses a second run from inside the first, which could happen when a step lets the
    // event loop turn.
    if (ApplicationIsShuttingDown.load() || ApplicationFormClosed.load() || FRunning) return false;
    // Despite its name FNextIdleAction holds the time the last run ended. With 1000 stored, an
    // IdleTime of 1199 is too early and 1200 is due.
    return IdleTime - FNextIdleAction >= cStatusRunInterval;
}

bool TMainWindowStatusPass::Run(int64_t IdleTime) {
    // Comes before the interval check, so the last place of a locator drag is taken as soon as its
    // own step is due and does not wait for the next status run. The conditions are those of Due
    // without the interval.
    if (!ApplicationIsShuttingDown.load() && !ApplicationFormClosed.load() && !FRunning) TakePendingLocatorStep();
    if (!Due(IdleTime)) return false;
    FRunning = true;
    // Whatever a step throws has to end here: an exception that left Run would skip the reset of
    // FRunning, and Due would then refuse all later runs.
    try {
        TrayIconStep();
        if (GlobalProgressDialog) GlobalProgressDialog->IdleAction(IdleTime);
        // While a command holds exclusive access the project is not touched, not even to gather
        // values. The tray icon and the progress dialog above are still served, and the run counts
        // as done, so the interval starts anew.
        if (!ExclusiveCommandAccessCounter_IsActive()) FullRun(Gather ? Gather() : TMainWindowStatusSource{});
        MainWindowIdleRunCount.fetch_add(1);
    } catch (const std::exception& e) {
        MainWindowHintText(QStringLiteral("TFormMehrspurEditor.IdleAction exception: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        MainWindowHintText(QStringLiteral("TFormMehrspurEditor.IdleAction exception: unknown"));
    }
    // Taken again from the clock and not from IdleTime, so a slow run still leaves the full
    // interval free for other work.
    FNextIdleAction = Now();
    FRunning = false;
    return true;
}

void TMainWindowStatusPass::FullRun(const TMainWindowStatusSource& Source) {
    // The states are copied because the steps below add undo availability, grid sum and grid texts
    // to them. Source itself stays as gathered, which SourceDisplaysDue relies on when it compares
    // it with the one of an earlier run.
    FStates = Source.States;
    TMainWindowStates& S = FStates;
    // First of the steps, because displays with the focus are not rewritten: a field that loses
    // the focus here can already take its new value in this same run.
    FocusStep();
    VisualOutputGroup(S.V);
    CameraDisplays();
    InformationModes();

    // The client-mode marker: the edit-mode display follows its changes.
    const int clientTag = S.ClientEnabled ? 1 : 0;
    if (clientTag != FClientTag) {
        FClientTag = clientTag;
        TrackModusAnzeige(Source);
    }

    // Undo availability, recomputed when the manager's change tag or the
    // editable state changed.
    if (!S.N) {
        // The remembered tag and editable state go back to their starting values together with the
        // results. A project that then arrives with tag 0 and not editable causes no
        // recomputation, and needs none: both answers are already false.
        FUndoManagerChangedTag = 0;
        FCanUndoRedoTag = 0;
        FCanUndo = false;
        FCanRedo = false;
        FProjectLoadedAndUnlocked = false;
    } else if (Source.UndoChangedTag != FCanUndoRedoTag || S.E != FProjectLoadedAndUnlocked) {
        FCanUndoRedoTag = Source.UndoChangedTag;
        FProjectLoadedAndUnlocked = S.E;
        // Moves on with a change of the manager's tag as well as with a change of the editable
        // state, so whoever compares this number notices both.
        ++FUndoManagerChangedTag;
        FCanUndo = S.E && Source.HasUndoStep;
        FCanRedo = S.E && Source.HasRedoStep;
    }
    S.UndoManagerChangedTag = FUndoManagerChangedTag;
    S.CanUndo = FCanUndo;
    S.CanRedo = FCanRedo;

    // Playback volume and speed, each rewritten when its value changed.
    if (TMainWindowStatusArea* area = FDisplays.StatusArea) {
        area->UpdatePlaybackVolumeDisplay();
        area->UpdatePlaybackSpeedDisplay();
    }
    // Comes before LocatorAnzeige and so measures the text of the previous run. A text that grows
    // longer in this run is caught by a later check.
    CheckTimeDisplayWidth();
    FiveSecondGroup(S);

    // Background cache workers.
    const TAudioServices& services = AudioServices();
    // Static and made of literals: Named keeps its results by the address of the name, so the
    // addresses have to stay the same from run to run.
    static const TWorkerDisplayNames audioWorker{"Panel_AudioGraphicData_Infos", "SpeedButton_AGD_Pause",
                                                 "Label_AGD_Infos", "ProgressBar_AGD_Progress",
                                                 "ProgressBar_AGD_Marquee"};
    static const TWorkerDisplayNames videoWorker{"Panel_VideoGraphicData_Infos", "SpeedButton_VGD_Pause",
                                                 "Label_VGD_Infos", "ProgressBar_VGD_Progress",
                                                 "ProgressBar_VGD_Marquee"};
    BackgroundWorker(CallOr(services.AudioGraphicDataWorker, std::optional<TMainWindowWorkerStatus>()), audioWorker,
                     QStringLiteral("A:"));
    BackgroundWorker(CallOr(VideoServices().VideoGraphicDataWorker, std::optional<TMainWindowWorkerStatus>()),
                     videoWorker, QStringLiteral("V:"));

    // The displays that follow the gathered values alone: left as they are
    // while those, the time format and the fine modes read as at the last
    // run and no tag was reset since.
    if (SourceDisplaysDue(Source)) {
        ++FSourceDisplayRuns;
        // Edit panel caption.
        if (QLabel* panel = FDisplays.scExPanel_Edit) {
            // "ShowsCommand" is kept apart from "Tag" because a missing tag reads as 0. By the tag
            // alone, a command list whose change tag is 0 would look as if its caption were
            // already shown.
            const bool showsCommand = panel->property("ShowsCommand").toBool();
            if (S.E && Source.HasFocusedCommand) {
                if (!showsCommand || panel->property("Tag").toInt() != Source.CommandListChangedTag) {
                    panel->setText(QStringLiteral("Edit    ") + Source.CommandDescription + QStringLiteral("  Pos: ") +
                                   Time(Source.CommandStart) + QStringLiteral("  Dur: ") +
                                   Time(Source.CommandDuration));
                    panel->setProperty("Tag", Source.CommandListChangedTag);
                    panel->setProperty("ShowsCommand", true);
                }
            } else if (showsCommand || panel->text().isEmpty()) {
                // Also taken when the label is still empty, which gives it its first caption
                // before any command had the focus.
                panel->setText(QStringLiteral("Edit"));
                panel->setProperty("Tag", 0);
                panel->setProperty("ShowsCommand", false);
            }
        }

        // Layout that depends on an attached project.
        SetVisibleIfChanged(FDisplays.TabSheet_NoProjectLoaded, !S.N);
        if (FDisplays.MouseUpDownEdit_ZeitAnzeige) FDisplays.MouseUpDownEdit_ZeitAnzeige->setEnabled(S.N);
        bool relayout = false;
        // The area fields are enabled or disabled only when the panel's visibility flips; between
        // two flips their state is left as it is.
        if (SetVisibleIfChanged(FDisplays.Panel_LocatorAndAreaInfo, S.N)) {
            relayout = true;
            if (FDisplays.Edit_Anzeige_AreaStart) FDisplays.Edit_Anzeige_AreaStart->setEnabled(S.N);
            if (FDisplays.Edit_Anzeige_AreaEnd) FDisplays.Edit_Anzeige_AreaEnd->setEnabled(S.N);
        }

        // Grid panel.
        const bool gridOn = S.N && !Source.GridOff;
        if (QWidget* grid = FDisplays.Panel_Unten_Grid) {
            grid->setEnabled(gridOn);
            // The operator |= evaluates its right side even when relayout is already true. A
            // short-circuiting || would leave the grid panel unswitched whenever the locator panel
            // had just changed.
            relayout |= SetVisibleIfChanged(grid, gridOn);
            if (gridOn) {
                QPalette palette = grid->palette();
                const QColor colour = Source.GridShowOnly ? QColor(Qt::yellow) : QColor(Qt::green);
                // A widget that gets a palette passes the change on and repaints, so it is set
                // only when the colour differs: yellow for a grid that is only shown, green
                // otherwise.
                if (palette.color(QPalette::WindowText) != colour) {
                    palette.setColor(QPalette::WindowText, colour);
                    grid->setPalette(palette);
                }
            }
        }
        if (gridOn) {
            // The tag is the raw offset and not its text, so a new time format alone does not
            // rewrite the field. Aktualisiere_ZeitAnzeigen with FullUpdate clears the tags for
            // that case.
            ShowIfChanged(FDisplays.MouseUpDownEdit_Grid_Offset, Source.GridOffset,
                          [&] { return Time(Source.GridOffset); });
            ShowIfChanged(FDisplays.MouseUpDownEdit_Grid_Length, Source.GridLength,
                          [&] { return Time(static_cast<int64_t>(Source.GridLength)); });
        }
        relayout |= FinePanels(Source);
        // Done once, after all panels have their new visibility, and not once for each panel.
        if (relayout) RelayoutLowerPanels();

        // The edit-mode display and the locator follow every run, rewritten
        // only on change.
        TrackModusAnzeige(Source);
        AreaAnzeige(Source);
        LocatorAnzeige(Source);
        // Placed after the writes of this group, which have set tags themselves. From here on a
        // set flag means that somebody else touched a tag.
        FTagWatch->Changed = false;
        // A field being typed in was left alone: it is rewritten once the
        // operator has left it.
        bool typing = false;
        // The casts give the braced list one element type, as the fields are line edits and a
        // label. While one of them has the focus the group counts as not shown, so every run goes
        // through it again until the field is left.
        for (const QWidget* field :
             {static_cast<QWidget*>(FDisplays.MouseUpDownEdit_ZeitAnzeige),
              static_cast<QWidget*>(FDisplays.Edit_Anzeige_AreaStart),
              static_cast<QWidget*>(FDisplays.Edit_Anzeige_AreaEnd),
              static_cast<QWidget*>(FDisplays.MouseUpDownEdit_Grid_Offset),
              static_cast<QWidget*>(FDisplays.MouseUpDownEdit_Grid_Length),
              static_cast<QWidget*>(FDisplays.MouseUpDownEdit_XFine),
              static_cast<QWidget*>(FDisplays.MouseUpDownEdit_YFine), static_cast<QWidget*>(FDisplays.Label_EditMode)})
            typing = typing || (field && field->hasFocus());
        FSourceDisplaysShown = !typing;
    }

    S.GridSum = Source.GridLength + Source.GridOffset;
    // The grid's texts, made again only when the grid or the time format
    // changed.
    if (!FGridTextsMade || FGridTextsLength != Source.GridLength || FGridTextsOffset != Source.GridOffset ||
        FGridTextsFormat != int(GlobalZeitFormat)) {
        // The time format belongs to what is remembered: the same length and offset read
        // differently in samples and in hours and minutes.
        FGridTextsMade = true;
        FGridTextsLength = Source.GridLength;
        FGridTextsOffset = Source.GridOffset;
        FGridTextsFormat = int(GlobalZeitFormat);
        FGridLengthText = Time(static_cast<int64_t>(Source.GridLength));
        FGridOffsetText = Time(Source.GridOffset);
    }
    S.GridLengthText = FGridLengthText;
    S.GridOffsetText = FGridOffsetText;
    // Needs S complete: undo availability, grid sum and grid texts were filled in above. The tool
    // buttons are synchronized afterwards, so that they find the actions in their new state.
    FActionStates.Apply(ActionRoot, S);
    CallIfSet(SyncToolButtons);
    CallIfSet(Update_InfoSections);
}

std::array<QObject*, 8> TMainWindowStatusPass::SourceDisplayObjects() const {
    // The objects whose "Tag" decides about a rewrite. The locator field is not among them because
    // it is compared by its text. The order has to stay fixed, since the list is compared with the
    // remembered one place by place.
    return {FDisplays.Label_EditMode,
            FDisplays.Edit_Anzeige_AreaStart,
            FDisplays.Edit_Anzeige_AreaEnd,
            FDisplays.MouseUpDownEdit_Grid_Offset,
            FDisplays.MouseUpDownEdit_Grid_Length,
            FDisplays.MouseUpDownEdit_XFine,
            FDisplays.MouseUpDownEdit_YFine,
            FDisplays.scExPanel_Edit};
}

bool TMainWindowStatusPass::SourceDisplaysDue(const TMainWindowStatusSource& Source) {
    // In a project that cannot be edited the fine modes count as off, just as FinePanels treats
    // them; otherwise the two would disagree about what is shown.
    const QAction* xMode = Source.States.E ? Named<QAction>("Action_Modes_SwapXFineMode") : nullptr;
    const QAction* yMode = Source.States.E ? Named<QAction>("Action_Modes_SwapYFineMode") : nullptr;
    // One bit for each mode: 1 for X, 2 for Y, 3 for both.
    const int fineModes = (xMode && xMode->isChecked() ? 1 : 0) | (yMode && yMode->isChecked() ? 2 : 0);
    // The locator field may show what the operator typed and left.
    const QLineEdit* locator = FDisplays.MouseUpDownEdit_ZeitAnzeige;
    // Compares what the field shows with the text LocatorAnzeige made last. A typed time that was
    // left standing differs from it and makes the group due, even though the play position has not
    // moved. Before the first text was made there is nothing to compare.
    const bool locatorAsMade = !locator || !FLocatorTextMade || LocatorFieldText(locator) == FLocatorText;
    // A handler resets a display's tag to have it rewritten: the displays'
    // tags are watched (again after the displays were swapped).
    const std::array<QObject*, 8> displays = SourceDisplayObjects();
    if (!FTagWatch) FTagWatch = std::make_unique<TTagWatch>();
    if (displays != FTagWatched) {
        // The raw pointers only tell whether the set of displays changed. The guard is asked
        // before one of them is used, since a display may have been deleted in the meantime.
        for (size_t i = 0; i < FTagWatched.size(); ++i)
            if (FTagWatched[i] && FTagWatchedGuards[i]) FTagWatched[i]->removeEventFilter(FTagWatch.get());
        FTagWatched = displays;
        for (size_t i = 0; i < displays.size(); ++i) {
            FTagWatchedGuards[i] = displays[i];
            if (displays[i]) displays[i]->installEventFilter(FTagWatch.get());
        }
        // Tags set before the watch was installed went unnoticed, so newly watched displays are
        // written at least once.
        FTagWatch->Changed = true;
    }
    // The edit-mode hint names the action's shortcut.
    const QKeySequence shortcut =
        FDisplays.Action_Modes_ActualEditMode ? FDisplays.Action_Modes_ActualEditMode->shortcut() : QKeySequence();
    // The comparison stops at the first difference, so the cheap flags stand in front and the
    // whole source, with its strings, comes last.
    if (FSourceDisplaysShown && !FTagWatch->Changed && locatorAsMade && fineModes == FSourceDisplaysFineModes &&
        int(GlobalZeitFormat) == FSourceDisplaysFormat && shortcut == FSourceDisplaysShortcut &&
        Source == FSourceDisplaysSource)
        return false;
    // An answer of true stores the new values as shown, so the caller has to write the displays
    // after it. Asking a second time just to look could lose an update.
    FSourceDisplaysShortcut = shortcut;
    FSourceDisplaysFineModes = fineModes;
    FSourceDisplaysFormat = int(GlobalZeitFormat);
    FSourceDisplaysSource = Source;
    return true;
}

void TMainWindowStatusPass::CheckTimeDisplayWidth() {
    QLineEdit* edit = FDisplays.MouseUpDownEdit_ZeitAnzeige;
    const int64_t now = Now();
    // The time is noted even when the width turns out to be right, so the text is looked at no
    // more than once a second.
    if (!edit || now - NextCheckToolbarSizesTime < cWidthCheckInterval) return;
    NextCheckToolbarSizesTime = now;
    const QString shown = LocatorFieldText(edit);
    const int length = int(shown.length());
    const int ppi = edit->logicalDpiX();
    // Measured again only when the number of characters or the screen's resolution changed. From
    // "0:01.000" to "0:02.000" the width stays, so the field does not jitter while a show plays.
    if (length == Merker_TextLengthZeitAnzeige && ppi == Merker_PPI_ZeitAnzeige) return;
    Merker_TextLengthZeitAnzeige = length;
    Merker_PPI_ZeitAnzeige = ppi;
    const int text = QFontMetrics(edit->font()).horizontalAdvance(QLatin1Char(' ') + shown);
    // The blank in front of the text leaves some room beside it, and the size hint keeps the field
    // from getting narrower than its frame needs. A text of 80 pixels with a hint of 60 gives a
    // width of 82.
    edit->setFixedWidth(std::max(text, edit->minimumSizeHint().width()) + 2);
}

void TMainWindowStatusPass::FiveSecondGroup(const TMainWindowStates& S) {
    const int64_t now = Now();
    if (now - NextTime_NeedsRepaint_ControlBar_Oben < cFiveSecondInterval) return;
    NextTime_NeedsRepaint_ControlBar_Oben = now;
    // The hook is called only while the project cannot be edited, which includes the state without
    // a project.
    if (!S.E) CallIfSet(RollUpModeOnHoldPanel);
    CallIfSet(ShowFrameRateGauge, S.V);
    if (TMainWindowStatusArea* area = FDisplays.StatusArea)
        for (QWidget* w :
             std::initializer_list<QWidget*>{area->Label_PlaybackVolume, area->SchiebeRegler_PlaybackVolume,
                                             area->Label_Speed, area->SchiebeRegler_Speed})
            if (w) w->update();
}

bool TMainWindowStatusPass::FinePanels(const TMainWindowStatusSource& Source) {
    const bool e = Source.States.E;
    // Without an editable project both actions stay null, so both modes read as off and both
    // panels are hidden below.
    const QAction* xMode = e ? Named<QAction>("Action_Modes_SwapXFineMode") : nullptr;
    const QAction* yMode = e ? Named<QAction>("Action_Modes_SwapYFineMode") : nullptr;
    const bool xOn = xMode && xMode->isChecked();
    const bool yOn = yMode && yMode->isChecked();
    bool changed = false;
    if (QWidget* panel = FDisplays.Panel_XFine) {
        panel->setEnabled(xOn);
        // The result tells the caller to lay out the row again. As with the grid, |= makes sure
        // the panel is switched even when another change was already noted.
        changed |= SetVisibleIfChanged(panel, xOn);
    }
    if (xOn)
        ShowIfChanged(FDisplays.MouseUpDownEdit_XFine, Source.XFineLength,
                      [&] { return Time(static_cast<int64_t>(Source.XFineLength)); });
    if (QWidget* panel = FDisplays.Panel_YFine) {
        panel->setEnabled(yOn);
        changed |= SetVisibleIfChanged(panel, yOn);
    }
    if (yOn) {
        ShowIfChanged(FDisplays.MouseUpDownEdit_YFine, Source.YFineMultiplier,
                      FloatToStrShort(float(Source.YFineMultiplier), 3));
        if (QLabel* label = FDisplays.Label_YFineDefault) {
            // Compared by its text and not by a tag, because the step can change with the actual
            // command while the multiplier stays. A multiplier of 0.5 and a step of 0.01 give "=
            // 0.005".
            const QString text = QStringLiteral("= ") + TrimmedFloatText(Source.YFineMultiplier * Source.YFineStep);
            if (label->text() != text) label->setText(text);
        }
    }
    return changed;
}

// The lower panels stand side by side in the order locator/area, grid,
// X-fine, Y-fine; a panel coming back keeps its place in that row.
void TMainWindowStatusPass::RelayoutLowerPanels() {
    QWidget* first = FDisplays.Panel_LocatorAndAreaInfo;
    if (!first) first = FDisplays.Panel_Unten_Grid;
    if (!first || !first->parentWidget()) return;
    if (QLayout* layout = first->parentWidget()->layout()) {
        // Invalidating drops the cached sizes and activating lays the row out at once; otherwise
        // the panels would keep their old places until the event loop delivers the layout request.
        layout->invalidate();
        layout->activate();
    }
    // Only when the grid panel lives under a different parent than the first panel does it have a
    // layout of its own to bring up to date.
    if (FDisplays.Panel_Unten_Grid && FDisplays.Panel_Unten_Grid->parentWidget() &&
        FDisplays.Panel_Unten_Grid->parentWidget() != first->parentWidget())
        if (QLayout* layout = FDisplays.Panel_Unten_Grid->parentWidget()->layout()) layout->activate();
}

void TMainWindowStatusPass::TrackModusAnzeige(const TMainWindowStatusSource& Source) {
    const TMainWindowStates& S = Source.States;
    if (ApplicationIsShuttingDown.load() || !S.N) return;
    // In client mode the caption names the privileges instead of the mode, while the hint below
    // still goes by the mode.
    QString caption = S.ClientEnabled ? QStringLiteral("ZEL-NET Client mode [") + Source.ClientPrivileges +
                                            QStringLiteral(" privileges]")
                                      : QString::fromLatin1(SBMDescription(S.Mode).Descr);
    QAction* action = FDisplays.Action_Modes_ActualEditMode;
    const QString shortcut = action ? action->shortcut().toString(QKeySequence::NativeText) : QString();
    QString hint;
    if (S.Mode == SBM_Normal) {
        hint = QStringLiteral("Actual edit-mode:") + QString::fromLatin1(SBMDescription(SBM_Normal).Descr) +
               QStringLiteral("\r\nClick to activate ") +
               QString::fromLatin1(SBMDescription(FLast_SpurBearbeitungsModus).Descr) + QStringLiteral(" [") +
               shortcut + QStringLiteral("]");
    } else {
        // Remembers the last mode other than normal, which is the one the hint offers to return
        // to. After SBM_Locked and then SBM_Normal the hint names the description of SBM_Locked.
        FLast_SpurBearbeitungsModus = S.Mode;
        hint = QStringLiteral("Actual edit-mode:") + QString::fromLatin1(SBMDescription(S.Mode).Descr) +
               QStringLiteral("\r\nClick to activate Unlocked/Normal mode [") + shortcut + QStringLiteral("]");
    }
    if (action && action->text() != caption) action->setText(caption);
    if (action && action->toolTip() != hint) action->setToolTip(hint);
    // The caption is the tag, but the hint can change without it, through another shortcut for
    // example. The second branch covers that, and also a label that has the focus and therefore
    // keeps its text.
    if (ShowIfChanged(FDisplays.Label_EditMode, caption, caption.trimmed()))
        FDisplays.Label_EditMode->setToolTip(hint);
    else if (FDisplays.Label_EditMode && FDisplays.Label_EditMode->toolTip() != hint)
        FDisplays.Label_EditMode->setToolTip(hint);
}

void TMainWindowStatusPass::AreaAnzeige(const TMainWindowStatusSource& Source) {
    if (!Source.States.N) return;
    const auto length = [&] { return QStringLiteral("\r\nArea-Length: ") + Time(Source.AreaStop - Source.AreaStart); };
    QLineEdit* start = FDisplays.Edit_Anzeige_AreaStart;
    QLineEdit* end = FDisplays.Edit_Anzeige_AreaEnd;
    // The tag holds both ends, as in "100:500", and both fields use it. Moving only the end to 600
    // thus rewrites the start field too, which is needed because its tooltip shows the length, now
    // 500 instead of 400.
    const QVariant tag = QVariant::fromValue(QStringLiteral("%1:%2").arg(Source.AreaStart).arg(Source.AreaStop));
    for (QLineEdit* edit : {start, end}) {
        if (!edit) continue;
        QPalette palette = edit->palette();
        if (palette.color(QPalette::Text) != QColor(Qt::magenta)) {
            palette.setColor(QPalette::Text, QColor(Qt::magenta));
            edit->setPalette(palette);
        }
    }
    // The base hints are made by Aktualisiere_ZeitAnzeigen, and the tooltip is put together only
    // when the field is rewritten. New base hints therefore show only once the tags have been
    // cleared.
    if (ShowIfChanged(start, tag, [&] { return Time(Source.AreaStart); }))
        start->setToolTip(Edit_Anzeige_AreaStart_BaseHint + length());
    if (ShowIfChanged(end, tag, [&] { return Time(Source.AreaStop); }))
        end->setToolTip(Edit_Anzeige_AreaEnd_BaseHint + length());
}

void TMainWindowStatusPass::LocatorAnzeige(const TMainWindowStatusSource& Source) {
    QLineEdit* edit = FDisplays.MouseUpDownEdit_ZeitAnzeige;
    // A field being typed in is left alone, and what was made last is not updated either, so the
    // position is looked at afresh after the focus has gone.
    if (!Source.States.N || !edit || edit->hasFocus()) return;
    // The position's text is made again only when the position or the time
    // format changed, or the field no longer shows the text made last.
    const QString shown = LocatorFieldText(edit);
    if (FLocatorTextMade && FLocatorTextPosition == Source.PlayPosition &&
        FLocatorTextFormat == int(GlobalZeitFormat) && shown == FLocatorText)
        return;
    // Reached also when the position is unchanged but the field shows something else, for example
    // a typed time that was not taken over. The position's own text then goes back into the field.
    const QString text = Time(Source.PlayPosition);
    FLocatorTextMade = true;
    FLocatorTextPosition = Source.PlayPosition;
    FLocatorTextFormat = int(GlobalZeitFormat);
    FLocatorText = text;
    if (shown.compare(text, Qt::CaseInsensitive) == 0) return;
    // ShowTime lets the field pace itself to the screen's refresh. The time it still holds back
    // already counts as shown, because LocatorFieldText returns it, so the same text is not handed
    // over twice.
    if (auto* field = dynamic_cast<TLocatorTimeField*>(edit))
        field->ShowTime(text);
    else
        edit->setText(text);
}

bool TMainWindowStatusPass::MausChangedLocator(bool Attached, int64_t Locator, bool LeftHeld, bool RightHeld) {
    // Only a drag with the left button alone moves the locator. The result is true just when the
    // locator was moved in this call; a place kept for later returns false.
    if (!Attached || !LeftHeld || RightHeld) return false;
    const int64_t now = Now();
    // FLocatorStepped lets the very first step through whatever the clock reads, since no earlier
    // step exists to measure from.
    if (FLocatorStepped && now - FLastLocatorStep < cLocatorStepMs) {
        // The drag's latest place is taken once its step is due, so the
        // place where the drag ends is never lost.
        FPendingLocatorStep = Locator;
        return false;
    }
    StepLocator(Locator, now);
    return true;
}

void TMainWindowStatusPass::TakePendingLocatorStep() {
    if (!FPendingLocatorStep) return;
    const int64_t now = Now();
    // A newer place has overwritten an older one by now, so one step brings the locator to the
    // latest place, however many moves came in between.
    if (now - FLastLocatorStep < cLocatorStepMs) return;
    StepLocator(*FPendingLocatorStep, now);
}

void TMainWindowStatusPass::StepLocator(int64_t Locator, int64_t At) {
    // Locator has to be passed by value: TakePendingLocatorStep hands over the content of this
    // very optional, and a reference would point to a value that is gone after the reset. The
    // reset also keeps an older place from being taken after a newer step.
    FPendingLocatorStep.reset();
    CallIfSet(SetPlayPosition, Locator);
    // A source with just the two values LocatorAnzeige reads, so the field follows the mouse at
    // once and without gathering the whole status. N has to be true, or the display would be
    // skipped.
    TMainWindowStatusSource source;
    source.States.N = true;
    source.PlayPosition = Locator;
    LocatorAnzeige(source);
    FLastLocatorStep = At;
    FLocatorStepped = true;
}

void TMainWindowStatusPass::Aktualisiere_ZeitAnzeigen(const TMainWindowStatusSource& Source, bool FullUpdate) {
    if (FullUpdate) {
        const QString f = ZeitFormatName() + QStringLiteral(" (Doubleclick to change format)\r\n") +
                          QStringLiteral("(Place mouse over any digit and move it up/down to change the value)");
        // The line about SHIFT goes only into the hints of the two area fields; locator and grid
        // fields get the shorter text.
        const QString f2 = f + QStringLiteral("\r\n(Hold down SHIFT to move the entire area)");
        if (FDisplays.MouseUpDownEdit_ZeitAnzeige)
            FDisplays.MouseUpDownEdit_ZeitAnzeige->setToolTip(QStringLiteral("Locatorposition in ") + f);
        Edit_Anzeige_AreaStart_BaseHint = QStringLiteral("Start of marked area in ") + f2;
        Edit_Anzeige_AreaEnd_BaseHint = QStringLiteral("End of marked area in ") + f2;
        if (FDisplays.MouseUpDownEdit_Grid_Offset)
            FDisplays.MouseUpDownEdit_Grid_Offset->setToolTip(QStringLiteral("GRID offset (base-position) in ") + f);
        if (FDisplays.MouseUpDownEdit_Grid_Length)
            FDisplays.MouseUpDownEdit_Grid_Length->setToolTip(QStringLiteral("GRID distance in ") + f);
        // Has to stand before AreaAnzeige: with the old tags still in place the area fields would
        // count as shown and keep the tooltips with the old base hints. The grid and fine fields
        // follow in the next run.
        InvalidateTags();
    }
    AreaAnzeige(Source);
    LocatorAnzeige(Source);
}

void TMainWindowStatusPass::InvalidateTags() {
    // An invalid QVariant removes the property, and ShowIfChanged takes a missing tag as different
    // from every value, even from 0 or an empty text.
    for (QWidget* display : std::initializer_list<QWidget*>{
             FDisplays.Label_EditMode, FDisplays.Edit_Anzeige_AreaStart, FDisplays.Edit_Anzeige_AreaEnd,
             FDisplays.MouseUpDownEdit_Grid_Offset, FDisplays.MouseUpDownEdit_Grid_Length,
             FDisplays.MouseUpDownEdit_XFine, FDisplays.MouseUpDownEdit_YFine})
        if (display) display->setProperty("Tag", QVariant());
    if (TMainWindowStatusArea* area = FDisplays.StatusArea)
        for (QWidget* display : std::initializer_list<QWidget*>{area->Label_PlaybackVolume, area->Label_Speed})
            if (display) display->setProperty("Tag", QVariant());
    // No text has this length, so the next width check measures again.
    Merker_TextLengthZeitAnzeige = -1;
    // Clearing the tags alone would not be enough for the locator and the grid texts, which are
    // remembered without a tag. These three flags have them made again too.
    FSourceDisplaysShown = false;
    FLocatorTextMade = false;
    FGridTextsMade = false;
    if (FDisplays.MouseUpDownEdit_ZeitAnzeige) FDisplays.MouseUpDownEdit_ZeitAnzeige->clear();
}

// ---------------------------------------------------------------------------
// Tray icon, focus, visual output, cameras, information modes, workers
// ---------------------------------------------------------------------------

template <class T>
T* TMainWindowStatusPass::Named(const char* Name) {
    // Returns null without a root, for a name the tree does not hold and for an object of another
    // type, so callers have to test the result.
    if (!ActionRoot) return nullptr;
    // Hits and misses alike are kept until objects come or go below the root.
    const uint64_t generation = ObjectTreeGeneration(ActionRoot);
    if (generation != FNamedGeneration || FNamedRoot != ActionRoot) {
        // Lookup results and name index belong to one state of the tree and are dropped together.
        // The index is built again only when a name is asked for that is not yet kept.
        FNamed.clear();
        FNamedIndex.reset();
        FNamedGeneration = generation;
        FNamedRoot = ActionRoot;
    }
    // Keyed by the name's address: the names are literals.
    const auto it = FNamed.constFind(Name);
    // The object is kept without its type and cast at each call, so one name can be asked for as
    // QWidget here and as a more special class elsewhere. A kept miss holds null and casts to
    // null.
    if (it != FNamed.constEnd()) return qobject_cast<T*>(it->data());
    // One walk over the tree answers every name (a search per name walked
    // the whole tree for each one the tree does not hold).
    if (!FNamedIndex) {
        ++FNamedSearches;
        FNamedIndex = FirstObjectsByName(ActionRoot);
    }
    QObject* found = FNamedIndex->value(QString::fromLatin1(Name)).data();
    // Two literals with the same characters may have different addresses; they then get an entry
    // each, both pointing to the same object.
    FNamed.insert(Name, found);
    return qobject_cast<T*>(found);
}

void TMainWindowStatusPass::TrayIconStep() {
    // The tag counts the steps taken: 0 sets the icon up and shows it, 1 hides it, 2 shows it
    // again, and 3 means finished. Each run takes one step, so the sequence spreads over three
    // runs.
    if (FTrayIcon1 && FTrayIcon1->property("Tag").toInt() >= 3) return;
    if (!FTrayIcon1) {
        // Without a tray the desktop is asked again once a second, not on
        // every run (on X11 the question is a round trip to the server).
        const int64_t now = Now();
        if (FTrayAsked && now - FTrayAskedAt < cTrayAskInterval) return;
        FTrayAsked = true;
        FTrayAskedAt = now;
        const bool available = TrayAvailable ? TrayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
        // The missing tray is reported once, while the question itself goes on, so a tray that
        // appears later still gets its icon.
        if (!available && !FTrayMissingLogged) {
            FTrayMissingLogged = true;
            MainWindowHintText(
                QStringLiteral("No system tray on this desktop: the program runs without its tray icon"));
        }
        if (!available || !ActionRoot) return;
        // The root becomes the parent and deletes the icon with itself.
        FTrayIcon1 = new QSystemTrayIcon(ActionRoot);
        FTrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
        FTrayIcon1->setProperty("Tag", 0);
    }
    QSystemTrayIcon* tray = FTrayIcon1;
    switch (tray->property("Tag").toInt()) {
        case 0: {
            tray->setIcon(QApplication::windowIcon());
            tray->setToolTip(QStringLiteral("mirevo standard"));
            QObject::connect(tray, &QSystemTrayIcon::activated, tray, [this](QSystemTrayIcon::ActivationReason Reason) {
                // Other reasons, such as a request for the context menu, are left to the menu set
                // below.
                if (Reason != QSystemTrayIcon::Trigger && Reason != QSystemTrayIcon::DoubleClick) return;
                if (OnTrayIconClick) {
                    OnTrayIconClick();
                } else if (auto* window = qobject_cast<QWidget*>(ActionRoot)) {
                    window->showNormal();
                    window->raise();
                    window->activateWindow();
                }
            });
            if (QMenu* menu = Named<QMenu>("PopupMenu_TaskbarIcon")) tray->setContextMenu(menu);
            tray->setVisible(true);
            tray->setProperty("Tag", 1);
            break;
        }
        case 1:
            tray->setVisible(false);
            tray->setProperty("Tag", 2);
            break;
        default:
            tray->setVisible(true);
            tray->setProperty("Tag", 3);
            break;
    }
}

void TMainWindowStatusPass::FocusStep() {
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    // A held button may mean a drag on the very control that has the focus, so nothing is taken
    // away until it is released.
    if (buttons & (Qt::LeftButton | Qt::RightButton)) return;
    QWidget* form = QApplication::activeWindow();
    QWidget* control = form ? form->focusWidget() : nullptr;
    if (!control) return;
    // While the list of a combo box is open the mouse is over the list and not over the box, so
    // the test below would take the focus away in the middle of a choice.
    if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->view() && combo->view()->isVisible()) return;
    // Without a request only sliders give up the focus by themselves; a text field keeps it until
    // the flag asks for it.
    if (!FSetActiveControlToNil_InIdleAction && !qobject_cast<QAbstractSlider*>(control)) return;
    // The request is used up here even if the mouse is over the control and the focus stays. The
    // returns above leave it standing for a later run.
    FSetActiveControlToNil_InIdleAction = false;
    if (!control->rect().contains(control->mapFromGlobal(QCursor::pos()))) control->clearFocus();
}

void TMainWindowStatusPass::VisualOutputGroup(bool VisualOutputEnabled) {
    const TVisualOutputServices& output = VisualOutputServices();
    // Stands for the whole group, and the call further down relies on it: that function is called
    // there without another test.
    if (!output.BlendOutDurationDefault) return;
    QWidget* panel = Named<QWidget>("scExPanel_Screen");
    // A hidden panel is not worth the work, while a panel that is not found does not stop the
    // update: its fields may exist without it.
    if (panel && !panel->isVisible()) return;
    // Cut off and not rounded, so 0.999 shows as 99 and 100 appears only when the fade is
    // complete. A factor of 1.2 gives 120 and is limited to 100.
    const auto percent = [](float Factor) { return std::clamp(int(std::trunc(Factor * 100.0f)), 0, 100); };
    const auto show = [&](const char* EditName, int Value, const char* BarName, int Percent) {
        if (auto* edit = Named<QLineEdit>(EditName)) {
            ShowIfChanged(edit, Value, QString::number(Value));
            // Set even while the operator is typing; only the text is protected by the focus.
            edit->setEnabled(VisualOutputEnabled);
        }
        if (auto* bar = Named<QProgressBar>(BarName)) {
            if (bar->value() != Percent) bar->setValue(Percent);
            bar->setEnabled(VisualOutputEnabled);
        }
    };
    show("MouseUpDownEdit_BlackScreen_FadeTime", output.BlendOutDurationDefault(), "ProgressBar_BlackScreen",
         percent(CallOr(RendererServices().BlendOutAlpha, 0.0f)));
    show("MouseUpDownEdit_FreezeScreen_FadeTime", CallOr(output.FreezeScreenFadeDurationMS, 0),
         "ProgressBar_FreezeScreen", percent(CallOr(RendererServices().FreezeScreenFactor, 0.0f)));
}

namespace {

QString CameraActionShortcut(const QAction* Action) {
    return Action ? Action->shortcut().toString(QKeySequence::NativeText) : QString();
}

void SetCameraInfoText(QWidget* Display, const QString& Text) {
    if (auto* label = qobject_cast<QLabel*>(Display)) {
        if (label->text() != Text) label->setText(Text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(Display)) {
        if (button->text() != Text) button->setText(Text);
    }
}

}  // namespace

void TMainWindowStatusPass::CameraDisplays() {
    const TVisualOutputServices& output = VisualOutputServices();
    if (output.ActiveSceneDevice) {
        const bool userControl = CallOr(output.UserCameraControlActive, false);
        if (auto* button = Named<QAbstractButton>("scButton_Screen_UserControlledCamera")) {
            // The tooltip is built in the first run that finds the button, not in each run.
            if (!FCameraHintSet) {
                const QAction* toggle = Named<QAction>("Action_mirevo_FreeCameraMode_Toggle");
                const QAction* defaults = Named<QAction>("Action_mirevo_AllCamerasDefault");
                button->setToolTip(QStringLiteral("Toggle User-Controlled-Camera mode   [") +
                                   CameraActionShortcut(toggle) + QStringLiteral("]\r\nRight-click: ") +
                                   (defaults ? defaults->text() : QString()) + QStringLiteral("   [") +
                                   CameraActionShortcut(defaults) + QStringLiteral("]"));
                FCameraHintSet = true;
            }
            // A button that cannot be checked shows the mode by being held down instead.
            if (button->isCheckable()) {
                if (button->isChecked() != userControl) button->setChecked(userControl);
            } else if (button->isDown() != userControl) {
                button->setDown(userControl);
            }
        }
        const int address = output.ActiveSceneDevice();
        const QString addressText = QString::number(address);
        ShowIfChanged(Named<QLineEdit>("MouseUpDownEdit_Screen_ActualCamera"), address, addressText);

        if (auto* info = Named<QWidget>("scLabel_Screen_UserControlledCamera_Info")) {
            const int tag = CallOr(output.CameraModeChangedTag, 0);
            const QVariant shownTag = info->property("Tag");
            // The first run needs the isValid test: a missing tag reads as 0, and a change tag of
            // 0 would then leave the display empty.
            if (!shownTag.isValid() || shownTag.toInt() != tag) {
                info->setProperty("Tag", tag);
                const QAction* synced = Named<QAction>("Action_mirevo_ActualCamera_EnabledSyncronizedToProject");
                QString hint = QStringLiteral("Click: ") + (synced ? synced->toolTip() : QString()) +
                               QStringLiteral("\r\n Camera info:");
                QString caption;
                const bool freeMode = CallOr(output.FreeCameraMode, false);
                // User control counts only together with the free mode; without the free mode the
                // camera reads as synced.
                if (userControl && freeMode) {
                    caption = QStringLiteral("User");
                    hint += QStringLiteral("\r\n User-Controlled-Camera");
                } else if (freeMode) {
                    caption = QStringLiteral("Free");
                    hint += QStringLiteral("\r\n Camera free");
                } else {
                    caption = QStringLiteral("Synced");
                    hint += QStringLiteral("\r\n Camera synced to project");
                    const int k = CallOr(output.CamerasInFreeMode, 0);
                    // With no free camera the caption is "ALL Synced"; with two of them it is
                    // "Synced (2)".
                    if (k < 1) {
                        caption = QStringLiteral("ALL ") + caption;
                        hint += QStringLiteral("\r\n ALL cameras synchronized to project");
                    } else {
                        caption += QStringLiteral(" (") + QString::number(k) + QStringLiteral(")");
                        hint += QStringLiteral("\r\n (") + QString::number(k) + QStringLiteral(" free cameras)");
                    }
                }
                SetCameraInfoText(info, caption);
                info->setToolTip(hint);
            }
        }
        if (auto* action = Named<QAction>("Action_mirevo_ActualCamera")) {
            const QString caption = QStringLiteral("Actual camera [") + addressText + QStringLiteral("]");
            if (action->text() != caption) action->setText(caption);
        }
        if (output.BrightnessFullscreen)
            if (auto* action = Named<QAction>("Action_mirevo_BrightnessFullscreen")) {
                const QString caption =
                    QStringLiteral("Fullscreen Brightness (") + output.BrightnessFullscreen() + QStringLiteral(")");
                if (action->text() != caption) action->setText(caption);
            }
    }

    const auto& initializations = RendererServices().GlobalInitializationsCount;
    if (!initializations) return;
    const int64_t count = initializations();
    // The menu is built again only when the count of initializations moved, not on each run.
    if (count != FInitializationsCountShown) {
        FInitializationsCountShown = count;
        QAction* resolution = Named<QAction>("Action_mirevo_FullscreenResolution");
        if (QMenu* menu = Named<QMenu>("PopupMenu_mirevo_FullscreenResolutions"))
            CallIfSet(output.Build_FullscreenResolutionSubMenu, menu, resolution);
        // Copied after the menu was built, since the builder gets the resolution action and may
        // change it.
        if (QAction* fullscreen = Named<QAction>("Action_mirevo_Fullscreen"); fullscreen && resolution)
            fullscreen->setToolTip(resolution->toolTip());
    }
    // The 1 added keeps the count in the key for mode 0: counts 1 and 2 give 1 and 2, where a
    // plain product would give 0 both times. The cast comes first so that the product is computed
    // in 64 bits.
    const int64_t key = (int64_t(CallOr(RendererServices().AntialiasingModeWanted, 0)) + 1) * count;
    if (key != FAntialiasingMenuKey) {
        FAntialiasingMenuKey = key;
        if (QMenu* menu = Named<QMenu>("MI_Screen_AntiAliasing"))
            CallIfSet(output.Build_AntiAliasingModesSubMenu, menu);
    }
}

void TMainWindowStatusPass::InformationModes() {
    const auto check = [](QAction* Action, bool On) {
        if (!Action) return;
        // An action that is not checkable reads as unchecked, so this has to come before the
        // comparison. setChecked emits toggled but not triggered, so handlers of a user's click
        // are not run by it.
        Action->setCheckable(true);
        if (Action->isChecked() != On) Action->setChecked(On);
    };
    if (QAction* main = Named<QAction>("Action_InformationsMode_Headerpanel_Main")) {
        // The mode number lives in the data of the main action: 0 is off, 1 data, 2 comments. The
        // marks of the other actions are derived from it on each run, which keeps exactly one of
        // them set for these values.
        const int tag = main->data().toInt();
        check(main, tag != 0);
        check(Named<QAction>("Action_InformationsMode_Headerpanel_OFF"), tag == 0);
        check(Named<QAction>("Action_InformationsMode_Headerpanel_Data"), tag == 1);
        check(Named<QAction>("Action_InformationsMode_Headerpanel_Comments"), tag == 2);
    }
    if (QAction* main = Named<QAction>("Action_InformationsMode_Track_Main")) {
        const int tag = main->data().toInt();
        check(main, tag != 0);
        check(Named<QAction>("Action_InformationsMode_Track_OFF"), tag == 0);
        check(Named<QAction>("Action_InformationsMode_Track_Data"), tag == 1);
    }
}

void TMainWindowStatusPass::BackgroundWorker(const std::optional<TMainWindowWorkerStatus>& Status,
                                             const TWorkerDisplayNames& Names, const QString& Letter) {
    // No status means there is no worker to report on; the displays stay as they are.
    if (!Status) return;
    // An idle worker whose displays were left idle with the same pause state
    // (and whose pause button still shows it) needs nothing.
    TWorkerShown& shown = FWorkerShown[Names.Panel];
    // A changed generation means that objects came or went below the root, perhaps the displays
    // themselves, so an idle worker is written once more.
    const uint64_t generation = ActionRoot ? ObjectTreeGeneration(ActionRoot) : 0;
    const auto pauseShows = [&](const QAbstractButton* Pause) {
        return !Pause || (Pause->isCheckable() ? Pause->isChecked() : Pause->isDown()) == Status->Paused;
    };
    // Only idle workers are skipped; an active one is written each run. The button is looked at
    // too, because a click can change how it looks without changing the worker's pause state.
    if (!Status->Active && shown.Idle && shown.Paused == Status->Paused && shown.Generation == generation &&
        shown.Root == ActionRoot && pauseShows(shown.Pause.data()))
        return;
    ++FWorkerDisplayRuns;
    if (auto* pause = Named<QAbstractButton>(Names.Pause)) {
        if (pause->isCheckable()) {
            if (pause->isChecked() != Status->Paused) pause->setChecked(Status->Paused);
        } else if (pause->isDown() != Status->Paused) {
            pause->setDown(Status->Paused);
        }
    }
    auto* label = Named<QLabel>(Names.Label);
    auto* progress = Named<QProgressBar>(Names.Progress);
    auto* marquee = Named<QProgressBar>(Names.Marquee);
    QWidget* panel = Named<QWidget>(Names.Panel);
    if (Status->Active) {
        if (label) label->setText(Letter + QString::number(Status->FilesToDo));
        // The bars count in ms; their range is 32-bit.
        const int maximum = int(std::clamp<int64_t>(Status->LengthMS, 0, std::numeric_limits<int>::max()));
        // Limited by the maximum just computed: a length of 5000 with a position of 6000 gives
        // 5000, and a negative length gives 0 for both.
        const int position = int(std::clamp<int64_t>(Status->PositionMS, 0, maximum));
        for (QProgressBar* bar : {progress, marquee}) {
            if (!bar) continue;
            // The maximum goes first because QProgressBar ignores a value outside its range. A
            // maximum of 0 makes the range empty, which the bar shows as busy.
            bar->setMaximum(maximum);
            bar->setValue(position);
            // A paused worker shows in the bar's colour.
            bar->setProperty("Paused", Status->PausedOrWaiting);
        }
        if (panel) {
            panel->setToolTip(Status->InfoText);
            panel->setVisible(true);
        }
    } else {
        // A label cleared again lays itself out and repaints: only once.
        if (panel) panel->setVisible(false);
        if (label && !label->text().isEmpty()) label->clear();
        if (progress) progress->setValue(0);
    }
    // Remembered at the end, when the displays really show this state, and together with the
    // generation read at the top of the method.
    shown.Idle = !Status->Active;
    shown.Paused = Status->Paused;
    shown.Generation = generation;
    shown.Root = ActionRoot;
    shown.Pause = Named<QAbstractButton>(Names.Pause);
}

QWidget* CreateMainWindowStatusLine(QWidget* Parent, TMainWindowStatusDisplays& D) {
    // The line and everything on it belong to Parent through Qt's ownership; D only receives
    // pointers. The pass takes its displays by value, so D has to be filled before it is handed
    // over.
    auto* line = new QWidget(Parent);
    line->setObjectName(QStringLiteral("Panel_StatusLine"));
    line->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(4, 2, 4, 2);
    const auto label = [&](QWidget* Owner, const char* Name) {
        auto* l = new QLabel(Owner);
        l->setObjectName(QString::fromLatin1(Name));
        return l;
    };
    D.Label_EditMode = label(line, "Label_EditMode");
    layout->addWidget(D.Label_EditMode);
    // The locator and area fields belong to the window's status area when
    // it has one; without one the line shows them read-only.
    const auto field = [](QWidget* Owner, const char* Name) {
        auto* e = new QLineEdit(Owner);
        e->setObjectName(QString::fromLatin1(Name));
        e->setReadOnly(true);
        return e;
    };
    // A field already present in D is kept and not added to this row. The order of the addWidget
    // calls is the order on the screen.
    if (!D.MouseUpDownEdit_ZeitAnzeige) {
        D.MouseUpDownEdit_ZeitAnzeige = field(line, "MouseUpDownEdit_ZeitAnzeige");
        layout->addWidget(D.MouseUpDownEdit_ZeitAnzeige);
    }
    // The two area fields are made together with their panel, so a caller that brings the panel
    // has to bring both fields as well.
    if (!D.Panel_LocatorAndAreaInfo) {
        D.Panel_LocatorAndAreaInfo = new QWidget(line);
        D.Panel_LocatorAndAreaInfo->setObjectName(QStringLiteral("Panel_LocatorAndAreaInfo"));
        auto* area = new QHBoxLayout(D.Panel_LocatorAndAreaInfo);
        area->setContentsMargins(0, 0, 0, 0);
        D.Edit_Anzeige_AreaStart = field(D.Panel_LocatorAndAreaInfo, "Edit_Anzeige_AreaStart");
        D.Edit_Anzeige_AreaEnd = field(D.Panel_LocatorAndAreaInfo, "Edit_Anzeige_AreaEnd");
        area->addWidget(D.Edit_Anzeige_AreaStart);
        area->addWidget(D.Edit_Anzeige_AreaEnd);
        layout->addWidget(D.Panel_LocatorAndAreaInfo);
    }

    D.Panel_Unten_Grid = new QWidget(line);
    D.Panel_Unten_Grid->setObjectName(QStringLiteral("Panel_Unten_Grid"));
    auto* grid = new QHBoxLayout(D.Panel_Unten_Grid);
    grid->setContentsMargins(0, 0, 0, 0);
    D.MouseUpDownEdit_Grid_Offset = field(D.Panel_Unten_Grid, "MouseUpDownEdit_Grid_Offset");
    D.MouseUpDownEdit_Grid_Length = field(D.Panel_Unten_Grid, "MouseUpDownEdit_Grid_Length");
    grid->addWidget(D.MouseUpDownEdit_Grid_Offset);
    grid->addWidget(D.MouseUpDownEdit_Grid_Length);
    layout->addWidget(D.Panel_Unten_Grid);

    const auto finePanel = [&](const char* Name) {
        auto* panel = new QWidget(line);
        panel->setObjectName(QString::fromLatin1(Name));
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(0, 0, 0, 0);
        // Hidden from the start; FinePanels shows the panel once its mode is switched on in an
        // editable project.
        panel->setVisible(false);
        layout->addWidget(panel);
        return panel;
    };
    D.Panel_XFine = finePanel("Panel_XFine");
    D.MouseUpDownEdit_XFine = field(D.Panel_XFine, "MouseUpDownEdit_XFine");
    D.Panel_XFine->layout()->addWidget(D.MouseUpDownEdit_XFine);
    D.Panel_YFine = finePanel("Panel_YFine");
    D.MouseUpDownEdit_YFine = field(D.Panel_YFine, "MouseUpDownEdit_YFine");
    D.Label_YFineDefault = label(D.Panel_YFine, "Label_YFineDefault");
    D.Panel_YFine->layout()->addWidget(D.MouseUpDownEdit_YFine);
    D.Panel_YFine->layout()->addWidget(D.Label_YFineDefault);

    D.scExPanel_Edit = label(line, "scExPanel_Edit");
    // The only item with a stretch factor, so the edit caption takes the spare width and the
    // fields keep theirs.
    layout->addWidget(D.scExPanel_Edit, 1);

    // The waveform cache worker: hidden while it rests; the run shows its
    // files to do and the progress in the current file.
    auto* worker = new QWidget(line);
    // The names in this panel have to match those in FullRun, since BackgroundWorker finds the
    // displays by name below ActionRoot and not through D.
    worker->setObjectName(QStringLiteral("Panel_AudioGraphicData_Infos"));
    auto* workerRow = new QHBoxLayout(worker);
    workerRow->setContentsMargins(0, 0, 0, 0);
    auto* pause = new QToolButton(worker);
    pause->setObjectName(QStringLiteral("SpeedButton_AGD_Pause"));
    pause->setCheckable(true);
    pause->setText(QStringLiteral("II"));
    pause->setToolTip(QStringLiteral("Pause audio graphic data calculation..."));
    workerRow->addWidget(pause);
    workerRow->addWidget(label(worker, "Label_AGD_Infos"));
    auto* progress = new QProgressBar(worker);
    progress->setObjectName(QStringLiteral("ProgressBar_AGD_Progress"));
    progress->setTextVisible(false);
    progress->setMaximumWidth(120);
    workerRow->addWidget(progress);
    worker->setVisible(false);
    layout->addWidget(worker);
    return line;
}

TMainWindowStatusSource GatherLocatorStatus(TMehrSpurControl* Control) {
    TMainWindowStatusSource R;
    // Fills only what LocatorAnzeige reads. The area stays at its defaults, so this source is not
    // meant for AreaAnzeige, which would show them as the real area.
    R.States.N = Control && Control->MehrSpurProjektPtr();
    if (GlobalMediaManager) R.PlayPosition = GlobalMediaManager->PlayPosition();
    return R;
}

TMainWindowStatusSource GatherMainWindowStatus(TMehrSpurControl* Control, bool PinClientLock) {
    TMainWindowStatusSource R;
    TMainWindowStates& S = R.States;
    S.M = IsModalDialogShowing();
    S.I = GlobalFinishedInitialization.load();
    S.ClientEnabled = CallOr(InstanceLinkServices().NETClientIsEnabled, false);
    S.V = CallOr(VisualOutputServices().VisualOutputEnabled, false);
    if (GlobalMehrspurProjektDateiManager)
        S.ClipboardFileExists = GlobalMehrspurProjektDateiManager->CanClearCached(GlobalGetTickCount());
    TGlobalMediaManager* transport = GlobalMediaManager;
    // Read before the test for a project, so position and grid are filled even when the control
    // has none.
    if (transport) {
        S.Status = transport->Status();
        R.PlayPosition = transport->PlayPosition();
        R.GridLength = transport->Grid_Length();
        R.GridOffset = transport->Grid_Offset();
        R.XFineLength = transport->XFine_Length();
        R.YFineMultiplier = transport->YFine_Multiplikator();
        S.EditParametersMode = transport->EditParametersMode();
        // The undo counts come from the project of the transport, while the undo tag and steps
        // further down come from the project of the control. The two need not be the same.
        if (TMehrSpurProjekt* project = transport->MehrSpurProjekt())
            if (TUndo_Manager* undo = project->UndoManager()) {
                S.HasTransportProject = true;
                S.UndoCount = undo->UndoCount();
                S.RedoCount = undo->RedoCount();
            }
    }
    TMehrSpurProjekt* project = Control ? Control->MehrSpurProjektPtr() : nullptr;
    S.N = project != nullptr;
    // Everything below uses Control and project without testing them again.
    if (!S.N) return R;

    // An instance-link client keeps the project locked: the edit-mode rules
    // turn any other mode into the locked one, giving an unprotected project
    // the locked-without-password marker and keeping a stored password.
    if (PinClientLock && S.ClientEnabled && Control->SpurBearbeitungsModus() != SBM_Locked)
        Control->ReapplySpurBearbeitungsModus();
    S.Mode = Control->SpurBearbeitungsModus();
    S.ModeOnHold = Control->FMehrSpurModusOnHold;
    S.L = S.Mode == SBM_Locked;
    // Editable means a project that is neither locked, nor held by a client, nor being loaded or
    // saved. Most of the later questions hang on this value.
    S.E = !S.ClientEnabled && !(transport && transport->IsBusyLoadingOrSaving()) && !S.L;
    R.AreaStart = Control->AreaStart();
    R.AreaStop = Control->AreaStop();
    // An area whose start and end are equal counts as no area.
    S.A = R.AreaStart != R.AreaStop;
    TCommandListmanager* commands = project->CommandListManager();
    // Without an editable project these states stay at their defaults, and with HasFocusedCommand
    // unset the edit panel goes back to its plain caption.
    if (S.E && commands) {
        S.S = commands->SelectedCommandsAvail();
        S.G = commands->CanGroup();
        S.U = commands->CanUnGroup();
        if (TCustomCommand* command = commands->SelectedCommand()) {
            R.HasFocusedCommand = true;
            R.CommandListChangedTag = commands->LastChangedTag();
            R.CommandDescription = command->CommandDescription(false);
            R.CommandStart = command->PossibleStartZeit();
            R.CommandDuration = command->PossibleDauer();
        }
    }
    // Asked for without regard to the editable state. Only a command whose class holds fade values
    // gives a step; for others YFineStep keeps its default.
    if (commands)
        if (TCustomCommand* actual = commands->ActualCommand())
            if (const auto* values = dynamic_cast<const TCustomSubTrackFadeValuesCommandClass*>(&actual->ClassType()))
                R.YFineStep = values->AddValue();
    if (S.E && GlobalMehrspurProjektDateiManager) {
        S.C = GlobalMehrspurProjektDateiManager->CanCopy(project);
        // Pasting needs the clipboard file, looked at above once per run.
        S.P = S.ClipboardFileExists;
    }
    // Gathered for locked projects too; FullRun combines the steps with the editable state before
    // it offers undo or redo.
    if (TUndo_Manager* undo = project->UndoManager()) {
        R.UndoChangedTag = undo->ChangedTag();
        R.HasUndoStep = undo->CanUndo(false);
        R.HasRedoStep = undo->CanRedo(false);
    }
    return R;
}
