// tavrin-tag over many files: lists, folders, failures in the middle of a batch, and a
// batch interrupted by Ctrl+C.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>

#include <chrono>
#include <thread>

#include "cli_support.h"
#include "mdlID3/mdlID3.h"

namespace clitest {
namespace {

// The "file" member of each line of JSON output, in the order printed, so the tests can check
// order and repeats along with the names.
std::vector<std::string> ShownFiles(const std::string& out) {
    std::vector<std::string> files;
    for (const std::string& line : Lines(out)) files.push_back(json::parse(line)["file"]);
    return files;
}

// Empty both for a file whose ID3v2 tag cannot be read and for one without a title.
mdlID3::Text TitleOf(const fs::path& file) {
    mdlID3::ID3v2Tag v2;
    return mdlID3::ReadID3v2(file, v2) ? v2.Title : L"";
}

TEST(Batch, FailuresMidBatchAreNamedAndTheOtherFilesDone) {
    // CI runs as root, for whom every file is writable: the program runs as another user.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as an unprivileged user";
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user 'nobody'";
    const SharedDir shared;
    if (shared.path().empty()) GTEST_SKIP() << "no folder under /tmp that nobody can enter";
    const fs::path scratch = shared.path() / "scratch";
    fs::create_directory(scratch);
    const fs::path dir = shared.path() / "files";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::all);
    const fs::path first = dir / "1.mp3", readOnly = dir / "2.mp3", notMp3 = dir / "3.mp3", missing = dir / "4.mp3",
                   last = dir / "5.mp3";
    for (const auto& f : {first, readOnly, last}) MakeMp3(f);
    testutil::WriteFile(notMp3, testutil::Bytes(5000, 'x'));
    for (const auto& f : {first, notMp3, last}) ASSERT_EQ(::chown(f.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const testutil::Bytes readOnlyBefore = testutil::ReadFile(readOnly), notMp3Before = testutil::ReadFile(notMp3);

    const Ran ran = clitest::Run({shared.program().string(), "set", "-j", "2", "title=New", first.string(), readOnly.string(),
                         notMp3.string(), missing.string(), last.string()},
                        scratch, {"", nobody->pw_uid});
    EXPECT_EQ(ran.status, 1) << ran.err;
    const std::vector<std::string> lines = Lines(ran.err);
    ASSERT_EQ(lines.size(), 3u) << ran.err;
    EXPECT_EQ(lines[0], "tavrin-tag: " + readOnly.string() + ": the ID3v2 tag could not be written: permission denied");
    EXPECT_EQ(lines[1].rfind("tavrin-tag: " + notMp3.string() + ": not MP3 audio, left alone: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "tavrin-tag: " + missing.string() + ": no such file or directory");

    EXPECT_EQ(TitleOf(first), L"New");
    EXPECT_EQ(TitleOf(last), L"New");
    EXPECT_EQ(testutil::ReadFile(readOnly), readOnlyBefore);
    EXPECT_EQ(testutil::ReadFile(notMp3), notMp3Before);
    EXPECT_FALSE(fs::exists(missing));
}

TEST(Batch, NamesComeFromStandardInputOneALineOrNulSeparated) {
    const testutil::TempDir dir;
    // The line break in this name is what a list with one name a line cannot carry, so the file is
    // reached only by the NUL-separated list and on the command line.
    const fs::path plain = dir / "plain name.mp3", odd = dir / "line\nbreak.mp3";
    MakeMp3(plain);
    MakeMp3(odd);

    // A file named twice, once through a link, is done once.
    fs::create_symlink(plain, dir / "link.mp3");
    Ran ran = Tag({"show", "--json", "--files-from", "-"}, dir.path(),
                  {plain.string() + "\n" + odd.parent_path().string() + "/link.mp3\n" + plain.string() + "\n", {}});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Three lines lead to one file, and it is shown under the name that came first.
    EXPECT_EQ(ShownFiles(ran.out), (std::vector<std::string>{plain.string()}));

    // '\0' is added as a character. As the string literal "\0" it would add nothing, since a C
    // string ends there.
    ran = Tag({"show", "--json", "--files-from", "-", "-0"}, dir.path(), {odd.string() + '\0' + plain.string() + '\0', {}});
    EXPECT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(ShownFiles(ran.out), (std::vector<std::string>{odd.string(), plain.string()}));

    // A list in a file, beside names on the command line.
    const std::string listed = plain.string() + "\n";
    testutil::WriteFile(dir / "list", testutil::Bytes(listed.begin(), listed.end()));
    // Both sources have to be used: one file is named only on the command line, the other only in
    // the list.
    ran = Tag({"set", "album=Listed", odd.string(), "--files-from", (dir / "list").string()}, dir.path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    for (const auto& f : {plain, odd}) {
        mdlID3::ID3v2Tag v2;
        EXPECT_TRUE(mdlID3::ReadID3v2(f, v2));
        EXPECT_EQ(v2.Album, L"Listed");
    }
}

TEST(Batch, FoldersGiveTheirMp3FilesAndRecursiveTheirSubfolders) {
    const testutil::TempDir dir;
    const fs::path music = dir / "music";
    fs::create_directories(music / "sub" / "deeper");
    // Made with b before a, and with one extension in capitals, so that the checks below cover
    // both the sorting and the case of the extension.
    for (const char* name : {"b.mp3", "a.MP3", "sub/c.mp3", "sub/deeper/d.mp3"}) MakeMp3(music / name);
    testutil::WriteFile(music / "notes.txt", testutil::Bytes(10, 'x'));
    testutil::WriteFile(music / "cover.jpg", testutil::Bytes(10, 'x'));

    Ran ran = Tag({"show", "--json", music.string()}, dir.path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    // Without -r the files in sub are not shown, and the text and picture files are passed over
    // without an error.
    EXPECT_EQ(ShownFiles(ran.out), (std::vector<std::string>{(music / "a.MP3").string(), (music / "b.mp3").string()}));

    ran = Tag({"set", "-r", "genre=Jazz", music.string()}, dir.path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    ran = Tag({"show", "--json", "-r", music.string()}, dir.path());
    EXPECT_EQ(ran.status, 0) << ran.err;
    const std::vector<std::string> shown = ShownFiles(ran.out);
    // The two files at the top, one in sub and one in sub/deeper. That each then shows the genre
    // proves that set went just as deep.
    EXPECT_EQ(shown.size(), 4u) << ran.out;
    for (const std::string& line : Lines(ran.out)) EXPECT_EQ(json::parse(line)["id3v2"]["fields"]["TCON"], "Jazz") << line;
}

TEST(Batch, InterruptedBatchLeavesEveryFileOldOrNew) {
    const testutil::TempDir dir;
    constexpr int kFiles = 400;
    // The expected new file: the same command on a copy of its own.
    const fs::path model = dir / "model.mp3";
    MakeMp3(model);
    const testutil::Bytes oldBytes = testutil::ReadFile(model);
    ASSERT_EQ(Tag({"set", "title=Interrupted", "artist=Someone", model.string()}, dir.path()).status, 0);
    const testutil::Bytes newBytes = testutil::ReadFile(model);
    ASSERT_NE(oldBytes, newBytes);

    std::vector<fs::path> files;
    std::string list;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(dir / ("f" + std::to_string(1000 + i) + ".mp3"));
        testutil::WriteFile(files.back(), oldBytes);
        list += files.back().string() + "\n";
    }
    Child child({TAVRIN_TAG, "set", "-j", "2", "title=Interrupted", "artist=Someone", "--files-from", "-"}, dir.path(),
                {list, {}});
    // Interrupted once the first file is done, as a user's Ctrl+C reaches a running batch.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (testutil::ReadFile(files[0]) == oldBytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(child.pid(), SIGINT);
    const Ran ran = child.wait();

    int changed = 0;
    for (const fs::path& f : files) {
        const testutil::Bytes now = testutil::ReadFile(f);
        EXPECT_TRUE(now == oldBytes || now == newBytes) << f << " is neither the old file nor the new one";
        changed += now == newBytes;
    }
    RecordProperty("files_done_before_the_interrupt", changed);
    if (changed == kFiles) {
        // Over before the signal, or ended by it once every file was in hand.
        EXPECT_TRUE(ran.status == 0 || ran.signal == SIGINT) << "status " << ran.status << ": " << ran.err;
    } else {
        EXPECT_EQ(ran.signal, SIGINT) << "status " << ran.status << ": " << ran.err;
        // The files are taken in the order given: those left are the last ones, from the first left on.
        EXPECT_NE(ran.err.find("interrupted by SIGINT: " + std::to_string(kFiles - changed) +
                               " of 400 files were left as they were, from " + files[changed].string() + " on\n"),
                  std::string::npos)
            << ran.err;
        for (const fs::path& f : files)
            EXPECT_EQ(fs::directory_entry(f).is_regular_file(), true);
    }
    // No temporary file is left behind.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, kFiles + 4u);  // the files, the model and the child's three streams
}

// Whether a save of the process has its new file open in the folder: a name there beside the
// song, or a file of the folder not linked yet.
bool SavingInto(pid_t pid, const fs::path& folder, const fs::path& song) {
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = fs::read_symlink(fd.path(), ec).string();
        if (!ec && target.rfind(folder.string() + "/", 0) == 0 && target != song.string()) return true;
    }
    return false;
}

// Not yet ended; the child is left to be waited for.
bool Running(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

TEST(Batch, StopSignalDuringTheLastSaveEndsTheRunByIt) {
    const testutil::TempDir dir;
    const fs::path music = dir / "music", song = music / "song.mp3", cover = dir / "cover.jpg";
    fs::create_directory(music);
    // A cover large enough that its save through a new file takes a while to write.
    testutil::WriteFile(cover, testutil::Concat({{0xFF, 0xD8, 0xFF, 0xE0}, testutil::Bytes(16 << 20, 0)}));
    MakeMp3(song);
    const testutil::Bytes oldBytes = testutil::ReadFile(song);
    ASSERT_EQ(Tag({"set", "--picture", cover.string(), song.string()}, dir.path()).status, 0);
    const testutil::Bytes newBytes = testutil::ReadFile(song);

    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        bool caught = false;  // a signal sent while the save was under way
        for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
            testutil::WriteFile(song, oldBytes);
            Child child({TAVRIN_TAG, "set", "--picture", cover.string(), song.string()}, dir.path());
            while (!(caught = SavingInto(child.pid(), music, song)) && Running(child.pid())) {
            }
            if (caught) ::kill(child.pid(), sig);
            const Ran ran = child.wait();
            const testutil::Bytes now = testutil::ReadFile(song);
            EXPECT_TRUE(now == oldBytes || now == newBytes) << strsignal(sig) << ": the song is neither old nor new";
            if (!caught) continue;
            EXPECT_EQ(ran.signal, sig) << strsignal(sig) << ": status " << ran.status << ": " << ran.err;
            EXPECT_NE(ran.err.find("interrupted by "), std::string::npos) << ran.err;
        }
        if (!caught) GTEST_SKIP() << "every save was over before it could be seen";
    }
}

TEST(Batch, ProgressLineOnATerminalOnceTheRunTakesAMoment) {
    const testutil::TempDir dir;
    constexpr int kFiles = 300;
    const fs::path model = dir / "model.mp3";
    MakeMp3(model);
    const testutil::Bytes oldBytes = testutil::ReadFile(model);
    std::vector<std::string> argv = {TAVRIN_TAG, "set", "-j", "1", "title=Progress"};
    for (int i = 0; i < kFiles; ++i) {
        argv.push_back((dir / ("f" + std::to_string(1000 + i) + ".mp3")).string());
        testutil::WriteFile(argv.back(), oldBytes);
    }
    int master = -1, slave = -1;
    // Standard error has to be a terminal for this test, which a pipe or a file is not; a
    // pseudo-terminal stands in for one.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal here";
    std::vector<char*> args;
    // These pointers lead into the strings of argv, so argv must not change from here until the
    // child has called execv.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Only standard error goes to the terminal, so whatever is read from master was written there.
    // Status 127 tells that the program could not be started.
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(slave, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(slave);
    // The run is held still for longer than the moment after which a person is shown how far
    // it has come; then it goes on to its end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // argv[0] to argv[4] are the program and its options, so argv[5] is the first file. Its change
    // shows that the run is under way.
    while (testutil::ReadFile(argv[5]) == oldBytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(pid, SIGSTOP);
    // With one job the last file is the last to be written. If it is still old while the program
    // is stopped, the batch was caught in the middle.
    const bool heldInTime = testutil::ReadFile(argv.back()) == oldBytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ::kill(pid, SIGCONT);

    std::string terminal;
    // Reads until the program ends. That shows as EIO only because this process has closed its own
    // copy of slave; the limit of 20 seconds for each wait covers a program that hangs.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) break;
        char buffer[4096];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // EIO once the program has closed its side
        terminal.append(buffer, static_cast<size_t>(got));
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Skipped only after the exit status has been checked, so a run too fast to be held still has
    // to succeed.
    if (!heldInTime) GTEST_SKIP() << "the whole batch was done before it could be held";
    EXPECT_NE(terminal.find("tavrin-tag: "), std::string::npos) << terminal;
    EXPECT_NE(terminal.find(" of 300 files"), std::string::npos) << terminal;
    // The line is taken away at the end, leaving the terminal as it was.
    EXPECT_EQ(terminal.substr(terminal.size() - 4), "\r\033[K") << terminal;
}

}  // namespace
}  // namespace clitest
