#include "project/MehrSpurProjekt.h"

#include "CommandModelFixture.h"
#include "MehrSpurProjektFixture.h"
#include "ServicesEdit.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "services/ProjectLifecycleServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRegularExpression>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numeric>
#include <random>
#include <thread>
#include <tuple>

using cmdtest::Sec;
using cmdtest::TChannelCommand;
using cmdtest::TTestCommand;
using projtest::TMemoryMehrSpurControl;

namespace {

const QString Ext = ".ZEL_Project_mirevo_zuzezuvo";
constexpr int64_t Min = 60 * Sec;

// One command as a file keeps it.
struct TCommandValues {
    int GUID;
    QString Class;
    int Address;
    int Channel;
    int64_t Start;
    int64_t Duration;
    QString Comment;
    std::vector<int> Groups;
    bool operator==(const TCommandValues&) const = default;
};

std::vector<TCommandValues> CommandsOf(TMehrSpurProjekt& P) {
    std::vector<TCommandValues> Result;
    TCommandListmanager& M = *P.CommandListManager();
    TCustomCommand* Last = nullptr;
    for (TCustomCommand* C = M.Commands(0, Last); C; C = M.Commands(1, Last)) {
        std::vector<int> Groups;
        for (int i = 0; i < C->GroupIDCount(); ++i) Groups.push_back(C->GetGroupID(i));
        Result.push_back({C->CommandGUID(), C->ClassType().ClassName(), C->Address(), C->ChannelNr(), C->StartZeit(),
                          C->Dauer(), C->GetComment(), Groups});
    }
    std::sort(Result.begin(), Result.end(), [](const auto& A, const auto& B) { return A.GUID < B.GUID; });
    return Result;
}

QByteArray ProjectFileContents(const QString& FileName) {
    QFile F(FileName);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Writes a project file by hand: (section, item, value) in order.
void WriteSections(const QString& FileName, const std::vector<std::tuple<QString, QString, QString>>& Items) {
    TSectionItemDatei File;
    File.SetDateiName(FileName);
    ASSERT_TRUE(File.PrepareWriting());
    for (const auto& [Section, Item, Value] : Items) File.WriteString(Section, Item, Value);
    ASSERT_TRUE(File.ResetMode());
}

int64_t StoredLength(const QString& FileName) {
    TSectionItemDatei File;
    File.SetDateiName(FileName);
    if (!File.PrepareReading()) return -1;
    return File.ReadInteger("Global_Settings", "Length", -1);
}

// The file system refuses to let any file grow beyond Limit bytes.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t Limit) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit New = FOld;
        New.rlim_cur = Limit;
        setrlimit(RLIMIT_FSIZE, &New);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int);
};

class MehrSpurProjektTest : public cmdtest::CommandModelTest {
protected:
    zeltest::ScopedDataRoot Root;
    bool NETClient = false;
    int Answer = pmaYes;
    QStringList Questions;
    TNewProjectTracks NewTracks;
    bool NewProjectConfirmed = false;
    QStringList ClosedSheets;
    int MaxVersions = 2;

    void SetUp() override {
        CommandModelTest::SetUp();
        BuildFileTypeTables();
        TInstanceLinkServices Link;
        Link.NETClientIsEnabled = [this] { return NETClient; };
        SetInstanceLinkServices(Link);
        TWindowLayerServices Windows;
        Windows.MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
            Questions << Caption + ": " + Text;
            return Answer;
        };
        SetWindowLayerServices(Windows);
        {
            TServicesEdit T(TransportServices, SetTransportServices);
            T->SetIsProjectLoading = [this](bool V) { ProjectLoading = V; };
            T->MaxVersions = [this] { return MaxVersions; };
        }
        TServicesEdit(ProjectLifecycleServices, SetProjectLifecycleServices)->NewProjectDialog =
            [this](TNewProjectTracks& T) {
                T = NewTracks;
                return NewProjectConfirmed;
            };
        TServicesEdit M(MainWindowServices, SetMainWindowServices);
        M->Sheet_Close = [this](const QString& Name) { ClosedSheets << Name; };
    }
    void TearDown() override {
        SetInstanceLinkServices({});
        SetWindowLayerServices({});
        SetMainWindowServices({});
        SetProjectLifecycleServices({});
        CommandModelTest::TearDown();
    }

    QString Name(const QString& Base) const { return Root.filePath(Base + Ext); }

    // A project attached to its control, named FileName.
    struct TTab {
        TMemoryMehrSpurControl Control;
        TMehrSpurProjekt Projekt{nullptr};
        explicit TTab(const QString& FileName) {
            Projekt.SetProjektDateiName(FileName);
            Projekt.ConnectToMehrSpurControl(&Control);
        }
        bool Save() { return Projekt.SaveProjekt(&Control); }
        bool Open() { return Projekt.OpenProjekt(&Control); }
    };

    template <typename T>
    static T* AddCommand(TMehrSpurProjekt& P, int Address, int64_t Start, int64_t Duration) {
        TCommandAccess Access(P.CommandListManager(), true);
        auto* C = new T(P.CommandListManager());
        C->SetAddress(Address);
        C->SetStartZeit(Start);
        C->SetDauer(Duration);
        C->GetParentCommandList();
        return C;
    }

    // A saved project with a few tracks and Count commands.
    void MakeProject(TTab& Tab, int Count) {
        Tab.Control.AddTrack("TCustomSpurControl", 0);
        Tab.Control.AddTrack("TWaveSpurControl", 1);
        for (int i = 0; i < Count; ++i) AddCommand<TTestCommand>(Tab.Projekt, i % 8, i * Sec, Sec);
        Tab.Projekt.SetProjektLength(5 * Min);
    }
};

// ---------------------------------------------------------------------------

TEST_F(MehrSpurProjektTest, RoundTripKeepsTracksCommandsLengthAreaLockAndSaveTime) {
    TTab A(Name("show"));
    const QStringList Classes = projtest::KnownSpurClasses();
    for (int i = 0; i < Classes.size(); ++i) {
        A.Control.AddTrack(Classes[i], i % 3);
        A.Control.Track(i).Height = 30 + i;
        A.Control.Track(i).Caption = QString("Track %1 = \"ä\"\r\nsecond line").arg(i);
    }
    auto* C1 = AddCommand<TTestCommand>(A.Projekt, 2, 90 * Sec, 30 * Sec);
    C1->SetComment("Intro\r\nwith = and [brackets]");
    C1->AddGroupID(7);
    auto* C2 = AddCommand<TChannelCommand>(A.Projekt, 3, 5 * Min, 2 * Sec);
    C2->SetChannelNr(42);
    C2->AddGroupID(7);
    C2->AddGroupID(9);
    AddCommand<TTestCommand>(A.Projekt, 0, 0, 0);
    A.Projekt.SetProjektLength(11 * Min);
    A.Control.SetAreaStart(3 * Sec);
    A.Control.SetAreaStop(70 * Sec + 1);
    A.Control.SetHeaderPanelWidth(250);
    A.Control.Settings.Grid_Length = 2.5;
    A.Projekt.EnableEditPassword = EditPasswordToStoredForm("secret");
    A.Projekt.SetFileDirty(true);

    ASSERT_TRUE(A.Save());
    EXPECT_FALSE(A.Projekt.FileDirty());
    EXPECT_NE(A.Projekt.ProjectLastSaveDateTime(), 0);

    TTab B(Name("show"));
    ASSERT_TRUE(B.Open());
    ASSERT_EQ(B.Control.Tracks.size(), A.Control.Tracks.size());
    for (size_t i = 0; i < A.Control.Tracks.size(); ++i) {
        EXPECT_EQ(*B.Control.Tracks[i], *A.Control.Tracks[i]) << i;
        EXPECT_EQ(B.Control.Tracks[i]->ModeChanges, 1);
    }
    EXPECT_EQ(CommandsOf(B.Projekt), CommandsOf(A.Projekt));
    EXPECT_EQ(B.Projekt.ProjektLength(), 11 * Min);
    EXPECT_EQ(B.Control.ScrollRange, 11 * Min);
    EXPECT_EQ(B.Control.FAreaStart, 3 * Sec);
    EXPECT_EQ(B.Control.FAreaStop, 70 * Sec + 1);
    EXPECT_EQ(B.Control.HeaderWidth, 250);
    EXPECT_EQ(B.Control.Settings.Grid_Length, 2.5);
    EXPECT_EQ(B.Projekt.ProjectLastSaveDateTime(), A.Projekt.ProjectLastSaveDateTime());
    EXPECT_EQ(B.Projekt.EnableEditPassword, A.Projekt.EnableEditPassword);
    EXPECT_TRUE(EditPasswordMatches(B.Projekt.EnableEditPassword, "secret"));
    EXPECT_FALSE(EditPasswordMatches(B.Projekt.EnableEditPassword, "Secret"));
    // Saved editable, it opens editable; the password waits for the next lock.
    EXPECT_FALSE(B.Control.Locked);
    EXPECT_FALSE(B.Projekt.FileDirty());
    EXPECT_FALSE(B.Projekt.ContainsUnknownCommands());
    // New commands continue after the highest stored GUID.
    EXPECT_GT(B.Projekt.CommandListManager()->NewCommandGUID(), CommandsOf(A.Projekt).back().GUID);
}

// A fixed project saved gives a fixed file, byte for byte (the save time
// aside): every kind of value and text a project writes, over enough commands
// to span several write blocks.
TEST_F(MehrSpurProjektTest, AFixedProjectSavesToFixedBytes) {
    TTab A(Name("fixed"));
    const QStringList Classes = projtest::KnownSpurClasses();
    for (int i = 0; i < 12; ++i) {
        A.Control.AddTrack(Classes[i % Classes.size()], i);
        A.Control.Track(i).Height = 20 + 3 * i;
        A.Control.Track(i).Caption = QString("Spur %1 \"\u00e4\u20ac\"\r\nline\ronly\nand \x0c").arg(i - 6);
    }
    for (int i = 0; i < 3000; ++i) {
        const int64_t Start = int64_t(i) * 7919 * Sec / 1000 + (i % 7 == 0 ? -Sec : 0);
        TCustomCommand* C = i % 3 == 0 ? static_cast<TCustomCommand*>(AddCommand<TChannelCommand>(
                                             A.Projekt, i % 12, Start, int64_t(i % 11) * Sec + i))
                                       : AddCommand<TTestCommand>(A.Projekt, i % 12, Start, int64_t(i % 5) * 333);
        if (i % 3 == 0) C->SetChannelNr(i % 64);
        if (i % 4 != 1) C->SetComment(QString("Cue %1%2").arg(i).arg(i % 9 == 0 ? "\r\n= [x]\x0c" : ""));
        for (int g = 0; g < i % 4; ++g) C->AddGroupID(1 + (i / 10 + g * 977) % 2000);
    }
    A.Projekt.SetProjektLength(int64_t(3000) * 8 * Sec);
    A.Control.SetAreaStart(-3 * Sec);
    A.Control.SetAreaStop(70 * Sec + 1);
    A.Control.SetHeaderPanelWidth(250);
    A.Control.Settings.Grid_Length = 0.1;
    ASSERT_TRUE(A.Save());

    const QByteArray Bytes = ProjectFileContents(A.Projekt.ProjektDateiName());
    QString Text(reinterpret_cast<const QChar*>(Bytes.constData()), Bytes.size() / 2);
    const qsizetype Masked =
        Text.replace(QRegularExpression("ProjectLastSaveDateTime=[0-9]+"), "ProjectLastSaveDateTime=0").size();
    const QByteArray Hash =
        QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(Text.constData()), Masked * 2),
                                 QCryptographicHash::Sha256)
            .toHex();
    EXPECT_EQ(Bytes.size(), 810070);
    EXPECT_EQ(Hash.toStdString(), "335b8e114ed3ec1f55aa37affc3b743774e5e8ffba58098e7860b60dad250d35");
}

// A command whose text cannot be made: its formatting raises.
class TUnwritableCommand : public TTestCommand {
public:
    explicit TUnwritableCommand(TCustomCommandListmanager* AOwner) : TTestCommand(AOwner, TTestCommand::Class()) {}
    void WriteData(TSectionItemDatei&, const QString&) override { throw std::runtime_error("no text for this one"); }
};

// A command whose formatting raises, wherever it lies among many (formatted
// on another thread than the saving one), fails the save: the file is kept as
// it was, no temporary file is left, and a save without it succeeds.
TEST_F(MehrSpurProjektTest, ACommandThatCannotBeWrittenFailsTheSaveAndKeepsTheFile) {
    for (const int At : {0, 2999, 6000}) {
        SCOPED_TRACE(At);
        const QString FileName = Name(QString("unwritable%1").arg(At));
        TTab A(FileName);
        MakeProject(A, 20);
        ASSERT_TRUE(A.Save());
        const QByteArray Before = ProjectFileContents(FileName);
        for (int i = 0; i < 8000; ++i)
            AddCommand<TTestCommand>(A.Projekt, i % 8, (20 + i) * Sec, Sec)->SetComment(QString("Cue %1").arg(i));
        TCustomCommand* Bad = AddCommand<TUnwritableCommand>(A.Projekt, 0, int64_t(At) * Sec + Sec / 2, Sec);
        zeltest::LogCapture::Clear();
        EXPECT_FALSE(A.Save());
        EXPECT_EQ(ProjectFileContents(FileName), Before);
        EXPECT_FALSE(QFile::exists(FileName + "_Backup_Actual"));
        EXPECT_EQ(CountLog("no text for this one"), 1);
        {
            TCommandAccess Access(A.Projekt.CommandListManager(), true);
            delete Bad;
        }
        ASSERT_TRUE(A.Save());
        TTab B(FileName);
        ASSERT_TRUE(B.Open());
        EXPECT_EQ(CommandsOf(B.Projekt), CommandsOf(A.Projekt));
    }
}

// Commands whose formatting on a helper thread waits until the saving thread
// has formatted them too (at most 5 s, and none waits once one timed out): a
// helper that a busy machine keeps from getting on while it holds a part.
struct TLateHelpers {
    std::mutex M;
    std::condition_variable Written;
    std::thread::id Saving = std::this_thread::get_id();
    bool Stall = true;
    int Save = 0;  // which save is formatting
    bool StalledOnHelper = false;
    bool TimedOut = false;
};

class TLateCommand : public TTestCommand {
public:
    TLateCommand(TCustomCommandListmanager* AOwner, TLateHelpers& Late)
        : TTestCommand(AOwner, TTestCommand::Class()), FLate(Late) {}
    void WriteData(TSectionItemDatei& File, const QString& Section) override {
        {
            std::unique_lock<std::mutex> Lock(FLate.M);
            if (std::this_thread::get_id() == FLate.Saving) {
                FWrittenInSave = FLate.Save;
                FLate.Written.notify_all();
            } else if (FLate.Stall && !FLate.TimedOut) {
                FLate.StalledOnHelper = true;
                if (!FLate.Written.wait_for(Lock, std::chrono::seconds(5),
                                            [this] { return FWrittenInSave == FLate.Save; }))
                    FLate.TimedOut = true;
            }
        }
        TTestCommand::WriteData(File, Section);
    }

private:
    TLateHelpers& FLate;
    int FWrittenInSave = -1;
};

// A part whose helper does not get on is formatted by the saving thread
// itself: the save does not wait for the helper, and the file holds each
// command once, byte for byte as a save without late helpers writes it.
TEST_F(MehrSpurProjektTest, APartWhoseHelperIsLateIsWrittenByTheSavingThread) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "no helper threads on one processor";
    const QString FileName = Name("latehelper");
    TTab A(FileName);
    MakeProject(A, 0);
    TLateHelpers Late;
    for (int i = 0; i < 20000; ++i) {
        TCustomCommand* C;
        if (i % 500 == 250) {
            TCommandAccess Access(A.Projekt.CommandListManager(), true);
            C = new TLateCommand(A.Projekt.CommandListManager(), Late);
            C->SetAddress(i % 8);
            C->SetStartZeit(int64_t(i) * Sec);
            C->SetDauer(Sec);
            C->GetParentCommandList();
        } else {
            C = AddCommand<TTestCommand>(A.Projekt, i % 8, int64_t(i) * Sec, Sec);
        }
        C->SetComment(QString("Cue %1").arg(i));
    }
    const auto Masked = [&FileName] {
        QByteArray Bytes = ProjectFileContents(FileName);
        QString Text(reinterpret_cast<const QChar*>(Bytes.constData()), Bytes.size() / 2);
        return Text.replace(QRegularExpression("ProjectLastSaveDateTime=[0-9]+"), "ProjectLastSaveDateTime=0");
    };
    // On a busy machine the saving thread may claim every part before a
    // helper gets a processor at all: then nothing was late, and the project
    // is saved again until a helper did hold a part up.
    for (int Again = 0; Again < 20 && !Late.StalledOnHelper; ++Again) {
        {
            const std::lock_guard<std::mutex> Lock(Late.M);
            ++Late.Save;
        }
        ASSERT_TRUE(A.Save());
    }
    EXPECT_TRUE(Late.StalledOnHelper);
    EXPECT_FALSE(Late.TimedOut);
    const QString Saved = Masked();
    {
        const std::lock_guard<std::mutex> Lock(Late.M);
        Late.Stall = false;
    }
    ASSERT_TRUE(A.Save());
    EXPECT_EQ(Saved, Masked());
    EXPECT_EQ(Saved.count(QStringLiteral("[Command_")), 20000);
}

// A project saved over a larger file of itself (whose size the new file has
// reserved ahead) keeps no space behind its end, and opens with every
// command.
TEST_F(MehrSpurProjektTest, ASaveOverALargerFileKeepsNoSpaceBehindItsEnd) {
    const QString FileName = Name("shrunk");
    TTab A(FileName);
    MakeProject(A, 0);
    std::vector<TCustomCommand*> Dropped;
    for (int i = 0; i < 12000; ++i) {
        TCustomCommand* C = AddCommand<TTestCommand>(A.Projekt, i % 8, int64_t(i) * Sec, Sec);
        C->SetComment(QString("Cue %1").arg(i));
        if (i % 4 != 0) Dropped.push_back(C);
    }
    ASSERT_TRUE(A.Save());
    const int64_t Before = QFileInfo(FileName).size();
    ASSERT_GE(Before, 2 << 20);
    {
        TCommandAccess Access(A.Projekt.CommandListManager(), true);
        for (TCustomCommand* C : Dropped) delete C;
    }
    ASSERT_TRUE(A.Save());
    const int64_t After = QFileInfo(FileName).size();
    EXPECT_LT(After, Before / 2);
    struct stat St {};
    ASSERT_EQ(::stat(QFile::encodeName(FileName).constData(), &St), 0);
    EXPECT_LT(int64_t(St.st_blocks) * 512, After + 65536);
    TTab B(FileName);
    ASSERT_TRUE(B.Open());
    EXPECT_EQ(CommandsOf(B.Projekt).size(), 3000u);
    EXPECT_EQ(CommandsOf(B.Projekt), CommandsOf(A.Projekt));
}

// Commands deleted while the lists' rebuilds wait (as while a project is
// read) are left out of the save wherever they lie among many: the others
// are numbered without a gap and counted as written.
TEST_F(MehrSpurProjektTest, CommandsMarkedDeletedAreLeftOutOfTheSave) {
    const QString FileName = Name("deleted");
    TTab A(FileName);
    MakeProject(A, 0);
    std::vector<TCustomCommand*> All;
    for (int i = 0; i < 3000; ++i) All.push_back(AddCommand<TTestCommand>(A.Projekt, i % 8, int64_t(i) * Sec, Sec));
    std::vector<TCommandValues> Kept = CommandsOf(A.Projekt);
    {
        TSuspendCommandUpdates Suspended(*A.Projekt.CommandListManager());
        {
            TCommandAccess Access(A.Projekt.CommandListManager(), true);
            for (const int i : {0, 1, 700, 1999, 2999}) {
                std::erase_if(Kept, [&](const TCommandValues& V) { return V.GUID == All[size_t(i)]->CommandGUID(); });
                All[size_t(i)]->DeleteCommand();
            }
        }
        ASSERT_TRUE(A.Save());
    }
    const QByteArray Bytes = ProjectFileContents(FileName);
    const QString Text(reinterpret_cast<const QChar*>(Bytes.constData()), Bytes.size() / 2);
    EXPECT_TRUE(Text.contains(QStringLiteral("CommandCount=2995\r\n")));
    EXPECT_TRUE(Text.contains(QStringLiteral("[Command_2994]")));
    EXPECT_FALSE(Text.contains(QStringLiteral("[Command_2995]")));
    TTab B(FileName);
    ASSERT_TRUE(B.Open());
    EXPECT_EQ(CommandsOf(B.Projekt), Kept);
}

// ESC while the commands are read asks whether to stop: yes ends the open,
// no reads on to the last command. The key is looked at every few commands,
// not for each one.
TEST_F(MehrSpurProjektTest, EscapeWhileReadingAsksWhetherToStop) {
    {
        TTab A(Name("esc"));
        MakeProject(A, 300);
        ASSERT_TRUE(A.Save());
    }
    for (int Reply : {pmaYes, pmaNo}) {
        SCOPED_TRACE(Reply == pmaYes ? "stop" : "go on");
        int Looks = 0;
        TServicesEdit(WindowLayerServices, SetWindowLayerServices)->EscapePressed = [&Looks] { return ++Looks == 2; };
        Answer = Reply;
        Questions.clear();
        TTab B(Name("esc"));
        EXPECT_EQ(B.Open(), Reply == pmaNo);
        EXPECT_EQ(Questions.count("You pressed ESC: Abort loading ?"), 1) << Questions.join('\n').toStdString();
        if (Reply == pmaNo) {
            EXPECT_EQ(CommandsOf(B.Projekt).size(), 300u);
            EXPECT_LE(Looks, 8);
        }
    }
}

// A save that cannot reach the disk reports it and changes nothing on disk.
TEST_F(MehrSpurProjektTest, FailedSaveKeepsFileBackupsAndDirtyFlag) {
    struct TCase {
        const char* Name;
        std::function<std::function<void()>(const QString& FileName)> Break;  // answers the repair
    };
    const TCase Cases[] = {
        {"temporary file cannot be created",
         [](const QString& FileName) {
             QFile::remove(FileName + "_Backup_Actual");
             QDir().mkpath(FileName + "_Backup_Actual");
             return std::function<void()>([FileName] { QDir(FileName + "_Backup_Actual").removeRecursively(); });
         }},
        {"disk full while writing",
         [](const QString& FileName) {
             auto Limit = std::make_shared<TFileSizeLimit>(QFileInfo(FileName).size() + 4096);
             return std::function<void()>([Limit]() mutable { Limit.reset(); });
         }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const QString FileName = Name(Case.Name);
        TTab Tab(FileName);
        MakeProject(Tab, 10);
        for (int i = 0; i < 3; ++i) {
            Tab.Projekt.SetProjektLength((2 + i) * Min);
            ASSERT_TRUE(Tab.Save());
        }
        const QStringList Files{FileName, FileName + "_Backup_0", FileName + "_Backup_1"};
        std::vector<QByteArray> Before;
        for (const QString& F : Files) Before.push_back(ProjectFileContents(F));
        constexpr int Added = 600;  // about 110 KB to write: far past the 4 KB the full disk leaves
        for (int i = 0; i < Added; ++i) AddCommand<TTestCommand>(Tab.Projekt, 1, i * Sec, Sec);
        Tab.Projekt.SetFileDirty(true);
        int SavedEvents = 0;
        Tab.Projekt.EvProjectSaved = [&](const QString&) { ++SavedEvents; };
        zeltest::LogCapture::Clear();

        auto Repair = Case.Break(FileName);
        EXPECT_FALSE(Tab.Save());
        EXPECT_TRUE(Tab.Projekt.FileDirty());
        for (qsizetype i = 0; i < Files.size(); ++i)
            EXPECT_EQ(ProjectFileContents(Files[i]), Before[size_t(i)]) << Files[i].toStdString();
        EXPECT_FALSE(QFile::exists(FileName + "_Backup_2"));
        EXPECT_FALSE(QFile::exists(FileName + "_Backup_Previous"));
        EXPECT_EQ(SavedEvents, 0);
        EXPECT_EQ(CountLog("Saving project: " + FileName + "...FAILED"), 1);
        // The user is told which project was not saved.
        ASSERT_FALSE(Questions.filter("Saving the project failed").isEmpty());
        EXPECT_TRUE(Questions.filter("Saving the project failed").last().contains(FileName));

        // Closing with "save" keeps the tab open when the save fails.
        TServicesEdit(MainWindowServices, SetMainWindowServices)->MainWindowVisible = [] { return true; };
        bool CanClose = true;
        Tab.Projekt.CloseQuery(CanClose);
        EXPECT_FALSE(CanClose);
        TServicesEdit(MainWindowServices, SetMainWindowServices)->MainWindowVisible = nullptr;

        Repair();
        ASSERT_TRUE(Tab.Save());
        EXPECT_FALSE(Tab.Projekt.FileDirty());
        EXPECT_EQ(ProjectFileContents(FileName + "_Backup_0"), Before[0]);
        EXPECT_EQ(SavedEvents, 1);
        TTab Reopened(FileName);
        ASSERT_TRUE(Reopened.Open());
        EXPECT_EQ(CommandsOf(Reopened.Projekt).size(), size_t(10 + Added));
    }
}

TEST_F(MehrSpurProjektTest, BackupsRotateAfterEachSave) {
    for (int Max : {2, 0}) {
        SCOPED_TRACE(Max);
        MaxVersions = Max;
        const QString FileName = Name(QString("rotate%1").arg(Max));
        TTab Tab(FileName);
        for (int i = 2; i <= 6; ++i) {
            Tab.Projekt.SetProjektLength(i * Min);
            ASSERT_TRUE(Tab.Save());
        }
        EXPECT_EQ(StoredLength(FileName), 6 * Min);
        for (int n = 0; n <= Max; ++n) EXPECT_EQ(StoredLength(FileName + QString("_Backup_%1").arg(n)), (5 - n) * Min);
        EXPECT_FALSE(QFile::exists(FileName + QString("_Backup_%1").arg(Max + 1)));
        EXPECT_FALSE(QFile::exists(FileName + "_Backup_Previous"));
    }
}

// A save killed at any step of placing the new file and shifting the
// backups: the next save leaves every generation in its place. Each case
// builds the files a kill after that many steps leaves (the steps of a save:
// hold the current content, place the new file, delete the last backup,
// shift the others up, make the held content backup 0).
TEST_F(MehrSpurProjektTest, BackupRotationSurvivesAKillAtEveryStep) {
    MaxVersions = 2;
    const auto Backup = [](const QString& FileName, int n) { return FileName + QString("_Backup_%1").arg(n); };
    const auto Rename = [](const QString& From, const QString& To) {
        return ::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) == 0;
    };
    constexpr int Steps = 6;
    for (int Done = 0; Done <= Steps; ++Done) {
        SCOPED_TRACE(testing::Message() << "killed after step " << Done);
        const QString FileName = Name(QString("killed%1").arg(Done));
        const QString Held = FileName + "_Backup_Previous";
        TTab Tab(FileName);
        // Lengths 2..5 min: the file holds 5, the backups 4, 3 and 2.
        for (int i = 2; i <= 5; ++i) {
            Tab.Projekt.SetProjektLength(i * Min);
            ASSERT_TRUE(Tab.Save());
        }
        // The killed save of 6 min, its file written beside the project.
        const QString Written = FileName + "_Written";
        WriteSections(Written, {{"Global_Settings", "Length", QString::number(6 * Min)}});
        const std::function<bool()> Step[Steps] = {
            [&] { return ::link(QFile::encodeName(FileName).constData(), QFile::encodeName(Held).constData()) == 0; },
            [&] { return Rename(Written, FileName); },
            [&] { return QFile::remove(Backup(FileName, 2)); },
            [&] { return Rename(Backup(FileName, 1), Backup(FileName, 2)); },
            [&] { return Rename(Backup(FileName, 0), Backup(FileName, 1)); },
            [&] { return Rename(Held, Backup(FileName, 0)); },
        };
        for (int i = 0; i < Done; ++i) ASSERT_TRUE(Step[i]()) << i;
        QFile::remove(Written);

        Tab.Projekt.SetProjektLength(7 * Min);
        ASSERT_TRUE(Tab.Save());
        // The killed save counts once its file was in place.
        const int64_t Newest = Done >= 2 ? 6 : 5;
        EXPECT_EQ(StoredLength(FileName), 7 * Min);
        for (int n = 0; n <= 2; ++n) EXPECT_EQ(StoredLength(Backup(FileName, n)), (Newest - n) * Min) << n;
        EXPECT_FALSE(QFile::exists(Backup(FileName, 3)));
        EXPECT_FALSE(QFile::exists(Held));
    }
}

// A project opened from a backup is saved under the normal extension; a
// linked client renames nothing and so saves nothing over the backup.
TEST_F(MehrSpurProjektTest, SavingABackupRenamesItFirstExceptOnALinkedClient) {
    for (bool Client : {false, true}) {
        SCOPED_TRACE(Client);
        const QString Normal = Name(Client ? "client" : "local");
        const QString Backup = Normal + "_Backup_0";
        {
            TTab Original(Normal);
            MakeProject(Original, 3);
            ASSERT_TRUE(Original.Save());
        }
        ASSERT_TRUE(QFile::rename(Normal, Backup));
        const QByteArray BackupBytes = ProjectFileContents(Backup);
        TTab Tab(Backup);
        ASSERT_TRUE(Tab.Open());
        AddCommand<TTestCommand>(Tab.Projekt, 4, 9 * Sec, Sec);
        Tab.Projekt.SetFileDirty(true);
        NETClient = Client;
        ClosedSheets.clear();

        EXPECT_EQ(Tab.Projekt.RenameProjekt(Root.filePath("other" + Ext)), !Client);
        Tab.Projekt.SetProjektDateiName(Backup);
        EXPECT_EQ(Tab.Save(), !Client);
        EXPECT_EQ(ProjectFileContents(Backup), BackupBytes);
        EXPECT_EQ(Tab.Projekt.ProjektDateiName(), Client ? Backup : Normal);
        EXPECT_EQ(QFile::exists(Normal), !Client);
        EXPECT_EQ(ClosedSheets, QStringList{Normal});
        EXPECT_EQ(Tab.Projekt.FileDirty(), Client);
        NETClient = false;
    }
}

TEST_F(MehrSpurProjektTest, MissingFileRunsTheNewProjectDialog) {
    for (bool Confirmed : {false, true}) {
        SCOPED_TRACE(Confirmed);
        NewProjectConfirmed = Confirmed;
        NewTracks = {1, 2, 2};
        TTab Tab(Name(Confirmed ? "new" : "cancelled"));
        ASSERT_TRUE(Tab.Open());
        EXPECT_EQ(Tab.Projekt.FileDirty(), Confirmed);
        if (!Confirmed) {
            EXPECT_TRUE(Tab.Control.Tracks.empty());
            continue;
        }
        QStringList Order;
        for (const auto& T : Tab.Control.Tracks) Order << QString("%1:%2").arg(T->SpurClassName()).arg(T->Address);
        EXPECT_EQ(Order, QStringList({"TControlSpurControl:0", "TWaveSpurControl:0", "TWaveSpurControl:1",
                                      "TMirevoGlobalSpurControl:0", "TMirevoObjectSpurControl:0",
                                      "TMirevoObjectSpurControl:1"}));
        EXPECT_EQ(Tab.Projekt.ProjektLength(), Min);
        EXPECT_EQ(Tab.Control.ScrollRange, Min);
    }
}

// A file without a version may be no project: only a "Yes" reads it, and a
// linked client never does.
TEST_F(MehrSpurProjektTest, FileWithoutVersionIsReadOnlyOnRequest) {
    struct TCase {
        bool Client;
        int Answer;
        qsizetype Questions;
        size_t Tracks;
    };
    const TCase Cases[] = {{false, pmaYes, 1, 1}, {false, pmaNo, 1, 0}, {true, pmaYes, 0, 0}};
    const QString FileName = Name("foreign");
    WriteSections(FileName, {{"Global_Settings", "TrackCount", "1"}, {"TrackInfos_0", "Type", "TWaveSpurControl"}});
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Client);
        NETClient = Case.Client;
        Answer = Case.Answer;
        Questions.clear();
        TTab Tab(FileName);
        EXPECT_TRUE(Tab.Open());
        EXPECT_EQ(Questions.size(), Case.Questions);
        if (Case.Questions) {
            EXPECT_TRUE(Questions[0].endsWith("Try reading anyway?"));
        }
        EXPECT_EQ(Tab.Control.Tracks.size(), Case.Tracks);
        EXPECT_TRUE(Tab.Control.Visible);
    }
}

// A project file that exists but cannot be read (here: held by another
// stream) fails to open instead of opening as an empty, saveable project.
TEST_F(MehrSpurProjektTest, UnreadableExistingFileFailsToOpen) {
    const QString FileName = Name("held");
    {
        TTab Tab(FileName);
        MakeProject(Tab, 3);
        ASSERT_TRUE(Tab.Save());
    }
    TQMXFileStream Holder(FileName, fmOpenRead);
    ASSERT_TRUE(Holder.IsOpen());
    NewProjectConfirmed = true;
    TTab Tab(FileName);
    EXPECT_FALSE(Tab.Open());
    EXPECT_TRUE(Tab.Control.Tracks.empty());
    EXPECT_FALSE(Tab.Projekt.FileDirty());
}

TEST_F(MehrSpurProjektTest, OlderFilesAreConverted) {
    struct TCase {
        const char* Version;
        QString Type;
        int64_t Length, AreaStart, AreaStop;
        QString StoredPassword;
        // Expected:
        QString Track;
        int64_t ExpLength, ExpAreaStart, ExpAreaStop;
    };
    // The fixture's mixer runs at 48 kHz.
    const TCase Cases[] = {
        {"4.53", "TWaveSpurControl", 48000 * 600, 48000, 96000, "", "TWaveSpurControl", 10 * Min, Sec, 2 * Sec},
        {"4.14", "TSpeakerSupportSpurControl", 48000 * 180, 48000 * 7, 48000 * 8, "letmein", "TControlSpurControl",
         3 * Min, 7 * Sec, 8 * Sec},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Version);
        const QString FileName = Name(QString("v") + Case.Version);
        WriteSections(FileName, {{"ZEL Tarvix 2 Multitrack Project", "Version", Case.Version},
                                 {"Global_Settings", "Length", QString::number(Case.Length)},
                                 {"Global_Settings", "EnableEditPassword", Case.StoredPassword},
                                 {"Global_Settings", "Area_Start", QString::number(Case.AreaStart)},
                                 {"Global_Settings", "Area_Stop", QString::number(Case.AreaStop)},
                                 {"Global_Settings", "TrackCount", "1"},
                                 {"TrackInfos_0", "Type", Case.Type},
                                 {"Project_Globals", "CommandCount", "0"}});
        TTab Tab(FileName);
        ASSERT_TRUE(Tab.Open());
        ASSERT_EQ(Tab.Control.Tracks.size(), 1u);
        EXPECT_EQ(Tab.Control.Track(0).SpurClassName(), Case.Track);
        EXPECT_EQ(Tab.Projekt.ProjektLength(), Case.ExpLength);
        EXPECT_EQ(Tab.Control.FAreaStart, Case.ExpAreaStart);
        EXPECT_EQ(Tab.Control.FAreaStop, Case.ExpAreaStop);
        // A plain password of an older file is held hashed from now on.
        if (Case.StoredPassword.isEmpty()) {
            EXPECT_TRUE(Tab.Projekt.EnableEditPassword.isEmpty());
        } else {
            EXPECT_TRUE(EditPasswordIsHashed(Tab.Projekt.EnableEditPassword));
            EXPECT_TRUE(EditPasswordMatches(Tab.Projekt.EnableEditPassword, Case.StoredPassword));
        }
    }
}

// A project opens in the edit lock it was saved in. A file that does not
// say (an older one) stays locked while it holds a lock password.
TEST_F(MehrSpurProjektTest, OpensInTheEditLockItWasSavedIn) {
    for (const bool SavedLocked : {false, true}) {
        SCOPED_TRACE(SavedLocked);
        TTab A(Name("lock"));
        MakeProject(A, 1);
        A.Control.Locked = SavedLocked;
        ASSERT_TRUE(A.Save());
        TTab B(Name("lock"));
        ASSERT_TRUE(B.Open());
        EXPECT_EQ(B.Control.Locked, SavedLocked);
        EXPECT_TRUE(B.Projekt.EnableEditPassword.isEmpty());
    }

    struct TCase {
        const char* Label;
        QString StoredPassword, EditLocked;
        bool Locked;
    };
    const TCase Cases[] = {
        {"older file, no password", "", "", false},
        {"older file, password", "letmein", "", true},
        {"older file, locked without password", EditPasswordLockedWithoutPassword, "", true},
        {"saved editable with password", "letmein", "0", false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Label);
        const QString FileName = Name(QStringLiteral("older"));
        std::vector<std::tuple<QString, QString, QString>> Items{
            {"ZEL Tarvix 2 Multitrack Project", "Version", "6.00"},
            {"Global_Settings", "EnableEditPassword", Case.StoredPassword},
            {"Global_Settings", "TrackCount", "0"}};
        if (!Case.EditLocked.isEmpty()) Items.emplace_back("Global_Settings", "EditLocked", Case.EditLocked);
        WriteSections(FileName, Items);
        TTab Tab(FileName);
        ASSERT_TRUE(Tab.Open());
        EXPECT_EQ(Tab.Control.Locked, Case.Locked);
    }
}

// Counts that claim more sections than the file can hold do not make the
// reader search for them.
TEST_F(MehrSpurProjektTest, DamagedCountsAreBoundedByTheFile) {
    const QString FileName = Name("damaged");
    WriteSections(FileName, {{"ZEL Tarvix 2 Multitrack Project", "Version", "6.00"},
                             {"Global_Settings", "TrackCount", "999999999999"},
                             {"TrackInfos_0", "Type", "TWaveSpurControl"},
                             {"Project_Globals", "CommandCount", "999999999999"},
                             {"Command_0", "Type", "501"},
                             {"Command_0", "Address", "1"}});
    TTab Tab(FileName);
    EXPECT_TRUE(Tab.Open());
    EXPECT_EQ(Tab.Control.Tracks.size(), 1u);
    EXPECT_EQ(CommandsOf(Tab.Projekt).size(), 1u);
    EXPECT_EQ(CountLog("exceeds the file"), 2);
}

// The GUIDs a file keeps, one of them taken twice: the second command gets
// the next free GUID (and the log tells it), every command is found by its
// GUID, and new commands continue above them all.
TEST_F(MehrSpurProjektTest, AGUIDReadTwiceGivesTheSecondCommandTheNextFreeOne) {
    const QString FileName = Name("guids");
    WriteSections(FileName, {{"ZEL Tarvix 2 Multitrack Project", "Version", "6.00"},
                             {"Project_Globals", "CommandCount", "3"},
                             {"Command_0", "Type", "501"},
                             {"Command_0", "CommandGUID", "5"},
                             {"Command_1", "Type", "501"},
                             {"Command_1", "CommandGUID", "5"},
                             {"Command_2", "Type", "501"},
                             {"Command_2", "CommandGUID", "3"}});
    TTab Tab(FileName);
    ASSERT_TRUE(Tab.Open());
    std::vector<int> GUIDs;
    for (const TCommandValues& C : CommandsOf(Tab.Projekt)) GUIDs.push_back(C.GUID);
    ASSERT_EQ(GUIDs.size(), 3u);
    EXPECT_EQ(GUIDs[0], 3);
    EXPECT_EQ(GUIDs[1], 5);
    EXPECT_GT(GUIDs[2], 5);
    EXPECT_EQ(CountLog(QStringLiteral("Assigning new GUID[%1]: OK").arg(GUIDs[2])), 1);
    TCommandListmanager& M = *Tab.Projekt.CommandListManager();
    for (const int GUID : GUIDs) {
        const TCustomCommand* C = M.FindCommandInGUIDList(GUID);
        ASSERT_NE(C, nullptr) << GUID;
        EXPECT_EQ(C->CommandGUID(), GUID);
    }
    EXPECT_GT(M.NewCommandGUID(), GUIDs[2]);
}

// The lists a read builds do not depend on the order of the file's sections:
// a file in list order (as the program writes it) and the same commands in a
// scrambled order give the same lists, channel lists, indices, effective
// durations (limited by the next command of the channel) and group IDs.
// Lists large enough to have their channels counted and small ones both.
TEST_F(MehrSpurProjektTest, CommandsReadInAnyOrderGiveTheSameLists) {
    struct TStored {
        int GUID;
        int Address;
        int Channel;
        int64_t Start;
        int64_t Duration;
        std::vector<int> Groups;
    };
    // Address 0: 400 commands on 40 channels (ten each); address 1: five on
    // channel 3. Each one overlaps its channel's next by half a second.
    std::vector<TStored> Stored;
    int GUID = 10;
    for (int Step = 0; Step < 10; ++Step)
        for (int Channel = 0; Channel < 40; ++Channel)
            Stored.push_back({GUID++, 0, Channel, Step * Sec, Sec + Sec / 2,
                              GUID % 7 == 0 ? std::vector<int>{GUID % 3 + 1} : std::vector<int>{}});
    for (int Step = 0; Step < 5; ++Step) Stored.push_back({GUID++, 1, 3, Step * 2 * Sec, 3 * Sec, {2, 5}});
    const auto Write = [&](const QString& FileName, const std::vector<size_t>& Order) {
        std::vector<std::tuple<QString, QString, QString>> Items{
            {"ZEL Tarvix 2 Multitrack Project", "Version", "6.00"},
            {"Project_Globals", "CommandCount", QString::number(Order.size())}};
        for (size_t k = 0; k < Order.size(); ++k) {
            const TStored& C = Stored[Order[k]];
            const QString Section = QStringLiteral("Command_%1").arg(k);
            Items.emplace_back(Section, "Type", "502");
            Items.emplace_back(Section, "CommandGUID", QString::number(C.GUID));
            Items.emplace_back(Section, "Address", QString::number(C.Address));
            Items.emplace_back(Section, "StartTime", QString::number(C.Start));
            Items.emplace_back(Section, "Duration", QString::number(C.Duration));
            for (size_t g = 0; g < C.Groups.size(); ++g)
                Items.emplace_back(Section, QStringLiteral("GroupID_%1").arg(g), QString::number(C.Groups[g]));
            Items.emplace_back(Section, "ChannelNr", QString::number(C.Channel));
        }
        WriteSections(FileName, Items);
    };
    std::vector<size_t> InOrder(Stored.size());
    std::iota(InOrder.begin(), InOrder.end(), size_t(0));
    std::vector<size_t> Scrambled = InOrder;
    std::mt19937 Random(7);
    std::shuffle(Scrambled.begin(), Scrambled.end(), Random);
    Write(Name("inorder"), InOrder);
    Write(Name("scrambled"), Scrambled);

    // Each list as GUIDs with what the list knows of each command.
    const auto ListsOf = [](TMehrSpurProjekt& P) {
        std::vector<std::vector<std::tuple<int, int, int, int64_t, std::vector<int>>>> Lists;
        TCommandListmanager& M = *P.CommandListManager();
        for (int Address = 0; Address <= 1; ++Address) {
            TCommandList* List = M.GetCommandList(cmdtest::TChannelCommand::Class(), Address, false);
            EXPECT_NE(List, nullptr) << Address;
            if (!List) continue;
            auto& Entries = Lists.emplace_back();
            for (int I = 0; I < List->CommandCount(); ++I) {
                TCustomCommand* C = List->GetCommand(I);
                EXPECT_EQ(C->CommandList_Index(), I);
                const int Channel = C->ChannelNr();
                EXPECT_EQ(List->GetCommandsByChannel(Channel, C->ChannelbasedCommandList_Index()), C);
                std::vector<int> Groups;
                for (int g = 0; g < C->GroupIDCount(); ++g) Groups.push_back(C->GetGroupID(g));
                Entries.emplace_back(C->CommandGUID(), Channel, C->ChannelbasedCommandList_Index(), C->PossibleDauer(),
                                     Groups);
            }
        }
        return Lists;
    };
    TTab A(Name("inorder"));
    ASSERT_TRUE(A.Open());
    TTab B(Name("scrambled"));
    ASSERT_TRUE(B.Open());
    const auto Lists = ListsOf(A.Projekt);
    EXPECT_EQ(ListsOf(B.Projekt), Lists);
    ASSERT_EQ(Lists.size(), 2u);
    ASSERT_EQ(Lists[0].size(), 400u);
    ASSERT_EQ(Lists[1].size(), 5u);
    // In list order: by start, then channel; a channel's commands end where
    // their next one starts.
    for (size_t I = 0; I < Lists[0].size(); ++I) {
        EXPECT_EQ(std::get<0>(Lists[0][I]), Stored[I].GUID) << I;
        EXPECT_EQ(std::get<2>(Lists[0][I]), int(I / 40)) << I;
        EXPECT_EQ(std::get<3>(Lists[0][I]), I < 360 ? Sec - 1 : Sec + Sec / 2) << I;
        EXPECT_EQ(std::get<4>(Lists[0][I]), Stored[I].Groups) << I;
    }
    EXPECT_EQ(std::get<3>(Lists[1][0]), 2 * Sec - 1);
    EXPECT_EQ(std::get<4>(Lists[1][4]), (std::vector<int>{2, 5}));
    EXPECT_EQ(CommandsOf(B.Projekt), CommandsOf(A.Projekt));
}

// Commands of unknown classes are dropped on open; the next save asks first.
TEST_F(MehrSpurProjektTest, UnknownCommandsAreOnlyDroppedOnConfirmation) {
    const QString FileName = Name("unknown");
    WriteSections(FileName, {{"ZEL Tarvix 2 Multitrack Project", "Version", "6.00"},
                             {"Project_Globals", "CommandCount", "2"},
                             {"Command_0", "Type", "9999"},
                             {"Command_1", "Type", "501"}});
    const QByteArray Stored = ProjectFileContents(FileName);
    TTab Tab(FileName);
    ASSERT_TRUE(Tab.Open());
    EXPECT_TRUE(Tab.Projekt.ContainsUnknownCommands());
    EXPECT_EQ(CommandsOf(Tab.Projekt).size(), 1u);
    EXPECT_EQ(CountLog("FAILED caused by unkonwn command type(s)"), 1);

    Answer = pmaNo;
    EXPECT_FALSE(Tab.Save());
    EXPECT_EQ(ProjectFileContents(FileName), Stored);
    Answer = pmaYes;
    Questions.clear();
    EXPECT_TRUE(Tab.Save());
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_TRUE(Questions[0].startsWith("Incompatible commands within projectfile detected"));
    EXPECT_FALSE(Tab.Projekt.ContainsUnknownCommands());
}

TEST_F(MehrSpurProjektTest, LengthFollowsTheLastCommand) {
    const std::pair<int64_t, int64_t> Cases[] = {{60 * Min, 10 * Min}, {2 * Min, 4 * Min}, {7 * Min, 7 * Min}};
    for (const auto& [Set, Expected] : Cases) {
        TTab Tab(Name("length"));
        AddCommand<TTestCommand>(Tab.Projekt, 0, 2 * Min, Min);
        Tab.Projekt.SetProjektLength(Set);
        EXPECT_EQ(Tab.Projekt.ProjektLength(), Expected) << Set;
        EXPECT_EQ(Tab.Control.Settings.Length, Expected);
    }
}

// A file cut short (an interrupted copy, a partial temporary file) opens only
// when the user agrees; headless it does not open, and saving over it asks.
TEST_F(MehrSpurProjektTest, IncompleteFileOpensOnlyWithTheUsersWord) {
    const QString Full = Name("full");
    {
        TTab Tab(Full);
        MakeProject(Tab, 40);
        ASSERT_TRUE(Tab.Save());
    }
    const QByteArray Stored = ProjectFileContents(Full);
    // The byte offset of a section header in the UTF-16 file.
    auto OffsetOf = [&](const QString& Text) {
        const QByteArray Wide(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
        return Stored.indexOf(Wide);
    };
    const qsizetype Section20 = OffsetOf("[Command_20]");
    const qsizetype Section21 = OffsetOf("[Command_21]");
    ASSERT_GT(Section20, 0);
    ASSERT_GT(Section21, Section20);
    struct TCase {
        const char* Name;
        qsizetype Size;   // bytes kept
        size_t Commands;  // read when opened anyway
    };
    const TCase Cases[] = {
        {"cut at a section", Section20, 20},
        {"cut inside the last item of a command", Section21 - 6, 21},
        {"cut inside the last line", Stored.size() - 6, 40},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const QString FileName = Name(QString("cut %1").arg(Case.Size));
        {
            QFile F(FileName);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly));
            F.write(Stored.left(Case.Size));
        }
        const QByteArray Cut = ProjectFileContents(FileName);

        // Headless: no box to ask, so the file does not open.
        {
            const auto Box = WindowLayerServices().MessageBox;
            TServicesEdit(WindowLayerServices, SetWindowLayerServices)->MessageBox = nullptr;
            zeltest::LogCapture::Clear();
            TTab Tab(FileName);
            EXPECT_FALSE(Tab.Open());
            EXPECT_EQ(CountLog("the file is incomplete ("), 1);
            EXPECT_EQ(CountLog("): not opened"), 1);
            TServicesEdit(WindowLayerServices, SetWindowLayerServices)->MessageBox = Box;
        }
        // The user declines.
        Answer = pmaNo;
        Questions.clear();
        {
            TTab Tab(FileName);
            EXPECT_FALSE(Tab.Open());
            ASSERT_EQ(Questions.size(), 1);
            EXPECT_TRUE(Questions[0].startsWith("Incomplete project file: "));
            EXPECT_TRUE(Questions[0].contains(FileName));
        }
        // The user opens it anyway; the save then asks before replacing the file.
        Answer = pmaYes;
        TTab Tab(FileName);
        ASSERT_TRUE(Tab.Open());
        EXPECT_TRUE(Tab.Projekt.OpenedIncomplete());
        EXPECT_EQ(CommandsOf(Tab.Projekt).size(), Case.Commands);
        Answer = pmaNo;
        Questions.clear();
        EXPECT_FALSE(Tab.Save());
        EXPECT_EQ(ProjectFileContents(FileName), Cut);
        ASSERT_FALSE(Questions.isEmpty());
        EXPECT_TRUE(Questions[0].startsWith("Incomplete project file: The project was opened from an incomplete file"));
        Answer = pmaYes;
        EXPECT_TRUE(Tab.Save());
        EXPECT_FALSE(Tab.Projekt.OpenedIncomplete());
        Questions.clear();
        EXPECT_TRUE(Tab.Save());
        EXPECT_TRUE(Questions.isEmpty());
        TTab Reopened(FileName);
        ASSERT_TRUE(Reopened.Open());
        EXPECT_FALSE(Reopened.Projekt.OpenedIncomplete());
        EXPECT_EQ(CommandsOf(Reopened.Projekt).size(), Case.Commands);
    }
}

// Linux file names differ by letter case: a rename to another spelling
// writes a file of that spelling and leaves the old one alone.
TEST_F(MehrSpurProjektTest, CaseOnlyRenameWritesTheNewSpelling) {
    const QString Old = Name("Show");
    const QString New = Name("show");
    TTab Tab(Old);
    MakeProject(Tab, 3);
    ASSERT_TRUE(Tab.Save());
    const QByteArray Before = ProjectFileContents(Old);
    ASSERT_TRUE(Tab.Projekt.RenameProjekt(New));
    EXPECT_EQ(Tab.Projekt.ProjektDateiName(), New);
    EXPECT_EQ(Tab.Projekt.ProjektDatei().DateiName(), New);
    AddCommand<TTestCommand>(Tab.Projekt, 1, 9 * Sec, Sec);
    ASSERT_TRUE(Tab.Save());
    EXPECT_EQ(ProjectFileContents(Old), Before);
    TTab Reopened(New);
    ASSERT_TRUE(Reopened.Open());
    EXPECT_EQ(CommandsOf(Reopened.Projekt).size(), 4u);
}

// The edit lock uses the program's password hash; the form older versions
// stored still opens the lock.
TEST_F(MehrSpurProjektTest, EditLockUsesTheProgramsHashAndKnowsTheOlderForm) {
    const QString Stored = EditPasswordToStoredForm("secret");
    EXPECT_TRUE(IsPasswordHash(Stored));
    EXPECT_EQ(EditPasswordToStoredForm(Stored), Stored);
    EXPECT_TRUE(EditPasswordMatches(Stored, "secret"));
    EXPECT_FALSE(EditPasswordMatches(Stored, "secret "));

    const QByteArray Salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray Key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QByteArray("secret"), Salt, 20000, 32);
    const QString Older = "$zelpw1$" + QString::fromLatin1(Salt.toHex()) + "$" + QString::fromLatin1(Key.toHex());
    EXPECT_TRUE(EditPasswordIsHashed(Older));
    EXPECT_EQ(EditPasswordToStoredForm(Older), Older);
    EXPECT_TRUE(EditPasswordMatches(Older, "secret"));
    EXPECT_FALSE(EditPasswordMatches(Older, "Secret"));
    for (const QString& NoPassword : {QString(), EditPasswordLockedWithoutPassword}) {
        EXPECT_EQ(EditPasswordToStoredForm(NoPassword), NoPassword);
        EXPECT_FALSE(EditPasswordMatches(NoPassword, NoPassword));
    }
}

}  // namespace
