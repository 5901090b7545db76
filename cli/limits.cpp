#include "limits.h"

#include "mdlID3/mdlID3.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tavrintag {
namespace {

enum class Encoding { Latin1, Utf16, Utf8 };

// The bytes a string's characters take in each encoding, without byte order mark or
// terminator.
struct Measure {
    uint64_t characters = 0, utf8 = 0, utf16 = 0;
    bool latin1 = true;  // ID3v2's Latin-1 is ISO-8859-1 without the C1 controls
};

void Count(Measure& m, uint32_t cp) {
    ++m.characters;
    m.utf8 += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    m.utf16 += cp > 0xFFFF ? 4 : 2;
    m.latin1 = m.latin1 && (cp <= 0x7F || (cp >= 0xA0 && cp <= 0xFF));
}

Measure Measured(const Text& text) {
    Measure m;
    for (const wchar_t c : text) Count(m, static_cast<uint32_t>(c));
    return m;
}

// Exact for UTF-8; a byte outside a sequence counts as the smallest character there is, so
// that the measure never exceeds what the decoded text takes.
Measure MeasuredUtf8(const std::string& bytes) {
    Measure m;
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<uint8_t>(bytes[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        bool whole = length != 0 && length <= bytes.size() - i;
        for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<uint8_t>(bytes[i + k]) & 0xC0) == 0x80;
        if (!whole) {
            ++m.characters, ++m.utf8, m.utf16 += 2;
            ++i;
            continue;
        }
        uint32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
        Count(m, cp);
        i += length;
    }
    return m;
}

uint64_t CharacterBytes(const Measure& m, Encoding encoding) {
    return encoding == Encoding::Latin1 ? m.characters : encoding == Encoding::Utf16 ? m.utf16 : m.utf8;
}

// ID3v2.3 writes UTF-16 with a byte order mark; every string ends with a terminator of one
// character.
uint64_t Framing(Encoding encoding) { return encoding == Encoding::Utf16 ? 2 + 2 : 1; }
uint64_t CharacterSize(Encoding encoding) { return encoding == Encoding::Utf16 ? 2 : 1; }

uint64_t StringSize(const Measure& m, Encoding encoding) { return CharacterBytes(m, encoding) + Framing(encoding); }

// A list is one string in ID3v2.3 (joined with "/") and strings ended by a zero in 2.4:
// either way its characters, one separator between two values, and one terminator.
uint64_t ListSize(std::span<const Measure> values, Encoding encoding) {
    if (values.empty()) return 0;
    uint64_t bytes = (values.size() - 1) * CharacterSize(encoding) + Framing(encoding);
    for (const Measure& v : values) bytes += CharacterBytes(v, encoding);
    return bytes;
}

Encoding EncodingOf(bool latin1, int version) {
    return latin1 ? Encoding::Latin1 : version == 0 ? Encoding::Utf16 : Encoding::Utf8;
}

std::string VersionName(int version) { return version == 0 ? "ID3v2.3" : "ID3v2.4"; }

std::string Limit() { return "more than an ID3v2 frame can hold (" + std::to_string(kMostFrameContent) + " bytes)"; }

}  // namespace

std::vector<int> VersionsWritten(int asked) {
    if (asked >= 0) return {asked};
    return {0, 1};
}

namespace {

uint64_t ContentSize(const Text& key, std::span<const Measure> values, int version) {
    const Text id = IdOf(key);
    const size_t colon = key.find(L':');
    Text description = colon == Text::npos ? Text() : key.substr(colon + 1);
    const bool languaged = id == L"COMM" || id == L"USLT";
    if (languaged) description = description.substr(0, description.rfind(L':'));
    const Measure described = Measured(description);
    // An owner's frame: the owner in Latin-1, a zero, then the value's bytes as given.
    if (id == L"UFID" || id == L"PRIV") {
        uint64_t data = 0;
        for (const Measure& v : values) data += v.utf8;
        return described.characters + 1 + data;
    }
    // A link is single bytes whatever the encoding byte says; only WXXX has one.
    if (id[0] == L'W' && id != L"WXXX") return ListSize(values, Encoding::Latin1);
    const bool latin1 = described.latin1 && (id == L"WXXX" || std::all_of(values.begin(), values.end(), [](const Measure& v) { return v.latin1; }));
    const Encoding encoding = EncodingOf(latin1, version);
    const bool hasDescription = id == L"TXXX" || id == L"WXXX" || languaged;
    return 1 + (languaged ? 3 : 0) + (hasDescription ? StringSize(described, encoding) : 0) +
           ListSize(values, id == L"WXXX" ? Encoding::Latin1 : encoding);
}

std::string TooLarge(const Key& key, std::span<const Measure> values, std::span<const int> versions) {
    for (const int version : versions)
        if (const uint64_t size = ContentSize(key.key, values, version); size > kMostFrameContent)
            return key.given + ": the value takes " + std::to_string(size) + " bytes in " + VersionName(version) + ", " + Limit();
    return {};
}

}  // namespace

uint64_t ContentSize(const Text& key, const std::vector<Text>& values, int version) {
    std::vector<Measure> measures;
    for (const Text& v : values) measures.push_back(Measured(v));
    return ContentSize(key, measures, version);
}

uint64_t PictureContentSize(const mdlID3::Picture& picture, int version) {
    const Measure described = Measured(picture.Description);
    return 1 + picture.MimeType.size() + 1 + 1 + StringSize(described, EncodingOf(described.latin1, version)) + picture.Data.size();
}

std::string TooLargeForFrame(const Key& key, const std::vector<Text>& values, std::span<const int> versions) {
    std::vector<Measure> measures;
    for (const Text& v : values) measures.push_back(Measured(v));
    return TooLarge(key, measures, versions);
}

std::string TooLargeForFrame(const Key& key, const std::string& utf8, std::span<const int> versions) {
    const Measure measure = MeasuredUtf8(utf8);
    return TooLarge(key, std::span<const Measure>(&measure, 1), versions);
}

std::string PictureTooLarge(const mdlID3::Picture& picture, std::span<const int> versions) {
    for (const int version : versions)
        if (const uint64_t size = PictureContentSize(picture, version); size > kMostFrameContent)
            return "the picture takes " + std::to_string(size) + " bytes in " + VersionName(version) + ", " + Limit();
    return {};
}

namespace {

std::string Lowered(int error) {
    std::string s = std::strerror(error);
    if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
    return s;
}

ReadResult ReadDescriptor(int fd, const std::string& name, uint64_t limit, std::string& out, std::string& why) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = name + ": " + Lowered(errno);
        return ReadResult::Failed;
    }
    if (S_ISDIR(st.st_mode)) {
        why = name + ": is a folder";
        return ReadResult::Failed;
    }
    if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) {
        why = name + " holds " + std::to_string(st.st_size) + " bytes, " + Limit();
        return ReadResult::TooLarge;
    }
    out.clear();
    if (S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
    // One byte past the limit tells a stream that is too long from one that just fits.
    char buffer[1 << 16];
    while (out.size() <= limit) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, limit + 1 - out.size()));
        const ssize_t got = ::read(fd, buffer, want);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            why = name + ": " + Lowered(errno);
            return ReadResult::Failed;
        }
        if (got == 0) return ReadResult::Read;
        // Grown by hand: the string's own doubling would reach past the limit.
        if (out.capacity() - out.size() < static_cast<size_t>(got))
            out.reserve(static_cast<size_t>(std::min<uint64_t>(limit + 1, std::max<uint64_t>(2 * out.capacity(), sizeof buffer))));
        out.append(buffer, static_cast<size_t>(got));
    }
    out.clear();
    out.shrink_to_fit();
    why = name + " gives " + Limit();
    return ReadResult::TooLarge;
}

}  // namespace

ReadResult ReadAtMost(const std::string& name, uint64_t limit, std::string& out, std::string& why) {
    if (name == "-") return ReadDescriptor(STDIN_FILENO, "standard input", limit, out, why);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = name + ": " + Lowered(errno);
        return ReadResult::Failed;
    }
    const ReadResult result = ReadDescriptor(fd, name, limit, out, why);
    ::close(fd);
    return result;
}

}  // namespace tavrintag
