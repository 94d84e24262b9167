// Sample, time, annotation and plotter access of a measurement for the QML
// screens and other consumers. Devices are named by hexadecimal serial text.
#include "measurement.h"

#include "korvanhelper.h"
#include "logcategories.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// Highest quint32, used in three roles: the default sample number by which a scalar request asks
// for the newest sample, the upper end of an open range, and the start value of a minimum search.
constexpr quint32 kLastSample = 0xFFFFFFFFu;

} // namespace

// Read-only lookup: a track the list does not contain gives null. getTrackList still makes an
// empty list for a nonzero serial it does not know, so even a lookup can add one and emit
// trackIDsChanged. Serial 0 gives null.
Track *Measurement::trackOfDevice(const QString &dev, quint16 trackId)
{
    TrackList *list = getTrackList(idFromHexString(dev));
    if (!list || !list->containsTrack(trackId))
        return nullptr;
    return list->getTrack(trackId, false);
}

// Unlike trackOfDevice there is no containsTrack check and the list is asked with true, so an
// annotation track the list lacks is not turned away here.
Track *Measurement::annotationTrack(const QString &deviceSerialText, quint16 trackId)
{
    TrackList *list = getTrackList(idFromHexString(deviceSerialText));
    return list ? list->getTrack(trackId, true) : nullptr;
}

double Measurement::getScalarSampleQML(QString dev, quint16 trackID, quint32 sampleNumber)
{
    Track *track = trackOfDevice(dev, trackID);
    if (!track)
        return 0.0;
    // Resolved before the request, so that requestData, the read and releaseData all name the same
    // sample.
    if (sampleNumber == kLastSample)
        sampleNumber = track->getMaxSampleNumber();
    track->requestData(sampleNumber, sampleNumber);
    const double value =
        track->getScalarSample(sampleNumber, nullptr, nullptr, kLastSample, Track::SEARCH_BACKWARD);
    // The release repeats the requested range exactly; every return after the request has to pass
    // through it.
    track->releaseData(sampleNumber, sampleNumber);
    return value;
}

QList<double> Measurement::getVectorSampleQML(QString dev, quint16 trackID, quint32 sampleNumber)
{
    Track *track = trackOfDevice(dev, trackID);
    if (!track)
        return {};
    track->requestData(sampleNumber, sampleNumber);
    const QList<double> value = track->getVectorSample(sampleNumber, nullptr, nullptr, kLastSample, {});
    track->releaseData(sampleNumber, sampleNumber);
    return value;
}

// An unknown device or track counts as 0 samples, the same answer as for an empty track.
quint32 Measurement::getNumberOfSamplesQML(QString deviceSerial, quint32 trackID)
{
    Track *track = getTrack(idFromHexString(deviceSerial), quint16(trackID));
    return track ? track->getNumberOfSamples() : 0;
}

QVariantMap Measurement::extremeSampleValue(const QString &dev, int trackID, quint32 from, quint32 to,
                                            bool highest)
{
    const quint16 id = quint16(trackID);
    // Asking hasDeviceTrack first keeps getTrack from logging a missing track and turns away an
    // empty device text.
    Track *track = hasDeviceTrack(dev, id) ? getTrack(idFromHexString(dev), id) : nullptr;
    bool found = false;
    double value = 0.0;
    if (track)
        value =
            highest ? track->getMaxSampleValue(from, to, &found) : track->getMinSampleValue(from, to, &found);
    // The flag tells a missing result from a real extreme of 0: both carry the value 0, but only
    // the real one has found set to true.
    if (!found)
        return {{QStringLiteral("value"), 0}, {QStringLiteral("found"), false}};
    return {{QStringLiteral("value"), value}, {QStringLiteral("found"), true}};
}

QVariantMap Measurement::getMinSampleValue(QString dev, int trackID, quint32 from, quint32 to)
{
    return extremeSampleValue(dev, trackID, from, to, false);
}

QVariantMap Measurement::getMaxSampleValue(QString dev, int trackID, quint32 from, quint32 to)
{
    return extremeSampleValue(dev, trackID, from, to, true);
}

bool Measurement::hasDeviceTrack(QString dev, quint16 trackID)
{
    if (dev.isEmpty())
        return false;
    TrackList *list = getTrackList(idFromHexString(dev));
    return list && list->containsTrack(trackID);
}

// Stops at the first missing track; an empty id list gives true.
bool Measurement::hasDeviceTracks(QString dev, QList<quint16> trackIDs)
{
    for (quint16 id : trackIDs) {
        if (!hasDeviceTrack(dev, id))
            return false;
    }
    return true;
}

// Track ids come out as decimal text, while the device is named in hexadecimal: track 16 is listed
// as "16", not "10".
QStringList Measurement::getTrackIDsForDevice(QString device)
{
    TrackList *list = getTrackList(idFromHexString(device));
    QStringList ids;
    if (!list)
        return ids;
    // getTracks lists the tracks in ascending id order.
    for (Track *track : list->getTracks())
        ids << QString::number(track->getTrackId());
    return ids;
}

// Merges the ids of the devices without duplicates, in order of first appearance. With one device
// holding 3 and 5 and the next 1 and 5, the result is 3, 5, 1, so it is ascending per device but
// not overall.
QStringList Measurement::getTrackIDsForMeasurement()
{
    QStringList ids;
    for (quint64 serial : getDeviceSerials()) {
        for (const QString &id : getTrackIDsForDevice(idToHexString(serial))) {
            if (!ids.contains(id))
                ids << id;
        }
    }
    // Before its data is loaded (in the list, after a restart) the ids kept with the record stand in.
    if (ids.isEmpty())
        return getAttribute(QLatin1String(kTrackIdsAttribute)).toStringList();
    return ids;
}

QStringList Measurement::loadedTrackIDs()
{
    // A save runs in any thread: the lists are read under a lease.
    const TrackLease lease = leaseTracks(0);
    // Declared after the lease and therefore destroyed before it, so the read ends while its lease
    // still exists.
    const TrackLease::Read read = lease.read();
    QStringList ids;
    for (quint64 serial : getDeviceSerials()) {
        TrackList *list = read.list(serial);
        // A device without a list is skipped; going through getTrackList here would create one and
        // emit trackIDsChanged in the middle of a save.
        if (!list)
            continue;
        QList<quint16> trackIds = list->getTrackIds();
        std::sort(trackIds.begin(), trackIds.end());
        for (quint16 id : qAsConst(trackIds)) {
            const QString text = QString::number(id);
            if (!ids.contains(text))
                ids << text;
        }
    }
    return ids;
}

QStringList Measurement::getDeviceSerialsStringInMeasurement() const
{
    QStringList serials;
    for (quint64 serial : getDeviceSerials())
        serials << idToHexString(serial);
    return serials;
}

// Track 0 stands for all tracks. The result stays 0xFFFFFFFF when no list contributes a track, so
// callers must be ready for that value.
quint32 Measurement::getMinSample(quint16 trackID)
{
    QList<TrackList *> lists;
    {
        // The mutex covers only the copying of the pointers. It is not recursive, so nothing
        // called while it is held may come back to a method that locks it, such as getTrackList.
        std::lock_guard<std::mutex> locker(m_trackListMutex);
        lists = m_trackLists.values();
    }
    quint32 result = kLastSample;
    for (TrackList *list : qAsConst(lists)) {
        if (trackID == 0) {
            for (Track *track : list->getTracks())
                result = qMin(result, track->getMinSampleNumber());
            continue;
        }
        Track *track = list->containsTrack(trackID) ? list->getTrack(trackID, false) : nullptr;
        if (track)
            result = qMin(result, track->getMinSampleNumber());
        else
            qDebug() << "Track for minSample not found!";
    }
    return result;
}

quint32 Measurement::getMaxSample(quint16 trackID)
{
    // For track 0 the figure comes from the start and stop times, not from the tracks, so it needs
    // no loaded data: 10 seconds at rate 100 give 1000.
    if (trackID == 0) {
        // A stop before the start (or none) has no samples rather than a wrapped count.
        const qint64 seconds = qMax<qint64>(0, m_startTime.secsTo(m_stopTime));
        return quint32(seconds) * quint32(getSamplingRate());
    }
    QList<TrackList *> lists;
    {
        std::lock_guard<std::mutex> locker(m_trackListMutex);
        lists = m_trackLists.values();
    }
    quint32 result = 0;
    for (TrackList *list : qAsConst(lists)) {
        Track *track = list->containsTrack(trackID) ? list->getTrack(trackID, false) : nullptr;
        if (track)
            result = qMax(result, track->getMaxSampleNumber());
        else
            qDebug() << "Track for maxSample not found!";
    }
    return result;
}

QDateTime Measurement::getSampleDateTime(int sampleNumber, bool relative) const
{
    // Widened to 64 bits before multiplying, since an int product would overflow beyond sample
    // 2147483. Sample 250 at rate 100 gives 2500 ms. The division relies on getSamplingRate never
    // returning 0.
    qint64 ms = qint64(sampleNumber) * 1000 / qint64(getSamplingRate());
    // A relative result is the offset counted from the epoch, so 2500 ms becomes a time 2.5
    // seconds after it.
    if (!relative)
        ms += m_startTime.toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

quint32 Measurement::getSampleNumberFromTime(QDateTime time) const
{
    return quint32(m_startTime.secsTo(time)) * quint32(getSamplingRate());
}

quint32 Measurement::getSampleNumberLive() const
{
    quint32 origin = 0;
    QDateTime since = m_startTime;
    {
        // Sample and time are copied under one lock, so a concurrent setLiveOrigin cannot pair a
        // new number with an old time.
        std::lock_guard<std::mutex> locker(m_recordMutex);
        if (m_liveOriginTime.isValid()) {
            origin = m_liveOriginSample;
            since = m_liveOriginTime;
        }
    }
    const double elapsedMs = double(QDateTime::currentMSecsSinceEpoch() - since.toMSecsSinceEpoch());
    // With origin 5000, rate 100 and 1500 ms elapsed the result is 5150. A clock that stands
    // before the reference time counts as no time elapsed and yields the origin itself.
    return origin + quint32(std::trunc(double(getSamplingRate()) * std::max(0.0, elapsedMs) / 1000.0));
}

// An invalid time drops the origin: getSampleNumberLive then counts from the start time again.
void Measurement::setLiveOrigin(quint32 sampleNumber, const QDateTime &at)
{
    std::lock_guard<std::mutex> locker(m_recordMutex);
    m_liveOriginSample = sampleNumber;
    m_liveOriginTime = at;
}

// Days are cut at 00:00:01 and clamped to the recording. At rate 1, a run from 10:00:00 to
// 09:00:00 the next day gives {0, 50401} for the first day and {50401, 82800} for the second. A
// day before the start gives the range of the first day.
QList<quint32> Measurement::getSampleRangeOfDay(QDateTime day) const
{
    const quint32 rate = getSamplingRate();
    QDateTime begin = day;
    begin.setTime(QTime(0, 0, 1));
    if (begin < m_startTime)
        begin = m_startTime;
    const quint32 first = quint32(m_startTime.secsTo(begin)) * rate;
    QDateTime end = begin;
    end.setTime(QTime(0, 0, 1));
    end = end.addDays(1);
    if (m_stopTime < end)
        end = m_stopTime;
    const quint32 last = quint32(m_startTime.secsTo(end)) * rate;
    return {first, last};
}

QString Measurement::getStartTimeForFileName() const
{
    return m_startTime.toString(KorvanHelper::instance()->getDateTimeFilenameFormat());
}

void Measurement::insertUserAnnotationQml(QString deviceSerial, quint16 trackId, quint32 sampleNumber,
                                          QVariantMap annotation)
{
    Track *track = annotationTrack(deviceSerial, trackId);
    if (!track)
        return;
    qDebug() << "insert annotatiton called from " << sender();
    track->AddVariantMapSample(sampleNumber, annotation);
    track->saveAndReleaseAll();
}

QVariantList Measurement::getAnnotationsQml(QString deviceSerialString, quint16 trackId, quint32 from,
                                            quint32 to)
{
    QVariantList result;
    // Checked before annotationTrack, so text that yields no serial ends here with an empty list.
    if (idFromHexString(deviceSerialString) == 0)
        return result;
    Track *track = annotationTrack(deviceSerialString, trackId);
    if (!track)
        return result;
    // The defaults 0 and 0 mean the whole track, so this call cannot ask for sample 0 alone.
    if (from == 0 && to == 0)
        to = kLastSample;
    track->requestData(from, to);
    const auto pairs = track->getVariantMapSamplePairs(from, to);
    track->releaseData(from, to);
    for (int i = 0; i < pairs.first.size(); ++i) {
        QVariantMap annotation = pairs.second.value(i);
        // The map itself does not carry its position, so it is added here; an entry already stored
        // under that key is replaced in the returned copy only.
        annotation.insert(QStringLiteral("sampleNumber"), uint(pairs.first.at(i)));
        result << annotation;
    }
    return result;
}

void Measurement::deleteUserAnnotationQml(QString deviceSerialString, quint16 trackId, quint32 sampleNumber)
{
    if (Track *track = annotationTrack(deviceSerialString, trackId))
        track->removeSample(sampleNumber);
}

void Measurement::deleteAllUserAnnotations(QString deviceSerialString, quint16 trackId)
{
    if (Track *track = annotationTrack(deviceSerialString, trackId)) {
        track->clearSamples();
        // Saved after clearing, so that the emptied state is what gets stored.
        track->saveAndReleaseAll();
    }
}

QVariantMap Measurement::getActivePlottersQml(QString deviceSerial)
{
    const QVariantMap plotters = getAttribute(QStringLiteral("DevicePlotters"), QVariantMap()).toMap();
    return plotters.value(deviceSerial).toMap();
}

void Measurement::setActivePlottersQml(QString deviceSerial, QVariantMap plotters)
{
    // The attribute holds one map for all devices, so it is read, changed and written back whole
    // to keep the other devices' entries. The key is the serial text as passed, and
    // getActivePlottersQml must be given the same spelling.
    QVariantMap all = getAttribute(QStringLiteral("DevicePlotters"), QVariantMap()).toMap();
    all.insert(deviceSerial, plotters);
    // The qualified call goes to the base class, past this class's own setAttribute, so the change
    // is announced explicitly below.
    Storable::setAttribute(QStringLiteral("DevicePlotters"), all);
    emit persistentChanged(this);
}
