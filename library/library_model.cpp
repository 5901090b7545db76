/*
 * Presents a vector of LibraryRow to Qt's views as a table. Cell text comes from strings each row
 * has already worked out, so data() does no tag parsing, and a second role gives values fit for
 * sorting. The rows change through reset, replace and touched, which each tell the views. A caller
 * that edits a document through editRow must call touched afterwards, or the table keeps showing
 * the old text.
 */
#include "library_model.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <limits>

namespace {

// In the order of the Column enum, since headerData indexes it by section.
constexpr const char* kHeaders[LibraryModel::ColumnCount] = {"File", "Track", "Title", "Artist", "Album", "Year",
                                                              "Genre", "Cover", "ID3", "Length", "Note"};

// The field a column shows, or -1.
int FieldOf(int column) {
    switch (column) {
    case LibraryModel::Track: return int(LibraryField::Track);
    case LibraryModel::Title: return int(LibraryField::Title);
    case LibraryModel::Artist: return int(LibraryField::Artist);
    case LibraryModel::Album: return int(LibraryField::Album);
    case LibraryModel::Year: return int(LibraryField::Year);
    case LibraryModel::Genre: return int(LibraryField::Genre);
    default: return -1;
    }
}

// "3/12" sorts as 3, "2003-05-01" as 2003; what has no number sorts after every number.
QVariant Leading(const QString& text) {
    // Text with no leading digit, such as "" or "A1", leaves nothing to convert, so the conversion
    // fails and the largest value stands in.
    qsizetype end = 0;
    while (end < text.size() && text[end].isDigit()) ++end;
    bool ok = false;
    const qlonglong number = text.left(end).toLongLong(&ok);
    return ok ? QVariant(number) : QVariant(std::numeric_limits<qlonglong>::max());
}

}  // namespace

int LibraryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }
int LibraryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
    const LibraryRow& r = rows_[size_t(index.row())];
    const int column = index.column();
    const int field = FieldOf(column);
    if (role == Qt::DisplayRole || role == SortRole) {
        if (field >= 0) {
            // The field's number is also its place in shown, so LibraryField and kLibraryFields
            // must keep the same order.
            QString text = r.shown[size_t(field)];
            // Only the display is cut: "2003-05-01" shows as "2003".
            if (column == Year && role == Qt::DisplayRole) text.truncate(4);
            if (role == SortRole && (column == Track || column == Year)) return Leading(text);
            return text;
        }
        switch (column) {
        // The star is left out of the sort value, so an edit does not move a file in name order.
        case Name: return role == Qt::DisplayRole && r.changed() ? r.name + QStringLiteral(" *") : r.name;
        case Cover:
            if (r.state == LibraryRow::State::Reading) return QString();
            return (r.newCover() || r.hasCover) ? QStringLiteral("✓") : QString();
        case Versions: return r.versions;
        case Length:
            // Raw seconds, as "10:00" would sort before "9:59" by text; an unknown length, -1,
            // comes first.
            if (role == SortRole) return r.seconds;
            return LengthText(r.seconds);
        case Note: return r.state == LibraryRow::State::Reading ? QStringLiteral("reading…") : r.reason;
        }
        return {};
    }
    if (role == Qt::ToolTipRole) return r.reason.isEmpty() ? r.path : r.path + QStringLiteral("\n") + r.reason;
    if (role == Qt::ForegroundRole && !r.editable() && r.state != LibraryRow::State::Reading)
        return QPalette().color(QPalette::Disabled, QPalette::Text);
    if (role == Qt::FontRole && r.changed()) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    return {};
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Other roles and the vertical header go to the base class, which numbers the rows from 1.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return QString::fromLatin1(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LibraryModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // A file that is not MP3 audio, or is not read yet, is listed but never part of an edit.
    if (!rows_[size_t(index.row())].editable()) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void LibraryModel::reset(std::vector<LibraryRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

LibraryRow LibraryModel::replace(int index, LibraryRow row) {
    // The swap leaves the old row in the by-value parameter, so the caller decides where it is
    // destroyed. The index must be in range; it is not checked here.
    std::swap(rows_[size_t(index)], row);
    emit dataChanged(this->index(index, 0), this->index(index, ColumnCount - 1));
    return row;
}

void LibraryModel::touched(const QList<int>& indexes) {
    for (int i : indexes) {
        // Refreshed before the signal, because a view may ask for the new data while handling it.
        rows_[size_t(i)].refresh();
        emit dataChanged(index(i, 0), index(i, ColumnCount - 1));
    }
}
