#pragma once

#include <QList>
#include <QString>

// The splits of a run: user annotations on the run's kit, each with a name
// ("Start", a number or "End") and the run time at which it was taken.
namespace TempaSplits {

struct Split
{
    quint32 sample = 0;
    QString text;
    QString time;

    bool operator==(const Split &other) const
    {
        return sample == other.sample && text == other.text && time == other.time;
    }
};

// A run time as minutes, seconds and hundredths ("04:07.25"); a negative time counts as 0.
QString runTimeText(qint64 milliseconds);

// Old runs named their splits "Split 1", "Split 2", ... and had no fixed first
// and last split: the first becomes "Start" at "00:00.00", the last "End" at
// the run time, and a split between them whose name contains "Split" takes
// its index as its name. Other splits are kept as they are.
QList<Split> renamedOldSplits(const QList<Split> &splits, qint64 runMilliseconds);

} // namespace TempaSplits
