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

}  // namespace frmMainSettings
