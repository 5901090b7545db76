// Helpers shared by the benchmarks: one temporary folder for the whole run, in which each
// benchmark file writes the inputs it measures.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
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

}  // namespace benchutil
