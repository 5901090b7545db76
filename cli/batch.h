// Many files: gathering them from the command line, folders and lists, and working through
// them on several threads with the output kept in the order the files were named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <set>
#include <string>
#include <vector>

namespace tavrintag {

struct Gathered {
    std::vector<std::filesystem::path> files;
    // For each file, the tree it was found in: the folder named, or the folder of a file
    // named by itself. rename moves files within it.
    std::vector<std::filesystem::path> roots;
    std::vector<std::string> failures;  // "NAME: reason" for folders that could not be read
    std::set<std::pair<uint64_t, uint64_t>> seen;  // device and inode of every file taken
};

// Named files are taken as they are, whatever their name; a folder gives the .mp3 files in it
// (in its subfolders too when recursive), sorted by name. A file reached twice (named twice,
// by a link, or named and inside a folder named) is taken once: two threads never work on
// one file. A folder named that gives no file is a failure.
void Gather(const std::filesystem::path& operand, bool recursive, Gathered& gathered);
// Names one a line, or each ended by a NUL byte (as find -print0 gives them).
std::vector<std::string> ReadNames(std::istream& in, bool nulSeparated);

struct Outcome {
    std::string out;      // for standard output
    std::string failure;  // why the file could not be done, in words; empty on success
    std::string warning;  // done, but something the user should know
};
using Job = std::function<Outcome(const std::filesystem::path&)>;

struct BatchResult {
    size_t failed = 0;
    size_t notStarted = 0;  // left untouched because the run was interrupted: the last ones
    bool interrupted = false;  // a stop signal came during the run, even with no file left to start
};

// From here on, Ctrl+C (SIGINT), SIGTERM, a closed terminal (SIGHUP), SIGQUIT and a closed
// pipe (SIGPIPE) let the files in hand finish and start no other: none of them ends the
// program in the middle of a save. Writing to a closed pipe then fails with EPIPE.
void CatchInterrupts();
// Gives the signals their default action again: one that comes later ends the program by
// itself; one that came before is still told by Interruption().
void StopCatchingInterrupts();
// The signal that stopped the run, or 0.
int Interruption();
std::string SignalName(int signal);
// The program's name for the lines it writes on standard error.
inline constexpr const char* kProgram = "tavrin-tag";
// Writes one line on standard error, clear of the progress line.
void Complain(const std::string& line);

// files[i] goes to job(i); the output is printed in the order of the files.
using IndexedJob = std::function<Outcome(size_t)>;
BatchResult RunBatch(const std::vector<std::filesystem::path>& files, unsigned jobs, const IndexedJob& job);
BatchResult RunBatch(const std::vector<std::filesystem::path>& files, unsigned jobs, const Job& job);

// Saves written over a file where it stands are not flushed one by one: each file system
// that holds such a file is flushed once at the end (syncfs), and the run reports success
// only after that.
void NoteSaved(const std::filesystem::path& path);
// Flushes every file system noted; for each file whose flush failed, "PATH: reason".
std::vector<std::string> FlushSaved();

// After an interrupted run: ends the process by the signal that interrupted it, so that a
// calling shell or script stops as it would for any program.
[[noreturn]] void EndInterrupted();

}  // namespace tavrintag
