// Builders for small tag and audio fixtures. A test builds exactly the bytes that show its
// point, then changes the one byte the point is about.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test_util.h"

namespace builders {

using testutil::Bytes;

// Four-byte big-endian integer, seven bits a byte (synchsafe) or eight (plain).
inline Bytes Synchsafe(uint32_t v) {
    return {uint8_t((v >> 21) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t(v & 0x7F)};
}
inline Bytes Plain32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// Tag header: "ID3", major version, revision 0, flags, synchsafe size of the data after it.
inline Bytes V2Header(uint8_t version, uint8_t flags, uint32_t size) {
    Bytes h = {'I', 'D', '3', version, 0, flags};
    Bytes s = Synchsafe(size);
    h.insert(h.end(), s.begin(), s.end());
    return h;
}
// v2.4 footer: "3DI" and otherwise the header's bytes.
inline Bytes V2Footer(uint8_t flags, uint32_t size) {
    Bytes f = V2Header(4, flags, size);
    f[0] = '3', f[1] = 'D', f[2] = 'I';
    return f;
}

// v2.2 frame: three-byte identifier, three-byte plain size, content.
inline Bytes Frame22(const std::string& id, const Bytes& content) {
    const uint32_t n = uint32_t(content.size());
    Bytes f(id.begin(), id.end());
    f.insert(f.end(), {uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    f.insert(f.end(), content.begin(), content.end());
    return f;
}
// v2.3 and v2.4 frame: identifier, the four size bytes as they stand in the file (true or
// not), status flags, format flags, content.
inline Bytes FrameWithSizeBytes(const std::string& id, const Bytes& size, const Bytes& content, uint8_t formatFlags = 0,
                                uint8_t statusFlags = 0) {
    Bytes f(id.begin(), id.end());
    f.insert(f.end(), size.begin(), size.end());
    f.insert(f.end(), {statusFlags, formatFlags});
    f.insert(f.end(), content.begin(), content.end());
    return f;
}
// v2.3 frame: a plain size.
inline Bytes Frame23(const std::string& id, const Bytes& content, uint8_t formatFlags = 0, uint8_t statusFlags = 0) {
    return FrameWithSizeBytes(id, Plain32(uint32_t(content.size())), content, formatFlags, statusFlags);
}
// v2.4 frame: a synchsafe size.
inline Bytes Frame24(const std::string& id, const Bytes& content, uint8_t formatFlags = 0, uint8_t statusFlags = 0) {
    return FrameWithSizeBytes(id, Synchsafe(uint32_t(content.size())), content, formatFlags, statusFlags);
}

// Text frame content in encoding 0: encoding byte, the text (no terminator).
inline Bytes Latin1Text(const std::string& text) {
    Bytes c = {0};
    for (char ch : text) c.push_back(uint8_t(ch));
    return c;
}

// A whole tag: header plus frames plus zero padding.
inline Bytes Tag(uint8_t version, const std::vector<Bytes>& frames, uint32_t padding = 0, uint8_t flags = 0) {
    Bytes body;
    for (const Bytes& f : frames) body.insert(body.end(), f.begin(), f.end());
    body.resize(body.size() + padding, 0);
    Bytes t = V2Header(version, flags, uint32_t(body.size()));
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

struct V1BlockFields {
    std::string title, artist, album, year, comment;
    int track = -1;  // -1: ID3v1.0 layout, the comment takes 30 bytes
    uint8_t genre = 255;
};
// The 128-byte ID3v1 block: "TAG", title 30, artist 30, album 30, year 4, comment 30
// (v1.1: 28, a zero byte, the track), genre.
inline Bytes V1Block(const V1BlockFields& v) {
    Bytes b(128, 0);
    auto put = [&](size_t off, size_t width, const std::string& s) {
        for (size_t i = 0; i < s.size() && i < width; ++i) b[off + i] = uint8_t(s[i]);
    };
    put(0, 3, "TAG");
    put(3, 30, v.title);
    put(33, 30, v.artist);
    put(63, 30, v.album);
    put(93, 4, v.year);
    put(97, v.track >= 0 ? 28 : 30, v.comment);
    if (v.track >= 0) b[125] = 0, b[126] = uint8_t(v.track);
    b[127] = v.genre;
    return b;
}

// MPEG audio frame header: sync, version bits (3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5),
// layer bits (1 = layer 3), protection bit, bit-rate index, sample-rate index, padding,
// channel mode, copyright, original, emphasis.
struct MpegFields {
    uint8_t versionBits = 3, layerBits = 1;
    bool noCrc = true;
    uint8_t bitrateIndex = 9, sampleRateIndex = 0;
    bool padding = false;
    uint8_t channelMode = 1;
    bool copyright = false, original = true;
    uint8_t emphasis = 0;
};
inline Bytes MpegHeader(const MpegFields& m) {
    return {0xFF,
            uint8_t(0xE0 | (m.versionBits << 3) | (m.layerBits << 1) | (m.noCrc ? 1 : 0)),
            uint8_t((m.bitrateIndex << 4) | (m.sampleRateIndex << 2) | (m.padding ? 2 : 0)),
            uint8_t((m.channelMode << 6) | (m.copyright ? 8 : 0) | (m.original ? 4 : 0) | (m.emphasis & 3))};
}

// One MPEG audio frame of `size` bytes: its header, then zeros. The default is an MPEG-1
// layer 3 frame at 128 kbit/s and 44100 Hz: 144 * 128000 / 44100 = 417 bytes, no padding byte.
inline Bytes MpegFrame(const MpegFields& m = {}, size_t size = 417) {
    Bytes frame = MpegHeader(m);
    frame.resize(size, 0);
    return frame;
}

// `count` of those default frames back to back: audio a reader finds and measures.
inline Bytes MpegFrames(int count) {
    Bytes out;
    for (int i = 0; i < count; ++i) {
        const Bytes frame = MpegFrame();
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// Audio-like bytes: an MPEG frame header, then a pattern that repeats only after 251
// bytes, so a block copied twice or out of place shows.
inline Bytes Audio(size_t n) {
    Bytes b = MpegHeader({});
    b.resize(n);
    for (size_t i = 4; i < n; ++i) b[i] = static_cast<uint8_t>((i * 7 + 3) % 251);
    return b;
}

// Unsynchronisation as a writer applies it: a zero byte after every FF.
inline Bytes Unsynchronise(const Bytes& in) {
    Bytes out;
    for (uint8_t b : in) {
        out.push_back(b);
        if (b == 0xFF) out.push_back(0x00);
    }
    return out;
}

}  // namespace builders
