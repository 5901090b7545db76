// Dropping files from the file manager onto the window.
#include <QUrl>

#include "desktop_fixture.h"

namespace desktoptest {
namespace {

std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

QUrl Local(const std::filesystem::path& path) { return QUrl::fromLocalFile(Shown(path)); }

// What a file manager's drag of one file carries: its URL, and its path as plain text.
std::unique_ptr<QMimeData> FromFileManager(const std::filesystem::path& path) {
    auto data = Urls({Local(path)});
    data->setText(Shown(path));
    return data;
}

TEST(Dropping, OneLocalFileOpensAsTheDialogWould) {
    testutil::TempDir dir;
    const Files f(dir);
    for (const auto& files : std::vector<std::vector<std::filesystem::path>>{{f.both}, {f.gone}, {f.both, f.bare}}) {
        SCOPED_TRACE(files.back().filename().string() + " after " + std::to_string(files.size() - 1) + " other(s)");
        TestWindow byDialog, dropped;
        for (const auto& file : files) {
            byDialog.openByDialog(Shown(file));
            const auto drag = dropped.drag(*FromFileManager(file));
            EXPECT_TRUE(drag.entered && drag.moved && drag.dropped);
        }
        EXPECT_EQ(dropped.snapshot(), byDialog.snapshot());
        EXPECT_EQ(dropped.messages(), byDialog.messages());
    }
}

TEST(Dropping, OfSeveralFilesOpensTheFirst) {
    testutil::TempDir dir;
    const Files f(dir);
    TestWindow window;
    window.drag(*Urls({Local(f.both), Local(f.bare)}));
    EXPECT_EQ(window.control<QLineEdit>("txtMp3File")->text(), Shown(f.both));
    EXPECT_EQ(window.control<QLineEdit>("v1Title")->text(), "V1 Title");
}

// A text box under the cursor would otherwise take the file's path as typing.
TEST(Dropping, OnATextBoxOpensTheFileAndLeavesTheBox) {
    testutil::TempDir dir;
    const Files f(dir);
    for (const char* name : {"txtMp3File", "v1Artist", "v2Comment", "v2Genre"}) {
        SCOPED_TRACE(name);
        TestWindow window;
        window.openByDialog(Shown(f.bare));
        QWidget* target = window.control(name);
        if (auto* text = qobject_cast<QPlainTextEdit*>(target)) target = text->viewport();
        if (auto* list = qobject_cast<QComboBox*>(target)) target = list->lineEdit();

        const auto drag = window.drag(target, *FromFileManager(f.both));
        EXPECT_TRUE(drag.entered && drag.dropped);
        EXPECT_EQ(window.control<QLineEdit>("txtMp3File")->text(), Shown(f.both));
        EXPECT_EQ(window.control<QLineEdit>("v1Artist")->text(), "V1 Artist");
        EXPECT_EQ(window.control<QPlainTextEdit>("v2Comment")->toPlainText(), "V2 comment");
        EXPECT_EQ(window.control<QComboBox>("v2Genre")->currentText(), "Rock");
    }
}

TEST(Dropping, RefusesWhatIsNoLocalFileAndChangesNothing) {
    testutil::TempDir dir;
    const Files f(dir);
    struct Row {
        const char* what;
        std::unique_ptr<QMimeData> data;
        Qt::DropActions actions = Qt::CopyAction;
    };
    std::vector<Row> rows;
    rows.push_back({"a web address", Urls({QUrl("https://band.example/song.mp3")})});
    rows.back().data->setText("https://band.example/song.mp3");
    rows.push_back({"a web address before a file", Urls({QUrl("https://band.example/a.mp3"), Local(f.bare)})});
    rows.push_back({"no URL at all", Urls({})});
    rows.push_back({"a path as plain text", std::make_unique<QMimeData>()});
    rows.back().data->setText(Shown(f.bare));
    // Taking a moved file would tell the source that it may delete it.
    rows.push_back({"a file offered only to be moved", Urls({Local(f.bare)}), Qt::MoveAction});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestWindow window;
        window.openByDialog(Shown(f.both));
        const QStringList before = window.snapshot();
        // Onto the window, and onto a text box, which would take text.
        for (QWidget* target : {static_cast<QWidget*>(&window.window()), window.control("v1Artist")}) {
            const auto drag = window.drag(target, *row.data, row.actions);
            EXPECT_FALSE(drag.entered);
            EXPECT_EQ(window.snapshot(), before);
        }
        EXPECT_TRUE(window.messages().isEmpty());
    }
}

// A file offered only as a link is opened all the same: opening it moves nothing.
TEST(Dropping, TakesAFileOfferedOnlyAsALink) {
    testutil::TempDir dir;
    const Files f(dir);
    TestWindow window;
    const auto data = Urls({Local(f.both)});
    const auto drag = window.drag(*data, Qt::LinkAction);
    EXPECT_TRUE(drag.entered && drag.dropped);
    EXPECT_EQ(window.control<QLineEdit>("txtMp3File")->text(), Shown(f.both));
}

}  // namespace
}  // namespace desktoptest
