// The ten lines of audio information under the ID3v1 frame.
#pragma once

#include <QString>
#include <array>

#include "mdlID3/mdlID3.h"

// Object names of the labels, top to bottom.
inline constexpr std::array<const char*, 10> kInfoLabelNames = {
    "lblMPEG", "lblLen", "lblkBit", "lblFreq", "lblCopy", "lblOrig", "lblCRC", "lblEmphasis", "lblv1Vers", "lblv2Vers"};

// Their texts for one file, in the order of kInfoLabelNames.
std::array<QString, 10> InfoLabelTexts(const mdlID3::MpegInfo& info);
