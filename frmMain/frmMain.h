// The program's one window: the file's path, its ID3v1 and ID3v2 fields under the check
// boxes that say which tag kinds it shall carry, its audio information, and the button
// that writes the tags back.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "mdlID3/mdlID3.h"
#include "views/pictures.h"
#include "views/seams.h"

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(frmMainSeams seams = DesktopSeams(), QWidget* parent = nullptr);

    // Fills the genre lists, chooses the output version and hides what only a chosen file
    // shows. Runs once, before the window is first shown.
    void Load();

    // Opens the file at path as if the user had chosen it in the open-file dialog: the
    // question about unsaved edits, what the window shows, and the warning when it cannot
    // be read, are the same.
    void openFile(const QString& path);

    // True while a box, a check box, the version or the cover differs from what opening the
    // file (or the last update) put there, and the file can be updated.
    bool hasUnsavedEdits() const;

    // Hands the folder (chosen, dropped) to openLibrary.
    void openFolder(const QString& folder);

    // What opening a folder does with it: the program opens it in a library view beside
    // this window. Unset, a folder is refused without a word.
    std::function<void(const QString& folder)> openLibrary;

protected:
    // One local file dropped anywhere on the window is opened, or made the cover when it is a
    // picture and the file open can be updated; anything else is refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Unsaved edits are saved, discarded or keep the window open, as the user answers.
    void closeEvent(QCloseEvent* event) override;

private:
    // Building the controls, one group each (controls.cpp).
    void createHeader();
    void createV1Frame();
    void createV2Frame();
    void createInfoLabels();
    void createTabOrder();
    void createShortcuts();

    // The check boxes: each frame is shown exactly while its box is checked (check_boxes.cpp).
    void connectCheckBoxes();

    // What the user does (opening.cpp, updating.cpp). updateTags is true when every change
    // of the file was made.
    void pickFile();
    void pickFolder();
    bool updateTags();
    // The save the controls ask for: the ID3v1 block as its boxes hold it, the ID3v2 boxes the
    // user changed as edits of the document, the rest as the read left it. False with the
    // reason, naming the field and the value, when a box holds what its field cannot hold.
    bool windowRequest(bool writeV1, bool writeV2, mdlID3::SaveRequest& request, std::string& why);

    // Reads CurrentFile into the boxes, check boxes, labels and cover, as opening does; with
    // warn, tells the user when the file cannot be read or holds no MPEG audio.
    void readFile(bool warn);
    // The ID3v2 check box and boxes, from the document just read (a read that met a fault
    // leaves the check box as it was).
    void showV2Fields(bool faulted);
    // The line in a frame that says its fields hold another file's values: the records keep
    // what the last file with that tag kind gave, and an update writes it.
    void showCarried(QLabel* note, const QString& source, bool carried);
    void showFileInfo(const mdlID3::MpegInfo& info);
    void clearAudioLabels();
    void clearFileInfo();
    QString dialogFolder() const;
    // True while a file is open that the window may change.
    bool canChangeFile() const;

    // The cover (cover.cpp): the pictures as read, and the front cover the user set or
    // removed, which the next update writes.
    void createCoverControls();
    void takePictures(const mdlID3::FrameTag& tag);
    void chooseCover();
    void pasteCover();
    void setCoverFromFile(const QString& path);
    void setCover(const NewCover& result, const QString& source);
    void removeCover();
    void saveCoverAs();
    // The picture the thumbnail shows: the front cover as it will be, else the first other
    // picture; nullptr when there is none.
    const mdlID3::Picture* shownPicture() const;
    bool hasFrontCover() const;
    // Shows the thumbnail of shownPicture and enables what can be done with it.
    void refreshCover();
    QString coverState() const;
    // The cover's buttons and "Frames…" belong to a file: the start screen has none of them.
    void showFileControls(bool shown);

    // The frames (frame_editing.cpp): every frame of the tag in the editor while the file can
    // be updated, else as read in the read-only list.
    void createFramesButton();
    void takeFrames(const mdlID3::FrameTag& tag);
    void refreshFramesButton();
    void showFrames();
    void editFrames();
    // The document the editor changed becomes the window's: the boxes of the fields it
    // changed, the cover and the title follow.
    void takeFrameEdits(mdlID3::TagDocument edited);
    // The editor's edits held by the document, in words, for the unsaved-edit state.
    QString frameEditState() const;

    // Unsaved edits (unsaved.cpp).
    void connectEditTracking();
    QStringList editableState() const;
    void markSaved();
    void refreshTitle();
    // Asks what to do with unsaved edits before the window leaves the file; true when it
    // may go on (saved, discarded, or nothing to ask).
    bool settleUnsavedEdits(const QString& question);

    // Dropping (dropping.cpp).
    void connectDrops();
    void takeDrag(QDropEvent* event);

    frmMainSeams seams_;

    // The window's state for its whole life: the chosen file and the two records that the
    // module reads into and writes from.
    QString CurrentFile;
    mdlID3::ID3v1Tag v1Tag;
    mdlID3::ID3v2Tag v2Tag;
    // The file's tags as the last read found them, with the frame editor's edits; an update
    // turns the boxes the user changed into further edits of it, under the fields' rules.
    mdlID3::TagDocument document;
    // v2Tag was read from this file's ID3v2 tag; otherwise the boxes show what the previous
    // file left in them, and the update writes that.
    bool v2FromFile = false;
    // The file each record was last read from; empty while none of its kind has been read.
    QString v1Source, v2Source;

    // What the file was on disk when it was read, so that an update can tell a change made
    // meanwhile by another program.
    bool stamped = false;
    mdlID3::FileStamp openedStamp;
    // The controls as reading the file left them: the starting point of unsaved edits. And
    // the ID3v2 fields' texts as the file gives them (empty where it holds no ID3v2 tag): a
    // box whose text differs is an edit of its field.
    QStringList savedState;
    QStringList v2TextsAsRead;
    // The picture the cover thumbnail shows, at full size.
    QImage coverImage;
    // The pictures of the tag as read and as the frame editor left them (those given by URL
    // left out), and what the user did to the front cover since with the cover's buttons.
    std::vector<mdlID3::Picture> filePictures;
    enum class CoverEdit { None, Set, Removed };
    CoverEdit coverEdit = CoverEdit::None;
    mdlID3::Picture newCover;
    int coverSets = 0;  // tells one set cover from the next in the unsaved-edit state
    // The frames of the tag as read, and its major version; 0 when the file holds no ID3v2 tag.
    QList<FrameRow> frameRows;
    int32_t framesVersion = 0;

    // Header.
    QLabel* Label20 = nullptr;
    QLabel* Label23 = nullptr;
    QLabel* lblMp3File = nullptr;
    QPushButton* cmdPick = nullptr;
    QLineEdit* txtMp3File = nullptr;
    QFrame* Line1 = nullptr;
    QCheckBox* chkv1 = nullptr;
    QCheckBox* chkv2 = nullptr;

    // ID3v1 frame.
    QGroupBox* frav1 = nullptr;
    QLineEdit* v1Artist = nullptr;
    QLineEdit* v1Album = nullptr;
    QLineEdit* v1Title = nullptr;
    QLineEdit* v1TNR = nullptr;
    QLineEdit* v1Year = nullptr;
    QComboBox* v1Genre = nullptr;
    QLineEdit* v1Comment = nullptr;
    QLabel* lblv1Carried = nullptr;

    // ID3v2 frame.
    QGroupBox* frav2 = nullptr;
    QLineEdit* v2Artist = nullptr;
    QLineEdit* v2Album = nullptr;
    QLineEdit* v2Title = nullptr;
    QLineEdit* v2TNR = nullptr;
    QLineEdit* v2Year = nullptr;
    QComboBox* v2Genre = nullptr;
    QPlainTextEdit* v2Comment = nullptr;
    QLineEdit* v2Composer = nullptr;
    QLineEdit* v2OrigArtist = nullptr;
    QLineEdit* v2Copyright = nullptr;
    QLineEdit* v2LinkTo = nullptr;
    QLineEdit* v2Encoder = nullptr;
    QComboBox* cmbVersion = nullptr;
    QCheckBox* chkClear = nullptr;
    QLabel* lblv2Carried = nullptr;

    // Audio information, in the order of kInfoLabelNames.
    QLabel* infoLabels[10] = {};
    QLabel* picCover = nullptr;

    QPushButton* cmdUpdate = nullptr;

    // Under the thumbnail, and in its context menu.
    QPushButton* cmdSetCover = nullptr;
    QPushButton* cmdRemoveCover = nullptr;
    QPushButton* cmdSaveCover = nullptr;
    QAction* actSetCover = nullptr;
    QAction* actPasteCover = nullptr;
    QAction* actRemoveCover = nullptr;
    QAction* actSaveCover = nullptr;
    QPushButton* cmdFrames = nullptr;
};
