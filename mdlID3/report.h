// Reports inside the module: the open of a read and the report of its failure, from the call
// that failed.
#pragma once

#include <cerrno>
#include <exception>
#include <filesystem>
#include <optional>

#include "file.h"
#include "frame_iter.h"
#include "mdlID3.h"

namespace mdlID3 {

// Opens path for a read; nothing, with report saying why, when the open fails: CannotOpen
// with the errno of the open, NotRegularFile, TooLarge, or IOError when the system failed.
std::optional<File> OpenForReading(const std::filesystem::path& path, Report& report);

// The report of a failed read of file: IOError with the errno the failing read left.
Report ReadFailure(const File& file);

// Runs one read over path, reporting where it fails: the open as OpenForReading does, a read
// of the file as IOError (never as the read's own false), the read's false as onFalse. A
// fault leaves as an exception with report set to Fault.
template <class Core>
bool RunRead(const std::filesystem::path& path, Report& report, Status onFalse, Core&& core) {
    const std::optional<File> file = OpenForReading(path, report);
    if (!file) return false;
    bool result = false;
    try {
        result = core(*file);
    } catch (const ReadFault&) {
        report = ReadFailure(*file);
        return false;
    } catch (const std::exception&) {
        report = {Status::Fault, 0};
        throw;
    }
    // Some readers take bytes they could not read for zeros.
    if (file->HadReadError()) {
        report = ReadFailure(*file);
        return false;
    }
    report = result ? Report{} : Report{onFalse, 0};
    return result;
}

}  // namespace mdlID3
