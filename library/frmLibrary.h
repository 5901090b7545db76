// The library view: the MP3 files of a folder as a table, read in the background, and the
// edit panel that changes the selected files together. It knows nothing of the single-file
// window: the program (app/) lets each open the other.
#pragma once

#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QWidget>
#include <array>
#include <set>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "library_rows.h"
#include "views/seams.h"

class LibraryModel;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFormLayout;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
struct NewCover;

class frmLibrary : public QWidget {
    Q_OBJECT
public:
    explicit frmLibrary(frmMainSeams seams = DesktopSeams(), QWidget* parent = nullptr);
    ~frmLibrary() override;

    // Lists the folder's MP3 files at once and reads them in the background; unsaved edits
    // are asked about first. False when the user kept the folder open.
    bool openFolder(const QString& folder);
    QString folder() const { return folder_; }

    // True while the files are being read or saved.
    bool isBusy() const { return reading_ || saving_; }
    bool isSaving() const { return saving_; }
    bool hasUnsavedEdits() const;

    // Writes every changed file in the background; the progress bar's button stops it
    // between two files.
    void save();
    void cancelSave();

    // Takes back the last edit: the documents of the rows it touched as they were before it.
    void undo();
    bool canUndo() const { return !undo_.empty(); }

    // What a double-click on a row does with its file: the program opens it in a single-file
    // window of its own. Unset, nothing.
    std::function<void(const QString& path)> openSingleFile;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void createPanel();
    void createPanelButtons(QFormLayout* form);
    void connectActions();
    void pickFolder();
    void readAll();
    void takeRead(int generation, std::vector<std::pair<int, LibraryRow>> rows);
    // A changed row to save. Its document is read in place by the save's thread: no edit
    // changes a document while the view saves (each checks saving_), and the window waits
    // for its pool before its rows go.
    struct SaveJob {
        int index;
        QString path, name;
        const mdlID3::TagDocument* document;
    };
    void saveJobs(std::vector<SaveJob> jobs, std::shared_ptr<std::atomic<bool>> stop, int generation);
    void takeSaved(int index, bool saved, const QString& why, bool changedOnDisk);
    // unflushed: the saved files whose flush to the disk failed, with the reason.
    void saveFinished(bool stopped, const QStringList& unflushed);

    // The selected rows (as the model numbers them) in the order the table shows them.
    QList<int> selectedRows() const;
    void refreshPanel();
    // The typed text becomes the field's values in every selected file, or is refused whole
    // with the field's reason shown at the box.
    void typed(size_t field, const QString& text);
    void markRefused(size_t field, const QString& why);
    void numberTracks();
    // The values the pattern takes from the selected files' names become their pending edits.
    void tagsFromNames();
    // The selected files renamed at once by the pattern from their tags (with their pending
    // edits); undoRename moves the last run's files back, once.
    void renameFromTags();
    void undoRename();
    void chooseCover();
    void pasteCover();
    void setCover(const NewCover& cover, const QString& source);
    void removeCover();
    // Every frame of the selected files in the frame editor, their pictures of every type
    // too; what it changes becomes their pending edits, one edit for undo (library_frames.cpp).
    void editFrames();
    // The selected files' unsaved edits dropped: their documents as read.
    void revert();
    // The selected files read again from the disk (their unsaved edits asked about first).
    void reload();
    // Case conversion and find/replace over chosen fields of the selected files, shown file
    // by file before they become pending edits (library_fields.cpp).
    void changeCase();
    void replaceText();
    void editFields(FieldsEdit::Kind kind);
    // The rows' documents as they are now, kept as one edit that undo takes back.
    void rememberForUndo(const QList<int>& rows);
    // Rows read or saved anew: an earlier document of theirs no longer matches the file.
    void forgetUndo(const QList<int>& rows);
    void trimUndo();
    // What is no longer needed is freed on a thread of the pool: the documents of 2,000 files
    // would hold this thread for tens of milliseconds.
    template <class Garbage>
    void dispose(Garbage garbage) {
        auto held = std::make_shared<Garbage>(std::move(garbage));
        pool_.start([held]() mutable { held.reset(); });
    }
    // The title (the folder's name, changes marked) and the status line's counts.
    void refreshTitle();
    // What the view remembers between runs (library_layout.cpp).
    void restoreLayout();
    void saveLayout();
    // The columns the user has not sized by hand fitted to what they show.
    void fitColumns();
    void setEditing(bool enabled);
    void takeDrag(QDropEvent* event);
    // Asks about unsaved edits; true when the view may leave them.
    bool settleUnsavedEdits(const QString& question);

    // Files read by one task before its rows go to the table: small enough that the first rows
    // show at once, large enough that the table is not redrawn for every file.
    static constexpr int kReadBatch = 24;

    frmMainSeams seams_;
    QString folder_;
    LibraryModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_ = nullptr;
    QThreadPool pool_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::shared_ptr<std::atomic<bool>> saveStop_;
    int generation_ = 0;
    bool reading_ = false;
    int readsLeft_ = 0;
    bool saving_ = false;
    bool closeAfterSave_ = false;
    int saveTotal_ = 0, saveDone_ = 0;
    QStringList failures_;
    bool changedOnDisk_ = false;  // a failure of the save is a file changed by another program
    QString namePattern_ = QStringLiteral("%{track} - %{artist} - %{title}");
    QString renamePattern_ = QStringLiteral("%{track:02} %{title}");
    // The last run's renames: each file's new path, its old one, and which file it is (its
    // device and inode), so that an undo moves back that file and no other.
    struct Renamed {
        QString now, before;
        quint64 device = 0, inode = 0;
    };
    std::vector<Renamed> renamed_;
    // The box being typed in, and the selected rows' documents before its first keystroke;
    // they move to the undo list with the first keystroke taken.
    struct Typing {
        size_t field;
        std::vector<std::pair<int, mdlID3::TagDocument>> before;
        bool remembered = false;  // kept for undo once a keystroke was taken
    };
    std::optional<Typing> typing_;
    // The edits undo takes back, the last at the end: each the rows it touched and their
    // documents before it.
    using Edit = std::vector<std::pair<int, mdlID3::TagDocument>>;
    std::vector<Edit> undo_;
    // Columns the user sized by hand (kept as they are when a folder is read), and whether
    // the view itself is sizing them now.
    std::set<int> sizedByHand_;
    bool sizing_ = false;
    // The last choices of the case and find/replace dialogs.
    FieldsEdit caseEdit_, replaceEdit_;

    QPushButton* cmdOpenFolder = nullptr;
    QCheckBox* chkRecursive = nullptr;
    QLineEdit* txtFilter = nullptr;
    QTableView* table = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblStatus = nullptr;
    QWidget* panel = nullptr;
    std::array<QLineEdit*, kFieldCount> fields = {};
    std::array<QAction*, kFieldCount> refusedMarks = {};  // shown at a box whose value was refused
    QLabel* lblRefused = nullptr;                         // why, under the boxes
    QLabel* picCover = nullptr;
    QPushButton* cmdSetCover = nullptr;
    QPushButton* cmdPasteCover = nullptr;
    QPushButton* cmdRemoveCover = nullptr;
    QPushButton* cmdFrames = nullptr;
    QPushButton* cmdCase = nullptr;
    QPushButton* cmdReplace = nullptr;
    QPushButton* cmdRevert = nullptr;
    QPushButton* cmdReload = nullptr;
    QPushButton* cmdNumber = nullptr;
    QPushButton* cmdTagsFromNames = nullptr;
    QPushButton* cmdRename = nullptr;
    QPushButton* cmdUndoRename = nullptr;
    QPushButton* cmdSave = nullptr;
};
