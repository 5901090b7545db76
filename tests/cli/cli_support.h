// Running tavrin-tag and the tools the tests check it with, as a user's shell would.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support.h"

namespace clitest {

namespace fs = std::filesystem;
using nlohmann::json;

struct Ran {
    int status = -1;  // the exit status, or -1 when a signal ended the program
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

struct RunOptions {
    std::string input;             // standard input
    std::optional<uid_t> user;     // run as this user (and group), which needs root
};

inline std::string Slurp(const fs::path& path) {
    const testutil::Bytes bytes = testutil::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// A started program; its output goes to files beside the test's own.
class Child {
public:
    Child(const std::vector<std::string>& argv, const fs::path& scratch, const RunOptions& options = {})
        : out_(scratch / ".stdout"), err_(scratch / ".stderr") {
        const fs::path in = scratch / ".stdin";
        testutil::WriteFile(in, testutil::Bytes(options.input.begin(), options.input.end()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // Only async-signal-safe calls from here to exec.
            const int i = ::open(in.c_str(), O_RDONLY);
            const int o = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (i < 0 || o < 0 || e < 0) ::_exit(126);
            ::dup2(i, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            if (options.user && (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 || ::setuid(*options.user) != 0))
                ::_exit(126);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    pid_t pid() const { return pid_; }
    Ran wait() {
        int wstatus = 0;
        while (::waitpid(pid_, &wstatus, 0) < 0)
            if (errno != EINTR) throw std::runtime_error("waitpid failed");
        Ran ran;
        if (WIFEXITED(wstatus)) ran.status = WEXITSTATUS(wstatus);
        if (WIFSIGNALED(wstatus)) ran.signal = WTERMSIG(wstatus);
        ran.out = Slurp(out_);
        ran.err = Slurp(err_);
        return ran;
    }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
};

inline Ran Run(const std::vector<std::string>& argv, const fs::path& scratch, const RunOptions& options = {}) {
    return Child(argv, scratch, options).wait();
}

// tavrin-tag with the arguments given.
inline Ran Tag(std::vector<std::string> args, const fs::path& scratch, const RunOptions& options = {}) {
    args.insert(args.begin(), TAVRIN_TAG);
    return Run(args, scratch, options);
}

// A folder that another user can reach wherever the checkout and TMPDIR sit: made under
// /tmp, searchable by everyone, with a copy of the program in it (the build tree may lie
// under a folder that user cannot enter, as root's home is on Debian). Removed with the test.
class SharedDir {
public:
    SharedDir() {
        struct stat tmp {};
        if (::stat("/tmp", &tmp) != 0 || (tmp.st_mode & S_IXOTH) == 0) return;
        std::string pattern = "/tmp/cli_tests_shared.XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        path_ = pattern;
        fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        program_ = path_ / "tavrin-tag";
        fs::copy_file(TAVRIN_TAG, program_);
        fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    }
    ~SharedDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    SharedDir(const SharedDir&) = delete;
    SharedDir& operator=(const SharedDir&) = delete;

    // Empty where /tmp cannot be entered by others or the folder could not be made.
    const fs::path& path() const { return path_; }
    const fs::path& program() const { return program_; }

private:
    fs::path path_, program_;
};

// A second of MPEG-1 layer III made by ffmpeg's LAME encoder once per test program, copied
// for each test.
inline void MakeMp3(const fs::path& path) {
    static const fs::path made = [] {
        const fs::path dir = fs::temp_directory_path() / ("cli_tests_audio." + std::to_string(::getpid()));
        fs::create_directories(dir);
        const fs::path file = dir / "sine.mp3";
        const Ran ran = Run({FFMPEG, "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=1",
                             "-c:a", "libmp3lame", "-b:a", "64k", "-map_metadata", "-1", "-write_xing", "0",
                             "-id3v2_version", "0", file.string()},
                            dir);
        if (ran.status != 0) throw std::runtime_error("ffmpeg failed: " + ran.err);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("cli_tests_audio." + std::to_string(::getpid())), ec);
        });
        return file;
    }();
    fs::copy_file(made, path, fs::copy_options::overwrite_existing);
}

// Tags a file with mutagen: wanted holds "text" (identifier -> text), "txxx", "picture", "priv", "v1".
inline void MutagenTag(const fs::path& path, int version, const json& wanted, const fs::path& scratch) {
    const Ran ran = Run({PYTHON, "-B", MUTAGEN_TOOL, "tag", path.string(), std::to_string(version)}, scratch,
                        {wanted.dump(), std::nullopt});
    if (ran.status != 0) throw std::runtime_error("mutagen failed: " + ran.err);
}

// The tag as mutagen reads it: null, or "version", "text" and "others" (the other frames' keys).
inline json MutagenRead(const fs::path& path, const fs::path& scratch) {
    const Ran ran = Run({PYTHON, "-B", MUTAGEN_TOOL, "read", path.string()}, scratch);
    if (ran.status != 0) throw std::runtime_error("mutagen failed: " + ran.err);
    return json::parse(ran.out);
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace clitest
