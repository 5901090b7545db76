// The window on a dark theme: it fixes its light background, so its text stays dark.
#include <QPainter>

#include "window_fixture.h"

namespace windowtest {
namespace {

QPalette DarkPalette() {
    QPalette dark;
    for (auto [role, color] : {std::pair{QPalette::Window, QColor(32, 32, 32)},
                               std::pair{QPalette::WindowText, QColor(240, 240, 240)},
                               std::pair{QPalette::Base, QColor(48, 48, 48)},
                               std::pair{QPalette::Text, QColor(230, 230, 230)},
                               std::pair{QPalette::Button, QColor(60, 60, 60)},
                               std::pair{QPalette::ButtonText, QColor(250, 250, 250)}})
        dark.setColor(role, color);
    return dark;
}

// The application's palette for one test.
class Themed : public ::testing::Test {
protected:
    Themed() : before_(QApplication::palette()) { QApplication::setPalette(DarkPalette()); }
    ~Themed() override { QApplication::setPalette(before_); }

private:
    QPalette before_;
};

bool Dark(const QColor& color) { return color.lightness() < 96; }

// The darkest pixel of a widget as drawn: its text, on a light background.
int DarkestLightness(QWidget* widget) {
    QImage image(widget->size(), QImage::Format_RGB32);
    widget->render(&image);
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) darkest = std::min(darkest, QColor(image.pixel(x, y)).lightness());
    return darkest;
}

TEST_F(Themed, TextOnTheFixedBackgroundStaysDarkAndBoxesKeepTheTheme) {
    frmMain window{frmMainSeams{}};
    window.Load();
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    for (const char* name : {"chkv1", "chkv2"}) window.findChild<QWidget*>(name)->show();
    auto find = [&](const char* name) {
        QWidget* widget = window.findChild<QWidget*>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    };
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(224, 224, 224));

    // Labels, check boxes, the notes inside the frames: dark text where the theme's is light.
    for (const char* name : {"Label20", "Label12", "Label1", "Label21", "Label22", "lblMPEG", "lblv2Vers", "chkv1",
                             "chkv2", "chkClear"}) {
        const QColor text = find(name)->palette().color(QPalette::WindowText);
        EXPECT_TRUE(Dark(text)) << name << " " << text.name().toStdString();
    }
    // Captions keep their blue.
    for (const char* name : {"Label23", "lblMp3File", "frav1", "frav2"})
        EXPECT_EQ(find(name)->palette().color(QPalette::WindowText), QColor(0, 0, 192)) << name;
    // The read-only path stands on the window's grey: dark text there too.
    const QPalette path = find("txtMp3File")->palette();
    EXPECT_EQ(path.color(QPalette::Base), QColor(224, 224, 224));
    EXPECT_TRUE(Dark(path.color(QPalette::Text))) << path.color(QPalette::Text).name().toStdString();
    // Editable boxes keep the theme's own colours, light text on a dark field.
    for (const char* name : {"v1Artist", "v2Title", "v2Comment"}) {
        const QPalette box = find(name)->palette();
        EXPECT_EQ(box.color(QPalette::Base), QColor(48, 48, 48)) << name;
        EXPECT_EQ(box.color(QPalette::Text), QColor(230, 230, 230)) << name;
    }
    // As drawn: a label's text holds dark pixels.
    EXPECT_LT(DarkestLightness(find("Label20")), 96);
}

}  // namespace
}  // namespace windowtest
