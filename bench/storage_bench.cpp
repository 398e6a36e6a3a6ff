// Storage benchmark: writes a project-sized section/item file of command
// sections and reads it back in one forward pass, for two file sizes.
// Reports throughput and memory: the peak resident size (getrusage) and how
// far it grows while reading. Reading keeps only the current section in
// memory, so that growth must not follow the file size. The same file is
// also written and read with an unbuffered stream, the baseline of the
// speed-up printed for the buffered one.
//
//   storage_bench [sections...]      (default: 10000 50000)

#include "BenchPrograms.h"
#include "project/Datei_SectionItem.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace storage_bench {
namespace {

double Seconds(std::chrono::steady_clock::time_point Since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// ru_maxrss is a high-water mark, in kilobytes on Linux, and it never falls. The difference of two
// calls therefore shows only growth beyond the earlier peak, not memory that was used and freed
// below it.
long PeakKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QString SectionName(int Index) { return QStringLiteral("Command_") + QString::number(Index); }

// The items a typical command writes into its section.
void WriteCommand(TSectionItemDatei& F, int Index) {
    const QString s = SectionName(Index);
    F.WriteInteger(s, QStringLiteral("CommandClass_GUID"), 1000 + Index % 42);
    F.WriteString(s, QStringLiteral("GUID"), QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    // The cast comes before the multiplication because the product leaves the int range early:
    // index 50000 gives 500,000,000,000.
    F.WriteInteger(s, QStringLiteral("Start"), int64_t(Index) * 10000000);
    F.WriteInteger(s, QStringLiteral("Length"), 50000000);
    F.WriteInteger(s, QStringLiteral("Channel"), Index % 16);
    F.WriteInteger(s, QStringLiteral("Group"), Index / 100);
    F.WriteInteger(s, QStringLiteral("Address"), Index % 8);
    F.WriteString(s, QStringLiteral("Name"), QStringLiteral("Cue ") + QString::number(Index));
    F.WriteText(s, QStringLiteral("Comment"), QStringLiteral("Line one\r\nLine two"));
    F.WriteFloat(s, QStringLiteral("Volume"), 0.75);
    F.WriteBoolean(s, QStringLiteral("Selected"), false);
    F.WriteBoolean(s, QStringLiteral("Locked"), Index % 2 == 0);
    F.WriteInteger(s, QStringLiteral("Color"), 0x00FF8040);
    F.WriteTRect(s, QStringLiteral("Bounds"), QRect(10, 20, 1920, 1080));
}

// Asks for the items in the order WriteCommand wrote them, which keeps the pass over the file
// moving forward. Folding each value into one sum makes every read contribute to the result.
int64_t ReadCommand(TSectionItemDatei& F, int Index) {
    const QString s = SectionName(Index);
    int64_t sum = F.ReadInteger(s, QStringLiteral("CommandClass_GUID"), 0);
    sum += F.ReadString(s, QStringLiteral("GUID"), QString()).size();
    // Dividing by the factor used when writing gives back the index: section 7 stores 70000000 and
    // adds 7.
    sum += F.ReadInteger(s, QStringLiteral("Start"), 0) / 10000000;
    sum += F.ReadInteger(s, QStringLiteral("Length"), 0) / 10000000;
    sum += F.ReadInteger(s, QStringLiteral("Channel"), 0) + F.ReadInteger(s, QStringLiteral("Group"), 0);
    sum += F.ReadInteger(s, QStringLiteral("Address"), 0);
    sum += F.ReadString(s, QStringLiteral("Name"), QString()).size();
    sum += F.ReadText(s, QStringLiteral("Comment"), QString()).size();
    // 0.75 * 4 is exactly 3. Without the factor the integer cast would cut the volume to 0.
    sum += int64_t(F.ReadFloat(s, QStringLiteral("Volume"), 0) * 4);
    sum += F.ReadBoolean(s, QStringLiteral("Selected"), true) + F.ReadBoolean(s, QStringLiteral("Locked"), true);
    sum += F.ReadInteger(s, QStringLiteral("Color"), 0);
    sum += F.ReadTRect(s, QStringLiteral("Bounds"), QRect()).width();
    return sum;
}

// Travels through a pipe as raw bytes in MeasureRead, so it must stay trivially copyable: no
// QString, container or owning pointer. The initial values are what remains when a measurement
// fails.
struct Result {
    double writeSeconds = 0;
    double readSeconds = 0;
    double megabytes = 0;
    long readGrowthKB = 0;
    bool complete = false;
};

// Reads the file in a child process, so the growth it reports is that of the
// read pass alone and not hidden by the writer's earlier peak.
bool MeasureRead(const QString& File, int Sections, bool Buffered, Result& R) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // Taken before the file object exists, so its own buffers count as growth too.
        const long before = PeakKB();
        const auto start = std::chrono::steady_clock::now();
        TSectionItemDatei f;
        f.SetBuffered(Buffered);
        f.SetDateiName(File);
        int found = 0;
        if (f.PrepareReading())
            for (int i = 0; i < Sections; ++i) found += ReadCommand(f, i) > 0;
        f.ResetMode();
        Result r;
        r.readSeconds = Seconds(start);
        r.readGrowthKB = PeakKB() - before;
        r.complete = (found == Sections);
        [[maybe_unused]] ssize_t n = write(pipeFds[1], &r, sizeof r);
        // Leaves without running destructors or flushing stdio. The child holds copies of Main's
        // temporary directory object and of any printf text still buffered; returning would delete
        // the directory under the parent, and a normal exit could print that text twice.
        _exit(0);
    }
    // The parent has to give up its write end before reading. Otherwise a child that died without
    // writing would leave read waiting forever, since the pipe would still have an open writer.
    close(pipeFds[1]);
    Result r;
    // Anything short of a whole struct, including end of file, counts as failure.
    const bool ok = read(pipeFds[0], &r, sizeof r) == ssize_t(sizeof r);
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    // Copies only the reader's fields, so the write time and file size already set by Measure
    // survive.
    R.readSeconds = r.readSeconds;
    R.readGrowthKB = r.readGrowthKB;
    R.complete = r.complete;
    return ok;
}

// Writes in this process, then has a child read the file back. The path depends only on the
// section count, so the unbuffered and buffered runs of one size use the same file in turn.
Result Measure(const QString& Folder, int Sections, bool Buffered) {
    Result r;
    const QString file = Folder + QStringLiteral("/bench_") + QString::number(Sections) + QStringLiteral(".prj");
    const auto start = std::chrono::steady_clock::now();
    {
        // Lives in its own block so that its destruction falls inside the write time and comes
        // before the file size is taken.
        TSectionItemDatei f;
        f.SetBuffered(Buffered);
        f.SetDateiName(file);
        f.PrepareWriting();
        for (int i = 0; i < Sections; ++i) WriteCommand(f, i);
        f.ResetMode();
    }
    r.writeSeconds = Seconds(start);
    r.megabytes = double(QFileInfo(file).size()) / (1024.0 * 1024.0);
    // The return value is not needed here: after a failure complete stays false and the table
    // shows NO.
    MeasureRead(file, Sections, Buffered, r);
    return r;
}

}  // namespace

int Main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {10000, 50000};

    QTemporaryDir dir;
    std::printf("%10s %11s %9s %12s %12s %16s %s\n", "sections", "stream", "file MB", "write MB/s", "read MB/s",
                "read growth KB", "all read");
    std::vector<Result> results;
    for (int sections : sizes) {
        const Result base = Measure(dir.path(), sections, false);
        const Result r = Measure(dir.path(), sections, true);
        // Only buffered runs enter the memory comparison at the end.
        results.push_back(r);
        for (const Result* x : {&base, &r})
            std::printf("%10d %11s %9.1f %12.1f %12.1f %16ld %s\n", sections, x == &r ? "buffered" : "unbuffered",
                        x->megabytes, x->megabytes / x->writeSeconds, x->megabytes / x->readSeconds, x->readGrowthKB,
                        x->complete ? "yes" : "NO");
        // Baseline time over buffered time: 2 s against 0.5 s prints 4.0x, and a value below 1
        // means buffering was slower.
        std::printf("%10d buffered vs unbuffered: write %.1fx faster, read %.1fx faster\n", sections,
                    base.writeSeconds / r.writeSeconds, base.readSeconds / r.readSeconds);
    }
    std::printf("peak resident size of the writer process: %ld KB\n", PeakKB());
    // Compares the first and last sizes as given, without sorting, so the arguments should ascend
    // for the names small and large to hold.
    if (results.size() >= 2) {
        const Result& small = results.front();
        const Result& large = results.back();
        // Allows 1024 KB of slack for noise: a growth of 300 KB on the small file accepts up to
        // 1324 KB on the large one. The verdict is only printed and does not change the exit code.
        std::printf("file grew %.1fx, read growth %ld KB -> %ld KB: %s\n", large.megabytes / small.megabytes,
                    small.readGrowthKB, large.readGrowthKB,
                    large.readGrowthKB <= small.readGrowthKB + 1024 ? "reading keeps only the current section in memory"
                                                                    : "reading memory grows with the file size");
    }
    return 0;
}

}  // namespace storage_bench

ZEL_BENCH_PROGRAM(storage_bench);
