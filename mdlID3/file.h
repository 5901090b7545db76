// The file layer: the module's only access to files, a small RAII class over POSIX.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "bytes.h"

namespace mdlID3 {

// Files of this size or more are refused at open: the module's offsets are signed 32-bit.
inline constexpr int64_t kMaxFileSize = int64_t{1} << 31;

// The operations a test may make fail, to show what a save does when the disk fills up or
// the system fails halfway.
enum class FileOp { Open, Read, Write, SetEnd, Sync, Create, Rename, Remove, Stat };

// Test seam: when set, it is asked before every file operation and a false answer makes
// that operation fail as an I/O error would. Unset (empty) in the program.
using FileHook = std::function<bool(FileOp)>;
void SetFileHook(FileHook hook);
bool FileHookAllows(FileOp op);

class File {
public:
    // Opens an existing regular file; nullopt when it does not exist, cannot be opened,
    // is not a regular file, or is 2 GiB or larger.
    static std::optional<File> OpenRead(const std::filesystem::path& path);
    static std::optional<File> OpenReadWrite(const std::filesystem::path& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // The file's size, or -1 when it cannot be taken.
    int64_t Size() const;
    // Fills dest from the absolute offset; bytes past the end of the file read as zero.
    // False on an I/O error (dest is then zero from the failing point on).
    bool ReadAt(int64_t offset, MutableBytes dest) const;
    // Writes all of bytes at the absolute offset; false unless every byte was written.
    bool WriteAt(int64_t offset, ByteView bytes);
    // Ends the file at size, cutting or extending it.
    bool SetEnd(int64_t size);
    // Flushes data and size to the disk.
    bool Sync();
    // Closes now; true when the close reported no error.
    bool Close();

    int fd() const { return fd_; }

private:
    explicit File(int fd) : fd_(fd) {}
    static std::optional<File> Open(const std::filesystem::path& path, int flags);
    int fd_ = -1;
};

}  // namespace mdlID3
