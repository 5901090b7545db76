// Reports: the outcome of an operation in a form a caller can act on and show.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "file.h"
#include "file_reads.h"
#include "id3v2_read.h"
#include "save.h"
#include "mdlID3.h"

namespace mdlID3 {

bool Succeeded(const Report& report) { return report.status == Status::Done || report.status == Status::DoneNotFlushed; }

std::string Describe(const Report& report) {
    const std::string system = report.error != 0 ? std::generic_category().message(report.error) : std::string();
    auto lower = [](std::string s) {
        if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
        return s;
    };
    switch (report.status) {
        case Status::Done: return {};
        case Status::DoneNotFlushed: return "the change was made, but it could not be flushed to the disk";
        case Status::CannotOpen: return system.empty() ? "the file could not be opened" : lower(system);
        case Status::NotRegularFile: return "it is not a regular file";
        case Status::TooLarge: return "the file is 2 GiB or larger, more than this program handles";
        case Status::NoSpace: return "there is not enough space on the disk";
        case Status::IOError: return system.empty() ? "the system reported an input/output error" : lower(system);
        case Status::ChangedByOther: return "the file was changed by another program meanwhile";
        case Status::DamagedTag: return "its ID3v2 tag is damaged: no frame in it can be read";
        case Status::NoTag: return "the file holds no tag of this kind";
        case Status::NotMpegAudio: return "no MPEG audio frame was found in it";
        case Status::Fault: return "the operation stopped at a fault";
    }
    return {};
}

bool StampFile(const std::filesystem::path& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    stamp = StampOf(st);
    return true;
}

// The reads classify their failures after the fact: the file as it is now, then the errno
// the failing call left.
Report ClassifyRead(const std::filesystem::path& path, int savedErrno) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {Status::CannotOpen, errno};
    if (!S_ISREG(st.st_mode)) return {Status::NotRegularFile, 0};
    if (st.st_size >= kMaxFileSize) return {Status::TooLarge, 0};
    if (savedErrno == ENOSPC || savedErrno == EDQUOT) return {Status::NoSpace, savedErrno};
    if (savedErrno == EACCES || savedErrno == EPERM || savedErrno == EROFS) return {Status::CannotOpen, savedErrno};
    return {Status::IOError, savedErrno};
}

namespace {

template <class Call>
bool Reported(const std::filesystem::path& path, Report& report, Status onFalse, Call&& call) {
    errno = 0;
    try {
        if (call()) {
            report = {};
            return true;
        }
        const int error = errno;
        report = onFalse == Status::IOError ? ClassifyRead(path, error) : Report{onFalse, 0};
        if (onFalse != Status::IOError && report.status == onFalse) {
            const Report file = ClassifyRead(path, 0);
            if (file.status != Status::IOError) report = file;
        }
    } catch (const std::exception&) {
        report = {Status::Fault, 0};
        throw;
    }
    return false;
}

// A fault leaves the operation as an exception, after the report says so.
template <class Call>
bool Faulting(Report& report, Call&& call) {
    try {
        return call();
    } catch (const std::exception&) {
        report = {Status::Fault, 0};
        throw;
    }
}

}  // namespace

bool ReadID3v1Ex(const std::filesystem::path& path, ID3v1Tag& tag, Report& report) {
    return Reported(path, report, Status::NoTag, [&] { return ReadID3v1(path, tag); });
}
bool WriteID3v1Ex(const std::filesystem::path& path, const ID3v1Tag& tag, bool makeWritable, Report& report) {
    return Faulting(report, [&] { return WriteV1Tag(path, tag, makeWritable, report); });
}
bool RemoveID3v1Ex(const std::filesystem::path& path, bool makeWritable, Report& report) {
    return Faulting(report, [&] { return RemoveV1Tag(path, makeWritable, report); });
}
bool ReadID3v2Ex(const std::filesystem::path& path, ID3v2Tag& record, Report& report) {
    return Reported(path, report, Status::NoTag, [&] { return ReadID3v2(path, record); });
}
bool WriteID3v2Ex(const std::filesystem::path& path, const ID3v2Tag& record, int32_t version, bool clearOld,
                  bool makeWritable, const WriteOptions& options, Report& report) {
    return WriteTag(path, record, version, clearOld, makeWritable, options, report);
}
bool RemoveID3v2Ex(const std::filesystem::path& path, bool makeWritable, const WriteOptions& options, Report& report) {
    return RemoveTag(path, makeWritable, options, report);
}
bool ReadMpegInfoEx(const std::filesystem::path& path, MpegInfo& info, Report& report) {
    return Reported(path, report, Status::NotMpegAudio, [&] { return ReadMpegInfo(path, info); });
}

}  // namespace mdlID3
