// Every frame of a file's ID3v2 tags, and the pictures among them.
#include <algorithm>
#include <array>
#include <utility>

#include "id3v2_read.h"
#include "kept_frames.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

// The frames of every tag at the start of the file, through the collecting walk. The kept
// list is the walk's; whatever a save left in it is put back afterwards.
bool CollectFrames(const std::filesystem::path& path, std::vector<KeptFrame>& out) {
    const std::optional<File> file = File::OpenRead(path);
    if (!file) return false;
    std::vector<KeptFrame> saved = std::exchange(KeptFrames, {});
    bool found = false;
    try {
        ID3v2Tag working;
        for (int32_t offset = 0; offset != -1;) {
            std::array<uint8_t, 3> signature{};
            file->ReadAt(offset, signature);
            if (BytesToText(ByteView(signature.data(), 3), kLatin1, true) != L"ID3") break;
            found = true;
            const int32_t next = ParseID3v2Tag(*file, offset, working, true);
            if (next != -1 && next <= offset) break;
            offset = next;
        }
    } catch (...) {
        KeptFrames = std::move(saved);
        throw;
    }
    out = std::exchange(KeptFrames, std::move(saved));
    return found;
}

Text Terminated(ByteView bytes, int32_t encoding, size_t& at) {
    const ByteView rest = bytes.from(at);
    const size_t n = TerminatedLength(rest, encoding);
    at += n;
    return BytesToText(rest.first(n), encoding, true);
}

bool IsModelled(const Text& id) {
    Text fieldID, value;
    ID3v2Tag none;
    for (int32_t i = 0;; ++i) {
        GetV2Field(i, none, fieldID, value);
        if (fieldID.empty()) return false;
        if (fieldID == id && id != L"TDOR" && id != L"TIPL") return true;
    }
}

}  // namespace

bool ReadID3v2Frames(const std::filesystem::path& path, std::vector<ID3v2Frame>& frames) {
    frames.clear();
    std::vector<KeptFrame> kept;
    if (!CollectFrames(path, kept)) return false;
    for (const KeptFrame& k : kept) {
        ID3v2Frame f;
        f.ID = k.ID;
        f.Size = k.Size;
        f.Modelled = IsModelled(k.ID);
        const ByteView c = ByteView(k.Data).first(static_cast<size_t>(k.Size));
        if (!k.Format.Compressed && !k.Format.Encrypted && !c.empty()) {
            size_t at = 1;
            const int32_t e = c[0];
            if (k.ID == L"TXXX" || k.ID == L"WXXX") {
                f.Description = Terminated(c, e, at);
            } else if ((k.ID == L"COMM" || k.ID == L"USLT") && c.size() >= 4) {
                f.Language = BytesToText(c.sub(1, 3), kLatin1, true);
                at = 4;
                f.Description = Terminated(c, e, at);
            } else if (k.ID == L"APIC") {
                Terminated(c, kLatin1, at);
                ++at;  // picture type
                f.Description = Terminated(c, e, at);
            } else if (k.ID == L"GEOB") {
                Terminated(c, kLatin1, at);
                Terminated(c, e, at);
                f.Description = Terminated(c, e, at);
            } else if (k.ID == L"UFID" || k.ID == L"PRIV") {
                at = 0;
                f.Description = Terminated(c, kLatin1, at);
            }
        }
        frames.push_back(std::move(f));
    }
    return true;
}

bool ReadPictures(const std::filesystem::path& path, std::vector<Picture>& pictures) {
    pictures.clear();
    std::vector<KeptFrame> kept;
    if (!CollectFrames(path, kept)) return false;
    for (const KeptFrame& k : kept) {
        if (k.ID != L"APIC" || k.Format.Compressed || k.Format.Encrypted) continue;
        const ByteView c = ByteView(k.Data).first(static_cast<size_t>(k.Size));
        if (c.size() < 3) continue;
        const int32_t e = c[0];
        size_t at = 1;
        const Text mime = Terminated(c, kLatin1, at);
        if (mime == L"-->" || at >= c.size()) continue;
        Picture p;
        for (wchar_t ch : mime) p.MimeType += static_cast<char>(ch < 0x80 ? ch : '?');
        p.Type = c[at++];
        p.Description = Terminated(c, e, at);
        const ByteView data = c.from(at);
        p.Data.assign(data.begin(), data.end());
        pictures.push_back(std::move(p));
    }
    return true;
}

}  // namespace mdlID3
