// Real file systems and real users for the save tests: a small tmpfs or a btrfs loop image
// mounted for one test, a child process under an unprivileged user, the tools that set ACLs
// and extended attributes, and the fixtures every test here saves.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mdlID3/mdlID3.h"
#include "support.h"

namespace fstest {

inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNogroup = 65534;

// Runs a shell command quietly; true when it exited with 0.
inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// What a shell command printed, "" when it failed.
inline std::string Output(const std::string& command) {
    std::string out;
    FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    if (::pclose(p) != 0) return {};
    return out;
}

inline std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Runs fn in a child process as uid and gid, with the supplementary groups given, so that
// permission bits bind even when the tests run as root. Gives fn's exit code; -1 when the
// child could not take the user or died.
inline int RunAs(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<int()>& fn) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
             ::setresuid(uid, uid, uid) != 0))
            ::_exit(100);
        try {
            ::_exit(fn());
        } catch (...) {
            ::_exit(101);
        }
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) >= 100 ? -1 : WEXITSTATUS(status);
}

inline int RunAsNobody(const std::function<int()>& fn) { return RunAs(kNobody, kNogroup, {kNogroup}, fn); }

// Makes this process (a child of the test) a sandbox without /proc, as a chroot or a
// container without it is: a mount namespace of its own with an empty file system over
// /proc. False where the machine refuses (no privilege for a mount namespace).
inline bool HideProc() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/proc", "tmpfs", 0, "size=4k") == 0 && ::access("/proc/self", F_OK) != 0;
}

// Whether this machine lets a test child hide /proc (see HideProc).
inline bool CanHideProc() {
    return RunAs(::geteuid(), ::getegid(), {}, [] { return HideProc() ? 0 : 1; }) == 0;
}

// A file system mounted for one test at a folder of its own, unmounted at the end. ok()
// is false where the machine refuses (no privilege, no loop device, no mkfs.btrfs).
class Mount {
public:
    // A tmpfs of the given size.
    static Mount Tmpfs(const std::filesystem::path& at, size_t bytes) {
        Mount m(at);
        std::filesystem::create_directories(at);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        m.ok_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
        return m;
    }
    // A btrfs file system on a sparse image file of the given size.
    static Mount Btrfs(const std::filesystem::path& at, const std::filesystem::path& image, size_t bytes) {
        Mount m(at);
        std::filesystem::create_directories(at);
        m.ok_ = Shell("truncate -s " + std::to_string(bytes) + " " + Quoted(image)) &&
                Shell("mkfs.btrfs -q -f " + Quoted(image)) &&
                Shell("mount -o loop " + Quoted(image) + " " + Quoted(at)) && ::chmod(at.c_str(), 0777) == 0;
        return m;
    }
    // An ext4 file system on a sparse image file of the given size.
    static Mount Ext4(const std::filesystem::path& at, const std::filesystem::path& image, size_t bytes) {
        Mount m(at);
        std::filesystem::create_directories(at);
        m.ok_ = Shell("truncate -s " + std::to_string(bytes) + " " + Quoted(image)) &&
                Shell("mkfs.ext4 -q -F " + Quoted(image)) &&
                Shell("mount -o loop " + Quoted(image) + " " + Quoted(at)) && ::chmod(at.c_str(), 0777) == 0;
        return m;
    }
    Mount(Mount&& other) noexcept : at_(other.at_), ok_(std::exchange(other.ok_, false)) {}
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    ~Mount() {
        if (ok_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool ok() const { return ok_; }
    const std::filesystem::path& path() const { return at_; }

private:
    explicit Mount(std::filesystem::path at) : at_(std::move(at)) {}
    std::filesystem::path at_;
    bool ok_ = false;
};

// Fills the file system that holds folder until no byte more fits.
inline void FillUp(const std::filesystem::path& folder) {
    const std::filesystem::path filler = folder / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    static const std::vector<uint8_t> block(1 << 16, 0x55);
    for (size_t n = block.size(); n >= 1; n /= 2)
        while (::write(fd, block.data(), n) == ssize_t(n)) {
        }
    ::fsync(fd);
    ::close(fd);
}

inline struct stat StatOf(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

// ---- fixtures ----------------------------------------------------------------------------

// A file with an old tag (a title and a kept picture of pictureBytes), audio and an ID3v1 tag.
inline Bytes Song(size_t audioBytes = 40000, size_t pictureBytes = 300, uint32_t padding = 64) {
    using namespace builders;
    return Concat({Tag(3, {Frame23("TIT2", Latin1Text("old")), Frame23("APIC", Bytes(pictureBytes, 0x42))}, padding),
                   Audio(audioBytes), V1Block({.title = "v1"})});
}

// A record whose tag no longer fits the old one's room: the audio must move.
inline mdlID3::ID3v2Tag Grown(wchar_t mark = L'g') {
    mdlID3::ID3v2Tag r;
    r.Title = mdlID3::Text(2500, mark);
    r.Artist = L"\u0410\u0411";
    return r;
}

// A record that fits the room of a tag written by Grown.
inline mdlID3::ID3v2Tag Small(const wchar_t* title) {
    mdlID3::ID3v2Tag r;
    r.Title = title;
    return r;
}

inline bool Save(const std::filesystem::path& p, const mdlID3::ID3v2Tag& r, mdlID3::Report& report) {
    return mdlID3::WriteID3v2Ex(p, r, 0, false, true, {}, report);
}

// The file an undisturbed save of r makes of before.
inline Bytes SavedForm(const Bytes& before, const mdlID3::ID3v2Tag& r) {
    TempDir elsewhere;
    WriteFile(elsewhere / "f.mp3", before);
    mdlID3::Report report;
    EXPECT_TRUE(Save(elsewhere / "f.mp3", r, report));
    return ReadFile(elsewhere / "f.mp3");
}

// A folder, readable by everyone on the way to it, for a test's files.
inline std::filesystem::path OpenFolder(const TempDir& dir, const std::string& name, mode_t mode = 0777) {
    const auto folder = dir / name;
    std::filesystem::create_directories(folder);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), mode);
    return folder;
}

}  // namespace fstest
