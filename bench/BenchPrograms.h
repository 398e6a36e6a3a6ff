// The benchmark programs that do not use Google Benchmark are compiled into
// one executable, zel_bench. Each file keeps its code in a namespace named
// like its program and registers that namespace's Main under the same name:
//
//   namespace settings_bench {
//   int Main(int argc, char** argv) { ... }
//   }  // namespace settings_bench
//
//   ZEL_BENCH_PROGRAM(settings_bench);
//
// zel_bench runs the program named by the file name it was started by (the
// build puts a link named like each program next to it) or, failing that, by
// its first argument: `zel_bench settings_bench 10000`.
#pragma once

using TBenchProgramMain = int (*)(int argc, char** argv);

// Adds a program to zel_bench's table; false when the name is taken.
bool RegisterBenchProgram(const char* Name, TBenchProgramMain Main);

#define ZEL_BENCH_PROGRAM(Name) \
    [[maybe_unused]] static const bool zelBenchProgramRegistered_##Name = RegisterBenchProgram(#Name, &Name::Main)
