// Splitting an event's program line of 64 KB of words (a hand-edited evdata.dat), with
// and without the question whether a part names a program; both walk the line once.

#include "events/ProgramLine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string LongLine() {
    std::string line = "/opt/run";
    while (line.size() < 65536) line += " w /x";
    return line;
}

void BM_ProgramPathLength64K(benchmark::State& state) {
    const std::string line = LongLine();
    for (auto _ : state) benchmark::DoNotOptimize(ProgramPathLength(line));
}
BENCHMARK(BM_ProgramPathLength64K);

void BM_ProgramPathLengthAskingPrograms64K(benchmark::State& state) {
    const std::string line = LongLine();
    auto isProgram = [](const std::string& path) { return path.empty(); };
    for (auto _ : state) benchmark::DoNotOptimize(ProgramPathLength(line, isProgram));
}
BENCHMARK(BM_ProgramPathLengthAskingPrograms64K);

}  // namespace
