// Everything a program shows from one open: the separate reads each open the file, and a
// library listing spends most of its time in those opens, not in the parsing.
#include <vector>

#include "file.h"
#include "file_tags.h"
#include "frame_list.h"
#include "id3v1.h"
#include "report.h"
#include "tag_location.h"
#include "frame_model.h"
#include "id3v2_read.h"
#include "kept_frames.h"
#include "mdlID3.h"
#include "mpeg.h"

namespace mdlID3 {

bool ReadFileTagsEx(const std::filesystem::path& path, FileTags& tags, Report& report) {
    return ReadFileTagsEx(path, tags, report, ReadOptions{});
}

void ReadTagsFrom(const File& file, FileTags& read, std::vector<KeptFrame>& kept, const ReadOptions& options) {
    // The file's read-ahead keeps the start, the end and what lies behind a skipped
    // picture apart: the tag, the first audio frames behind it and the ID3v1 block are
    // each read once, whatever order the reads below take them in.
    // A picture's bytes are read only when asked for: a listing of covers costs no more
    // than one of titles.
    const FileFrames found = CollectFileTags(file, kept, !options.Pictures);
    // The record from the same walk, where the walk holds every field's frame whole.
    read.HasV2 = found.found;
    if (found.found && !RecordOf(kept, read.V2)) read.HasV2 = ReadID3v2From(file, read.V2);
    read.Tag.Version = found.found ? found.major : 0;
    read.Tag.Frames.reserve(kept.size());
    const bool listed = found.appended.start < 0;  // the listing names the tags at the start
    if (listed) read.Frames.reserve(kept.size());
    for (const KeptFrame& k : kept) {
        if (IsStandIn(k)) continue;
        read.Tag.Frames.push_back(ToFrame(k, found.major, options.Pictures));
        const Frame& f = read.Tag.Frames.back();
        if (listed) read.Frames.push_back(ListedFrame(k, f.Description, f.Language));
    }
    // A size no tag can have, behind the tag the other reads skip, leaves the verdict
    // "not MPEG audio" rather than the whole read a fault: the reads it stands for end.
    AudioVerdict audio;
    try {
        audio = ExamineAudioFrom(file);
        read.IsMpegAudio = audio.mpeg;
        read.LooksLike = audio.looksLike;
    } catch (const ReadFault&) {
        throw;
    } catch (const OverflowFault&) {
        read.IsMpegAudio = false;
    }
    // The audio is described from the frames the verdict took for it, which the save's
    // verdict takes too; a file it finds none in from its first sync, as ReadMpegInfo does.
    // A header of that run that no frame can have (a Xing count outside the plain form) leaves
    // the description to the first sync, as ReadMpegInfo gives it, rather than the read a fault.
    bool described = false;
    if (audio.mpeg) {
        try {
            read.HasAudio = ReadMpegInfoAt(file, audio, read.Audio);
            described = true;
        } catch (const ReadFault&) {
            throw;
        } catch (const OverflowFault&) {
            read.Audio = MpegInfo{};
        }
    }
    if (!described) read.HasAudio = ReadMpegInfoFrom(file, read.Audio);
    read.HasV1 = ReadID3v1From(file, read.V1);
}

bool ReadFileTagsEx(const std::filesystem::path& path, FileTags& tags, Report& report, const ReadOptions& options) {
    FileTags read;
    const bool done = RunRead(path, report, Status::Done, [&](const File& file) {
        std::vector<KeptFrame> kept;
        ReadTagsFrom(file, read, kept, options);
        return true;
    });
    if (done) tags = std::move(read);
    return done;
}

}  // namespace mdlID3
