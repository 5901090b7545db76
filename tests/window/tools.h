// The tools the window tests call: programs run as a user's shell would, and the files
// tagged in the styles of people's libraries (tests/interop/real_styles.py), made once per
// build.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support.h"

namespace windowtest {

// Every style real_styles.py makes: MusicBrainz Picard, iTunes, Windows Media Player,
// foobar2000, Mp3tag, eyeD3, id3v2 and the layouts they meet in the wild.
inline const char* const kRealStyles[] = {"picard24", "picard23", "itunes23", "itunes22",  "itunes_exthdr23",
                                          "wmp23",    "foobar24", "mp3tag23", "dates23",   "flags24",
                                          "unsync23", "eyed3_24", "eyed3_23", "id3v2_tool"};

struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs a program with its arguments, no shell between. The argument list is built before
// the fork: the window's process has threads, and the child only execs.
inline Outcome RunTool(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::dup2(pipeFds[1], 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    Outcome outcome;
    char buf[4096];
    for (ssize_t n; pid > 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        outcome.output.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    return outcome;
}

// The styled files, made once and shared by every test process of a build: ctest runs each
// test in a process of its own. The folder is named after the scripts that make the files,
// so that a changed script makes them anew; a lock keeps parallel tests from making them
// twice, and a finished set is renamed into place whole.
class RealStyles {
public:
    static const RealStyles& Get() {
        static const RealStyles made;
        return made;
    }
    std::filesystem::path file(const std::string& style) const { return dir_ / (style + ".mp3"); }
    const std::string& problem() const { return problem_; }

private:
    RealStyles() {
        const std::filesystem::path root = REAL_STYLES_CACHE;
        std::string scripts;
        for (const char* name : {"real_styles.py", "tool_tags.py", "interop_support.py"}) {
            const testutil::Bytes bytes = testutil::ReadFile(std::filesystem::path(INTEROP_DIR) / name);
            scripts.append(bytes.begin(), bytes.end());
        }
        dir_ = root / ("styles-" + std::to_string(std::hash<std::string>{}(scripts)));
        std::filesystem::create_directories(root);
        const int lock = ::open((root / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
            problem_ = "cannot lock " + root.string();
        } else if (!std::filesystem::exists(dir_ / "complete")) {
            std::string scratch = (root / "making.XXXXXX").string();
            if (!::mkdtemp(scratch.data())) {
                problem_ = "cannot make a folder in " + root.string();
            } else {
                const Outcome out = RunTool({INTEROP_PYTHON, "-B", INTEROP_DIR "/real_styles.py", "make", scratch});
                if (out.status != 0)
                    problem_ = "real_styles.py failed (" + std::to_string(out.status) + "): " + out.output;
                testutil::WriteFile(std::filesystem::path(scratch) / "complete", {});
                std::error_code ec;
                if (problem_.empty()) std::filesystem::rename(scratch, dir_, ec);
                if (ec) problem_ = "cannot name " + dir_.string() + ": " + ec.message();
                if (!problem_.empty()) std::filesystem::remove_all(scratch, ec);
            }
        }
        if (lock >= 0) ::close(lock);
        for (const char* style : kRealStyles)
            if (problem_.empty() && !std::filesystem::exists(file(style)))
                problem_ = std::string("real_styles.py made no ") + style;
    }
    std::filesystem::path dir_;
    std::string problem_;
};

}  // namespace windowtest
