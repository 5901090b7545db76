// The rules of the everyday fields inside the module: the genre's and the dates' forms per
// version, shared by the document and the record's writer.
#pragma once

#include <string>
#include <vector>

#include "mdlID3.h"

namespace mdlID3 {

// The identifier of a key ("TXXX" of "TXXX:x").
inline Text IdOfKey(const Text& key) { return key.substr(0, key.find(L':')); }

// UTF-8 of text for messages, a NUL shown as "\0" so that no message ends at one.
std::string MessageText(const Text& text);

// ID3v2.3 holds a date in three frames (TYER, TDAT DDMM, TIME HHMM), and a change of any of
// them takes the others with it: the changes of those frames become one TDRC of the parts
// changed and the parts the frames hold, which the writer stores as the version wants it.
void MergeDateParts(std::vector<FrameChange>& changes, const std::vector<Frame>& frames);

}  // namespace mdlID3
