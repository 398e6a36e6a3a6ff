// Project benchmark: a project of 200 tracks and 50,000 commands saved and
// opened again through TMehrSpurProjekt (file writing, backup rotation,
// command creation and list rebuild included). Reports the time of each
// step, the file size and the peak resident size of each step.
//
//   project_bench [tracks] [commands]      (default: 200 50000)
//
// The last line repeats the figures for scripts:
//   "result save_s=<best of the saves> open_s=<open> bytes=<file size>
//   plain_write_s=<the same bytes written to a new file with fsync, best of
//   as many, each right after a save>".

#include "../tests/project/ServicesEdit.h"
#include "BenchPrograms.h"
#include "project/MehrSpurProjekt.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/ProjectServices.h"

#include "../tests/project/MehrSpurProjektFixture.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace project_bench {
namespace {

// A command with a comment and group IDs, addresses 0..299.
class TBenchCommandClass : public TCustomCommandClass {
public:
    QString ClassName() const override { return "TBenchCommand"; }
    const TCustomCommandClass* ClassParent() const override { return &TCustomCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    int MAXAddress() const override { return 299; }
    int CommandClass_GUID() const override { return 701; }
};

class TBenchCommand : public TCustomCommand {
public:
    explicit TBenchCommand(TCustomCommandListmanager* AOwner) : TCustomCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TBenchCommandClass Instance;
        return Instance;
    }
};

TCustomCommand* TBenchCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TBenchCommand(AOwner);
}
const TCustomCommandClass& TBenchCommandClass::CommandClass() const { return TBenchCommand::Class(); }

double Seconds(std::chrono::steady_clock::time_point Since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// The calling thread's processor time.
double ThreadCpuSeconds() {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return double(T.tv_sec) + double(T.tv_nsec) * 1e-9;
}

// Peak resident size since the last reset, in KiB.
long PeakKB() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss;
}

// Starts a new peak (Linux: "5" into clear_refs resets the high-water mark).
void ResetPeak() {
    QFile F("/proc/self/clear_refs");
    if (F.open(QIODevice::WriteOnly)) F.write("5");
}

long CurrentKB() {
    QFile F("/proc/self/status");
    if (!F.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& Line : F.readAll().split('\n'))
        if (Line.startsWith("VmRSS:")) return Line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void Report(const char* Step, std::chrono::steady_clock::time_point Start, long BaseKB) {
    std::printf("%-34s %8.3f s   peak %7ld KiB (%+ld KiB)\n", Step, Seconds(Start), PeakKB(), PeakKB() - BaseKB);
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const int Tracks = argc > 1 ? std::atoi(argv[1]) : 200;
    const int Commands = argc > 2 ? std::atoi(argv[2]) : 50000;
    QTemporaryDir Dir;
    QString FileName = Dir.filePath("bench.ZEL_Project_mirevo_zuzezuvo");
    const bool OpenOnly = argc > 3;
    if (OpenOnly) FileName = QString::fromLocal8Bit(argv[3]);

    BuildFileTypeTables();
    CreateGlobalSyncThreadAccessManager();
    static bool ProjectLoading = false;
    // As in the program: a project open counts as loading.
    TServicesEdit(TransportServices, SetTransportServices)->ProjectIsLoading = [] { return ProjectLoading; };
    TServicesEdit(TransportServices, SetTransportServices)->IsProjectLoading = [] { return ProjectLoading; };
    TServicesEdit(SearchPathServices, SetSearchPathServices)->CommandClassFromID =
        [](int ID, const TCustomCommandClass* Default) { return ID == 701 ? &TBenchCommand::Class() : Default; };
    TServicesEdit(TransportServices, SetTransportServices)->SetIsProjectLoading = [](bool Value) {
        ProjectLoading = Value;
    };

    std::printf("project of %d tracks and %d commands\n", Tracks, Commands);
    double SaveSeconds = 0;
    double OpenSeconds = 0;
    double PlainWriteSeconds = 0;
    int64_t FileBytes = 0;
    if (!OpenOnly) {
        projtest::TMemoryMehrSpurControl Control;
        TMehrSpurProjekt Projekt(nullptr);
        Projekt.SetProjektDateiName(FileName);
        Projekt.ConnectToMehrSpurControl(&Control);
        for (int t = 0; t < Tracks; ++t) {
            Control.AddTrack(projtest::KnownSpurClasses()[t % 5], t);
            Control.Track(t).Caption = QString("Track %1").arg(t);
        }
        {
            TCommandAccess Access(Projekt.CommandListManager(), true);
            Projekt.CommandListManager()->SetUpdateCommands_Mode(false);
            for (int i = 0; i < Commands; ++i) {
                auto* C = new TBenchCommand(Projekt.CommandListManager());
                C->SetAddress(i % Tracks);
                C->SetStartZeit(int64_t(i / Tracks) * 20000000);
                C->SetDauer(15000000);
                C->SetComment(QString("Cue %1").arg(i));
                if (i % 10 == 0) C->AddGroupID(1 + i / 100);
                C->GetParentCommandList();
            }
            Projekt.CommandListManager()->SetUpdateCommands_Mode(true);
        }
        Projekt.SetProjektLength(int64_t(Commands / Tracks + 10) * 20000000);

        std::printf("resident with the project in memory: %ld KiB\n", CurrentKB());
        // Each save is followed by the baseline: the same bytes written to a
        // new file and synced. Taken in turns, both meet the same moments of
        // a busy machine. The first save makes a new file, the others write
        // over it and rotate its backups (from the fifth on, the oldest
        // backup is dropped, as in every save of a project saved often).
        // ZEL_BENCH_SAVE_ROUNDS=<n> saves n times (at least 2; for a profile
        // of the save, many).
        const char* RoundsText = std::getenv("ZEL_BENCH_SAVE_ROUNDS");
        const int SaveRounds = std::max(2, RoundsText ? std::atoi(RoundsText) : 5);
        QByteArray Bytes;
        const std::string Plain = (FileName + QStringLiteral(".plain")).toStdString();
        for (int Round = 1; Round <= SaveRounds; ++Round) {
            ResetPeak();
            const long Base = CurrentKB();
            const auto Start = std::chrono::steady_clock::now();
            const double CpuStart = ThreadCpuSeconds();
            const bool OK = Projekt.SaveProjekt(&Control);
            const double Cpu = ThreadCpuSeconds() - CpuStart;
            const double Elapsed = Seconds(Start);
            SaveSeconds = Round == 1 ? Elapsed : std::min(SaveSeconds, Elapsed);
            Report(Round == 1 ? "save (new file)" : "save (over file, with backup)", Start, Base);
            // The saving thread's own time: the formatting, without the waits.
            std::printf("  of which the saving thread ran %.3f s\n", Cpu);
            if (!OK) {
                std::printf("save FAILED\n");
                return 1;
            }
            if (Round == 1) {
                QFile Saved(FileName);
                if (!Saved.open(QIODevice::ReadOnly)) return 1;
                Bytes = Saved.readAll();
            }
            ::unlink(Plain.c_str());
            const auto PlainStart = std::chrono::steady_clock::now();
            const int Fd = ::open(Plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (Fd < 0 || ::write(Fd, Bytes.constData(), size_t(Bytes.size())) != Bytes.size() || ::fsync(Fd) != 0)
                return 1;
            ::close(Fd);
            const double PlainElapsed = Seconds(PlainStart);
            PlainWriteSeconds = Round == 1 ? PlainElapsed : std::min(PlainWriteSeconds, PlainElapsed);
            std::printf("  plain write and sync of the same bytes %.3f s\n", PlainElapsed);
        }
        FileBytes = QFileInfo(FileName).size();
        std::printf("file size %.1f MiB\n", FileBytes / 1048576.0);
        ::unlink(Plain.c_str());
    }
    if (std::getenv("ZEL_BENCH_KEEP")) {
        QFile::remove(QString::fromLocal8Bit(std::getenv("ZEL_BENCH_KEEP")));
        QFile::copy(FileName, QString::fromLocal8Bit(std::getenv("ZEL_BENCH_KEEP")));
    }
    {
        malloc_trim(0);
        ResetPeak();
        const long Base = CurrentKB();
        const auto Start = std::chrono::steady_clock::now();
        projtest::TMemoryMehrSpurControl Control;
        TMehrSpurProjekt Projekt(nullptr);
        Projekt.SetProjektDateiName(FileName);
        const bool OK = Projekt.OpenProjekt(&Control);
        OpenSeconds = Seconds(Start);
        Report("open", Start, Base);
        if (std::getenv("ZEL_BENCH_MALLOC")) {
            const auto MI = mallinfo2();
            std::printf("free chunks %zu fastbin chunks %zu free bytes %zu\n", MI.ordblks, MI.smblks, MI.fordblks);
        }
        const int Count = Projekt.CommandListManager()->CommandsCount(nullptr);
        std::printf("opened %d tracks, %d commands%s\n", Control.GetTrackCount(), Count, OK ? "" : " (FAILED)");
        if (!OK || Count != Commands || Control.GetTrackCount() != Tracks) return 1;
    }
    FreeGlobalSyncThreadAccessManager();
    std::printf("result save_s=%.4f open_s=%.4f bytes=%lld plain_write_s=%.4f\n", SaveSeconds, OpenSeconds,
                static_cast<long long>(FileBytes), PlainWriteSeconds);
    return 0;
}

}  // namespace project_bench

ZEL_BENCH_PROGRAM(project_bench);
