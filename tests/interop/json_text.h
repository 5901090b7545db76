// Text in and out of the probes. Out: JSON strings of ASCII only, everything else as \u
// escapes (surrogate pairs above U+FFFF), so the Python side reads the module's wide text back
// exactly. In: command-line arguments, which Python passes as UTF-8.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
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

inline std::wstring FromUtf8(const std::string& in) {
    std::wstring out;
    for (size_t i = 0; i < in.size();) {
        const auto lead = static_cast<unsigned char>(in[i]);
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0 || i + extra >= in.size()) throw std::runtime_error("argument is not UTF-8");
        uint32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
        out += static_cast<wchar_t>(c);
        i += extra + 1;
    }
    return out;
}

}  // namespace probejson
