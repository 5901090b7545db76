// Text between the module's code points and the UTF-8 of terminals, arguments and JSON.
#pragma once

#include <string>

#include "mdlID3/mdlID3.h"

namespace tavrintag {

// Arguments and file names arrive as UTF-8; a byte that starts no valid sequence stands for
// itself (as Latin-1), so nothing the user typed is dropped.
mdlID3::Text FromUtf8(const std::string& bytes);
// A code point that UTF-8 cannot carry (a surrogate, beyond U+10FFFF) becomes U+FFFD.
std::string ToUtf8(const mdlID3::Text& text);

}  // namespace tavrintag
