/*
 * Turns a revision and variant into an image name and reads them back from image names, index text
 * and device firmware text. Failures give 0 or an empty string, so callers test a single value.
 */
#include "firmwareimagename.h"

#include <QRegularExpression>

namespace FirmwareImageName {

QString make(quint64 revision, const QString &variant)
{
    // Zero padding restores digits the number has lost: 90131120000 becomes "090131120000", which
    // revisionOf() can match again.
    return Prefix + QStringLiteral("%1").arg(revision, RevisionDigits, 10, QLatin1Char('0')) + variant +
           QStringLiteral(".bin");
}

quint64 revisionOf(const QString &fileName, const QString &variant)
{
    const QRegularExpression pattern(QStringLiteral("^%1(\\d{%2})%3\\.bin$")
                                         .arg(QRegularExpression::escape(Prefix))
                                         .arg(RevisionDigits)
                                         .arg(QRegularExpression::escape(variant)));
    const QRegularExpressionMatch match = pattern.match(fileName);
    // The length test keeps an empty or odd variant from matching a name that merely fits the
    // pattern.
    if (variant.size() != 4 || !match.hasMatch())
        return 0;
    return match.captured(1).toULongLong();
}

quint64 newestInIndex(const QByteArray &index, const QString &variant, QString *name)
{
    *name = QStringLiteral("-");
    const QList<QByteArray> lines = index.split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.isEmpty())
            *name = line;
    }
    // Just the last non-empty line counts: if it names another variant, the result is 0 even when
    // earlier lines would match.
    return revisionOf(*name, variant);
}

quint64 deviceRevision(const QString &firmwareText)
{
    const QString digits = firmwareText.left(RevisionDigits);
    if (digits.size() != RevisionDigits)
        return 0;
    // toULongLong() ignores surrounding whitespace, so each character is checked first.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    }
    return digits.toULongLong();
}

QString deviceVariant(const QString &firmwareText)
{
    // At least 16 characters, or the variant would overlap the revision digits.
    return firmwareText.size() >= RevisionDigits + 4 ? firmwareText.right(4) : QString();
}

} // namespace FirmwareImageName
