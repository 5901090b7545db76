#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "bench_util.h"

// The heap count of a memory child (bench_util.h); one test of a flag otherwise. The array,
// sized and nothrow forms of the standard library come here.
void* operator new(size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
    if (benchutil::heapCount.on) {
        benchutil::HeapCount& h = benchutil::heapCount;
        h.now += static_cast<int64_t>(malloc_usable_size(p));
        if (h.now > h.peak) h.peak = h.now;
    }
    return p;
}
void operator delete(void* p) noexcept {
    if (p != nullptr && benchutil::heapCount.on) benchutil::heapCount.now -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

int main(int argc, char** argv) {
    // Started again by a case that measures the peak memory of one operation.
    if (argc > 1 && std::strcmp(argv[1], benchutil::kChildFlag) == 0) return benchutil::RunChild(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
