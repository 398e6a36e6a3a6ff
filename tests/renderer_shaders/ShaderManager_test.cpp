// The shader manager: its work queue and thread (order, block, E_PENDING
// retry that lets the others run, a failing item reported once, dropped
// records queued again, the same device keeping the queue), the look-up of
// effect files by name, change detection and the compile-error query.

#include "foundation/Global_DataFolders.h"
#include "renderer_shaders/QMX_D3D12_Shader_File.h"
#include "renderer_shaders/QMX_D3D12_Shader_FileReader.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "ShaderTestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace shadertest;

namespace {

// A gate a test item waits at until the test opens it.
class TTestGate {
public:
    // FOpen changes under the lock, so a waiter cannot test it, miss the notification and then
    // sleep for good. The gate stays open: later calls of Wait return at once.
    void Open() {
        std::lock_guard<std::mutex> guard(FLock);
        FOpen = true;
        FChanged.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(FLock);
        FChanged.wait(lock, [this] { return FOpen; });
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FOpen = false;
};

// A work item whose result each test chooses: Work gives the HRESULT, and without Work the item
// succeeds. The read and write locks are stubs that always grant entry, so a test item never waits
// for them.
class TTestWorkItem : public TQMX_D3D12_Shader_Manager_ProcessItem {
public:
    explicit TTestWorkItem(std::function<HRESULT()> Work = {}) : FWork(std::move(Work)) {}
    HRESULT Execute() override {
        // Counted before the work starts. Runs == 1 therefore says that the item is being
        // executed, even if it then waits at a gate or throws, and not that it is finished.
        ++Runs;
        if (OnRun) OnRun(this);
        return FWork ? FWork() : S_OK;
    }
    bool Enter_Read(uint32_t) override { return true; }
    bool Enter_Write(uint32_t) override { return true; }
    void Leave_Read() override {}
    void Leave_Write() override {}
    std::atomic<int> Runs{0};
    std::function<void(TQMX_D3D12_Shader_Manager_ProcessItem*)> OnRun;

private:
    std::function<HRESULT()> FWork;
};

std::shared_ptr<TTestWorkItem> makeItem(std::function<HRESULT()> Work = {}) {
    return std::make_shared<TTestWorkItem>(std::move(Work));
}

// A device the manager only compares by identity.
std::shared_ptr<zelgpu::TGpuDevice> fakeDevice() {
    // The aliasing constructor makes a pointer that owns the int but claims to point at a device.
    // It may be compared and copied, never dereferenced. Two devices that live at the same time
    // own different ints, so they compare as different.
    auto owner = std::make_shared<int>(0);
    return std::shared_ptr<zelgpu::TGpuDevice>(owner, reinterpret_cast<zelgpu::TGpuDevice*>(owner.get()));
}

TEST(ShaderManager, QueueRulesAndKeyOrder) {
    TQMX_D3D12_Shader_Manager manager;
    EXPECT_EQ(GlobalShaderManager, &manager);
    auto early = makeItem();
    EXPECT_FALSE(manager.ItemsToProcess_Add(early));  // blocked until the first Shaders_Init
    manager.Shaders_Init(nullptr);
    EXPECT_FALSE(manager.ItemsToProcess_Add(nullptr));

    TTestGate gate;
    auto blocker = makeItem([&gate] {
        gate.Wait();
        return S_OK;
    });
    ASSERT_TRUE(manager.ItemsToProcess_Add(blocker));
    // The blocker must be running before anything else is queued. It then holds the thread, so a
    // and b are both waiting when the gate opens and their order comes from the queue, not from
    // the timing of the calls.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return blocker->Runs == 1; }));

    std::mutex orderLock;
    QList<TQMX_D3D12_Shader_Manager_ProcessItem*> order;
    auto recordOrder = [&](TQMX_D3D12_Shader_Manager_ProcessItem* Item) {
        std::lock_guard<std::mutex> guard(orderLock);
        order << Item;
    };
    auto a = makeItem(), b = makeItem();
    a->OnRun = b->OnRun = recordOrder;
    // The queue is ordered by the items' addresses. b is added first below, so the order a, b at
    // the end can only come from the key. Both already have the same OnRun, so swapping them
    // changes nothing else.
    if (a.get() > b.get()) std::swap(a, b);  // a has the smaller key
    TQMX_ManualResetEvent done;
    ASSERT_TRUE(manager.ItemsToProcess_Add(b));
    ASSERT_TRUE(manager.ItemsToProcess_Add(a, &done));
    EXPECT_FALSE(manager.ItemsToProcess_Add(b));  // already queued
    EXPECT_EQ(manager.ItemsToExecuteCount(), 2);
    gate.Open();
    ASSERT_TRUE(done.WaitFor(5000));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return b->Runs == 1; }));
    std::lock_guard<std::mutex> guard(orderLock);
    EXPECT_EQ(order, (QList<TQMX_D3D12_Shader_Manager_ProcessItem*>{a.get(), b.get()}));
    EXPECT_FALSE(a->IsAddedToItemsToProcess());
}

TEST(ShaderManager, RecordDroppedWhileBlockedCanBeQueuedAgain) {
    TQMX_D3D12_Shader_Manager manager;
    manager.Shaders_Init(nullptr);
    TTestGate gate;
    auto blocker = makeItem([&gate] {
        gate.Wait();
        return S_OK;
    });
    ASSERT_TRUE(manager.ItemsToProcess_Add(blocker));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return blocker->Runs == 1; }));
    auto dropped = makeItem();
    ASSERT_TRUE(manager.ItemsToProcess_Add(dropped));
    // The block waits for the manager's thread, which is held in the blocker, so the gate has to
    // be opened from another thread. The delay makes it likely that the block begins while dropped
    // is still queued.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.Open();
    });
    manager.ItemsProcessing_Block();  // returns once the thread dropped the queue
    opener.join();
    EXPECT_EQ(dropped->Runs, 0);
    EXPECT_EQ(manager.ItemsToExecuteCount(), 0);
    EXPECT_FALSE(dropped->IsAddedToItemsToProcess());
    EXPECT_FALSE(manager.ItemsToProcess_Add(dropped));  // still blocked
    manager.ItemsProcessing_Unblock();
    ASSERT_TRUE(manager.ItemsToProcess_Add(dropped));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return dropped->Runs == 1; }));
}

TEST(ShaderManager, PendingItemIsRetriedWithoutStallingTheQueue) {
    TQMX_D3D12_Shader_Manager manager;
    manager.Shaders_Init(nullptr);
    std::atomic<bool> ready{false};
    auto pending = makeItem([&ready] { return ready ? S_OK : E_PENDING; });
    ASSERT_TRUE(manager.ItemsToProcess_Add(pending));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return pending->Runs >= 1; }));
    const int tagBefore = manager.ChangedTAG();
    auto other = makeItem();
    ASSERT_TRUE(manager.ItemsToProcess_Add(other));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return other->Runs == 1; }));
    // The pending item is tried again (every 100 ms) until it is done.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return pending->Runs >= 3; }));
    EXPECT_TRUE(pending->IsAddedToItemsToProcess());
    EXPECT_GT(manager.ChangedTAG(), tagBefore);
    ready = true;
    // Also needed for the end of the test: ready is destroyed before manager, and the item's
    // lambda refers to it, so the item has to leave the queue first.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return !pending->IsAddedToItemsToProcess(); }));
}

TEST(ShaderManager, FailingItemIsReportedOnceAndLeavesTheQueue) {
    zeltest::LogCapture log;
    TQMX_D3D12_Shader_Manager manager;
    manager.Shaders_Init(nullptr);
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit std::function<HRESULT()>.
    auto failing = makeItem([]() -> HRESULT { throw std::runtime_error("broken include"); });
    ASSERT_TRUE(manager.ItemsToProcess_Add(failing));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return failing->Runs == 1; }));
    auto after = makeItem();
    ASSERT_TRUE(manager.ItemsToProcess_Add(after));
    // That after runs shows the thread outlived the exception. failing still stands at one run
    // then: unlike E_PENDING, an exception ends the item instead of scheduling a retry.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return after->Runs == 1; }));
    EXPECT_EQ(failing->Runs, 1);
    EXPECT_FALSE(failing->IsAddedToItemsToProcess());
    EXPECT_EQ(log.CountContaining("TQMX_D3D12_Shader_Manager.Execute Exception: broken include"), 1);
    // After a change the item may be queued again.
    EXPECT_TRUE(manager.ItemsToProcess_Add(failing));
}

TEST(ShaderManager, SameDeviceKeepsQueuedWorkNewDeviceClearsFiles) {
    QTemporaryDir dir;
    const QString file = WriteShaderTestFile(dir, "A.zelfx", "technique T\npass P\n");
    TQMX_D3D12_Shader_Manager manager;
    const auto device = fakeDevice();
    manager.Shaders_Init(device);
    ASSERT_TRUE(manager.GetShaderFile(file, false));
    TTestGate gate;
    auto blocker = makeItem([&gate] {
        gate.Wait();
        return S_OK;
    });
    ASSERT_TRUE(manager.ItemsToProcess_Add(blocker));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return blocker->Runs == 1; }));
    // Waits behind the blocker during the re-initialisation. If the same device emptied the queue,
    // this item would never run.
    auto queued = makeItem();
    ASSERT_TRUE(manager.ItemsToProcess_Add(queued));
    // Opened late, so a re-initialisation that waited for the thread still ends.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.Open();
    });
    manager.Shaders_Init(device);
    opener.join();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return queued->Runs == 1; }));
    EXPECT_EQ(manager.ShaderFilesCount(), 1);
    EXPECT_EQ(manager.Device(), device);

    const auto other = fakeDevice();
    // Another device drops the listed files and takes the old one's place, and the queue accepts
    // work again afterwards without a call to unblock it.
    manager.Shaders_Init(other);
    EXPECT_EQ(manager.ShaderFilesCount(), 0);
    EXPECT_EQ(manager.Device(), other);
    EXPECT_TRUE(manager.ItemsToProcess_Add(makeItem()));
}

class ShaderManagerFiles : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedShaders = Path_Shaders;
        Path_Shaders = Dir.path();
        Manager.Shaders_Init(nullptr);
    }
    void TearDown() override { Path_Shaders = FSavedShaders; }
    // Rewrites a file with other content and a later time.
    void Touch(const QString& Path, const QString& Text) {
        WriteShaderTestFile(Dir, QFileInfo(Path).fileName(), Text);
        QFile file(Path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Every call goes one second further ahead of the clock: the first sets now + 1 s, the
        // second now + 2 s. The time thus differs from that of a file written a moment before,
        // even where the file system keeps coarse times.
        file.setFileTime(QDateTime::currentDateTime().addSecs(++FTouches), QFileDevice::FileModificationTime);
    }

    // Declared before Manager so that it is destroyed after it: the folder stays on disk until the
    // manager and its thread have ended.
    QTemporaryDir Dir;
    TQMX_D3D12_Shader_Manager Manager;

private:
    QString FSavedShaders;
    int FTouches = 0;
};

TEST_F(ShaderManagerFiles, LooksFilesUpByName) {
    zeltest::LogCapture log;
    const QString path = WriteShaderTestFile(Dir, "Look.zelfx", "#include \"Look.hlsl\"\ntechnique T\npass P\n");
    EXPECT_EQ(Manager.GetShaderFile("", false), nullptr);
    EXPECT_EQ(log.Lines().size(), 0u);
    const auto bare = Manager.GetShaderFile("Look.zelfx", false);  // found in the shader folder
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->FileName(), path);
    // The name comes from the include line of the effect; Look.hlsl itself is never written here.
    EXPECT_EQ(bare->ShaderFileNameHLSL(), Dir.path() + "/Look.hlsl");
    EXPECT_EQ(Manager.GetShaderFile(path, false), bare);
    EXPECT_EQ(Manager.ShaderFilesCount(), 1);
    EXPECT_EQ(Manager.ShaderFile(0), bare);
    EXPECT_EQ(Manager.ShaderFile(-1), nullptr);
    EXPECT_EQ(Manager.ShaderFile(1), nullptr);
    EXPECT_EQ(bare->ShaderTechniqueDescription_Array().Items.size(), 1u);

    // The reader takes the lines from the manager's object.
    std::unique_ptr<QStringList> lines;
    std::shared_ptr<TQMX_D3D12_Shader_File> object;
    ASSERT_TRUE(OpenD3D12Shader("Look.zelfx", lines, true, false, &object));
    EXPECT_EQ(object, bare);
    EXPECT_EQ(lines->size(), 3);

    QFile::remove(path);
    // The query notices that the file is gone and takes the object off the list. bare keeps the
    // object alive, which can then still be asked and answers that it is no longer enlisted.
    EXPECT_EQ(Manager.GetShaderFile(path, false), nullptr);
    EXPECT_EQ(Manager.ShaderFilesCount(), 0);
    EXPECT_FALSE(bare->IsValidAndEnlisted());
    EXPECT_EQ(
        log.CountContaining("TQMX_D3D12_Shader_Manager.GetShaderFile(Filename: " + path + ") FAILED: File not found"),
        1);
}

TEST_F(ShaderManagerFiles, ChangedFileIsDroppedAndLoadedAnew) {
    zeltest::LogCapture log;
    const QString path = WriteShaderTestFile(Dir, "C.zelfx", "#include \"C.hlsl\"\ntechnique T\npass P\n");
    const QString hlsl = WriteShaderTestFile(Dir, "C.hlsl", "#include \"Later.hlsli\"\n#define GAIN 7\n");
    const auto first = Manager.GetShaderFile(path, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(log.CountContaining("include file not found: " + Dir.path() + "/Later.hlsli"), 1);
    EXPECT_FALSE(Manager.CheckForShaderFileChangedAndRecompile(path));

    Touch(path, "#include \"C.hlsl\"\ntechnique T\npass P\npass Q\n");
    // With true the call checks the disk, and a changed file yields null and is dropped instead of
    // being loaded again at once. The next query loads it.
    EXPECT_EQ(Manager.GetShaderFile(path, true), nullptr);  // dropped
    EXPECT_FALSE(first->IsValidAndEnlisted());
    EXPECT_FALSE(Manager.CheckForShaderFileChangedAndRecompile(path));  // loaded anew, unchanged since
    const auto second = Manager.GetShaderFile(path, false);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->ShaderFileContent().size(), 4);

    // A missing include that appears is a change; a check that notices it
    // without dropping the object makes the next query answer true once.
    WriteShaderTestFile(Dir, "Later.hlsli", "#define LATE 1\n");
    EXPECT_TRUE(second->CheckForFileChanged());
    EXPECT_TRUE(Manager.CheckForShaderFileChangedAndRecompile(path));
    EXPECT_FALSE(Manager.CheckForShaderFileChangedAndRecompile(path));

    Touch(hlsl, "#define GAIN 8\n#define MORE 1\n");
    // A change in an included file counts too. The check takes what it found as the new state,
    // which is why the same call answers false right after.
    EXPECT_TRUE(second->CheckForFileChanged());
    EXPECT_FALSE(second->CheckForFileChanged());
}

TEST_F(ShaderManagerFiles, CompileErrorQueryAndVariablesThroughTheManager) {
    const QString path = WriteShaderTestFile(Dir, "V.zelfx",
                                             "#include \"V.hlsl\"\ntechnique T\n#define SV[MYVAR] 0.5 Gain\n"
                                             "#define SV[LOOP] 1 Loop\npass P\n");
    WriteShaderTestFile(Dir, "V.hlsl", "#define MYVAR 7\n#define LOOP OTHER\n#define OTHER LOOP\n");
    const QString text = WriteShaderTestFile(Dir, "notes.txt", "x");
    // E_NOINTERFACE answers an empty file name; a file that is no effect, a missing effect and an
    // empty technique name give E_INVALIDARG. An existing effect with a technique name gives S_OK
    // here.
    EXPECT_EQ(Manager.CheckForShaderFileHasCompileError("", "T"), E_NOINTERFACE);
    EXPECT_EQ(Manager.CheckForShaderFileHasCompileError(text, "T"), E_INVALIDARG);
    EXPECT_EQ(Manager.CheckForShaderFileHasCompileError(Dir.path() + "/none.zelfx", "T"), E_INVALIDARG);
    EXPECT_EQ(Manager.CheckForShaderFileHasCompileError(path, ""), E_INVALIDARG);
    EXPECT_EQ(Manager.CheckForShaderFileHasCompileError(path, "T"), S_OK);

    TQMX_ShaderVarDescriptionsOfTechnique d;
    ASSERT_TRUE(GetShaderVarDescriptionsOfTechnique(path, "T", d, false));
    // Names in brackets are replaced by the defines of the HLSL file: MYVAR is 7, so SV[MYVAR]
    // becomes SV[7]. LOOP leads to OTHER and back to LOOP, so that entry becomes an error and not
    // an item. Line[3] counts from 0 in V.zelfx.
    ASSERT_EQ(d.Items.size(), 1u);
    EXPECT_EQ(d.Items[0].Name, "SV[7]");
    EXPECT_TRUE(
        d.ItemsErrors.contains("  Error: Cyclic Shader variable define: SV[LOOP] (LOOP -> OTHER -> LOOP) "
                               "Line[3] Tec[T]"))
        << d.ItemsErrors.toStdString();

    // Nothing is built on root signatures yet; the call and a reload leave the file in place.
    int record = 0;
    Manager.RootSignature_Remove(&record);
    Manager.Shaders_Reset();
    EXPECT_EQ(Manager.ShaderFilesCount(), 1);
    Manager.Shaders_Clear();
    EXPECT_EQ(Manager.ShaderFilesCount(), 0);
}

TEST_F(ShaderManagerFiles, PaintQueryLooksAtTheDiskAtMostOnceInItsAge) {
    const QString path = WriteShaderTestFile(Dir, "P.zelfx", "#include \"P.hlsl\"\ntechnique T\npass P\n");
    EXPECT_EQ(Manager.TryCheckForShaderFileHasCompileError("", "T"), E_NOINTERFACE);
    EXPECT_EQ(Manager.TryCheckForShaderFileHasCompileError("P.zelfx", "T"), S_OK);
    EXPECT_EQ(Manager.TryCheckForShaderFileHasCompileError("Later.zelfx", "T"), E_INVALIDARG);
    // Removed and made within the age: the paint keeps the answers it had.
    ASSERT_TRUE(QFile::remove(path));
    WriteShaderTestFile(Dir, "Later.zelfx", "technique T\npass P\n");
    // Both kinds of answer are remembered: P.zelfx still counts as present after its removal, and
    // Later.zelfx as missing after it was made. After the age both answers turn round.
    EXPECT_EQ(Manager.TryCheckForShaderFileHasCompileError("P.zelfx", "T"), S_OK);
    EXPECT_EQ(Manager.TryCheckForShaderFileHasCompileError("Later.zelfx", "T"), E_INVALIDARG);
    std::this_thread::sleep_for(TQMX_D3D12_Shader_Manager::PaintFileLookupAge + std::chrono::milliseconds(50));
    EXPECT_EQ(Manager.TryCheckForShaderFileHasCompileError("P.zelfx", "T"), E_INVALIDARG);
    EXPECT_EQ(Manager.TryCheckForShaderFileHasCompileError("Later.zelfx", "T"), S_OK);
}

TEST(ShaderManager, DestructionEndsTheThread) {
    auto manager = std::make_unique<TQMX_D3D12_Shader_Manager>();
    manager->Shaders_Init(nullptr);
    std::atomic<bool> ready{false};
    auto pending = makeItem([&ready] { return ready ? S_OK : E_PENDING; });
    ASSERT_TRUE(manager->ItemsToProcess_Add(pending));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return pending->Runs >= 1; }));
    // ready never becomes true, so the item would be retried without end; the destructor has to
    // stop the thread all the same. It returns before ready goes out of scope, and the item
    // survives through the test's own pointer.
    manager.reset();
    EXPECT_EQ(GlobalShaderManager, nullptr);
    EXPECT_FALSE(pending->IsAddedToItemsToProcess());
}

}  // namespace

namespace {

// A bare effect or HLSL name is looked for in the shader folder of the data
// root and then in the program's own shader folder; names with a path and
// names found nowhere keep their place.
TEST(ShaderFileNames, ABareNameIsFoundInTheDataThenTheProgramShaderFolder) {
    QTemporaryDir data;
    const QString savedShaders = Path_Shaders;
    Path_Shaders = data.path();
    const QDir program(QMX_ProgramShaderFolder());
    const bool madeProgramFolder = !program.exists();
    ASSERT_TRUE(QDir().mkpath(program.path()));
    const QString onlyInProgram = program.filePath(QStringLiteral("zz_only_in_program.zelfx"));
    // Set up before the file is written, so it also runs when an ASSERT below leaves the test.
    // rmdir removes empty folders only, so the file has to go first.
    const auto restore = qScopeGuard([&] {
        Path_Shaders = savedShaders;
        QFile::remove(onlyInProgram);
        if (madeProgramFolder) QDir().rmdir(program.path());
    });
    const auto touch = [](const QString& File) {
        QFile f(File);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    ASSERT_TRUE(touch(onlyInProgram));
    ASSERT_TRUE(touch(data.filePath(QStringLiteral("in_data.zelfx"))));
    // A bare name found nowhere becomes a path in the data folder, so nowhere.zelfx is expected
    // there. A name with a folder part is returned as it is, without either folder in front, and
    // an empty name stays empty.
    const struct {
        QString Name, Want;
    } cases[] = {
        {QStringLiteral("in_data.zelfx"), data.filePath(QStringLiteral("in_data.zelfx"))},
        {QStringLiteral("zz_only_in_program.zelfx"), onlyInProgram},
        {QStringLiteral("nowhere.zelfx"), data.path() + QStringLiteral("/nowhere.zelfx")},
        {QStringLiteral("sub/nowhere.zelfx"), QStringLiteral("sub/nowhere.zelfx")},
        {QString(), QString()},
    };
    for (const auto& c : cases) EXPECT_EQ(QMX_ResolveShaderFileName(c.Name), c.Want) << c.Name.toStdString();
}

}  // namespace
