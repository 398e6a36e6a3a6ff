#pragma once
// The shader manager: the one owner of the renderer's loaded effect files and
// the "ZEL Shader Manager" thread that runs queued work items (techniques
// compile there) one after the other, in order of their identity keys.
// Next to the thread it looks effect files up by name (loading them on first
// use), notices changed files, answers compile-error queries and drops what
// was built on a root signature that goes away.

#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer_foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"
#include "renderer_shaders/QMX_D3D12_Shader_Types.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace zelgpu {
class TGpuDevice;
}
class TQMX_D3D12_Shader_Manager;
class TQMX_D3D12_Shader_File;
class TQMX_D3D12_Shader_Technique;
class TQMX_D3D12_ShaderTechnique_UserObject_Impl;

// The program's own shader folder ("ZEL Shaders" beside the program).
QString QMX_ProgramShaderFolder();
// A bare file name that is no existing file names a file of the shader
// folder, or else of the program's own shader folder.
QString QMX_ResolveShaderFileName(const QString& FileName);

// Base of everything the manager's thread works on (effect files,
// techniques, passes; only techniques are queued). Held through counted
// references (std::shared_ptr): the queue keeps an item alive while queued.
class TQMX_D3D12_Shader_Manager_ProcessItem
    : public std::enable_shared_from_this<TQMX_D3D12_Shader_Manager_ProcessItem> {
public:
    TQMX_D3D12_Shader_Manager_ProcessItem() = default;
    virtual ~TQMX_D3D12_Shader_Manager_ProcessItem();
    TQMX_D3D12_Shader_Manager_ProcessItem(const TQMX_D3D12_Shader_Manager_ProcessItem&) = delete;
    TQMX_D3D12_Shader_Manager_ProcessItem& operator=(const TQMX_D3D12_Shader_Manager_ProcessItem&) = delete;

    // The work done on the manager's thread; E_PENDING asks for a retry.
    virtual HRESULT Execute() { return E_NOTIMPL; }
    // The item's file section, as entry points: a scope takes
    // TQMX_D3D12_Shader_ReadGuard / _WriteGuard (below); the pairs stay
    // for the items that pass an entry on to their technique and file.
    virtual bool Enter_Read(uint32_t WaitingTime) = 0;
    virtual bool Enter_Write(uint32_t WaitingTime) = 0;
    virtual void Leave_Read() = 0;
    virtual void Leave_Write() = 0;

    // False once the object is being destroyed or its owner dropped it.
    bool IsValidAndEnlisted() const { return FIsValidAndEnlisted.load(); }
    void SetValidAndEnlisted(bool Value) { FIsValidAndEnlisted.store(Value); }
    // True while the item sits in the manager's queue (or is being worked on).
    bool IsAddedToItemsToProcess() const { return FIsAddedToItemsToProcess.load(); }

private:
    friend class TQMX_D3D12_Shader_Manager;
    std::atomic<bool> FIsValidAndEnlisted{true};
    std::atomic<bool> FIsAddedToItemsToProcess{false};
};
using IQMX_D3D12_Shader_Manager_ProcessItem = std::shared_ptr<TQMX_D3D12_Shader_Manager_ProcessItem>;
// Read or write access to an item (its file's section) for the guard's lifetime.
using TQMX_D3D12_Shader_ReadGuard =
    TQMXAccessGuard<TQMX_D3D12_Shader_Manager_ProcessItem, &TQMX_D3D12_Shader_Manager_ProcessItem::Enter_Read,
                    &TQMX_D3D12_Shader_Manager_ProcessItem::Leave_Read>;
using TQMX_D3D12_Shader_WriteGuard =
    TQMXAccessGuard<TQMX_D3D12_Shader_Manager_ProcessItem, &TQMX_D3D12_Shader_Manager_ProcessItem::Enter_Write,
                    &TQMX_D3D12_Shader_Manager_ProcessItem::Leave_Write>;

// The queue record of one queued item (allocated per queued item, freed by
// the manager).
struct TQMX_D3D12_Shader_Manager_ItemsToProcess_Item {
    TQMX_D3D12_Shader_Manager_ProcessItem* SM_ProcessItem = nullptr;
    IQMX_D3D12_Shader_Manager_ProcessItem SM_ProcessItem_I;
    TQMX_ManualResetEvent* Event_IsValid_Ptr = nullptr;
    QString IDString;  // the item's address as 16 hexadecimal digits
    // An item that answered E_PENDING waits until then and lets the others run.
    std::chrono::steady_clock::time_point NotBefore{};

    void Release();
};

// The owner record through which the manager's file list holds a file: on
// destruction the file is marked not valid and cleared, then let go.
class TQMX_D3D12_Shader_File_StringListObject {
public:
    explicit TQMX_D3D12_Shader_File_StringListObject(std::shared_ptr<TQMX_D3D12_Shader_File> File);
    ~TQMX_D3D12_Shader_File_StringListObject();
    TQMX_D3D12_Shader_File_StringListObject(const TQMX_D3D12_Shader_File_StringListObject&) = delete;
    TQMX_D3D12_Shader_File_StringListObject& operator=(const TQMX_D3D12_Shader_File_StringListObject&) = delete;

    TQMX_D3D12_Shader_File* ShaderFile = nullptr;
    std::shared_ptr<TQMX_D3D12_Shader_File> ShaderFile_I;
};

class TQMX_D3D12_Shader_Manager {
public:
    // Starts the thread; processing stays blocked until the first Shaders_Init.
    TQMX_D3D12_Shader_Manager();
    // Clears, then ends the thread and returns once it has left its loop.
    ~TQMX_D3D12_Shader_Manager();
    TQMX_D3D12_Shader_Manager(const TQMX_D3D12_Shader_Manager&) = delete;
    TQMX_D3D12_Shader_Manager& operator=(const TQMX_D3D12_Shader_Manager&) = delete;

    // The file list's read lock (WaitingTime in ms; cInfiniteWaitingTime: no
    // limit), as entry points for TQMX_D3D12_Shader_ManagerLock.
    bool Lock(uint32_t WaitingTime);
    void Unlock();

    // The effect-file object of a name, loaded on first use; null for an
    // empty name or a file that does not exist. A bare name that is no
    // existing file is looked up in the program's shader folder. With
    // CheckForFileChanged a file whose sources changed is dropped (null).
    std::shared_ptr<TQMX_D3D12_Shader_File> GetShaderFile(const QString& FileName, bool CheckForFileChanged);
    std::shared_ptr<TQMX_D3D12_Shader_File> GetShaderFileNr(int Index);
    int GetShaderFilesCount();
    int ShaderFilesCount() { return GetShaderFilesCount(); }
    std::shared_ptr<TQMX_D3D12_Shader_File> ShaderFile(int Index) { return GetShaderFileNr(Index); }

    // The technique of a file: null when the read lock is not obtained within
    // WaitingTime or the file or technique is missing.
    std::shared_ptr<TQMX_D3D12_Shader_Technique> GetShaderTechnique(const QString& FileName,
                                                                    const QString& TechniqueName, uint32_t WaitingTime);
    // GetShaderTechnique without a time limit; true when one was found.
    bool CheckGetShaderFileTechnique(std::shared_ptr<TQMX_D3D12_Shader_Technique>& ShaderTechnique,
                                     const QString& FileName, const QString& TechniqueName);

    // True once for a change that the file's own check noticed earlier; the
    // file object is then dropped, so the next look-up compiles it anew.
    bool CheckForShaderFileChangedAndRecompile(const QString& FileName);
    // E_NOINTERFACE for an empty name or an unknown file, E_INVALIDARG for a
    // name that is no existing effect file, else the file's answer.
    HRESULT CheckForShaderFileHasCompileError(const QString& FileName, const QString& TechniqueName);
    // The same answer without waiting and without loading anything (for a
    // paint): S_FALSE while the file list or the file is locked, S_OK for a
    // file that is not loaded yet (nothing is known of it).
    // The file's place and whether it is there are looked up on disk at
    // most once in PaintFileLookupAge for a name (a paint asks for every
    // strip it draws); a file made or removed is seen after that time.
    HRESULT TryCheckForShaderFileHasCompileError(const QString& FileName, const QString& TechniqueName);
    static constexpr std::chrono::milliseconds PaintFileLookupAge{1000};

    // Queues an item; false while processing is blocked, for null and for
    // an item already queued.
    bool ItemsToProcess_Add(const IQMX_D3D12_Shader_Manager_ProcessItem& Item, TQMX_ManualResetEvent* Event = nullptr);
    // Sets the block and waits until the thread has dropped every queued record.
    void ItemsProcessing_Block();
    void ItemsProcessing_Unblock();
    bool ItemsProcessingBlocked() const { return FItemsProcessingBlocked.load(); }
    // Returns once the queue is empty and nothing is worked on (at once on
    // the manager's thread).
    void WaitForNoItemsToExecute();
    int IncChangedTAG();
    int ChangedTAG() const { return FChangedTAG.load(); }
    // Queued records (the one being worked on not counted).
    int ItemsToExecuteCount();

    // Binds the manager to a device: a new device clears every file first;
    // the same device changes nothing (queued work stays queued).
    void Shaders_Init(const std::shared_ptr<zelgpu::TGpuDevice>& D3D12_Device);
    std::shared_ptr<zelgpu::TGpuDevice> Device() const;
    void Shaders_Clear();
    // Every file reloads and reparses itself.
    void Shaders_Reset();
    // Drops everything built on the root signature (given by its record).
    void RootSignature_Remove(const void* aRootSignature);

    // --- technique user objects and the base descriptions of their passes
    // Binds the user object to the technique (its types into the base data,
    // its settings into ShaderTechniqueSettingsPTR when given); false and
    // unbound when there is no such technique.
    bool ShaderTechniqueUserObject_Assign(const QString& FileName, const QString& TechniqueName,
                                          TQMX_D3D12_ShaderTechnique_UserObject_Impl* UserObject,
                                          TQMX_D3D12_Shader_Technique_Settings* ShaderTechniqueSettingsPTR,
                                          uint32_t WaitingTime);
    bool ShaderTechniqueUserObject_Remove(TQMX_D3D12_ShaderTechnique_UserObject_Impl* UserObject);
    // Built on the first request, the same description ever after.
    const zelgpu::TGpuGraphicsPipelineStateDesc& GetPipelineStateDesc_2D_Quad();
    const zelgpu::TGpuGraphicsPipelineStateDesc& GetPipelineStateDesc_MotionVectors();
    // The renderer's multisampling and single-sample descriptions and its
    // depth-buffer format, which the pass descriptions take (set before
    // techniques are used; one sample and D32_FLOAT until then).
    void SetRendererFormats(const zelgpu::TGpuSampleDesc& SampleDesc_MSAA,
                            const zelgpu::TGpuSampleDesc& SampleDesc_NoMSAA, DXGI_FORMAT DepthBufferFormat);
    zelgpu::TGpuSampleDesc SampleDesc_MSAA() const;
    zelgpu::TGpuSampleDesc SampleDesc_NoMSAA() const;
    DXGI_FORMAT DepthBufferFormat() const;

    bool OnManagerThread() const { return std::this_thread::get_id() == FThread.get_id(); }

private:
    void Execute();
    // Called with FItemsListCS held.
    void dropQueuedRecords();
    void clearFileList();
    // The resolved name of FileName and whether it is an effect file that
    // exists, from the disk when the last look-up is PaintFileLookupAge old.
    bool PaintFileLookup(const QString& FileName, QString& Resolved);

    TQMX_ManualResetEvent FExecuteFinishedEvent;
    TQMX_ManualResetEvent FHasItemsToExecuteEvent;
    TQMX_ManualResetEvent FNoItemsToExecuteEvent{true};
    // Wakes a thread that waits for a deferred retry when work arrives.
    TQMX_ManualResetEvent FWakeEvent;
    TQMXMultiReadSingleWriteAccessSection FItemsCS;
    // Guards FItemsToExecuteList. Kept recursive: dropping the queued records under it lets go
    // of their items, and an item's destructor calling back into the list is not ruled out.
    std::recursive_mutex FItemsListCS;
    std::map<QString, std::unique_ptr<TQMX_D3D12_Shader_Manager_ItemsToProcess_Item>> FItemsToExecuteList;
    std::atomic<bool> FItemsProcessingBlocked{true};
    struct TFileEntry {
        QString FileName;
        std::unique_ptr<TQMX_D3D12_Shader_File_StringListObject> Object;
    };
    std::map<QString, TFileEntry> FShaderFilesList;  // key: the name in upper case
    struct TPaintLookup {
        QString Resolved;
        bool Usable = false;
        std::chrono::steady_clock::time_point Checked;
    };
    std::mutex FPaintLookupsLock;
    std::map<QString, TPaintLookup> FPaintLookups;
    // Guards FMD3D12_Device.
    mutable std::mutex FDeviceLock;
    std::weak_ptr<zelgpu::TGpuDevice> FMD3D12_Device;
    std::atomic<int> FChangedTAG{0};
    // Guards the base pipeline-state descriptions below.
    mutable std::mutex FBaseDescsLock;
    zelgpu::TGpuGraphicsPipelineStateDesc FPipelineStateDesc_2D_Quad;
    zelgpu::TGpuGraphicsPipelineStateDesc FPipelineStateDesc_MotionVectors;
    zelgpu::TGpuSampleDesc FSampleDesc_MSAA;
    zelgpu::TGpuSampleDesc FSampleDesc_NoMSAA;
    DXGI_FORMAT FDepthBufferFormat = 40;  // D32_FLOAT
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};
// Read access to the manager's file list (Lock/Unlock) for the guard's lifetime.
using TQMX_D3D12_Shader_ManagerLock =
    TQMXAccessGuard<TQMX_D3D12_Shader_Manager, &TQMX_D3D12_Shader_Manager::Lock, &TQMX_D3D12_Shader_Manager::Unlock>;

// The first shader manager constructed (null before and after it).
extern TQMX_D3D12_Shader_Manager* GlobalShaderManager;
