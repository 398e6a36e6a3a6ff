#include "project/OpenProjects.h"
#include "project/CommandListKeeper.h"
#include "project/CommandMemory.h"
#include "project/Undo_Manager.h"

#include "foundation/ZEL_Services.h"
#include "project/Datei_SectionItem.h"
#include "project/MacroFile.h"
#include "project/MehrSpurProjekt.h"
#include "project/SearchPath_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "services/FileNotFoundServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

TGlobalMehrspurProjektDateiManager* GlobalMehrspurProjektDateiManager = nullptr;

namespace {

// The open as the user waits for it ends when the windows have drawn what the
// project shows: when the main thread first goes idle behind the open. Idle
// is a wait of cReadyQuietMS in which no event reaches an object; the time
// logged is that of the wait's start. A main thread that is never that quiet
// (a show playing) gets no such line: the watch ends after cReadyGiveUpMS.
// The time is measured on the monotonic clock and rounded to the nearest
// millisecond (the difference of two millisecond ticks is a millisecond off
// at random).
constexpr int cReadyQuietMS = 25;
constexpr int64_t cReadyGiveUpMS = 60000;

class TReadyWatch : public QObject {
public:
    TReadyWatch(QCoreApplication* App, QAbstractEventDispatcher* Dispatcher, const QString& DateiName, int64_t StartMS,
                const QElapsedTimer& Since)
        : QObject(App), FDateiName(DateiName), FStartMS(StartMS), FSince(Since) {
        FQuiet.setSingleShot(true);
        FQuiet.setInterval(cReadyQuietMS);
        connect(&FQuiet, &QTimer::timeout, this, &TReadyWatch::Quiet);
        connect(Dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            if (FDone) return;
            FBlockedMS = GlobalGetTickCount();
            FBlockedNS = FSince.nsecsElapsed();
            if (FBlockedMS - FStartMS > cReadyGiveUpMS) {
                Finish();
                return;
            }
            FEventSeen = false;
            FQuiet.start();
        });
        App->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent*) override {
        if (Watched != &FQuiet) FEventSeen = true;
        return false;
    }

private:
    void Quiet() {
        if (FEventSeen || FDone) return;
        CommandListLog(QStringLiteral("Opening project ready [") + FDateiName + QStringLiteral("] (in ") +
                           Services_PositionToTimeStr((FBlockedNS + 500000) / 1000000 * 10000, true) +
                           QStringLiteral(")"),
                       true);
        Finish();
    }

    void Finish() {
        FDone = true;
        FQuiet.stop();
        parent()->removeEventFilter(this);
        deleteLater();
    }

    QString FDateiName;
    int64_t FStartMS;
    QElapsedTimer FSince;
    int64_t FBlockedMS = 0;
    int64_t FBlockedNS = 0;
    bool FEventSeen = false;
    bool FDone = false;
    QTimer FQuiet;
};

void LogReadyAtFirstIdle(const QString& DateiName, int64_t StartMS, const QElapsedTimer& Since) {
    QAbstractEventDispatcher* Dispatcher = QAbstractEventDispatcher::instance();
    QCoreApplication* App = QCoreApplication::instance();
    if (Dispatcher && App && QThread::currentThread() == App->thread())
        new TReadyWatch(App, Dispatcher, DateiName, StartMS, Since);
}

constexpr int cOpenPlaybackTimeOutMS = 10000;
const QString cPasteUndoText = QStringLiteral("Paste clipboard");

}  // namespace

void CreateGlobalMehrspurProjektDateiManager() {
    if (!GlobalMehrspurProjektDateiManager) GlobalMehrspurProjektDateiManager = new TGlobalMehrspurProjektDateiManager;
}

void FreeGlobalMehrspurProjektDateiManager() {
    delete GlobalMehrspurProjektDateiManager;
    GlobalMehrspurProjektDateiManager = nullptr;
}

TGlobalMehrspurProjektDateiManager::~TGlobalMehrspurProjektDateiManager() {
    ClearClipboard();
    // The projects belong to their tabs, which are closed before the list goes.
    while (TDataFile* Projekt = GetDataFile(0)) Remove(Projekt);
}

bool TGlobalMehrspurProjektDateiManager::HandlesFile(const QString& FileName) {
    return IsProjectFile(FileName, false) || FileHasType(FileName, MacroFileType);
}

TMehrSpurProjekt* TGlobalMehrspurProjektDateiManager::GetProjekt(int Index) {
    return dynamic_cast<TMehrSpurProjekt*>(GetDataFile(Index));
}

TMehrSpurProjekt* TGlobalMehrspurProjektDateiManager::FindProjekt(const QString& DateiName) {
    return dynamic_cast<TMehrSpurProjekt*>(FindDataFile(DateiName));
}

// ---------------------------------------------------------------------------
// Opening a project by name
// ---------------------------------------------------------------------------

TMehrSpurProjekt* TGlobalMehrspurProjektDateiManager::Get_MehrSpurProjektDatei(const QString& DateiName,
                                                                               bool SearchTheFile, bool CreateTheFile,
                                                                               bool SearchZELNETMode,
                                                                               bool* WasOpenedWithThisCall) {
    struct TRekursion {
        std::atomic<int32_t>& Count;
        const bool First;
        explicit TRekursion(std::atomic<int32_t>& C) : Count(C), First(C.fetch_add(1) == 0) {}
        ~TRekursion() { Count.fetch_sub(1); }
    } Rekursion(Get_MehrSpurProjektDatei_Rekursion);
    if (WasOpenedWithThisCall) *WasOpenedWithThisCall = false;
    if (!Rekursion.First || ApplicationIsShuttingDown.load() ||
        CallOr(WindowLayerServices().IsModalDialogShowing, false))
        return nullptr;

    CallIfSet(TransportServices().SetIsProjectLoading, true);
    const int64_t StartMS = GlobalGetTickCount();
    QElapsedTimer Since;
    Since.start();
    // The open comes from the event loop, which has just drawn the windows:
    // the progress window's first steps do not draw them all again, only
    // an open that goes on has them redrawn.
    GlobalRedrawWindowsDrawnNow();
    CommandListLog(QStringLiteral("Opening project [") + DateiName + QStringLiteral("]..."), true);
    ExclusiveCommandAccessCounter_Change(true);
    const bool NETSearchSwitchedOff = !SearchZELNETMode && GlobalSearchPathManager;
    if (NETSearchSwitchedOff) GlobalSearchPathManager->SearchZELNETMode_Disable();
    TMehrSpurProjekt* Result = nullptr;
    bool WasOpened = false;
    try {
        TFileAccessCount FileAccess;
        Result = OpenProjekt(DateiName, SearchTheFile, CreateTheFile, SearchZELNETMode, WasOpened);
    } catch (const std::exception& E) {
        CommandListLog(QStringLiteral("TGlobalMehrspurProjektDateiManager.Get_MehrSpurProjektDatei(") + DateiName +
                           QStringLiteral(") exception: ") + QString::fromLocal8Bit(E.what()),
                       true);
        Result = nullptr;
        WasOpened = false;
    }
    if (NETSearchSwitchedOff) GlobalSearchPathManager->SearchZELNETMode_Enable();
    ExclusiveCommandAccessCounter_Change(false);
    // Files a stopped save left beside the project are named (and the
    // provably redundant ones removed).
    if (Result) ReportLeftoversOfAStoppedSave(Result->ProjektDateiName());
    if (Result) {
        CommandListLog(QStringLiteral("Opening project OK [") + DateiName + QStringLiteral("] (in ") +
                           Services_PositionToTimeStr((GlobalGetTickCount() - StartMS) * 10000, true) +
                           QStringLiteral(")"),
                       true);
        LogReadyAtFirstIdle(DateiName, StartMS, Since);
    } else
        CommandListLog(QStringLiteral("Opening project FAILED [") + DateiName + QStringLiteral("]"), true);
    CallIfSet(TransportServices().SetIsProjectLoading, false);
    if (WasOpenedWithThisCall) *WasOpenedWithThisCall = WasOpened;
    return Result;
}

TMehrSpurProjekt* TGlobalMehrspurProjektDateiManager::OpenProjekt(const QString& DateiName, bool SearchTheFile,
                                                                  bool CreateTheFile, bool SearchZELNETMode,
                                                                  bool& WasOpened) {
    QString Name = DateiName;
    TMehrSpurProjekt* Found = nullptr;
    for (;;) {
        if (GlobalSearchPathManager) GlobalSearchPathManager->SetFirstSearchPath(Name);
        CallIfSet(FileNotFoundServices().ClearCanceledFilesList);
        if (SearchTheFile && !GlobalFileExists(Name) && GlobalSearchPathManager)
            GlobalSearchPathManager->SearchFile(Name, true, false, false, SearchZELNETMode);
        Found = FindProjekt(Name);
        if (Found || !SearchTheFile || GlobalFileExists(Name)) break;
        if (!CallOr(MainWindowServices().MainWindowVisible, false) || !FileNotFoundServices().FileNotFoundDialog ||
            !FileNotFoundServices().FileNotFoundDialog(Name, CreateTheFile, SearchTheFile))
            return nullptr;
        if (!GlobalFileExists(Name)) break;
    }

    // The file's section headers are found while the screen freezes and the
    // tab is made, for the project's first scan over them; so are the memory
    // of its commands (they take about twice the bytes of their text in the
    // file) and their index by GUID made ready (a command takes at least
    // about kFileBytesPerCommand of the file). That memory is asked for once
    // the headers are found: while the system provides its pages, every
    // other thread that maps or touches fresh memory waits for it (the
    // finders, the render thread drawing the frozen picture).
    if (!Found && GlobalFileExists(Name)) {
        constexpr std::size_t kFileBytesPerCommand = 200;
        const std::size_t FileBytes = std::size_t(std::max<qint64>(QFileInfo(Name).size(), 0));
        TSectionItemDatei::BeginFindingHeaders(Name, [FileBytes] {
            command_memory::PrepareFor(FileBytes * 2);
            TGUIDbasedCommandList::PrepareFor(FileBytes / kFileBytesPerCommand);
        });
    }
    const auto HeadersFound = qScopeGuard([] {
        TSectionItemDatei::EndFindingHeaders();
        TGUIDbasedCommandList::ForgetPrepared();
    });
    const bool ShuttingDown = ApplicationIsShuttingDown.load();
    if (!ShuttingDown) CallIfSet(TransportServices().SetStatusStopped);
    // The freeze is asked for here and captured by the render thread while
    // the tab's widgets are made; the tab waits for the capture before it
    // changes what the output shows (unloading the scene's objects).
    CallIfSet(VisualOutputServices().RequestGlobalFreezeScreenIfEnabled);
    // The capture is waited for once the tab is made (or found), and on the
    // way out of an exception.
    bool FreezeWaited = false;
    const auto WaitForFreeze = [&FreezeWaited] {
        if (!std::exchange(FreezeWaited, true)) CallIfSet(VisualOutputServices().WaitForGlobalFreezeScreen);
    };
    const auto FreezeCaptured = qScopeGuard(WaitForFreeze);
    TMehrSpurProjekt* Result = Found;
    const bool Playback = !TransportServices().EnterCriticalSection_Playback ||
                          TransportServices().EnterCriticalSection_Playback(true, cOpenPlaybackTimeOutMS);
    if (Playback) {
        if (!Found) {
            const bool HasTab = MainWindowServices().SelectDatei && MainWindowServices().SelectDatei(Name);
            if (!HasTab && (CreateTheFile || GlobalFileExists(Name))) {
                CallIfSet(MainWindowServices().Sheet_Open, Name);
                WasOpened = true;
            }
            Result = FindProjekt(Name);
            WasOpened = WasOpened && Result;
        }
        WaitForFreeze();
        CallIfSet(TransportServices().LeaveCriticalSection_Playback, true);
    } else {
        WaitForFreeze();
        CommandListLog(QStringLiteral("Opening project [") + Name +
                           QStringLiteral("]: playback section not granted within 10000 ms"),
                       true);
    }
    if (!ShuttingDown) CallIfSet(TransportServices().SetStatusPaused);
    return Result;
}

bool TGlobalMehrspurProjektDateiManager::IsProjectNameOpened(QString& DateiName) {
    const QString Name = GetFileNameOnly(DateiName);
    for (int I = 0; I < GetDataFileCount(); ++I) {
        TDataFile* Projekt = GetDataFile(I);
        if (!Projekt) continue;
        const QString Full = Projekt->DataFileName();
        if (QString::compare(GetFileNameOnly(Full), Name, Qt::CaseInsensitive) == 0) {
            DateiName = Full;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Command clipboard
// ---------------------------------------------------------------------------

bool TGlobalMehrspurProjektDateiManager::CanClear() { return QFileInfo(ClipboardFileName).isFile(); }

bool TGlobalMehrspurProjektDateiManager::CanClearCached(int64_t NowMS, int64_t MaxAgeMS) {
    TClipboardLook& look = FClipboardLook;
    if (!look.Valid || look.FileName != ClipboardFileName || NowMS - look.TimeMS >= MaxAgeMS || NowMS < look.TimeMS) {
        look.Valid = true;
        look.Exists = CanClear();
        look.TimeMS = NowMS;
        look.FileName = ClipboardFileName;
    }
    return look.Exists;
}

void TGlobalMehrspurProjektDateiManager::ClearClipboard() {
    FClipboardLook.Valid = false;
    if (!CanClear()) return;
    TFileAccessCount FileAccess;
    QFile::remove(ClipboardFileName);
}

bool TGlobalMehrspurProjektDateiManager::CanCopy(TMehrSpurProjekt* MehrSpurProjekt) {
    return MehrSpurProjekt && MehrSpurProjekt->CommandListManager()->SelectedCommandsCount() > 0;
}

bool TGlobalMehrspurProjektDateiManager::CanPaste(TMehrSpurProjekt* MehrSpurProjekt) {
    return MehrSpurProjekt && CanClear();
}

bool TGlobalMehrspurProjektDateiManager::CopySelectedCommandsToClipboard(TMehrSpurProjekt* MehrSpurProjekt) {
    if (!CanCopy(MehrSpurProjekt)) return false;
    CommandListLog(QStringLiteral("copying selected commands to clipboard..."), true);
    QDir().mkpath(QFileInfo(ClipboardFileName).absolutePath());
    const bool Result = MehrSpurProjekt->SaveMacro(ClipboardFileName);
    FClipboardLook.Valid = false;
    CommandListLog(QStringLiteral("copying selected commands to clipboard...OK"), true);
    return Result;
}

bool TGlobalMehrspurProjektDateiManager::CutSelectedCommandsToClipboard(TMehrSpurProjekt* MehrSpurProjekt) {
    if (!CopySelectedCommandsToClipboard(MehrSpurProjekt)) return false;
    MehrSpurProjekt->CommandListManager()->DeleteAllSelected(false, true);
    return true;
}

bool TGlobalMehrspurProjektDateiManager::PasteCommandsFromClipboard(TMehrSpurProjekt* MehrSpurProjekt,
                                                                    int64_t Dest_Position, int Dest_Address,
                                                                    TBaseCustomSpurControl* Dest_Track) {
    if (!CanPaste(MehrSpurProjekt)) return false;
    CommandListLog(QStringLiteral("pasting selected commands from clipboard..."), true);
    const bool Result = MehrSpurProjekt->LoadMacro(ClipboardFileName, Dest_Position, Dest_Address, Dest_Track, false,
                                                   CallOr(MainWindowServices().AbsoluteConnectionMode, false));
    // Undoing the paste deletes the selected commands: only a paste that
    // inserted them may record it, else undo would delete what the user had.
    if (Result) {
        TUndo_Manager* Undo = MehrSpurProjekt->UndoManager();
        Undo->Merken(cPasteUndoText, true, true, true);
        Undo->Merken(cPasteUndoText, false, true, false);
    }
    return Result;
}
