// Settings-file benchmark: loads INI files of growing key counts and prints
// the load time of each, with the time per key relative to the smallest
// file of the same run. A load that grows linearly keeps that ratio near 1.
//
//   settings_bench [keys...]      (default: 10000 40000 160000 700000)

#include "BenchPrograms.h"
#include "foundation/Global_IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace settings_bench {
namespace {

double LoadSeconds(const QString& Path) {
    const auto start = std::chrono::steady_clock::now();
    {
        TQMXIniFile ini(Path);
        if (ini.ReadInteger("Global Settings", "Key1", -1) != 1) std::fprintf(stderr, "unexpected content\n");
        // Loading only: the destructor would write the file back.
        const auto loaded = std::chrono::steady_clock::now();
        QFile::remove(Path);
        return std::chrono::duration<double>(loaded - start).count();
    }
}

}  // namespace

int Main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {10000, 40000, 160000, 700000};

    QTemporaryDir dir;
    double baselinePerKey = 0;
    for (int keys : counts) {
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        QByteArray text = "[Global Settings]\r\n";
        // All keys in one section: the case that grew with the square.
        for (int k = 0; k < keys; ++k) text += "Key" + QByteArray::number(k) + "=" + QByteArray::number(k) + "\r\n";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return 1;
        file.close();
        const double seconds = LoadSeconds(path);
        const double perKey = seconds / keys;
        if (baselinePerKey == 0) baselinePerKey = perKey;
        std::printf("%8d keys  %8.1f KB  load %8.3f s  per key x%.2f of the smallest\n", keys, text.size() / 1024.0,
                    seconds, perKey / baselinePerKey);
    }
    return 0;
}

}  // namespace settings_bench

ZEL_BENCH_PROGRAM(settings_bench);
