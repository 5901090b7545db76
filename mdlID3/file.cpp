#include "file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    File file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= kMaxFileSize) return std::nullopt;
    int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return std::nullopt;
    return file;
}

std::optional<File> File::OpenRead(const std::filesystem::path& path) { return Open(path, O_RDONLY); }
std::optional<File> File::OpenReadWrite(const std::filesystem::path& path) { return Open(path, O_RDWR); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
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
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool File::ReadAt(int64_t offset, MutableBytes dest) const {
    size_t done = 0;
    bool ok = offset >= 0 && FileHookAllows(FileOp::Read);
    while (ok && done < dest.size()) {
        ssize_t n = ::pread(fd_, dest.data() + done, dest.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
        } else if (n == 0) {
            break;  // end of file: the rest reads as zero
        } else {
            done += static_cast<size_t>(n);
        }
    }
    if (done < dest.size()) std::memset(dest.data() + done, 0, dest.size() - done);  // an empty dest may have no address
    return ok;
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

void MakeWritable(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    if ((st.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

}  // namespace mdlID3
