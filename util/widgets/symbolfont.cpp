/*
 * Builds fonts that put the symbol family before a base font's own families, and installs such a
 * font for tooltips.
 */
#include "symbolfont.h"

#include <QStringList>
#include <QToolTip>

namespace util {

QString symbolFamily()
{
    return QStringLiteral("DejaVu Sans");
}

QFont withSymbolFamily(const QFont& base)
{
    QStringList families = base.families();
    if (families.isEmpty())
        families.append(base.family());
    // Removing before prepending keeps the symbol family in the list exactly once, even when the
    // base font already names it.
    families.removeAll(symbolFamily());
    families.prepend(symbolFamily());
    QFont font = base;
    font.setFamily(symbolFamily());
    font.setFamilies(families);
    return font;
}

void useSymbolFamilyForToolTips()
{
    QToolTip::setFont(withSymbolFamily(QToolTip::font()));
}

} // namespace util
