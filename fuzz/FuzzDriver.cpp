// Runs a fuzz target without libFuzzer: every seed file first, then a bounded
// number of mutations of them (deterministic for a given --seed), within a
// time budget. A crashing input is saved as "crash-input" in the working
// folder before the process dies.
//
//   fuzz_<name> [--runs=N] [--seconds=S] [--seed=X] <seed file or folder>...

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Feeds inputs to the linked-in target function and relies on fatal signals to report a failure,
// since the target's return value is ignored. The program collects its seeds as byte vectors,
// installs the signal handler, replays each seed unchanged and then runs mutated copies until the
// run count or the deadline is reached. Both phases go through one helper that publishes the
// current input in a global pointer, which is how the handler finds the bytes to save. The handler
// must therefore be installed before the first input runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

using Bytes = std::vector<uint8_t>;

// Borrowed pointer, set only while the target runs; a signal at another time finds null and writes
// no file.
const Bytes* g_current = nullptr;

// Uses plain open and write because the heap may be corrupt when a signal arrives, so nothing here
// may allocate.
void SaveCurrentAndDie(int Signal) {
    if (g_current) {
        const int fd = ::open("crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t n = ::write(fd, g_current->data(), g_current->size());
            ::close(fd);
        }
    }
    // With the default action restored, the raised signal ends the process under its own number;
    // otherwise it would land in this handler again.
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}

void Run(const Bytes& Input) {
    g_current = &Input;
    LLVMFuzzerTestOneInput(Input.data(), Input.size());
    g_current = nullptr;
}

void AddSeeds(const QString& Path, std::vector<Bytes>& Seeds) {
    QStringList files;
    if (QFileInfo(Path).isDir()) {
        // Sorted by name because mutation picks seeds by index, so a stable order keeps a given
        // --seed repeatable. Subfolders are not entered.
        for (const QFileInfo& fi : QDir(Path).entryInfoList(QDir::Files, QDir::Name)) files << fi.filePath();
    } else {
        files << Path;
    }
    for (const QString& f : files) {
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray data = file.readAll();
        Seeds.emplace_back(data.begin(), data.end());
    }
}

// Values that tend to reach the edges of counts, lengths and line rules.
const uint32_t kInteresting32[] = {0, 1, 4, 0x7F, 0x80, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};
const uint8_t kInteresting8[] = {0, 0xFF, 0x7F, 0x80, '\r', '\n', '[', ']', '=', ';', 12, 11};

void Mutate(Bytes& Data, const std::vector<Bytes>& Seeds, std::mt19937_64& Rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(Rng() % n); };
    switch (Rng() % 8) {
        case 0:
            if (!Data.empty()) Data[pick(Data.size())] ^= uint8_t(1u << (Rng() % 8));
            break;
        case 1:
            if (!Data.empty()) Data[pick(Data.size())] = kInteresting8[pick(std::size(kInteresting8))];
            break;
        case 2:
            if (Data.size() >= 4) {
                const uint32_t v = kInteresting32[pick(std::size(kInteresting32))];
                // Subtracting 3 keeps all four bytes inside: with 6 bytes the offset is 0 to 2,
                // and the last write covers bytes 2 to 5.
                std::memcpy(Data.data() + pick(Data.size() - 3), &v, 4);
            }
            break;
        case 3: {
            const size_t at = pick(Data.size() + 1);
            const size_t n = 1 + pick(16);
            for (size_t i = 0; i < n; ++i) Data.insert(Data.begin() + at, uint8_t(Rng()));
            break;
        }
        case 4:
            if (!Data.empty()) {
                const size_t at = pick(Data.size());
                // Removes 1 to 32 bytes, clamped at the end: size 10, at 8 and a pick of 5 give
                // min(10, 14), so two bytes go.
                Data.erase(Data.begin() + at, Data.begin() + std::min(Data.size(), at + 1 + pick(32)));
            }
            break;
        case 5:
            Data.resize(pick(Data.size() + 1));
            break;
        case 6:
            if (!Data.empty()) {
                const size_t from = pick(Data.size());
                const size_t n = std::min(Data.size() - from, 1 + pick(64));
                // Copied first, because a vector cannot insert a range of its own elements.
                const Bytes piece(Data.begin() + from, Data.begin() + from + n);
                Data.insert(Data.begin() + pick(Data.size() + 1), piece.begin(), piece.end());
            }
            break;
        default: {
            // Joins a front part of the input to the tail of a seed; either part may be empty, but
            // the seed list may not.
            const Bytes& other = Seeds[pick(Seeds.size())];
            const size_t cut = pick(Data.size() + 1);
            Data.resize(cut);
            Data.insert(Data.end(), other.begin() + pick(other.size() + 1), other.end());
            break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 2000;
    double seconds = 3.0;
    uint64_t seed = 1;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg.startsWith(QLatin1String("--runs=")))
            runs = arg.mid(7).toLong();
        else if (arg.startsWith(QLatin1String("--seconds=")))
            seconds = arg.mid(10).toDouble();
        else if (arg.startsWith(QLatin1String("--seed=")))
            seed = arg.mid(7).toULongLong();
        else
            AddSeeds(arg, seeds);
    }
    // One empty input stands in when nothing was loaded, which also keeps the modulo by the seed
    // count below from dividing by zero.
    if (seeds.empty()) seeds.emplace_back();
    for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(s, SaveCurrentAndDie);

    for (const Bytes& s : seeds) Run(s);

    std::mt19937_64 rng(seed);
    // The clock starts after the seeds, so they all run whatever the budget; it is checked only
    // between inputs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    long done = 0;
    for (; done < runs && std::chrono::steady_clock::now() < deadline; ++done) {
        Bytes input = seeds[rng() % seeds.size()];
        for (int m = 1 + int(rng() % 4); m > 0; --m) Mutate(input, seeds, rng);
        Run(input);
    }
    std::printf("%zu seeds, %ld mutated inputs, seed %llu: no crash\n", seeds.size(), done,
                static_cast<unsigned long long>(seed));
    return 0;
}
