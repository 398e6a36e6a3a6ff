// zel_bench: runs one of the benchmark programs compiled into it.
#include "BenchPrograms.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// Filled while the program's static objects are constructed, before main.
std::map<std::string, TBenchProgramMain>& BenchProgramTable() {
    static std::map<std::string, TBenchProgramMain> Table;
    return Table;
}

}  // namespace

bool RegisterBenchProgram(const char* Name, TBenchProgramMain Main) {
    return BenchProgramTable().emplace(Name, Main).second;
}

int main(int argc, char** argv) {
    const auto& table = BenchProgramTable();
    const char* started = argc > 0 ? argv[0] : "";
    const char* slash = std::strrchr(started, '/');
    if (const auto it = table.find(slash ? slash + 1 : started); it != table.end()) return it->second(argc, argv);
    // Started as zel_bench: the program's name comes first and takes the
    // place of argv[0].
    if (argc > 1)
        if (const auto it = table.find(argv[1]); it != table.end()) return it->second(argc - 1, argv + 1);
    std::fprintf(stderr, "usage: zel_bench <program> [arguments...]\n");
    if (argc > 1) std::fprintf(stderr, "unknown program: %s\n", argv[1]);
    std::fprintf(stderr, "programs:\n");
    for (const auto& entry : table) std::fprintf(stderr, "  %s\n", entry.first.c_str());
    return 2;
}
