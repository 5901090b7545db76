/*
 * Turns the raw bytes of a tag into values and back: text in four encodings, four-byte sizes in
 * plain or synchsafe form, unsynchronised data, and numbers written as text. BytesToText and
 * DecodeStoredText choose a decoder by the encoding number and share the UTF-8 and UTF-16 ones,
 * the first rewriting line ends and the second keeping what is stored. EncodeText goes the other
 * way, with the single-byte case handed to TextToBytes. Numeric text runs through ParseNumericText
 * and then RoundHalfEven to become an integer. The functions share nothing but constant tables, so
 * they can be called in any order.
 */
#include "primitives.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace mdlID3 {

namespace {

// Stands in for whatever cannot be decoded or encoded as a Unicode character. The single-byte
// encoder uses '?' instead, as U+FFFD has no byte there.
constexpr wchar_t kReplacement = 0xFFFD;

// Windows-1252 for the bytes 0x80..0x9F. The five bytes the code page leaves undefined
// (81 8D 8F 90 9D) stand for the code points of the same value, as the system's converter
// maps them; every other byte is the code point of its own value.
constexpr std::array<char32_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t Cp1252ToChar(uint8_t b) { return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : b; }

// Built at compile time, so that decoding costs one lookup per byte instead of a range test.
constexpr std::array<wchar_t, 256> kCp1252 = [] {
    std::array<wchar_t, 256> table{};
    for (size_t b = 0; b < table.size(); ++b) table[b] = static_cast<wchar_t>(Cp1252ToChar(static_cast<uint8_t>(b)));
    return table;
}();

uint8_t CharToCp1252(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
    for (size_t i = 0; i < kCp1252High.size(); ++i)
        if (kCp1252High[i] == c) return static_cast<uint8_t>(0x80 + i);
    return '?';
}

// Appends one decoded character under the line-end rule: CR is dropped, LF becomes CR LF.
void Append(Text& out, char32_t c, bool lineRule = true) {
    // Without the rule CR and LF go through as stored, which DecodeStoredText relies on.
    if (!lineRule) {
        out += static_cast<wchar_t>(c);
        return;
    }
    // Dropping each CR first keeps a stored CR LF from becoming CR CR LF. A CR without an LF
    // vanishes, so "a CR b" becomes "ab".
    if (c == U'\r') return;
    if (c == U'\n') {
        out += L"\r\n";
        return;
    }
    // One wchar_t takes the whole code point, so characters above U+FFFF need a wchar_t of 32
    // bits. EncodeText counts on the same.
    out += static_cast<wchar_t>(c);
}

// The line-end rule inline: long comments and lyrics are decoded here on every open.
Text DecodeSingleByte(ByteView bytes, bool stopAtNul) {
    // An empty view may carry a null pointer, which memchr must not be given even for a length of
    // 0.
    const void* zero = stopAtNul && !bytes.empty() ? std::memchr(bytes.data(), 0, bytes.size()) : nullptr;
    const ByteView text = zero == nullptr ? bytes : bytes.first(static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes.data()));
    // Sized for the worst case, one extra place per LF, so the loop can write by index without
    // checks. CRs make the result shorter: "a CR LF b" reserves 5 places and fills 4, and the
    // resize below cuts the rest.
    Text out(text.size() + static_cast<size_t>(std::count(text.begin(), text.end(), uint8_t{'\n'})), L'\0');
    size_t n = 0;
    for (uint8_t b : text) {
        if (b == '\r') continue;
        if (b == '\n') out[n++] = L'\r';
        out[n++] = kCp1252[b];
    }
    out.resize(n);
    return out;
}

// UTF-8 with one U+FFFD for each maximal ill-formed subpart (Unicode, chapter 3).
Text DecodeUtf8(ByteView bytes, bool stopAtNul, bool lineRule = true) {
    Text out;
    out.reserve(bytes.size());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // A run of printable ASCII, most of any tag's text, goes over at once: no terminator,
        // line end or sequence can stand in it.
        const uint8_t* run = std::find_if(bytes.begin() + i, bytes.end(), [](uint8_t c) { return c < 0x20 || c >= 0x80; });
        if (run != bytes.begin() + i) {
            out.append(bytes.begin() + i, run);
            i = static_cast<size_t>(run - bytes.begin());
            continue;
        }
        // The run above has ended here, so this byte is a control character below 0x20 or 0x80 and
        // more.
        const uint8_t b = bytes[i];
        if (b == 0 && stopAtNul) break;
        if (b < 0x80) {
            Append(out, b, lineRule);
            ++i;
            continue;
        }
        size_t need;
        uint8_t lo = 0x80, hi = 0xBF;  // range of the first continuation byte
        char32_t c;
        // C0 and C1 are left out because they could only start an overlong form of an ASCII
        // character. They end in the last branch, like stray continuation bytes and F5 and above.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1, c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2, c = b & 0x0F;
            // Below A0 the three bytes would encode a value under 0x800, which has a shorter form.
            // The bound 0x90 after F0 bars the same for values under 0x10000.
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3, c = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
        } else {
            Append(out, kReplacement, lineRule);
            ++i;
            continue;
        }
        // k counts the bytes accepted so far, the lead byte included, and reaches need + 1 only
        // when the sequence is complete. For E2 82 41 it stops at 2: one U+FFFD replaces E2 82,
        // and 41 is read afresh as "A". A zero byte breaks a sequence likewise, so the terminator
        // test still sees it. A sequence cut off by the end of the data also gives one U+FFFD.
        size_t k = 1;
        for (; k <= need; ++k) {
            if (i + k >= n) break;
            const uint8_t cb = bytes[i + k];
            const uint8_t l = (k == 1) ? lo : 0x80, h = (k == 1) ? hi : 0xBF;
            if (cb < l || cb > h) break;
            c = (c << 6) | (cb & 0x3F);
        }
        if (k <= need) {
            Append(out, kReplacement, lineRule);  // the valid prefix is consumed with it
            i += k;
        } else {
            Append(out, c, lineRule);
            i += need + 1;
        }
    }
    return out;
}

// Works on whole 16-bit units, so a terminator is a unit of value 0 and not a single zero byte.
// The caller must already have removed a byte order mark, or it is decoded as a character.
Text DecodeUtf16(ByteView bytes, bool bigEndian, bool stopAtNul, bool lineRule = true) {
    Text out;
    out.reserve(bytes.size() / 2);
    const size_t units = bytes.size() / 2;  // a last odd byte is dropped
    auto unit = [&](size_t u) -> char32_t {
        const uint8_t a = bytes[2 * u], b = bytes[2 * u + 1];
        return bigEndian ? (char32_t{a} << 8 | b) : (char32_t{b} << 8 | a);
    };
    for (size_t u = 0; u < units; ++u) {
        const char32_t c = unit(u);
        if (c == 0 && stopAtNul) break;
        if (c >= 0xD800 && c <= 0xDBFF && u + 1 < units) {
            const char32_t d = unit(u + 1);
            if (d >= 0xDC00 && d <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second unit is
                // skipped only when it completes the pair.
                Append(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00), lineRule);
                ++u;
                continue;
            }
        }
        // A surrogate without its partner costs just one U+FFFD, and the unit behind it is
        // examined in its own right.
        Append(out, (c >= 0xD800 && c <= 0xDFFF) ? kReplacement : c, lineRule);
    }
    return out;
}

// Only U+0020 counts, so TrimSpaces leaves tabs and line ends in place.
bool IsSpace(wchar_t c) { return c == L' '; }

// The power of ten of the leading digit of a well-formed number ("0.05" gives -2, "3e4"
// gives 4), with the exponent clamped so that it cannot overflow.
int64_t DecimalExponent(const std::string& ascii) {
    // find gives npos when there is no 'e' or no dot, and min turns that into the end of the part
    // searched.
    const size_t e = std::min(ascii.find('e'), ascii.size());
    const size_t dot = std::min(ascii.find('.'), e);
    const size_t lead = ascii.find_first_of("123456789");
    // Also catches "0e5", whose first nonzero digit belongs to the exponent.
    if (lead >= e) return 0;  // zero
    // For "123" the lead is 0 and the dot position 3, giving 2. For "0.05" the lead is 3 and the
    // dot 1, giving -2.
    int64_t power = lead < dot ? static_cast<int64_t>(dot - lead - 1) : -static_cast<int64_t>(lead - dot);
    int64_t exponent = 0;
    for (size_t i = e + 1; i < ascii.size(); ++i)
        if (ascii[i] >= '0' && ascii[i] <= '9') exponent = std::min<int64_t>(exponent * 10 + (ascii[i] - '0'), 1'000'000'000);
    return power + ((e + 1 < ascii.size() && ascii[e + 1] == '-') ? -exponent : exponent);
}

}  // namespace

// For text to be shown: line ends become CR LF, and stopAtNul ends the text at the first
// terminator. An unknown encoding gives empty text here, whereas EncodeText throws.
Text BytesToText(ByteView bytes, int32_t encoding, bool stopAtNul) {
    switch (encoding) {
        case kLatin1:
            return DecodeSingleByte(bytes, stopAtNul);
        case kUtf16Bom:
            if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
                return DecodeUtf16(bytes.from(2), false, stopAtNul);
            if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
                return DecodeUtf16(bytes.from(2), true, stopAtNul);
            // Without a byte order mark the units are taken as little-endian.
            return DecodeUtf16(bytes, false, stopAtNul);
        case kUtf16BE:
            return DecodeUtf16(bytes, true, stopAtNul);
        case kUtf8:
            return DecodeUtf8(bytes, stopAtNul);
        default:
            return {};
    }
}

// Keeps zeros, CR and LF as they stand, so that the text shows everything the bytes hold. In the
// single-byte case each byte gives exactly one character.
Text DecodeStoredText(ByteView bytes, int32_t encoding) {
    switch (encoding) {
        case kLatin1: {
            Text out(bytes.size(), L'\0');
            for (size_t i = 0; i < bytes.size(); ++i) out[i] = kCp1252[bytes[i]];
            return out;
        }
        case kUtf16Bom:
            if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return DecodeUtf16(bytes.from(2), false, false, false);
            if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return DecodeUtf16(bytes.from(2), true, false, false);
            return DecodeUtf16(bytes, false, false, false);
        case kUtf16BE:
            return DecodeUtf16(bytes, true, false, false);
        case kUtf8:
            return DecodeUtf8(bytes, false, false);
        default:
            return {};
    }
}

// Writes one Windows-1252 byte per character, '?' where there is none. The result counts the
// terminator, which comes on top of maxChars: a limit of 30 can need 31 bytes.
int32_t TextToBytes(const Text& text, int32_t maxChars, MutableBytes dest, bool addTerminator) {
    size_t n = text.size();
    // Zero or a negative maxChars means no limit. The sign is tested before the cast, which would
    // turn a negative number into a huge one.
    if (maxChars > 0 && static_cast<size_t>(maxChars) <= n) n = static_cast<size_t>(maxChars);
    const size_t total = n + (addTerminator ? 1 : 0);
    // Checked before the first write, so a destination that is too small is left untouched.
    if (total > dest.size()) throw std::out_of_range("TextToBytes: destination too small");
    for (size_t i = 0; i < n; ++i) dest[i] = CharToCp1252(static_cast<char32_t>(text[i]));
    if (addTerminator) dest[n] = 0;
    return Checked(static_cast<int64_t>(total));
}

std::vector<uint8_t> TextToBytes(const Text& text, int32_t maxChars, bool addTerminator) {
    // The length must be worked out exactly as in the overload above, which then fills the vector
    // to its last byte.
    size_t n = text.size();
    if (maxChars > 0 && static_cast<size_t>(maxChars) <= n) n = static_cast<size_t>(maxChars);
    std::vector<uint8_t> out(n + (addTerminator ? 1 : 0));
    TextToBytes(text, maxChars, out, addTerminator);
    return out;
}

// Adds no terminator and leaves line ends alone. With kUtf16Bom even empty text gives the two
// bytes FF FE.
std::vector<uint8_t> EncodeText(const Text& text, int32_t encoding) {
    std::vector<uint8_t> out;
    // Replacing surrogates and values above 0x10FFFF keeps the UTF-16 and UTF-8 output well
    // formed.
    auto valid = [](char32_t c) { return c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) ? c : char32_t{kReplacement}; };
    switch (encoding) {
        case kLatin1:
            return TextToBytes(text, 0, false);
        case kUtf16Bom:
        case kUtf16BE: {
            const bool be = encoding == kUtf16BE;
            out.reserve(2 * text.size() + 2);
            if (!be) out.insert(out.end(), {0xFF, 0xFE});
            auto put = [&](char32_t u) {
                const uint8_t hi = static_cast<uint8_t>(u >> 8), lo = static_cast<uint8_t>(u);
                if (be) out.insert(out.end(), {hi, lo});
                else out.insert(out.end(), {lo, hi});
            };
            for (wchar_t wc : text) {
                const char32_t c = valid(static_cast<char32_t>(wc));
                if (c >= 0x10000) {
                    // U+1F600 leaves 0xF600 after the subtraction: the upper ten bits, 0x3D, give
                    // D83D and the lower ten, 0x200, give DE00.
                    put(0xD800 + ((c - 0x10000) >> 10));
                    put(0xDC00 + ((c - 0x10000) & 0x3FF));
                } else {
                    put(c);
                }
            }
            return out;
        }
        case kUtf8:
            out.reserve(text.size());
            for (wchar_t wc : text) {
                const char32_t c = valid(static_cast<char32_t>(wc));
                if (c < 0x80) {
                    out.push_back(static_cast<uint8_t>(c));
                } else if (c < 0x800) {
                    // U+00E9 becomes C3 A9: its upper bits are 3 and its lower six are 0x29.
                    out.insert(out.end(), {static_cast<uint8_t>(0xC0 | (c >> 6)), static_cast<uint8_t>(0x80 | (c & 0x3F))});
                } else if (c < 0x10000) {
                    out.insert(out.end(), {static_cast<uint8_t>(0xE0 | (c >> 12)), static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)),
                                           static_cast<uint8_t>(0x80 | (c & 0x3F))});
                } else {
                    out.insert(out.end(), {static_cast<uint8_t>(0xF0 | (c >> 18)), static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F)),
                                           static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F)), static_cast<uint8_t>(0x80 | (c & 0x3F))});
                }
            }
            return out;
        default:
            throw std::invalid_argument("EncodeText: no such text encoding");
    }
}

int32_t TerminatorSize(int32_t encoding) { return (encoding == kUtf16Bom || encoding == kUtf16BE) ? 2 : 1; }

// The length includes the terminator. Without one it is the whole size, so the result alone does
// not tell a missing terminator from one at the very end.
size_t TerminatedLength(ByteView bytes, int32_t encoding) {
    if (TerminatorSize(encoding) == 2) {
        // Steps by whole units: in 41 00 00 42 the two zeros belong to different characters and
        // end nothing.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            if (bytes[i] == 0 && bytes[i + 1] == 0) return i + 2;
        return bytes.size();
    }
    // Lyrics and comments run to kilobytes: the library's search for the zero byte.
    const void* zero = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size());
    return zero == nullptr ? bytes.size() : static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes.data()) + 1;
}

// True when every character has the same byte value in Latin-1 and Windows-1252. U+20AC therefore
// fails, although CharToCp1252 has a byte for it.
bool IsLatin1Safe(const Text& text) {
    for (wchar_t c : text)
        if (!(c <= 0x7F || (c >= 0xA0 && c <= 0xFF))) return false;
    return true;
}

int32_t ReadSizeInt(ByteView bytes4, bool synchsafe) {
    const ByteView b = bytes4.sub(0, 4);
    // A synchsafe size carries seven bits per byte, so 00 00 02 01 is 2 * 128 + 1 = 257. If any
    // byte has its top bit set the number cannot be synchsafe and is read as plain: 00 00 01 80
    // gives 384.
    if (synchsafe && ((b[0] | b[1] | b[2] | b[3]) & 0x80) == 0)
        return (int32_t{b[0]} << 21) | (int32_t{b[1]} << 14) | (int32_t{b[2]} << 7) | int32_t{b[3]};
    if (b[0] >= 0x80) throw OverflowFault("plain size integer outside the signed 32-bit range");
    return (int32_t{b[0]} << 24) | (int32_t{b[1]} << 16) | (int32_t{b[2]} << 8) | int32_t{b[3]};
}

// Both checks come before any write, and only the first four bytes of dest4 change. In synchsafe
// form a value survives the way back through ReadSizeInt only up to 0x0FFFFFFF.
void WriteSizeInt(int32_t value, bool synchsafe, MutableBytes dest4) {
    if (dest4.size() < 4) throw std::out_of_range("WriteSizeInt: destination too small");
    if (value < 0) throw OverflowFault("negative size integer");
    const uint32_t v = static_cast<uint32_t>(value);
    std::array<uint8_t, 4> b;
    if (synchsafe) {  // bits above bit 27 are dropped
        b = {static_cast<uint8_t>((v >> 21) & 0x7F), static_cast<uint8_t>((v >> 14) & 0x7F),
             static_cast<uint8_t>((v >> 7) & 0x7F), static_cast<uint8_t>(v & 0x7F)};
    } else {
        b = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
             static_cast<uint8_t>(v)};
    }
    std::copy(b.begin(), b.end(), dest4.begin());
}

// Works in place and returns the number of zeros dropped. The buffer keeps its size: the valid
// data is its first size minus result bytes, and what follows is left over. FF 00 E0 FF 00 becomes
// FF E0 FF with a result of 2.
int32_t RemoveUnsync(MutableBytes buffer) {
    const size_t len = buffer.size();
    if (len < 2) return 0;
    // Every 00 whose byte before it is FF goes. Picture data holds an FF about every 256
    // bytes but a pair FF 00 only where the encoder put one, so the FF bytes are found with
    // memchr and the bytes between two dropped zeros move as one block.
    size_t kept = 0;  // where the next block of kept bytes goes
    size_t from = 0;  // the first byte not yet moved
    size_t r = 0;     // where the search for FF goes on
    int64_t removed = 0;
    while (r + 1 < len) {
        const MutableBytes searched = buffer.subspan(r, len - 1 - r);  // the bytes that have a successor
        const void* hit = std::memchr(searched.data(), 0xFF, searched.size());
        if (hit == nullptr) break;
        // r now stands on the byte behind the FF. If that is another FF the next search starts on
        // it, so FF FF 00 still loses its zero.
        r += static_cast<size_t>(static_cast<const uint8_t*>(hit) - searched.data()) + 1;
        if (buffer[r] != 0x00) continue;
        // Blocks only move down, so every byte tested is still as the pass found it.
        const MutableBytes block = buffer.subspan(from, r - from);
        if (kept != from) std::copy(block.begin(), block.end(), buffer.begin() + static_cast<std::ptrdiff_t>(kept));
        kept += block.size();
        // Moves past the dropped zero, so that FF 00 00 loses only the first of its two.
        from = ++r;
        ++removed;
    }
    // The bytes behind the last dropped zero, or the whole buffer if none was dropped, in which
    // case nothing moves.
    const MutableBytes last = buffer.subspan(from);
    if (kept != from) std::copy(last.begin(), last.end(), buffer.begin() + static_cast<std::ptrdiff_t>(kept));
    return Checked(removed);
}

// A zero byte is accepted in any place, so four zeros pass as well; lower-case letters do not.
bool LooksLikeFrameID(ByteView bytes4) {
    for (uint8_t b : bytes4.sub(0, 4))
        if (!((b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == 0)) return false;
    return true;
}

// Accepts blanks around a sign, digits with an optional point, and an exponent; anything else
// gives nullopt. Checking the form here keeps words such as "inf" and "nan" away from from_chars.
std::optional<double> ParseNumericText(const Text& text) {
    size_t i = 0, end = text.size();
    while (i < end && (text[i] == L' ' || text[i] == L'\t')) ++i;
    while (end > i && (text[end - 1] == L' ' || text[end - 1] == L'\t')) --end;
    std::string ascii;
    size_t p = i;
    if (p < end && (text[p] == L'+' || text[p] == L'-')) ascii += static_cast<char>(text[p++]);
    size_t digits = 0;
    while (p < end && text[p] >= L'0' && text[p] <= L'9') ascii += static_cast<char>(text[p++]), ++digits;
    if (p < end && text[p] == L'.') {
        ascii += '.';
        ++p;
        while (p < end && text[p] >= L'0' && text[p] <= L'9') ascii += static_cast<char>(text[p++]), ++digits;
    }
    // One digit on either side of the point is enough, so "5." and ".5" pass and "." does not.
    // From here on ascii is not empty, which the look at ascii[0] below needs.
    if (digits == 0) return std::nullopt;
    if (p < end && (text[p] == L'e' || text[p] == L'E')) {
        // Always written in lower case, the only form DecimalExponent looks for.
        ascii += 'e';
        ++p;
        if (p < end && (text[p] == L'+' || text[p] == L'-')) ascii += static_cast<char>(text[p++]);
        size_t expDigits = 0;
        while (p < end && text[p] >= L'0' && text[p] <= L'9') ascii += static_cast<char>(text[p++]), ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (p != end) return std::nullopt;
    // from_chars takes no leading '+', and ignores the locale's decimal separator.
    const char* first = ascii.data() + (ascii[0] == '+' ? 1 : 0);
    double value = 0;
    auto [ptr, ec] = std::from_chars(first, ascii.data() + ascii.size(), value);
    // from_chars reports too large and too small alike and leaves value unchanged, so the size is
    // judged from the text: "1e-400" gives 0 and "-1e400" negative infinity.
    if (ec == std::errc::result_out_of_range) {
        // Too small to be told from zero, or too large for any whole number to hold.
        if (DecimalExponent(ascii) < 0) return 0.0;
        return ascii[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    if (ec != std::errc() || ptr != ascii.data() + ascii.size()) return std::nullopt;
    return value;
}

std::optional<int32_t> RoundHalfEven(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    double whole = std::floor(value);
    const double frac = value - whole;
    // The fraction is counted up from the floor, also below zero. 2.5 stays at 2, 3.5 goes to 4,
    // and -2.5 has the floor -3, which is odd, and goes to -2.
    if (frac > 0.5 || (frac == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
    // Tested after rounding, since 2147483647.5 rounds up out of the range. The cast below would
    // be undefined for such a value.
    if (whole < -2147483648.0 || whole > 2147483647.0) return std::nullopt;
    return static_cast<int32_t>(whole);
}

// nullopt means either that the text is no number or that the rounded number does not fit 32 bits.
std::optional<int32_t> NumericTextToInt(const Text& text) {
    const auto v = ParseNumericText(text);
    return v ? RoundHalfEven(*v) : std::nullopt;
}

Text TrimSpaces(const Text& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b])) ++b;
    while (e > b && IsSpace(text[e - 1])) --e;
    // For text of nothing but spaces b has reached the end and e equals it, so the result is
    // empty.
    return text.substr(b, e - b);
}

}  // namespace mdlID3
