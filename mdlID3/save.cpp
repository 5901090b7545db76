#include "save.h"

#include <linux/capability.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "report.h"
#include "tag_location.h"
#include "frame_model.h"
#include "id3v1.h"
#include "id3v2_read.h"
#include "id3v2_write.h"
#include "mpeg.h"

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

Report TagPastEnd(int64_t claimed, int64_t available) {
    Report r{Status::TagPastEnd, 0};
    r.claimed = claimed;
    r.available = available;
    return r;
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

namespace {

// The owner's write bit for a save asked to make the file writable, set on the file found as
// entry through a descriptor of its own, so that a name swapped meanwhile cannot send the
// change to another file. Reports nothing, as MakeWritable: a file it could not change
// refuses the open for writing that follows.
void MakeEntryWritable(const SaveTarget& t, const struct stat& entry) {
    int error = 0;
    std::optional<File> file = File::OpenInFolderToRead(*t.folder, t.name, error);
    struct stat st {};
    if (!file || !file->Stat(st) || !SameFile(st, entry) || !S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) != 0) return;
    (void)file->SetMode((st.st_mode & 07777) | S_IWUSR);
}

}  // namespace

Report OpenSaveTarget(const std::filesystem::path& path, bool makeWritable, const WriteOptions* options,
                      SaveTarget& t) {
    // The only resolution of the path. The folder is opened from it without following a
    // link, so that a folder on the way swapped for a link since is found out rather than
    // followed, and every later step goes through the folder held open and the name in it.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    if (!real) return {Status::CannotOpen, errno};
    const std::filesystem::path resolved(real.get());
    t.name = resolved.filename().string();
    if (t.name.empty()) return {Status::CannotOpen, 0};
    int error = 0;
    t.folder = Folder::Open(resolved.parent_path(), error);
    if (!t.folder) return {error == ELOOP || error == ENOTDIR ? Status::ChangedByOther : Status::CannotOpen, error};
    for (int attempt = 1;; ++attempt) {
        t.file.reset();
        struct stat entry {};
        if (!t.folder->StatEntry(t.name, entry)) return {Status::CannotOpen, errno};
        // The resolution found no link at the name: one there now was put there since.
        if (S_ISLNK(entry.st_mode)) return {Status::ChangedByOther, 0};
        // Checked before the open: opening a device can have effects of its own.
        if (!S_ISREG(entry.st_mode)) return {Status::NotRegularFile, 0};
        if (entry.st_size >= kMaxFileSize) return {Status::TooLarge, 0};
        if (makeWritable && (entry.st_mode & S_IWUSR) == 0) MakeEntryWritable(t, entry);
        t.file = File::OpenInFolder(*t.folder, t.name, error);
        if (!t.file) return {error == ELOOP ? Status::ChangedByOther : Status::CannotOpen, error};
        if (!t.file->Lock()) return {Status::IOError, errno};
        if (!t.file->Stat(t.found)) return {Status::IOError, errno};
        if (!S_ISREG(t.found.st_mode)) return {Status::NotRegularFile, 0};
        if (t.found.st_size >= kMaxFileSize) return {Status::TooLarge, 0};
        // A save that held the lock before this one may have replaced the file: the name then
        // means its new file, which this save must read instead.
        if (!t.folder->StatEntry(t.name, entry)) return {Status::IOError, errno};
        if (SameFile(entry, t.found)) break;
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

// A failure that left the file as it was: the report of the errno the failing call left.
Report Failure() { return ReportOfErrno(errno); }

// Whether two files hold the same count bytes, a's from aAt and b's from bAt. Throws
// ReadFault when a read fails.
bool SameBytesAt(const File& a, int64_t aAt, const File& b, int64_t bAt, int64_t count) {
    constexpr int64_t kPart = 64 * 1024;
    std::vector<uint8_t> x(static_cast<size_t>(std::clamp<int64_t>(count, 0, kPart))), y(x.size());
    for (int64_t done = 0; done < count;) {
        const size_t n = static_cast<size_t>(std::min(count - done, kPart));
        if (!a.ReadExact(aAt + done, MutableBytes(x).first(n)) || !b.ReadExact(bAt + done, MutableBytes(y).first(n)))
            throw ReadFault("cannot read a leftover to compare it");
        if (!std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n), y.begin())) return false;
        done += static_cast<int64_t>(n);
    }
    return true;
}

// Whether a file under one of this file's hidden names is what a save of this file writes
// before its rename: a tag (or none), then this file's own audio byte for byte as far as the
// copy got, then at most an ID3v1 block. A killed save leaves nothing else; a file of the
// user's does not hold this file's audio. The mark is the bytes themselves, so that it holds
// on file systems without extended attributes (vfat, exFAT, SMB), which are the ones where
// the new file has a name from the start, and no mark needs taking off before the rename,
// where a kill would leave the finished copy without it.
bool IsOwnLeftover(const SaveTarget& t, const File& left, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_dev != t.found.st_dev) return false;
    // The saver's own, or given the file's owner by the identity it took.
    if (st.st_uid != t.found.st_uid && st.st_uid != ::geteuid()) return false;
    const File& file = *t.file;
    const int32_t size = Checked(t.found.st_size);
    const int32_t audioFrom = std::min(LeadingTagSize(file, 0), size);
    int32_t audioTo = size;
    if (StoredV1Block(file, size) && size - kV1BlockSize >= audioFrom) audioTo = size - kV1BlockSize;
    const int64_t tag = LeadingTagSize(left, 0);
    if (left.HadReadError() || file.HadReadError()) return false;
    // Killed while the new tag was written: nothing of the audio stands yet.
    if (tag > 0 && tag >= st.st_size) return true;
    const int64_t audio = audioTo - audioFrom, rest = st.st_size - tag;
    if (rest > audio + kV1BlockSize || !SameBytesAt(file, audioFrom, left, tag, std::min(rest, audio))) return false;
    if (rest <= audio) return true;
    static constexpr uint8_t kV1Start[] = {'T', 'A', 'G'};
    std::array<uint8_t, 3> start{};
    const size_t n = static_cast<size_t>(std::min<int64_t>(rest - audio, 3));
    return left.ReadExact(tag + audio, MutableBytes(start).first(n)) && std::equal(start.begin(), start.begin() + n, kV1Start);
}

}  // namespace

namespace {

// Removes entry when it is one of the file's own leftovers; whether nothing stands under the
// name now.
bool ClearLeftover(const SaveTarget& t, const std::string& entry) {
    struct stat st {};
    if (!t.folder->StatEntry(entry, st)) return errno == ENOENT;
    // Checked before the open: opening a device can have effects of its own.
    if (!S_ISREG(st.st_mode)) return false;
    int error = 0;
    const std::optional<File> left = File::OpenInFolderToRead(*t.folder, entry, error);
    if (!left || !left->Stat(st)) return false;
    try {
        return IsOwnLeftover(t, *left, st) && t.folder->RemoveEntry(entry);
    } catch (const Fault&) {
        return false;  // one that cannot be read through is left where it is
    }
}

}  // namespace

void RemoveLeftovers(const SaveTarget& t) {
    const int saved = errno;
    // A save takes a spare name only while something else stands under the hidden name, and
    // so the folder is listed for them, a cost that grows with the folder, only then.
    if (!ClearLeftover(t, NewFile::HiddenNameOf(t.name)))
        for (const std::string& entry : t.folder->SpareHiddenEntriesOf(t.name)) (void)ClearLeftover(t, entry);
    errno = saved;
}

Report IdentityNotKept(std::string what) {
    Report r{Status::IdentityNotKept, EPERM};
    r.detail = std::move(what);
    return r;
}

Report PrepareInPlace(SaveTarget& t, InPlaceIdentity& identity) {
    identity = {};
    const mode_t mode = t.found.st_mode;
    mode_t cleared = 0;
    if ((mode & (S_ISUID | S_ISGID)) != 0 && !ProcessHas(CAP_FSETID)) {
        if ((mode & S_ISUID) != 0) cleared |= S_ISUID;
        if ((mode & S_ISGID) != 0 && ((mode & S_IXGRP) != 0 || !ProcessInGroup(t.found.st_gid))) cleared |= S_ISGID;
    }
    if (cleared != 0) {
        // Only the owner sets them again, and the set-group-id bit only in the file's group.
        const bool owner = ::geteuid() == t.found.st_uid || ProcessHas(CAP_FOWNER);
        if (!owner || ((cleared & S_ISGID) != 0 && !ProcessInGroup(t.found.st_gid)))
            return IdentityNotKept((cleared & S_ISGID) != 0
                                       ? "a change in place would clear its set-group-id bit, which this user cannot set again"
                                       : "a change in place would clear its set-user-id bit, which this user cannot set again");
        identity.restoreMode = true;
        identity.mode = mode & 07777;
    }
    identity.capability = FileCapability(*t.file);
    // Set to the value it has: where that is refused, it could not be set again after the write.
    if (identity.capability && !SetFileCapability(*t.file, *identity.capability))
        return IdentityNotKept("a change would remove its file capabilities (security.capability), which this user cannot set again");
    return {};
}

Report RestoreInPlace(File& file, const InPlaceIdentity& identity, Report done) {
    if (!identity.restoreMode && !identity.capability) return done;
    const int error = errno;
    bool restored = !identity.restoreMode || file.SetMode(identity.mode);
    // After the mode: a change of mode leaves the capabilities, not the other way round.
    restored = (!identity.capability || SetFileCapability(file, *identity.capability)) && restored;
    if (!Succeeded(done)) {
        errno = error;
        return done;
    }
    if (!restored) {
        Report r{Status::IOError, errno};
        r.detail = "the change was made, but the file's special mode bits or capabilities could not be set again";
        return r;
    }
    if (!file.Sync()) return {Status::DoneNotFlushed, errno};
    return done;
}

namespace {

// On a copy-on-write file system a write over the file's bytes takes new blocks, and so does
// putting them back when the write fails midway: a change of bytes bytes in place goes ahead
// only while there is room for both, so that it never runs out of space with its undo still
// to make. Such file systems give their free space as an estimate; the margin covers what
// they keep besides the data.
Report RoomToOverwrite(const File& file, int64_t bytes) {
    int64_t available = 0;
    if (!OverwriteTakesNewBlocks(file, available)) return {};
    constexpr int64_t kMargin = int64_t{4} << 20;
    if (available / 2 < bytes + kMargin) return {Status::NoSpace, ENOSPC};
    return {};
}

// Replaces the file by head followed by count bytes of it from srcOffset: a new file is
// built beside it, takes its owner, group, mode and attributes, is flushed and checked, and
// only then renamed over it, so that the name always holds the whole old file or the whole
// new one. refused: a new file would not be the same file to its users (a second hard link,
// an owner or group this process cannot give, attributes it cannot set), or the folder
// takes no new file; nothing was changed, and the caller changes the file where it is.
Report Replace(SaveTarget& t, ByteView head, int64_t srcOffset, int64_t count, ByteView tail, MutableBytes scratch,
               bool& refused) {
    refused = false;
    // A folder that would take the copy but refuse the rename over the file would also
    // refuse its removal: no copy is made there.
    if (t.found.st_nlink != 1 || t.folder->RefusesReplacing(t.found.st_uid)) {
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
    if (!copy.WriteAt(0, head) || !CopyRange(*t.file, srcOffset, copy, headSize, count, scratch) ||
        !copy.WriteAt(headSize + count, tail))
        return Failure();
    // Once more after the writes, which take from the copy what they take from any file:
    // the set-user and set-group bits of a file an unprivileged process writes, and the
    // file's capabilities whoever writes.
    if (!TakeIdentityOf(copy, *t.file, t.found)) {
        refused = true;
        return {};
    }
    if (!copy.Sync()) return Failure();
    if (copy.Size() != headSize + count + static_cast<int64_t>(tail.size())) return {Status::IOError, EIO};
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

int64_t PageSize() {
    static const int64_t page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? int64_t{size} : int64_t{4096};
    }();
    return page;
}

// The bytes [from, to) in which two stretches of one length differ; from == to when none.
struct Span {
    size_t from = 0, to = 0;
};
Span ChangedSpan(ByteView now, ByteView before) {
    if (now.size() != before.size()) throw std::logic_error("changed bytes of stretches of two lengths");
    // Whole blocks first (memcmp), then bytes: a tag with a cover is mostly equal bytes.
    constexpr size_t kBlock = 256;
    const auto same = [&](size_t at, size_t n) { return std::memcmp(now.data() + at, before.data() + at, n) == 0; };
    Span s;
    while (kBlock <= before.size() - s.from && same(s.from, kBlock)) s.from += kBlock;
    while (s.from < before.size() && now[s.from] == before[s.from]) ++s.from;
    s.to = before.size();
    while (kBlock <= s.to - s.from && same(s.to - kBlock, kBlock)) s.to -= kBlock;
    while (s.to > s.from && now[s.to - 1] == before[s.to - 1]) --s.to;
    return s;
}
// A change that one write the kernel makes in one step covers: none, or one within a page.
bool WithinOnePage(const Span& s) {
    return s.from == s.to || int64_t(s.from) / PageSize() == int64_t(s.to - 1) / PageSize();
}

}  // namespace

Report WriteOver(File& file, int64_t offset, ByteView bytes, ByteView old, bool flush) {
    // A write within one page is reserved whole before a byte of it changes, on a
    // copy-on-write file system too; a longer one can fail halfway.
    const int64_t page = PageSize(), size = static_cast<int64_t>(bytes.size());
    if (size > 0 && offset / page != (offset + size - 1) / page) {
        const Report room = RoomToOverwrite(file, size);
        if (!Succeeded(room)) return room;
    }
    if (!file.WriteAt(offset, bytes)) {
        const int error = errno;
        (void)file.WriteAt(offset, old);
        (void)file.Sync();
        return ReportOfErrno(error);
    }
    if (flush && !file.Sync()) return {Status::DoneNotFlushed, errno};
    return {};
}

namespace {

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
    // Every byte from the old tag's end on is written at its new place, then the tag; an
    // undo writes them back.
    const Report room = RoomToOverwrite(file, int64_t{remainder} + newSize);
    if (!Succeeded(room)) return room;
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
    const Report room = RoomToOverwrite(file, int64_t{remainder} + oldSize);
    if (!Succeeded(room)) return room;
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

Report NewFrames(std::vector<KeptFrame> old, const SaveRequest& request, std::vector<KeptFrame>& frames) {
    frames.clear();
    if (request.Record)
        frames = ApplyRecord(std::move(old), *request.Record, request.Version, request.ClearOld, request.RemovedFields);
    else if (!request.ClearOld)
        frames = std::move(old);
    // A frame to be discarded when the tag is altered goes with the first change; the record's
    // fields drop such frames themselves.
    const bool changes = !request.Frames.empty() || !request.SetPictures.empty() || !request.RemovePictures.empty();
    if (!request.Record && changes)
        std::erase_if(frames, [](const KeptFrame& k) { return (k.Format.Status & kDiscardOnTagAlter) != 0; });
    Report r;
    if (!ApplyPictures(frames, request.RemovePictures, request.SetPictures, r)) return r;
    if (!ApplyFrameChanges(frames, request.Frames, request.Version == 0 ? 3 : 4, r)) return r;
    return {};
}

namespace {

// What a save request makes of the file, worked out before a byte is written: the new file is
// head, then the old file's bytes [keepFrom, keepTo), then the ID3v1 block tail.
struct Plan {
    int32_t fileSize = 0;
    int32_t oldSize = 0;                 // the leading tag's room; a removal's: every tag at the start
    std::vector<uint8_t> head;           // the new leading tag (empty: none)
    bool v2Changes = false;
    bool dropsAppended = false;          // an appended tag goes (its frames moved into head)
    TrailingTag appended;
    int32_t keepFrom = 0, keepTo = 0;
    std::optional<V1BlockBytes> oldBlock;
    std::optional<V1BlockBytes> tail;
    bool v1Changes = false;
};

bool SameBytes(ByteView a, ByteView b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

Report PlanV2(const SaveTarget& t, const SaveRequest& request, const SaveExtras& extras, Plan& plan) {
    const File& file = *t.file;
    if (request.V2 == TagAction::Keep) return {};
    if (request.V2 == TagAction::Remove) {
        plan.v2Changes = plan.oldSize > 0;
        if (plan.oldSize == 0 && !extras.leadingOnly) {
            // A file whose only tag is appended at its end loses that one.
            std::vector<KeptFrame> none;
            const FileFrames found = CollectFileTags(file, none);
            if (file.HadReadError()) return ReadFailure(file);
            if (found.appended.whole) {
                plan.dropsAppended = true;
                plan.appended = found.appended;
                plan.keepTo = std::min(plan.keepTo, found.appended.start);
                plan.v2Changes = true;
            }
        }
        return {};
    }
    std::vector<KeptFrame> old;
    FileFrames found;
    try {
        found = CollectFileTags(file, old);
    } catch (const ReadFault&) {
        throw;
    } catch (const Fault&) {
        // An old tag that cannot be read is replaced all the same when asked to clear it, and
        // a whole appended one goes as a readable one would.
        if (!request.ClearOld) throw;
        old.clear();
        found = {};
        if (plan.oldSize == 0) found.appended = AppendedTagOrNone(file);
    }
    if (file.HadReadError()) return ReadFailure(file);
    // Bytes the walk cannot read as frames would be lost for good.
    if (found.damaged && !request.ClearOld) return {Status::DamagedTag, 0};
    // A tag appended at the end is read where no tag stands at the start; behind one, the
    // save carries it over. Either way its frames move into the new leading tag, and the
    // appended tag goes, or the file would hold two. One whose header does not match its
    // footer is left where it is: what the footer claims may be audio.
    if (plan.oldSize > 0) found.appended = JoinAppendedTag(file, plan.oldSize, old, !request.ClearOld);
    if (file.HadReadError()) return ReadFailure(file);
    if (found.appended.whole) {
        plan.dropsAppended = true;
        plan.appended = found.appended;
        plan.keepTo = std::min(plan.keepTo, found.appended.start);
    }
    std::vector<KeptFrame> frames;
    if (const Report r = NewFrames(std::move(old), request, frames); !Succeeded(r)) return r;
    // No tag is made of nothing, unless a caller of the pinned writer asks for one.
    if (frames.empty() && plan.oldSize == 0 && !plan.dropsAppended && !extras.emptyTag) return {};
    // A change that one write in place covers keeps the frames' order. Any other builds the
    // tag anew with the large frames in front and the fields' frames last (OrderBuiltAnew),
    // so that the next change of a field is such a write: the new file costs the same in
    // either order.
    const std::vector<KeptFrame> written = FramesAsWritten(std::move(frames), request.Version);
    const std::vector<size_t> order = OrderBuiltAnew(written), asGiven = OrderAsGiven(written);
    plan.head = EncodeTag(written, asGiven, request.Version, plan.oldSize);
    plan.v2Changes = true;
    bool reorder = order != asGiven;
    if (!plan.dropsAppended && plan.head.size() == static_cast<size_t>(plan.oldSize)) {
        std::vector<uint8_t> stored(plan.head.size());
        if (!file.ReadExact(0, stored)) return ReadFailure(file);
        if (reorder) {
            // The tag as a save built it anew before, in its own order, is no change at all.
            std::vector<uint8_t> built = EncodeTag(written, order, request.Version, plan.oldSize);
            if (SameBytes(built, stored) || !WithinOnePage(ChangedSpan(plan.head, stored))) plan.head = std::move(built);
        }
        plan.v2Changes = !SameBytes(plan.head, stored);
    } else if (reorder) {
        plan.head = EncodeTag(written, order, request.Version, plan.oldSize);
    }
    return {};
}

// True for a change of the ID3v1 block alone of any file (the pinned ID3v1 calls): the leading
// tag is left as it stands, whatever its header claims.
bool V1Alone(const SaveRequest& request, const SaveExtras& extras) {
    return extras.v1OfAnyFile && request.V2 == TagAction::Keep;
}

// The leading tag's room; for V1Alone a header whose size no tag can have is no tag, and
// the block inside the room is still not taken for an ID3v1 block.
int32_t LeadingRoom(const File& file, const SaveRequest& request, const SaveExtras& extras) {
    if (!V1Alone(request, extras)) return LeadingTagSize(file, 0);
    try {
        return LeadingTagSize(file, 0);
    } catch (const OverflowFault&) {
        return 0;
    }
}

Report PlanSave(const SaveTarget& t, const SaveRequest& request, const SaveExtras& extras, Plan& plan) {
    const File& file = *t.file;
    plan.fileSize = Checked(t.found.st_size);
    plan.oldSize = LeadingRoom(file, request, extras);
    if (file.HadReadError()) return ReadFailure(file);
    if (plan.oldSize > plan.fileSize && !V1Alone(request, extras)) return TagPastEnd(plan.oldSize, plan.fileSize);
    // A removal takes every tag at the start: the one behind would read as the file's tag.
    if (request.V2 == TagAction::Remove && !extras.leadingOnly && plan.oldSize > 0) {
        plan.oldSize = LeadingTagsEnd(file, plan.oldSize, plan.fileSize);
        // A read that failed reads as no tag behind: the save would take the first alone.
        if (file.HadReadError()) return ReadFailure(file);
    }
    plan.oldBlock = StoredV1Block(file, plan.fileSize);
    // A block inside the leading tag is the tag's own bytes, not an ID3v1 tag; a tag that
    // claims more than the file holds (which only a save of the ID3v1 block alone takes on)
    // holds none of them.
    if (plan.oldBlock && plan.oldSize <= plan.fileSize && plan.fileSize - kV1BlockSize < plan.oldSize)
        plan.oldBlock.reset();
    plan.keepFrom = plan.oldSize;
    plan.keepTo = plan.oldBlock ? plan.fileSize - kV1BlockSize : plan.fileSize;
    switch (request.V1) {
        case TagAction::Keep:
            plan.tail = plan.oldBlock;
            break;
        case TagAction::Write:
            plan.tail = ComposeV1Block(request.V1Tag);
            plan.v1Changes = !plan.oldBlock || *plan.oldBlock != *plan.tail;
            break;
        case TagAction::Remove:
            plan.v1Changes = plan.oldBlock.has_value();
            break;
    }
    const Report r = PlanV2(t, request, extras, plan);
    if (!plan.v2Changes && request.V2 != TagAction::Keep) plan.head.clear();
    return r;
}

ByteView TailOf(const Plan& plan) {
    return plan.tail ? ByteView(plan.tail->data(), plan.tail->size()) : ByteView();
}

// The ID3v1 step in place, over a file of size bytes; undone by UndoV1. It writes or cuts at
// the end, where a program that ignores the lock appends: the size is taken once more right
// before, so that bytes appended since the save's checks are refused rather than overwritten
// or cut. What lands within the one system call of the step no check can see.
Report StepV1(File& file, int32_t size, const Plan& plan) {
    if (!plan.tail && !plan.oldBlock) return {Status::NoTag, 0};
    struct stat now {};
    if (!file.Stat(now)) return {Status::IOError, errno};
    if (now.st_size != size) return {Status::ChangedByOther, 0};
    if (plan.tail) return PutV1Block(file, size, plan.oldBlock, *plan.tail);
    if (!file.SetEnd(CheckedSub(size, kV1BlockSize))) return ReportOfErrno(errno);
    return {};
}
void UndoV1(File& file, int32_t size, const Plan& plan) {
    // size: the file's length before the step, with the old block (if any) at its end.
    const int error = errno;
    if (plan.oldBlock) (void)file.WriteAt(size - kV1BlockSize, ByteView(plan.oldBlock->data(), plan.oldBlock->size()));
    (void)file.SetEnd(size);
    (void)file.Sync();
    errno = error;
}

Report Flushed(File& file) {
    if (!file.Sync()) return {Status::DoneNotFlushed, errno};
    return {};
}

// A change made where the file is: what the writes take from the file is given back after
// them, or the change is refused before the first one.
template <class Change>
Report InPlace(SaveTarget& t, Change&& change) {
    InPlaceIdentity identity;
    const Report prepared = PrepareInPlace(t, identity);
    if (!Succeeded(prepared)) return prepared;
    return RestoreInPlace(*t.file, identity, change());
}

Report Execute(SaveTarget& t, const Plan& plan, const SaveRequest& request) {
    if (!plan.v2Changes && !plan.v1Changes) return {};
    File& file = *t.file;
    const Report unchanged = CheckUnchanged(t);
    if (!Succeeded(unchanged)) return unchanged;
    RemoveLeftovers(t);
    const MutableBytes scratch = ScratchOf(request.Scratch, request.ScratchSize);
    const int64_t kept = plan.keepTo - plan.keepFrom;
    const bool sameRoom = !plan.dropsAppended && (!plan.v2Changes || plan.head.size() == static_cast<size_t>(plan.oldSize));

    // The one change a single write makes: an ID3v1 block alone.
    if (!plan.v2Changes) {
        return InPlace(t, [&] {
            const Report r = StepV1(file, plan.fileSize, plan);
            if (!Succeeded(r) || request.DeferFlush) return r;
            return Flushed(file);
        });
    }
    std::vector<uint8_t> old;
    size_t from = 0, to = 0;
    if (sameRoom) {
        old.resize(plan.head.size());
        if (!file.ReadExact(0, old)) return ReadFailure(file);
        const Span span = ChangedSpan(plan.head, old);
        from = span.from;
        to = span.to;
        // A change of the ID3v2 tag within one page: one write the kernel makes in one step.
        // An ID3v1 change beside it is one more such write at the end of the file, made first
        // and undone when the second fails; a kill between them leaves both tags whole, the
        // ID3v1 one new and the ID3v2 one old.
        if (WithinOnePage(span))
            return InPlace(t, [&] {
                if (plan.v1Changes) {
                    const Report r = StepV1(file, plan.fileSize, plan);
                    if (!Succeeded(r)) return r;
                }
                const Report r = WriteOver(file, int64_t(from), ByteView(plan.head).sub(from, to - from),
                                           ByteView(old).sub(from, to - from), !request.DeferFlush);
                if (!Succeeded(r) && plan.v1Changes) UndoV1(file, plan.fileSize, plan);
                return r;
            });
    }
    // Everything else builds the new file beside the old one, both tags in it.
    const ByteView head = plan.v2Changes ? ByteView(plan.head) : ByteView();
    bool refused = false;
    const Report replaced = Replace(t, head, plan.keepFrom, kept, TailOf(plan), scratch, refused);
    if (!refused) return replaced;

    // The folder takes no new file: the file is changed where it is, the ID3v1 block first,
    // since it is undone by one write when the ID3v2 step fails. An appended tag whose
    // frames moved to the front stays where it is: moving the bytes behind it once more
    // would widen the stretch a kill can damage.
    return InPlace(t, [&] {
        if (plan.v1Changes) {
            const Report r = StepV1(file, plan.fileSize, plan);
            if (!Succeeded(r)) return r;
        }
        const int32_t size =
            plan.fileSize + (plan.v1Changes ? (plan.tail ? (plan.oldBlock ? 0 : kV1BlockSize) : -kV1BlockSize) : 0);
        Report r;
        if (sameRoom) {
            r = WriteOver(file, int64_t(from), ByteView(plan.head).sub(from, to - from), ByteView(old).sub(from, to - from));
        } else if (plan.head.empty() && plan.oldSize == 0) {
            // Only an appended tag goes: what stands behind it (an ID3v1 block) moves up to
            // where it began. The stretch from the tag on is held, so that a failure puts it back.
            std::vector<uint8_t> stretch(static_cast<size_t>(size - plan.appended.start));
            if (!file.ReadExact(plan.appended.start, stretch)) return ReadFailure(file);
            const ByteView behind = ByteView(stretch).from(static_cast<size_t>(plan.appended.end - plan.appended.start));
            if (!file.WriteAt(plan.appended.start, behind) || !file.SetEnd(plan.appended.start + int64_t(behind.size()))) {
                r = Failure();
                const int error = errno;
                (void)file.WriteAt(plan.appended.start, stretch);
                (void)file.SetEnd(size);
                (void)file.Sync();
                errno = error;
            } else {
                r = Flushed(file);
            }
        } else {
            Block block(request.Scratch, request.ScratchSize, size - plan.oldSize);
            r = plan.head.empty() ? CutInsideFileReport(file, plan.oldSize, size, block.bytes())
                                  : GrowInsideFileReport(file, plan.head, plan.oldSize, size, block.bytes());
        }
        if (!Succeeded(r) && plan.v1Changes) UndoV1(file, plan.fileSize, plan);
        return r;
    });
}

Report SaveOpened(SaveTarget& t, const SaveRequest& request, const SaveExtras& extras) {
    if (request.RefuseReadOnly && (t.found.st_mode & S_IWUSR) == 0) return {Status::ReadOnly, 0};
    // Behind a tag that claims more than the file holds no audio can be told apart, nor the
    // tag rewritten; an ID3v1 change alone of any file leaves it as it is.
    const int32_t lead = LeadingRoom(*t.file, request, extras);
    if (t.file->HadReadError()) return ReadFailure(*t.file);
    if (lead > t.found.st_size && !V1Alone(request, extras)) return TagPastEnd(lead, t.found.st_size);
    if (!request.AllowNotAudio) {
        const AudioVerdict audio = ExamineAudioFrom(*t.file);
        if (t.file->HadReadError()) return ReadFailure(*t.file);
        if (!audio.mpeg) {
            Report r{Status::NotMpegAudio, 0};
            r.detail = audio.looksLike;
            return r;
        }
    }
    Plan plan;
    const Report planned = PlanSave(t, request, extras, plan);
    if (!Succeeded(planned)) return planned;
    if (plan.v2Changes || plan.v1Changes) {
        // The new file must stay within what the module handles.
        CheckedAdd(CheckedAdd(static_cast<int64_t>(plan.head.size()), plan.keepTo - plan.keepFrom), kV1BlockSize);
    }
    return Execute(t, plan, request);
}

}  // namespace

Report SaveOnTarget(SaveTarget& t, const SaveRequest& request, const SaveExtras& extras) {
    try {
        return SaveOpened(t, request, extras);
    } catch (const ReadFault&) {
        // A read that ran short on a file another program cut meanwhile: its change.
        const Report unchanged = CheckUnchanged(t);
        if (!Succeeded(unchanged)) return unchanged;
        throw;
    }
}

Report SaveCore(const std::filesystem::path& path, const SaveRequest& request, const SaveExtras& extras) {
    SaveTarget t;
    WriteOptions stamp;
    stamp.CheckStamp = request.CheckStamp;
    stamp.Expected = request.Expected;
    const Report opened = OpenSaveTarget(path, request.MakeWritable, &stamp, t);
    if (!Succeeded(opened)) return opened;
    return SaveOnTarget(t, request, extras);
}

bool SaveFile(const std::filesystem::path& path, const SaveRequest& request, Report& report) {
    return Reporting(report, [&] { return SaveCore(path, request, SaveExtras{}); });
}

namespace {

SaveRequest PinnedRequest(bool makeWritable, const WriteOptions& options) {
    SaveRequest request;
    request.MakeWritable = makeWritable;
    request.CheckStamp = options.CheckStamp;
    request.Expected = options.Expected;
    request.Scratch = options.Scratch;
    request.ScratchSize = options.ScratchSize;
    // The pinned operations tag any file they are given.
    request.AllowNotAudio = true;
    return request;
}

}  // namespace

bool WriteTag(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
              bool makeWritable, const WriteOptions& options, Report& report) {
    SaveRequest request = PinnedRequest(makeWritable, options);
    request.V2 = TagAction::Write;
    request.Version = version;
    request.ClearOld = clearOld;
    request.Record = record;
    request.RemovedFields = options.RemovedFields;
    return Reporting(report, [&] { return SaveCore(path, request, SaveExtras{.emptyTag = true}); });
}

bool RemoveTag(const std::filesystem::path& path, bool makeWritable, const WriteOptions& options, Report& report) {
    SaveRequest request = PinnedRequest(makeWritable, options);
    request.V2 = TagAction::Remove;
    return Reporting(report, [&] { return SaveCore(path, request, SaveExtras{.leadingOnly = true}); });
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
