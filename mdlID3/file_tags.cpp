// Everything a listing shows from one open: the separate reads each open the file, and a
// library listing spends most of its time in those opens, not in the parsing.
#include <cerrno>
#include <exception>
#include <optional>

#include "file.h"
#include "file_reads.h"
#include "frame_iter.h"
#include "mdlID3.h"

namespace mdlID3 {

bool ReadFileTagsEx(const std::filesystem::path& path, FileTags& tags, Report& report) {
    errno = 0;
    const std::optional<File> file = File::OpenRead(path);
    if (!file) {
        report = ClassifyRead(path, errno);
        return false;
    }
    FileTags read;
    try {
        // In the order of the file: the tag at the start, the first audio frame behind it
        // (with the ID3v1 block the analysis looks at), then the ID3v1 block again, which the
        // file's read-ahead still holds.
        read.HasV2 = ReadID3v2From(*file, read.V2);
        ReadID3v2FramesFrom(*file, read.Frames);
        read.HasAudio = ReadMpegInfoFrom(*file, read.Audio);
        read.HasV1 = ReadID3v1From(*file, read.V1);
    } catch (const ReadFault&) {
        // A failed read is the file's fault, not the module's: reported, not thrown.
        report = {Status::IOError, errno != 0 ? errno : EIO};
        return false;
    } catch (const std::exception&) {
        report = {Status::Fault, 0};
        throw;
    }
    // Some readers take bytes they could not read for zeros; a listing built from those
    // would show a damaged file as one without tags.
    if (file->HadReadError()) {
        report = {Status::IOError, errno != 0 ? errno : EIO};
        return false;
    }
    tags = std::move(read);
    report = {};
    return true;
}

}  // namespace mdlID3
