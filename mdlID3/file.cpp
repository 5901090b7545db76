#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "mdlID3.h"

namespace mdlID3 {

namespace {
FileHook& Hook() {
    static FileHook hook;
    return hook;
}
}  // namespace

void SetFileHook(FileHook hook) { Hook() = std::move(hook); }

bool FileHookAllows(FileOp op) {
    const FileHook& hook = Hook();
    if (hook && !hook(op)) {
        errno = EIO;
        return false;
    }
    return true;
}

std::optional<File> File::Open(const std::filesystem::path& path, int flags) {
    if (!FileHookAllows(FileOp::Open)) return std::nullopt;
    // O_NONBLOCK keeps a FIFO chosen by mistake from blocking the open; it is refused below.
    // On a regular file the flag changes nothing, so it is left set.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    File file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= kMaxFileSize) return std::nullopt;
    file.readOnly_ = (flags & O_ACCMODE) == O_RDONLY;
    file.openSize_ = st.st_size;
    return file;
}

std::optional<File> File::OpenRead(const std::filesystem::path& path) { return Open(path, O_RDONLY); }
std::optional<File> File::OpenReadWrite(const std::filesystem::path& path) { return Open(path, O_RDWR); }

std::optional<File> File::CreateNew(const std::filesystem::path& path, int& error) {
    error = 0;
    if (!FileHookAllows(FileOp::Create)) {
        error = errno;
        return std::nullopt;
    }
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    return File(fd);
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      readError_(other.readError_),
      readOnly_(other.readOnly_),
      openSize_(other.openSize_),
      ahead_(std::move(other.ahead_)),
      aheadStart_(other.aheadStart_),
      aheadLength_(std::exchange(other.aheadLength_, 0)),
      aheadAtEnd_(other.aheadAtEnd_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        readError_ = other.readError_;
        readOnly_ = other.readOnly_;
        openSize_ = other.openSize_;
        ahead_ = std::move(other.ahead_);
        aheadStart_ = other.aheadStart_;
        aheadLength_ = std::exchange(other.aheadLength_, 0);
        aheadAtEnd_ = other.aheadAtEnd_;
    }
    return *this;
}

File::~File() { Close(); }

bool File::Close() {
    if (fd_ < 0) return true;
    int rc = ::close(std::exchange(fd_, -1));
    return rc == 0;
}

int64_t File::Size() const {
    if (!FileHookAllows(FileOp::Stat)) return -1;
    if (readOnly_) return openSize_;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

size_t File::PRead(int64_t offset, MutableBytes dest, bool& failed) const {
    size_t done = 0;
    while (done < dest.size()) {
        ssize_t n = ::pread(fd_, dest.data() + done, dest.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (n == 0) break;  // end of file
        done += static_cast<size_t>(n);
    }
    return done;
}

namespace {
// What a read-only file reads ahead of a small read: a reader's tag header, a tag of a few
// KiB behind it, and the first block of the frame scan behind that come in one read, for
// about what a copy of 4 KiB out of the page cache costs more than the system call.
constexpr size_t kReadAhead = 16 * 1024;
}  // namespace

size_t File::Fill(int64_t offset, MutableBytes dest, bool& failed) const {
    if (!readOnly_) return PRead(offset, dest, failed);
    size_t done = 0;
    const int64_t aheadEnd = aheadStart_ + static_cast<int64_t>(aheadLength_);
    if (offset >= aheadStart_ && offset < aheadEnd) {
        done = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(dest.size()), aheadEnd - offset));
        std::memcpy(dest.data(), ahead_.get() + (offset - aheadStart_), done);
    }
    const MutableBytes rest = dest.subspan(done);
    const int64_t at = offset + static_cast<int64_t>(done);
    if (rest.empty() || (aheadAtEnd_ && at >= aheadEnd)) return done;  // the end was met before
    if (rest.size() >= kReadAhead) return done + PRead(at, rest, failed);

    if (!ahead_) ahead_ = std::make_unique_for_overwrite<uint8_t[]>(kReadAhead);
    // Up to where the file ended when it was opened, so that one read fills it; at least
    // what was asked, in case the file has grown since.
    const size_t want = static_cast<size_t>(
        std::clamp<int64_t>(openSize_ - at, static_cast<int64_t>(rest.size()), static_cast<int64_t>(kReadAhead)));
    aheadLength_ = 0;
    aheadAtEnd_ = false;
    aheadStart_ = at;
    const size_t got = PRead(at, MutableBytes(ahead_.get(), want), failed);
    if (failed) return done;
    aheadLength_ = got;
    aheadAtEnd_ = got < want;
    const size_t n = std::min(rest.size(), got);
    std::memcpy(rest.data(), ahead_.get(), n);
    return done + n;
}

bool File::ReadAt(int64_t offset, MutableBytes dest) const {
    bool failed = offset < 0 || !FileHookAllows(FileOp::Read);
    const size_t done = failed ? 0 : Fill(offset, dest, failed);
    if (done < dest.size()) std::memset(dest.data() + done, 0, dest.size() - done);  // an empty dest may have no address
    if (failed) readError_ = true;
    return !failed;
}

bool File::ReadExact(int64_t offset, MutableBytes dest) const {
    if (offset < 0) return false;
    if (!FileHookAllows(FileOp::Read)) {
        readError_ = true;
        return false;
    }
    bool failed = false;
    const size_t done = Fill(offset, dest, failed);
    if (failed) readError_ = true;
    return !failed && done == dest.size();  // short: the file ends early
}

bool File::WriteAt(int64_t offset, ByteView bytes) {
    if (offset < 0 || !FileHookAllows(FileOp::Write)) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool File::SetEnd(int64_t size) {
    if (size < 0 || !FileHookAllows(FileOp::SetEnd)) return false;
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0;
}

bool File::Sync() {
    if (!FileHookAllows(FileOp::Sync)) return false;
    return ::fsync(fd_) == 0;
}

bool File::TakePermissionsOf(const File& original) {
    if (!FileHookAllows(FileOp::SetMode)) return false;
    struct stat st {};
    if (::fstat(original.fd_, &st) != 0) return false;
    // Only a privileged process may give a file away; an owner may still pass on a group
    // it belongs to. Either way the new file keeps whatever it could be given.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    // After the change of owner, which may clear the set-user and set-group bits.
    return ::fchmod(fd_, st.st_mode & 07777) == 0;
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!FileHookAllows(FileOp::Rename)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::filesystem::path& path) {
    if (!FileHookAllows(FileOp::Remove)) return false;
    return ::unlink(path.c_str()) == 0;
}

bool SyncFolder(const std::filesystem::path& folder) {
    if (!FileHookAllows(FileOp::Sync)) return false;
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // A file system that cannot flush a folder (EINVAL) has nothing more to flush.
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    return ::close(fd) == 0 && ok;
}

bool CopyRange(const File& src, int64_t srcOffset, File& dest, int64_t destOffset, int64_t count, MutableBytes block) {
    if (count < 0 || (count > 0 && block.empty())) return false;
    for (int64_t done = 0; done < count;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(count - done, static_cast<int64_t>(block.size())));
        const MutableBytes part = block.first(n);
        if (!src.ReadExact(srcOffset + done, part) || !dest.WriteAt(destOffset + done, ByteView(part))) return false;
        done += static_cast<int64_t>(n);
    }
    return true;
}

bool MoveRange(File& file, int64_t from, int64_t to, int64_t count, MutableBytes block) {
    if (count < 0 || (count > 0 && block.empty())) return false;
    if (from == to) return true;
    const int64_t b = static_cast<int64_t>(block.size());
    if (to < from) {  // towards the start: front first, each block lands on bytes already read
        for (int64_t done = 0; done < count;) {
            const size_t n = static_cast<size_t>(std::min(count - done, b));
            const MutableBytes part = block.first(n);
            if (!file.ReadExact(from + done, part) || !file.WriteAt(to + done, ByteView(part))) return false;
            done += static_cast<int64_t>(n);
        }
    } else {  // towards the end: back first, for the same reason
        for (int64_t left = count; left > 0;) {
            const size_t n = static_cast<size_t>(std::min(left, b));
            left -= static_cast<int64_t>(n);
            const MutableBytes part = block.first(n);
            if (!file.ReadExact(from + left, part) || !file.WriteAt(to + left, ByteView(part))) return false;
        }
    }
    return true;
}

namespace {

// A hidden name beside the original's; the random part keeps two saves apart, and the
// original's name is cut so that the whole stays within the 255 bytes a name may have.
std::filesystem::path TempNameFor(const std::filesystem::path& target) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string base = target.filename().string().substr(0, 200);
    std::random_device rd;
    std::string tag;
    for (int i = 0; i < 8; ++i) tag += kChars[rd() % (sizeof kChars - 1)];
    return target.parent_path() / ("." + base + "." + tag + ".tmp");
}

}  // namespace

ReplaceResult ReplaceFile(const std::filesystem::path& path, const File& original, ByteView head, int64_t srcOffset,
                          int64_t count, MutableBytes block) {
    // A link is kept as a link: the file it names is the one replaced.
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(path, ec)) {
        target = std::filesystem::canonical(path, ec);
        if (ec) return ReplaceResult::Failed;
    }
    if (!target.has_parent_path()) target = std::filesystem::path(".") / target;

    std::filesystem::path tempPath;
    std::optional<File> temp;
    int error = 0;
    for (int attempt = 0; attempt < 100 && !temp; ++attempt) {
        tempPath = TempNameFor(target);
        temp = File::CreateNew(tempPath, error);
        if (!temp && error != EEXIST) break;
    }
    if (!temp) return (error == EACCES || error == EPERM) ? ReplaceResult::FolderRefused : ReplaceResult::Failed;

    const int64_t expected = static_cast<int64_t>(head.size()) + count;
    bool ok = temp->WriteAt(0, head) && CopyRange(original, srcOffset, *temp, static_cast<int64_t>(head.size()), count, block) &&
              temp->TakePermissionsOf(original) && temp->Sync() && temp->Size() == expected;
    ok = temp->Close() && ok;  // some file systems report a failed write only here
    if (ok) ok = RenameFile(tempPath, target);
    if (!ok) {
        RemoveFile(tempPath);
        return ReplaceResult::Failed;
    }
    return SyncFolder(target.parent_path()) ? ReplaceResult::Done : ReplaceResult::Failed;
}

void MakeWritable(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if ((st.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

}  // namespace mdlID3
