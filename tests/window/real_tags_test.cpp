// Files tagged in the styles that people's libraries hold (MusicBrainz Picard, iTunes,
// foobar2000, Mp3tag, eyeD3, id3v2), made at test time by tests/interop/real_styles.py,
// opened in the window and updated, then compared with the file as it was by
// tests/interop/saved_check.py, which reads both through mutagen: no frame lost, none
// changed but the one the user edited, only the window's encoder and link added, the audio
// unchanged, and an ID3v2.3 output that ID3v2.3 readers can read. An emptied comment box
// removes that comment alone; a new year replaces the whole old date.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "window_fixture.h"

namespace windowtest {
namespace {

const char* const kStyles[] = {"picard24", "picard23", "itunes23", "itunes22",  "itunes_exthdr23",
                               "wmp23",    "foobar24", "mp3tag23", "dates23",   "flags24",
                               "unsync23", "eyed3_24", "eyed3_23", "id3v2_tool"};

// Styles whose tag holds a comment with an empty description, the one the comment box shows.
const char* const kCommented[] = {"itunes23", "itunes22", "itunes_exthdr23", "foobar24",
                                  "mp3tag23", "unsync23", "eyed3_24",        "eyed3_23"};

const QString kNewTitle = QStringLiteral("Edited Títle ✓");

// Cases the module does not yet get right: (style, version, title edited) -> why. Each still
// runs; while it fails it is skipped with its reason and what differed.
const std::map<std::tuple<std::string, int, bool>, std::string> kNotYet = {};
// Likewise for emptying the comment: (style, version) -> why.
const std::map<std::tuple<std::string, int>, std::string> kCommentNotYet = {};

struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs a program with its arguments, no shell between. The argument list is built before
// the fork: the window's process has threads, and the child only execs.
Outcome Run(const std::vector<std::string>& args) {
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
class Made {
public:
    static const Made& Get() {
        static const Made made;
        return made;
    }
    std::filesystem::path file(const std::string& style) const { return dir_ / (style + ".mp3"); }
    const std::string& problem() const { return problem_; }

private:
    Made() {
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
                const Outcome out = Run({INTEROP_PYTHON, "-B", INTEROP_DIR "/real_styles.py", "make", scratch});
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
        for (const char* style : kStyles)
            if (problem_.empty() && !std::filesystem::exists(file(style)))
                problem_ = std::string("real_styles.py made no ") + style;
    }
    std::filesystem::path dir_;
    std::string problem_;
};

Outcome Check(const std::filesystem::path& before, const std::filesystem::path& after, int version,
              const std::string& style, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {INTEROP_PYTHON,          "-B",           INTEROP_DIR "/saved_check.py",
                                     before.string(),         after.string(), "--version",
                                     std::to_string(version), "--style",      style,
                                     "--window-defaults"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
}

class RealTags : public WindowTest {
protected:
    void SetUp() override { ASSERT_TRUE(Made::Get().problem().empty()) << Made::Get().problem(); }

    // Opens a copy of the style's file, lets edit() change the controls, picks the version
    // and presses "Update tags"; returns the copy. What the window did wrong on the way
    // goes into problems.
    template <class Edit>
    std::filesystem::path updated(const std::string& style, int version, Edit edit) {
        const auto path = dir / (style + ".mp3");
        std::filesystem::copy_file(Made::Get().file(style), path, std::filesystem::copy_options::overwrite_existing);
        open(path);
        if (!box("chkv2")->isChecked()) problems += "the window found no ID3v2 tag\n";
        edit();
        list("cmbVersion")->setCurrentIndex(list("cmbVersion")->findText(version == 3 ? "2.3" : "2.4"));
        update();
        for (const auto& m : messages)
            if (m.text != "Tags were updated.") problems += "message: " + m.text.toStdString() + "\n";
        return path;
    }

    // Compares the saved file with the style's file and fails with what differs, or skips
    // when the case is a known one.
    void expectKept(const std::string& style, const std::filesystem::path& path, int version,
                    const std::vector<std::string>& extra, const std::string* notYet) {
        const Outcome out = Check(Made::Get().file(style), path, version, style, extra);
        if (out.status != 0) problems += out.output.empty() ? "saved_check.py did not run\n" : out.output;
        if (notYet && !problems.empty()) GTEST_SKIP() << "not yet: " << *notYet << "\n" << problems;
        EXPECT_TRUE(problems.empty()) << problems;
    }

    std::string problems;
};

template <class Key>
const std::string* Find(const std::map<Key, std::string>& known, const Key& key) {
    const auto it = known.find(key);
    return it == known.end() ? nullptr : &it->second;
}

class EveryStyle : public RealTags, public testing::WithParamInterface<std::tuple<const char*, int, bool>> {};

TEST_P(EveryStyle, UpdateKeepsEveryFrame) {
    const auto [style, version, editTitle] = GetParam();
    const auto path = updated(style, version, [&] {
        if (editTitle) edit("v2Title")->setText(kNewTitle);
    });
    std::vector<std::string> extra;
    if (editTitle) extra = {"--edited", "TIT2=" + kNewTitle.toStdString()};
    expectKept(style, path, version, extra, Find(kNotYet, {style, version, editTitle}));
}

INSTANTIATE_TEST_SUITE_P(RealTags, EveryStyle,
                         testing::Combine(testing::ValuesIn(kStyles), testing::Values(3, 4), testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_v2" +
                                    std::to_string(std::get<1>(info.param)) +
                                    (std::get<2>(info.param) ? "_TitleEdited" : "_Unedited");
                         });

class CommentedStyle : public RealTags, public testing::WithParamInterface<std::tuple<const char*, int>> {};

// The comment box emptied: that comment goes, every other comment (iTunes' own, the other
// language's) stays.
TEST_P(CommentedStyle, EmptiedCommentRemovesThatCommentAlone) {
    const auto [style, version] = GetParam();
    QString shown;
    const auto path = updated(style, version, [&] {
        shown = v2Comment();
        control<QPlainTextEdit>("v2Comment")->setPlainText(QString());
    });
    if (shown.isEmpty()) problems += "the style's comment was not shown\n";
    expectKept(style, path, version, {"--removed", "COMM=" + shown.toStdString()},
               Find(kCommentNotYet, {style, version}));
}

INSTANTIATE_TEST_SUITE_P(RealTags, CommentedStyle,
                         testing::Combine(testing::ValuesIn(kCommented), testing::Values(3, 4)), [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_v2" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Styles whose tag holds a date beyond the year: TYER with TDAT (and TIME), or a full TDRC.
const char* const kDated[] = {"dates23", "eyed3_23", "foobar24", "flags24", "itunes22"};

class DatedStyle : public RealTags, public testing::WithParamInterface<std::tuple<const char*, int>> {};

// A new year replaces the old date and time along with the old year.
TEST_P(DatedStyle, ChangedYearReplacesTheWholeDate) {
    const auto [style, version] = GetParam();
    const auto path = updated(style, version, [&] { edit("v2Year")->setText("2010"); });
    expectKept(style, path, version, {"--edited", "TDRC=2010"}, nullptr);
}

INSTANTIATE_TEST_SUITE_P(RealTags, DatedStyle, testing::Combine(testing::ValuesIn(kDated), testing::Values(3, 4)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + "_v2" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace windowtest
