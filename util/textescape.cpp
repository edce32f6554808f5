/*
 * Escapes text for two targets. jsStringBody walks the text one UTF-16 unit at a time and replaces
 * each character a single-quoted JavaScript literal cannot hold as written.
 * percentEncodeQueryValue hands the text's UTF-8 bytes to QByteArray's percent encoding.
 */
#include "textescape.h"

#include <QByteArray>

namespace util {

QString jsStringBody(const QString& text)
{
    QString out;
    // Reserves an eighth more than the text plus two units, so a text with few escapes grows
    // without reallocating; a text of 80 units reserves 92.
    out.reserve(text.size() + text.size() / 8 + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\'':
            out += QLatin1String("\\'");
            break;
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case 0x2028:
            out += QLatin1String("\\u2028");
            break;
        case 0x2029:
            out += QLatin1String("\\u2029");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString percentEncodeQueryValue(const QString& text)
{
    // QByteArray's own encoding leaves exactly the unreserved characters of RFC 3986 alone
    // and writes upper-case hex digits.
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

} // namespace util
