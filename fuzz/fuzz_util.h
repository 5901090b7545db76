// Shared by the fuzz targets: a private folder for the files they write, and the one way a
// target reports a finding (abort, so that libFuzzer keeps the input), and the hash that picks
// which file operation a run makes fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "save_checks.h"

namespace fuzzutil {

// A folder of this process's own, on a RAM disk when there is one (every save flushes its
// file), removed when the process ends. FUZZ_TMPDIR chooses another parent.
inline const std::filesystem::path& ScratchDir() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path parent;
        if (const char* env = std::getenv("FUZZ_TMPDIR"); env && *env)
            parent = env;
        else if (std::filesystem::is_directory("/dev/shm"))
            parent = "/dev/shm";
        else
            parent = std::filesystem::temp_directory_path();
        std::string pattern = (parent / "tagger-fuzz.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchDir(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

[[noreturn]] inline void Finding(const std::string& what) {
    std::fprintf(stderr, "\n==== FINDING: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void Require(const savecheck::Outcome& o, const char* call) {
    if (!savecheck::Allowed(o)) Finding(std::string(call) + " threw " + o.what);
}

// FNV-1a: which file operation a run makes fail follows every byte of its input.
inline uint32_t Hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

}  // namespace fuzzutil
