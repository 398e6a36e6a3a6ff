#pragma once
// The base class of every timeline command: identity (the per-project GUID),
// registration with the project's command-list manager, membership in the
// command list of its class and address, group IDs, and the common part of
// the text form (a section of a section/item file) and of the binary form (a
// record of a binary stream).
//
// Positions and durations are 100-ns units. The class-level operations of a
// command class live in its class object (TCustomCommandClass); every command
// carries its class object from construction on.

#include "foundation/Prefetch.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandMemory.h"
#include "project/ProjectServices.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

class TCommandList;
class TCommandListmanager;
class TCommandListForOneChannel;
class TCommandListForAllChannels;
class TCommandsInProgressObject;
class QImage;
class QPainter;
class QRect;
class TQMXFileStream;
class TSectionItemDatei;

// The largest position or duration a command may take (the largest 64-bit
// value divided by 1000).
constexpr int64_t CommandPositionLimit = 9223372036854775;
// One second in positions.
constexpr int64_t CommandPositionsPerSecond = 10000000;

// The mouse-edit modes of the multitrack control.
enum TMehrSpurmodus {
    msmIdle,
    msmClickAction,
    msmMoveLocator,
    msmMoveAreaStart,
    msmMoveAreaStop,
    msmRectangleSelect,
    msmMoveStartZeit,
    msmMoveDauer,
    msmMoveCommand,
    msmScaleCommand,
    msmWRMovePlayFromPosition,
    msmWRMoveFadeIn,
    msmWRMoveFadeOut,
    msmWRMoveVolumeL,
    msmWRMoveVolumeR,
    msmWVMoveLPoints,
    msmWVMoveRPoints,
    msmPCMoveEndHelligkeitAndDauer,
    msmPCMoveEndHelligkeit,
    msmPTMoveSlideNr,
    msmPFMovePeriod,
    msmPFMoveFadeIn,
    msmPFMoveFadeOut,
    msmMirevoChangeValue,
    msmSubtrackShowUsedButHiddenSubTracks,
    msmMirevoObjectLoadObjectMovePreloadTime,
    msmMirevoObjectLoadObject_Adjust_FadeInArea,
    msmMirevoObjectLoadObject_Adjust_FadeOutArea,
    msmMirevoObjectLoadObject_Scale_FadeInArea_Start,
    msmMirevoObjectLoadObject_Scale_FadeInArea_End,
    msmMirevoObjectLoadObject_Scale_FadeoutArea_Start,
    msmMirevoObjectLoadObject_Scale_FadeoutArea_End,
    msmMirevoObjectLoadObject_Move_FadeInArea,
    msmMirevoObjectLoadObject_Move_FadeOutArea,
    msmMirevoObjectLoadObject_Move_StreamingMedia_Audio_FadeIn,
    msmMirevoObjectLoadObject_Move_StreamingMedia_Audio_FadeOut,
    msmMirevoObjectLoadObject_Move_StreamingMedia_PlayfromPosition,
    msmMirevoObjectLoadObject_Move_StreamingMedia_PlaytoPosition,
    msmMirevoObjectLoadObject_Move_StreamingMedia_Playbackrate,
    msmMirevoObjectLoadObject_Move_StreamingMedia_Volume
};

// The neighbours of a command and how far they reach (no previous command:
// 0; no next command: the largest 64-bit value).
struct TCommandCheckPositionData {
    int64_t PrevCommandMaxPos = 0;
    int64_t NextCommandMinPos = 0;
    TCustomCommand* PrevCommand = nullptr;
    TCustomCommand* NextCommand = nullptr;
};

// The context menus of the timeline, which the main window owns. Every track
// and every command names the menu it shows; the constructor of its class
// sets it.
enum TPopupMenuKind : int {
    pmkNone,
    pmkCustomSpur,
    pmkHeaderPanel_CustomSpur,
    pmkWaveSpur,
    pmkHeaderPanel_WaveSpur,
    pmkWaveReferenceCommand,
    pmkWaveVolumeCommand,
    pmkControlSpur,
    pmkHeaderPanel_ControlSpur,
    pmkControlCommand,
    pmkMirevoSpur,
    pmkHeaderPanel_MirevoSpur,
    pmkMirevo_LoadImageCommand,
    pmkMirevo_SetStatusCommand,
};

// --- scaling -------------------------------------------------------------------
// The command-list manager scales the selected commands or the commands being
// edited from an initial area to a current area; each command maps itself.

// How positions outside the initial area are treated by a partial scaling:
// scaled like the rest, moved by the shift of the nearer area edge, or kept.
enum TScalerMode { smScaleAll, smMoveOutside, smIgnoreOutside };
// The current pass: check against neighbours that are not selected, against
// neighbours that are not being edited, or apply.
enum TScalerAction { saCheckSelected, saCheckCommandsInProgress, saScale };

// The manager's scale operation: the initial area, the current area and the
// factor between their lengths.
struct TScalerData {
    int64_t Scaler_AreaStart_Init = 0;
    int64_t Scaler_AreaEnd_Init = 0;
    int64_t Scaler_LengthArea_Init = 1;
    int64_t Scaler_AreaStart = 0;
    int64_t Scaler_AreaEnd = 0;
    int64_t Scaler_LengthArea = 1;
    // The start edge is dragged (the end stays); else the end is dragged.
    bool Scaler_MoveAreaStart = false;
    double Scaler_Factor = 1.0;
    // The last limit check succeeded.
    bool Scaler_FactorOK = false;
};

class TCommandScaler;

// A command's data of one scaling. Creating it stores it in the command and
// links it at the front of the manager's chain; freeing it (by the command or
// by the manager's reset) unlinks it and clears the command's reference.
class TCommandScalerData {
public:
    explicit TCommandScalerData(TCustomCommand* AOwner);
    virtual ~TCommandScalerData();
    TCommandScalerData(const TCommandScalerData&) = delete;
    TCommandScalerData& operator=(const TCommandScalerData&) = delete;
    static TCommandScalerData* Create(TCustomCommand* AOwner) { return new TCommandScalerData(AOwner); }

    TCustomCommand* const Owner;
    TCommandScalerData* Next = nullptr;
    // The command's effective start and end when the scaling began.
    int64_t Init_StartPos = 0;
    int64_t Init_EndPos = 0;
    TCommandCheckPositionData CheckPositionData;

private:
    TCommandScaler* FScaler;
};

// How a command class creates its scale data.
using TCommandScalerDataClass = TCommandScalerData* (*)(TCustomCommand* AOwner);

// The manager's scale operation as its commands use it. The command-list
// manager that runs scalings implements it (and frees the chain of scale data
// before it frees its commands); a manager without it never scales.
class TCommandScaler {
public:
    virtual ~TCommandScaler() = default;
    virtual TScalerMode Scaler_Mode() = 0;
    virtual TScalerAction Scaler_Action() = 0;
    // Only start positions are scaled.
    virtual bool Scaler_ScaleStartZeitOnly() = 0;
    virtual const TScalerData& Scaler_Data() = 0;
    // aPos mapped from the initial to the current area; MovedMosition (when
    // given) tells that it was moved rather than scaled.
    virtual int64_t Scaler_Scale(int64_t aPos, bool DoPartialScale, bool* MovedMosition) = 0;
    // Shrinks the scaling so that CheckPosition (+ OffsetPosition) stays within
    // the command's fixed neighbours and the bounds (-1 = none); false when
    // that failed.
    virtual bool Scaler_CheckPositionForCommand(TCustomCommand* CheckCommand, int64_t CheckPosition,
                                                int64_t InitPosition, bool TrueAdjustScale_FalseAdjustMove,
                                                int64_t OffsetPosition, int64_t MinPosPossible,
                                                int64_t MaxPosPossible) = 0;
    // The chain of the commands' scale data.
    virtual TCommandScalerData* FirstCommandScalerDataObject() = 0;
    virtual void SetFirstCommandScalerDataObject(TCommandScalerData* Data) = 0;
};

// The log routine of the command model: the global log entry with the source
// "ZEL Commandlist manager"; the redraw flag is also set while the program is
// shutting down.
void CommandListLog(const QString& Text, bool AddToLog, bool Redraw = false);
// Logs Text followed by the exception's message, for the log file.
void CommandListLogException(const QString& Text, const std::exception& E);

// Raised when a stored command cannot be read (damaged record, no mixer to
// convert an old file's sample counts).
class ECommandReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --- mouse editing ---------------------------------------------------------------

// Which edits a hit may offer: the start and end handles are the extended
// modes, the move the base modes.
enum TScanCommandMode { ScanAllModi, ScanBaseModi, ScanExtendedmodi };

// The parts of a mode description a call writes, as a set of bits.
enum TGetModeDescriptionLevel { gmdlFirst, gmdlMiddle, gmdlLast };
using TGetModeDescriptionLevels = unsigned;
constexpr TGetModeDescriptionLevels ModeDescriptionLevel(TGetModeDescriptionLevel Level) { return 1u << Level; }

// The program's mouse cursors of the command edits.
constexpr int CursorMoveCommand = 120;
constexpr int CursorMoveStartZeit = 123;
constexpr int CursorMoveDauer = 124;

// A track control with the mouse state of a drag, as commands read and change
// it while they are edited. The timeline's track controls implement it.
// MausKeys holds the button flags of the last mouse message (1 left, 2 right).
class TMouseEditSpurControl : public TBaseCustomSpurControl {
public:
    TMouseEditSpurControl* MouseEditTrack() override { return this; }
    // The pointer now and at the previous mouse event, in track pixels.
    QPoint MausPos;
    QPoint MausPosOld;
    int MausKeys = 0;
    bool MausMoved = false;
    int64_t DeltaX = 0;
    int DeltaY = 0;
    int64_t DeltaX_Total = 0;
    int64_t oldStartZeit = 0;
    int64_t oldDauer = 0;
    // Set by a command whose drag changed values the track does not compare
    // (fades, offsets, volumes): the end of the drag keeps the state after it.
    bool EditChangedCommandValues = false;
    // Distance from the command's start to the point where it was grabbed.
    int64_t MausToCommandXOffset = 0;

    virtual TMehrSpurmodus GetMehrSpurModus() = 0;
    virtual void SetMehrSpurModus(TMehrSpurmodus Value) = 0;
    virtual bool GetMehrSpurModusOnHold() = 0;
    // The delta since the drag began for an edge at BasePos (NewBasePos when
    // not -1), on raster, grid or snapped as the modes say; true when not 0.
    virtual bool CalcDeltaX(TCustomCommand* ACommand, int64_t BasePos, int64_t& DeltaX, int64_t NewBasePos,
                            bool SnapExcludeACommand, bool SnapExcludeSelected, bool SnapExcludeCommandsInProgress) = 0;
    virtual void SetMausPosXToBasePos(int64_t BasePos, bool UseLastPaintValues) = 0;
    virtual void SetDefaultCursor(int Value) = 0;
    virtual int ClientHeight() = 0;
};

// The shared track images commands draw over themselves: one per in-progress
// action (by its number) and the selection marker. The timeline sets them
// when it builds its painting resources; an unset image is not drawn.
constexpr int CommandInProgressActionImageCount = 5;
void SetCommandInProgressActionImage(int Action, const QImage& Image);
void SetCommandSelectionMarkerImage(const QImage& Image);

// --- parameter trees of the command editors --------------------------------------

// A node of an editor's parameter tree, and the in-cell editors of the command
// editors; commands only pass them on.
struct TVirtualNode;
class TQMXCommand_InTreeEditorLink;
class TQMX_InTreeEditorLink_TMouseUpDownEdit;
class TQMX_InTreeEditorLink_TColorDialog;

// The data of one node of a command's parameter tree (the root node: Level -1,
// ParameterIndex -2).
struct TVirtualTreeNodeData_Command_InTreeEditor {
    TCustomCommand* Command = nullptr;
    int Level = 0;
    int NodeNr = 0;
    int ParameterArrayIndex = 0;
    int ParameterIndex = 0;
    int ParameterCount = 0;
};

// An editor's parameter tree as a command fills and repaints it.
class TCommandParameterTree {
public:
    virtual ~TCommandParameterTree() = default;
    // Adds a child of Parent (null: top level) that keeps Data; answers the node.
    virtual TVirtualNode* AddChild(TVirtualNode* Parent,
                                   std::unique_ptr<TVirtualTreeNodeData_Command_InTreeEditor> Data) = 0;
    // Null where there is none.
    virtual TVirtualNode* NodeParent(TVirtualNode* Node) = 0;
    virtual TVirtualNode* PrevSibling(TVirtualNode* Node) = 0;
    virtual TVirtualNode* NextSibling(TVirtualNode* Node) = 0;
    virtual void InvalidateNode(TVirtualNode* Node) = 0;
};

// The cell-text request of a parameter tree.
struct TVSTGetCellTextEventArgs {
    TVirtualNode* Node = nullptr;
    // The node's data, when the tree asking has it at hand.
    TVirtualTreeNodeData_Command_InTreeEditor* NodeData = nullptr;
    int Column = 0;
    QString CellText;
};

// The class object of TCustomCommand: its name, its parent, how to create an
// instance, and the class-level operations. A command class derives its class
// object from its parent's and overrides what it answers differently.
class TCustomCommandClass {
public:
    virtual ~TCustomCommandClass() = default;

    virtual QString ClassName() const;
    virtual const TCustomCommandClass* ClassParent() const;
    bool InheritsFrom(const TCustomCommandClass& AClass) const;
    // A new command of this class, registered with AOwner when given.
    virtual TCustomCommand* Create(TCustomCommandListmanager* AOwner) const;

    // Snapping may use the command's own edges.
    virtual bool CanSnapToItself() const { return false; }
    // The track control class that shows the command.
    virtual const TClassRef& SpurControlClass() const { return TCustomSpurControl_ClassRef; }
    virtual bool CommandType_AlwaysStretchToNext() const { return false; }
    virtual bool CommandType_AlwaysFadeFromPrev() const { return false; }
    // The device class that evaluates the command.
    virtual const TClassRef& DeviceControlClass() const { return TCustom_Device_ClassRef; }
    // The class sorts its commands by channel; highest channel (0 = no limit).
    virtual bool UsesChannels() const { return false; }
    virtual int Num_Channels_MAX() const { return 0; }
    virtual int SubTrackNr() const { return -1; }
    virtual int MINAddress() const { return 0; }
    virtual int MAXAddress() const { return 0; }
    // The duration cannot be edited (it is always 0).
    virtual bool Dauer_IsFixed() const { return false; }
    // The class under which the command is kept in lists.
    virtual const TCustomCommandClass& CommandClass() const;
    virtual const TCustomCommandClass& PaintAfterPaintCommandClass() const;
    // The family of commands moved and stretched together.
    virtual const TCustomCommandClass& MoveDauerAndStartZeitCommandClass() const { return CommandClass(); }
    virtual QString CommandName() const { return QStringLiteral("CustomCommand"); }
    virtual QString CommandSpurTypInfo() const { return QStringLiteral("Custom-track"); }
    // Highest and lowest drawing layer.
    virtual int ZeichenEbenen() const { return 0; }
    virtual int ZeichenEbenenMin() const { return 0; }
    // The class type ID stored in files.
    virtual int CommandClass_GUID() const { return -1; }
    // The class whose parameters can be copied into this one (null: none).
    virtual const TCustomCommandClass* CompatibleParamsCommandClass() const { return nullptr; }
    // Neighbours may overlap.
    virtual bool CanCrossfade() const { return false; }
    // The scale data the class's commands keep.
    virtual TCommandScalerDataClass CommandScalerDataClass() const { return &TCommandScalerData::Create; }
    // False when the commands must not be scaled partially.
    virtual bool CommandScalesPartial() const { return true; }
    // Parameter tree: the number of nodes of a level under a parent, and the
    // parameters of one of them (false: not filled).
    virtual int InTreeEditor_NodeCount(int /*Level*/, TVirtualNode* /*BaseNode*/) const { return 0; }
    virtual bool InTreeEditor_SetNodeDataParameters_ForNodeAtLevel(
        int /*Level*/, int /*NodeNr*/, TVirtualTreeNodeData_Command_InTreeEditor& /*NodeData*/,
        TVirtualNode* /*ParentNode*/) const {
        return false;
    }
};

// Commands created and loaded one after the other by the calling thread for
// one manager (a project's read, holding the command access): the marks
// their creation and setters leave with the manager (the rebuild of the
// lists, the count, the addresses, the selected areas, the lists' check and
// the multitrack control's ASC marks) are gathered and left once, when the
// run is flushed or ends, instead of a call for each. Nothing may look at
// these marks between a flush and the command it is to follow: the reader
// flushes before anything else runs (a question, the key state). A run
// inside another one of the same thread gathers for its own manager only;
// meanwhile the commands of any other manager leave their marks at once.
class TCommandLoadRun {
public:
    explicit TCommandLoadRun(TCustomCommandListmanager& Manager);
    ~TCommandLoadRun();
    TCommandLoadRun(const TCommandLoadRun&) = delete;
    TCommandLoadRun& operator=(const TCommandLoadRun&) = delete;
    // Leaves the marks gathered so far with the manager.
    void Flush();

private:
    friend class TCustomCommand;
    TCustomCommandListmanager& FManager;
    TCommandLoadRun* FOuter;
    // One bit for each TCommandListmanagerNeeds, kASCsBit for the control's
    // ASC marks and kCheckingUnlessRecalcAllBit for the lists' check, left
    // unless the lists are being recalculated all (as a command in no list
    // leaves it).
    uint32_t FNeeds = 0;
    static constexpr uint32_t kASCsBit = uint32_t(1) << 31;
    static constexpr uint32_t kCheckingUnlessRecalcAllBit = uint32_t(1) << 30;
};

class TCustomCommand {
public:
    // With an owner the command registers itself (identity, chain) and the
    // manager owns it from then on. Free-standing without an owner: no GUID,
    // no list, no locks; such a command only carries values.
    // Construction and destruction run the base forms of CommandGUIDChanged
    // and DeleteCommand; a subclass releases its own resources itself.
    explicit TCustomCommand(TCustomCommandListmanager* AOwner);
    virtual ~TCustomCommand();
    TCustomCommand(const TCustomCommand&) = delete;
    TCustomCommand& operator=(const TCustomCommand&) = delete;

    // Commands of every class live in the commands' own pool
    // (project/CommandMemory.h); a class aligned more widely than 16 bytes
    // takes the general allocator's aligned form.
    static void* operator new(std::size_t Bytes) { return command_memory::Allocate(Bytes); }
    static void operator delete(void* Block, std::size_t Bytes) noexcept { command_memory::Release(Block, Bytes); }
    static void* operator new(std::size_t Bytes, std::align_val_t Alignment) {
        return ::operator new(Bytes, Alignment);
    }
    static void operator delete(void* Block, std::size_t, std::align_val_t Alignment) noexcept {
        ::operator delete(Block, Alignment);
    }

    static const TCustomCommandClass& Class();
    const TCustomCommandClass& ClassType() const { return *FClassType; }
    // The context menu of the command (pmkNone: the track's menu is shown).
    TPopupMenuKind PopupMenuKind = pmkNone;

    // --- identity and membership -----------------------------------------
    // Gives the command an identity, resolving clashes in the GUID index.
    void SetCommandGUID(int aCommandGUID, bool Forced);
    int CommandGUID() const { return FCommandGUID; }
    // Raises the manager's next free GUID to this command's GUID.
    virtual void CommandGUIDChanged();
    // Marks the command deleted and takes it off the timeline; it stays
    // allocated (and in the chain and the GUID index) until the manager frees it.
    virtual void DeleteCommand();
    bool CommandDeleted() const { return FCommandDeleted; }
    // The list of the command's class and address, attaching the command when
    // its class or address changed.
    TCommandList* GetParentCommandList();
    // The same for a walk over many commands: Last is the list the walk's
    // command before got (null at first), taken without the manager's
    // lookup when it is this command's list as well, and set to the list
    // this command got. The neighbours in a project's chain mostly share
    // their list.
    TCommandList* GetParentCommandList(TCommandList*& Last);
    TCommandList* ParentCommandList() const { return FParentCommandList; }
    TCustomCommandListmanager* ParentCommandListManager() const { return FParentCommandListManager; }
    TCustomCommand* NextUniqueCommandPtr() const { return FNextUniqueCommandPtr; }
    TCustomCommand* PrevUniqueCommandPtr() const { return FPrevUniqueCommandPtr; }
    int CommandList_Index() const { return FCommandList_Index; }
    int ChannelbasedCommandList_Index() const { return FChannelbasedCommandList_Index; }
    bool IsFirstCommandOfAddressAndChannel() const;
    bool IsLastCommandOfAddressAndChannel() const;
    // The command Pos places after this one in its list (-1 the previous, +1
    // the next), on its channel unless IgnoreChannelsMode.
    TCustomCommand* CommandAtRelativePos(int Pos, bool IgnoreChannelsMode);

    TCommandsInProgressObject* CommandInProgressObject() const { return FCommandInProgressObject; }
    void SetCommandInProgressObject(TCommandsInProgressObject* Value) { FCommandInProgressObject = Value; }

    // --- group IDs (the last one is the top group) --------------------------
    void AddGroupID(int ID);
    void RemoveGroupID(int ID);
    bool RemoveAllGroupIDs();
    int TopGroupID() const;
    int GetGroupID(int Index) const;
    void SetGroupID(int Index, int Wert);
    int GroupIDCount() const { return static_cast<int>(FGroupIDs.size()); }

    // --- values ---------------------------------------------------------------
    virtual QString GetComment() const { return FComment; }
    // A temporary (a text read from a file) is moved in.
    void SetComment(QString Value);
    bool Selected() const { return FSelected; }
    // Forwards to the manager's Select or UnSelect.
    void SetSelected(bool Value);
    bool StretchToNext() const { return FStretchToNext; }
    void SetStretchToNext(bool Value) { FStretchToNext = Value; }

    int64_t StartZeit() const { return FStartZeit; }
    int64_t PossibleStartZeit() const { return FPossibleStartZeit; }
    int64_t Dauer() const { return FDauer; }
    int64_t PossibleDauer() const { return FPossibleDauer; }
    int64_t EndZeit() const { return FEndZeit; }
    int Address() const { return FAddress; }
    int ChannelNr() const { return FChannelNr; }

    // The write accessors. Start and duration are clamped to
    // 0..CommandPositionLimit, addresses wrap within 0..MAXAddress, channels
    // are limited to the class's channels. Start and duration of a
    // free-standing or deleted command stay as they are; derived positions are
    // flagged for the manager's next update pass (a duration is applied at once
    // while the manager's updates are on).
    virtual void SetStartZeit(int64_t Value);
    virtual void SetDauer(int64_t Value);
    virtual void SetAddress(int Value);
    void SetChannelNr(int Value);

    // --- positions among the neighbours ---------------------------------------
    // The editing forms: they apply the change, bring the neighbours up to date
    // and repaint. Setze_StartZeit answers whether the effective start changed,
    // Setze_Dauer false only for deleted commands and fixed-duration classes.
    bool Setze_StartZeit(int64_t nSZ);
    bool Setze_Dauer(int64_t nD);
    void Setze_Address(int nAddress);
    // DoCheckTimes is for the classes that move inner positions.
    virtual bool MoveStartZeit(int64_t Delta, bool DoCheckTimes);
    virtual bool MoveDauer(int64_t Delta);
    // Moves the start and keeps the requested end.
    virtual void MoveStartZeitAndFitDauer(int64_t Delta);
    // After the start moved by Delta with the end kept: classes with inner
    // positions (a media play-from position) adjust them. Nothing here.
    virtual void CheckForAdjustments_After_StartZeitAndFitDauer(int64_t Delta);
    // The requested start and duration become the effective ones; true when
    // that changed one of them.
    bool FitPositionsToPossiblePositions();

    // Position is at or after the effective start and before the next
    // command's start.
    bool PositionInCommandArea(int64_t Position);
    void CalcCheckPositionData(TCommandCheckPositionData& CheckPositionData);

    // Limits of a drag. The delta of a start or duration move is lowered so
    // that the command keeps to its neighbours; DeltaX may be null when only
    // the limit is wanted.
    void CheckDeltaX(TMehrSpurmodus MehrSpurModus, int64_t& DeltaX);
    virtual void CheckDeltaX_MoveStartZeit(int64_t& DeltaX);
    virtual void CheckDeltaX_MoveDauer(int64_t& DeltaX);
    // The earliest effective start the previous command allows (0: no limit).
    virtual int64_t CalcMinPossibleStartZeit(int64_t* DeltaX);
    // The longest effective duration the next command allows (the position
    // limit: no limit).
    virtual int64_t CalcMaxPossibleDauer(int64_t* DeltaX);
    // The allowed delta of a start move that keeps the end.
    int64_t CheckMoveStartZeitAndFitDauer(int64_t DeltaX);
    // Limits an address change of a vertical move to the class's addresses
    // (visual value commands also keep to their objects).
    virtual void CheckMoveAddressDeltaY(int& DeltaY, bool TrueCommandsInProgress_FalseSelected);

    // --- derived positions ----------------------------------------------------
    // Recalculates when forced or flagged; true when the effective duration
    // changed.
    bool CheckRecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer);
    // CheckRecalcCalulatedPositions(false, true) while updates are on and
    // nothing loads.
    bool TryUpdate_Command();
    virtual bool RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer);
    // The duration rules; true when the effective duration changed.
    virtual bool CheckDauer(bool ForcedCheck);
    bool CheckPrevDauer(bool ForcedCheck);
    bool CheckNextDauer(bool ForcedCheck);

    // --- snapping -------------------------------------------------------------
    // Offers the command's edges to a snap search around Source: the answer is
    // the nearest candidate within MinPos..MaxPos that is nearer than
    // BestDistance (which it updates), else Current.
    virtual int64_t FindSnapPosition(int64_t Source, int64_t Current, int64_t MinPos, int64_t MaxPos,
                                     int64_t& BestDistance, TCustomCommand* SourceCommand);
    static int64_t CheckSnapPosition(int64_t Source, int64_t Candidate, int64_t Current, int64_t MinPos, int64_t MaxPos,
                                     int64_t& BestDistance);

    // --- scaling --------------------------------------------------------------
    TCommandScalerData* CommandScalerData() const { return FCommandScalerData; }
    void CommandScalerData_CheckInit(bool UpdateAnyway);
    void CommandScalerData_Release();
    // Takes Data over, freeing a different previous object.
    void AssignCommandScalerData(TCommandScalerData* Data);
    virtual void CommandScalerData_Update();
    void GetScaleStartAndEnd(bool& ScaleStart, bool& ScaleEnd) const;
    virtual void CommandScaler_Scale(bool DoRefresh);
    virtual void CommandScaler_ScaleExecute();
    // The manager's scale operation; null when the manager runs none.
    TCommandScaler* CommandScaler() const;

    // Repaints the command's area between its neighbours on its tracks (in the
    // multitrack control's next idle pass while the lists are being rebuilt).
    // While its list holds refreshes, only noted there.
    virtual void Refresh();
    // Repaints the whole of the command's tracks, the same way.
    void RefreshTrack();

    // --- mouse editing, hit tests, painting ---------------------------------------
    // Paints the command for a drawing layer (base: nothing).
    virtual void Paint(TBaseCustomSpurControl* SpurControl, int Ebene, QPainter& SpurGraph);
    // Draws the in-progress image and the selection marker over the painted command.
    virtual void PaintAfterPaint(TBaseCustomSpurControl* SpurControl, const QRect& PaintRect, QPainter& SpurGraph);
    virtual void InvalidateCommand();
    // The repaint request for threads other than the main thread.
    void RefreshFromThread();

private:
    void RefreshArea(bool WholeTrack);

public:
    virtual int GetSubtrack_Y(TBaseCustomSpurControl* SpurControl);
    virtual QRect Rect_DropTarget(TBaseCustomSpurControl* aSpurControl);
    virtual bool CommandInY(TBaseCustomSpurControl* SpurControl, int Y1, int Y2);
    virtual void IsXInCommandGetMinMax(int64_t& UsedMinPosition, int64_t& UsedMaxPosition);
    // Pixel X lies on the command; MinPos and MaxPos come back as its grip.
    virtual bool IsXInCommand(TBaseCustomSpurControl* SpurControl, int X, int& MinPos, int& MaxPos);
    // On a hit ExtendsRect (when given) becomes the command's rectangle.
    virtual bool IsPosInCommand(TBaseCustomSpurControl* SpurControl, const QPoint& APos, QRect* ExtendsRect,
                                bool CheckWithTolerance);
    // The edit the command offers under the track's pointer (msmIdle: none);
    // a pressed button starts it.
    virtual TMehrSpurmodus CalcCommandMehrSpurModus(TBaseCustomSpurControl* SpurControl, TScanCommandMode Mode);
    // One mouse movement of the track's edit; true when the pointer moved.
    virtual bool CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl);
    // The command may still be given an in-progress action.
    virtual bool CommandInProgressContinue();
    // The status text of a mode (empty for msmIdle).
    virtual QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level);

    // --- parameter tree of the command editors ------------------------------------------
    virtual bool InTreeEditor_AddToTree(TCommandParameterTree* VirtualTree, TVirtualNode* BaseNode);
    virtual bool InTreeEditor_GetCellText(TVSTGetCellTextEventArgs& E);
    virtual void InTreeEditor_PaintText(TVirtualTreeNodeData_Command_InTreeEditor* NodeData,
                                        TCommandParameterTree* Sender, QPainter& TargetCanvas, TVirtualNode* Node,
                                        int Column, QString& Text, QRect& CellRect, bool DefaultDraw);
    virtual void InTreeEditor_BeforeCellPaint(TVirtualTreeNodeData_Command_InTreeEditor* NodeData,
                                              TCommandParameterTree* Sender, QPainter& TargetCanvas, TVirtualNode* Node,
                                              int Column, QString& Text, const QRect& ContentRect);
    virtual void InTreeEditor_AfterCellPaint(TVirtualTreeNodeData_Command_InTreeEditor* NodeData,
                                             TCommandParameterTree* Sender, QPainter& TargetCanvas, TVirtualNode* Node,
                                             int Column, QRect& CellRect);
    // False: the node has no in-cell editor.
    virtual bool InTreeEditor_InitEditorLink(TQMXCommand_InTreeEditorLink*& EditorLink,
                                             TVirtualTreeNodeData_Command_InTreeEditor*& NodeData, bool Edit);
    virtual void InTreeEditor_MouseUpDownEdit_OnChange(TQMX_InTreeEditorLink_TMouseUpDownEdit*& Edit,
                                                       TVirtualTreeNodeData_Command_InTreeEditor*& NodeData);
    virtual void InTreeEditor_ColorDialog_OnChange(TQMX_InTreeEditorLink_TColorDialog*& ColorDialog,
                                                   TVirtualTreeNodeData_Command_InTreeEditor*& NodeData);
    // Repaints the parent and every sibling of BaseNode.
    virtual void InTreeEditor_InvalidateSiblings(TCommandParameterTree* Tree, TVirtualNode* BaseNode);

    virtual int64_t GetMinPosition() const { return FStartZeit; }
    virtual int64_t GetMaxPosition() const { return FMaxPosition; }
    virtual int64_t GetMinPositionMaxPossible() const { return FStartZeit; }
    virtual int64_t GetMaxPositionMinPossible() const { return FEndZeit; }
    int64_t MinPosition() const { return GetMinPosition(); }
    int64_t MaxPosition() const { return GetMaxPosition(); }

    // Raster of the class (1 = none) and a position put on it.
    virtual int64_t RasterWert() const { return 1; }
    virtual int64_t RasterPosition(int64_t APosition) const;

    // Flags the derived positions for recalculation (the command, its list and
    // the manager's list check).
    void NeedsRecalcCalulatedPositions();
    bool NeedsCheckDauer() const { return FNeedsCheckDauer; }
    bool NeedsRecalcCalulatedPositionsFlag() const { return FNeedsRecalcCalulatedPositions; }

    virtual bool CanUseAddress(int AAddress) const;
    // Last tie-break of the list order (base: equal).
    virtual int SortCompareWith(const TCustomCommand* ACommand) const;
    // "CustomCommand #3 @address[2]" (+ " GUID[17]" unless short).
    virtual QString CommandDescription(bool ShortForm) const;

    // --- hooks of the other subsystems (base: nothing) ------------------------
    virtual void IdleAction(int64_t IdleTime);
    // Takes the parameters of the command of its list in force at the play
    // position.
    void LoadActualDataFromLocatorPos();
    // With Also_Dauer the duration of ACommand (1 second without one).
    virtual void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer);
    virtual bool FindReferenceLoadObjectCommand(TCustomCommand*& BaseCommand, int SearchAddress, bool AllowSearch,
                                                bool CheckForHasVisibleDataToDraw, int& AddressDiff,
                                                int& ConnectionDiff, bool& FoundDirect);
    TCustomCommand* ReferenceLoadObjectCommand();
    virtual bool UsedFileNamesToStringList(QStringList& AStringList);
    virtual void UsedFilesWereUpdated();
    virtual bool IsFileUsed(QString& FileName);
    virtual bool StreamingMediaData_Force_CheckForUpdate();
    virtual void UpdateConnections();
    virtual void CheckConnections(int AddressDiff);

    // --- text form --------------------------------------------------------------
    virtual void WriteData(TSectionItemDatei& ZielDatei, const QString& Section);
    // Ask the processor ahead of WriteData for the memory it reads first, so
    // that a writer of many commands does not wait for each in turn: first
    // the object's fields, a few commands later (once they are there) the
    // comment's text and the group IDs. Neither changes anything.
    void PrefetchFields() const { PrefetchBytes(this, sizeof(TCustomCommand)); }
    void PrefetchTexts() const {
        __builtin_prefetch(FComment.constData());
        __builtin_prefetch(FGroupIDs.data());
    }
    // For a pass that asks only CommandDeleted.
    void PrefetchDeletedMark() const { __builtin_prefetch(&FCommandDeleted); }
    // Raises ECommandReadError when the data cannot be taken over.
    virtual void LoadData(TSectionItemDatei& ZielDatei, const QString& Section);
    // The command a stored section describes, or null (unknown class type,
    // address outside the class's range, failed load).
    static TCustomCommand* CreateLoadData(TCustomCommandListmanager* AOwner, TSectionItemDatei& ZielDatei,
                                          const QString& Section);

    // --- binary form ------------------------------------------------------------
    void BinaryWriteCommand(TQMXFileStream& Datei);
    // The command a record describes (an existing command of the same GUID and
    // class is updated in place), or null.
    // Refused (when given) tells a record that was not applied (a damaged or
    // out-of-range record) from one that needed nothing (a deleted command
    // already released).
    static TCustomCommand* BinaryReadCommand(TCustomCommandListmanager* AOwner, TQMXFileStream& Datei,
                                             bool* Refused = nullptr);
    virtual void BinaryWriteData(TQMXFileStream& Datei);
    // Raises ECommandReadError for a damaged record.
    virtual void BinaryReadData(TQMXFileStream& Datei);

protected:
    // Tells the list that this command's times or place changed (see
    // TCommandList::IncLayoutTag); called after the change.
    void IncListLayoutTag();
    // Subclasses pass their class object.
    TCustomCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);

    TCustomCommand* FNextUniqueCommandPtr = nullptr;
    TCustomCommand* FPrevUniqueCommandPtr = nullptr;
    int FCommandGUID = -1;
    int FCommandList_Index = -1;
    int FChannelbasedCommandList_Index = -1;
    std::vector<int> FGroupIDs;
    TCommandsInProgressObject* FCommandInProgressObject = nullptr;
    bool FCommandDeleted = false;
    QString FComment;
    int FAddress = -1;
    bool FSelected = false;
    int64_t FStartZeit = 0;
    int64_t FPossibleStartZeit = 0;
    int64_t FDauer = 0;
    int64_t FPossibleDauer = 0;
    int64_t FEndZeit = 0;
    int64_t FMaxPosition = 0;
    bool FStretchToNext = false;
    TCustomCommandListmanager* FParentCommandListManager = nullptr;
    TCommandList* FParentCommandList = nullptr;
    bool FNeedsCheckDauer = false;
    bool FNeedsRecalcCalulatedPositions = false;
    int FChannelNr = -1;
    TCommandScalerData* FCommandScalerData = nullptr;
    bool CheckRecalcCalulatedPositions_Rekursion = false;
    bool Update_Command_Rekursion = false;

private:
    // Need left with Manager, or gathered by the calling thread's load run for it.
    static void NoteNeeds(TCustomCommandListmanager* Manager, TCommandListmanagerNeeds Need);
    static void NoteContainsASCsNeedsUpdate(TCustomCommandListmanager* Manager);
    // The command's own marks of NeedsRecalcCalulatedPositions, for the walks
    // over a manager's commands that tell the list and the manager once.
    void MarkRecalcCalulatedPositions() {
        FNeedsCheckDauer = true;
        FNeedsRecalcCalulatedPositions = true;
    }
    friend class TCommandScalerData;
    friend class TCommandList;
    friend class TCommandListForOneChannel;
    friend class TCommandListForAllChannels;
    friend class TCommandListmanager;

    // The command sits in the list of its class and address, and that list
    // needs no sorting: its neighbours can be read.
    bool NeighboursReady() const;
    // The previous and next command of the whole list (channels ignored).
    void FlagNeighboursForRecalc();
    void LinkIntoChain();
    void UnlinkFromChain();
    // GetParentCommandList, Known (when not null) the list of the command's
    // class and address if it is that one.
    TCommandList* AttachToParentCommandList(TCommandList* Known);
    void RemoveFromGUIDList();
    void IncListChangedTag();
    void NotifyMultitrackControl();

    const TCustomCommandClass* FClassType;
};

// A command whose selected fellows of its family are moved and stretched with
// it; every subtrack command descends from it.
class TCustomMoveDauerAndStartZeitWithOthersCommandClass : public TCustomCommandClass {
public:
    QString ClassName() const override;
    const TCustomCommandClass* ClassParent() const override;
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& MoveDauerAndStartZeitCommandClass() const override;
};

class TCustomMoveDauerAndStartZeitWithOthersCommand : public TCustomCommand {
public:
    explicit TCustomMoveDauerAndStartZeitWithOthersCommand(TCustomCommandListmanager* AOwner);
    static const TCustomCommandClass& Class();

protected:
    TCustomMoveDauerAndStartZeitWithOthersCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass);
};
