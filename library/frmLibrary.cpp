// The library view's window and its reading: the folder listed at once, its files read on a
// pool of threads (the module's read keeps no shared state) and their rows filled in as they
// come.
#include "frmLibrary.h"

#include <QAction>
#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include "library_model.h"
#include "views/settings.h"
#include "views/shortcuts.h"
#include "views/texts.h"

// Builds the whole window before restoreLayout, which needs the controls to exist. The stop flag
// is shared, not a plain member, because each read task keeps its own hold on the flag it was
// started with.
frmLibrary::frmLibrary(frmMainSeams seams, QWidget* parent)
    : QWidget(parent, Qt::Window), seams_(std::move(seams)), stop_(std::make_shared<std::atomic<bool>>(false)) {
    setObjectName(QStringLiteral("frmLibrary"));
    // idealThreadCount can be 1. The pool also frees discarded documents, so it gets at least two
    // threads: one core gives 2, eight give 8.
    pool_.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    createControls();
    restoreLayout();
}

frmLibrary::~frmLibrary() {
    // The tasks post to this window; none may outlive it.
    stop_->store(true);
    // A read task looks at the flag between two files, so it ends after the file it is on. Calls
    // already queued to this window are dropped by Qt once it is destroyed.
    pool_.waitForDone();
}

// The order matters here: the panel is made before connectActions, which connects its buttons, and
// the event filters come after the layout, when every control is a child of the window.
void frmLibrary::createControls() {
    model_ = new LibraryModel(this);
    proxy_ = new QSortFilterProxyModel(this);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(LibraryModel::SortRole);
    // Column -1 makes the filter look in all columns, so a row stays when any of its cells holds
    // the text.
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy_->setSortCaseSensitivity(Qt::CaseInsensitive);

    cmdOpenFolder = new QPushButton(QStringLiteral("Open &folder…"));
    cmdOpenFolder->setObjectName(QStringLiteral("libOpenFolder"));
    chkRecursive = new QCheckBox(QStringLiteral("&With subfolders"));
    chkRecursive->setObjectName(QStringLiteral("libRecursive"));
    chkRecursive->setChecked(true);
    txtFilter = new QLineEdit;
    txtFilter->setObjectName(QStringLiteral("libFilter"));
    txtFilter->setPlaceholderText(QStringLiteral("Filter"));
    txtFilter->setClearButtonEnabled(true);
    auto* top = new QHBoxLayout;
    top->addWidget(cmdOpenFolder);
    top->addWidget(chkRecursive);
    top->addWidget(txtFilter, 1);

    table = new QTableView;
    table->setObjectName(QStringLiteral("libTable"));
    table->setModel(proxy_);
    table->setSortingEnabled(true);
    // Turning sorting on sorts by the header's current column at once. Column -1 undoes that, so
    // the rows keep the order of the file list until the user clicks a header.
    table->sortByColumn(-1, Qt::AscendingOrder);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With no edit triggers a double-click is free to open the file, and tags change only through
    // the panel.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(false);
    connect(table->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        // The last column stretches with the window; the others change size when the user
        // drags their edge, or when the view sizes them.
        if (!sizing_ && column != LibraryModel::ColumnCount - 1) sizedByHand_.insert(column);
    });

    progress = new QProgressBar;
    progress->setObjectName(QStringLiteral("libProgress"));
    progress->hide();
    // Shown only while saving, when Save and the rest are disabled: its Alt key is free then.
    cmdCancel = new QPushButton(QStringLiteral("&Stop saving"));
    cmdCancel->setObjectName(QStringLiteral("libCancel"));
    cmdCancel->hide();
    lblStatus = new QLabel;
    lblStatus->setObjectName(QStringLiteral("libStatus"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(progress, 1);
    bottom->addWidget(cmdCancel);

    createPanel();

    auto* splitter = new QSplitter;
    splitter->addWidget(table);
    splitter->addWidget(panel);
    // Extra width is shared about 3 to 1: a window made 400 pixels wider gives some 300 to the
    // table and 100 to the panel.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    connectActions();

    setAcceptDrops(true);
    // findChildren goes down through all levels but sees only widgets that exist now; a control
    // added later would need its own filter.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    table->viewport()->installEventFilter(this);
    refreshPanel();
}

// What the buttons, boxes and shortcuts do.
void frmLibrary::connectActions() {
    connect(cmdOpenFolder, &QPushButton::clicked, this, &frmLibrary::pickFolder);
    // openFolder gives false while saving or when the user keeps the unsaved edits. The box has
    // already flipped by then, so it is flipped back, with its signals blocked: otherwise toggled
    // would fire again and ask a second time.
    connect(chkRecursive, &QCheckBox::toggled, this, [this] {
        if (!folder_.isEmpty() && !openFolder(folder_)) {
            const QSignalBlocker block(chkRecursive);
            chkRecursive->setChecked(!chkRecursive->isChecked());
        }
    });
    // The text is matched literally, so a bracket or a dot typed in the filter is no pattern.
    connect(txtFilter, &QLineEdit::textChanged, proxy_, &QSortFilterProxyModel::setFilterFixedString);
    // The selection model is the one setModel created. Giving the table another model later would
    // replace it and leave this connection behind.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &frmLibrary::refreshPanel);
    // The index counts rows as sorted and filtered; the model counts them as listed. Without the
    // mapping a sorted table would open the wrong file.
    connect(table, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const QModelIndex source = proxy_->mapToSource(index);
        if (source.isValid() && openSingleFile) openSingleFile(model_->row(source.row()).path);
    });
    connect(cmdSetCover, &QPushButton::clicked, this, &frmLibrary::chooseCover);
    connect(cmdPasteCover, &QPushButton::clicked, this, &frmLibrary::pasteCover);
    connect(cmdRemoveCover, &QPushButton::clicked, this, &frmLibrary::removeCover);
    connect(cmdFrames, &QPushButton::clicked, this, &frmLibrary::editFrames);
    connect(cmdCase, &QPushButton::clicked, this, &frmLibrary::changeCase);
    connect(cmdReplace, &QPushButton::clicked, this, &frmLibrary::replaceText);
    connect(cmdRevert, &QPushButton::clicked, this, &frmLibrary::revert);
    connect(cmdReload, &QPushButton::clicked, this, &frmLibrary::reload);
    connect(cmdNumber, &QPushButton::clicked, this, &frmLibrary::numberTracks);
    connect(cmdTagsFromNames, &QPushButton::clicked, this, &frmLibrary::tagsFromNames);
    connect(cmdRename, &QPushButton::clicked, this, &frmLibrary::renameFromTags);
    connect(cmdUndoRename, &QPushButton::clicked, this, &frmLibrary::undoRename);
    connect(cmdSave, &QPushButton::clicked, this, &frmLibrary::save);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLibrary::cancelSave);

    // These call the functions directly and not through the buttons, so a disabled button would
    // not hold them back. That is why each one with a button asks isEnabled first.
    AddShortcuts(this, {
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { if (cmdOpenFolder->isEnabled()) pickFolder(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_S), [this] { if (cmdSave->isEnabled()) save(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_F), [this] { txtFilter->setFocus(); txtFilter->selectAll(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Z), [this] { undo(); }},
        {QKeySequence(Qt::Key_F5), [this] { if (cmdReload->isEnabled()) reload(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_I), [this] { if (cmdFrames->isEnabled()) editFrames(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); }},
    });
}

// The edit panel: the fields' boxes, the cover, and the buttons that act on the selection.
void frmLibrary::createPanel() {
    panel = new QWidget;
    panel->setObjectName(QStringLiteral("libPanel"));
    auto* form = new QFormLayout(panel);
    // The same index ties a box, its warning mark and its entry in kLibraryFields together, and is
    // what typed receives.
    for (size_t i = 0; i < kFieldCount; ++i) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(kLibraryFields[i].control));
        // The label's mnemonic (Alt and the letter) moves to the box.
        form->addRow(QString::fromLatin1(kLibraryFields[i].mnemonic) + u':', edit);
        // Only what the user types changes the files: filling the box for a new selection does not.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) { typed(i, text); });
        fields[i] = edit;
        refusedMarks[i] = edit->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning), QLineEdit::TrailingPosition);
        refusedMarks[i]->setVisible(false);
    }
    lblRefused = new QLabel;
    lblRefused->setObjectName(QStringLiteral("libRefused"));
    lblRefused->setWordWrap(true);
    lblRefused->hide();
    form->addRow(lblRefused);
    QStringList genres;
    // The number of genres is not known here: the first empty name ends the list, so a gap in the
    // numbering would cut off all genres after it.
    for (int32_t index = 0;; ++index) {
        const QString name = ToQString(mdlID3::GenreName(index));
        if (name.isEmpty()) break;
        genres << name;
    }
    genres.sort(Qt::CaseInsensitive);
    auto* completer = new QCompleter(genres, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // The completer only suggests; a genre outside the list can still be typed.
    fields[size_t(LibraryField::Genre)]->setCompleter(completer);

    picCover = new QLabel;
    picCover->setObjectName(QStringLiteral("libCover"));
    picCover->setAlignment(Qt::AlignCenter);
    picCover->setMinimumSize(160, 160);
    picCover->setFrameShape(QFrame::StyledPanel);
    picCover->setWordWrap(true);
    form->addRow(QStringLiteral("Cover:"), picCover);
    createPanelButtons(form);
}

// The panel's buttons, in rows under the cover.
void frmLibrary::createPanelButtons(QFormLayout* form) {
    // Each button's Alt key is a letter of its own, none of the field labels' (T A L B R D
    // Y G O M): the window holds about as many actions as the alphabet has letters.
    const auto button = [](const char* text, const char* name) {
        // The texts hold an ellipsis, which is not ASCII, so they are read as UTF-8. The button
        // has no parent until its row is added to the panel's form.
        auto* b = new QPushButton(QString::fromUtf8(text));
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    cmdSetCover = button("Set &cover…", "libSetCover");
    cmdPasteCover = button("&Paste cover", "libPasteCover");
    cmdRemoveCover = button("Remove co&ver", "libRemoveCover");
    auto* coverButtons = new QHBoxLayout;
    coverButtons->addWidget(cmdSetCover);
    coverButtons->addWidget(cmdPasteCover);
    coverButtons->addWidget(cmdRemoveCover);
    // The alphabet is spent by here: the Alt key stands after the name, as where a name holds
    // none of the free letters.
    cmdFrames = button("Frames… (&Q)", "libFrames");
    coverButtons->addWidget(cmdFrames);
    // The empty label keeps this row in the column of the boxes; the rows added below without a
    // label span both columns.
    form->addRow(QString(), coverButtons);
    cmdNumber = button("Numb&er tracks", "libNumber");
    cmdCase = button("Ad&just case…", "libCase");
    cmdReplace = button("Replace te&xt…", "libReplace");
    auto* texts = new QHBoxLayout;
    texts->addWidget(cmdNumber);
    texts->addWidget(cmdCase);
    texts->addWidget(cmdReplace);
    form->addRow(texts);
    cmdTagsFromNames = button("Tags from f&ile names…", "libTagsFromNames");
    cmdRename = button("Re&name from tags…", "libRename");
    cmdUndoRename = button("&Undo rename", "libUndoRename");
    auto* names = new QHBoxLayout;
    names->addWidget(cmdTagsFromNames);
    names->addWidget(cmdRename);
    names->addWidget(cmdUndoRename);
    form->addRow(names);
    cmdRevert = button("Revert c&hanges", "libRevert");
    cmdReload = button("Reload from dis&k", "libReload");
    cmdSave = button("&Save", "libSave");
    auto* actions = new QHBoxLayout;
    actions->addWidget(cmdRevert);
    actions->addWidget(cmdReload);
    actions->addStretch(1);
    actions->addWidget(cmdSave);
    form->addRow(actions);
}

void frmLibrary::pickFolder() {
    QString start = folder_;
    if (start.isEmpty()) {
        QSettings settings(frmMainSettings::SettingsOwner, frmMainSettings::SettingsName);
        // The start folder is the open one, else the library's last one, else the last folder kept
        // under LastFolderKey.
        start = settings.value(frmMainSettings::LibraryFolderKey, settings.value(frmMainSettings::LastFolderKey))
                    .toString();
    }
    const QString chosen = seams_.chooseFolder(this, QStringLiteral("Open a folder of MP3 files"), start);
    if (!chosen.isEmpty()) openFolder(chosen);
}

bool frmLibrary::openFolder(const QString& folder) {
    // A save reads the documents of the rows in place, so the rows must not be replaced until it
    // ends.
    if (saving_) return false;
    // Asked before anything changes, so a refusal leaves folder, rows and undo list as they were.
    if (!settleUnsavedEdits(QStringLiteral("The changes to the files of \"%1\" have not been saved. Save them before "
                                           "opening another folder?")
                                .arg(folder_)))
        return false;
    folder_ = QDir(folder).absolutePath();
    QSettings(frmMainSettings::SettingsOwner, frmMainSettings::SettingsName)
        .setValue(frmMainSettings::LibraryFolderKey, folder_);
    renamed_.clear();  // an undo belongs to the rows it renamed
    readAll();
    return true;
}

void frmLibrary::readAll() {
    // The reads of the folder before go on to their end but their rows are not taken.
    stop_->store(true);
    // A new flag, not the old one reset: tasks of the earlier reading still hold the old one and
    // must go on seeing it set.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    // The flag alone is not enough: a task may have queued its rows just before it was set.
    // takeRead drops those by their number.
    const int generation = ++generation_;

    const auto files = ListMp3Files(folder_, chkRecursive->isChecked());
    // Rows start with path and name only. Their position in this list is the index under which the
    // tasks hand in the full rows.
    std::vector<LibraryRow> rows(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        rows[size_t(i)].path = files[i].first;
        rows[size_t(i)].name = files[i].second;
    }
    {
        // Column sizes that change during the reset must not count as sized by hand.
        const QScopedValueRollback sizing(sizing_, true);
        model_->reset(std::move(rows));
    }
    // Edits name their rows by index, and those indexes now mean other files.
    undo_.clear();
    setWindowFilePath(folder_);
    refreshTitle();
    readsLeft_ = int(files.size());
    reading_ = readsLeft_ > 0;
    // A range of 0 to 0 would turn the bar into a busy indicator, so an empty folder gets a
    // maximum of 1.
    progress->setRange(0, std::max(1, readsLeft_));
    progress->setValue(0);
    progress->setFormat(QStringLiteral("Reading %v of %m files"));
    progress->setVisible(reading_);
    // With 50 files the batches start at 0, 24 and 48 and hold 24, 24 and 2 files.
    for (qsizetype first = 0; first < files.size(); first += kReadBatch) {
        QList<std::pair<QString, QString>> batch = files.mid(first, kReadBatch);
        // The task runs on a pool thread and works on copies: its batch, its flag and its
        // generation. It uses the window only as the receiver of the queued call.
        pool_.start([this, generation, stop = stop_, batch = std::move(batch), first] {
            std::vector<std::pair<int, LibraryRow>> read;
            for (qsizetype i = 0; i < batch.size() && !stop->load(); ++i)
                read.emplace_back(int(first + i), ReadLibraryRow(batch[i].first, batch[i].second));
            // A stopped batch is dropped whole, even the rows already read.
            if (stop->load()) return;
            // Queued, so that takeRead runs on the window's thread, the one that may touch the
            // model and the widgets.
            QMetaObject::invokeMethod(
                this, [this, generation, read = std::move(read)]() mutable { takeRead(generation, std::move(read)); },
                Qt::QueuedConnection);
        });
    }
    refreshPanel();
    table->setFocus();
}

void frmLibrary::takeRead(int generation, std::vector<std::pair<int, LibraryRow>> rows) {
    if (generation != generation_) return;
    // The index is the model's own, so sorting or filtering during the reading does not misplace a
    // row.
    for (auto& [index, row] : rows) model_->replace(index, std::move(row));
    readsLeft_ -= int(rows.size());
    // Of 50 files, a first batch of 24 leaves 26 and sets the bar to 24.
    progress->setValue(progress->maximum() - readsLeft_);
    // Batches finish in any order, so the count left, not the last index, tells the end. The
    // columns are fitted once, when all rows are in.
    if (readsLeft_ <= 0) {
        reading_ = false;
        progress->hide();
        fitColumns();
    }
}
