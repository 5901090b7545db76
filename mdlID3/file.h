// The file layer: the module's only access to files, a small RAII class over POSIX.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "bytes.h"

namespace mdlID3 {

// Files of this size or more are refused at open: the module's offsets are signed 32-bit.
inline constexpr int64_t kMaxFileSize = int64_t{1} << 31;

// The operations a test may make fail, to show what a save does when the disk fills up or
// the system fails halfway.
enum class FileOp { Open, Read, Write, SetEnd, Sync, Create, Rename, Remove, Stat, SetMode };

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
    // Creates a new, empty file for reading and writing, readable by its owner alone. Fails
    // when anything exists at path, a symbolic link included, so that a file placed there
    // by someone else is never written through. error receives errno on failure.
    static std::optional<File> CreateNew(const std::filesystem::path& path, int& error);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // The file's size, or -1 when it cannot be taken. A file opened for reading gives the
    // size it had when it was opened, without asking the system again.
    int64_t Size() const;
    // Fills dest from the absolute offset; bytes past the end of the file read as zero.
    // False on an I/O error (dest is then zero from the failing point on). A file opened
    // for reading reads a little ahead of a small read and serves the next ones from there,
    // so that a reader's header, tag and first frame usually cost one system call.
    bool ReadAt(int64_t offset, MutableBytes dest) const;
    // Fills dest from the absolute offset; false unless every byte came from the file.
    bool ReadExact(int64_t offset, MutableBytes dest) const;
    // True once a read of this file has failed with an I/O error. Readers that take missing
    // bytes for zeros cannot tell such a failure from a short file; a writer asks here
    // before it trusts what they found.
    bool HadReadError() const { return readError_; }
    // Writes all of bytes at the absolute offset; false unless every byte was written.
    bool WriteAt(int64_t offset, ByteView bytes);
    // Ends the file at size, cutting or extending it.
    bool SetEnd(int64_t size);
    // Flushes data and size to the disk.
    bool Sync();
    // Gives this file the owner and group of original where the process may set them, then
    // original's permission bits.
    bool TakePermissionsOf(const File& original);
    // Closes now; true when the close reported no error.
    bool Close();

    int fd() const { return fd_; }

private:
    explicit File(int fd) : fd_(fd) {}
    static std::optional<File> Open(const std::filesystem::path& path, int flags);
    // Read into dest from offset as far as the file goes and return the count of bytes
    // read; failed is set on an I/O error. Fill serves a read-only file's reads ahead.
    size_t Fill(int64_t offset, MutableBytes dest, bool& failed) const;
    size_t PRead(int64_t offset, MutableBytes dest, bool& failed) const;

    int fd_ = -1;
    mutable bool readError_ = false;
    bool readOnly_ = false;
    int64_t openSize_ = -1;  // taken at open
    // Read-only files: the bytes from aheadStart_ on, aheadLength_ of them.
    mutable std::unique_ptr<uint8_t[]> ahead_;
    mutable int64_t aheadStart_ = 0;
    mutable size_t aheadLength_ = 0;
    mutable bool aheadAtEnd_ = false;  // the read ahead met the end of the file
};

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);
bool RemoveFile(const std::filesystem::path& path);
// Flushes the folder's entries, so that a rename in it survives a power cut.
bool SyncFolder(const std::filesystem::path& folder);

// File surgery. Each copies through block, one block at a time, so a save needs one block
// of memory whatever the file's size; every read must deliver and every write must land.

// Copies count bytes of src from srcOffset to dest at destOffset.
bool CopyRange(const File& src, int64_t srcOffset, File& dest, int64_t destOffset, int64_t count, MutableBytes block);
// Moves count bytes inside file from `from` to `to`. The ranges may overlap: the blocks go
// in the order that never overwrites a byte before it has been read.
bool MoveRange(File& file, int64_t from, int64_t to, int64_t count, MutableBytes block);

// Replaces the file at path by head followed by count bytes of original from srcOffset.
// The new file is built beside the old one, takes its owner and permissions, is flushed
// and checked, and only then renamed over it, so that the name always holds either the
// whole old file or the whole new one. On failure the temporary file is removed.
enum class ReplaceResult { Done, Failed, FolderRefused };
ReplaceResult ReplaceFile(const std::filesystem::path& path, const File& original, ByteView head, int64_t srcOffset,
                          int64_t count, MutableBytes block);

}  // namespace mdlID3
