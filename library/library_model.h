// The library view's table: one row a file, in the order the folder listed them; sorting and
// filtering are the view's (a proxy model over this one).
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "library_rows.h"

class LibraryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Name, Track, Title, Artist, Album, Year, Genre, Cover, Versions, Length, Note, ColumnCount };
    // The value a column sorts by: numbers for the track, the year and the length.
    static constexpr int SortRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void reset(std::vector<LibraryRow> rows);
    // A row as read (or read again after a save), in the place of the one at the same index;
    // gives back the one it replaced.
    LibraryRow replace(int index, LibraryRow row);
    // The rows' documents were edited: what they show follows, and the views are told.
    void touched(const QList<int>& indexes);

    const LibraryRow& row(int index) const { return rows_[size_t(index)]; }
    LibraryRow& editRow(int index) { return rows_[size_t(index)]; }
    const std::vector<LibraryRow>& rows() const { return rows_; }

private:
    std::vector<LibraryRow> rows_;
};
