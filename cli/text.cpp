/*
 * Converts between UTF-8 bytes and text that holds one code point per wchar_t. FromUtf8 takes a
 * sequence's length from its lead byte and checks the result; ToUtf8 picks the length from the
 * code point's size. The two are not exact inverses: a stray byte E9 is read as U+00E9, which is
 * written back as C3 A9.
 */
#include "text.h"

namespace tavrintag {

mdlID3::Text FromUtf8(const std::string& bytes) {
    mdlID3::Text out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        int length = 0;
        char32_t cp = 0, least = 0;
        if (b0 < 0x80) { length = 1; cp = b0; }
        else if ((b0 & 0xE0) == 0xC0) { length = 2; cp = b0 & 0x1F; least = 0x80; }
        else if ((b0 & 0xF0) == 0xE0) { length = 3; cp = b0 & 0x0F; least = 0x800; }
        else if ((b0 & 0xF8) == 0xF0) { length = 4; cp = b0 & 0x07; least = 0x10000; }
        // The loop condition keeps i below the size, so the subtraction cannot wrap; a sequence
        // cut off by the end fails here.
        bool valid = length > 0 && static_cast<size_t>(length) <= bytes.size() - i;
        for (int k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (valid && (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) valid = false;
        // Only the first byte is consumed, so the bytes after it get a fresh start: E9 41 asks for
        // three bytes, has two, and gives U+00E9 and then "A".
        if (!valid) { length = 1; cp = b0; }
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<size_t>(length);
    }
    return out;
}

std::string ToUtf8(const mdlID3::Text& text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t wc : text) {
        auto cp = static_cast<char32_t>(wc);
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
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
    return out;
}

}  // namespace tavrintag
