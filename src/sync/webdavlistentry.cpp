#include "webdavlistentry.h"

#include <QLocale>

WebdavListEntry::WebdavListEntry(const QString &path_, const QString &name_, const QString &extension_,
                                 bool dir_, const QDateTime &lastModified_, quint64 size_)
    : dir(dir_), path(path_), name(name_), extension(extension_), lastModified(lastModified_), size(size_)
{
    if (lastModified.isValid())
        lastModifiedText = lastModified.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

bool WebdavListEntry::operator<(const WebdavListEntry &other) const
{
    if (dir != other.dir)
        return dir;
    const int c = naturalCompare(name.toLower(), other.name.toLower());
    if (c != 0)
        return c < 0;
    // Names equal but for case, or a hostile listing naming one entry twice:
    // still one fixed order, so a sort gives the same list every time.
    const int exact = QString::compare(name, other.name);
    return exact != 0 ? exact < 0 : path < other.path;
}

namespace {
// How a digit run stands against a character that is no digit: as the digit
// "0" would. Placing each run by its own first digit is not an order: a
// character that collates between two digits ("10" < "\u00b9" < "9") would
// close a cycle with the runs' values (9 < 10).
int compareRunWithCharacter(QChar character)
{
    const int c = QString::localeAwareCompare(QStringLiteral("0"), QString(character.toLower()));
    // A character that collates like a digit still comes after every run.
    return c != 0 ? c : -1;
}
} // namespace

int naturalCompare(const QString &a, const QString &b)
{
    int i = 0;
    int j = 0;
    while (true) {
        while (i < a.size() && a.at(i).isSpace())
            ++i;
        while (j < b.size() && b.at(j).isSpace())
            ++j;
        // The walk decides also when one name ends first: the shorter comes
        // first. Leaving that to a comparison of the whole names, which does
        // not skip white space, made the order cyclic ("a" < "a1" < " aa0" < "a").
        if (i >= a.size() || j >= b.size()) {
            if (i < a.size() || j < b.size())
                return i < a.size() ? 1 : -1;
            break;
        }
        const bool digitA = a.at(i).isDigit();
        const bool digitB = b.at(j).isDigit();
        if (digitA && digitB) {
            while (i < a.size() && a.at(i) == QLatin1Char('0'))
                ++i;
            while (j < b.size() && b.at(j) == QLatin1Char('0'))
                ++j;
            int endA = i;
            int endB = j;
            while (endA < a.size() && a.at(endA).isDigit())
                ++endA;
            while (endB < b.size() && b.at(endB).isDigit())
                ++endB;
            if (endA - i != endB - j)
                return (endA - i) - (endB - j);
            for (; i < endA; ++i, ++j) {
                if (a.at(i) != b.at(j))
                    return a.at(i).unicode() - b.at(j).unicode();
            }
            continue;
        }
        if (digitA != digitB)
            return digitA ? compareRunWithCharacter(b.at(j)) : -compareRunWithCharacter(a.at(i));
        const int c = QString::localeAwareCompare(QString(a.at(i).toLower()), QString(b.at(j).toLower()));
        if (c != 0)
            return c;
        ++i;
        ++j;
    }
    return QString::compare(a, b, Qt::CaseInsensitive);
}

QDateTime parseWebdavDate(const QString &text, const QString &hint)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QDateTime result;
    if (hint == QLatin1String("dateTime.tz"))
        result = QDateTime::fromString(text, Qt::ISODate);
    if (!result.isValid() && hint == QLatin1String("dateTime.rfc1123"))
        result = us.toDateTime(text, QLocale::LongFormat);
    if (!result.isValid())
        result = us.toDateTime(text.left(25), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
    if (!result.isValid())
        result = us.toDateTime(text.left(19), QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    if (!result.isValid())
        result = us.toDateTime(text.mid(5, 20), QStringLiteral("d MMM yyyy hh:mm:ss"));
    if (!result.isValid()) {
        const QDate date = us.toDate(text.mid(5, 11), QStringLiteral("d MMM yyyy"));
        const QTime time = us.toTime(text.mid(17, 8), QStringLiteral("hh:mm:ss"));
        if (date.isValid() && time.isValid())
            result = QDateTime(date, time, Qt::LocalTime);
    }
    // HTTP dates are always GMT; reading them as local time would shift every
    // remote time by the machine's offset.
    const QString trimmed = text.trimmed();
    if (result.isValid() && result.timeSpec() == Qt::LocalTime &&
        (trimmed.endsWith(QLatin1String("GMT")) || trimmed.endsWith(QLatin1String("UTC")) ||
         trimmed.endsWith(QLatin1String("+0000")))) {
        result.setTimeSpec(Qt::UTC);
    }
    return result;
}
