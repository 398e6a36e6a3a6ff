#pragma once
// One open project: the document behind one project tab. It owns the
// project's command-list manager and its section/item file, keeps the project
// length, the edit lock and the modified flag, and opens, saves and renames
// the project file with its tracks, commands, length, marked area, edit lock
// and save time.
//
// The multitrack control of the tab (the timeline) owns the tracks and the
// per-project transport settings; the project reaches them through
// IProjektMehrSpurControl, which the control implements. What the project asks
// of the media manager, the windows, the wave mixer and the instance link goes
// through their provider structs in src/services; an unset entry gives the
// neutral answer named with it.
//
// Saving never touches the project file before the new content is complete:
// the section/item writer fills a temporary file and replaces the project file
// in one step; only then are the numbered backups rotated, the previous
// content becoming backup 0. A failed save leaves the project file and its
// backups as they were and the project dirty.

#include "foundation/DataFile.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/Undo_Manager.h"
#include "services/InstanceLinkServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TMehrSpurProjekt;

// --- what the project asks of the timeline --------------------------------------

// One track of a multitrack control, as the project file stores it in its
// "TrackInfos_%d" section.
class IProjektSpurControl {
public:
    virtual ~IProjektSpurControl() = default;
    // The class name stored as "Type" ("TCustomSpurControl", "TWaveSpurControl", ...).
    virtual QString SpurClassName() const = 0;
    // The track's own items of its section.
    virtual void WriteData(TSectionItemDatei& File, const QString& Section) = 0;
    virtual void LoadData(TSectionItemDatei& File, const QString& Section) = 0;
    // The control's edit mode changed (or was set while loading).
    virtual void SpurBearbeitungsModusChanged() = 0;
};

// The per-project transport settings object of a multitrack control.
class IProjektSettingsObject {
public:
    virtual ~IProjektSettingsObject() = default;
    // Writes or reads the settings sections of a project file.
    virtual void SaveValues(TSectionItemDatei& File) = 0;
    virtual void LoadValues(TSectionItemDatei& File) = 0;
    // Makes the settings the media manager's active ones.
    virtual bool Activate(bool Forced) = 0;
    virtual int64_t ProjectLength() const = 0;
    virtual void SetProjectLength(int64_t Value) = 0;
};

// The track header width of a project that stored none (a new one): the
// control track's buttons and its subtrack labels side by side.
constexpr int cFirstTrackHeaderPanelWidth = 330;

// The multitrack control of a project tab, as the project uses it.
class IProjektMehrSpurControl : public TBaseCustomMehrSpurControl {
public:
    virtual IProjektSettingsObject* ProjektSettingsObject() = 0;

    // Tracks by list index (null outside 0..count-1).
    virtual int GetTrackCount() = 0;
    virtual IProjektSpurControl* GetTrack(int Index) = 0;
    // Appends a track of a stored class name; null for an unknown name.
    virtual IProjektSpurControl* CreateAndAddTrack(const QString& SpurClassName) = 0;
    // Appends a track of a class at an address, switched on (new projects).
    virtual void AddTrack(const QString& SpurClassName, int Address) = 0;

    virtual int HeaderPanelWidth() = 0;
    virtual void SetHeaderPanelWidth(int Value) = 0;
    virtual int64_t AreaStart() = 0;
    virtual int64_t AreaStop() = 0;
    virtual void SetAreaStart(int64_t Value) = 0;
    virtual void SetAreaStop(int64_t Value) = 0;

    virtual void SetVisible(bool Value) = 0;
    // Lays the tracks out again (the control's height nudged by one pixel).
    virtual void RelayoutTracks() = 0;
    // Scroll range 0..Length, scroll position and locator 0, all visible.
    virtual void ResetScrollRange(int64_t Length) = 0;
    // Handler of the project's length change: the scroll range follows it.
    virtual void AdjustScrollBar() = 0;
    virtual void CalcSamplesPerPixel() = 0;
    // Takes the media manager's settings into the control and redisplays.
    virtual void CopyFromGMM() = 0;
    // Every track with subtracks recalculates their settings.
    virtual void RecalcSubTrackSettings() = 0;
    // Switches the control to the locked edit mode (SBM_Locked).
    virtual void SetSpurBearbeitungsModus_Locked() = 0;
    // The control is in the locked edit mode (saved with the project).
    virtual bool SpurBearbeitungsModus_Locked() = 0;
};

// Track counts chosen in the new-project dialog.
struct TNewProjectTracks {
    int AnzNewControlTracks = 0;
    int AnzNewWaveTracks = 0;
    int AnzNewMirevoObjectTracks = 0;
};

// Answers of the time-out message box (the program's modal results); an
// unset box answers pmaNone, so every question is then answered "no".
enum TProjektMessageAnswer { pmaNone = 0, pmaOk = 1, pmaCancel = 2, pmaYes = 6, pmaNo = 7 };

// --- the edit lock ---------------------------------------------------------------

// Stored while an instance-link client forces the locked mode: locked without password.
extern const QString EditPasswordLockedWithoutPassword;
// The stored form of a password: the program's salted password hash (the one
// the tools lock uses). Empty stays empty; the locked-without-password value
// and stored hashes, including those older versions wrote, stay as they are.
QString EditPasswordToStoredForm(const QString& Value);
bool EditPasswordIsHashed(const QString& Stored);
// Whether Entered is the password of a stored (hashed) value of either form.
bool EditPasswordMatches(const QString& Stored, const QString& Entered);

// --- the older slideshow importer --------------------------------------------------

// Imports the slideshow file of the older product into a project; it reads
// nothing and answers false.
class TImportOldDiaSchau {
public:
    bool Import(TMehrSpurProjekt* Projekt, const QString& SourceFileName);
};

// --- the project -------------------------------------------------------------------

class TMehrSpurProjekt : public TDataFile, public TCustomMehrSpurProjekt {
public:
    // AOwner: the list of open projects (may be null).
    explicit TMehrSpurProjekt(TDataFileList* AOwner);
    ~TMehrSpurProjekt() override;

    int ProjectID() const { return FProjectID; }
    QString ProjectIDString() const { return QString::number(FProjectID); }
    TCommandListmanager* CommandListManager() const { return FCommandListManager.get(); }
    TSectionItemDatei& ProjektDatei() { return FProjektDatei; }
    TUndo_Manager* UndoManager() const { return FUndoManager.get(); }
    TVersions_Manager* VersionsManager() const { return FVersionsManager.get(); }
    IProjektMehrSpurControl* AttachedControl() const { return FMehrSpurControl; }

    // TCustomMehrSpurProjekt
    TBaseCustomMehrSpurControl* MehrSpurControl() const override { return FMehrSpurControl; }
    QString ProjektDateiName() const override;

    void SetProjektDateiName(const QString& Value);
    const QString& ProjektType() const { return FProjektType; }
    // UTC FILETIME of the last save (100-ns units since 1601-01-01).
    int64_t ProjectLastSaveDateTime() const { return FProjectLastSaveDateTime; }

    int64_t ProjektLength() const { return FProjektLength; }
    // Clamped to 10 s .. CommandPositionLimit, then fitted to the commands.
    void SetProjektLength(int64_t Value);
    // Fits the length to the end of the last command plus 60 s.
    void CheckProjectLength(bool UpdateAnyway);

    bool FileDirty() const { return FFileDirty.load(); }
    // Any thread; off the main thread only the title update is flagged.
    void SetFileDirty(bool Value);

    bool ContainsUnknownCommands() const { return FContainsUnknownCommands; }
    bool IsLoadingCommands() const { return FIsLoadingCommands.load(); }
    bool ZEL_NET_Client_Mode() const { return FZEL_NET_Client_Mode; }
    int NETEdit_BaseLevelEndungsIndex() const { return FNETEdit_BaseLevelEndungsIndex; }
    // The server's base level, taken over by a linked client.
    void SetNETEdit_BaseLevelEndungsIndex(int Value) { FNETEdit_BaseLevelEndungsIndex = Value; }
    bool WithinUndoRestore() const { return FWithinUndoRestore; }

    // The edit lock in stored form (see EditPasswordToStoredForm).
    QString EnableEditPassword;

    // False for a null control; otherwise attaches it.
    bool ConnectToMehrSpurControl(IProjektMehrSpurControl* Control);
    bool OpenProjekt(IProjektMehrSpurControl* Control);
    // False when nothing or not everything reached the project file.
    bool SaveProjekt(IProjektMehrSpurControl* Control);
    // The name the next save uses; no file is moved.
    bool RenameProjekt(const QString& NewProjektDateiName);
    void CloseQuery(bool& CanClose);
    // False while a load or a save runs; otherwise the older slideshow importer's answer.
    bool ImportOldDiaSchau(const QString& SourceFileName);
    // The last open read fewer commands than the file announced, or a cut last
    // line, and the user chose to open it anyway; the next save asks first.
    bool OpenedIncomplete() const { return FOpenedIncomplete; }

    // Binary command snapshots. SaveMode 0: all commands, 1: the edited or
    // selected commands, 2: their GUIDs, to delete them when applied.
    void SaveProjectToBinaryFile(TQMXFileStream& Datei, bool SetDirty, int SaveMode, const QString& InfoStr);
    // Applies a snapshot. Without DoEnterLeaveCommandListAccessEtc (undo
    // restores) the caller has suspended devices and search paths already.
    void LoadProjectFromBinaryFile(TQMXFileStream& Datei, bool DoEnterLeaveCommandListAccessEtc,
                                   const QString& InfoStr);
    int SaveProjectToBinaryFile_GetCommandsCount(int SaveMode);

    // --- macro files (MacroFile.cpp) ---
    // True when the selected commands were written as macro file.
    bool SaveMacro(const QString& AFileName);
    // True when the macro's commands were inserted, selected and moved to
    // DestPosition (and DestAddress on a track of BaseTrack's class).
    bool LoadMacro(const QString& AFileName, int64_t DestPosition, int DestAddress, TBaseCustomSpurControl* BaseTrack,
                   bool AutoAdjustDrawOrderOfSelectedCommands, bool CheckConnectionsOfSelectedCommands);

    std::function<void(TMehrSpurProjekt* Sender)> OnFileDirtyChanged;
    std::function<void(TMehrSpurProjekt* Sender)> OnProjektLengthChanged;
    std::function<void(const QString& FileName)> EvProjectSaved;

private:
    void ProjektDatei_IsNewFile();
    void ReadProjekt(IProjektMehrSpurControl* Control);
    bool ReadCommands(const QString& FileName);
    // Tells the user that the file is incomplete; true when the open goes on.
    bool AcceptIncompleteFile(const QString& FileName, int64_t Found, int64_t Announced, bool LastLineCut);
    bool WriteProjekt(IProjektMehrSpurControl* Control, int64_t SaveTime);
    void WriteSections(IProjektMehrSpurControl* Control, int64_t SaveTime);
    void WriteCommands();
    void SaveProjectThumbnail(const QString& FileName);
    bool AskToRead(const QString& Text, const QString& Caption);
    // Shutdown, or ESC confirmed: the open stops between two commands.
    bool LoadingAborted();
    bool DoRenameProjekt(const QString& NewProjektDateiName);
    void DeselectAllCommands();
    std::vector<TCustomCommand*> SnapshotCommands(int SaveMode);
    // The undo manager's events.
    void InstallUndoEvents();
    void UndoMerken(bool SetDirty, bool SaveAsDeleted, TQMXFileStream& Datei, const QString& InfoStr);
    void Undo_RestoreItBegin();
    void Undo_RestoreItEnd();
    void ProjektChangedByUndo();

    int FProjectID;
    std::unique_ptr<TUndo_Manager> FUndoManager;
    std::unique_ptr<TVersions_Manager> FVersionsManager;
    // Set on the main thread while an undo step restores the project; the
    // renderer's threads ask through the transport whether it is loading.
    std::atomic<bool> FWithinUndoRestore{false};
    bool FUndoRestoreCSAccessGranted = false;
    bool FUndoRestoreSearchPathsDisabled = false;
    std::optional<TSuspendCommandUpdates> FUndoRestoreSuspension;
    bool FUndoRestore_mMultiselect = false;
    // The state before the first undoable step is the one in the project
    // file, so undoing every step makes the project clean again.
    bool FUndoBaseIsSaved = true;
    std::unique_ptr<TCommandListmanager> FCommandListManager;
    TSectionItemDatei FProjektDatei;
    QString FProjektType;
    int64_t FProjectLastSaveDateTime = 0;
    int64_t FProjektLength;
    std::atomic<bool> FFileDirty{false};
    // Held while the project file is opened or saved and while a macro loads.
    // Kept recursive: opening a project under it loads its macros (LoadMacro takes it too), and
    // that nesting is not ruled out.
    std::recursive_mutex CS_ProjektDateiAccess;
    bool FContainsUnknownCommands = false;
    std::atomic<bool> FIsLoadingCommands{false};
    bool FZEL_NET_Client_Mode = false;
    int FNETEdit_BaseLevelEndungsIndex = 0;
    IProjektMehrSpurControl* FMehrSpurControl = nullptr;
    // The open that runs created a new project.
    bool FCreatedNewProject = false;
    // Result of the open that runs; cleared by an abort.
    bool FOpenResult = false;
    bool FOpenedIncomplete = false;
};
