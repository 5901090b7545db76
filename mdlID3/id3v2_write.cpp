#include "id3v2_write.h"

#include <algorithm>
#include <array>

#include "id3v2_read.h"
#include "kept_frames.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

// The largest value a synchsafe size integer holds (28 bits).
constexpr int32_t kMaxSynchsafe = 0x0FFFFFFF;
// Block for moving the audio when the caller gives none.
constexpr int64_t kDefaultBlock = int64_t{1} << 20;

bool IsVersion24(int32_t version) { return version != 0; }

// Field frame contents, by the class of the identifier. e is the encoding byte; texts and
// the (always empty) description end with the terminator of the frame's encoding, a URL
// with one zero byte.
//   text              "T..." but TXXX   e, text
//   user-defined text TXXX              e, description, text
//   comment, lyrics   COMM, USLT        e, "eng", description, text
//   URL               "W..." but WXXX   url
//   user-defined URL  WXXX              e, description, url
struct ContentLayout {
    bool encodingByte;
    bool language;
    bool description;
    bool urlValue;  // single bytes whatever the characters
};
constexpr ContentLayout kTextLayout{true, false, false, false};
constexpr ContentLayout kUserTextLayout{true, false, true, false};
constexpr ContentLayout kCommentLayout{true, true, true, false};
constexpr ContentLayout kUrlLayout{false, false, false, true};
constexpr ContentLayout kUserUrlLayout{true, false, true, true};

// The classes are told apart in this order; nullptr for an identifier of none of them.
const ContentLayout* LayoutOf(const Text& id) {
    if (!id.empty() && id[0] == L'T') return id == L"TXXX" ? &kUserTextLayout : &kTextLayout;
    if (id == L"USLT" || id == L"COMM") return &kCommentLayout;
    if (!id.empty() && id[0] == L'W') return id == L"WXXX" ? &kUserUrlLayout : &kUrlLayout;
    return nullptr;
}

// Empty: no characters, or spaces only; any other white space is content.
bool IsEmptyValue(const Text& value) {
    return std::all_of(value.begin(), value.end(), [](wchar_t c) { return c == L' '; });
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The content of a field frame; empty when the field gives no frame.
std::vector<uint8_t> FieldContent(const Text& id, const Text& value, int32_t version) {
    const ContentLayout* layout = LayoutOf(id);
    if (!layout || IsEmptyValue(value)) return {};
    const int32_t enc = FieldEncoding(id, value, version);
    std::vector<uint8_t> out;
    if (layout->encodingByte) out.push_back(static_cast<uint8_t>(enc));
    if (layout->language) out.insert(out.end(), {'e', 'n', 'g'});
    if (layout->description) {
        Append(out, EncodeText(Text(), enc));  // UTF-16 strings, even empty ones, carry their BOM
        out.resize(out.size() + static_cast<size_t>(TerminatorSize(enc)), 0);
    }
    if (layout->urlValue) {
        Append(out, TextToBytes(value, 0, true));
    } else {
        Append(out, EncodeText(value, enc));
        out.resize(out.size() + static_cast<size_t>(TerminatorSize(enc)), 0);
    }
    return out;
}

// Writes bytes at dest[offset...]; the room is checked.
void Put(MutableBytes dest, size_t offset, ByteView bytes) {
    if (offset > dest.size() || bytes.size() > dest.size() - offset) throw std::out_of_range("frame past the tag buffer");
    std::copy(bytes.begin(), bytes.end(), dest.begin() + static_cast<std::ptrdiff_t>(offset));
}

MutableBytes Tail(MutableBytes dest, size_t offset) {
    if (offset > dest.size()) throw std::out_of_range("position past the tag buffer");
    return dest.subspan(offset);
}

// A size as the version writes it; a synchsafe field holds only 28 bits.
void PutSize(int32_t value, bool synchsafe, MutableBytes dest4) {
    if (synchsafe && value > kMaxSynchsafe) throw OverflowFault("size too large for a synchsafe integer");
    WriteSizeInt(value, synchsafe, dest4);
}

// Frame header: identifier (4 bytes, zero-filled), size, status flags, format flags.
std::array<uint8_t, 10> FrameHeader(const Text& id, int32_t size, uint8_t formatFlags, int32_t version) {
    std::array<uint8_t, 10> h{};
    TextToBytes(id, 4, MutableBytes(h.data(), 4), false);
    PutSize(size, IsVersion24(version), MutableBytes(h.data() + 4, 4));
    h[9] = formatFlags;
    return h;
}

// What stands between a kept frame's header and its stored content, and the format flags
// that announce it.
//   v2.3: flags %ijk00000 -- i compression (4-byte plain decompressed size), j encryption
//         (method byte); the fields in flag order.
//   v2.4: flags %0h00kmnp -- k compression, m encryption (method byte), p data length
//         indicator (4-byte synchsafe size of the plain data), which compression demands;
//         the fields in flag order, so the method byte comes before the indicator.
struct KeptPrefix {
    uint8_t flags = 0;
    std::vector<uint8_t> bytes;
};

KeptPrefix PrefixOf(const KeptFormat& f, int32_t version) {
    KeptPrefix p;
    std::array<uint8_t, 4> size{};
    if (!IsVersion24(version)) {
        if (f.Compressed) {
            p.flags |= 0x80;
            PutSize(f.DecompressedSize, false, size);
            p.bytes.insert(p.bytes.end(), size.begin(), size.end());
        }
        if (f.Encrypted) {
            p.flags |= 0x40;
            p.bytes.push_back(f.EncryptionMethod);
        }
        return p;
    }
    // An encrypted frame that came with an indicator keeps it; v2.3 has no place for one.
    const bool indicator = f.Compressed || (f.Encrypted && f.DecompressedSize > 0);
    if (f.Compressed) p.flags |= 0x08;
    if (f.Encrypted) {
        p.flags |= 0x04;
        p.bytes.push_back(f.EncryptionMethod);
    }
    if (indicator) {
        p.flags |= 0x01;
        PutSize(f.DecompressedSize, true, size);
        p.bytes.insert(p.bytes.end(), size.begin(), size.end());
    }
    return p;
}

bool InList(int32_t index) { return index >= 0 && index < KeptCount(); }

void CollectKeptFrames(const File& file) {
    ID3v2Tag working;  // what the parser stores here is not wanted
    int32_t offset = 0;
    while (offset != -1) {
        std::array<uint8_t, 3> signature{};
        file.ReadAt(offset, signature);
        if (BytesToText(ByteView(signature.data(), 3), kLatin1, true) != L"ID3") break;
        const int32_t next = ParseID3v2Tag(file, offset, working, true);
        if (next != -1 && next <= offset) break;  // a seek offset counts from the tag's end: never backwards
        offset = next;
    }
}

}  // namespace

int32_t FieldEncoding(const Text& id, const Text& value, int32_t version) {
    const ContentLayout* layout = LayoutOf(id);
    if (!layout || layout->urlValue || IsLatin1Safe(value)) return kLatin1;
    return IsVersion24(version) ? kUtf8 : kUtf16Bom;
}

int32_t FieldFrameSize(const Text& id, const Text& value, bool withHeader, int32_t version) {
    const std::vector<uint8_t> content = FieldContent(id, value, version);
    if (content.empty()) return 0;
    const int32_t n = Checked(static_cast<int64_t>(content.size()));
    return withHeader ? CheckedAdd(n, 10) : n;
}

int32_t EncodeFieldFrame(MutableBytes dest, const Text& id, const Text& value, int32_t version) {
    const std::vector<uint8_t> content = FieldContent(id, value, version);
    if (content.empty()) return 0;
    const int32_t size = Checked(static_cast<int64_t>(content.size()));
    const auto header = FrameHeader(id, size, 0, version);
    Put(dest, 0, ByteView(header.data(), header.size()));
    Put(dest, header.size(), content);
    return CheckedAdd(size, 10);
}

int32_t KeptFrameSize(int32_t index, int32_t version) {
    if (!InList(index)) return 0;
    const KeptFrame& k = KeptFrames[static_cast<size_t>(index)];
    const KeptPrefix prefix = PrefixOf(k.Format, version);
    return CheckedAdd(CheckedAdd(k.Size, static_cast<int64_t>(prefix.bytes.size())), 10);
}

int32_t EncodeKeptFrame(MutableBytes dest, int32_t index, int32_t version) {
    if (!InList(index)) return 0;
    KeptFrame& k = KeptFrames[static_cast<size_t>(index)];
    if (IsVersion24(version)) {
        // The list holds v2.3 names; these two frames have other names in v2.4.
        if (k.ID == L"TORY") k.ID = L"TDOR";
        else if (k.ID == L"IPLS") k.ID = L"TIPL";
    }
    const KeptPrefix prefix = PrefixOf(k.Format, version);
    const int32_t size = CheckedAdd(k.Size, static_cast<int64_t>(prefix.bytes.size()));
    const auto header = FrameHeader(k.ID, size, prefix.flags, version);
    Put(dest, 0, ByteView(header.data(), header.size()));
    Put(dest, 10, prefix.bytes);
    Put(dest, 10 + prefix.bytes.size(), ByteView(k.Data).sub(0, static_cast<size_t>(k.Size)));
    return CheckedAdd(size, 10);
}

int32_t NewTagSize(int32_t contentTotal, int32_t oldSize) {
    if (contentTotal <= oldSize) return oldSize;
    const int32_t q = contentTotal / 2048;
    const int32_t r = contentTotal - 2048 * q;
    return CheckedAdd(CheckedMul(2048, r < 1024 ? int64_t{q} + 1 : int64_t{q} + 2), 10);
}

std::vector<uint8_t> BuildTag(const ID3v2Tag& record, int32_t version, int32_t oldSize) {
    const bool v24 = IsVersion24(version);
    ID3v2Tag rec = record;
    rec.Genre = EncodeGenre(rec.Genre);

    // Year is enumerated twice; each version writes it under its own name. A written year
    // also replaces an old frame of the other name: kept frames follow the written ones and
    // the later year frame wins on reading, so keeping it would bring the old year back.
    const Text skipped = v24 ? L"TYER" : L"TDRC";
    struct Field {
        Text id, value;
    };
    std::vector<Field> fields;
    std::vector<Text> written;
    int32_t total = 10;
    for (int32_t i = 0;; ++i) {
        Field f;
        GetV2Field(i, rec, f.id, f.value);
        if (f.id.empty()) break;
        if (f.id == skipped) {
            if (!IsEmptyValue(f.value)) written.push_back(f.id);
            continue;
        }
        total = CheckedAdd(total, FieldFrameSize(f.id, f.value, true, version));
        if (!IsEmptyValue(f.value)) written.push_back(f.id);
        fields.push_back(std::move(f));
    }
    // A kept frame gives way to a written field frame by identifier alone, whatever its
    // description or language.
    std::vector<bool> kept(static_cast<size_t>(KeptCount()));
    for (int32_t i = 0; i < KeptCount(); ++i) {
        const Text& id = KeptFrames[static_cast<size_t>(i)].ID;
        kept[static_cast<size_t>(i)] = std::find(written.begin(), written.end(), id) == written.end();
        if (kept[static_cast<size_t>(i)]) total = CheckedAdd(total, KeptFrameSize(i, version));
    }

    const int32_t newSize = NewTagSize(total, oldSize);
    std::vector<uint8_t> tag(static_cast<size_t>(newSize), 0);
    const MutableBytes buffer(tag);
    // Header: "ID3", major version, revision 0, no flags, synchsafe size of what follows.
    const std::array<uint8_t, 6> head{'I', 'D', '3', static_cast<uint8_t>(v24 ? 4 : 3), 0, 0};
    Put(buffer, 0, ByteView(head.data(), head.size()));
    PutSize(newSize - 10, true, buffer.subspan(6, 4));
    size_t pos = 10;
    for (const Field& f : fields) pos += static_cast<size_t>(EncodeFieldFrame(Tail(buffer, pos), f.id, f.value, version));
    for (int32_t i = 0; i < KeptCount(); ++i)
        if (kept[static_cast<size_t>(i)]) pos += static_cast<size_t>(EncodeKeptFrame(Tail(buffer, pos), i, version));
    return tag;  // the rest is padding
}

bool ComposeTag(const File& file, int32_t oldSize, const ID3v2Tag& record, int32_t version, bool clearOld,
                const WriteOptions& options, std::vector<uint8_t>& tag, Report& report) {
    (void)options;  // RemovedFields: not yet
    KeptFrames.clear();
    if (oldSize != 0 && !clearOld) {
        CollectKeptFrames(file);
        // A frame lost to a failed read would be dropped from the file for good.
        if (file.HadReadError()) {
            report = {Status::IOError, 0};
            return false;
        }
    }
    tag = BuildTag(record, version, oldSize);
    return true;
}

}  // namespace mdlID3
