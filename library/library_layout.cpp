// What the library view remembers between runs (QSettings): the columns' widths and which of
// them the user sized by hand, the sort, the window's geometry and the sub-folder choice; and
// the columns fitted to what they show once a folder is read.
#include <QCheckBox>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QSettings>
#include <QSignalBlocker>
#include <QTableView>
#include <algorithm>

#include "frmLibrary.h"
#include "library_model.h"
#include "views/settings.h"

namespace {

// A column fitted to its contents grows no wider than this: a long path or title is cut
// rather than pushing the other columns out of sight.
constexpr int kWidestFitted = 420;
constexpr int kFitRows = 300;

QSettings Settings() { return QSettings(frmMainSettings::SettingsOwner, frmMainSettings::SettingsName); }

}  // namespace

void frmLibrary::restoreLayout() {
    const QSettings settings = Settings();
    if (!restoreGeometry(settings.value(frmMainSettings::LibraryGeometryKey).toByteArray())) resize(1100, 700);
    {
        const QSignalBlocker block(chkRecursive);
        chkRecursive->setChecked(settings.value(frmMainSettings::LibraryRecursiveKey, true).toBool());
    }
    const QScopedValueRollback sizing(sizing_, true);
    QHeaderView* header = table->horizontalHeader();
    const QVariantList widths = settings.value(frmMainSettings::LibraryWidthsKey).toList();
    for (int column = 0; column < std::min<int>(int(widths.size()), LibraryModel::ColumnCount - 1); ++column)
        if (const int width = widths[column].toInt(); width > 0) header->resizeSection(column, width);
    for (const QVariant& column : settings.value(frmMainSettings::LibrarySizedKey).toList())
        if (column.toInt() >= 0 && column.toInt() < LibraryModel::ColumnCount - 1) sizedByHand_.insert(column.toInt());
    const int sortColumn = settings.value(frmMainSettings::LibrarySortColumnKey, -1).toInt();
    const auto order = settings.value(frmMainSettings::LibrarySortOrderKey).toInt() == int(Qt::DescendingOrder)
                           ? Qt::DescendingOrder
                           : Qt::AscendingOrder;
    if (sortColumn >= 0 && sortColumn < LibraryModel::ColumnCount) table->sortByColumn(sortColumn, order);
}

void frmLibrary::saveLayout() {
    QSettings settings = Settings();
    settings.setValue(frmMainSettings::LibraryGeometryKey, saveGeometry());
    settings.setValue(frmMainSettings::LibraryRecursiveKey, chkRecursive->isChecked());
    const QHeaderView* header = table->horizontalHeader();
    QVariantList widths, sized;
    for (int column = 0; column < LibraryModel::ColumnCount; ++column) widths << header->sectionSize(column);
    for (int column : sizedByHand_) sized << column;
    settings.setValue(frmMainSettings::LibraryWidthsKey, widths);
    settings.setValue(frmMainSettings::LibrarySizedKey, sized);
    // -1: the rows in the order the folder listed them.
    settings.setValue(frmMainSettings::LibrarySortColumnKey, header->sortIndicatorSection());
    settings.setValue(frmMainSettings::LibrarySortOrderKey, int(header->sortIndicatorOrder()));
}

void frmLibrary::fitColumns() {
    const QScopedValueRollback sizing(sizing_, true);
    // Measured on the rows in view and a few hundred more: every row of a large folder would
    // cost the window's thread more than the read of the files.
    QHeaderView* header = table->horizontalHeader();
    header->setResizeContentsPrecision(kFitRows);
    for (int column = 0; column < LibraryModel::ColumnCount - 1; ++column) {
        if (sizedByHand_.count(column)) continue;
        table->resizeColumnToContents(column);
        header->resizeSection(column, std::min(header->sectionSize(column), kWidestFitted));
    }
}
