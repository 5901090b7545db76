// Building the window: every control at its place, one section per group.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls.h"
#include "frmMain.h"
#include "info_labels.h"
#include "layout.h"
#include "typing_limit.h"
#include "views/settings.h"
#include "views/texts.h"

using layout::TwipsRect;

// ---- Shared helpers ------------------------------------------------------------------------

QFont layout::WindowFont(bool bold) {
    // The family is looked up once, on the first call, and reused afterwards. That first call
    // needs a running GUI application, because the font database is not available before it.
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("MS Sans Serif"))
                                      ? QStringLiteral("MS Sans Serif")
                                      : QStringLiteral("Liberation Sans");
    QFont font(family);
    // A pixel size ties the text to the fixed pixel layout: 8.25 / 72 * 96 = 11. A point size
    // would be scaled with the screen's logical dpi, and text could outgrow its control.
    font.setPixelSize(11);  // 8.25 pt at 96 dpi
    // Set the weight even when regular, so that a control inside a bold-captioned frame
    // does not inherit the caption's weight.
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

void SetAutoSizedText(QLabel* label, const QString& text) {
    // The text goes in before the size is taken, since sizeHint measures what the label holds, in
    // the font it has at that moment. A later change of font therefore needs another call.
    label->setText(text);
    if (text.isEmpty())
        label->resize(layout::Px(45), layout::Px(195));
    else
        label->resize(label->sizeHint());
}

void AddSorted(QComboBox* list, const QString& text) {
    // A linear scan that relies on the list being sorted already. It passes entries that compare
    // equal, so a duplicate is kept and lands after its twin. With Blues and Rock in the list,
    // jazz passes Blues, stops at Rock and goes in at 1.
    int at = 0;
    while (at < list->count() && QString::compare(list->itemText(at), text, Qt::CaseInsensitive) <= 0) ++at;
    list->insertItem(at, text);
}

// The control's kind is found at run time, so callers can treat all fields alike. A null pointer
// or another kind of widget gives an empty string.
QString ControlText(const QWidget* control) {
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    // The raw text keeps non-breaking spaces, which toPlainText would turn into ordinary ones. Its
    // lines are separated by Unicode paragraph separators instead of newlines, so it passes
    // through LinesForRecord before it is returned.
    if (auto* box = qobject_cast<const QPlainTextEdit*>(control)) return LinesForRecord(box->document()->toRawText());
    if (auto* list = qobject_cast<const QComboBox*>(control)) return list->currentText();
    return {};
}

void SetControlText(QWidget* control, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        TypingLimit::SetProgramText(edit, text);
        // Setting text leaves the cursor at the end, and a long value would then show its tail.
        edit->setCursorPosition(0);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(control)) {
        box->setPlainText(LinesForDisplay(text));
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
        // Stays -1 when no entry matches. The comparison is exact, case included, unlike the
        // ordering in AddSorted, and the first of several equal entries wins.
        int match = -1;
        for (int i = 0; i < list->count() && match < 0; ++i)
            if (list->itemText(i) == text) match = i;
        if (list->isEditable()) {
            // The index comes first because selecting an entry also rewrites the text field, and
            // selecting -1 empties it. In the reverse order, a text that is not in the list would
            // be lost.
            list->setCurrentIndex(match);
            list->setEditText(text);
            // A name longer than the box reads by its start, as a text box's does.
            list->lineEdit()->setCursorPosition(0);
        } else {
            // Without a match the first entry is selected, so ControlText then returns that
            // entry's text and not the one passed in.
            list->setCurrentIndex(match < 0 ? 0 : match);
        }
    }
}

namespace {

// A frame's caption is bold and coloured; what stands inside it is not, so a control in a
// frame sets its own font and text colour before anything measures its text.
void MakePlain(QWidget* widget) {
    // A font and colour set on the widget itself outrank what it inherits from its frame, so the
    // frame's bold caption style stops here.
    widget->setFont(layout::WindowFont());
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, layout::kText);
    widget->setPalette(palette);
}

// Hands back the pointer it was given, with its own type, so that a control can be created, named
// and placed in one expression.
template <class Widget>
Widget* Place(Widget* widget, const char* name, const QRect& rect) {
    // The tables in fields.h refer to the field controls by this object name, so a renamed control
    // must be renamed there as well.
    widget->setObjectName(QString::fromLatin1(name));
    // The test reads the parent, so the widget must be constructed with its frame as parent.
    // Controls directly on the window have no caption style to shed and are left alone.
    if (qobject_cast<QGroupBox*>(widget->parentWidget())) MakePlain(widget);
    widget->setGeometry(rect);
    return widget;
}

// For a control inside a frame this has to come after Place, which would otherwise reset the font
// and colour through MakePlain. On a frame it also reaches the children, which is why they are
// made plain.
void Emphasise(QWidget* widget) {
    widget->setFont(layout::WindowFont(true));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, layout::kCaption);
    widget->setPalette(palette);
}

enum class Weight { Regular, Emphasised };

QLabel* AutoSizedLabel(QWidget* parent, const char* name, const QString& text, const QRect& rect,
                       Weight weight = Weight::Regular) {
    QLabel* label = Place(new QLabel(parent), name, rect);
    if (weight == Weight::Emphasised) Emphasise(label);
    // The text goes in last, when the font is final: a bold label measured in the regular weight
    // would come out too narrow. The width and height of rect are replaced here, and only its left
    // and top remain in force.
    SetAutoSizedText(label, text);
    return label;
}

// Unlike an auto-sized label, this one keeps the whole rect and breaks its text within that width.
// A longer text needs a taller rect from the caller.
QLabel* WrappedLabel(QWidget* parent, const char* name, const QString& text, const QRect& rect) {
    QLabel* label = Place(new QLabel(text, parent), name, rect);
    label->setWordWrap(true);
    // A label centres its text vertically by default, which would move the first line down
    // whenever the text fills less than the rect.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLineEdit* TextBox(QWidget* parent, const char* name, const QRect& rect, int typingLimit = 0) {
    QLineEdit* edit = Place(new QLineEdit(parent), name, rect);
    // A limit of 0, the default, attaches nothing and leaves the box without a typing limit of
    // ours.
    if (typingLimit > 0) new TypingLimit(typingLimit, edit);
    return edit;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text, const QRect& rect) {
    return Place(new QCheckBox(text, parent), name, rect);
}

QComboBox* ChoiceList(QWidget* parent, const char* name, const QRect& rect) {
    return Place(new QComboBox(parent), name, rect);
}

// A list whose text field takes any text: nothing the user types is completed, and Enter
// does not add the text to the list.
QComboBox* EditableList(QWidget* parent, const char* name, const QRect& rect) {
    QComboBox* list = ChoiceList(parent, name, rect);
    // Becoming editable creates the text field together with a default completer, so the completer
    // can only be taken away after this call.
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->setCompleter(nullptr);
    return list;
}

// Right of a frame's caption, over its top line: the note that its fields hold the values of
// another file.
QLabel* CarriedNote(QGroupBox* frame, const char* name) {
    // 5235 is the width shared by the two tag frames. The note is 5235 - 1500 - 180 = 3555 twips
    // wide and ends 180 short of the right edge, so a change of frame width has to be repeated
    // here.
    constexpr int kLeftTwips = 1500, kRightTwips = 180;
    QLabel* note = Place(new QLabel(frame), name,
                         TwipsRect(kLeftTwips, 0, 5235 - kLeftTwips - kRightTwips, 195));
    // The filled background hides the stretch of the frame's top line that runs behind the note.
    note->setAutoFillBackground(true);
    QPalette palette = note->palette();
    palette.setColor(QPalette::Window, layout::kBackground);
    palette.setColor(QPalette::WindowText, layout::kCarried);
    note->setPalette(palette);
    note->hide();
    return note;
}

QGroupBox* CaptionedFrame(QWidget* parent, const char* name, const QString& caption, const QRect& rect) {
    QGroupBox* frame = Place(new QGroupBox(caption, parent), name, rect);
    Emphasise(frame);
    // Hidden to match a check box that starts unchecked. toggled is sent only on a change, so
    // connectCheckBoxes would not hide a frame that began visible.
    frame->hide();
    return frame;
}

}  // namespace

// ---- Header: what the program does, the product notice, the file, the tag kinds ------------

void frmMain::createHeader() {
    Label20 = WrappedLabel(this, "Label20",
                           QStringLiteral("This MP3 tagging program reads, writes and deletes ID3 v 1.0, 1.1, 2.2, 2.3 and "
                                          "2.4 tags, with support for extended tag headers, unsynchronized tags, tag "
                                          "footers, appended tags and MPEG file information."),
                           TwipsRect(180, 120, 10695, 435));
    Label23 = AutoSizedLabel(this, "Label23",
                             QStringLiteral("This tagging module is part of %1. If you are interested in this MP3 "
                                            "tagger, visit %2")
                                 .arg(frmMainSettings::ProductName, frmMainSettings::ProductWebAddress),
                             TwipsRect(180, 600, 10335, 195), Weight::Emphasised);
    lblMp3File = AutoSizedLabel(this, "lblMp3File", QStringLiteral("MP3 File"), TwipsRect(180, 1080, 750, 195),
                                Weight::Emphasised);
    cmdPick = Place(new QPushButton(QStringLiteral("select"), this), "cmdPick", TwipsRect(1080, 1020, 1095, 375));

    // Read-only and borderless on the window's colour: the path reads as text that can be
    // selected and copied.
    txtMp3File = TextBox(this, "txtMp3File", TwipsRect(2340, 1080, 8535, 255));
    txtMp3File->setReadOnly(true);
    txtMp3File->setFrame(false);
    QPalette path = txtMp3File->palette();
    path.setColor(QPalette::Base, layout::kBackground);
    path.setColor(QPalette::Text, layout::kText);
    txtMp3File->setPalette(path);

    // A line 3 pixels thick centred on its y, from (180, 1560) to (10860, 1560).
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    // The frame draws nothing itself: the line is its filled background, which is why the Window
    // role carries the colour. The top at one pixel less than y puts one of the three rows above
    // y, one on it and one below.
    Line1->setFrameShape(QFrame::NoFrame);
    Line1->setGeometry(layout::Px(180), layout::Px(1560) - 1, layout::Px(10860 - 180), 3);
    Line1->setAutoFillBackground(true);
    QPalette line = Line1->palette();
    line.setColor(QPalette::Window, layout::kLine);
    Line1->setPalette(line);

    chkv1 = CheckBox(this, "chkv1", QStringLiteral("ID3 v1 tag"), TwipsRect(180, 1860, 1155, 255));
    chkv2 = CheckBox(this, "chkv2", QStringLiteral("ID3 v2 tag"), TwipsRect(5640, 1860, 1155, 255));
    chkv1->hide();
    chkv2->hide();
}

// ---- ID3v1 frame -----------------------------------------------------------------------------

void frmMain::createV1Frame() {
    frav1 = CaptionedFrame(this, "frav1", QStringLiteral("ID3 v1 tag"), TwipsRect(180, 2340, 5235, 2235));

    AutoSizedLabel(frav1, "Label12", QStringLiteral("Artist:"), TwipsRect(180, 420, 390, 195));
    // The limits in this frame follow the fixed ID3v1 record, where artist, album and title have
    // 30 bytes each and the year has 4.
    v1Artist = TextBox(frav1, "v1Artist", TwipsRect(1080, 360, 3975, 285), 30);
    AutoSizedLabel(frav1, "Label11", QStringLiteral("Album:"), TwipsRect(180, 780, 480, 195));
    v1Album = TextBox(frav1, "v1Album", TwipsRect(1080, 720, 3975, 285), 30);
    AutoSizedLabel(frav1, "Label10", QStringLiteral("Title:"), TwipsRect(180, 1140, 345, 195));
    v1Title = TextBox(frav1, "v1Title", TwipsRect(1080, 1080, 3975, 285), 30);
    AutoSizedLabel(frav1, "Label8", QStringLiteral("Track nr.:"), TwipsRect(180, 1500, 690, 195));
    // ID3v1.1 keeps the track number in one byte, so it never needs more than the three digits of
    // 255.
    v1TNR = TextBox(frav1, "v1TNR", TwipsRect(1080, 1440, 615, 285), 3);
    AutoSizedLabel(frav1, "Label5", QStringLiteral("Year:"), TwipsRect(1800, 1500, 375, 195));
    v1Year = TextBox(frav1, "v1Year", TwipsRect(2280, 1440, 615, 285), 4);
    AutoSizedLabel(frav1, "Label6", QStringLiteral("Genre:"), TwipsRect(3060, 1500, 480, 195));
    // ID3v1 stores the genre as a one-byte number into a fixed list, so only a choice is offered
    // and no free text.
    v1Genre = ChoiceList(frav1, "v1Genre", TwipsRect(3660, 1440, 1395, 315));
    AutoSizedLabel(frav1, "Label7", QStringLiteral("Comment:"), TwipsRect(180, 1860, 705, 195));
    // 28 and not 30: ID3v1.1 takes the last two bytes of the comment for a zero byte and the track
    // number.
    v1Comment = TextBox(frav1, "v1Comment", TwipsRect(1080, 1800, 3975, 285), 28);
    lblv1Carried = CarriedNote(frav1, "lblv1Carried");
}

// ---- ID3v2 frame -----------------------------------------------------------------------------

void frmMain::createV2Frame() {
    frav2 = CaptionedFrame(this, "frav2", QStringLiteral("ID3 v2 tag"), TwipsRect(5640, 2340, 5235, 6075));

    AutoSizedLabel(frav2, "Label1", QStringLiteral("Artist:"), TwipsRect(180, 420, 390, 195));
    // ID3v2 frames record their own length, so the boxes here take text of any length, apart from
    // the track number and year.
    v2Artist = TextBox(frav2, "v2Artist", TwipsRect(1080, 360, 3975, 285));
    AutoSizedLabel(frav2, "Label2", QStringLiteral("Album:"), TwipsRect(180, 780, 480, 195));
    v2Album = TextBox(frav2, "v2Album", TwipsRect(1080, 720, 3975, 285));
    AutoSizedLabel(frav2, "Label3", QStringLiteral("Title:"), TwipsRect(180, 1140, 345, 195));
    v2Title = TextBox(frav2, "v2Title", TwipsRect(1080, 1080, 3975, 285));
    AutoSizedLabel(frav2, "Label4", QStringLiteral("Track nr.:"), TwipsRect(180, 1500, 690, 195));
    v2TNR = TextBox(frav2, "v2TNR", TwipsRect(1080, 1440, 615, 285), 3);
    AutoSizedLabel(frav2, "Label9", QStringLiteral("Year:"), TwipsRect(1800, 1500, 375, 195));
    v2Year = TextBox(frav2, "v2Year", TwipsRect(2280, 1440, 615, 285), 4);
    AutoSizedLabel(frav2, "Label13", QStringLiteral("Genre:"), TwipsRect(3060, 1500, 480, 195));
    // An ID3v2 genre is text, so names outside the list must be accepted and shown.
    v2Genre = EditableList(frav2, "v2Genre", TwipsRect(3660, 1440, 1395, 315));
    AutoSizedLabel(frav2, "Label14", QStringLiteral("Comment:"), TwipsRect(180, 2220, 705, 195));
    v2Comment = Place(new QPlainTextEdit(frav2), "v2Comment", TwipsRect(1080, 1800, 3975, 1065));
    // A bar that is always there keeps the text width constant, so lines do not rewrap when the
    // comment grows past the box.
    v2Comment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Otherwise Tab would type a tab character here and the keyboard order set in createTabOrder
    // would end in this box.
    v2Comment->setTabChangesFocus(true);
    AutoSizedLabel(frav2, "Label15", QStringLiteral("Composer:"), TwipsRect(180, 3000, 750, 195));
    v2Composer = TextBox(frav2, "v2Composer", TwipsRect(1080, 2940, 3975, 285));
    AutoSizedLabel(frav2, "Label16", QStringLiteral("Orig. artist:"), TwipsRect(180, 3360, 750, 195));
    v2OrigArtist = TextBox(frav2, "v2OrigArtist", TwipsRect(1080, 3300, 3975, 285));
    AutoSizedLabel(frav2, "Label17", QStringLiteral("Copyright:"), TwipsRect(180, 3720, 705, 195));
    v2Copyright = TextBox(frav2, "v2Copyright", TwipsRect(1080, 3660, 3975, 285));
    AutoSizedLabel(frav2, "Label18", QStringLiteral("Link:"), TwipsRect(180, 4080, 345, 195));
    v2LinkTo = TextBox(frav2, "v2LinkTo", TwipsRect(1080, 4020, 3975, 285));
    AutoSizedLabel(frav2, "Label19", QStringLiteral("Encoder:"), TwipsRect(180, 4440, 645, 195));
    v2Encoder = TextBox(frav2, "v2Encoder", TwipsRect(1080, 4380, 3975, 285));

    AutoSizedLabel(frav2, "Label21", QStringLiteral("Write ID3 v2 tag in version"), TwipsRect(180, 4920, 1890, 195));
    cmbVersion = ChoiceList(frav2, "cmbVersion", TwipsRect(2220, 4860, 1095, 315));
    // The first item added to an empty list becomes the current one, so 2.3 is preselected.
    // Swapping these two lines would change the default version.
    cmbVersion->addItem(QStringLiteral("2.3"));
    cmbVersion->addItem(QStringLiteral("2.4"));
    WrappedLabel(frav2, "Label22",
                 QStringLiteral("Note that v 2.3 still has greater support. For example, Winamp can't read v 2.4 tags."),
                 TwipsRect(180, 5220, 4875, 435));
    chkClear = CheckBox(frav2, "chkClear", QStringLiteral("Clear existing ID3 v2 tag before writing the new one."),
                        TwipsRect(180, 5760, 4575, 195));
    lblv2Carried = CarriedNote(frav2, "lblv2Carried");
}

// ---- Audio information and the update button --------------------------------------------

void frmMain::createInfoLabels() {
    // Each label starts 240 twips below the one before, so index 2 sits at 4800 + 480 = 5280. They
    // begin empty at the small fixed size and need SetAutoSizedText, not a plain setText, to grow
    // with their text. infoLabels must have room for every name.
    for (size_t i = 0; i < kInfoLabelNames.size(); ++i)
        infoLabels[i] = AutoSizedLabel(this, kInfoLabelNames[i], {}, TwipsRect(180, 4800 + 240 * int(i), 45, 195));

    // Shown when the ID3v2 tag holds a picture that decodes; a double-click shows it whole.
    picCover = Place(new QLabel(this), "picCover", layout::kCoverRect);
    // createCoverControls attaches its actions to this label, so it has to exist before that runs.
    picCover->setAlignment(Qt::AlignCenter);
    picCover->hide();

    cmdUpdate = Place(new QPushButton(QStringLiteral("Update tags"), this), "cmdUpdate", TwipsRect(180, 7920, 3135, 435));
    // The enabled state of this button is also what canChangeFile reads, so enabling or disabling
    // it decides whether the cover may be changed.
    cmdUpdate->setEnabled(false);
}

// ---- Keyboard order ------------------------------------------------------------------------

void frmMain::createTabOrder() {
    // Qt's Tab passes over hidden and disabled controls by itself.
    QWidget* const order[] = {cmdPick,  v1Artist, v1Album,  v1Title,  v1TNR,      v1Year,       v1Genre,
                              v1Comment, v2Artist, v2Album,  v2Title,  v2TNR,      v2Year,       v2Genre,
                              v2Comment, v2Composer, v2OrigArtist, v2Copyright, v2LinkTo, v2Encoder, txtMp3File,
                              cmdUpdate, cmdSetCover, cmdRemoveCover, cmdSaveCover, cmdFrames, chkv1, chkv2,
                              chkClear, cmbVersion};
    // Each call places one control right after its predecessor, so the pairs must be linked from
    // front to back. Every control in the array has to exist by now, including the cover buttons
    // made by createCoverControls.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}
