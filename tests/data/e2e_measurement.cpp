// A whole measurement through the disk: two devices with scalar, vector,
// quaternion and map tracks of more than 100,000 samples each are saved,
// found again by the folder scan, loaded and compared sample by sample,
// unloaded and loaded again, one device cleared, and the measurement erased.
#include "edition.h"
#include "helper.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "measurementsmodel.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <QDir>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr quint64 kMeasurementId = 0x1e2e0001ULL;
constexpr quint64 kNeighbourId = 0x1e2e0002ULL;
const QList<quint64> kDevices{0xa1a1, 0xb2b2};
// More than 100,000 samples per track, so every track spans two chunks of 99968.
constexpr quint32 kSamples = 100500;
// Every third sample number, so numbers and positions differ.
quint32 sampleNumber(quint32 i)
{
    return 5 + 3 * i;
}

double scalarValue(int device, quint32 n)
{
    return double(n % 1000) * 0.5 - 250.0 + device;
}
QList<double> vectorValue(int device, quint32 n)
{
    return {double(n), -double(n), double(n) * 0.25 + device};
}
QList<double> quaternionValue(int device, quint32 n)
{
    return {double(n % 7), double(device), -double(n % 5), 0.5};
}
QVariantMap mapValue(int device, quint32 n)
{
    return {{QStringLiteral("n"), n}, {QStringLiteral("d"), device}};
}

QString dataFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Data/");
}

void fill(Measurement *m, int device)
{
    const quint64 serial = kDevices.at(device);
    Track *scalar = m->addTrackForDevice(serial, Track::MPU9250_ACC_X_RAW, 0);
    Track *vector = m->addTrackForDevice(serial, Track::MPU9250_ACC_XYZ_RAW, 0);
    Track *quaternion = m->addTrackForDevice(serial, Track::MPU9250_FUS_Q_DMP, 0);
    Track *map = m->addTrackForDevice(serial, Track::USER_TAG_ONE, 0);
    QVERIFY(scalar && vector && quaternion && map);
    for (quint32 i = 0; i < kSamples; ++i) {
        const quint32 n = sampleNumber(i);
        scalar->addScalarSample(n, scalarValue(device, n));
        vector->addVectorSample(n, vectorValue(device, n));
        quaternion->addVectorSample(n, quaternionValue(device, n));
        map->AddVariantMapSample(n, mapValue(device, n));
    }
}

// Compares every sample of the device's four tracks, in windows that load at most two chunks.
void compareDevice(Measurement *m, int device)
{
    const quint64 serial = kDevices.at(device);
    TrackList *list = m->findTrackList(serial);
    QVERIFY(list);
    QCOMPARE(int(list->getNumberOfTracks()), 4);
    Track *scalar = list->getTrack(Track::MPU9250_ACC_X_RAW, false);
    Track *vector = list->getTrack(Track::MPU9250_ACC_XYZ_RAW, false);
    Track *quaternion = list->getTrack(Track::MPU9250_FUS_Q_DMP, false);
    Track *map = list->getTrack(Track::USER_TAG_ONE, false);
    QVERIFY(scalar && vector && quaternion && map);
    for (Track *track : {scalar, vector, quaternion, map}) {
        QCOMPARE(track->getNumberOfSamples(), kSamples);
        QCOMPARE(track->getMinSampleNumber(), sampleNumber(0));
        QCOMPARE(track->getMaxSampleNumber(), sampleNumber(kSamples - 1));
    }
    const quint32 window = 60000;
    quint32 i = 0;
    for (quint32 from = 0; from <= sampleNumber(kSamples - 1); from += window) {
        const quint32 to = from + window - 1;
        for (Track *track : {scalar, vector, quaternion, map})
            track->requestData(from, to);
        const auto scalars = scalar->getScalarSamplePairs(from, to);
        const auto vectors = vector->getVectorSamplePairs(from, to);
        const auto quaternions = quaternion->getVectorSamplePairs(from, to);
        const auto maps = map->getVariantMapSamplePairs(from, to);
        QCOMPARE(vectors.first, scalars.first);
        QCOMPARE(quaternions.first, scalars.first);
        QCOMPARE(maps.first, scalars.first);
        for (int k = 0; k < scalars.first.size(); ++k, ++i) {
            const quint32 n = sampleNumber(i);
            // Compared quietly; QCOMPARE only reports the first difference (it is slow per call).
            if (scalars.first.at(k) != n || scalars.second.at(k) != scalarValue(device, n) ||
                vectors.second.at(k) != vectorValue(device, n) ||
                quaternions.second.at(k) != quaternionValue(device, n) ||
                maps.second.at(k) != mapValue(device, n)) {
                QCOMPARE(scalars.first.at(k), n);
                QCOMPARE(scalars.second.at(k), scalarValue(device, n));
                QCOMPARE(vectors.second.at(k), vectorValue(device, n));
                QCOMPARE(quaternions.second.at(k), quaternionValue(device, n));
                QCOMPARE(maps.second.at(k), mapValue(device, n));
            }
        }
        for (Track *track : {scalar, vector, quaternion, map})
            track->releaseData(from, to);
    }
    QCOMPARE(i, kSamples);
}

QStringList entries(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace

class E2eMeasurement : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
        // Chunk debug lines on: the registry's diagnostics run on chunks whose
        // tracks come and go during unloading and reloading, and must not touch a
        // track that is gone.
        Helper::instance()->setSetting(QStringLiteral("Logging/LoggingFilter"),
                                       QStringLiteral("*.debug=false\n*.info=false\nkv.Chunk.debug=true"));
        KorvanHelper::instance()->applyLoggingFilter();
    }

    void throughTheDisk()
    {
        {
            auto *m = new Measurement(nullptr, kMeasurementId);
            m->setMeasurementType(KorvanApp::VELOR);
            m->setLabelText(QStringLiteral("Two devices"));
            m->setStartTime(QDateTime(QDate(2022, 6, 1), QTime(8, 0)));
            m->setStopTime(QDateTime(QDate(2022, 6, 1), QTime(9, 30)));
            for (int d = 0; d < kDevices.size(); ++d) {
                m->addDevice(kDevices.at(d));
                fill(m, d);
                if (QTest::currentTestFailed())
                    return;
                m->setDeviceUploaded(kDevices.at(d));
            }
            QVERIFY(m->saveToDisk());
            QVERIFY(m->saveAllDeviceData());
            delete m;

            // A neighbour whose files must survive everything below.
            Measurement neighbour(nullptr, kNeighbourId);
            neighbour.setMeasurementType(KorvanApp::VELOR);
            neighbour.setStartTime(QDateTime(QDate(2022, 5, 1), QTime(8, 0)));
            neighbour.addTrackForDevice(0xc3, Track::MPU9250_ACC_X_RAW, 0)->addScalarSample(1, 1.0);
            QVERIFY(neighbour.saveToDisk());
            QVERIFY(neighbour.saveAllDeviceData());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Found again by the folder scan.
        MeasurementController controller;
        QSignalSpy reloaded(&controller, &MeasurementController::measurementsChanged);
        controller.reloadStorables();
        QVERIFY(reloaded.wait(korvanTestTimeout(20000)));
        QCOMPARE(controller.getMeasurementsModel()->rowCount(), 2);
        Measurement *m = controller.getMeasurement(kMeasurementId);
        QVERIFY(m);
        QCOMPARE(controller.getMeasurements().first(), m); // the later start first
        QCOMPARE(m->getLabelText(), QStringLiteral("Two devices"));
        QVERIFY(m->isDeviceUploaded(kDevices.at(0)) && m->isDeviceUploaded(kDevices.at(1)));

        // Loaded in the thread pool and compared sample by sample.
        // A receiver in the measurement's thread, as the screens are: when it handles the announcement,
        // every list read in the pool thread is already mapped.
        int loaded = 0;
        QObject receiver;
        connect(
            m, &Measurement::loadedMeasurementDataFromDisk, &receiver, [&loaded] { ++loaded; },
            Qt::QueuedConnection);
        m->parallelLoadMeasurementDataFromDisk();
        QTRY_COMPARE_WITH_TIMEOUT(loaded, 1, 20000);
        QVERIFY(m->isMeasurementDataLoaded());
        for (int d = 0; d < kDevices.size(); ++d) {
            compareDevice(m, d);
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(m->getTrackIDsForMeasurement().size(), 4);

        // Unloaded and loaded again.
        QSignalSpy unloaded(m, &Measurement::unloadedMeasurementDataFromDisk);
        m->parallelUnloadAllData();
        QTRY_COMPARE_WITH_TIMEOUT(unloaded.count(), 1, 20000);
        QVERIFY(!m->isMeasurementDataLoaded());
        QVERIFY(m->getTrackListSerials().isEmpty());
        m->loadMeasurementDataFromDisk();
        QCoreApplication::processEvents();
        compareDevice(m, 1);
        if (QTest::currentTestFailed())
            return;
        // Loading again while loaded only announces it.
        QSignalSpy again(m, &Measurement::loadedMeasurementDataFromDisk);
        m->loadMeasurementDataFromDisk();
        QCOMPARE(again.count(), 1);

        // Clearing one device removes its samples and upload mark, keeps its list file and the other device.
        const QString folder = dataFolder() + idToHexString(kMeasurementId) + QLatin1Char('/');
        const QString clearedListFile = folder + idToHexString(kMeasurementId) + QLatin1Char('_') +
                                        idToHexString(kDevices.at(0)) + QStringLiteral(".kqt");
        QSignalSpy persistent(m, &Storable::persistentChanged);
        m->clearDataForDevice(kDevices.at(0));
        QCOMPARE(persistent.count(), 1);
        QVERIFY(!m->isDeviceUploaded(kDevices.at(0)));
        QVERIFY(!QDir(folder + idToHexString(kDevices.at(0))).exists());
        QVERIFY(QFile::exists(clearedListFile));
        QVERIFY(!m->findTrackList(kDevices.at(0)));
        compareDevice(m, 1);
        if (QTest::currentTestFailed())
            return;
        m->unloadAllData();
        m->loadMeasurementDataFromDisk();
        QCoreApplication::processEvents();
        QVERIFY(m->findTrackList(kDevices.at(0)));
        QCOMPARE(int(m->findTrackList(kDevices.at(0))->getNumberOfTracks()), 0);
        compareDevice(m, 1);
        if (QTest::currentTestFailed())
            return;
        // A device that was not uploaded loses its folder without a change to the record.
        persistent.clear();
        m->clearDataForDevice(kDevices.at(0));
        QCOMPARE(persistent.count(), 0);

        // Erasing removes exactly this measurement's file and folder.
        const QStringList before = entries(dataFolder());
        QSignalSpy changed(&controller, &MeasurementController::measurementsChanged);
        controller.getMeasurementsModel()->deleteMeasurement(idToHexString(kMeasurementId));
        QCOMPARE(changed.count(), 1);
        QStringList expected = before;
        expected.removeAll(idToHexString(kMeasurementId));
        expected.removeAll(idToHexString(kMeasurementId) + QStringLiteral(".kqm"));
        QCOMPARE(entries(dataFolder()), expected);
        QCOMPARE(expected.size(), before.size() - 2);
        QVERIFY(QFile::exists(dataFolder() + idToHexString(kNeighbourId) + QStringLiteral(".kqm")));
        QVERIFY(!entries(dataFolder() + idToHexString(kNeighbourId)).isEmpty());
        QCOMPARE(controller.getMeasurementsModel()->rowCount(), 1);
    }
};

KORVAN_TEST_MAIN(E2eMeasurement)
#include "e2e_measurement.moc"
