// Helpers shared by the benchmarks: one temporary folder for the whole run, the cases and
// the ratios between them, file restoring for saves, and the peak memory of one operation
// measured in a fresh process.
//
// Every row is timed by hand around its work alone (UseManualTime): what puts a changed
// file back before a run is not counted. A row that is compared with others runs each of
// them once after each of its own runs, and reports the quotient of the summed times, so
// that a ratio compares runs taken at the same moments on a machine whose load changes.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdlID3/file.h"

namespace benchutil {

using Bytes = std::vector<uint8_t>;

// The run's folder, made on first use and removed with everything in it at exit.
inline const std::filesystem::path& Folder() {
    struct Owned {
        std::filesystem::path path;
        Owned() {
            std::string pattern = (std::filesystem::temp_directory_path() / "mdlID3_bench.XXXXXX").string();
            if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
            path = pattern;
        }
        ~Owned() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Owned folder;
    return folder.path;
}

// Writes bytes as name in the run's folder and returns its path.
inline std::filesystem::path WriteInput(const std::string& name, const Bytes& bytes) {
    const auto path = Folder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

// Runs work once with every file read counted, and shows the count as the "reads" column.
inline void CountReads(benchmark::State& state, const std::function<void()>& work) {
    int64_t reads = 0;
    mdlID3::SetFileHook([&](mdlID3::FileOp op) {
        if (op == mdlID3::FileOp::Read) ++reads;
        return true;
    });
    work();
    mdlID3::SetFileHook({});
    state.counters["reads"] = static_cast<double>(reads);
}

// ---- Cases and ratios --------------------------------------------------------------------

// One measured operation.
struct Op {
    std::function<void()> setup;    // once before each batch of runs: make the inputs
    std::function<void()> prepare;  // before every run, not timed: put a changed file back
    std::function<void()> work;     // the timed part
};

inline std::map<std::string, Op>& Ops() {
    static std::map<std::string, Op> ops;
    return ops;
}

// A quotient reported by a row: its time over the reference row's, in the named column.
struct Ratio {
    std::string counter;
    std::string reference;
};

inline double TimeOnce(const Op& op) {
    if (op.prepare) op.prepare();
    const auto start = std::chrono::steady_clock::now();
    op.work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void RunCase(benchmark::State& state, const std::string& name, const std::function<int64_t()>& bytes,
                    const std::vector<Ratio>& ratios) {
    const Op& op = Ops().at(name);
    std::vector<const Op*> references;
    if (op.setup) op.setup();
    for (const Ratio& r : ratios) {
        references.push_back(&Ops().at(r.reference));
        if (references.back()->setup) references.back()->setup();
    }
    double own = 0;
    std::vector<double> theirs(references.size(), 0);
    for (auto _ : state) {
        const double t = TimeOnce(op);
        state.SetIterationTime(t);
        own += t;
        for (size_t i = 0; i < references.size(); ++i) theirs[i] += TimeOnce(*references[i]);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes());
    for (size_t i = 0; i < ratios.size(); ++i) state.counters[ratios[i].counter] = own / theirs[i];
}

// Registers op as the row name; bytes gives what one run handles, for the bytes_per_second
// column, once setup has made the inputs; after, when given, adds counters once the runs
// are done.
inline benchmark::internal::Benchmark* Case(const std::string& name, std::function<int64_t()> bytes, Op op,
                                            std::vector<Ratio> ratios = {},
                                            std::function<void(benchmark::State&)> after = {}) {
    Ops()[name] = std::move(op);
    return benchmark::RegisterBenchmark(name.c_str(),
                                        [name, bytes, ratios, after](benchmark::State& state) {
                                            RunCase(state, name, bytes, ratios);
                                            if (after) after(state);
                                        })
        ->UseManualTime();
}

// ---- Files that saves change -------------------------------------------------------------

// Makes to a flushed copy of from, so that a save starts from the same file every run.
inline void CopyFlushed(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) throw std::runtime_error("cannot copy " + from.string());
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t{1} << 30, 0);
        if (n < 0) throw std::runtime_error("cannot copy " + from.string());
        if (n == 0) break;
    }
    if (::fsync(out) != 0) throw std::runtime_error("cannot flush " + to.string());
    ::close(in);
    ::close(out);
}

// Flushes the file system of the run's folder, journal included, so that what a restore
// left (freed blocks, their discards) is not paid by the next timed save.
inline void SettleDisk() {
    const int fd = ::open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// Flushes the file at path, for a library that does not flush what it writes.
inline void FlushPath(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) throw std::runtime_error("cannot flush " + path.string());
    ::close(fd);
}

// ---- Peak memory in a fresh process ------------------------------------------------------

// The largest resident size a process has had covers whatever any earlier case needed, so
// the operation runs alone in a new process: this binary, started again with kChildFlag,
// reports its peak before and after the operation. It reads the peak of its own address
// space (VmHWM) rather than getrusage's ru_maxrss, which on Linux carries over into the new
// program the size that the forking benchmark process had.
inline constexpr const char* kChildFlag = "--peak-memory-child";

inline std::map<std::string, std::function<void(const std::filesystem::path&)>>& ChildOps() {
    static std::map<std::string, std::function<void(const std::filesystem::path&)>> ops;
    return ops;
}

// The heap the child's operation takes at most, counted by the operator new and delete of
// this binary (bench_main.cpp) while on: bytes that a reader allocates but never touches,
// which the resident size does not see, count too.
struct HeapCount {
    bool on = false;
    int64_t now = 0, peak = 0;
};
inline HeapCount heapCount;

inline int64_t PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
    throw std::runtime_error("no VmHWM in /proc/self/status");
}

// The child's side: argv[2] names the operation, argv[3] the file.
inline int RunChild(int argc, char** argv) {
    if (argc < 4 || !ChildOps().count(argv[2])) return 2;
    const int64_t before = PeakResidentKiB();
    heapCount = {true, 0, 0};
    ChildOps().at(argv[2])(argv[3]);
    heapCount.on = false;
    std::printf("%lld %lld %lld\n", static_cast<long long>(before), static_cast<long long>(PeakResidentKiB()),
                static_cast<long long>(heapCount.peak));
    return 0;
}

struct Peak {
    double beforeMiB = 0;  // the fresh process before the operation
    double peakMiB = 0;    // its peak, the operation included
    double heapMiB = 0;    // the most the operation held allocated at once
};

inline Peak PeakOfChild(const std::string& op, const std::filesystem::path& path) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execl(self.c_str(), self.c_str(), kChildFlag, op.c_str(), path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    long long before = 0, peak = 0, heap = 0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(out.c_str(), "%lld %lld %lld", &before, &peak, &heap) != 3)
        throw std::runtime_error("the memory child failed for " + op);
    return {static_cast<double>(before) / 1024, static_cast<double>(peak) / 1024, static_cast<double>(heap) / (1 << 20)};
}

}  // namespace benchutil
