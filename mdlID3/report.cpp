// Reports: the outcome of an operation in a form a caller can act on and show.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "file.h"
#include "id3v1.h"
#include "report.h"
#include "mpeg.h"
#include "tag_location.h"
#include "id3v2_read.h"
#include "save.h"
#include "mdlID3.h"

namespace mdlID3 {

// DoneNotFlushed counts as success because the new bytes are already in the file. The save steps
// undo their work when this returns false, so leaving it out would make them take back a finished
// change.
bool Succeeded(const Report& report) { return report.status == Status::Done || report.status == Status::DoneNotFlushed; }

// Returns a clause with no capital or full stop, to be set into a caller's sentence, and an empty
// string for Done. An error of 0 leaves the system text empty, so that the fixed wording is used
// instead of a message for "no error".
std::string Describe(const Report& report) {
    const std::string system = report.error != 0 ? std::generic_category().message(report.error) : std::string();
    // Only a leading ASCII capital changes: "Permission denied" becomes "permission denied".
    auto lower = [](std::string s) {
        if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
        return s;
    };
    switch (report.status) {
        case Status::Done: return {};
        case Status::DoneNotFlushed: return "the change was made, but it could not be flushed to the disk";
        case Status::CannotOpen: return system.empty() ? "the file could not be opened" : lower(system);
        case Status::IdentityNotKept: return report.detail.empty() ? "the save would change the file's permissions" : report.detail;
        case Status::NotRegularFile: return "it is not a regular file";
        case Status::TooLarge: return "the file is 2 GiB or larger, more than this program handles";
        case Status::NoSpace: return "there is not enough space on the disk";
        case Status::IOError: return system.empty() ? "the system reported an input/output error" : lower(system);
        case Status::ChangedByOther: return "the file was changed by another program meanwhile";
        case Status::DamagedTag: return "its ID3v2 tag is damaged: no frame in it can be read";
        case Status::NoTag: return "the file holds no tag of this kind";
        // The detail is filled by a save that recognised another format; a plain read through
        // RunRead leaves it empty.
        case Status::NotMpegAudio:
            return report.detail.empty() ? "no MPEG audio frame was found in it"
                                         : "it looks like " + report.detail;
        case Status::Fault: return "the operation stopped at a fault";
        // With claimed 5000 and available 3000 this reads "its ID3v2 tag claims 5000 bytes but the
        // file ends after 3000".
        case Status::TagPastEnd:
            return "its ID3v2 tag claims " + std::to_string(report.claimed) + " bytes but the file ends after " +
                   std::to_string(report.available);
        case Status::ReadOnly: return "the file is read-only";
        case Status::BadRequest: return report.detail.empty() ? "the change cannot be written" : report.detail;
    }
    return {};
}

// Follows links, as the path resolution of a save does, so a stamp taken through a link can match
// the file the save opens. On failure stamp keeps its old value.
bool StampFile(const std::filesystem::path& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    stamp = StampOf(st);
    return true;
}

std::optional<File> OpenForReading(const std::filesystem::path& path, Report& report) {
    File::Refusal refusal = File::Refusal::None;
    int error = 0;
    std::optional<File> file = File::OpenRead(path, refusal, error);
    if (file) {
        // Clears what an earlier operation left in a reused report.
        report = {};
        return file;
    }
    // A refusal is decided before the errno is looked at, since such a file is turned down for
    // what it is.
    switch (refusal) {
        case File::Refusal::NotRegular: report = {Status::NotRegularFile, 0}; break;
        case File::Refusal::TooLarge: report = {Status::TooLarge, 0}; break;
        default:
            // These errors concern the path or the right to open it; others, such as EMFILE, count
            // as system failures.
            switch (error) {
                case ENOENT:
                case ENOTDIR:
                case EACCES:
                case EPERM:
                case ELOOP:
                case ENAMETOOLONG:
                case ENXIO:
                case EISDIR:
                    report = {Status::CannotOpen, error};
                    break;
                default:
                    // A missing errno becomes EIO, so an IOError from here carries a system
                    // message.
                    report = {Status::IOError, error != 0 ? error : EIO};
            }
    }
    return std::nullopt;
}

// Takes the errno kept by the file, because the global one may have been overwritten by later
// calls.
Report ReadFailure(const File& file) { return {Status::IOError, file.ReadErrno() != 0 ? file.ReadErrno() : EIO}; }

namespace {

// A fault leaves the operation as an exception, after the report says so.
template <class Call>
bool Faulting(Report& report, Call&& call) {
    try {
        // An ordinary failure returns false with the report already filled by the call; only an
        // exception is handled here.
        return call();
    } catch (const std::exception&) {
        report = {Status::Fault, 0};
        throw;
    }
}

}  // namespace

bool ReadID3v1Ex(const std::filesystem::path& path, ID3v1Tag& tag, Report& report) {
    return RunRead(path, report, Status::NoTag, [&](const File& file) { return ReadID3v1From(file, tag); });
}
bool WriteID3v1Ex(const std::filesystem::path& path, const ID3v1Tag& tag, bool makeWritable, Report& report) {
    return Faulting(report, [&] { return WriteV1Tag(path, tag, makeWritable, report); });
}
bool RemoveID3v1Ex(const std::filesystem::path& path, bool makeWritable, Report& report) {
    return Faulting(report, [&] { return RemoveV1Tag(path, makeWritable, report); });
}
bool ReadID3v2Ex(const std::filesystem::path& path, ID3v2Tag& record, Report& report) {
    return RunRead(path, report, Status::NoTag, [&](const File& file) { return ReadID3v2From(file, record); });
}
bool WriteID3v2Ex(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
                  bool makeWritable, const WriteOptions& options, Report& report) {
    // Needs no Faulting: WriteTag runs inside Reporting, which sets Fault and rethrows, but turns
    // a ReadFault into IOError and false.
    return WriteTag(path, record, version, clearOld, makeWritable, options, report);
}
bool RemoveID3v2Ex(const std::filesystem::path& path, bool makeWritable, const WriteOptions& options, Report& report) {
    // Takes away a leading tag only; one appended at the end stays.
    return RemoveTag(path, makeWritable, options, report);
}
bool ReadMpegInfoEx(const std::filesystem::path& path, MpegInfo& info, Report& report) {
    return RunRead(path, report, Status::NotMpegAudio, [&](const File& file) { return ReadMpegInfoFrom(file, info); });
}

}  // namespace mdlID3
