// The ten audio lines built from one MpegInfo record.
#include "frmMain/info_labels.h"

#include <gtest/gtest.h>

#include "qt_printers.h"

namespace {

// Fills MpegInfo records by hand and compares the texts InfoLabelTexts returns, with no file or
// window involved. The places in the returned array are fixed: 1 is the length, 8 and 9 are the
// two tags, and one test compares all ten, so moving a line breaks these checks. Minutes are not
// carried into hours: 7384 seconds are 123 × 60 + 4 and give 123:04.
TEST(InfoLabels, WriteTheLengthAsMinutesAndTwoDigitSeconds) {
    const std::pair<int32_t, const char*> cases[] = {{0, "Length: 0:00"},   {59, "Length: 0:59"},
                                                     {61, "Length: 1:01"},  {245, "Length: 4:05"},
                                                     {600, "Length: 10:00"}, {3600, "Length: 60:00"},
                                                     {7384, "Length: 123:04"}};
    for (const auto& [seconds, text] : cases) {
        mdlID3::MpegInfo info;
        info.Duration = seconds;
        EXPECT_EQ(InfoLabelTexts(info)[1], text) << seconds;
    }
}

TEST(InfoLabels, DescribeEveryFieldOfTheRecord) {
    mdlID3::MpegInfo info;
    info.Version = L"version 2.5 layer 2";
    info.Bitrate = 97;
    info.IsVBR = true;
    info.Frequency = 11025;
    // Stored with a capital but expected in lower case, since it follows the frequency on the same
    // line.
    info.ChannelMode = L"Dual channel";
    info.Copyrighted = info.Original = info.UsesCRC = info.Emphasis = true;
    // Zero is a tag that is present, version 1.0; a missing tag is -1, so a test for zero would
    // not tell them apart.
    info.V1Version = 0;
    info.V2Version = 4;
    const std::array<QString, 10> expected = {"version 2.5 layer 2",
                                              "Length: 0:00",
                                              "Bitrate: 97 kbit / sec, variable bit rate",
                                              "Frequency: 11025 hz, dual channel",
                                              "Copyrighted: yes",
                                              "Original: yes",
                                              "Uses checksums: yes",
                                              "Uses emphasis: yes",
                                              "ID3 v1 tag: version 1.0",
                                              "ID3 v2 tag: version 2.4"};
    EXPECT_EQ(InfoLabelTexts(info), expected);
}

TEST(InfoLabels, NameMissingTagsAndOddVersions) {
    mdlID3::MpegInfo info;
    info.V1Version = -1;
    info.V2Version = -1;
    EXPECT_EQ(InfoLabelTexts(info)[8], "ID3 v1 tag: none");
    EXPECT_EQ(InfoLabelTexts(info)[9], "ID3 v2 tag: none");
    info.V1Version = 1;
    info.V2Version = 255;  // whatever byte stands in the header
    EXPECT_EQ(InfoLabelTexts(info)[8], "ID3 v1 tag: version 1.1");
    EXPECT_EQ(InfoLabelTexts(info)[9], "ID3 v2 tag: version 2.255");
}

}  // namespace
