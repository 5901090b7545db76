// The cover: a thumbnail of the tag's front cover (else its first picture) right of the
// audio labels, shown whole on a double-click.
#include <QPixmap>
#include <QTest>

#include "window_fixture.h"

namespace windowtest {
namespace {

using Cover = WindowTest;

Bytes SongWith(const std::vector<Bytes>& pictures) {
    std::vector<Bytes> frames = {TextFrame("TIT2", "With a cover")};
    frames.insert(frames.end(), pictures.begin(), pictures.end());
    return Concat({builders::Tag(3, frames, 64), Audio()});
}

constexpr uint8_t kOther = 0, kFront = 3, kBack = 4;

TEST_F(Cover, FrontCoverShowsAsAThumbnailWithItsAspectKept) {
    const struct {
        const char* format;
        const char* mime;
        QSize size;
        QSize thumbnail;
    } rows[] = {
        {"JPEG", "image/jpeg", {300, 200}, {120, 80}},
        {"PNG", "image/png", {150, 300}, {60, 120}},
        {"PNG", "image/png", {40, 30}, {40, 30}},  // small pictures are not blown up
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        open(file("song.mp3", SongWith({PictureFrame(row.mime, kFront, Encoded(row.size, Qt::blue, row.format))})));
        QLabel* cover = Thumbnail(window);
        ASSERT_NE(cover, nullptr);
        EXPECT_FALSE(cover->isHidden());
        EXPECT_EQ(cover->pixmap().size(), row.thumbnail);
        EXPECT_TRUE(Near(CentreOf(cover), Qt::blue));
    }
}

TEST_F(Cover, FrontCoverIsChosenElseTheFirstPicture) {
    const Bytes red = Encoded({64, 64}, Qt::red, "PNG"), green = Encoded({64, 64}, Qt::green, "PNG");
    const struct {
        std::vector<Bytes> pictures;
        QColor shown;
    } rows[] = {
        {{PictureFrame("image/png", kOther, red), PictureFrame("image/png", kFront, green)}, Qt::green},
        {{PictureFrame("image/png", kBack, red), PictureFrame("image/png", kOther, green)}, Qt::red},
    };
    for (const auto& row : rows) {
        open(file("song.mp3", SongWith(row.pictures)));
        ASSERT_FALSE(Thumbnail(window)->isHidden());
        EXPECT_TRUE(Near(CentreOf(Thumbnail(window)), row.shown)) << CentreOf(Thumbnail(window)).name().toStdString();
    }
}

// Nothing stands there for a file without pictures, nor for one whose picture does not
// decode; what an earlier file showed goes.
TEST_F(Cover, NothingWhenThereIsNoneOrItCannotBeDecoded) {
    const Bytes jpeg = Encoded({100, 100}, Qt::blue, "JPEG");
    Bytes damaged(jpeg.begin(), jpeg.begin() + 20);  // the header, then nothing
    const std::vector<Bytes> rows[] = {{}, {PictureFrame("image/jpeg", kFront, damaged)},
                                       {PictureFrame("image/png", kFront, Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i'})}};
    for (const auto& pictures : rows) {
        open(file("cover.mp3", SongWith({PictureFrame("image/jpeg", kFront, jpeg)})));
        ASSERT_FALSE(Thumbnail(window)->isHidden());
        open(file("song.mp3", SongWith(pictures)));
        EXPECT_TRUE(Thumbnail(window)->isHidden());
        EXPECT_TRUE(messages.empty());
        QTest::mouseDClick(Thumbnail(window), Qt::LeftButton);
        EXPECT_TRUE(this->pictures.empty());
    }
    // A file that cannot be read shows none either.
    open(file("cover.mp3", SongWith({PictureFrame("image/jpeg", kFront, jpeg)})));
    open(dir / "gone.mp3");
    EXPECT_TRUE(Thumbnail(window)->isHidden());
}

TEST_F(Cover, DoubleClickShowsThePictureAtFullSize) {
    open(file("song.mp3", SongWith({PictureFrame("image/jpeg", kFront, Encoded({640, 480}, Qt::blue, "JPEG"))})));
    QTest::mouseDClick(Thumbnail(window), Qt::LeftButton);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].size(), QSize(640, 480));
}

// It stands in the free space right of the audio labels: nothing of the layout moves, and
// it covers nothing; nor do the buttons under it.
TEST_F(Cover, StandsRightOfTheAudioLabelsOverNothing) {
    open(file("song.mp3", SongWith({PictureFrame("image/png", kFront, Encoded({120, 120}, Qt::blue, "PNG"))})));
    const QRect cover = Thumbnail(window)->geometry();
    EXPECT_EQ(cover.size(), QSize(120, 120));
    EXPECT_EQ(cover.top(), control("lblMPEG")->geometry().top());
    for (const char* name : {"lblMPEG", "lblLen", "lblkBit", "lblFreq", "lblCopy", "lblOrig", "lblCRC", "lblEmphasis",
                             "lblv1Vers", "lblv2Vers"})
        EXPECT_LT(control(name)->geometry().right(), cover.left()) << name;
    for (const char* name : {"frav1", "frav2", "cmdUpdate"})
        EXPECT_FALSE(control(name)->geometry().intersects(cover)) << name;

    // Its buttons stand under it, one above the other, inside the window and over nothing.
    int top = cover.bottom();
    for (const char* button : {"cmdSetCover", "cmdRemoveCover", "cmdSaveCover"}) {
        const QRect place = control(button)->geometry();
        EXPECT_GT(place.top(), top) << button;
        EXPECT_EQ(place.left(), cover.left()) << button;
        EXPECT_EQ(place.width(), cover.width()) << button;
        EXPECT_TRUE(window.rect().contains(place)) << button;
        for (const char* name : {"frav1", "frav2", "cmdUpdate", "lblMPEG", "lblLen", "lblkBit", "lblFreq", "lblCopy",
                                 "lblOrig", "lblCRC", "lblEmphasis", "lblv1Vers", "lblv2Vers"})
            EXPECT_FALSE(control(name)->geometry().intersects(place)) << button << " over " << name;
        top = place.bottom();
    }
    // The frame list's button right of the update button, in its row.
    const QRect frames = control("cmdFrames")->geometry();
    const QRect update = control("cmdUpdate")->geometry();
    EXPECT_GT(frames.top(), top);
    EXPECT_EQ(frames.top(), update.top());
    EXPECT_EQ(frames.height(), update.height());
    EXPECT_GT(frames.left(), update.right());
    EXPECT_TRUE(window.rect().contains(frames));
    EXPECT_FALSE(frames.intersects(control("frav2")->geometry()));
}

}  // namespace
}  // namespace windowtest
