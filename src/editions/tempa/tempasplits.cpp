/*
 * Formats run times and gives old splits today's names, going by their position in the list, which
 * must therefore be in run order.
 */
#include "tempasplits.h"

namespace TempaSplits {

QString runTimeText(qint64 milliseconds)
{
    const qint64 ms = qMax<qint64>(0, milliseconds);
    const qint64 seconds = ms / 1000;
    // Cuts instead of rounding: 247259 ms gives "04:07.25". Minutes run on past 59, as there are
    // no hours.
    return QStringLiteral("%1:%2.%3")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg((ms % 1000) / 10, 2, 10, QLatin1Char('0'));
}

QList<Split> renamedOldSplits(const QList<Split> &splits, qint64 runMilliseconds)
{
    QList<Split> renamed = splits;
    const int last = renamed.size() - 1;
    for (int i = 0; i <= last; ++i) {
        Split &split = renamed[i];
        // Tested before the last index, so a lone split becomes "Start".
        if (i == 0) {
            split.text = QStringLiteral("Start");
            split.time = runTimeText(0);
        } else if (i == last) {
            split.text = QStringLiteral("End");
            split.time = runTimeText(runMilliseconds);
        } else if (split.text.contains(QLatin1String("Split"))) {
            split.text = QString::number(i);
        }
    }
    return renamed;
}

} // namespace TempaSplits
