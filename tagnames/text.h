// Text between the module's code points and the UTF-8 of terminals, arguments and JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mdlID3/mdlID3.h"

namespace tavrintag {

// Arguments and file names arrive as UTF-8; a byte that starts no valid sequence stands for
// itself (as Latin-1), so nothing the user typed is dropped.
mdlID3::Text FromUtf8(const std::string& bytes);
// A code point that UTF-8 cannot carry (a surrogate, beyond U+10FFFF) becomes U+FFFD.
std::string ToUtf8(const mdlID3::Text& text);
void AppendUtf8(std::string& out, const mdlID3::Text& text);  // ToUtf8 onto the end of out
bool IsValidUtf8(const std::string& bytes);

// A JSON string: quotes, escapes for the quote, the backslash and control characters.
void AppendJson(std::string& out, const mdlID3::Text& text);
void AppendJson(std::string& out, const std::string& utf8);  // bytes that are not UTF-8 become U+FFFD
std::string Json(const mdlID3::Text& text);

std::string Base64(const uint8_t* data, size_t size);
inline std::string Base64(const std::vector<uint8_t>& bytes) { return Base64(bytes.data(), bytes.size()); }
inline std::string Base64(const std::string& bytes) {
    return Base64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
// False for text that is not base64.
bool FromBase64(const std::string& text, std::string& bytes);

}  // namespace tavrintag
