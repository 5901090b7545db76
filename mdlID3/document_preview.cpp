// What a save of a document stores, frame by frame: the save's own planning run over the
// frames the read kept, without the file.
#include <algorithm>

#include "frame_model.h"
#include "id3v1.h"
#include "id3v2_write.h"
#include "kept_frames.h"
#include "document.h"
#include "mdlID3.h"
#include "save.h"

namespace mdlID3 {


namespace {

bool SameContent(const KeptFrame& a, const KeptFrame& b) {
    return a.ID == b.ID && a.Size == b.Size && a.Format.Status == b.Format.Status &&
           a.Format.Compressed == b.Format.Compressed && a.Format.Encrypted == b.Format.Encrypted &&
           std::equal(a.Data.begin(), a.Data.begin() + a.Size, b.Data.begin(), b.Data.begin() + b.Size);
}

// Pairs the frames by key, in order: a key of both with other bytes is a change.
// pictures: the old frames hold the pictures' bytes (a read with them); new ones always do.
void DiffFrames(const std::vector<KeptFrame>& before, const std::vector<KeptFrame>& after, int32_t majorBefore,
                int32_t majorAfter, bool pictures, SavePreview& preview) {
    std::vector<bool> matched(before.size(), false);
    for (size_t i = 0; i < after.size(); ++i) {
        const KeptFrame& n = after[i];
        size_t j = 0;
        while (j < before.size() && (matched[j] || before[j].Key != n.Key)) ++j;
        if (j == before.size()) {
            preview.Frames.push_back({FrameDiff::Kind::Added, ToFrame(n, majorAfter, true).Key, std::nullopt,
                                      ToFrame(n, majorAfter, true)});
            continue;
        }
        matched[j] = true;
        if (!SameContent(before[j], n)) {
            Frame after = ToFrame(n, majorAfter, true);
            preview.Frames.push_back({FrameDiff::Kind::Changed, after.Key, ToFrame(before[j], majorBefore, pictures), after});
        }
        if (j != i) preview.Changes = true;  // the order changed
    }
    for (size_t j = 0; j < before.size(); ++j)
        if (!matched[j]) {
            Frame old = ToFrame(before[j], majorBefore, pictures);
            preview.Frames.push_back({FrameDiff::Kind::Removed, old.Key, old, std::nullopt});
        }
    if (!preview.Frames.empty()) preview.Changes = true;
}

void DiffV1(const TagDocument& d, const SaveRequest& request, SavePreview& preview) {
    if (request.V1 == TagAction::Keep || (request.V1 == TagAction::Remove && !d.Read.HasV1)) return;
    // Compared as the block stores them: what the block cannot hold reads back as it will.
    ID3v1Tag after;
    if (request.V1 == TagAction::Write) after = ParseV1Block(ComposeV1Block(request.V1Tag));
    for (const V1Field& f : V1Fields()) {
        V1Diff diff{f.Label, std::nullopt, std::nullopt};
        if (d.Read.HasV1) diff.Before = d.Read.V1.*f.Member;
        if (request.V1 == TagAction::Write) diff.After = after.*f.Member;
        if (diff.Before == diff.After) continue;
        preview.V1.push_back(std::move(diff));
    }
    if (!preview.V1.empty() || (request.V1 == TagAction::Remove)) preview.Changes = true;
}

}  // namespace

bool PreviewSave(const TagDocument& d, SavePreview& preview, Report& report) {
    preview = {};
    report = {};
    const SaveRequest request = RequestOf(d);
    preview.VersionBefore = d.Read.Tag.Version;
    preview.VersionAfter = d.Read.Tag.Version;
    DiffV1(d, request, preview);
    if (request.V2 == TagAction::Remove) {
        preview.VersionAfter = 0;
        if (d.Read.Tag.Version != 0) preview.Changes = true;
        for (const Frame& f : d.Read.Tag.Frames) preview.Frames.push_back({FrameDiff::Kind::Removed, f.Key, f, std::nullopt});
        return true;
    }
    if (request.V2 != TagAction::Write) return true;
    const std::vector<KeptFrame> none;
    const std::vector<KeptFrame>& kept = d.Stored ? d.Stored->kept : none;
    std::vector<KeptFrame> frames;
    report = NewFrames(kept, request, frames);
    if (!Succeeded(report)) return false;
    const int32_t major = request.Version == 0 ? 3 : 4;
    // Both sides as the output version writes them: a frame the conversion alone changes is
    // the same frame in the new tag, and the version line says the rest.
    const std::vector<KeptFrame> before = FramesAsWritten(kept, request.Version);
    const std::vector<KeptFrame> after = FramesAsWritten(std::move(frames), request.Version);
    if (after.empty() && d.Read.Tag.Version == 0) return true;  // no tag is made of nothing
    preview.VersionAfter = major;
    if (d.Read.Tag.Version != major) preview.Changes = true;
    DiffFrames(before, after, major, major, d.Stored && d.Stored->options.Pictures, preview);
    return true;
}

}  // namespace mdlID3
