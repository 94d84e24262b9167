#pragma once

#include "edition.h"
#include "testtimeout.h"

// What the upload tests share: a host measurement with earlier data for a device, a recording in
// the simulated device's flash, and the check of every stored sample against the simulator's seeded
// value, decoded here from the bytes as the format says (big-endian, two's complement when signed,
// times the track's scale).

#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "notificationhub.h"
#include "recordingwriter.h"
#include "simdevice.h"
#include "simheartbelt.h"
#include "track.h"
#include "tracklist.h"
#include "uploadcontroller.h"
#include "utils.h"

#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace UploadRig {

constexpr quint64 kMeasurementId = 0x5EC0DEDA7A0001ULL;

// Three recorded tracks and one the device announces without recording it.
inline devsim::RecordingSpec threeTracks(int dataPages, quint64 seed = 0x1234)
{
    devsim::RecordingSpec spec;
    spec.measurementId = kMeasurementId;
    spec.baseFrequency = 64;
    spec.seed = seed;
    spec.dataPages = dataPages;
    spec.firstSampleNumber = 3;
    spec.tracks = {{Track::MPU9250_ACC_XYZ_RAW, 6, 1, 0},
                   {Track::MS5637_TEMP, 0, 1, 0},
                   {Track::MS5637_PRESS, 4, 4, 0},
                   {Track::BLE_HEARTRATE, 2, 2, 0}};
    return spec;
}

inline double decode(const QByteArray &bytes, bool isSigned, double scale)
{
    quint64 raw = 0;
    for (char c : bytes)
        raw = (raw << 8) | quint8(c);
    qint64 value = qint64(raw);
    if (isSigned && bytes.size() < 8 && (raw >> (8 * bytes.size() - 1)) & 1)
        value -= qint64(1) << (8 * bytes.size());
    return double(value) * scale;
}

// A host measurement of this edition with the device in its device set.
inline Measurement *hostMeasurement(MeasurementController &controller, quint64 serial,
                                    quint64 measurementId = kMeasurementId)
{
    auto *measurement = new Measurement(nullptr, measurementId);
    measurement->setMeasurementType(KorvanApp::VELOR);
    measurement->addDevice(serial);
    measurement->saveToDisk();
    controller.addMeasurementOnHostToList(measurement);
    return measurement;
}

// Earlier data of the device: one heart-rate track with samples 1..50 of value 100 + n.
inline void storeEarlierData(Measurement *measurement, quint64 serial)
{
    TrackList *list = measurement->getTrackList(serial);
    Track *track = list->AddTrack(Track::BLE_HEARTRATE, 1, 2, 0);
    for (quint32 n = 1; n <= 50; ++n)
        track->addScalarSample(n, 100.0 + n);
    QVERIFY(measurement->saveTrackListOfDevice(serial));
    measurement->setDeviceUploaded(serial);
    QVERIFY(measurement->saveToDisk());
}

// The device's data as stored on disk, read through a measurement object of its own.
struct Stored
{
    QMap<quint16, QMap<quint32, QList<double>>> samples; // track -> sample -> values
    QMap<quint16, QVector<TrackColumnInfo>> columns;
    QMap<quint16, QPair<bool, double>> signAndScale;
    bool uploaded = false;
};

inline Stored readBack(quint64 serial, quint64 measurementId = kMeasurementId)
{
    Stored stored;
    Measurement fresh(nullptr, measurementId);
    if (!fresh.loadFromDisk())
        return stored;
    stored.uploaded = fresh.isDeviceUploaded(serial);
    fresh.loadMeasurementDataFromDisk();
    // Lists read by the scan arrive through queued calls (late on a busy machine).
    if (!QTest::qWaitFor([&] { return fresh.findTrackList(serial) != nullptr; }, korvanTestTimeout(10000)))
        return stored;
    TrackList *list = fresh.findTrackList(serial);
    for (Track *track : list->getTracks()) {
        const quint16 id = track->getTrackId();
        track->requestData(0, 0xFFFFFFFFu);
        stored.signAndScale.insert(id, qMakePair(track->isSigned(), track->getScale()));
        if (track->getSampleKind() == SampleVector) {
            stored.columns.insert(id, track->getColumns());
            const auto pairs = track->getVectorSamplePairs(0, 0xFFFFFFFFu);
            for (int i = 0; i < pairs.first.size(); ++i)
                stored.samples[id].insert(pairs.first[i], pairs.second[i]);
        } else {
            const auto pairs = track->getScalarSamplePairs(0, 0xFFFFFFFFu);
            for (int i = 0; i < pairs.first.size(); ++i)
                stored.samples[id].insert(pairs.first[i], {pairs.second[i]});
        }
        track->releaseData(0, 0xFFFFFFFFu);
    }
    fresh.unloadAllData();
    return stored;
}

// Every sample the device recorded is stored with its seeded value, and nothing else; the records
// listed in missing are absent.
inline void compareWithRecording(const Stored &stored, const devsim::RecordingSpec &spec,
                                 const devsim::RecordingInfo &info, const QSet<quint32> &missing = {})
{
    int recordedTracks = 0;
    for (const devsim::RecordedTrack &t : spec.tracks) {
        if (t.width == 0) {
            QVERIFY2(!stored.samples.contains(t.trackId), "a track announced with width 0 was created");
            continue;
        }
        ++recordedTracks;
        QVERIFY2(stored.samples.contains(t.trackId), qPrintable(QString("track %1 missing").arg(t.trackId)));
        const QMap<quint32, QList<double>> &samples = stored.samples[t.trackId];
        const bool hasColumns = stored.columns.contains(t.trackId);
        const QVector<TrackColumnInfo> columns = stored.columns.value(t.trackId);
        int expected = 0;
        // What the device computes per epoch it writes once per epoch, as it completes.
        const bool perEpoch = devsim::RecordingWriter::isEpochTrack(t.trackId);
        const quint32 epoch = devsim::RecordingWriter::epochLength(spec.baseFrequency);
        // The belt's values arrive with its beats.
        devsim::SimHeartBelt::Beats beats(spec.seed, spec.baseFrequency);
        const bool perBeat = devsim::SimHeartBelt::plays(t.trackId);
        for (quint32 sn = info.firstSample; sn <= info.lastSample; ++sn) {
            const bool written = perBeat    ? beats.at(sn) != nullptr
                                 : perEpoch ? sn > 0 && sn % epoch == 0
                                            : sn % t.downSampling == 0;
            if (!written || missing.contains(sn))
                continue;
            ++expected;
            const QByteArray bytes =
                devsim::RecordingWriter::sampleBytes(spec.seed, t.trackId, sn, t.width, spec.baseFrequency);
            // Messages are made only for a failure: a QVERIFY2 would format one per sample.
            if (!samples.contains(sn))
                QFAIL(qPrintable(QString("track %1 sample %2 missing").arg(t.trackId).arg(sn)));
            const QList<double> values = samples.value(sn);
            if (hasColumns) {
                QCOMPARE(values.size(), columns.size());
                int offset = 0;
                for (int c = 0; c < columns.size(); ++c) {
                    const double want =
                        decode(bytes.mid(offset, columns[c].width), columns[c].isSigned, columns[c].scale);
                    if (std::fabs(values[c] - want) > 1e-9 * std::max(1.0, std::fabs(want)))
                        QFAIL(qPrintable(QString("track %1 sample %2 column %3: %4 != %5")
                                             .arg(t.trackId)
                                             .arg(sn)
                                             .arg(c)
                                             .arg(values[c])
                                             .arg(want)));
                    offset += columns[c].width;
                }
            } else {
                const auto sign = stored.signAndScale.value(t.trackId);
                const double want = decode(bytes, sign.first, sign.second);
                if (std::fabs(values.value(0) - want) > 1e-9 * std::max(1.0, std::fabs(want)))
                    QFAIL(qPrintable(QString("track %1 sample %2: %3 != %4")
                                         .arg(t.trackId)
                                         .arg(sn)
                                         .arg(values.value(0))
                                         .arg(want)));
            }
        }
        QCOMPARE(samples.size(), expected);
    }
    QCOMPARE(stored.samples.size(), recordedTracks);
}

inline void checkEarlierData(const Stored &stored)
{
    QCOMPARE(stored.samples.keys(), QList<quint16>{Track::BLE_HEARTRATE});
    const QMap<quint32, QList<double>> &samples = stored.samples.value(Track::BLE_HEARTRATE);
    QCOMPARE(samples.size(), 50);
    for (quint32 n = 1; n <= 50; ++n)
        QCOMPARE(samples.value(n).value(0), 100.0 + n);
    QVERIFY(stored.uploaded);
}

// Collects the hub's upload reports and the controller's final outcome.
struct Reports
{
    explicit Reports(UploadController *controller)
        : progress(NotificationHub::instance(), &NotificationHub::progressUpload),
          finished(controller, &UploadController::uploadsFinished)
    {
    }
    QSignalSpy progress;
    QSignalSpy finished;

    int outcome() const { return finished.isEmpty() ? -1 : finished.last().at(0).toInt(); }
    QString report() const { return finished.isEmpty() ? QString() : finished.last().at(1).toString(); }
    // Progress values in order, checked never NaN; the markers are excluded.
    QList<double> fractions() const
    {
        QList<double> values;
        for (const QList<QVariant> &args : progress) {
            const double p = args.at(1).toDouble();
            if (std::isnan(p))
                values << p;
            else if (p >= 0 && p <= 1)
                values << p;
        }
        return values;
    }
    bool sawAllDone() const
    {
        for (const QList<QVariant> &args : progress) {
            if (args.at(0).toString() == QLatin1String("all uploads done"))
                return true;
        }
        return false;
    }
};

// One way an upload can go, as the device's flash and link make it go.
struct Variant
{
    QByteArray firmware = "190611120000";
    int pages = 100;
    bool finished = true;
    int badCrcSample = -1; // a record written with a wrong CRC
    int dropPage = -1;     // data page index lost once on the way
    bool garbageHeader = false;
    int unplugAfter = -1; // pages served before the device is unplugged
    int outcome = UploadController::UploadComplete;
    bool damaged = false; // stored, with records lost: reported as incomplete

    devsim::RecordingSpec spec(quint64 seed) const
    {
        devsim::RecordingSpec s = threeTracks(pages, seed);
        s.finished = finished;
        s.garbageHeader = garbageHeader;
        if (badCrcSample >= 0)
            s.badCrcSamples.insert(quint32(badCrcSample));
        return s;
    }
};

// The variants every transport is checked with.
inline void addVariants()
{
    QTest::addColumn<Variant>("variant");
    Variant v;
    QTest::newRow("100 pages, three tracks") << v;
    v.firmware = "170704000000";
    QTest::newRow("firmware without record CRCs") << v;
    v = Variant();
    v.badCrcSample = 2001;
    v.outcome = UploadController::UploadIncomplete;
    v.damaged = true;
    QTest::newRow("one record with a bad CRC") << v;
    v = Variant();
    v.pages = 60;
    v.finished = false;
    QTest::newRow("unfinished recording") << v;
    v = Variant();
    v.dropPage = 30;
    QTest::newRow("dropped page") << v;
    v = Variant();
    v.pages = 0;
    QTest::newRow("no data pages") << v;
    v = Variant();
    v.garbageHeader = true;
    v.outcome = UploadController::UploadIncomplete;
    QTest::newRow("garbage header") << v;
    v = Variant();
    v.unplugAfter = 50;
    v.outcome = UploadController::UploadIncomplete;
    QTest::newRow("unplugged mid-upload") << v;
}

// Data page sizes of the device's "<GetFlashPages>" requests, and whether the numbers of one
// request's answers crossed 255 -> 0.
inline QList<int> requestSizes(const devsim::SimDevice *device, bool *wrapped = nullptr)
{
    QList<int> sizes;
    for (const devsim::ReceivedFrame &f : device->receivedFrames()) {
        if (f.tag != "<GetFlashPages>")
            continue;
        const FlashAddress from = FlashAddress::fromPacked(qFromBigEndian<quint32>(f.payload.constData()));
        const FlashAddress to = FlashAddress::fromPacked(qFromBigEndian<quint32>(f.payload.constData() + 4));
        sizes << from.pagesBetween(to) + 1;
        if (wrapped && quint8(f.number + from.pagesBetween(to)) < f.number)
            *wrapped = true;
    }
    return sizes;
}

// What the upload must have left: the reports, and on disk either the recording or the earlier data.
inline void checkUpload(const Reports &reports, const Variant &v, const devsim::RecordingSpec &spec,
                        const devsim::RecordingInfo &info, const devsim::SimDevice *device)
{
    const quint64 serial = device->serial();
    QCOMPARE(reports.outcome(), v.outcome);
    const QList<double> fractions = reports.fractions();
    for (int i = 1; i < fractions.size(); ++i)
        QVERIFY2(fractions[i] >= fractions[i - 1], "progress went back");
    for (double p : fractions)
        QVERIFY(!std::isnan(p));
    // 1 tells the screens that the upload is done: no report before the end's may say it.
    for (int i = 0; i + 1 < reports.progress.size(); ++i)
        QVERIFY2(reports.progress.at(i).at(1).toDouble() < 1.0,
                 qPrintable(QStringLiteral("report %1 of %2: '%3' at 1")
                                .arg(i + 1)
                                .arg(reports.progress.size())
                                .arg(reports.progress.at(i).at(0).toString())));
    const QList<QVariant> last = reports.progress.last();
    if (v.outcome != UploadController::UploadComplete) {
        QVERIFY(!reports.sawAllDone());
        QCOMPARE(last.at(1).toDouble(), -1.0);
        QVERIFY2(reports.report().contains(idToHexString(serial)), qPrintable(reports.report()));
        if (!v.damaged) {
            checkEarlierData(readBack(serial));
            return;
        }
    } else {
        QCOMPARE(last.at(0).toString(), QString("all uploads done"));
        QCOMPARE(last.at(1).toDouble(), 1.0);
    }
    const Stored stored = readBack(serial);
    QVERIFY(stored.uploaded);
    if (v.pages == 0) {
        QCOMPARE(stored.samples.size(), 0); // the header's tracks, without samples
        QVERIFY(requestSizes(device).isEmpty());
        return;
    }
    QSet<quint32> missing;
    if (v.badCrcSample >= 0)
        missing.insert(quint32(v.badCrcSample));
    compareWithRecording(stored, spec, info, missing);
    // Requests of at most 40 pages, the last page of the range included; a lost page is asked for
    // again from that page on; an unfinished recording is read until a request's last page is empty.
    QList<int> expected{40, 40, 20};
    if (v.dropPage >= 0)
        expected = {40, 40, 30};
    if (!v.finished)
        expected = {40, 40};
    QCOMPARE(requestSizes(device), expected);
}

} // namespace UploadRig

Q_DECLARE_METATYPE(UploadRig::Variant)
