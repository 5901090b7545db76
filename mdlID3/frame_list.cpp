// Every frame of a file's ID3v2 tags, and the pictures among them.
#include <algorithm>
#include <optional>

#include "frame_list.h"
#include "frame_model.h"
#include "frame_layout.h"
#include "frame_table.h"
#include "id3v2_read.h"
#include "tag_location.h"
#include "kept_frames.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

// The frames of every tag at the start of the file, as the collecting walk finds them, in
// a list of this call's own: nothing is shared with a save running on another thread.
bool CollectFrames(const File& file, std::vector<KeptFrame>& out) {
    out.clear();
    return CollectLeadingTags(file, out).found;
}
bool CollectFrames(const std::filesystem::path& path, std::vector<KeptFrame>& out) {
    const std::optional<File> file = File::OpenRead(path);
    return file && CollectFrames(*file, out);
}

bool IsModelled(const Text& id) {
    if (id.size() != 4) return false;
    const std::array<uint8_t, 4> raw = {uint8_t(id[0]), uint8_t(id[1]), uint8_t(id[2]), uint8_t(id[3])};
    const IdMeaning* meaning = MeaningOf(ByteView(raw.data(), raw.size()));
    return meaning != nullptr && meaning->row != nullptr && id == meaning->row->readID;
}

ByteView ContentOf(const KeptFrame& k) { return ByteView(k.Data).first(static_cast<size_t>(k.Size)); }

bool Readable(const KeptFrame& k) { return !k.Format.Compressed && !k.Format.Encrypted; }

}  // namespace

ID3v2Frame ListedFrame(const KeptFrame& k, Text description, Text language) {
    ID3v2Frame f;
    f.ID = k.ID;
    f.Size = k.StoredSize != 0 ? k.StoredSize : k.Size;
    f.Modelled = IsModelled(k.ID);
    f.Description = std::move(description);
    f.Language = std::move(language);
    return f;
}

void ListFrames(const std::vector<KeptFrame>& kept, std::vector<ID3v2Frame>& frames) {
    frames.clear();
    for (const KeptFrame& k : kept) {
        if (IsStandIn(k)) continue;  // not a frame the tag carries
        const FrameLayout* layout = Readable(k) ? LayoutOf(k.ID) : nullptr;
        if (layout == nullptr) {
            frames.push_back(ListedFrame(k, {}, {}));
            continue;
        }
        const FrameParts parts = SplitFrame(*layout, ContentOf(k));
        frames.push_back(ListedFrame(k, parts.Description(), parts.Language()));
    }
}

bool ReadID3v2FramesFrom(const File& file, std::vector<ID3v2Frame>& frames) {
    frames.clear();
    std::vector<KeptFrame> kept;
    if (!CollectFrames(file, kept)) return false;
    ListFrames(kept, frames);
    return true;
}

bool ReadID3v2Frames(const std::filesystem::path& path, std::vector<ID3v2Frame>& frames) {
    frames.clear();
    const std::optional<File> file = File::OpenRead(path);
    return file && ReadID3v2FramesFrom(*file, frames);
}

bool ReadPictures(const std::filesystem::path& path, std::vector<Picture>& pictures) {
    pictures.clear();
    std::vector<KeptFrame> kept;
    if (!CollectFrames(path, kept)) return false;
    for (const KeptFrame& k : kept) {
        if (k.ID != L"APIC" || !Readable(k)) continue;
        const FrameParts parts = SplitFrame(*LayoutOf(k.ID), ContentOf(k));
        const ByteView type = parts.Of(Part::Byte);
        const Text mime = BytesToText(parts.Of(Part::Latin1), kLatin1, true);
        if (mime == L"-->" || type.empty()) continue;  // a picture given by URL, or no picture at all
        Picture p;
        for (wchar_t ch : mime) p.MimeType += static_cast<char>(ch < 0x80 ? ch : '?');
        p.Type = type[0];
        p.Description = parts.Description();
        FillPictureBytes(p, k, parts, true);
        pictures.push_back(std::move(p));
    }
    return true;
}

}  // namespace mdlID3
