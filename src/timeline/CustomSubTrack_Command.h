#pragma once
// The base of every command that lives on a subtrack of a subtrack track: the
// control track's commands directly, the value commands and every command of
// the wave and visual tracks through TCustomSubTrackFadeValuesCommand.
//
// It ties a command class to its subtrack row (the class's subtrack number),
// computes where the command is drawn and hit in that row (also while the row
// is hidden and the command shows as a thin line in the overview strip),
// keeps the StretchToNext option, moves commands between the channel rows of
// a subtrack and offers the hooks of the commands-in-progress edit.
//
// The unit also keeps two small registries: the numbering of a track kind's
// command classes into subtracks and the list of command classes that take
// part in commands-in-progress edits.
//
// Main thread only (painting, hit tests and edits); the command's positions
// are read by the value evaluation on other threads.

#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

class TCustomSubTrackCommand;
class TCustomSubTrackCommandClass;

// The track class of subtrack tracks (the base of the control, wave and
// visual tracks).
extern const TClassRef TCustomSubTracksSpurControl_ClassRef;

// Log source of the subtrack classes.
extern const QString SubTrackLogSource;

// The program's cursor that opens hidden subtracks.
constexpr int CursorOpenSubTracks = -21;

// The frame colours of a command on a subtrack track.
enum TSubTrackCommandColor {
    stcUnSelected,
    stcSelected_Normal,
    stcSelected_DurationZero,
};

// The drawing variables of the command being painted, kept by the track.
struct TSubTrackDrawVars {
    int YTopPixel = 0;
    int YTopInnerPixel = 0;
    int YBottomPixel = 0;
    int YBottomInnerPixel = 0;
    int LengthPixel = 0;
    int StartPixel = 0;
    int EndPixel = 0;
    int HeightPixel = 0;
};

// The geometry of one channel row of a subtrack.
struct TSubTrackRowGeometry {
    int Top = 0;
    int Bottom = 0;
    int Height = 0;
    int InnerTop = 0;
    int InnerBottom = 0;
};

// A subtrack track as its commands use it. The subtrack track control of the
// timeline windows implements it and hands itself out through
// TBaseCustomSpurControl::SubTracksTrack. Subtrack numbers outside the track's
// rows answer the neutral values named.
class TBaseCustomSubTracksSpurControl {
public:
    virtual ~TBaseCustomSubTracksSpurControl() = default;

    // The track as a track control (never null).
    virtual TMouseEditSpurControl* SubTracksMouseTrack() = 0;
    virtual int SubTrackCount() = 0;
    // false / -1 / 0 out of range.
    virtual bool SubTrackVisible(int SubTrack) = 0;
    virtual bool SubTrackFixedHeight(int SubTrack) = 0;
    virtual int SubTrackY(int SubTrack) = 0;
    virtual int SubTrackHeight(int SubTrack) = 0;
    virtual int SubTrackBottom(int SubTrack) = 0;
    virtual int SubTrackChannelCount(int SubTrack) = 0;
    // Sets the channel count in one layout batch that fits the track height.
    virtual void SetSubTrackChannelCount(int SubTrack, int Count) = 0;
    // The channel row under Y when that row belongs to SubTrack and is
    // visible; Default otherwise.
    virtual int CalcChannelNrForSubtrackNrAtY(int Y, int SubTrack, int Default) = 0;
    // The geometry of a channel row (channel -1 or out of range: the whole row).
    virtual TSubTrackRowGeometry CalcCommandYPosVars(int SubTrack, int Channel) = 0;
    // The first command at Point in the track's command lists (shared command
    // access; null when none or the access is refused).
    virtual TCustomCommand* FindAnyCommandAtPos(const QPoint& Point) = 0;
    // Shows the theme group of that subtrack (in one layout batch).
    virtual void ShowSubTrackGroupOfSubTrack(int SubTrack) = 0;
    virtual void BeginSubTrackUpdate() = 0;
    virtual void EndSubTrackUpdate(bool FitTrackHeight) = 0;
    virtual void InvalidateTrackAndHeader() = 0;
    virtual int ClientWidth() = 0;
    virtual void SetTrackHint(const QString& Hint) = 0;
    // The theme colour of a command frame.
    virtual QColor CommandColor(TSubTrackCommandColor Which) = 0;
    // The size of the default grab-handle picture of value handles.
    virtual QSize AnfasserSize() { return QSize(9, 9); }
    // Draws a value handle into Rect: the main one, or a per-value point.
    virtual void DrawAnfasser(QPainter& /*Graphics*/, const QRect& /*Rect*/, bool /*PerValue*/) {}
    // Where the button went down for the running drag (the previous pointer
    // position while the track does not say), and putting the pointer back.
    virtual QPoint MausDownPos() { return SubTracksMouseTrack()->MausPosOld; }
    virtual void SetMausToDownPos() {}

    // The drawing variables of the command being painted.
    TSubTrackDrawVars DrawVars;
    // Stores the row geometry into the drawing variables.
    void CalcYDrawVars(int SubTrack, int Channel);
};

// The subtrack track behind a track control, or null.
TBaseCustomSubTracksSpurControl* SubTracksTrackOf(TBaseCustomSpurControl* SpurControl);

// The neighbour Pos places away from Command in its list (on its channel for
// classes with channels), read without changing anything: null while the
// list waits for its sorting or when the command is not where its index
// says. Safe to call from the evaluating threads.
const TCustomCommand* SubTrackNeighbourForReading(const TCustomCommand* Command, int Pos);

// --- the class object ------------------------------------------------------------

class TCustomSubTrackCommandClass : public TCustomMoveDauerAndStartZeitWithOthersCommandClass {
public:
    QString ClassName() const override;
    const TCustomCommandClass* ClassParent() const override;
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TClassRef& SpurControlClass() const override { return TCustomSubTracksSpurControl_ClassRef; }
    const TCustomCommandClass& CommandClass() const override;
    QString CommandName() const override { return QStringLiteral("Custom-SubTrackAll-command"); }
    int MINAddress() const override { return 0; }

    // The cell that holds the class's subtrack number (null: the class has no
    // subtrack). Each concrete class owns one.
    virtual int* pSubTrackNr() const { return nullptr; }
    // The number in the cell, -1 without cell.
    int SubTrackNr() const override;
    // Writes Number into the cell (when there is one) and answers the class.
    const TCustomSubTrackCommandClass* CalcSubTrackNr(int Number) const;

    virtual int BelongsToSubtrackTheme_ID(int /*GroupMode*/) const { return -1; }
    // One value handle per value instead of one for all.
    virtual bool UseAnfasserPerValue() const { return false; }
    virtual bool PaintsOnFullTrackHeight() const { return false; }
    // The command's row on a track: without a subtrack the whole track.
    virtual bool CommandSubtrack_Visible(TBaseCustomSubTracksSpurControl* Track) const;
    virtual int CommandSubtrack_Top(TBaseCustomSubTracksSpurControl* Track) const;
    virtual int CommandSubtrack_Height(TBaseCustomSubTracksSpurControl* Track) const;
    virtual int CommandSubtrack_Bottom(TBaseCustomSubTracksSpurControl* Track) const;
    virtual int CommandSubtrack_BottomEnhaced(TBaseCustomSubTracksSpurControl* Track) const;
    // Prepares the class's shared data before a commands-in-progress edit.
    // Every class registered with RegisterSubTrackCommandClass gives its own.
    virtual void CiP_CheckBuildBaseData() const {}
};

// --- the command -----------------------------------------------------------------

class TCustomSubTrackCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    explicit TCustomSubTrackCommand(TCustomCommandListmanager* AOwner);
    static const TCustomCommandClass& Class();
    const TCustomSubTrackCommandClass& SubTrackClass() const;

    // The command reaches up to the next command's start (its own flag; the
    // duration rules of TCustomCommand never see it).
    bool StretchToNext() const { return FSubTrackStretchToNext; }
    void SetStretchToNext(bool Value);
    // A stretching command with a next command takes the distance to the
    // next command's start as its duration. True when that changed it.
    bool CheckStretchToNext();
    // The duration the command fades over, computed from the neighbours
    // without changing anything (any thread).
    int64_t StretchedPossibleDauer() const { return FSubTrackStretchToNext ? StretchedToNextDauer() : PossibleDauer(); }

    // --- new operations --------------------------------------------------------
    // Draws the command's contents inside its rectangle (base: nothing).
    virtual void PaintInsideCommand(TBaseCustomSubTracksSpurControl* Track, int Ebene, QPainter& SpurGraph);
    // The mode of the command's value handles under the pointer (base: none).
    virtual TMehrSpurmodus CalcAnfasserMehrSpurModus(TBaseCustomSubTracksSpurControl* Track, int CalculationKind);
    virtual void BuildCommandsInProgressList(TCustomCommand* SuperMasterCommand, TMehrSpurmodus EditMode,
                                             bool UpdateModeState);
    // What an edit of this command in CheckMode means for CheckCommand.
    virtual TCommandsInProgressAction CiP_Calc_cipActionForCommand(TCustomCommand* CheckCommand,
                                                                   TMehrSpurmodus CheckEditMode,
                                                                   int64_t MoveStartPosition, int64_t MoveDauerPosition,
                                                                   int64_t StartMinusPreload, int64_t EndPlusPreload);
    virtual TCommandsInProgressAction Calc_cipActionForCommand(TCustomCommand* CheckCommand,
                                                               TMehrSpurmodus CheckEditMode);
    virtual int Used_Num_Values() const { return 0; }
    virtual QString Used_Value_Names(int /*Index*/) const { return {}; }
    virtual void AdjustVarsAfterPrepareDrawingBasics(TBaseCustomSubTracksSpurControl* Track, int* Top, int* Bottom);

    // --- drawing basics --------------------------------------------------------
    // Start, end and length pixel of the command (after CheckStretchToNext).
    void PositionAndPositionPlusDauerToPixels(TBaseCustomSubTracksSpurControl* Track);
    // Pixels and the row of the command's channel into the track's drawing
    // variables; false when the command is not drawn now.
    bool PrepareDrawingBasics(TBaseCustomSubTracksSpurControl* Track);

    // --- overrides ---------------------------------------------------------------
    int64_t RasterWert() const override { return 1; }
    bool CheckDauer(bool ForcedCheck) override;
    void Paint(TBaseCustomSpurControl* SpurControl, int Ebene, QPainter& SpurGraph) override;
    int GetSubtrack_Y(TBaseCustomSpurControl* SpurControl) override;
    bool IsPosInCommand(TBaseCustomSpurControl* SpurControl, const QPoint& APos, QRect* ExtendsRect,
                        bool CheckWithTolerance) override;
    bool CommandInY(TBaseCustomSpurControl* SpurControl, int Y1, int Y2) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TBaseCustomSpurControl* SpurControl, TScanCommandMode Mode) override;
    bool CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void BinaryWriteData(TQMXFileStream& Datei) override;
    void BinaryReadData(TQMXFileStream& Datei) override;

protected:
    TCustomSubTrackCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);
    // The track of the command's class with a subtrack, or null.
    TBaseCustomSubTracksSpurControl* SubTrackOf(TBaseCustomSpurControl* SpurControl) const;
    QColor FrameColor(TBaseCustomSubTracksSpurControl* Track) const;

private:
    // The distance to the next command's start (the own duration without one).
    int64_t StretchedToNextDauer() const;

    bool FSubTrackStretchToNext = false;
};

// --- registries ----------------------------------------------------------------

// A track kind's subtrack entries: a class, or null for an overview strip.
using TSubTrackClassList = std::vector<const TCustomSubTrackCommandClass*>;

// Each non-null entry of Source gets its index as subtrack number and is
// appended to Dest.
void AssignSubTrackNumbers(const TSubTrackClassList& Source, TSubTrackClassList& Dest);

// Classes that take part in commands-in-progress edits (filled at start-up).
void RegisterSubTrackCommandClass(const TCustomCommandClass* AClass);
const std::vector<const TCustomCommandClass*>& RegisteredSubTrackCommandClasses();

// Before a commands-in-progress edit: notes whether more than one command is
// selected in the manager and whether the selection holds registered classes
// only, then lets every registered subtrack class prepare its data.
void CiP_PrepareRegisteredCommandClasses(TCommandListmanager* Manager);
bool CiP_MoreThanOneCommandSelected();
bool CiP_SelectionOnlyRegisteredClasses();

// The mode of the running commands-in-progress edit (msmIdle: none); set by
// the edit's owner.
TMehrSpurmodus CiP_MehrSpurModus();
void SetCiP_MehrSpurModus(TMehrSpurmodus Value);
