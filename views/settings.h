// The few fixed values of the product that the window shows or writes.
#pragma once

#include <QString>

namespace frmMainSettings {

// The product's home page. Under the reserved .example domain, so it can never lead to
// somebody else's site.
inline const QString ProductWebAddress = QStringLiteral("https://tavrin-tagger.example/");

// The product's name: the default encoder text of a written tag, and the caption of the
// program's message boxes.
inline const QString ProductName = QStringLiteral("Tavrin MP3 Tagger");

// What the window remembers between runs (QSettings, in the user's configuration folder).
inline const QString SettingsOwner = QStringLiteral("tavrin-tagger");
inline const QString SettingsName = QStringLiteral("tavrin-tagger");
// The folder of the file last opened: where the open dialog starts when no file is open.
inline const QString LastFolderKey = QStringLiteral("dialog/lastFolder");
// The library view's last folder, and its layout: the column widths, the columns the user
// sized by hand, the sort column and order, the window's geometry, the sub-folder choice.
inline const QString LibraryFolderKey = QStringLiteral("library/lastFolder");
inline const QString LibraryWidthsKey = QStringLiteral("library/columnWidths");
inline const QString LibrarySizedKey = QStringLiteral("library/columnsSizedByHand");
inline const QString LibrarySortColumnKey = QStringLiteral("library/sortColumn");
inline const QString LibrarySortOrderKey = QStringLiteral("library/sortOrder");
inline const QString LibraryGeometryKey = QStringLiteral("library/geometry");
inline const QString LibraryRecursiveKey = QStringLiteral("library/withSubfolders");

}  // namespace frmMainSettings
