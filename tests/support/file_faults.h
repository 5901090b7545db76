// Ways for a test to make file operations fail: the module's file hook, a file-size limit
// that turns a write into a short write (as a full disk does), and large sparse files.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "mdlID3/file.h"

namespace testutil {

// Makes one kind of file operation fail: its occurrences from the first-th on, `times` of
// them. Removes the hook when it goes out of scope. seen() counts the occurrences asked for.
class FailFileOp {
public:
    explicit FailFileOp(mdlID3::FileOp op, int first = 1, int times = std::numeric_limits<int>::max())
        : seen_(std::make_shared<int>(0)) {
        std::shared_ptr<int> seen = seen_;
        mdlID3::SetFileHook([=](mdlID3::FileOp asked) {
            if (asked != op) return true;
            const int n = ++*seen;
            return !(n >= first && n - first < times);
        });
    }
    ~FailFileOp() { mdlID3::SetFileHook({}); }
    FailFileOp(const FailFileOp&) = delete;
    FailFileOp& operator=(const FailFileOp&) = delete;
    int seen() const { return *seen_; }

private:
    std::shared_ptr<int> seen_;
};

// Limits the size that writes may give any file of this process: a write running past the
// limit writes what fits and the next one fails (EFBIG), as on a full disk. SIGXFSZ, which
// the kernel sends with it, is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

// Makes path a sparse file of size bytes (zeros); false when the file system refuses.
inline bool MakeSparseFile(const std::filesystem::path& path, int64_t size) {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return false;
    const bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return ok;
}

// Writes bytes at offset of an existing file.
inline bool WriteAt(const std::filesystem::path& path, int64_t offset, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    const bool ok = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) == ssize_t(bytes.size());
    ::close(fd);
    return ok;
}

// The bytes from offset to the end of the file, without reading what lies before.
inline std::vector<uint8_t> ReadFrom(const std::filesystem::path& path, int64_t offset) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    std::vector<uint8_t> out(4096);
    const ssize_t n = ::pread(fd, out.data(), out.size(), static_cast<off_t>(offset));
    ::close(fd);
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

inline std::filesystem::perms Perms(const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions();
}

}  // namespace testutil
