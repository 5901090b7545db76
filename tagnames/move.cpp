// Moves within a folder for rename and the library view, made through descriptors: the folder
// named by the user is opened once, and every folder below it is entered (made where needed)
// relative to the one above with no symbolic link followed, so that a link planted by someone
// else in a shared folder can never carry a file out of it.
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "tagnames/names.h"

namespace tavrintag {
namespace {

namespace fs = std::filesystem;

RenameSupport gSupport = RenameSupport::Full;

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

std::string Reason(int error) {
    std::string s = std::error_code(error, std::generic_category()).message();
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

bool IsLink(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The folder name within folder, entered with no link followed and never above folder.
// Kernels before 5.6 lack openat2: one name at a time, O_NOFOLLOW does the same there.
int EnterNoLinks(int folder, const std::string& name) {
    open_how how{};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
    const int fd = static_cast<int>(::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how));
    if (fd >= 0 || errno != ENOSYS) return fd;
    // With O_PATH, O_NOFOLLOW opens a link itself, which O_DIRECTORY then refuses.
    const int old = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (old < 0 && errno == ENOTDIR && IsLink(folder, name)) errno = ELOOP;
    return old;
}

// The folder relative below root, each of its folders entered (and made, when make is set)
// with no link followed; an invalid descriptor, with why, when one is a link or cannot be
// entered.
Descriptor EnterFolders(const Descriptor& root, const fs::path& rootPath, const fs::path& relative, bool make,
                        std::string& why) {
    Descriptor folder(::fcntl(root.get(), F_DUPFD_CLOEXEC, 0));
    fs::path shown = rootPath;
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        shown /= part;
        if (name.empty() || name == "." || name == "..") {
            why = "the folder " + shown.string() + " lies outside " + rootPath.string();
            return Descriptor();
        }
        if (make && ::mkdirat(folder.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
            why = "the folder " + shown.string() + " could not be made: " + Reason(errno);
            return Descriptor();
        }
        Descriptor next(EnterNoLinks(folder.get(), name));
        if (!next.valid()) {
            why = errno == ELOOP ? shown.string() + " is a symbolic link, which a rename never follows"
                                 : "the folder " + shown.string() + " could not be entered: " + Reason(errno);
            return Descriptor();
        }
        folder = std::move(next);
    }
    return folder;
}

bool Absent(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Moves the name from one folder to another, never over another file; error receives errno.
bool Move(int fromFolder, const std::string& from, int toFolder, const std::string& to, int& error) {
    const bool exclusiveRename = gSupport == RenameSupport::Full;
    if (exclusiveRename && ::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    error = exclusiveRename ? errno : EINVAL;
    if (error != EINVAL && error != ENOSYS) return false;
    // No exclusive rename (exFAT through FUSE, some network file systems): a hard link is
    // refused as well when the name is taken.
    const bool links = gSupport != RenameSupport::NoExclusiveRenameNorLinks;
    if (links && ::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) == 0) {
        if (::unlinkat(fromFolder, from.c_str(), 0) == 0) return true;
        error = errno;
        ::unlinkat(toFolder, to.c_str(), 0);
        return false;
    }
    error = links ? errno : EPERM;
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS) return false;
    // Nor hard links: a plain rename once the name is seen free. Another program that takes
    // the name between the look and the rename loses its file; no call of such a file
    // system closes that gap.
    if (!Absent(toFolder, to)) {
        error = EEXIST;
        return false;
    }
    if (::renameat(fromFolder, from.c_str(), toFolder, to.c_str()) == 0) return true;
    error = errno;
    return false;
}

}  // namespace

void SetRenameSupport(RenameSupport support) { gSupport = support; }

Moved MoveWithin(const fs::path& root, const fs::path& from, const fs::path& to, const FileIdentity* expected) {
    Moved moved;
    const fs::path rootPath = root.empty() ? fs::path(".") : root;
    const fs::path target = rootPath / to;
    Descriptor rootFolder(::open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!rootFolder.valid()) {
        moved.failure = "not renamed: the folder " + rootPath.string() + " could not be opened: " + Reason(errno);
        return moved;
    }
    std::string why;
    const Descriptor fromFolder = EnterFolders(rootFolder, rootPath, from.parent_path(), false, why);
    const Descriptor toFolder = fromFolder.valid() ? EnterFolders(rootFolder, rootPath, to.parent_path(), true, why) : Descriptor();
    if (!toFolder.valid()) {
        moved.failure = "not renamed: " + why;
        return moved;
    }
    const std::string fromName = from.filename().string(), toName = to.filename().string();
    struct stat st {};
    if (::fstatat(fromFolder.get(), fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        moved.failure = "not renamed: " + (rootPath / from).string() + ": " + Reason(errno);
        return moved;
    }
    moved.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    // Between this look and the move another program could still swap the file; the window
    // of a few system calls is what no call of the system closes.
    if (expected && !(moved.identity == *expected)) {
        moved.failure = "not renamed: " + (rootPath / from).string() + " is another file now, left alone";
        return moved;
    }
    int error = 0;
    if (!Move(fromFolder.get(), fromName, toFolder.get(), toName, error))
        moved.failure = error == EEXIST ? "not renamed: " + target.string() + " exists"
                                        : "not renamed to " + target.string() + ": " + Reason(error);
    return moved;
}

}  // namespace tavrintag
