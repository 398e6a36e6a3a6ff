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

#include "ProjectServices.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <vector>

class TCommandList;
class TCommandListmanager;
class TCommandListForOneChannel;
class TCommandListForAllChannels;
class TCommandsInProgressObject;
class TQMXFileStream;
class TSectionItemDatei;

// The largest position or duration a command may take (the largest 64-bit
// value divided by 1000).
constexpr int64_t CommandPositionLimit = 9223372036854775;
// One second in positions.
constexpr int64_t CommandPositionsPerSecond = 10000000;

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

    static const TCustomCommandClass& Class();
    const TCustomCommandClass& ClassType() const { return *FClassType; }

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
    void SetComment(const QString& Value);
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
    // flagged for the manager's next update pass.
    virtual void SetStartZeit(int64_t Value);
    virtual void SetDauer(int64_t Value);
    virtual void SetAddress(int Value);
    void SetChannelNr(int Value);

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
    static TCustomCommand* BinaryReadCommand(TCustomCommandListmanager* AOwner, TQMXFileStream& Datei);
    virtual void BinaryWriteData(TQMXFileStream& Datei);
    // Raises ECommandReadError for a damaged record.
    virtual void BinaryReadData(TQMXFileStream& Datei);

protected:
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

private:
    friend class TCommandList;
    friend class TCommandListForOneChannel;
    friend class TCommandListForAllChannels;
    friend class TCommandListmanager;

    void LinkIntoChain();
    void UnlinkFromChain();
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
