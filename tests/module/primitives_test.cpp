#include <gtest/gtest.h>

#include "builders.h"
#include "mdlID3/primitives.h"

using namespace mdlID3;
using testutil::Bytes;

TEST(BytesToText, ReadsLatin1WithLineEnds) {
    const Bytes b = {0x41, 0x0D, 0x0A, 0x42};
    EXPECT_EQ(BytesToText(b, 0, true), L"A\r\nB");
}
