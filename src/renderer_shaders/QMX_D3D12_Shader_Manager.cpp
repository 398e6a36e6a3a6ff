/*
 * Keeps the loaded effect files in a map under their resolved, case-folded names, and runs queued
 * work items one at a time on a thread of its own. A technique request resolves the file name,
 * loads the file on first use and then asks the file for the technique. FItemsCS guards the file
 * map and FItemsListCS the queue, while the device, the paint look-ups and the base pipeline
 * descriptions each have a small lock. Replacing the device or clearing the files first blocks the
 * queue and waits for the worker to go idle, so that no item runs while the files are dropped.
 */
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_Types.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"
#include "renderer_shaders/QMX_D3D12_Shader_File.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>

#include <exception>

// Set by the first manager constructed and cleared only by that same one, so a second manager
// leaves it alone. It does not own the manager.
TQMX_D3D12_Shader_Manager* GlobalShaderManager = nullptr;

namespace {

// Pause before an item that answered E_PENDING is due again; without it the worker would run such
// an item in a tight loop.
constexpr auto cShaderManagerRetryDelay = std::chrono::milliseconds(100);
// How long the queue stays empty after work before the compiler's built-in
// tables are freed: a start-up's compiles come in bursts with short gaps,
// each would otherwise build them again.
constexpr uint32_t cCompilerTablesIdleMs = 2000;

// Repeats the wait until it reports success, so a caller may rely on the event having been set.
// Some other thread has to set it, or this does not return.
void waitForShaderManagerEvent(TQMX_ManualResetEvent& Event) {
    while (!Event.WaitFor(cInfiniteWaitingTime)) {
    }
}

QString shaderManagerExceptionText(const std::exception& E) { return QString::fromLocal8Bit(E.what()); }

}  // namespace

TQMX_D3D12_Shader_Manager_ProcessItem::~TQMX_D3D12_Shader_Manager_ProcessItem() { FIsValidAndEnlisted = false; }

// Gives up the record's share of the item; other holders keep the item alive. SM_ProcessItem is
// null afterwards, so the item's queued flag has to be cleared before this call. The event is
// merely forgotten, as the record does not own it.
void TQMX_D3D12_Shader_Manager_ItemsToProcess_Item::Release() {
    SM_ProcessItem = nullptr;
    SM_ProcessItem_I.reset();
    Event_IsValid_Ptr = nullptr;
    IDString.clear();
}

// File is moved from here, so the raw pointer has to be read first. Members initialise in
// declaration order, which means ShaderFile must stay declared ahead of ShaderFile_I.
TQMX_D3D12_Shader_File_StringListObject::TQMX_D3D12_Shader_File_StringListObject(
    std::shared_ptr<TQMX_D3D12_Shader_File> File)
    : ShaderFile(File.get()), ShaderFile_I(std::move(File)) {}

// Callers may still hold the file through their own shared pointers, so it is marked and cleared
// here instead of waiting for the last holder to let go.
TQMX_D3D12_Shader_File_StringListObject::~TQMX_D3D12_Shader_File_StringListObject() {
    if (ShaderFile) {
        ShaderFile->SetValidAndEnlisted(false);
        ShaderFile->Clear();
    }
    ShaderFile = nullptr;
    ShaderFile_I.reset();
}

// The thread starts in the body, when the members it uses are already constructed.
TQMX_D3D12_Shader_Manager::TQMX_D3D12_Shader_Manager() {
    if (!GlobalShaderManager) GlobalShaderManager = this;
    FThread = std::thread([this] { Execute(); });
}

// Stops the worker in two rounds: the first waits until the queue is empty, the second ends the
// loop and joins the thread. Only then are the remaining records and files released.
TQMX_D3D12_Shader_Manager::~TQMX_D3D12_Shader_Manager() {
    Shaders_Clear();
    // Nothing is queued any more while the manager goes.
    FItemsProcessingBlocked = true;
    FNoItemsToExecuteEvent.Reset();
    FHasItemsToExecuteEvent.Set();
    FWakeEvent.Set();
    waitForShaderManagerEvent(FNoItemsToExecuteEvent);
    // The reset has to come before FTerminated is set. The other way round, the worker could
    // signal its end first, the reset would wipe that signal and the wait below would hang.
    FExecuteFinishedEvent.Reset();
    FTerminated = true;
    FHasItemsToExecuteEvent.Set();
    FWakeEvent.Set();
    waitForShaderManagerEvent(FExecuteFinishedEvent);
    if (FThread.joinable()) FThread.join();
    {
        std::lock_guard<std::recursive_mutex> guard(FItemsListCS);
        dropQueuedRecords();
    }
    clearFileList();
    if (GlobalShaderManager == this) GlobalShaderManager = nullptr;
}

bool TQMX_D3D12_Shader_Manager::Lock(uint32_t WaitingTime) { return FItemsCS.Enter(WaitingTime); }

void TQMX_D3D12_Shader_Manager::Unlock() { FItemsCS.Leave(); }

QString QMX_ProgramShaderFolder() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ZEL Shaders"));
}

// A bare name is looked up as given, then in the data folder, then in the program folder, so a
// file in the data folder overrides one of the same name shipped with the program. A name with a
// slash or backslash is returned untouched. When nothing is found the data folder path comes back,
// so callers still have to check that the file exists.
QString QMX_ResolveShaderFileName(const QString& FileName) {
    if (FileName.isEmpty() || GlobalFileExists(FileName) || FileName.contains(u'\\') || FileName.contains(u'/'))
        return FileName;
    const QString inData = Path_Shaders.isEmpty() ? QString() : Path_Shaders + u'/' + FileName;
    if (!inData.isEmpty() && GlobalFileExists(inData)) return inData;
    const QString inProgram = QDir(QMX_ProgramShaderFolder()).filePath(FileName);
    if (GlobalFileExists(inProgram)) return inProgram;
    return inData.isEmpty() ? FileName : inData;
}

namespace {

QString resolveShaderFileName(const QString& FileName) { return QMX_ResolveShaderFileName(FileName); }

// Spellings that differ only in case share one entry. Look-ups in FShaderFilesList must build
// their key here from the resolved name, or they miss entries.
QString shaderFileKey(const QString& FileName) { return FileName.toCaseFolded(); }

}  // namespace

// Returns the listed file, loading it on first use. Null comes back for an empty name, for a file
// that is not on disk, and for the call that notices a change on disk and drops the entry.
std::shared_ptr<TQMX_D3D12_Shader_File> TQMX_D3D12_Shader_Manager::GetShaderFile(const QString& FileName,
                                                                                 bool CheckForFileChanged) {
    if (FileName.isEmpty()) return nullptr;
    const TQMXWriteAccessGuard write(FItemsCS);
    std::shared_ptr<TQMX_D3D12_Shader_File> result;
    const QString name = resolveShaderFileName(FileName);
    const QString key = shaderFileKey(name);
    if (GlobalFileExists(name)) {
        TFileEntry& entry = FShaderFilesList[key];
        if (!entry.Object) {
            entry.FileName = name;
            auto file = std::make_shared<TQMX_D3D12_Shader_File>(this, name);
            entry.Object = std::make_unique<TQMX_D3D12_Shader_File_StringListObject>(file);
            file->SetWithinGetShaderFile(true);
            // The guard clears the flag even when Prepare throws.
            auto within = qScopeGuard([&file] { file->SetWithinGetShaderFile(false); });
            file->Prepare();
            result = file;
        } else if (CheckForFileChanged && entry.Object->ShaderFile->CheckForFileChanged()) {
            // The owner record lets the old object go: it is marked not valid
            // and cleared; the next look-up loads the file anew.
            FShaderFilesList.erase(key);
        } else {
            result = entry.Object->ShaderFile_I;
        }
    } else {
        // A file that vanished from disk also loses its entry, which clears the loaded object.
        FShaderFilesList.erase(key);
    }
    if (!result)
        RendererHintText(QStringLiteral("TQMX_D3D12_Shader_Manager.GetShaderFile(Filename: ") + FileName +
                         QStringLiteral(") FAILED: File not found"));
    return result;
}

std::shared_ptr<TQMX_D3D12_Shader_Technique> TQMX_D3D12_Shader_Manager::GetShaderTechnique(const QString& FileName,
                                                                                           const QString& TechniqueName,
                                                                                           uint32_t WaitingTime) {
    // The time limit applies here and again inside the file's own look-up, so the two waits can
    // add up; GetShaderFile takes its write lock without this limit. That write lock is requested
    // while the read lock is held, so FItemsCS must allow a reader to go on to writing.
    const TQMXReadAccessGuard read(FItemsCS, WaitingTime);
    if (!read) return nullptr;
    const auto file = GetShaderFile(FileName, false);
    return file ? file->GetShaderTechnique(TechniqueName, WaitingTime) : nullptr;
}

bool TQMX_D3D12_Shader_Manager::CheckGetShaderFileTechnique(
    std::shared_ptr<TQMX_D3D12_Shader_Technique>& ShaderTechnique, const QString& FileName,
    const QString& TechniqueName) {
    ShaderTechnique = GetShaderTechnique(FileName, TechniqueName, cInfiniteWaitingTime);
    return ShaderTechnique != nullptr;
}

// Index counts in key order and shifts as files come and go. An index past the end gives null, so
// a loop over an earlier count survives a file being removed meanwhile.
std::shared_ptr<TQMX_D3D12_Shader_File> TQMX_D3D12_Shader_Manager::GetShaderFileNr(int Index) {
    const TQMXReadAccessGuard read(FItemsCS);
    if (!read) return nullptr;
    std::shared_ptr<TQMX_D3D12_Shader_File> result;
    if (Index >= 0 && Index < int(FShaderFilesList.size())) {
        auto it = FShaderFilesList.begin();
        std::advance(it, Index);
        if (it->second.Object) result = it->second.Object->ShaderFile_I;
    }
    return result;
}

int TQMX_D3D12_Shader_Manager::GetShaderFilesCount() {
    const TQMXReadAccessGuard read(FItemsCS);
    return read ? int(FShaderFilesList.size()) : 0;
}

bool TQMX_D3D12_Shader_Manager::CheckForShaderFileChangedAndRecompile(const QString& FileName) {
    bool result = false;
    const TQMXReadAccessGuard read(FItemsCS);
    if (!read) return false;
    try {
        const QString name = resolveShaderFileName(FileName);
        if (!FileName.isEmpty() && GlobalFileExists(name)) {
            const auto file = GetShaderFile(name, true);
            if (file && file->CheckForFileChangedFlag()) {
                file->ClearCheckForFileChangedFlag();
                // The change was noticed after the file was loaded (by the
                // check a technique runs after compiling), so what its
                // techniques compiled may be older than the files: the object
                // is dropped and the next look-up loads and compiles it anew.
                {
                    const TQMXWriteAccessGuard write(FItemsCS);
                    const auto entry = FShaderFilesList.find(shaderFileKey(name));
                    // Erases the entry only if it still holds the object that was examined; a
                    // newer object under the same key stays. The local shared pointer keeps the
                    // examined object alive through the erase.
                    if (entry != FShaderFilesList.end() && entry->second.Object &&
                        entry->second.Object->ShaderFile == file.get())
                        FShaderFilesList.erase(entry);
                }
                result = true;
            }
        }
    } catch (const std::exception& e) {
        RendererHintText(QStringLiteral("TQMX_D3D12_Shader_Manager.CheckForShaderFileChangedAndRecompile(") + FileName +
                         QStringLiteral(") exception: ") + shaderManagerExceptionText(e));
        result = false;
    }
    return result;
}

// E_NOINTERFACE means an empty name or a file that did not load, E_INVALIDARG a name that is no
// effect file or is not on disk, and S_FALSE that the lock was not obtained or an exception was
// caught. Other answers come from the file, which is loaded here if necessary.
HRESULT TQMX_D3D12_Shader_Manager::CheckForShaderFileHasCompileError(const QString& FileName,
                                                                     const QString& TechniqueName) {
    if (FileName.isEmpty()) return E_NOINTERFACE;
    HRESULT result = S_FALSE;
    const TQMXReadAccessGuard read(FItemsCS);
    if (!read) return result;
    try {
        const QString name = resolveShaderFileName(FileName);
        if (!IsEffectShaderFile(name) || !GlobalFileExists(name)) {
            result = E_INVALIDARG;
        } else {
            const auto file = GetShaderFile(name, false);
            result = file ? file->CheckForShaderFileHasCompileError(TechniqueName) : E_NOINTERFACE;
        }
    } catch (const std::exception& e) {
        RendererHintText(QStringLiteral("TQMX_D3D12_Shader_Manager.CheckForShaderFileHasCompileError(") + FileName +
                         QStringLiteral(") exception: ") + shaderManagerExceptionText(e));
    }
    return result;
}

// The variant for callers that must not be held up: it asks for the list lock with zero waiting
// time and answers S_FALSE when that is busy. It does not load anything, so a usable file that is
// not in the list yet counts as S_OK. The shared pointer is copied out, so the file is questioned
// after the list lock is released.
HRESULT TQMX_D3D12_Shader_Manager::TryCheckForShaderFileHasCompileError(const QString& FileName,
                                                                        const QString& TechniqueName) {
    if (FileName.isEmpty()) return E_NOINTERFACE;
    QString name;
    if (!PaintFileLookup(FileName, name)) return E_INVALIDARG;
    std::shared_ptr<TQMX_D3D12_Shader_File> file;
    {
        const TQMXReadAccessGuard read(FItemsCS, 0);
        if (!read) return S_FALSE;
        const auto entry = FShaderFilesList.find(shaderFileKey(name));
        if (entry != FShaderFilesList.end() && entry->second.Object) file = entry->second.Object->ShaderFile_I;
    }
    return file ? file->CheckForShaderFileHasCompileError(TechniqueName, 0) : S_OK;
}

// Remembers the disk checks per name as the caller wrote it, so a file that appears or disappears
// is noticed only once the entry has reached PaintFileLookupAge. Resolved is filled in even when
// the result is false.
bool TQMX_D3D12_Shader_Manager::PaintFileLookup(const QString& FileName, QString& Resolved) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(FPaintLookupsLock);
    auto found = FPaintLookups.find(FileName);
    if (found == FPaintLookups.end() || now - found->second.Checked >= PaintFileLookupAge) {
        // Names of commands that came and went are not kept for ever.
        if (found == FPaintLookups.end() && FPaintLookups.size() >= 256) FPaintLookups.clear();
        TPaintLookup& lookup = FPaintLookups[FileName];
        lookup.Resolved = resolveShaderFileName(FileName);
        lookup.Usable = IsEffectShaderFile(lookup.Resolved) && GlobalFileExists(lookup.Resolved);
        lookup.Checked = now;
        // Searched again because the old iterator may be the end position or may have been
        // invalidated by the clear.
        found = FPaintLookups.find(FileName);
    }
    Resolved = found->second.Resolved;
    return found->second.Usable;
}

// Queues an item once; false means it was refused because it is null, already queued or running,
// or processing is blocked. The record shares ownership of the item, but Event is a plain pointer
// and has to stay valid until the record is gone.
bool TQMX_D3D12_Shader_Manager::ItemsToProcess_Add(const IQMX_D3D12_Shader_Manager_ProcessItem& Item,
                                                   TQMX_ManualResetEvent* Event) {
    if (FItemsProcessingBlocked || !Item || Item->FIsAddedToItemsToProcess) return false;
    std::lock_guard<std::recursive_mutex> guard(FItemsListCS);
    // The check is repeated under the lock, since a block may have begun after the first one.
    if (FItemsProcessingBlocked) return false;
    // The exchange lets only one of several simultaneous calls claim the item.
    if (Item->FIsAddedToItemsToProcess.exchange(true)) return false;
    auto record = std::make_unique<TQMX_D3D12_Shader_Manager_ItemsToProcess_Item>();
    // The key is the item's address in 16 hexadecimal digits, so 0x1F40 becomes
    // "0000000000001F40". Padding makes text order equal address order, and therefore items do not
    // run in the order they were added.
    record->IDString = QStringLiteral("%1").arg(quintptr(Item.get()), 16, 16, QLatin1Char('0')).toUpper();
    record->SM_ProcessItem = Item.get();
    record->SM_ProcessItem_I = Item;
    record->Event_IsValid_Ptr = Event;
    try {
        if (FItemsToExecuteList.count(record->IDString)) {
            record->Release();
            return true;
        }
        const QString key = record->IDString;
        FItemsToExecuteList.emplace(key, std::move(record));
    } catch (const std::exception&) {
        // Takes the claim back, otherwise the item could never be queued again.
        Item->FIsAddedToItemsToProcess = false;
        return false;
    }
    // The first event ends the worker's idle wait, the second cuts short a sleep until the next
    // retry.
    FHasItemsToExecuteEvent.Set();
    FWakeEvent.Set();
    return true;
}

// The flag goes up before the wait, so new items are refused while the worker discards the queue.
// It is a flag and not a count: a single unblock ends the block however often it was set.
void TQMX_D3D12_Shader_Manager::ItemsProcessing_Block() {
    FItemsProcessingBlocked = true;
    WaitForNoItemsToExecute();
}

void TQMX_D3D12_Shader_Manager::ItemsProcessing_Unblock() { FItemsProcessingBlocked = false; }

// The worker returns at once, since it would be waiting for itself. For other threads the event is
// reset before the worker is woken, so the wait ends on a pass that found the queue empty. Unless
// processing is blocked, an item that keeps answering E_PENDING keeps this waiting.
void TQMX_D3D12_Shader_Manager::WaitForNoItemsToExecute() {
    if (OnManagerThread()) return;
    FNoItemsToExecuteEvent.Reset();
    FHasItemsToExecuteEvent.Set();
    FWakeEvent.Set();
    waitForShaderManagerEvent(FNoItemsToExecuteEvent);
}

int TQMX_D3D12_Shader_Manager::IncChangedTAG() { return ++FChangedTAG; }

int TQMX_D3D12_Shader_Manager::ItemsToExecuteCount() {
    std::lock_guard<std::recursive_mutex> guard(FItemsListCS);
    return int(FItemsToExecuteList.size());
}

// Call with FItemsListCS held. The events of dropped records are not set.
void TQMX_D3D12_Shader_Manager::dropQueuedRecords() {
    // A dropped item may be queued again once processing goes on.
    for (auto& [key, record] : FItemsToExecuteList) {
        if (record->SM_ProcessItem) record->SM_ProcessItem->FIsAddedToItemsToProcess = false;
        record->Release();
    }
    FItemsToExecuteList.clear();
}

void TQMX_D3D12_Shader_Manager::clearFileList() {
    std::map<QString, TFileEntry> files;
    // The files are destroyed out of a local map, so code that runs during their destruction finds
    // the member list already empty.
    files.swap(FShaderFilesList);
    files.clear();
}

// The worker loop. A pass takes at most one due item, runs it with the queue unlocked and then
// either finishes it or puts it back for a retry. An empty queue or a list of items that are not
// yet due sends the thread to sleep.
void TQMX_D3D12_Shader_Manager::Execute() {
    RegisterCurrentThreadName(QStringLiteral("ZEL Shader Manager"));
    std::unique_ptr<TQMX_D3D12_Shader_Manager_ItemsToProcess_Item> current;
    bool workedSinceTablesFreed = false;
    while (!FTerminated) {
        try {
            // After work the wait is limited to 2000 ms; if nothing arrives in that time the
            // tables are freed once, and the following wait has no limit. An item queued 1500 ms
            // after the last one still finds them.
            if (!FHasItemsToExecuteEvent.WaitFor(workedSinceTablesFreed ? cCompilerTablesIdleMs
                                                                        : cInfiniteWaitingTime)) {
                if (workedSinceTablesFreed && ZEL_Renderer_Tools_DXCompile_ReleaseTables)
                    ZEL_Renderer_Tools_DXCompile_ReleaseTables();
                workedSinceTablesFreed = false;
                continue;
            }
            if (FTerminated) break;
            FNoItemsToExecuteEvent.Reset();
            std::chrono::milliseconds retryIn{0};
            if (!current) {
                std::lock_guard<std::recursive_mutex> guard(FItemsListCS);
                if (FItemsProcessingBlocked) dropQueuedRecords();
                if (FItemsToExecuteList.empty()) {
                    // Both events change under the queue lock. An add therefore comes either
                    // before the empty test or after this reset, and its wake-up is not lost.
                    FHasItemsToExecuteEvent.Reset();
                    FNoItemsToExecuteEvent.Set();
                } else {
                    // The first record in key order that is due; records that
                    // asked for a retry wait their turn behind the others.
                    const auto now = std::chrono::steady_clock::now();
                    auto due = FItemsToExecuteList.end();
                    auto next = std::chrono::steady_clock::time_point::max();
                    for (auto it = FItemsToExecuteList.begin(); it != FItemsToExecuteList.end(); ++it) {
                        if (it->second->NotBefore <= now) {
                            due = it;
                            break;
                        }
                        next = std::min(next, it->second->NotBefore);
                    }
                    if (due != FItemsToExecuteList.end()) {
                        current = std::move(due->second);
                        FItemsToExecuteList.erase(due);
                    } else {
                        // Reset while the queue is locked, but waited on after the lock is
                        // released: an add in between sets the event again and the sleep ends at
                        // once.
                        FWakeEvent.Reset();
                        // The cast drops fractions, so the extra millisecond keeps the thread from
                        // waking too early. With 0.4 ms left the cast gives 0, and without the
                        // addition the loop would spin instead of sleeping.
                        retryIn = std::chrono::duration_cast<std::chrono::milliseconds>(next - now) +
                                  std::chrono::milliseconds(1);
                    }
                }
            }
            if (current) {
                HRESULT result = S_FALSE;
                if (!FItemsProcessingBlocked && !FTerminated) {
                    try {
                        // FItemsListCS is not held here, so items can be queued during a long run.
                        result = current->SM_ProcessItem->Execute();
                        workedSinceTablesFreed = true;
                    } catch (const std::exception& e) {
                        // A failing item is reported once and leaves the queue.
                        RendererHintText(QStringLiteral("TQMX_D3D12_Shader_Manager.Execute Exception: ") +
                                         shaderManagerExceptionText(e));
                        result = E_FAIL;
                    }
                    IncChangedTAG();
                }
                std::lock_guard<std::recursive_mutex> guard(FItemsListCS);
                // The queued flag stays set for a retry, so the item cannot be added a second time
                // while it waits.
                if (result == E_PENDING && !FItemsProcessingBlocked && !FTerminated) {
                    current->NotBefore = std::chrono::steady_clock::now() + cShaderManagerRetryDelay;
                    // The key is copied first because the record that holds it is moved away in
                    // the next call.
                    const QString key = current->IDString;
                    FItemsToExecuteList.emplace(key, std::move(current));
                    FHasItemsToExecuteEvent.Set();
                } else {
                    current->SM_ProcessItem->FIsAddedToItemsToProcess = false;
                    // Also set when the item failed, or was skipped because a block began after it
                    // was taken; the event says that the item is finished with, not that it
                    // succeeded.
                    if (result != E_PENDING && current->Event_IsValid_Ptr) current->Event_IsValid_Ptr->Set();
                    current->Release();
                }
                current.reset();
            } else if (retryIn.count() > 0) {
                FWakeEvent.WaitFor(uint32_t(retryIn.count()));
            }
        } catch (const std::exception& e) {
            RendererHintText(QStringLiteral("TQMX_D3D12_Shader_Manager.Execute Exception: ") +
                             shaderManagerExceptionText(e));
        }
    }
    // An item is still held here only if an exception cut its pass short.
    if (current) {
        current->SM_ProcessItem->FIsAddedToItemsToProcess = false;
        current->Release();
    }
    FExecuteFinishedEvent.Set();
}

void TQMX_D3D12_Shader_Manager::Shaders_Init(const std::shared_ptr<zelgpu::TGpuDevice>& D3D12_Device) {
    bool same;
    {
        std::lock_guard<std::mutex> guard(FDeviceLock);
        const std::shared_ptr<zelgpu::TGpuDevice> current = FMD3D12_Device.lock();
        // An expired weak pointer locks to null just like one that was never set, so comparing
        // pointers is not enough when the new device is null. The two owner_before tests hold only
        // for a pointer that was never assigned; a null device after an expired one therefore
        // counts as a change and the files are cleared.
        same = current == D3D12_Device &&
               (D3D12_Device || (!FMD3D12_Device.owner_before(std::weak_ptr<zelgpu::TGpuDevice>()) &&
                                 !std::weak_ptr<zelgpu::TGpuDevice>().owner_before(FMD3D12_Device)));
    }
    // The same device keeps every file and every queued item.
    if (same) {
        ItemsProcessing_Unblock();
        return;
    }
    ItemsProcessing_Block();
    {
        std::lock_guard<std::mutex> guard(FDeviceLock);
        FMD3D12_Device = D3D12_Device;
    }
    Shaders_Clear();
    ItemsProcessing_Unblock();
}

// The manager holds the device only weakly, so the result is null once its owners have released
// it. The returned pointer keeps the device alive while the caller uses it.
std::shared_ptr<zelgpu::TGpuDevice> TQMX_D3D12_Shader_Manager::Device() const {
    std::lock_guard<std::mutex> guard(FDeviceLock);
    return FMD3D12_Device.lock();
}

void TQMX_D3D12_Shader_Manager::Shaders_Clear() {
    // Declared first so that it runs last: processing resumes after the write lock is released,
    // also when an exception leaves the function.
    auto unblock = qScopeGuard([this] { ItemsProcessing_Unblock(); });
    ItemsProcessing_Block();
    // Waiting comes before the write lock. Held the other way round, an item that needs FItemsCS
    // would wait for this thread while this thread waits for the worker.
    WaitForNoItemsToExecute();
    const TQMXWriteAccessGuard write(FItemsCS);
    {
        std::lock_guard<std::recursive_mutex> guard(FItemsListCS);
        dropQueuedRecords();
    }
    clearFileList();
}

// Reloads the files in place: the list entries and file objects stay, unlike with Shaders_Clear.
void TQMX_D3D12_Shader_Manager::Shaders_Reset() {
    const TQMXReadAccessGuard read(FItemsCS);
    if (!read) return;
    for (auto& [key, entry] : FShaderFilesList)
        if (entry.Object && entry.Object->ShaderFile) entry.Object->ShaderFile->Reload();
}

void TQMX_D3D12_Shader_Manager::RootSignature_Remove(const void* aRootSignature) {
    if (!aRootSignature) return;
    const TQMXReadAccessGuard read(FItemsCS);
    if (!read) return;
    for (auto& [key, entry] : FShaderFilesList)
        if (entry.Object && entry.Object->ShaderFile) entry.Object->ShaderFile->RootSignature_Remove(aRootSignature);
}

// ---------------------------------------------------------------------------
// Technique user objects

bool TQMX_D3D12_Shader_Manager::ShaderTechniqueUserObject_Assign(
    const QString& FileName, const QString& TechniqueName, TQMX_D3D12_ShaderTechnique_UserObject_Impl* UserObject,
    TQMX_D3D12_Shader_Technique_Settings* ShaderTechniqueSettingsPTR, uint32_t WaitingTime) {
    if (!UserObject) return false;
    const IQMX_D3D12_Shader_Technique technique = GetShaderTechnique(FileName, TechniqueName, WaitingTime);
    if (!technique) {
        // Without a technique the object is detached from any earlier one and the settings fall
        // back to the defaults, so the caller is not left with values of the previous technique.
        ShaderTechniqueUserObject_Remove(UserObject);
        if (ShaderTechniqueSettingsPTR) *ShaderTechniqueSettingsPTR = DefaultShaderTechniqueSettings;
        return false;
    }
    {
        // The pointers, the registration and the technique type change under one lock, so a thread
        // that takes FLock sees them together.
        std::lock_guard<std::recursive_mutex> guard(UserObject->FLock);
        UserObject->FShaderTechnique = technique.get();
        UserObject->FShaderTechnique_I = technique;
        technique->UserObject_Add(UserObject);
        UserObject->FBaseData.StateDesc.Desc_Type = technique->Technique_Types();
    }
    if (ShaderTechniqueSettingsPTR) *ShaderTechniqueSettingsPTR = technique->Technique_Settings();
    return true;
}

bool TQMX_D3D12_Shader_Manager::ShaderTechniqueUserObject_Remove(
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* UserObject) {
    if (!UserObject) return false;
    std::lock_guard<std::recursive_mutex> guard(UserObject->FLock);
    if (!UserObject->FShaderTechnique_I) return false;
    UserObject->FShaderTechnique_I->UserObject_Remove(UserObject);
    return true;
}

const zelgpu::TGpuGraphicsPipelineStateDesc& TQMX_D3D12_Shader_Manager::GetPipelineStateDesc_2D_Quad() {
    std::lock_guard<std::mutex> guard(FBaseDescsLock);
    zelgpu::TGpuGraphicsPipelineStateDesc& d = FPipelineStateDesc_2D_Quad;
    // NumRenderTargets is assigned last when building and so marks a finished description. The
    // finished one is not rebuilt, which keeps the returned reference readable without the lock,
    // but SetRendererFormats has to run before the first call for its sample setting to be used.
    if (d.NumRenderTargets == 1) return d;
    d = zelgpu::TGpuGraphicsPipelineStateDesc();
    d.InputLayout = InputLayout_3DMesh_Vertex_NTB.Desc();
    d.PrimitiveTopologyType = zelgpu::TGpuPrimitiveTopologyType::Triangle;
    d.RTVFormats[0] = zelgpu::TGpuFormat(28);  // R8G8B8A8_UNORM
    d.DSVFormat = zelgpu::GPU_FORMAT_UNKNOWN;
    d.SampleDesc = FSampleDesc_MSAA;
    d.CullMode = zelgpu::TGpuCullMode::None;
    d.DepthEnable = true;
    d.DepthWrite = true;
    d.DepthFunc = zelgpu::TGpuComparisonFunc::Less;
    // Target 0 blends: colour src * 1 + dest * (1 - src alpha), alpha src + dest.
    zelgpu::TGpuRenderTargetBlendDesc& b = d.BlendState[0];
    // Colour is expected to be multiplied by alpha already: source 0.5 with alpha 0.5 over 0.8
    // gives 0.5 + 0.8 * 0.5 = 0.9.
    b.BlendEnable = true;
    b.SrcBlend = zelgpu::TGpuBlend::One;
    b.DestBlend = zelgpu::TGpuBlend::InvSrcAlpha;
    b.BlendOp = zelgpu::TGpuBlendOp::Add;
    b.SrcBlendAlpha = zelgpu::TGpuBlend::One;
    b.DestBlendAlpha = zelgpu::TGpuBlend::One;
    b.BlendOpAlpha = zelgpu::TGpuBlendOp::Add;
    d.NumRenderTargets = 1;
    return d;
}

// Built once, by the same mark as the 2D description. It uses the NoMSAA sample setting and a
// fixed depth format, not the one stored by SetRendererFormats.
const zelgpu::TGpuGraphicsPipelineStateDesc& TQMX_D3D12_Shader_Manager::GetPipelineStateDesc_MotionVectors() {
    std::lock_guard<std::mutex> guard(FBaseDescsLock);
    zelgpu::TGpuGraphicsPipelineStateDesc& d = FPipelineStateDesc_MotionVectors;
    if (d.NumRenderTargets == 1) return d;
    d = zelgpu::TGpuGraphicsPipelineStateDesc();
    d.InputLayout = InputLayout_3DMesh_Vertex_NTB_Prev.Desc();
    d.PrimitiveTopologyType = zelgpu::TGpuPrimitiveTopologyType::Triangle;
    d.RTVFormats[0] = zelgpu::TGpuFormat(16);  // R32G32_FLOAT
    d.DSVFormat = zelgpu::TGpuFormat(40);      // D32_FLOAT
    d.SampleDesc = FSampleDesc_NoMSAA;
    d.CullMode = zelgpu::TGpuCullMode::None;
    d.DepthEnable = true;
    d.DepthWrite = true;
    d.DepthFunc = zelgpu::TGpuComparisonFunc::Less;
    d.NumRenderTargets = 1;
    return d;
}

// The three values change together, but each getter locks for itself, so two getter calls in a row
// can return values from before and after a change.
void TQMX_D3D12_Shader_Manager::SetRendererFormats(const zelgpu::TGpuSampleDesc& SampleDesc_MSAA,
                                                   const zelgpu::TGpuSampleDesc& SampleDesc_NoMSAA,
                                                   DXGI_FORMAT DepthBufferFormat) {
    std::lock_guard<std::mutex> guard(FBaseDescsLock);
    FSampleDesc_MSAA = SampleDesc_MSAA;
    FSampleDesc_NoMSAA = SampleDesc_NoMSAA;
    FDepthBufferFormat = DepthBufferFormat;
}

zelgpu::TGpuSampleDesc TQMX_D3D12_Shader_Manager::SampleDesc_MSAA() const {
    std::lock_guard<std::mutex> guard(FBaseDescsLock);
    return FSampleDesc_MSAA;
}

zelgpu::TGpuSampleDesc TQMX_D3D12_Shader_Manager::SampleDesc_NoMSAA() const {
    std::lock_guard<std::mutex> guard(FBaseDescsLock);
    return FSampleDesc_NoMSAA;
}

DXGI_FORMAT TQMX_D3D12_Shader_Manager::DepthBufferFormat() const {
    std::lock_guard<std::mutex> guard(FBaseDescsLock);
    return FDepthBufferFormat;
}
