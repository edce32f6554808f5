#pragma once

#include <QFont>
#include <QString>

namespace util {

// The interface's CJK font (WenQuanYi Micro Hei) maps a few characters that server texts use to
// empty glyphs: "℃" and "℉", the pinyin letters with tone marks, "Ⅴ", "∼" among them. Qt takes
// the font at its word and draws nothing for them. The pages draw those characters from the
// symbol family (resources/css/common.css); native texts (the tooltips) put it first.

// The family that draws them: DejaVu Sans, which the system's font package brings.
QString symbolFamily();

// `base`, with the symbol family first and `base`'s own families after it, so that every
// character it cannot draw comes from `base`.
QFont withSymbolFamily(const QFont& base);

// Tooltips (the tray icon's, and those of the pages) draw every character of their text.
void useSymbolFamilyForToolTips();

} // namespace util
