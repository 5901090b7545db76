// JSON strings for the probes' output: ASCII only, everything else as \u escapes (surrogate
// pairs above U+FFFF), so the Python side reads the module's wide text back exactly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace probejson {

inline void PutHex4(std::string& out, uint32_t unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(unit & 0xFFFF));
    out += buf;
}

inline std::string Quote(const std::wstring& text) {
    std::string out = "\"";
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c > 0xFFFF) {
            c -= 0x10000;
            PutHex4(out, 0xD800 + (c >> 10));
            PutHex4(out, 0xDC00 + (c & 0x3FF));
        } else {
            PutHex4(out, c);
        }
    }
    return out + "\"";
}

}  // namespace probejson
