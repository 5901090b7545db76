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
    std::vector<std::string> failures;  // "NAME: reason" for folders that could not be read
    std::set<std::pair<uint64_t, uint64_t>> seen;  // device and inode of every file taken
};

// Named files are taken as they are, whatever their name; a folder gives the .mp3 files in it
// (in its subfolders too when recursive), sorted by name. A file reached twice (named twice,
// by a link, or named and inside a folder named) is taken once: two threads never work on
// one file.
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
    size_t notStarted = 0;  // left untouched because the run was interrupted
    bool interrupted = false;
};

// Ctrl+C (SIGINT) and SIGTERM from here on let the files in hand finish and start no other.
void CatchInterrupts();
// The program's name for the lines it writes on standard error.
inline constexpr const char* kProgram = "tavrin-tag";
// Writes one line on standard error, clear of the progress line.
void Complain(const std::string& line);

BatchResult RunBatch(const std::vector<std::filesystem::path>& files, unsigned jobs, const Job& job);

// After an interrupted run: ends the process by the signal that interrupted it, so that a
// calling shell or script stops as it would for any program.
[[noreturn]] void EndInterrupted();

}  // namespace tavrintag
