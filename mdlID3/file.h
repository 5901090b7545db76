// The file layer: the module's only access to files, a small RAII class over POSIX.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bytes.h"

namespace mdlID3 {

// Files of this size or more are refused at open: the module's offsets are signed 32-bit.
inline constexpr int64_t kMaxFileSize = int64_t{1} << 31;

// What a file opened for reading reads ahead of a small read: a reader's tag header, a tag
// of a few KiB behind it and the first audio frames behind that come in one read. Readers
// that read in windows of their own end them on multiples of this, so that a window that
// starts where the file's first read did is served by it.
inline constexpr int32_t kReadAheadSize = 8 * 1024;
// ... and what it reads of the file's last bytes, where the ID3v1 block, an appended tag's
// footer and the APE and Lyrics3 markers stand.
inline constexpr int32_t kReadAheadTail = 1024;

// The operations a test may make fail, to show what a save does when the disk fills up or
// the system fails halfway.
// OpenFolder is the opening of the folder a save works in; Open, of the file itself; List,
// the listing of the folder's entries.
enum class FileOp { Open, Read, Write, SetEnd, Sync, Create, Rename, Remove, Stat, SetMode, Lock, Reserve, Copy, Link, OpenFolder, List };

// Test seam: when set, it is asked before every file operation and a false answer makes
// that operation fail as an I/O error would (errno EIO). Unset (empty) in the program.
using FileHook = std::function<bool(FileOp)>;
void SetFileHook(FileHook hook);
bool FileHookAllows(FileOp op);

// Which copies between two files the kernel makes (copy_file_range). Where it pays, in the
// program: on file systems that share the blocks (btrfs, XFS: when source and destination
// offsets lie alike within a block) or copy on the server (NFS, SMB, Ceph). Elsewhere (ext4,
// tmpfs) the kernel copies through a pipe, measurably slower than the block copy. Tests
// choose Always, to cover the kernel copy on any file system, or Never, as on a file system
// that refuses it.
enum class KernelCopy { WherePays, Always, Never };
void SetKernelCopy(KernelCopy use);

class Folder;

class File {
public:
    // Opens an existing regular file; nullopt when it does not exist, cannot be opened,
    // is not a regular file, or is 2 GiB or larger.
    static std::optional<File> OpenRead(const std::filesystem::path& path);
    static std::optional<File> OpenReadWrite(const std::filesystem::path& path);
    // OpenRead that says why it failed, from the call that failed.
    enum class Refusal { None, System, NotRegular, TooLarge };
    static std::optional<File> OpenRead(const std::filesystem::path& path, Refusal& refusal, int& error);
    // Opens name in folder for reading and writing without following a symbolic link.
    // Any kind of file is opened (the caller asks Stat what it is); error receives errno.
    static std::optional<File> OpenInFolder(const Folder& folder, const std::string& name, int& error);
    // The same for reading only: a file whose mode a save is to change, and a leftover a
    // save is to look at before it removes it.
    static std::optional<File> OpenInFolderToRead(const Folder& folder, const std::string& name, int& error);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // The file's size, or -1 when it cannot be taken. A file opened for reading gives the
    // size it had when it was opened, without asking the system again.
    int64_t Size() const;
    bool Stat(struct stat& st) const;
    // Fills dest from the absolute offset; bytes past the end of the file read as zero.
    // False on an I/O error (dest is then zero from the failing point on). A file opened
    // for reading reads a little ahead of a small read and serves the next ones from there,
    // so that a reader's header, tag and first frame usually cost one system call. It keeps
    // what it read of the start, of the end and of one place between apart, so that a
    // reader who goes to the end and back, or steps past a picture, does not read them again.
    bool ReadAt(int64_t offset, MutableBytes dest) const;
    // Fills dest from the absolute offset; false unless every byte came from the file.
    bool ReadExact(int64_t offset, MutableBytes dest) const;
    // True when small reads are served from what the file read ahead (a file opened for
    // reading): a reader may then read a few bytes at a time where it would otherwise read
    // a block at once. A file opened for writing reads from the system each time.
    bool ReadsAhead() const { return readOnly_; }
    // True once a read of this file has failed with an I/O error. Readers that take missing
    // bytes for zeros cannot tell such a failure from a short file; a writer asks here
    // before it trusts what they found.
    bool HadReadError() const { return readError_; }
    // The errno of the first read that failed (EIO when the system gave none).
    int ReadErrno() const { return readErrno_; }
    // Writes all of bytes at the absolute offset; false unless every byte was written.
    bool WriteAt(int64_t offset, ByteView bytes);
    // Ends the file at size, cutting or extending it.
    bool SetEnd(int64_t size);
    // Makes the file size bytes long with the disk space for all of them allocated, so that
    // later writes below size cannot run out of space (on a file system that overwrites in
    // place). False, with errno ENOSPC, when the space is not there; the size is then as before.
    bool Reserve(int64_t size);
    // Flushes data and size to the disk.
    bool Sync();
    // Takes the exclusive advisory lock (flock), waiting a few seconds at most for another
    // holder to let go. Released when the file closes.
    bool Lock();
    // Sets the permission bits (fchmod): on the file held open, whatever its name comes to mean.
    bool SetMode(mode_t mode);
    // Closes now; true when the close reported no error.
    bool Close();

    int fd() const { return fd_; }

private:
    explicit File(int fd) : fd_(fd) {}
    static std::optional<File> Open(const std::filesystem::path& path, int flags, Refusal& refusal, int& error);
    void NoteReadError() const;
    // Read into dest from offset as far as the file goes and return the count of bytes
    // read; failed is set on an I/O error. Fill serves a read-only file's reads ahead.
    size_t Fill(int64_t offset, MutableBytes dest, bool& failed) const;
    size_t PRead(int64_t offset, MutableBytes dest, bool& failed) const;
    // Bytes read ahead: length of them from start on.
    struct Window {
        std::unique_ptr<uint8_t[]> bytes;
        int64_t start = 0;
        size_t length = 0;
        bool atEnd = false;  // the read met the end of the file
        bool Holds(int64_t at) const { return at >= start && at - start < static_cast<int64_t>(length); }
    };
    enum WindowSlot : size_t { kStartWindow, kBetweenWindow, kTailWindow, kWindows };
    // Reads the window of slot from start on, want bytes, at least the n of the read asked.
    size_t FillWindow(size_t slot, int64_t start, size_t want, bool& failed) const;

    friend class NewFile;
    int fd_ = -1;
    mutable bool readError_ = false;
    mutable int readErrno_ = 0;
    bool readOnly_ = false;
    int64_t openSize_ = -1;  // taken at open
    // Read-only files: what was read ahead of the start, between, and of the end.
    mutable std::array<Window, kWindows> windows_;
};

// A folder opened once, so that every later step of a save (the new file, the rename, the
// flush) happens in this folder whatever its path comes to mean meanwhile. A folder the
// process may enter but not list is opened for lookups only and cannot be flushed.
class Folder {
public:
    // Opens the folder at path without following a symbolic link on the way: path is one
    // already resolved (realpath), and a link met now is one put there since. The kernel
    // checks that in the one open (openat2 with RESOLVE_NO_SYMLINKS); a kernel without
    // openat2 is served by OpenWalking. error: ELOOP or ENOTDIR when a link was met.
    static std::optional<Folder> Open(const std::filesystem::path& path, int& error);
    // The same, one component after the other, each opened below the last without following
    // a link (O_NOFOLLOW).
    static std::optional<Folder> OpenWalking(const std::filesystem::path& path, int& error);
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // The entry's own status, a link not followed; false (errno) when it cannot be taken.
    bool StatEntry(const std::string& name, struct stat& st) const;
    // Flushes the folder's entries, so that a rename in it survives a power cut.
    bool Sync() const;
    // Whether the folder would keep a new file but refuse to let this process rename it over
    // an entry of owner's, or remove it again: an append-only or immutable folder refuses
    // that to everyone, a folder with the sticky bit to whoever owns neither the entry nor
    // the folder. Asked before a copy is made, so that no copy stays that cannot go.
    bool RefusesReplacing(uid_t owner) const;
    // The entries that have the form of name's spare hidden names (see NewFile), found by a
    // listing of the folder; none when it cannot be listed.
    std::vector<std::string> SpareHiddenEntriesOf(const std::string& name) const;
    // Removes a file's entry; false (errno) when it cannot.
    bool RemoveEntry(const std::string& name) const;
    int fd() const { return fd_; }

private:
    explicit Folder(int fd) : fd_(fd) {}
    static std::optional<Folder> Opened(int fd, int& error);
    int fd_ = -1;
};

// A file being built in a folder to take the place of another. Where the file system allows
// it, and /proc lets the process name it later, the file has no name until Publish
// (O_TMPFILE), so that nothing is left behind when the process dies but in the moment
// between its link and its rename; elsewhere it has a hidden name from the start, removed
// again unless published.
//
// The new file is given the file's hidden name: a dot, the first bytes of the file's name (so
// that a person can tell whose it is), a hash of the whole name (so that files whose names
// begin alike do not share it) and ".tagsave", well within the 255 bytes a name may have
// however long the file's name is. It is the same in every process, so that the next save
// of the file looks it up directly; no two saves share it, since each holds the file's lock
// while its new file has that name. Where something else stands under it, the new file takes
// a spare name instead, the same with a random part before ".tagsave", which only a listing
// of the folder finds again.
class NewFile {
public:
    // error receives errno on failure.
    static std::optional<NewFile> Create(const Folder& folder, const std::string& beside, int& error);
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    ~NewFile();

    File& file() { return file_; }
    bool Named() const { return !tempName_.empty(); }
    // Makes this file the folder's entry name in one step (rename), replacing what was there.
    bool Publish(const std::string& name);
    // The hidden name of the file named name.
    static std::string HiddenNameOf(const std::string& name);
    // Whether entry is name's hidden name or has the form of its spare ones. A killed save
    // can leave its new file under such a name; what proves it the module's own before it
    // is removed is the caller's to check.
    static bool IsHiddenNameOf(const std::string& entry, const std::string& name);

private:
    NewFile(const Folder& folder, File file, std::string tempName)
        : folder_(&folder), file_(std::move(file)), tempName_(std::move(tempName)) {}
    const Folder* folder_;
    File file_;
    std::string tempName_;  // empty while the file has no name
    bool published_ = false;
};

// Gives copy the owner, group, permission bits and extended attributes (ACLs included) of
// original. False when any of them cannot be made the same: the copy would then not be the
// same file to its users. Attributes the system hides from this process (trusted.* from a
// process without CAP_SYS_ADMIN) cannot be seen, so cannot be carried either.
bool TakeIdentityOf(File& copy, const File& original, const struct stat& originalStat);

// The file's capabilities (the attribute security.capability), which the kernel removes on
// every write or truncation of the file, whoever makes it; nothing when it has none.
std::optional<std::vector<uint8_t>> FileCapability(const File& file);
// Sets them (replacing the value the file has, or giving it one); needs CAP_SETFCAP.
bool SetFileCapability(File& file, ByteView value);

// Whether the process holds the capability (CAP_FSETID, CAP_FOWNER ...) in its effective set.
bool ProcessHas(int capability);
// Whether the process is in the group: its own or a supplementary one.
bool ProcessInGroup(gid_t group);

// Whether a write over bytes the file holds takes new blocks: a copy-on-write file system
// (btrfs, bcachefs, ZFS, NILFS) writes each changed block elsewhere and frees the old one
// only later, so that such a write can run out of space where others cannot. available is
// what the file system has free for this process, in bytes.
bool OverwriteTakesNewBlocks(const File& file, int64_t& available);

// File surgery. Each copies through block, one block at a time, so a save needs one block
// of memory whatever the file's size; every read must deliver and every write must land.

// Copies count bytes of src from srcOffset to dest at destOffset: in the kernel
// (copy_file_range, which shares the blocks on a file system that can) and through block
// where the file system refuses that.
bool CopyRange(const File& src, int64_t srcOffset, File& dest, int64_t destOffset, int64_t count, MutableBytes block);
// Moves count bytes inside file from `from` to `to`. The ranges may overlap: the blocks go
// in the order that never overwrites a byte before it has been read.
bool MoveRange(File& file, int64_t from, int64_t to, int64_t count, MutableBytes block);
// MoveRange that, when it fails, puts the bytes of [from, from + count) back as they were
// (as far as the file lets it) before it returns false, errno as the failure left it. The
// bytes of [to, to + count) outside that range are the caller's to restore.
bool MoveRangeOrUndo(File& file, int64_t from, int64_t to, int64_t count, MutableBytes block);

}  // namespace mdlID3
