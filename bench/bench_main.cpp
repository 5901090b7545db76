#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_util.h"

int main(int argc, char** argv) {
    // Started again by a case that measures the peak memory of one operation.
    if (argc > 1 && std::strcmp(argv[1], benchutil::kChildFlag) == 0) return benchutil::RunChild(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
