// The files the benchmarks work on, generated here so that nothing large is committed: an
// MPEG-1 layer III frame stream whose first frame holds a Xing header, behind ID3v2.3 tags
// of the shapes that taggers and rippers leave (text frames, replay gain and catalogue
// identifiers, private frames, a cover picture), with an ID3v1 tag at the end.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "mdlID3/mdlID3.h"

namespace benchinputs {

using Bytes = std::vector<uint8_t>;

constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * 1024;

// Seeded, so every run works on the same bytes.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {  // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    void Fill(uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(Next());
    }

private:
    uint64_t state_;
};

inline void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void Append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

inline Bytes Synchsafe(uint32_t v) {
    return {uint8_t((v >> 21) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t(v & 0x7F)};
}
inline Bytes Plain32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// ---- ID3v2.3 -----------------------------------------------------------------------------

// Frame: identifier, plain size, status and format flags (none), content.
inline Bytes Frame(const std::string& id, const Bytes& content) {
    Bytes f(id.begin(), id.end());
    Append(f, Plain32(static_cast<uint32_t>(content.size())));
    f.insert(f.end(), {0, 0});
    Append(f, content);
    return f;
}
// Text frame, encoding 0: e, text.
inline Bytes TextFrame(const std::string& id, const std::string& text) {
    Bytes c = {0};
    Append(c, text);
    return Frame(id, c);
}
// TXXX: e, description, 0, value.
inline Bytes UserText(const std::string& description, const std::string& value) {
    Bytes c = {0};
    Append(c, description);
    c.push_back(0);
    Append(c, value);
    return Frame("TXXX", c);
}
// COMM and USLT: e, language, description, 0, text.
inline Bytes LanguageText(const std::string& id, const std::string& language, const std::string& description,
                          const std::string& text) {
    Bytes c = {0};
    Append(c, language);
    Append(c, description);
    c.push_back(0);
    Append(c, text);
    return Frame(id, c);
}
// PRIV and UFID: owner, 0, data.
inline Bytes OwnedData(const std::string& id, const std::string& owner, const Bytes& data) {
    Bytes c(owner.begin(), owner.end());
    c.push_back(0);
    Append(c, data);
    return Frame(id, c);
}
// APIC: e, MIME type, 0, picture type (3: front cover), description, 0, image. The image
// is a JPEG stream start followed by seeded bytes, as incompressible as a real one.
inline Bytes Picture(size_t imageBytes) {
    Bytes c = {0};
    Append(c, std::string("image/jpeg"));
    c.insert(c.end(), {0, 3, 0});
    Bytes image = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    const size_t head = image.size();
    image.resize(std::max(imageBytes, head));
    Random(7).Fill(image.data() + head, image.size() - head);
    Append(c, image);
    return Frame("APIC", c);
}

// Tag header: "ID3", 3, 0, flags, synchsafe size; then the frames and zero padding.
inline Bytes Tag(const std::vector<Bytes>& frames, size_t padding, uint8_t flags = 0) {
    Bytes body;
    for (const Bytes& f : frames) Append(body, f);
    body.resize(body.size() + padding, 0);
    Bytes tag = {'I', 'D', '3', 3, 0, flags};
    Append(tag, Synchsafe(static_cast<uint32_t>(body.size())));
    Append(tag, body);
    return tag;
}
// A tag of exactly total bytes, header included: the frames and as much padding as fills it.
inline Bytes TagOfSize(const std::vector<Bytes>& frames, size_t total) {
    size_t used = 10;
    for (const Bytes& f : frames) used += f.size();
    if (used > total) throw std::logic_error("frames larger than the tag");
    return Tag(frames, total - used);
}

// What a ripper and a tagger leave in a typical file, about 1.4 KB of frames.
struct Fields {
    std::string title = "Evening Lights Over the Harbour";
    std::string artist = "The Northern Quartet";
    std::string album = "Songs for a Long Journey";
    std::string year = "2019";
    std::string genre = "(17)Rock";
    std::string comment = "Recorded live at the harbour hall, second night of the autumn tour; remastered from the desk tapes.";
    std::string track = "3/12";
};

inline std::vector<Bytes> TypicalFrames(const Fields& f = {}) {
    const std::string lyrics =
        "First verse of the song, a line of words that runs across the page\n"
        "and a second line that answers it, then the chorus comes around again\n"
        "with the harbour lights, the evening tide, and the long road home.\n";
    std::vector<Bytes> frames = {
        TextFrame("TIT2", f.title), TextFrame("TPE1", f.artist), TextFrame("TALB", f.album),
        TextFrame("TPE2", f.artist), TextFrame("TCOM", "A. Composer; B. Lyricist"), TextFrame("TYER", f.year),
        TextFrame("TCON", f.genre), TextFrame("TRCK", f.track), TextFrame("TPOS", "1/2"),
        TextFrame("TPUB", "Harbour Records"), TextFrame("TCOP", "2019 Harbour Records"), TextFrame("TLEN", "245000"),
        TextFrame("TENC", "LAME 3.100"), TextFrame("TSSE", "LAME 3.100 -V 2"),
        LanguageText("COMM", "eng", "", f.comment),
        UserText("REPLAYGAIN_TRACK_GAIN", "-6.54 dB"), UserText("REPLAYGAIN_TRACK_PEAK", "0.988312"),
        UserText("REPLAYGAIN_ALBUM_GAIN", "-6.12 dB"), UserText("REPLAYGAIN_ALBUM_PEAK", "0.999969"),
        UserText("MusicBrainz Album Id", "8f1c1b6e-3d2a-4b7e-9c55-0a6d2f4e7b13"),
        UserText("MusicBrainz Artist Id", "2b4e7a90-51cd-4f3e-8a1b-7c9d0e2f6a48"),
        UserText("MusicBrainz Release Track Id", "c3d9e8f1-7a2b-4c6d-9e0f-1a2b3c4d5e6f"),
        OwnedData("UFID", "http://musicbrainz.org", Bytes(36, '7')),
        OwnedData("PRIV", "WM/MediaClassPrimaryID", Bytes(16, 0xBC)),
        OwnedData("PRIV", "WM/MediaClassSecondaryID", Bytes(16, 0x00)),
        OwnedData("PRIV", "WM/WMCollectionID", Bytes(16, 0x5A)),
        LanguageText("USLT", "eng", "", lyrics + lyrics + lyrics),
    };
    return frames;
}

// The record a reader of those frames holds, with the fields the window shows.
inline mdlID3::ID3v2Tag RecordOf(const Fields& f = {}) {
    auto wide = [](const std::string& s) { return mdlID3::Text(s.begin(), s.end()); };
    mdlID3::ID3v2Tag r;
    r.Title = wide(f.title);
    r.Artist = wide(f.artist);
    r.Album = wide(f.album);
    r.Year = wide(f.year);
    r.Genre = L"Rock";
    r.Comment = wide(f.comment);
    r.Track = wide(f.track);
    r.Band = wide(f.artist);
    r.Composer = L"A. Composer; B. Lyricist";
    r.PartOfSet = L"1/2";
    r.Publisher = L"Harbour Records";
    r.Copyright = L"2019 Harbour Records";
    r.Length = L"245000";
    r.Encoder = L"LAME 3.100";
    r.EncodingSettings = L"LAME 3.100 -V 2";
    return r;
}

// Two kilobytes of lyrics that a user pastes in: the edit that makes a tight tag grow.
inline mdlID3::Text PastedLyrics() {
    mdlID3::Text line = L"A line of the lyrics that the user pasted into the tag before saving it again.\r\n";
    mdlID3::Text all;
    while (all.size() < 2048) all += line;
    return all;
}

// 2,000 small frames, about 1 MB: the custom fields, comments, private data and links that
// library managers pile up, each a few hundred bytes.
inline Bytes TagOfSmallFrames(int32_t count, size_t total) {
    std::vector<Bytes> frames;
    Random random(11);
    auto words = [&random](size_t n) {
        static const char* kWords[] = {"harbour", "evening", "lights", "journey", "quartet", "north", "tide", "road"};
        std::string s;
        while (s.size() < n) {
            s += kWords[random.Next() % 8];
            s += ' ';
        }
        s.resize(n);
        return s;
    };
    const size_t each = total / static_cast<size_t>(count) - 10;  // frame header is 10 bytes
    for (int32_t i = 0; i < count; ++i) {
        const std::string key = "field " + std::to_string(i);
        switch (i % 10) {
            case 0: case 1: case 2: case 3:
                frames.push_back(UserText(key, words(each - key.size() - 2)));
                break;
            case 4: case 5:
                frames.push_back(LanguageText("COMM", "eng", key, words(each - key.size() - 5)));
                break;
            case 6: case 7: {
                Bytes data(each - key.size() - 1);
                random.Fill(data.data(), data.size());
                frames.push_back(OwnedData("PRIV", key, data));
                break;
            }
            case 8: {
                Bytes c = {0};
                Append(c, key);
                c.push_back(0);
                Append(c, "http://example.org/" + words(each - key.size() - 21));
                frames.push_back(Frame("WXXX", c));
                break;
            }
            default:
                frames.push_back(TextFrame("TIT3", words(each - 1)));
                break;
        }
    }
    return TagOfSize(frames, total);
}

// The standard unsynchronisation scheme: a zero after every FF that is followed by a byte
// of 0xE0 or more or by a zero, and after a last FF.
inline Bytes Unsynchronise(const Bytes& data) {
    Bytes out;
    out.reserve(data.size() + data.size() / 64);
    for (size_t i = 0; i < data.size(); ++i) {
        out.push_back(data[i]);
        if (data[i] == 0xFF && (i + 1 == data.size() || data[i + 1] >= 0xE0 || data[i + 1] == 0)) out.push_back(0);
    }
    return out;
}

// A whole-tag-unsynchronised tag of about total bytes: the typical frames and a picture
// that fills it, the frame data unsynchronised, the header's flag 0x80 set.
inline Bytes UnsynchronisedTag(size_t total) {
    std::vector<Bytes> frames = TypicalFrames();
    size_t used = 10;
    for (const Bytes& f : frames) used += f.size();
    // Unsynchronisation adds about one byte in 200 to random data; aim below the total.
    frames.push_back(Picture((total - used) * 199 / 200 - 64));
    Bytes body;
    for (const Bytes& f : frames) Append(body, f);
    body = Unsynchronise(body);
    body.resize(std::max(body.size(), total - 10), 0);
    Bytes tag = {'I', 'D', '3', 3, 0, 0x80};
    Append(tag, Synchsafe(static_cast<uint32_t>(body.size())));
    Append(tag, body);
    return tag;
}

// ---- ID3v1 -------------------------------------------------------------------------------

inline Bytes V1Block(const Fields& f = {}) {
    Bytes b(128, 0);
    auto put = [&b](size_t at, size_t width, const std::string& s) {
        std::copy_n(s.begin(), std::min(width, s.size()), b.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(0, 3, "TAG");
    put(3, 30, f.title);
    put(33, 30, f.artist);
    put(63, 30, f.album);
    put(93, 4, f.year);
    put(97, 28, "Recorded live");
    b[126] = 3;   // ID3v1.1 track
    b[127] = 17;  // Rock
    return b;
}

// ---- MPEG audio --------------------------------------------------------------------------

// MPEG-1 layer III, 128 kbit/s, 44100 Hz, joint stereo, original: FF FB 90 64, 417 bytes
// a frame without padding.
constexpr size_t kFrameSize = 417;
constexpr uint8_t kFrameHeader[4] = {0xFF, 0xFB, 0x90, 0x64};
// MPEG-1 stereo side information is 32 bytes; the Xing header follows it.
constexpr size_t kXingOffset = 4 + 32;

// The first frame of frameCount: a Xing header with frame count, byte count, a 100-entry
// seek table and a quality figure, as LAME writes it.
inline Bytes XingFrame(uint32_t frameCount) {
    Bytes f(kFrameSize, 0);
    std::copy_n(kFrameHeader, 4, f.begin());
    Bytes xing = {'X', 'i', 'n', 'g', 0, 0, 0, 0x0F};
    Append(xing, Plain32(frameCount));
    Append(xing, Plain32(static_cast<uint32_t>(frameCount * kFrameSize)));
    for (int i = 0; i < 100; ++i) xing.push_back(static_cast<uint8_t>(i * 256 / 100));
    Append(xing, Plain32(57));
    std::copy(xing.begin(), xing.end(), f.begin() + kXingOffset);
    return f;
}

// Writes head, then frames that fill audioBytes, then tail, straight to the file in blocks
// of about a megabyte, so that a 100 MB input never sits in memory.
inline void WriteMp3(const std::filesystem::path& path, const Bytes& head, int64_t audioBytes, const Bytes& tail) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path.string());
    auto put = [&](const uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w <= 0) throw std::runtime_error("cannot write " + path.string());
            p += w, n -= static_cast<size_t>(w);
        }
    };
    put(head.data(), head.size());
    const uint32_t frames = static_cast<uint32_t>(audioBytes / static_cast<int64_t>(kFrameSize));
    constexpr uint32_t kPerBlock = 2514;  // about a megabyte of frames
    Bytes block(kPerBlock * kFrameSize);
    Random random(3);
    random.Fill(block.data(), block.size());
    for (size_t i = 0; i < block.size(); i += kFrameSize) std::copy_n(kFrameHeader, 4, block.begin() + static_cast<std::ptrdiff_t>(i));
    const Bytes first = XingFrame(frames);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(kPerBlock, frames - done);
        if (done == 0) std::copy(first.begin(), first.end(), block.begin());
        put(block.data(), n * kFrameSize);
        if (done == 0) std::copy_n(block.begin() + kFrameSize, kFrameSize, block.begin());  // plain frame again
        done += n;
    }
    // Whatever the whole frames leave of audioBytes is the start of one more frame.
    const size_t rest = static_cast<size_t>(audioBytes - int64_t{frames} * static_cast<int64_t>(kFrameSize));
    put(block.data() + kFrameSize, rest);
    put(tail.data(), tail.size());
    if (::fsync(fd) != 0 || ::close(fd) != 0) throw std::runtime_error("cannot flush " + path.string());
}

// A file of total bytes: head, audio, ID3v1 tag.
inline void WriteMp3OfSize(const std::filesystem::path& path, const Bytes& head, int64_t total) {
    const Bytes v1 = V1Block();
    WriteMp3(path, head, total - static_cast<int64_t>(head.size()) - static_cast<int64_t>(v1.size()), v1);
}

}  // namespace benchinputs
