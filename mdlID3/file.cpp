#include "file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>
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

std::optional<File> File::Open(const std::filesystem::path& path, int flags, Refusal& refusal, int& error) {
    refusal = Refusal::System;
    if (!FileHookAllows(FileOp::Open)) {
        error = errno;
        return std::nullopt;
    }
    // O_NONBLOCK keeps a FIFO chosen by mistake from blocking the open; it is refused below.
    // On a regular file the flag changes nothing, so it is left set.
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    File file(fd);
    struct stat st {};
    if (!FileHookAllows(FileOp::Stat) || ::fstat(fd, &st) != 0) {
        error = errno;
        return std::nullopt;
    }
    error = 0;
    if (!S_ISREG(st.st_mode)) {
        refusal = Refusal::NotRegular;
        return std::nullopt;
    }
    if (st.st_size >= kMaxFileSize) {
        refusal = Refusal::TooLarge;
        return std::nullopt;
    }
    refusal = Refusal::None;
    file.readOnly_ = (flags & O_ACCMODE) == O_RDONLY;
    file.openSize_ = st.st_size;
    return file;
}

std::optional<File> File::OpenRead(const std::filesystem::path& path) {
    Refusal refusal;
    int error;
    return Open(path, O_RDONLY, refusal, error);
}
std::optional<File> File::OpenRead(const std::filesystem::path& path, Refusal& refusal, int& error) {
    return Open(path, O_RDONLY, refusal, error);
}
std::optional<File> File::OpenReadWrite(const std::filesystem::path& path) {
    Refusal refusal;
    int error;
    return Open(path, O_RDWR, refusal, error);
}

void File::NoteReadError() const {
    if (!readError_) readErrno_ = errno != 0 ? errno : EIO;
    readError_ = true;
}

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      readError_(other.readError_),
      readErrno_(other.readErrno_),
      readOnly_(other.readOnly_),
      openSize_(other.openSize_),
      windows_(std::exchange(other.windows_, {})) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        readError_ = other.readError_;
        readErrno_ = other.readErrno_;
        readOnly_ = other.readOnly_;
        openSize_ = other.openSize_;
        windows_ = std::exchange(other.windows_, {});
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

size_t File::FillWindow(size_t slot, int64_t start, size_t want, bool& failed) const {
    Window& w = windows_[slot];
    const size_t capacity = slot == kTailWindow ? kReadAheadTail : kReadAheadSize;
    if (!w.bytes) w.bytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    w.start = start;
    w.length = 0;
    w.atEnd = false;
    want = std::min(want, capacity);
    const size_t got = PRead(start, MutableBytes(w.bytes.get(), want), failed);
    if (failed) return 0;
    w.length = got;
    w.atEnd = got < want;
    return got;
}

size_t File::Fill(int64_t offset, MutableBytes dest, bool& failed) const {
    if (!readOnly_) return PRead(offset, dest, failed);
    size_t done = 0;
    // From the windows as far as they hold the bytes, one window behind the other.
    for (bool served = true; served && done < dest.size();) {
        served = false;
        const int64_t at = offset + static_cast<int64_t>(done);
        for (const Window& w : windows_) {
            if (!w.Holds(at)) continue;
            const size_t n = std::min(dest.size() - done, static_cast<size_t>(w.start + static_cast<int64_t>(w.length) - at));
            std::memcpy(dest.data() + done, w.bytes.get() + (at - w.start), n);
            done += n;
            served = true;
            break;
        }
    }
    const MutableBytes rest = dest.subspan(done);
    const int64_t at = offset + static_cast<int64_t>(done);
    if (rest.empty()) return done;
    for (const Window& w : windows_)
        if (w.atEnd && at >= w.start + static_cast<int64_t>(w.length)) return done;  // the end was met before
    if (rest.size() >= kReadAheadSize) return done + PRead(at, rest, failed);

    // The last bytes of the file come in one read of its end; the start and the rest each in
    // a window of their own, so that a reader moving between them reads neither again. A
    // window goes up to where the file ended when it was opened, so that one read fills it,
    // and holds at least what was asked, in case the file has grown since.
    const int64_t tailStart = std::max<int64_t>(openSize_ - kReadAheadTail, 0);
    const bool tail = at >= tailStart && at + static_cast<int64_t>(rest.size()) <= openSize_;
    const size_t slot = tail ? kTailWindow : at < kReadAheadSize ? kStartWindow : kBetweenWindow;
    const int64_t start = tail ? tailStart : at;
    const size_t want = static_cast<size_t>(std::clamp<int64_t>(
        openSize_ - start, at - start + static_cast<int64_t>(rest.size()), kReadAheadSize));
    const size_t got = FillWindow(slot, start, want, failed);
    const int64_t skip = at - start;
    const size_t n = got > static_cast<size_t>(skip) ? std::min(rest.size(), got - static_cast<size_t>(skip)) : 0;
    if (n > 0) std::memcpy(rest.data(), windows_[slot].bytes.get() + skip, n);
    return done + n;
}

bool File::ReadAt(int64_t offset, MutableBytes dest) const {
    bool failed = offset < 0 || !FileHookAllows(FileOp::Read);
    const size_t done = failed ? 0 : Fill(offset, dest, failed);
    if (done < dest.size()) std::memset(dest.data() + done, 0, dest.size() - done);  // an empty dest may have no address
    if (failed) NoteReadError();
    return !failed;
}

bool File::ReadExact(int64_t offset, MutableBytes dest) const {
    if (offset < 0) return false;
    if (!FileHookAllows(FileOp::Read)) {
        NoteReadError();
        return false;
    }
    bool failed = false;
    const size_t done = Fill(offset, dest, failed);
    if (failed) NoteReadError();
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

bool File::Stat(struct stat& st) const {
    if (!FileHookAllows(FileOp::Stat)) return false;
    return ::fstat(fd_, &st) == 0;
}

std::optional<File> File::OpenInFolder(const Folder& folder, const std::string& name, int& error) {
    error = 0;
    if (!FileHookAllows(FileOp::Open)) {
        error = errno;
        return std::nullopt;
    }
    const int fd = ::openat(folder.fd(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    return File(fd);
}

std::optional<File> File::OpenInFolderToRead(const Folder& folder, const std::string& name, int& error) {
    error = 0;
    if (!FileHookAllows(FileOp::Open)) {
        error = errno;
        return std::nullopt;
    }
    const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    return File(fd);
}

bool File::SetMode(mode_t mode) {
    if (!FileHookAllows(FileOp::SetMode)) return false;
    return ::fchmod(fd_, mode) == 0;
}

bool File::Reserve(int64_t size) {
    if (size < 0 || !FileHookAllows(FileOp::Reserve)) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    if (size <= st.st_size) return true;
    int rc;
    do rc = ::fallocate(fd_, 0, st.st_size, size - st.st_size);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return true;
    int error = errno;
    if (error == EOPNOTSUPP) {
        // A file system without fallocate: the space is taken by writing the zeros.
        static constexpr uint8_t kZeros[64 * 1024] = {};
        bool ok = true;
        for (int64_t at = st.st_size; ok && at < size; at += sizeof kZeros)
            ok = WriteAt(at, ByteView(kZeros, static_cast<size_t>(std::min<int64_t>(size - at, sizeof kZeros))));
        if (ok) return true;
        error = errno;
    }
    (void)::ftruncate(fd_, st.st_size);
    errno = error;
    return false;
}

bool File::Lock() {
    if (!FileHookAllows(FileOp::Lock)) return false;
    // Another save holds it for the time of one save; a program that keeps it longer makes
    // this one fail rather than hang.
    constexpr int kTries = 500, kPauseUs = 10000;
    for (int tries = 0;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || ++tries >= kTries) return false;
        ::usleep(kPauseUs);
    }
}

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Opens path as the last step of a walk or of openat2: the folder for listing and flushing,
// else (a folder that may be entered but not listed) for lookups only, which still serves
// every step of a save but the flush.
template <class OpenWith>
int OpenFolderFd(OpenWith&& open) {
    const int fd = open(O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES) return fd;
    return open(O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int OpenNoLinks(const std::filesystem::path& path, int flags) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

// The folder that holds path's last component, reached from the root one component at a
// time, each opened for lookups without following a link; -1 (errno) when one fails.
int WalkTo(const std::filesystem::path& path) {
    if (!path.is_absolute()) {
        errno = EINVAL;
        return -1;
    }
    int at = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const std::filesystem::path& part : path.relative_path().parent_path()) {
        if (at < 0) break;
        if (part.empty()) continue;
        // O_PATH with O_NOFOLLOW would open a link itself; O_DIRECTORY then refuses it (ENOTDIR).
        const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        ::close(at);
        errno = error;
        at = next;
    }
    return at;
}

}  // namespace

std::optional<Folder> Folder::Opened(int fd, int& error) {
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    error = 0;
    return Folder(fd);
}

std::optional<Folder> Folder::Open(const std::filesystem::path& path, int& error) {
    error = 0;
    if (!FileHookAllows(FileOp::OpenFolder)) {
        error = errno;
        return std::nullopt;
    }
    const int fd = OpenFolderFd([&](int flags) { return OpenNoLinks(path, flags); });
    // A kernel without openat2 (before 5.6), or a sandbox that filters it out.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) return OpenWalking(path, error);
    return Opened(fd, error);
}

std::optional<Folder> Folder::OpenWalking(const std::filesystem::path& path, int& error) {
    error = 0;
    const int parent = WalkTo(path);
    if (parent < 0) return Opened(-1, error);
    const std::filesystem::path last = path.relative_path().filename();
    const int fd = last.empty() ? OpenFolderFd([&](int flags) { return ::openat(parent, ".", flags); })
                                : OpenFolderFd([&](int flags) { return ::openat(parent, last.c_str(), flags | O_NOFOLLOW); });
    const int saved = errno;
    ::close(parent);
    errno = saved;
    return Opened(fd, error);
}

bool Folder::StatEntry(const std::string& name, struct stat& st) const {
    if (!FileHookAllows(FileOp::Stat)) return false;
    return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Folder::Sync() const {
    if (!FileHookAllows(FileOp::Sync)) return false;
    // A file system that cannot flush a folder (EINVAL) has nothing more to flush.
    return ::fsync(fd_) == 0 || errno == EINVAL;
}

bool Folder::RefusesReplacing(uid_t owner) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    const uid_t self = ::geteuid();
    if ((st.st_mode & S_ISVTX) != 0 && self != owner && self != st.st_uid && !ProcessHas(CAP_FOWNER)) return true;
    // The flags are an int whatever the request's type says. A folder opened for lookups
    // only, or a file system without these flags, cannot say: the rename then tells.
    int flags = 0;
    return ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

bool Folder::RemoveEntry(const std::string& name) const {
    if (!FileHookAllows(FileOp::Remove)) return false;
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

namespace {

// A descriptor's own path: how a nameless file is linked without privileges.
std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether /proc names the folder held open: not so in a chroot or a sandbox without /proc, or
// with the /proc of another process namespace. A nameless file could not be linked there.
bool ProcReaches(const Folder& folder) {
    struct stat viaProc {}, held {};
    return ::stat(ProcPath(folder.fd()).c_str(), &viaProc) == 0 && ::fstat(folder.fd(), &held) == 0 &&
           viaProc.st_dev == held.st_dev && viaProc.st_ino == held.st_ino;
}

// The bytes of the file's name a hidden name shows, cut where a UTF-8 character begins.
constexpr size_t kShownBytes = 40;
constexpr size_t kRandomChars = 8;
constexpr char kHiddenEnd[] = ".tagsave";
constexpr char kRandomDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomBase = sizeof kRandomDigits - 1;

// FNV-1a, 64 bits: it tells the names of a folder apart, and it is the same in every process.
uint64_t NameHash(const std::string& name) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : name) {
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// ".<shown bytes>.<16 hex digits of the hash>"
std::string HiddenStem(const std::string& name) {
    size_t cut = std::min(name.size(), kShownBytes);
    while (cut > 0 && cut < name.size() && (static_cast<uint8_t>(name[cut]) & 0xC0) == 0x80) --cut;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hash(16, '0');
    uint64_t h = NameHash(name);
    for (size_t i = hash.size(); i-- > 0; h >>= 4) hash[i] = kHex[h & 0xF];
    return "." + name.substr(0, cut) + "." + hash;
}

// The random part: from the kernel's generator, else (a kernel or sandbox without getrandom)
// from the clock, the process and a count, which differ from one call to the next all the same.
std::string RandomPart() {
    uint8_t raw[kRandomChars];
    if (::getrandom(raw, sizeof raw, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof raw)) {
        static std::atomic<uint64_t> count{0};
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        uint64_t x = (uint64_t(now.tv_sec) << 30) ^ uint64_t(now.tv_nsec) ^ (uint64_t(::getpid()) << 40) ^ (count++ * 0x9E3779B97F4A7C15ull);
        for (uint8_t& b : raw) {  // splitmix64
            x += 0x9E3779B97F4A7C15ull;
            uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            b = static_cast<uint8_t>(z ^ (z >> 31));
        }
    }
    std::string out(kRandomChars, 'a');
    for (size_t i = 0; i < kRandomChars; ++i) out[i] = kRandomDigits[raw[i] % kRandomBase];
    return out;
}

std::string HiddenName(const std::string& name) { return HiddenStem(name) + kHiddenEnd; }

// How many names a save tries before it gives up: the hidden name, then spare ones, each
// taken only by another file of exactly that name.
constexpr int kNameAttempts = 16;

// The name a save's attempt-th try gives its new file.
std::string HiddenNameToTry(const std::string& name, int attempt) {
    return attempt == 0 ? HiddenName(name) : HiddenStem(name) + "." + RandomPart() + kHiddenEnd;
}

}  // namespace

namespace {

// Whether entry is stem, a dot, a random part and the hidden names' end.
bool HasSpareForm(const std::string& entry, const std::string& stem) {
    const size_t endSize = sizeof kHiddenEnd - 1;
    if (entry.size() != stem.size() + 1 + kRandomChars + endSize || entry.compare(0, stem.size(), stem) != 0 ||
        entry[stem.size()] != '.' || entry.compare(entry.size() - endSize, endSize, kHiddenEnd) != 0)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(stem.size() + 1),
                       entry.end() - static_cast<std::ptrdiff_t>(endSize),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

}  // namespace

std::string NewFile::HiddenNameOf(const std::string& name) { return HiddenName(name); }

bool NewFile::IsHiddenNameOf(const std::string& entry, const std::string& name) {
    return entry == HiddenName(name) || HasSpareForm(entry, HiddenStem(name));
}

std::vector<std::string> Folder::SpareHiddenEntriesOf(const std::string& name) const {
    std::vector<std::string> found;
    const std::string stem = HiddenStem(name);
    // The held descriptor itself, from the start: nothing else a save asks of it depends on
    // its offset. One opened for lookups only cannot be listed (EBADF).
    if (!FileHookAllows(FileOp::List) || ::lseek(fd_, 0, SEEK_SET) != 0) return found;
    alignas(struct dirent64) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::getdents64(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) && entry->d_name[0] == '.') {
                std::string entryName(entry->d_name);
                if (HasSpareForm(entryName, stem)) found.push_back(std::move(entryName));
            }
            at += entry->d_reclen;
        }
    }
    return found;
}

std::optional<NewFile> NewFile::Create(const Folder& folder, const std::string& beside, int& error) {
    error = 0;
    if (!FileHookAllows(FileOp::Create)) {
        error = errno;
        return std::nullopt;
    }
    if (ProcReaches(folder)) {
        const int fd = ::openat(folder.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) return NewFile(folder, File(fd), {});
        // File systems without nameless files answer one of these.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error = errno;
            return std::nullopt;
        }
    }
    // In the held folder itself, so that no path is needed to reach it.
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name = HiddenNameToTry(beside, attempt);
        const int fd = ::openat(folder.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return NewFile(folder, File(fd), std::move(name));
        if (errno != EEXIST) break;
    }
    error = errno;
    return std::nullopt;
}

NewFile::NewFile(NewFile&& other) noexcept
    : folder_(other.folder_),
      file_(std::move(other.file_)),
      tempName_(std::exchange(other.tempName_, {})),
      published_(other.published_) {}

NewFile::~NewFile() {
    if (published_ || tempName_.empty()) return;
    const int saved = errno;
    // Only while the name still holds this file: where another program put another file
    // under the file's name meanwhile, a save of that one holds another lock, and may have
    // put its own new file there since.
    struct stat named {}, own {};
    if (::fstatat(folder_->fd(), tempName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(file_.fd(), &own) == 0 &&
        named.st_dev == own.st_dev && named.st_ino == own.st_ino)
        (void)::unlinkat(folder_->fd(), tempName_.c_str(), 0);
    errno = saved;
}

namespace {

// Holds back every signal that can be held while it lives. A signal that ends the process
// (SIGTERM, SIGINT, SIGHUP by default) then waits for the end of the step it would cut in
// two; SIGKILL, and the loss of power, cannot wait.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        ::sigfillset(&all);
        held_ = ::pthread_sigmask(SIG_BLOCK, &all, &old_) == 0;
    }
    ~SignalsHeld() {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t old_{};
    bool held_ = false;
};

}  // namespace

bool NewFile::Publish(const std::string& name) {
    // Between the link and the rename the new file stands beside the song under its hidden
    // name: the two calls follow each other at once, with no signal let in between.
    const SignalsHeld held;
    if (tempName_.empty()) {
        if (!FileHookAllows(FileOp::Link)) return false;
        // linkat cannot replace an entry: the file gets a hidden name of its own first, and
        // the rename below puts it in place in one step. A save killed (SIGKILL) between the
        // two leaves the complete copy under that name, for the next save of the file to remove.
        for (int attempt = 0; attempt < kNameAttempts && tempName_.empty(); ++attempt) {
            std::string hidden = HiddenNameToTry(name, attempt);
            if (::linkat(AT_FDCWD, ProcPath(file_.fd()).c_str(), folder_->fd(), hidden.c_str(), AT_SYMLINK_FOLLOW) == 0)
                tempName_ = std::move(hidden);
            else if (errno != EEXIST)
                return false;
        }
        if (tempName_.empty()) return false;
    }
    if (!FileHookAllows(FileOp::Rename)) return false;
    if (::renameat(folder_->fd(), tempName_.c_str(), folder_->fd(), name.c_str()) != 0) return false;
    published_ = true;
    return true;
}

namespace {

// The names of the file's extended attributes; false when they cannot be listed. A file
// system without extended attributes has none.
bool AttributeNames(int fd, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> list;
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        list.resize(static_cast<size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<size_t>(got));
            break;
        }
        if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
    }
    for (size_t at = 0; at < list.size();) {
        const size_t end = std::find(list.begin() + static_cast<std::ptrdiff_t>(at), list.end(), '\0') - list.begin();
        if (end > at) names.emplace_back(list.data() + at, end - at);
        at = end + 1;
    }
    return true;
}

// Makes to's extended attributes those of from: each copied, and any that from lacks (a
// default ACL the folder passed on, say) removed. An ACL travels as the attribute
// system.posix_acl_access.
bool CopyAttributes(int from, int to) {
    std::vector<std::string> wanted, present;
    if (!AttributeNames(from, wanted) || !AttributeNames(to, present)) return false;
    for (const std::string& name : present)
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && ::fremovexattr(to, name.c_str()) != 0)
            return false;
    std::vector<char> value;
    for (const std::string& name : wanted) {
        ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<size_t>(size));
        size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (size < 0 || ::fsetxattr(to, name.c_str(), value.data(), static_cast<size_t>(size), 0) != 0) return false;
    }
    return true;
}

}  // namespace

bool TakeIdentityOf(File& copy, const File& original, const struct stat& originalStat) {
    if (!FileHookAllows(FileOp::SetMode)) return false;
    struct stat now {};
    if (::fstat(copy.fd(), &now) != 0) return false;
    // Only a privileged process may give a file away, and an owner only a group it is in.
    if ((now.st_uid != originalStat.st_uid || now.st_gid != originalStat.st_gid) &&
        ::fchown(copy.fd(), originalStat.st_uid, originalStat.st_gid) != 0)
        return false;
    // After the change of owner, which clears the set-user and set-group bits.
    if (::fchmod(copy.fd(), originalStat.st_mode & 07777) != 0 || !CopyAttributes(original.fd(), copy.fd()))
        return false;
    // The set-group bit is dropped without an error for a group the process is not in.
    return ::fstat(copy.fd(), &now) == 0 && (now.st_mode & 07777) == (originalStat.st_mode & 07777);
}

namespace {

constexpr char kCapabilityAttribute[] = "security.capability";

}  // namespace

std::optional<std::vector<uint8_t>> FileCapability(const File& file) {
    std::vector<uint8_t> value(64);  // a version 3 value takes 24 bytes
    for (;;) {
        const ssize_t n = ::fgetxattr(file.fd(), kCapabilityAttribute, value.data(), value.size());
        if (n >= 0) {
            value.resize(static_cast<size_t>(n));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;  // ENODATA: none; ENOTSUP: no attributes here
        value.resize(value.size() * 4);
    }
}

bool SetFileCapability(File& file, ByteView value) {
    if (!FileHookAllows(FileOp::SetMode)) return false;
    return ::fsetxattr(file.fd(), kCapabilityAttribute, value.data(), value.size(), 0) == 0;
}

bool ProcessHas(int capability) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
    const unsigned index = static_cast<unsigned>(capability) / 32, bit = static_cast<unsigned>(capability) % 32;
    return index < _LINUX_CAPABILITY_U32S_3 && (data[index].effective & (1u << bit)) != 0;
}

bool ProcessInGroup(gid_t group) {
    if (::getegid() == group) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

bool OverwriteTakesNewBlocks(const File& file, int64_t& available) {
    available = 0;
    struct statfs fs {};
    if (::fstatfs(file.fd(), &fs) != 0) return false;
    constexpr unsigned long kBtrfs = 0x9123683E, kBcachefs = 0xCA451A4E, kZfs = 0x2FC12FC1, kNilfs = 0x3434;
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    if (type != kBtrfs && type != kBcachefs && type != kZfs && type != kNilfs) return false;
    const unsigned __int128 bytes = static_cast<unsigned __int128>(fs.f_bavail) * static_cast<uint64_t>(fs.f_bsize);
    available = bytes > static_cast<unsigned __int128>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
    return true;
}

namespace {

KernelCopy& KernelCopyUse() {
    static KernelCopy use = KernelCopy::WherePays;
    return use;
}

// Whether the kernel's copy of count bytes from srcOffset to destOffset beats the block copy.
bool KernelCopyPays(const File& src, int64_t srcOffset, int64_t destOffset) {
    switch (KernelCopyUse()) {
        case KernelCopy::Always: return true;
        case KernelCopy::Never: return false;
        case KernelCopy::WherePays: break;
    }
    struct statfs fs {};
    if (::fstatfs(src.fd(), &fs) != 0) return false;
    constexpr unsigned long kNfs = 0x6969, kSmb2 = 0xFE534D42, kCifs = 0xFF534D42, kCeph = 0x00C36400,
                            kBtrfs = 0x9123683E, kXfs = 0x58465342;
    const unsigned long type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFul;
    if (type == kNfs || type == kSmb2 || type == kCifs || type == kCeph) return true;
    // Blocks can be shared only where both offsets lie alike within a block.
    return (type == kBtrfs || type == kXfs) && fs.f_bsize > 0 && (srcOffset - destOffset) % fs.f_bsize == 0;
}

}  // namespace

void SetKernelCopy(KernelCopy use) { KernelCopyUse() = use; }

bool CopyRange(const File& src, int64_t srcOffset, File& dest, int64_t destOffset, int64_t count, MutableBytes block) {
    if (count < 0 || srcOffset < 0 || destOffset < 0) return false;
    int64_t done = 0;
    // Chunks that keep one call short, so that a kill is answered soon.
    constexpr int64_t kKernelChunk = int64_t{64} << 20;
    const bool kernel = count > 0 && KernelCopyPays(src, srcOffset, destOffset);
    while (kernel && done < count) {
        if (!FileHookAllows(FileOp::Copy)) return false;
        loff_t in = srcOffset + done, out = destOffset + done;
        const ssize_t n = ::copy_file_range(src.fd(), &in, dest.fd(), &out,
                                            static_cast<size_t>(std::min(count - done, kKernelChunk)), 0);
        if (n > 0) {
            done += n;
        } else if (n == 0) {
            return false;  // the source ends early
        } else if (errno == EXDEV || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) {
            break;  // the file systems do not copy for us: the block copy does
        } else if (errno != EINTR) {
            return false;
        }
    }
    if (done == count) return true;
    std::vector<uint8_t> own;
    if (block.empty()) {
        own.resize(static_cast<size_t>(std::min<int64_t>(count - done, int64_t{1} << 20)));
        block = own;
    }
    for (; done < count;) {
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

// The undo rests on the order MoveRange keeps: the blocks already moved stand whole at their
// new place, and of the source only bytes already read have been overwritten. So the moved
// blocks are moved back from their new place, and the block in flight, which a partial write
// may have spoiled at its source, is written back from memory.
bool MoveRangeOrUndo(File& file, int64_t from, int64_t to, int64_t count, MutableBytes block) {
    if (count < 0 || (count > 0 && block.empty())) return false;
    if (from == to) return true;
    const int64_t b = static_cast<int64_t>(block.size());
    auto undo = [&](int64_t movedFrom, int64_t movedCount, int64_t flightAt, size_t flightSize, bool flightRead) {
        const int error = errno;
        // The moved blocks go back in a block of their own: the in-flight one is still needed.
        std::vector<uint8_t> back(static_cast<size_t>(std::clamp<int64_t>(movedCount, 1, b)));
        (void)MoveRange(file, to + movedFrom, from + movedFrom, movedCount, back);
        if (flightRead) (void)file.WriteAt(from + flightAt, ByteView(block.first(flightSize)));
        errno = error;
        return false;
    };
    if (to < from) {
        for (int64_t done = 0; done < count;) {
            const size_t n = static_cast<size_t>(std::min(count - done, b));
            const MutableBytes part = block.first(n);
            if (!file.ReadExact(from + done, part)) return undo(0, done, done, n, false);
            if (!file.WriteAt(to + done, ByteView(part))) return undo(0, done, done, n, true);
            done += static_cast<int64_t>(n);
        }
    } else {
        for (int64_t left = count; left > 0;) {
            const size_t n = static_cast<size_t>(std::min(left, b));
            left -= static_cast<int64_t>(n);
            const MutableBytes part = block.first(n);
            const int64_t moved = left + static_cast<int64_t>(n);
            if (!file.ReadExact(from + left, part)) return undo(moved, count - moved, left, n, false);
            if (!file.WriteAt(to + left, ByteView(part))) return undo(moved, count - moved, left, n, true);
        }
    }
    return true;
}

void MakeWritable(const std::filesystem::path& path) {
    if (!FileHookAllows(FileOp::Stat)) return;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if ((st.st_mode & S_IWUSR) == 0 && FileHookAllows(FileOp::SetMode)) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

}  // namespace mdlID3
