#include "save.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>

#include "id3v2_read.h"
#include "id3v2_write.h"

namespace mdlID3 {

Report ReportOfErrno(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return {Status::NoSpace, error};
        case EACCES:
        case EPERM:
        case EROFS: return {Status::CannotOpen, error};
        default: return {Status::IOError, error};
    }
}

FileStamp StampOf(const struct stat& st) {
    FileStamp stamp;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = st.st_size;
    stamp.ModifiedNs = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// How many times a save looks again when the name came to mean another file between the
// look-up and the lock: each time another save of this module replaced it meanwhile.
constexpr int kOpenAttempts = 8;

}  // namespace

Report OpenSaveTarget(const std::filesystem::path& path, bool makeWritable, const WriteOptions* options,
                      SaveTarget& t) {
    if (makeWritable) MakeWritable(path);
    for (int attempt = 1;; ++attempt) {
        // The only resolution of the path: a link swapped later changes nothing, since every
        // step from here on goes through the folder held open and the name found in it.
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
        if (!real) return {Status::CannotOpen, errno};
        const std::filesystem::path resolved(real.get());
        t.name = resolved.filename().string();
        int error = 0;
        t.file.reset();
        t.folder = Folder::Open(resolved.parent_path(), error);
        if (!t.folder) return {Status::CannotOpen, error};
        struct stat entry {};
        if (t.name.empty() || !t.folder->StatEntry(t.name, entry)) return {Status::CannotOpen, t.name.empty() ? 0 : errno};
        if (S_ISLNK(entry.st_mode) && attempt < kOpenAttempts) continue;  // swapped in since the look-up
        // Checked before the open: opening a device can have effects of its own.
        if (!S_ISREG(entry.st_mode)) return {Status::NotRegularFile, 0};
        if (entry.st_size >= kMaxFileSize) return {Status::TooLarge, 0};
        t.file = File::OpenInFolder(*t.folder, t.name, error);
        if (!t.file) {
            if (error == ELOOP && attempt < kOpenAttempts) continue;
            return {Status::CannotOpen, error};
        }
        if (!t.file->Lock()) return {Status::IOError, errno};
        if (!t.file->Stat(t.found)) return {Status::IOError, errno};
        if (!S_ISREG(t.found.st_mode)) return {Status::NotRegularFile, 0};
        if (t.found.st_size >= kMaxFileSize) return {Status::TooLarge, 0};
        // A save that held the lock before this one may have replaced the file: the name then
        // means its new file, which this save must read instead.
        if (!t.folder->StatEntry(t.name, entry)) return {Status::IOError, errno};
        if (SameFile(entry, t.found)) {
            NewFile::RemoveLeftover(*t.folder, t.name);
            break;
        }
        if (attempt >= kOpenAttempts) return {Status::ChangedByOther, 0};
    }
    if (options && options->CheckStamp && !(StampOf(t.found) == options->Expected)) return {Status::ChangedByOther, 0};
    return {};
}

Report CheckUnchanged(const SaveTarget& t) {
    struct stat now {}, entry {};
    if (!t.file->Stat(now) || !t.folder->StatEntry(t.name, entry)) return {Status::IOError, errno};
    if (!SameFile(entry, t.found) || !(StampOf(now) == StampOf(t.found))) return {Status::ChangedByOther, 0};
    return {};
}

namespace {

// Block for moving the audio inside the file when the caller gives none.
constexpr int64_t kDefaultBlock = int64_t{1} << 20;

// The block through which the audio is moved inside the file: the caller's buffer, else one
// of our own no larger than what there is to move.
class Block {
public:
    Block(uint8_t* scratch, int32_t scratchSize, int64_t toCopy) {
        if (scratch && scratchSize > 0) {
            bytes_ = MutableBytes(scratch, static_cast<size_t>(scratchSize));
        } else {
            own_.resize(static_cast<size_t>(std::clamp<int64_t>(toCopy, 1, kDefaultBlock)));
            bytes_ = own_;
        }
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    MutableBytes bytes() const { return bytes_; }

private:
    std::vector<uint8_t> own_;
    MutableBytes bytes_;
};

// The caller's buffer for a copy between two files; empty when none (the copy is then the
// kernel's, or the block copy's own buffer).
MutableBytes ScratchOf(uint8_t* scratch, int32_t scratchSize) {
    return scratch && scratchSize > 0 ? MutableBytes(scratch, static_cast<size_t>(scratchSize)) : MutableBytes();
}

// The file as the writer and remover find it: its size, and the leading tag's size, which
// must lie within it or the audio's place is unknown.
struct Measured {
    int32_t fileSize = 0;
    int32_t oldSize = 0;
};

Report Measure(const SaveTarget& t, Measured& m) {
    m.fileSize = Checked(t.found.st_size);
    m.oldSize = LeadingTagSize(*t.file, 0);
    if (t.file->HadReadError()) return {Status::IOError, EIO};
    if (m.oldSize > m.fileSize) return {Status::DamagedTag, 0};
    return {};
}

// A failure that left the file as it was: the report of the errno the failing call left.
Report Failure() { return ReportOfErrno(errno); }

// Replaces the file by head followed by count bytes of it from srcOffset: a new file is
// built beside it, takes its owner, group, mode and attributes, is flushed and checked, and
// only then renamed over it, so that the name always holds the whole old file or the whole
// new one. refused: a new file would not be the same file to its users (a second hard link,
// an owner or group this process cannot give, attributes it cannot set), or the folder
// takes no new file; nothing was changed, and the caller changes the file where it is.
Report Replace(SaveTarget& t, ByteView head, int64_t srcOffset, int64_t count, MutableBytes scratch, bool& refused) {
    refused = false;
    if (t.found.st_nlink != 1) {
        refused = true;
        return {};
    }
    int error = 0;
    std::optional<NewFile> temp = NewFile::Create(*t.folder, t.name, error);
    if (!temp) {
        refused = error == EACCES || error == EPERM || error == EROFS || error == ENOENT;
        return ReportOfErrno(error);
    }
    File& copy = temp->file();
    // Before the copy, so that a refusal costs no copy.
    if (!TakeIdentityOf(copy, *t.file, t.found)) {
        refused = true;
        return {};
    }
    const int64_t headSize = static_cast<int64_t>(head.size());
    if (!copy.WriteAt(0, head) || !CopyRange(*t.file, srcOffset, copy, headSize, count, scratch)) return Failure();
    // Writing clears the set-user and set-group bits of a file of an unprivileged process.
    if ((t.found.st_mode & (S_ISUID | S_ISGID)) != 0 && !TakeIdentityOf(copy, *t.file, t.found)) {
        refused = true;
        return {};
    }
    if (!copy.Sync()) return Failure();
    if (copy.Size() != headSize + count) return {Status::IOError, EIO};
    const Report unchanged = CheckUnchanged(t);
    if (!Succeeded(unchanged)) return unchanged;
    if (!temp->Publish(t.name)) {
        // A folder with the sticky bit lets no one but the owner replace the file.
        refused = errno == EACCES || errno == EPERM;
        return Failure();
    }
    // From here on the file is the new one, whatever the flush says.
    if (!t.folder->Sync()) return {Status::DoneNotFlushed, errno};
    return {};
}

// Writes bytes over the file at offset; on failure writes old (the bytes that stood there)
// back.
Report WriteOver(File& file, int64_t offset, ByteView bytes, ByteView old) {
    if (!file.WriteAt(offset, bytes)) {
        const int error = errno;
        (void)file.WriteAt(offset, old);
        (void)file.Sync();
        return ReportOfErrno(error);
    }
    if (!file.Sync()) return {Status::DoneNotFlushed, errno};
    return {};
}

int64_t PageSize() {
    static const int64_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? int64_t{size} : int64_t{4096};
    }();
    return page;
}

// The new tag takes the old one's place. Only the bytes that differ are written: when they
// lie within one page (a changed title, a year) the kernel copies them in one step, which a
// kill cannot split, so that one small write and a flush make the common save. Changes
// spread wider are made through a new file, as a growing save is, unless the file's identity
// rules that out; then they are written in place and put back when the write fails.
Report RewriteInPlace(SaveTarget& t, ByteView tag, int32_t fileSize, MutableBytes scratch) {
    std::vector<uint8_t> old(tag.size());
    if (!t.file->ReadExact(0, old)) return {Status::IOError, t.file->HadReadError() ? errno : EIO};
    const size_t size = tag.size();
    size_t from = 0;
    while (from < size && tag.data()[from] == old[from]) ++from;
    if (from == size) return {};  // the file holds this tag already
    size_t to = size;  // one past the last byte that differs
    while (tag.data()[to - 1] == old[to - 1]) --to;
    const Report unchanged = CheckUnchanged(t);
    if (!Succeeded(unchanged)) return unchanged;
    const ByteView changed = tag.sub(from, to - from);
    const ByteView before = ByteView(old).sub(from, to - from);
    const int64_t page = PageSize();
    if (int64_t(from) / page == int64_t(to - 1) / page) return WriteOver(*t.file, int64_t(from), changed, before);
    bool refused = false;
    const int64_t tagSize = static_cast<int64_t>(tag.size());
    const Report replaced = Replace(t, tag, tagSize, fileSize - tagSize, scratch, refused);
    if (!refused) return replaced;
    return WriteOver(*t.file, from, changed, before);
}

// The tag grows (head is the new tag) or goes (head is empty, grow false): the audio moves.
Report MoveAudio(SaveTarget& t, ByteView head, bool grow, int32_t oldSize, int32_t fileSize, uint8_t* scratch,
                 int32_t scratchSize) {
    const int32_t remainder = fileSize - oldSize;
    bool refused = false;
    const Report replaced = Replace(t, head, oldSize, remainder, ScratchOf(scratch, scratchSize), refused);
    if (!refused) return replaced;
    const Report unchanged = CheckUnchanged(t);
    if (!Succeeded(unchanged)) return unchanged;
    Block block(scratch, scratchSize, remainder);
    return grow ? GrowInsideFileReport(*t.file, head, oldSize, fileSize, block.bytes())
                : CutInsideFileReport(*t.file, oldSize, fileSize, block.bytes());
}

// The undo of an in-file move that got as far as moving everything: the remainder goes back
// from `at` to oldSize, the old tag is written again and the file gets its old length.
void MoveBack(File& file, int64_t at, int32_t oldSize, int32_t fileSize, ByteView oldHead, MutableBytes block) {
    const int error = errno;
    (void)MoveRange(file, at, oldSize, fileSize - oldSize, block);
    (void)file.WriteAt(0, oldHead);
    (void)file.SetEnd(fileSize);
    (void)file.Sync();
    errno = error;
}

}  // namespace

Report GrowInsideFileReport(File& file, ByteView tag, int32_t oldSize, int32_t fileSize, MutableBytes block) {
    const int32_t newSize = Checked(static_cast<int64_t>(tag.size()));
    const int32_t remainder = CheckedSub(fileSize, oldSize);
    const int32_t newEnd = CheckedAdd(newSize, remainder);
    std::vector<uint8_t> oldHead(static_cast<size_t>(oldSize));
    if (!file.ReadExact(0, oldHead)) return {Status::IOError, file.HadReadError() ? errno : EIO};
    // The space first: a disk too full for the grown file refuses here, before a byte moved.
    if (!file.Reserve(newEnd)) return Failure();
    if (!MoveRangeOrUndo(file, oldSize, newSize, remainder, block)) {
        const int error = errno;
        (void)file.WriteAt(0, oldHead);
        (void)file.SetEnd(fileSize);
        (void)file.Sync();
        return ReportOfErrno(error);
    }
    // The audio stands at its new place on the disk before the tag overwrites its old one.
    if (!file.Sync() || !file.WriteAt(0, tag)) {
        MoveBack(file, newSize, oldSize, fileSize, oldHead, block);
        return Failure();
    }
    if (!file.Sync()) return {Status::DoneNotFlushed, errno};
    return {};
}

Report CutInsideFileReport(File& file, int32_t oldSize, int32_t fileSize, MutableBytes block) {
    const int32_t remainder = CheckedSub(fileSize, oldSize);
    std::vector<uint8_t> oldHead(static_cast<size_t>(oldSize));
    if (!file.ReadExact(0, oldHead)) return {Status::IOError, file.HadReadError() ? errno : EIO};
    if (!MoveRangeOrUndo(file, oldSize, 0, remainder, block)) {
        const int error = errno;
        (void)file.WriteAt(0, oldHead);
        (void)file.Sync();
        return ReportOfErrno(error);
    }
    if (!file.SetEnd(remainder)) {
        // The audio stands at the front; moved back to its own place, from the front.
        const int error = errno;
        (void)MoveRange(file, 0, oldSize, remainder, block);
        (void)file.WriteAt(0, oldHead);
        (void)file.Sync();
        return ReportOfErrno(error);
    }
    if (!file.Sync()) return {Status::DoneNotFlushed, errno};
    return {};
}

bool GrowInsideFile(File& file, ByteView tag, int32_t oldSize, int32_t fileSize, MutableBytes block) {
    return Succeeded(GrowInsideFileReport(file, tag, oldSize, fileSize, block));
}

bool CutInsideFile(File& file, int32_t oldSize, int32_t fileSize, MutableBytes block) {
    return Succeeded(CutInsideFileReport(file, oldSize, fileSize, block));
}

namespace {

// A read that fails before anything is written is a save that did not happen, not a fault.
template <class Save>
bool Reporting(Report& report, Save&& save) {
    try {
        report = save();
    } catch (const ReadFault&) {
        report = {Status::IOError, EIO};
    } catch (const std::exception&) {
        report = {Status::Fault, 0};
        throw;
    }
    return Succeeded(report);
}

// The file opened, locked and checked for a save, and the old tag's room measured.
Report OpenAndMeasure(const std::filesystem::path& path, bool makeWritable, const WriteOptions& options, SaveTarget& t,
                      Measured& m) {
    const Report r = OpenSaveTarget(path, makeWritable, &options, t);
    return Succeeded(r) ? Measure(t, m) : r;
}

}  // namespace

bool WriteTag(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
              bool makeWritable, const WriteOptions& options, Report& report) {
    return Reporting(report, [&]() -> Report {
        SaveTarget t;
        Measured m;
        Report r = OpenAndMeasure(path, makeWritable, options, t, m);
        if (!Succeeded(r)) return r;
        std::vector<uint8_t> tag;
        if (!ComposeTag(*t.file, m.oldSize, record, version, clearOld, options, tag, r)) return r;
        const int32_t newSize = Checked(static_cast<int64_t>(tag.size()));
        if (newSize == m.oldSize) return RewriteInPlace(t, tag, m.fileSize, ScratchOf(options.Scratch, options.ScratchSize));
        CheckedAdd(newSize, m.fileSize - m.oldSize);  // the new file must stay within what the module handles
        return MoveAudio(t, tag, true, m.oldSize, m.fileSize, options.Scratch, options.ScratchSize);
    });
}

bool RemoveTag(const std::filesystem::path& path, bool makeWritable, const WriteOptions& options, Report& report) {
    return Reporting(report, [&]() -> Report {
        SaveTarget t;
        Measured m;
        const Report r = OpenAndMeasure(path, makeWritable, options, t, m);
        if (!Succeeded(r) || m.oldSize == 0) return r;
        return MoveAudio(t, ByteView(), false, m.oldSize, m.fileSize, options.Scratch, options.ScratchSize);
    });
}

bool WriteID3v2(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
                bool makeWritable, uint8_t* scratch, int32_t scratchSize) {
    WriteOptions options;
    options.Scratch = scratch;
    options.ScratchSize = scratchSize;
    Report report;
    return WriteTag(path, record, version, clearOld, makeWritable, options, report);
}

bool RemoveID3v2(const std::filesystem::path& path, bool makeWritable, uint8_t* scratch, int32_t scratchSize) {
    WriteOptions options;
    options.Scratch = scratch;
    options.ScratchSize = scratchSize;
    Report report;
    return RemoveTag(path, makeWritable, options, report);
}

}  // namespace mdlID3
