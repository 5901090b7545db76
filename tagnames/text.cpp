/*
 * Converts between code points held in wide strings and UTF-8 bytes, writes JSON string literals,
 * and encodes and decodes base64. Bytes become code points through one strict decoder, whose
 * second argument chooses what a malformed byte turns into; the plain conversion keeps such a byte
 * as Latin-1, the JSON one replaces it. The validity test is a round trip through decoder and
 * encoder. The appending functions add to the caller's string and never clear it, so output can be
 * built up piece by piece. Nothing is kept between calls.
 */
#include "text.h"

namespace tavrintag {

namespace {

// invalid: what a byte that starts no valid sequence becomes; 0 keeps the byte as Latin-1.
mdlID3::Text Decode(const std::string& bytes, wchar_t invalid) {
    mdlID3::Text out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        int length = 0;
        // least is the smallest code point that needs this length; C0 80 decodes to 0, below 0x80,
        // and is refused as overlong.
        char32_t cp = 0, least = 0;
        if (b0 < 0x80) { length = 1; cp = b0; }
        else if ((b0 & 0xE0) == 0xC0) { length = 2; cp = b0 & 0x1F; least = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { length = 3; cp = b0 & 0x0F; least = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { length = 4; cp = b0 & 0x07; least = 0x10000; }
        // Length 0 marks a stray continuation byte or F8 and above. The size check keeps the loop
        // below from reading past the end when a sequence is cut short.
        bool valid = length > 0 && static_cast<size_t>(length) <= bytes.size() - i;
        for (int k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (valid && (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) valid = false;
        if (!valid) { length = 1; cp = invalid != 0 ? static_cast<char32_t>(invalid) : b0; }
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<size_t>(length);
    }
    return out;
}

}  // namespace

mdlID3::Text FromUtf8(const std::string& bytes) { return Decode(bytes, 0); }

std::string ToUtf8(const mdlID3::Text& text) {
    std::string out;
    out.reserve(text.size());
    AppendUtf8(out, text);
    return out;
}

void AppendUtf8(std::string& out, const mdlID3::Text& text) {
    for (const wchar_t wc : text) {
        auto cp = static_cast<char32_t>(wc);
        // Replaced before the length is chosen, so the branches below see only encodable values.
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // U+20AC, for example, becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

}  // namespace tavrintag

namespace tavrintag {

// A malformed byte comes back from the round trip as two bytes (FF as C3 BF), so the result can't
// equal the input. Pure ASCII and empty input skip the conversion.
bool IsValidUtf8(const std::string& bytes) {
    // Valid exactly when decoding and encoding again gives the same bytes.
    for (unsigned char c : bytes)
        if (c >= 0x80) return ToUtf8(FromUtf8(bytes)) == bytes;
    return true;
}

void AppendJson(std::string& out, const mdlID3::Text& text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const wchar_t wc : text) {
        auto cp = static_cast<char32_t>(wc);
        if (cp < 0x80) {
            const char c = static_cast<char>(cp);
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (cp < 0x20 || cp == 0x7F) {
                        out += "\\u00";
                        out += hex[cp >> 4];
                        out += hex[cp & 15];
                    } else {
                        out += c;
                    }
            }
            continue;
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
        if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out += '"';
}

// Decodes with U+FFFD rather than through FromUtf8, which would turn bad bytes into Latin-1
// letters.
void AppendJson(std::string& out, const std::string& utf8) { AppendJson(out, Decode(utf8, L'\uFFFD')); }

std::string Json(const mdlID3::Text& text) {
    std::string out;
    AppendJson(out, text);
    return out;
}

std::string Base64(const uint8_t* data, size_t size) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        // Bytes past the end count as zero bits; the single byte 4D gives "TQ==".
        const uint32_t n = (uint32_t{data[i]} << 16) | (i + 1 < size ? uint32_t{data[i + 1]} << 8 : 0) |
                           (i + 2 < size ? uint32_t{data[i + 2]} : 0);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += i + 1 < size ? table[(n >> 6) & 63] : '=';
        out += i + 2 < size ? table[n & 63] : '=';
    }
    return out;
}

bool FromBase64(const std::string& text, std::string& bytes) {
    // Cleared first, so after a false return bytes holds only what was decoded before the
    // offending character.
    bytes.clear();
    uint32_t buffer = 0;
    int bits = 0;
    size_t padding = 0;
    for (const char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=') {
            ++padding;
            continue;
        } else {
            // Whitespace and line breaks are refused too.
            return false;
        }
        if (padding) return false;
        // Old bits fall off the top of the unsigned buffer harmlessly: at most 12 are pending at
        // once. For "TQ==", 19 and 16 make 0x4D0; shifted right by 4 that is 4D, and the 4 bits
        // left over are dropped.
        buffer = (buffer << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return padding <= 2;
}

}  // namespace tavrintag
