#include "versionorder.h"

#include <QStringList>
#include <QVector>

namespace util {

namespace {

// The parts of a dotted numeric version without their leading zeros, or nothing when it is not one.
std::optional<QVector<QStringView>> numericParts(const QString& version)
{
    QVector<QStringView> parts;
    const QStringView text(version);
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != u'.') {
            if (text.at(i) < u'0' || text.at(i) > u'9')
                return std::nullopt;
            continue;
        }
        if (i == start)
            return std::nullopt; // an empty part: a leading, trailing or doubled dot, or no text
        QStringView part = text.mid(start, i - start);
        while (part.size() > 1 && part.front() == u'0')
            part = part.mid(1);
        parts.append(part);
        start = i + 1;
    }
    return parts;
}

// Compares two numbers written in ASCII digits without leading zeros.
int compareNumbers(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

std::optional<int> compareVersions(const QString& a, const QString& b)
{
    const auto left = numericParts(a);
    const auto right = numericParts(b);
    if (!left || !right)
        return std::nullopt;
    const QStringView zero(u"0");
    for (int i = 0; i < qMax(left->size(), right->size()); ++i) {
        const int order
            = compareNumbers(i < left->size() ? left->at(i) : zero, i < right->size() ? right->at(i) : zero);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

bool isNewerVersion(const QString& candidate, const QString& installed)
{
    if (!numericParts(candidate))
        return false;
    const std::optional<int> order = compareVersions(candidate, installed);
    return !order || *order > 0;
}

QString higherVersion(const QString& a, const QString& b)
{
    if (!numericParts(a))
        return b;
    const std::optional<int> order = compareVersions(a, b);
    return !order || *order >= 0 ? a : b;
}

} // namespace util
