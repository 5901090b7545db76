// The library view with its dialogs and questions answered by the test, its messages kept, and
// what it remembers pointed at a folder of the test's own; and the files it is tried on.
#pragma once

#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QProgressBar>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "library/frmLibrary.h"
#include "library/library_model.h"
#include "tools.h"
#include "window_fixture.h"

// A preview's row as "file → result" in a failed check.
inline void PrintTo(const PatternPreview::Row& row, std::ostream* os) {
    *os << row.file.toStdString() << " → " << row.result.toStdString();
}

namespace windowtest {

// What the view remembers goes to a folder of the test's own for as long as it lives, so that
// the layout one test leaves is never the next one's start; then to one of the process.
class SettingsFolder {
public:
    SettingsFolder() { Point(QString::fromStdString(own_.path().string())); }
    ~SettingsFolder() { Point(Process().path()); }
    static void Point(const QString& folder) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    }

private:
    static const QTemporaryDir& Process() {
        static const QTemporaryDir dir;
        return dir;
    }
    testutil::TempDir own_;
};

inline Outcome Check(const std::vector<std::string>& args) {
    std::vector<std::string> all = {INTEROP_PYTHON, "-B", WINDOW_TEST_DIR "/library_check.py"};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all);
}

inline Bytes Song(const std::string& title, const std::string& artist, const std::string& track = "1") {
    return Concat({builders::Tag(3, {TextFrame("TIT2", title), TextFrame("TPE1", artist), TextFrame("TRCK", track)}, 32),
                   Audio()});
}

inline mdlID3::FileTags Tags(const std::filesystem::path& path) {
    mdlID3::FileTags tags;
    mdlID3::Report report;
    EXPECT_TRUE(mdlID3::ReadFileTagsEx(path, tags, report)) << path;
    return tags;
}

inline QString TextOf(const std::filesystem::path& path, const wchar_t* key) {
    const mdlID3::FileTags tags = Tags(path);
    const mdlID3::Frame* frame = mdlID3::FindFrame(tags.Tag, key);
    return frame && !frame->Values.empty() ? QString::fromStdWString(frame->Values.front()) : QString();
}

class Library : public ::testing::Test {
protected:
    Library() : library(Seams()) { library.openSingleFile = [this](const QString& path) { opened << path; }; }
    void SetUp() override { activate(&library); }
    // Shortcuts reach only the active window.
    static void activate(QWidget* window) {
        window->show();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }
    ~Library() override { mdlID3::SetFileHook({}); }

    frmMainSeams Seams() {
        frmMainSeams seams;
        seams.chooseFile = [this](QWidget*, const QString&, const QString&, const QString&) { return next(choices); };
        seams.chooseFolder = [this](QWidget*, const QString&, const QString& start) {
            folderStarts << start;
            return next(choices);
        };
        seams.chooseSaveFile = [](QWidget*, const QString&, const QString&, const QString&) { return QString(); };
        seams.showMessage = [this](QWidget*, MessageKind kind, const QString& text) { messages.push_back({kind, text}); };
        seams.ask = [this](QWidget*, const QString& text, const QList<Answer>& offered) {
            questions.push_back({text, offered});
            EXPECT_FALSE(answers.empty()) << "a question came without a prepared answer: " << text.toStdString();
            if (answers.empty()) return Answer::Cancel;
            const Answer a = answers.front();
            answers.pop_front();
            return a;
        };
        seams.showPicture = [](QWidget*, const QImage&) {};
        seams.showFrames = [](QWidget*, const QString&, const QList<FrameRow>&) {};
        // The frame editor: the next prepared step runs on it and says whether it is applied
        // (none prepared: cancelled).
        seams.editFrames = [this](QWidget*, const QString& title, FrameEditor& editor) {
            editorTitles << title;
            EXPECT_FALSE(editorSteps.empty()) << "the frame editor opened without a prepared step";
            if (editorSteps.empty()) return false;
            const auto step = std::move(editorSteps.front());
            editorSteps.pop_front();
            return step(editor);
        };
        // The fields dialog: the next prepared choice is made, its preview kept, and applied
        // (none prepared: cancelled).
        seams.askFieldsEdit = [this](QWidget*, const QStringList& offered, FieldsEdit& edit,
                                     const std::function<PatternPreview(const FieldsEdit&)>& preview) {
            fieldsOffered = offered;
            EXPECT_FALSE(fieldsEdits.empty()) << "the fields dialog opened without a prepared choice";
            if (fieldsEdits.empty()) return false;
            FieldsEdit chosen = fieldsEdits.front();
            fieldsEdits.pop_front();
            EXPECT_EQ(chosen.kind, edit.kind);
            previews.push_back(preview(chosen));
            edit = chosen;
            return applyFieldsEdit;
        };
        // The pattern box: the next prepared pattern is typed, its preview kept, and applied
        // (a null pattern cancels).
        seams.askPattern = [this](QWidget*, const QString&, const QString&,
                                  const std::function<PatternPreview(const QString&)>& preview) {
            EXPECT_FALSE(patterns.empty()) << "a pattern was asked for without a prepared one";
            if (patterns.empty()) return QString();
            const QString pattern = patterns.front();
            patterns.pop_front();
            previews.push_back(preview(pattern));
            return pattern;
        };
        return seams;
    }
    static QString next(std::deque<QString>& queue) {
        if (queue.empty()) return {};
        QString n = queue.front();
        queue.pop_front();
        return n;
    }

    // Until the reads or the save have ended.
    void settle() {
        QElapsedTimer timer;
        timer.start();
        while (library.isBusy() && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        ASSERT_FALSE(library.isBusy());
    }
    void open(const std::filesystem::path& folder) {
        ASSERT_TRUE(library.openFolder(QString::fromStdString(folder.string())));
        settle();
    }

    QTableView* table() { return library.findChild<QTableView*>("libTable"); }
    QAbstractItemModel* view() { return table()->model(); }
    QLineEdit* field(const char* name) { return library.findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) { return library.findChild<QPushButton*>(name); }

    // The table as shown: the file name and one column, a row each.
    int rowNamed(const QString& name) {
        for (int r = 0; r < view()->rowCount(); ++r)
            if (view()->index(r, LibraryModel::Name).data(LibraryModel::SortRole).toString() == name) return r;
        ADD_FAILURE() << "no row " << name.toStdString();
        return -1;
    }
    QString cell(const QString& name, int column) { return view()->index(rowNamed(name), column).data().toString(); }
    void select(const QStringList& names) {
        table()->clearSelection();
        for (const QString& name : names)
            table()->selectionModel()->select(view()->index(rowNamed(name), 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    void type(const char* box, const QString& text) {
        QLineEdit* edit = field(box);
        edit->setFocus();
        edit->selectAll();
        // Key events carrying the characters, as a keyboard types them (keyClicks knows ASCII alone).
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        table()->setFocus();
    }
    void save() {
        messages.clear();
        QTest::keySequence(&library, QKeySequence(Qt::CTRL | Qt::Key_S));
        settle();
    }

    std::filesystem::path copyStyle(const std::string& style, const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        const auto path = folder / (style + ".mp3");
        std::filesystem::copy_file(RealStyles::Get().file(style), path);
        return path;
    }

    testutil::TempDir dir;
    SettingsFolder settings;
    std::deque<QString> choices;
    std::vector<Message> messages;
    std::deque<Answer> answers;
    std::vector<Question> questions;
    std::deque<QString> patterns;
    std::vector<PatternPreview> previews;
    std::deque<FieldsEdit> fieldsEdits;
    bool applyFieldsEdit = true;
    QStringList fieldsOffered;
    QStringList folderStarts;  // where each folder dialog started
    QStringList opened;
    std::deque<std::function<bool(FrameEditor&)>> editorSteps;
    QStringList editorTitles;
    frmLibrary library;
};

}  // namespace windowtest
