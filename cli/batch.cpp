/*
 * Gathers .mp3 files from operands, runs a job over them on several threads, and prints the
 * outcomes in the order of the list, whatever order they finish in. Gathering fills one Gathered,
 * whose set of device and inode pairs keeps a file from being taken twice. Workers draw indexes
 * from an atomic counter and park outcomes until those before them are printed. A signal handler
 * only sets flags: workers then take no more files but finish those in hand. Saves noted along the
 * way are flushed together by FlushSaved, and EndInterrupted ends the process by the signal that
 * stopped it.
 */
#include "batch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace tavrintag {
namespace {

namespace fs = std::filesystem;

volatile sig_atomic_t gSignal = 0;
std::atomic<bool> gStop{false};

// The number is stored before the flag, so Interruption, which looks at the flag first, does not
// report a stop without its signal. Nothing else is done here, since a handler may interrupt code
// that holds a lock.
extern "C" void OnInterrupt(int signal) {
    gSignal = signal;
    gStop.store(true);
}

// Standard error is shared by failure lines and the progress line; one lock keeps them apart.
std::mutex gConsole;
// Read and written only with gConsole held.
bool gProgressShown = false;

// The caller holds gConsole. Taking it here would deadlock, as the mutex is not recursive.
void ClearProgressLocked() {
    if (gProgressShown) {
        std::fputs("\r\033[K", stderr);
        gProgressShown = false;
    }
}

bool IsMp3Name(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".mp3";
}

// The system's message with its first letter lowered, to follow a colon: "Permission denied"
// becomes "permission denied".
std::string Reason(const std::error_code& ec) {
    std::string s = ec.message();
    if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
    return s;
}

}  // namespace

namespace {

// Takes a file unless it was taken before; a name that cannot be examined is taken as it
// is, for the job to report why.
void Take(const fs::path& path, const fs::path& root, Gathered& gathered) {
    // stat follows links, so a symbolic or hard link to a file already taken counts as that file.
    // When stat fails, the set is left alone and the path is added.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 &&
        !gathered.seen.emplace(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)).second)
        return;
    gathered.files.push_back(path);
    gathered.roots.push_back(root);
}

// One folder's .mp3 files, then its subfolders' when recursive; a folder that cannot be
// read is reported and the walk goes on with the others.
void Walk(const fs::path& folder, const fs::path& root, bool recursive, Gathered& gathered) {
    std::error_code ec;
    std::vector<fs::path> files, folders;
    fs::directory_iterator it(folder, ec), end;
    // A failed increment ends the loop through ec; the entries found until then are still taken
    // below.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // Linked folders are not entered, so a link to a parent cannot make the walk endless.
        if (recursive && it->is_directory(typeEc) && !it->is_symlink(typeEc)) folders.push_back(it->path());
        else if (IsMp3Name(it->path()) && it->is_regular_file(typeEc)) files.push_back(it->path());
    }
    if (ec) gathered.failures.push_back(folder.string() + ": the folder could not be read: " + Reason(ec));
    // Directory order is unspecified; sorting makes the order of the output repeatable.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& f : files) Take(f, root, gathered);
    for (const fs::path& f : folders) Walk(f, root, recursive, gathered);
}

}  // namespace

void Gather(const fs::path& operand, bool recursive, Gathered& gathered) {
    std::error_code ec;
    // A path that does not exist also lands here, and its job reports the failure.
    if (!fs::is_directory(operand, ec)) {
        fs::path folder = operand.parent_path();
        Take(operand, folder.empty() ? fs::path(".") : folder, gathered);
        return;
    }
    // Gathered may already hold other operands' files and failures, so only growth shows whether
    // this folder gave anything.
    const size_t before = gathered.files.size(), failuresBefore = gathered.failures.size();
    Walk(operand, operand, recursive, gathered);
    if (gathered.files.size() == before && gathered.failures.size() == failuresBefore)
        gathered.failures.push_back(recursive ? "no .mp3 files in " + operand.string() + " or its sub-folders"
                                              : "no .mp3 files in " + operand.string() + " (use -r to look in sub-folders)");
}

// Empty names are dropped, and so is a carriage return before a newline: "a.mp3\r\n\r\nb.mp3"
// gives two names. With NUL separators, names are kept byte for byte, newlines included.
std::vector<std::string> ReadNames(std::istream& in, bool nulSeparated) {
    std::vector<std::string> names;
    std::string name;
    while (std::getline(in, name, nulSeparated ? '\0' : '\n')) {
        if (!nulSeparated && !name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // While the handler runs, its thread holds back the other stop signals, so one handler cannot
    // interrupt another between its two stores.
    for (const int s : kStopSignals) sigaddset(&action.sa_mask, s);
    for (const int s : kStopSignals) sigaction(s, &action, nullptr);
}

// Restores the default actions only; a stop already noted stays visible to Interruption.
void StopCatchingInterrupts() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int s : kStopSignals) sigaction(s, &action, nullptr);
}

int Interruption() { return gStop.load() ? static_cast<int>(gSignal) : 0; }

std::string SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGQUIT: return "SIGQUIT";
        case SIGPIPE: return "SIGPIPE";
    }
    return "signal " + std::to_string(signal);
}

void Complain(const std::string& line) {
    const std::lock_guard lock(gConsole);
    ClearProgressLocked();
    std::fprintf(stderr, "%s: %s\n", kProgram, line.c_str());
}

BatchResult RunBatch(const std::vector<fs::path>& files, unsigned jobs, const Job& job) {
    return RunBatch(files, jobs, IndexedJob([&](size_t i) { return job(files[i]); }));
}

BatchResult RunBatch(const std::vector<fs::path>& files, unsigned jobs, const IndexedJob& job) {
    BatchResult result;
    // At least one worker, and no more than there are files: 8 jobs for 3 files become 3, and 0
    // jobs become 1.
    jobs = std::max(1u, std::min<unsigned>(jobs, static_cast<unsigned>(std::max<size_t>(files.size(), 1))));

    // Results wait here until every file named before them has been printed.
    std::vector<std::optional<Outcome>> done(files.size());
    std::mutex doneLock;
    size_t nextToPrint = 0;
    std::atomic<size_t> nextToTake{0};
    std::atomic<size_t> finished{0};

    // Called with doneLock held, which also guards result.failed. Standard output is flushed
    // before a complaint so that the two streams keep their order on a shared terminal. A failure
    // hides a warning, and only failures are counted.
    auto print = [&](const Outcome& outcome, const fs::path& path) {
        if (!outcome.out.empty()) std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
        if (!outcome.failure.empty()) {
            std::fflush(stdout);
            Complain(path.string() + ": " + outcome.failure);
            ++result.failed;
        } else if (!outcome.warning.empty()) {
            std::fflush(stdout);
            Complain(path.string() + ": " + outcome.warning);
        }
    };

    auto worker = [&] {
        for (;;) {
            // The stop is checked before an index is taken, never after: a taken index always
            // runs, so finished outcomes leave no gap that would hold back later ones.
            if (gStop.load()) return;
            const size_t i = nextToTake.fetch_add(1);
            if (i >= files.size()) return;
            Outcome outcome;
            // An exception leaving a thread would end the whole program; here it becomes this
            // file's failure.
            try {
                outcome = job(i);
            } catch (const std::exception& e) {
                outcome.failure = std::string("the operation stopped at a fault: ") + e.what();
            }
            ++finished;
            const std::lock_guard lock(doneLock);
            done[i] = std::move(outcome);
            // If file 1 finishes before file 0, it waits here; the worker that brings file 0 then
            // prints both. The reset frees printed output early.
            while (nextToPrint < files.size() && done[nextToPrint]) {
                print(*done[nextToPrint], files[nextToPrint]);
                done[nextToPrint].reset();
                ++nextToPrint;
            }
        }
    };

    // A progress line only for a person watching, and only once the run takes a moment.
    std::mutex waitLock;
    std::condition_variable wake;
    bool over = false;
    std::thread progress;
    if (::isatty(STDERR_FILENO)) {
        progress = std::thread([&] {
            std::unique_lock lock(waitLock);
            // True means the run ended within the first half second, and no progress line is
            // shown.
            if (wake.wait_for(lock, std::chrono::milliseconds(500), [&] { return over; })) return;
            while (!wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return over; })) {
                const std::lock_guard console(gConsole);
                std::fprintf(stderr, "\r\033[K%s: %zu of %zu files%s", kProgram, finished.load(), files.size(),
                             gStop.load() ? ", finishing the files in hand" : "");
                std::fflush(stderr);
                gProgressShown = true;
            }
        });
    }

    std::vector<std::thread> workers;
    // Counting starts at 1 because the calling thread is a worker too; one job starts no extra
    // worker.
    for (unsigned t = 1; t < jobs; ++t) workers.emplace_back(worker);
    worker();
    for (auto& t : workers) t.join();
    {
        // Set under the lock, so the progress thread cannot miss the wake between testing the flag
        // and going to sleep.
        const std::lock_guard lock(waitLock);
        over = true;
    }
    wake.notify_all();
    if (progress.joinable()) progress.join();
    {
        const std::lock_guard console(gConsole);
        ClearProgressLocked();
    }
    std::fflush(stdout);

    // A signal after the last file was taken stops the run all the same: the calling shell
    // must see it, whether files were left or not.
    result.interrupted = gStop.load();
    // The workers are joined, so every file taken has been counted: 10 files with 6 finished
    // leaves 4.
    result.notStarted = files.size() - finished.load();
    return result;
}

namespace {

// One open file for each file system that holds a file saved without its flush, and the
// files saved there.
struct Saved {
    int fd = -1;
    std::vector<fs::path> files;
};
std::mutex gSavedLock;
std::map<dev_t, Saved> gSaved;

}  // namespace

void NoteSaved(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;  // gone since: nothing of it to flush
    const std::lock_guard lock(gSavedLock);
    Saved& saved = gSaved[st.st_dev];
    // The folder stands for its file system: the file itself is opened once, by its save.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    // Opened at the first save on this file system and kept for the flush; if opening fails, the
    // next save there tries again.
    if (saved.fd < 0) saved.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    saved.files.push_back(path);
}

std::vector<std::string> FlushSaved() {
    const std::lock_guard lock(gSavedLock);
    std::vector<std::string> failures;
    for (auto& [device, saved] : gSaved) {
        // Stays 0 on the sync path, as sync returns no result.
        int error = 0;
        if (saved.fd >= 0) {
            if (::syncfs(saved.fd) != 0) error = errno;
            ::close(saved.fd);
        } else {
            ::sync();  // no file of it could be opened again: every file system, then
        }
        // syncfs answers for the whole file system, not for one file, so a failure is reported for
        // each file saved there.
        if (error != 0)
            for (const fs::path& f : saved.files)
                failures.push_back(f.string() + ": the change was made, but it could not be flushed to the disk: " +
                                   Reason(std::error_code(error, std::generic_category())));
    }
    gSaved.clear();
    return failures;
}

// Dies by the signal itself under its default action, so the parent process sees a death by signal
// and not an ordinary exit. The streams are flushed first, since such a death skips the usual
// flush at exit.
void EndInterrupted() {
    std::fflush(stdout);
    std::fflush(stderr);
    const int signal = gSignal != 0 ? static_cast<int>(gSignal) : SIGINT;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    ::raise(signal);
    // Reached only if the raise did not end the process, as when the signal is blocked; SIGINT,
    // number 2, gives 130.
    std::_Exit(128 + signal);
}

}  // namespace tavrintag
