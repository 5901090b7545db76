#include "tag_location.h"

// Where the ID3v2 tags of a file stand: at its start, along seek frames, and appended at
// its end in front of an ID3v1 tag.
#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "id3v2_read.h"
#include "tag_location.h"
#include "primitives.h"

namespace mdlID3 {

namespace {

bool HasSignature(const File& file, int64_t offset, const wchar_t* signature) {
    std::array<uint8_t, 3> bytes{};
    ReadOrFault(file, offset, bytes);
    return BytesToText(ByteView(bytes.data(), bytes.size()), kLatin1, true) == signature;
}

}  // namespace

int32_t LeadingTagSize(const File& file, int32_t offset) {
    std::array<uint8_t, 10> header{};
    file.ReadAt(offset, header);  // bytes past the end read as zero: no signature
    if (BytesToText(ByteView(header.data(), 3), kLatin1, true) != L"ID3") return 0;
    int32_t n = CheckedAdd(ReadSizeInt(ByteView(header.data() + 6, 4), true), 10);
    if (header[3] >= 4 && (header[5] & 0x10) != 0) n = CheckedAdd(n, 10);  // v2.4 footer
    return n;
}

int32_t LeadingTagsEnd(const File& file, int32_t firstEnd, int32_t size) {
    // More tags in a row than this is no real file's layout; the bound keeps a file of
    // nothing but tag headers cheap.
    constexpr int32_t kMostTags = 16;
    int32_t end = firstEnd;
    for (int32_t tags = 1; tags < kMostTags && end < size; ++tags) {
        const int32_t n = LeadingTagSize(file, end);
        if (n == 0 || n > size - end) break;
        end += n;
    }
    return end;
}

Collected CollectLeadingTags(const File& file, std::vector<KeptFrame>& into, bool heads) {
    Collected c;
    for (int32_t offset = 0; offset != -1 && HasSignature(file, offset, L"ID3");) {
        TagOutcome outcome;
        const int32_t next = CollectTag(file, offset, into, outcome, heads);
        if (!c.found) c.damaged = outcome.read && outcome.frames == 0 && outcome.nonZero;
        c.found = true;
        if (next != -1 && next <= offset) break;  // a seek offset counts from the tag's end: never backwards
        offset = next;
    }
    return c;
}

TrailingTag FindAppendedTag(const File& file) {
    const int64_t n = file.Size();
    if (n < 0) throw ReadFault("cannot take the size of the file");
    int64_t e = n - 10;
    if (n >= 128 && HasSignature(file, n - 128, L"TAG")) e = n - 138;
    e = std::max<int64_t>(e, 0);
    std::array<uint8_t, 10> footer{};
    ReadOrFault(file, e, footer);
    if (BytesToText(ByteView(footer.data(), 3), kLatin1, true) != L"3DI") return {};
    const int32_t start = CheckedSub(CheckedSub(e, ReadSizeInt(ByteView(footer.data() + 6, 4), true)), 10);
    if (start < 0) return {};
    // A footer is a copy of the header: a tag whose header says the same is one a save may
    // take out of the file. Readers look for none.
    std::array<uint8_t, 10> header{};
    ReadOrFault(file, start, header);
    const bool whole = BytesToText(ByteView(header.data(), 3), kLatin1, true) == L"ID3" &&
                       std::equal(header.begin() + 3, header.end(), footer.begin() + 3);
    return {start, CheckedAdd(e, 10), whole};
}

TrailingTag AppendedTagOrNone(const File& file) {
    try {
        return FindAppendedTag(file);
    } catch (const ReadFault&) {
        throw;
    } catch (const Fault&) {
        return {};  // a footer whose size no tag can have names no tag to carry over
    }
}

TrailingTag JoinAppendedTag(const File& file, int32_t leadEnd, std::vector<KeptFrame>& into, bool join) {
    const TrailingTag appended = AppendedTagOrNone(file);
    // A footer found at the end may be the leading tag's own.
    if (!appended.whole || appended.start < leadEnd) return {};
    if (!join) return appended;
    std::vector<KeptFrame> frames;
    TagOutcome outcome;
    try {
        CollectTag(file, appended.start, frames, outcome);
    } catch (const ReadFault&) {
        throw;
    } catch (const Fault&) {
        return {};
    }
    if (outcome.frames == 0 && outcome.nonZero) return {};
    std::erase_if(frames, [&](const KeptFrame& k) {
        return IsStandIn(k) || std::any_of(into.begin(), into.end(), [&](const KeptFrame& held) { return held.Key == k.Key; });
    });
    for (KeptFrame& k : frames) k.Fills = -1;
    into.insert(into.begin(), std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
    return appended;
}

bool ReadID3v2From(const File& file, ID3v2Tag& record) {
    bool found = false;

    // Tags at the start, each naming the next through a seek frame. A seek offset counts
    // from the end of its tag, so the chain only moves forward.
    for (int32_t p = 0; p != -1 && HasSignature(file, p, L"ID3");) {
        found = true;
        p = ParseID3v2Tag(file, p, record);
    }

    // A tag appended at the end, found through its footer, in front of an ID3v1 tag if any.
    if (!found) {
        const TrailingTag appended = FindAppendedTag(file);
        if (appended.start >= 0) {
            found = true;
            ParseID3v2Tag(file, appended.start, record);  // no chain is followed from here
        }
    }
    return found;
}

FileFrames CollectFileTags(const File& file, std::vector<KeptFrame>& into, bool heads) {
    FileFrames f;
    std::array<uint8_t, 4> head{};
    ReadOrFault(file, 0, head);
    const Collected leading = CollectLeadingTags(file, into, heads);
    if (leading.found) {
        f.found = true;
        f.damaged = leading.damaged;
        f.major = head[3];
        return f;
    }
    f.appended = AppendedTagOrNone(file);
    if (f.appended.start < 0) return f;
    ReadOrFault(file, f.appended.start, head);
    TagOutcome outcome;
    CollectTag(file, f.appended.start, into, outcome, heads);
    f.found = true;
    f.damaged = outcome.read && outcome.frames == 0 && outcome.nonZero;
    f.major = head[3];
    return f;
}

bool ReadID3v2(const std::filesystem::path& path, ID3v2Tag& record) {
    const std::optional<File> file = File::OpenRead(path);
    return file && ReadID3v2From(*file, record);
}

}  // namespace mdlID3
