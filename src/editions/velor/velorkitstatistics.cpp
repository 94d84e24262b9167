// The dashboard's reads of a processed kit's derived tracks.
#include "velorkitmodel.h"

#include "listreadlock.h"
#include "measurement.h"
#include "soldierdefaults.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"
#include "velorkit.h"
#include "velortracks.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QTime>

#include <cmath>
#include <vector>

namespace {

// Paired with a start of 0 it asks for the whole track, however long it is.
constexpr quint32 kLastSample = 0xFFFFFFFFu;
// Both ends are included, which gives 33 bins: 40, 45 and so on up to 200.
constexpr int kHistogramFirstBin = 40;
constexpr int kHistogramLastBin = 200;
constexpr int kHistogramBinWidth = 5;
constexpr int kHoursPerDay = 24;

// The values of [from, to], with the chunks loaded for the read only.
std::vector<double> readValues(Track *track, quint32 from, quint32 to)
{
    std::vector<quint32> numbers;
    std::vector<double> values;
    // A missing track or a reversed range gives an empty result before anything is requested, so
    // each request below has its matching release.
    if (!track || from > to)
        return values;
    track->requestData(from, to);
    track->readScalarRange(from, to, numbers, values);
    track->releaseData(from, to);
    return values;
}

QString key(qint64 number)
{
    return QString::number(number);
}

} // namespace

// Walks the samples of the daily track once, building for each day its column values, its sample
// range and its heart rate limits, all under the same day key. Column sums and the overall limits
// are gathered on the way and added under totals. A missing kit, measurement or track gives an
// empty object.
QJsonObject VelorKitModel::getActivitiesSummary(Measurement *measurement, QString kitID)
{
    auto *kit = qobject_cast<VelorKit *>(getKitByIdString(kitID));
    if (!kit || !measurement)
        return {};
    ListReadLock lists(measurement, kit->getHipSerial());
    Track *daily = lists.track(VelorTracks::DSP_VELOR_DAILY_STAT);
    Track *heartRate = lists.track(VelorTracks::DSP_VELOR_HEARTRATE_AVG_2s);
    if (!daily || !heartRate)
        return {};

    const QList<quint32> days = daily->getSampleNumbers();
    // Requested only after the checks above, so an early return leaves nothing to release. Both
    // tracks stay loaded for the whole loop.
    daily->requestData(0, kLastSample);
    heartRate->requestData(0, kLastSample);
    const double resting = kit->getRestingHrValue().value(QStringLiteral("value")).toDouble();
    const int columns = daily->getNumberOfColumns();
    std::vector<double> totals(size_t(qMax(columns, 0)), 0.0);
    // Marks that no day has given a minimum yet; if it is still 255 after the loop, the total is
    // reported as 0.
    double lowest = 255;
    double highest = 0;
    QJsonObject data, samples, hrMinMax;
    // Day i of the track is calendar day i of the measurement: its key does not depend on where in
    // the day the sample was written (the last day's sample sits at the stop time).
    const QDate firstDay = measurement->getStartTime().toLocalTime().date();
    for (int day = 0; day < days.size(); ++day) {
        bool exact = false, inexact = false;
        const QList<double> values = daily->getVectorSample(days.at(day), &exact, &inexact, 0);
        QJsonObject dayObject;
        for (int column = 0; column < columns; ++column) {
            // A sample with fewer values than the track has columns is filled up with zeros.
            const double value = values.value(column, 0.0);
            dayObject.insert(key(column), value);
            totals[size_t(column)] += value;
        }
        // Noon keeps the key inside its day, well clear of clock changes during the night.
        const QDateTime noon(firstDay.addDays(day), QTime(12, 0), Qt::LocalTime);
        const QString dayKey = key(noon.toSecsSinceEpoch());
        data.insert(dayKey, dayObject);
        const QList<quint32> range = measurement->getSampleRangeOfDay(noon);
        const quint32 from = range.value(0), to = range.value(1);
        samples.insert(dayKey,
                       QJsonObject{{QStringLiteral("from"), key(from)}, {QStringLiteral("to"), key(to)}});

        bool found = false;
        double minimum = heartRate->getMinSampleValue(from, to, &found);
        if (!found)
            minimum = 0;
        double maximum = heartRate->getMaxSampleValue(from, to, &found);
        if (!found || maximum < 0)
            maximum = 0;
        // A minimum below the resting rate is raised to it: with a resting rate of 60, a measured
        // 52 is reported as 60. A 0 means no usable value; it is shown as 0 for the day but left
        // out of the overall minimum.
        const double dayMinimum = minimum > 0 ? qMax(minimum, resting) : minimum;
        hrMinMax.insert(dayKey, QJsonObject{{QStringLiteral("min"), QString::number(dayMinimum, 'g', 6)},
                                            {QStringLiteral("max"), QString::number(maximum, 'g', 6)}});
        if (minimum > 0 && dayMinimum < lowest)
            lowest = dayMinimum;
        if (maximum > highest && maximum > 0)
            highest = maximum;
    }
    daily->releaseData(0, kLastSample);
    heartRate->releaseData(0, kLastSample);

    QJsonObject labels, totalObject;
    for (int column = 0; column < columns; ++column) {
        labels.insert(key(column), daily->getColumnName(column));
        totalObject.insert(key(column), totals[size_t(column)]);
    }
    data.insert(QStringLiteral("totals"), totalObject);
    if (lowest == 255)
        lowest = 0;
    // The overall limits are stored as numbers, while those of the single days are strings.
    hrMinMax.insert(QStringLiteral("totals"),
                    QJsonObject{{QStringLiteral("min"), lowest}, {QStringLiteral("max"), highest}});
    return {{QStringLiteral("labels"), labels},
            {QStringLiteral("data"), data},
            {QStringLiteral("samples"), samples},
            {QStringLiteral("hrMinMax"), hrMinMax}};
}

QJsonObject VelorKitModel::getHourlyStats(Measurement *measurement, QString deviceSerialString, int dayNumber)
{
    const quint64 serial = idFromHexString(deviceSerialString);
    if (!measurement || serial == 0)
        return {};
    ListReadLock lists(measurement, serial);
    Track *distanceTrack = lists.track(VelorTracks::DSP_VELOR_DISTANCE_PER_HOUR);
    Track *validHrTrack = lists.track(VelorTracks::DSP_VELOR_VALID_HR_PER_HOUR);
    Track *activityTrack = lists.track(VelorTracks::DSP_VELOR_ACTIVITY_PER_HOUR);
    if (!distanceTrack || !validHrTrack || !activityTrack)
        return {};

    // Hour samples are counted from 1: day 1 reads 1 to 24 and day 2 reads 25 to 48. A day number
    // below 1 selects the whole measurement.
    const bool whole = dayNumber < 1;
    const quint32 from = whole ? 0 : quint32(kHoursPerDay * dayNumber - (kHoursPerDay - 1));
    const quint32 to = whole ? kLastSample : quint32(kHoursPerDay * dayNumber);
    const std::vector<double> distance = readValues(distanceTrack, from, to);
    const std::vector<double> validHr = readValues(validHrTrack, from, to);
    const std::vector<double> activity = readValues(activityTrack, from, to);
    double days = 1;
    if (whole) {
        Track *dayChanges = lists.track(VelorTracks::DSP_VELOR_DAY_CHANGE);
        if (dayChanges)
            days = dayChanges->getNumberOfSamples();
    }
    // The distance values set the number of hours; a shorter ratio track counts as 0 for the hours
    // it lacks.
    const auto at = [](const std::vector<double> &values, size_t i) {
        return i < values.size() ? values[i] : 0.0;
    };
    QMap<int, double> distances, hrValid, active;
    for (size_t i = 0; i < distance.size(); ++i) {
        if (whole) {
            // Folds all days onto one: index 49 falls in the third day and is added to hour 1.
            // Distances are summed over the days, whereas the two ratios are averaged.
            const int hour = int(i % kHoursPerDay);
            distances[hour] += distance[i];
            hrValid[hour] += at(validHr, i) / days;
            active[hour] += at(activity, i) / days;
        } else {
            distances[int(i)] = distance[i];
            hrValid[int(i)] = at(validHr, i);
            active[int(i)] = at(activity, i);
        }
    }
    const auto toJson = [](const QMap<int, double> &values) {
        QJsonObject object;
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            object.insert(key(it.key()), it.value());
        return object;
    };
    return {{QStringLiteral("distances"), toJson(distances)},
            {QStringLiteral("hrValidRatio"), toJson(hrValid)},
            {QStringLiteral("activityRatio"), toJson(active)}};
}

QJsonObject VelorKitModel::getHrHistogram(Measurement *measurement, QString deviceSerialString, uint from,
                                          uint to)
{
    const quint64 serial = idFromHexString(deviceSerialString);
    if (!measurement || serial == 0)
        return {};
    ListReadLock lists(measurement, serial);
    Track *heartRate = lists.track(VelorTracks::DSP_VELOR_HEARTRATE_AVG_2s);
    if (!heartRate)
        return {};
    const std::vector<double> values = readValues(heartRate, from, to);
    QMap<int, int> counts;
    // Each value falls to the lower edge of its bin: 72.8 divided by 5 is cut to 14 and counted
    // under 70.
    for (double value : values)
        ++counts[quint8(int(std::trunc(value / kHistogramBinWidth)) * kHistogramBinWidth)];
    // The total includes values outside the bins, so the shares can add up to less than 1: if 2 of
    // 10 values lie below 40, at most 0.8 is spread over the bins. Without values every bin is 0
    // and no division takes place.
    const double total = double(values.size());
    QJsonObject result;
    for (int bin = kHistogramFirstBin; bin <= kHistogramLastBin; bin += kHistogramBinWidth) {
        const double count = counts.value(bin, 0);
        result.insert(key(bin), total > 0 ? count / total : count);
    }
    return result;
}

// Uses the same bounds and step as getHrHistogram, so every category has its entry there. The list
// also supplies the numeric order, since the object sorts its keys as text and puts 100 before 40.
QStringList VelorKitModel::getHrHistogramCategories()
{
    QStringList categories;
    for (int bin = kHistogramFirstBin; bin <= kHistogramLastBin; bin += kHistogramBinWidth)
        categories << key(bin);
    return categories;
}

QJsonObject VelorKitModel::getHrZonesHistogram(Measurement *measurement, QString deviceSerialString,
                                               uint from, uint to)
{
    if (!measurement)
        return {};
    // The text is looked up as a kit id here, unlike in getHrHistogram; the hip serial then comes
    // from the kit found.
    auto *kit = qobject_cast<VelorKit *>(measurement->getKit(idFromHexString(deviceSerialString)));
    if (!kit)
        return {};
    ListReadLock lists(measurement, kit->getHipSerial());
    Track *zones = lists.track(VelorTracks::DSP_VELOR_HR_ZONES);
    if (!zones)
        return {};
    // Zones 0 to 5 are entered first, so each appears in the result even when nothing fell into
    // it. The results are plain counts, not shares.
    QMap<int, int> counts;
    for (int zone = 0; zone <= 5; ++zone)
        counts.insert(zone, 0);
    for (double value : readValues(zones, from, to))
        ++counts[quint8(int(std::trunc(value)))];
    QJsonObject result;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        result.insert(key(it.key()), it.value());
    return result;
}

// The getter decides the source when the kit is found; fallback serves only an unknown kit and is
// then marked as default.
QJsonObject VelorKitModel::personValue(const QString &kitID, QJsonObject (VelorKit::*getter)(), int fallback)
{
    if (auto *kit = qobject_cast<VelorKit *>(getKitByIdString(kitID)))
        return (kit->*getter)();
    return {{QStringLiteral("source"), int(VelorKit::VALUE_DEFAULT)}, {QStringLiteral("value"), fallback}};
}

QJsonObject VelorKitModel::getAge(QString kitID)
{
    return personValue(kitID, &VelorKit::getAgeValue, SoldierDefaults::DEFAULT_SOLDIER_AGE);
}

QJsonObject VelorKitModel::getHeight(QString kitID)
{
    return personValue(kitID, &VelorKit::getHeightValue, SoldierDefaults::DEFAULT_SOLDIER_HEIGHT);
}

QJsonObject VelorKitModel::getWeight(QString kitID)
{
    return personValue(kitID, &VelorKit::getWeightValue, SoldierDefaults::DEFAULT_SOLDIER_WEIGHT);
}

QJsonObject VelorKitModel::getRestingHR(QString kitID)
{
    return personValue(kitID, &VelorKit::getRestingHrValue, SoldierDefaults::DEFAULT_SOLDIER_RESTING_HR);
}

// The fixed maximum applies only to an unknown kit. A kit without a usable maximum gets the
// prediction from its age instead.
QJsonObject VelorKitModel::getMaxHR(QString kitID)
{
    return personValue(kitID, &VelorKit::getMaxHrValue, SoldierDefaults::DEFAULT_SOLDIER_MAXIMUM_HR);
}

// An unknown kit gives 0.0, the same as a kit without a stored value.
double VelorKitModel::getREE(QString kitID)
{
    auto *kit = qobject_cast<VelorKit *>(getKitByIdString(kitID));
    return kit ? kit->getRee() : 0.0;
}

// Always returns three texts, so the role has a fixed shape: either the three ratios with two
// decimals, such as 0.46 for 0.456, or three dashes. The dashes also cover a missing track and a
// first sample that does not hold exactly three values.
QStringList VelorKitModel::getKitStats(Kit *kit) const
{
    auto *velorKit = qobject_cast<VelorKit *>(kit);
    Measurement *measurement = currentMeasurement();
    if (velorKit && measurement) {
        ListReadLock lists(measurement, velorKit->getHipSerial());
        if (Track *stats = lists.track(VelorTracks::DSP_VELOR_MEASUREMENT_STATS)) {
            bool exact = false, inexact = false;
            stats->requestData(1, 1);
            const QList<double> ratios = stats->getVectorSample(1, &exact, &inexact, kLastSample);
            stats->releaseData(1, 1);
            if (ratios.size() == 3) {
                QStringList texts;
                for (double ratio : ratios)
                    texts << QString::number(ratio, 'f', 2);
                return texts;
            }
        }
    }
    return {QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-")};
}
