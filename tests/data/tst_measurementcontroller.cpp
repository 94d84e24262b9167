// The measurement controller: the slots an upload calls, in the order it calls
// them, produce the measurement a reload shows; the reload, the scan, the
// export entry and the sample-data import.
#include "devicesmodel.h"
#include "edition.h"
#include "filefixture.h"
#include "filteredmeasurementsmodel.h"
#include "helper.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "measurementsmodel.h"
#include "notificationhub.h"
#include "testenvironment.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QDirIterator>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// The path ends with a slash, so callers append a file name such as "61.kqm" directly.
QString dataFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("Data/");
}

// The raw 16-bit value a device would record for sample n of a track.
qint16 rawValue(int track, quint32 n)
{
    // The modulo keeps the sum in 0 to 65535 and the subtraction shifts it into the qint16 range.
    // For track 0, sample 0 gives -32768, sample 1771 gives 65527 - 32768 = 32759, and sample 1772
    // wraps to 28 - 32768 = -32740. Track 1 starts 1000 higher, at -31768, so swapped tracks would
    // show up as wrong values.
    return qint16(int((n * 37u + quint32(track) * 1000u) % 65536u) - 32768);
}

QByteArray bigEndian16(qint16 value)
{
    // The high byte comes first whatever the host's byte order: 0x0102 becomes the bytes 01 02.
    QByteArray bytes(2, 0);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The caller owns the returned object. Deleting it leaves its file on disk, which is why the tests
// write "delete saved(...)" to set up a stored measurement that no live object stands for.
Measurement *saved(quint64 id, int type, const QDateTime &start)
{
    auto *m = new Measurement(nullptr, id);
    m->setMeasurementType(type);
    m->setStartTime(start);
    m->saveToDisk();
    return m;
}

} // namespace

class TestMeasurementController : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // QtTest runs init() before each test function and each data row. Both the current edition
        // and the data folder outlive a single test, so they are reset here; a leftover file would
        // appear in the next reload.
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR)));
        QDir(dataFolder()).removeRecursively();
    }

    void uploadSlotsInOrder()
    {
        MeasurementController controller;
        Measurement *m = controller.generateMeasurementOnHost();
        const quint64 id = m->getId();
        QVERIFY(id != 0);
        m->setMeasurementType(KorvanApp::VELOR);
        m->setStartTime(QDateTime(QDate(2022, 9, 1), QTime(7, 0)));
        m->addDevice(0xd1);
        // The later slots get just an id and look the measurement up, so it has to be listed
        // before the first of them is called.
        controller.addMeasurementOnHostToList(m);
        QCOMPARE(controller.getMeasurement(id), m);
        const quint64 dev = 0xd1;

        // 1. The recording found on the device (device side only, once).
        QSignalSpy found(&controller, &MeasurementController::newMeasurementFound);
        controller.foundCompleteMeasurement(dev, id, 0x00010203u, 0x00010300u);
        // The repeated call is deliberate: the same recording reported twice must give one signal
        // and one row.
        controller.foundCompleteMeasurement(dev, id, 0x00010203u, 0x00010300u);
        QCOMPARE(found.count(), 1);
        MeasurementsModel *onDevice = controller.getMeasurementsModelForDevice(dev);
        QAbstractItemModelTester tester(onDevice, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(onDevice->rowCount(), 1);
        QCOMPARE(controller.getMeasurementOnDevice(dev, id)->getDeviceStopAddress(dev), 0x00010300u);
        // The device side keeps its own object under the same id, so the host's measurement is not
        // the one listed for the device.
        QVERIFY(controller.getMeasurementOnDevice(dev, id) != m);

        // 2. The tracks the header announces: width 0 stays on the device, width 2 becomes a track.
        QSignalSpy tracks(&controller, &MeasurementController::DeviceTrackListChanged);
        // The fourth argument is the width. With 0 the track gets no place in the host's list and
        // no change is signalled.
        controller.DeviceTrackFound(dev, id, Track::MPU9250_ACC_Y_RAW, 0, 1, 0);
        QCOMPARE(tracks.count(), 0);
        controller.DeviceTrackFound(dev, id, Track::MPU9250_ACC_X_RAW, 2, 1, 0);
        // The 4 is this track's down-sampling factor. It differs from the 1 of the X track so that
        // the check after the reload can tell whether the factor was stored per track.
        controller.DeviceTrackFound(dev, id, Track::MPU9250_ACC_Z_RAW, 2, 4, 0);
        QCOMPARE(tracks.count(), 2);
        // The signal carries the track list as its third argument, and it must be the list the
        // host's measurement itself holds, not a copy.
        auto *list = tracks.last().at(2).value<TrackList *>();
        QCOMPARE(list, m->findTrackList(dev));
        QCOMPARE(list->getTrackIds(), (QList<quint16>{Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Z_RAW}));
        // Unknown measurements are ignored.
        controller.DeviceTrackFound(dev, id + 1, Track::MPU9250_ACC_X_RAW, 2, 1, 0);
        QCOMPARE(tracks.count(), 2);

        // 3. The base frequency.
        controller.BaseFrequencyFound(dev, id, 100);
        QCOMPARE(int(m->getStoredSamplingRate()), 100);

        // 4. Samples parsed into the tracks by their announced index.
        const quint32 samples = 5000;
        // Indexes count the tracks that were kept, in the order announced. The Y track of width 0
        // took no index, so X is 0 and Z is 1 although Y was announced first.
        Track *x = list->getTrackByIndex(0);
        Track *z = list->getTrackByIndex(1);
        QVERIFY(x && z);
        QCOMPARE(int(x->getTrackWidth()), 2);
        for (quint32 n = 0; n < samples; ++n) {
            // One record holds one sample of each track, X before Z, two bytes each. Both parse
            // calls share the offset: X reads at 0 and moves it to 2, Z reads at 2 and moves it to
            // 4. Calling them in the other order would swap the values.
            const QByteArray record = bigEndian16(rawValue(0, n)) + bigEndian16(rawValue(1, n));
            quint64 offset = 0;
            x->parseAndStoreSample(n, record, offset);
            z->parseAndStoreSample(n, record, offset);
            QCOMPARE(offset, quint64(4));
        }
        // The page address must reach the measurement before the state is saved, because the
        // reload below expects to find it again.
        controller.uploadPageDone(dev, id, 0x00010250u, 0.5f);
        QCOMPARE(m->getLastUploadedPage(dev), 0x00010250u);

        // 5. The list is complete.
        QSignalSpy complete(list, &TrackList::complete);
        // Completion is observed at two levels: the list reports itself complete, and the
        // measurement passes that on with a signal of its own. One call must cause exactly one of
        // each.
        QSignalSpy measurementComplete(m, &Measurement::measurementTrackListComplete);
        controller.trackListComplete(dev, id);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(measurementComplete.count(), 1);

        // 6. The state is saved: data on disk, device marked uploaded.
        QSignalSpy uploaded(m, &Measurement::deviceUploaded);
        controller.saveMeasurementStateToDisk(dev, id);
        QCOMPARE(uploaded.count(), 1);
        // The scales are copied now because the reload replaces the host's measurement by a new
        // object; x and z are not used after it.
        const double xScale = x->getScale();
        const double zScale = z->getScale();

        // The reload shows that measurement.
        QSignalSpy reloaded(&controller, &MeasurementController::measurementsChanged);
        controller.reloadStorables();
        // The reload finishes asynchronously, so the test runs the event loop until the list
        // changes. The spy is created before the reload starts and cannot miss the signal.
        QVERIFY(reloaded.wait(korvanTestTimeout(10000)));
        Measurement *back = controller.getMeasurement(id);
        QVERIFY(back);
        // A different pointer proves that the values checked next were read back from disk and not
        // kept in memory.
        QVERIFY(back != m);
        QVERIFY(back->isDeviceUploaded(dev));
        QCOMPARE(back->getLastUploadedPage(dev), 0x00010250u);
        QCOMPARE(int(back->getStoredSamplingRate()), 100);
        // The reload alone does not supply the samples; they are loaded by this separate call, and
        // the events it may have posted are delivered before the tracks are looked up.
        back->loadMeasurementDataFromDisk();
        QCoreApplication::processEvents();
        TrackList *backList = back->findTrackList(dev);
        QVERIFY(backList);
        QVERIFY(!backList->containsTrack(Track::MPU9250_ACC_Y_RAW));
        Track *bx = backList->getTrack(Track::MPU9250_ACC_X_RAW, false);
        Track *bz = backList->getTrack(Track::MPU9250_ACC_Z_RAW, false);
        QVERIFY(bx && bz);
        // This is the factor announced for Z, which has to survive saving and loading.
        QCOMPARE(int(bz->getDownSampling()), 4);
        QCOMPARE(bx->getNumberOfSamples(), samples);
        // Samples are requested before they are read and released afterwards with the same range,
        // so each request has its matching release at the end of the test.
        bx->requestData(0, samples);
        bz->requestData(0, samples);
        const auto xs = bx->getScalarSamplePairs(0, samples);
        const auto zs = bz->getScalarSamplePairs(0, samples);
        QCOMPARE(xs.first.size(), int(samples));
        QCOMPARE(zs.first.size(), int(samples));
        for (quint32 n = 0; n < samples; ++n) {
            // The plain comparison keeps 5000 rounds cheap, and QCOMPARE runs just for a mismatch,
            // to print both values. The comparison here is exact, while QCOMPARE on doubles
            // tolerates a tiny relative difference, so a deviation of rounding size enters the
            // block without failing the test.
            if (xs.second.at(int(n)) != rawValue(0, n) * xScale ||
                zs.second.at(int(n)) != rawValue(1, n) * zScale) {
                QCOMPARE(xs.second.at(int(n)), rawValue(0, n) * xScale);
                QCOMPARE(zs.second.at(int(n)), rawValue(1, n) * zScale);
            }
        }
        bx->releaseData(0, samples);
        bz->releaseData(0, samples);
    }

    void measurementMadeOnHostBelongsToTheEdition_data()
    {
        QTest::addColumn<int>("edition");
        QTest::newRow("VELOR") << int(KorvanApp::VELOR);
        QTest::newRow("NEMBA") << int(KorvanApp::NEMBA);
        QTest::newRow("TEMPA") << int(KorvanApp::TEMPA);
    }

    void measurementMadeOnHostBelongsToTheEdition()
    {
        QFETCH(int, edition);
        Edition::setCurrent(Edition::fromIndex(edition));
        // Adding the edition gives each row its own id, so one row cannot find the measurement of
        // another.
        const quint64 id = 0x51a7e00ull + quint64(edition);
        {
            // The inner scope destroys this controller before the next one is made, so the second
            // can learn of the measurement from the disk alone.
            MeasurementController controller;
            controller.addMeasurementOnHost(id);
            Measurement *made = controller.getMeasurement(id);
            QVERIFY(made);
            QCOMPARE(made->getMeasurementType(), edition);
        }
        // Stored with its type: a later start lists it again.
        MeasurementController reloaded;
        reloaded.scanMeasurement(id);
        // The listing may arrive through the event loop, so the check is repeated until it holds
        // or times out.
        QTRY_VERIFY(reloaded.getMeasurement(id));
        QCOMPARE(reloaded.getMeasurement(id)->getMeasurementType(), edition);
    }

    void unknownIdsAreIgnored()
    {
        // No measurement has been added, so each slot of the upload is called with an id the
        // controller cannot resolve. They must neither signal, nor create an entry, nor write a
        // file.
        MeasurementController controller;
        QSignalSpy tracks(&controller, &MeasurementController::DeviceTrackListChanged);
        controller.DeviceTrackFound(1, 0x999, Track::MPU9250_ACC_X_RAW, 2, 1, 0);
        controller.BaseFrequencyFound(1, 0x999, 50);
        controller.trackListComplete(1, 0x999);
        controller.saveMeasurementStateToDisk(1, 0x999);
        controller.uploadPageDone(1, 0x999, 5, 0.1f);
        controller.releaseMeasurementData(1, 0x999);
        QCOMPARE(tracks.count(), 0);
        QVERIFY(!controller.getTrackList(0x999, 1));
        QVERIFY(!controller.getMeasurementOnDeviceByIndex(7, 0));
        // One recording on device 7 separates the two cases of the index lookup: index 0 now
        // exists, while index 1 is just past the end and still gives null. Before this call index
        // 0 gave null too.
        controller.foundCompleteMeasurement(7, 0x55, 1, 2);
        QVERIFY(!controller.getMeasurementOnDeviceByIndex(7, 1));
        QVERIFY(controller.getMeasurementOnDeviceByIndex(7, 0));
        QCOMPARE(controller.measurementsModelOfDevice(7), controller.getMeasurementsModelForDevice(7));
        QVERIFY(controller.deviceSerialsOfMeasurement(0x999).isEmpty());
        // The save call above had nothing to save, so even that one must leave the folder empty.
        QVERIFY(filesBelow(dataFolder()).isEmpty());
    }

    void reloadListsTheEditionNewestFirst()
    {
        // The start times make the order differ from the order of saving: 0x61 starts on 1 January
        // at 8:00, 0x64 one minute later and 0x63 on 3 January. Newest first this reads 63, 64,
        // 61. 0x62 lies between them on 2 January but belongs to another edition and must be
        // missing.
        const QDateTime t(QDate(2022, 1, 1), QTime(8, 0));
        delete saved(0x61, KorvanApp::VELOR, t);
        delete saved(0x62, KorvanApp::TEMPA, t.addDays(1));
        delete saved(0x63, KorvanApp::VELOR, t.addDays(2));
        delete saved(0x64, KorvanApp::VELOR, t.addSecs(60));
        MeasurementController controller;
        QSignalSpy changed(&controller, &MeasurementController::measurementsChanged);
        QSignalSpy io(NotificationHub::instance(), &NotificationHub::progressIO);
        controller.reloadStorables();
        QVERIFY(changed.wait(korvanTestTimeout(10000)));
        // Further change signals may still be queued. They are delivered first, so that the count
        // of one below really means one signal per reload.
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 1);
        QStringList ids;
        for (Measurement *m : controller.getMeasurements())
            ids << m->getMeasurementIdString();
        QCOMPARE(ids, (QStringList{"63", "64", "61"}));
        // The progress opens with -1.0 and must close with "Ready" at 1.0.
        QCOMPARE(io.first().at(1).toDouble(), -1.0);
        QCOMPARE(io.last().at(0).toString(), QStringLiteral("Ready"));
        QCOMPARE(io.last().at(1).toDouble(), 1.0);
        QCOMPARE(controller.getFilteredMeasurementsModel()->rowCount(), 3);

        // Scans: id 0 and listed ids change nothing; a stored one is listed.
        controller.scanMeasurement(0);
        controller.scanMeasurement(0x63);
        QCOMPARE(controller.getMeasurements().size(), 3);
        // It starts on 4 January, later than the three listed ones, so the scan has to put it at
        // the top and not append it.
        delete saved(0x65, KorvanApp::VELOR, t.addDays(3));
        controller.scanMeasurement(0x65);
        QCOMPARE(controller.getMeasurements().first()->getMeasurementIdString(), QStringLiteral("65"));
        // 0x62 is stored, but as TEMPA. The scan must not list it while VELOR is current, so the
        // count stays at the four reached with 0x65.
        controller.scanMeasurement(0x62);
        QCOMPARE(controller.getMeasurements().size(), 4);

        // Deleting a row of the host model is a change of the host list.
        changed.clear();
        // Deleting the row also removes the stored file; otherwise the next reload would bring the
        // measurement back.
        controller.getMeasurementsModel()->deleteMeasurement(QStringLiteral("61"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!QFile::exists(dataFolder() + QStringLiteral("61.kqm")));
    }

    // Reloads that overlap (started together, or one while the other is still announcing what it
    // read) list every stored measurement once, and the list ends "Ready".
    void overlappingReloadsListEachOnce_data()
    {
        QTest::addColumn<int>("reloads");
        // The number of rows to wait for before the next reload starts: 0 starts it at once, 1
        // while the first reload may still be adding rows, and 3 once the three stored
        // measurements are listed.
        QTest::addColumn<int>("listedBeforeNext");
        QTest::newRow("two at once") << 2 << 0;
        QTest::newRow("three at once") << 3 << 0;
        QTest::newRow("second after the first row") << 2 << 1;
        QTest::newRow("second after the first scan") << 2 << 3;
    }

    void overlappingReloadsListEachOnce()
    {
        QFETCH(int, reloads);
        QFETCH(int, listedBeforeNext);
        const QDateTime t(QDate(2022, 1, 1), QTime(8, 0));
        delete saved(0x61, KorvanApp::VELOR, t);
        delete saved(0x63, KorvanApp::VELOR, t.addDays(2));
        delete saved(0x64, KorvanApp::VELOR, t.addSecs(60));
        MeasurementController controller;
        // The tester watches the host model through the overlap and fails the test if rows are
        // inserted or removed without consistent model signals.
        QAbstractItemModelTester tester(controller.getMeasurementsModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy io(NotificationHub::instance(), &NotificationHub::progressIO);
        for (int i = 0; i < reloads; ++i) {
            controller.reloadStorables();
            // Only the first reload is followed by a wait; the third of "three at once" starts
            // without one.
            if (i == 0 && listedBeforeNext > 0)
                QTRY_VERIFY(controller.getMeasurements().size() >= listedBeforeNext);
        }
        // Every scan has ended and handed over what it read.
        QThreadPool::globalInstance()->waitForDone();
        // An idle thread pool is not enough: results posted to this thread are delivered only when
        // its event loop runs. The wait therefore goes on until the last progress report is 1.0,
        // and then the remaining events are processed before the list is read.
        QTRY_VERIFY(!io.isEmpty() && io.last().at(1).toDouble() == 1.0);
        QCoreApplication::processEvents();
        QStringList ids;
        for (Measurement *m : controller.getMeasurements())
            ids << m->getMeasurementIdString();
        QCOMPARE(ids, (QStringList{"63", "64", "61"}));
        QCOMPARE(controller.getFilteredMeasurementsModel()->rowCount(), 3);
        // A superseded scan must not leave its own progress as the last report.
        QCOMPARE(io.last().at(0).toString(), QStringLiteral("Ready"));
    }

    void exportEntry()
    {
        struct Call
        {
            QSet<quint64> devices;
            QSet<quint16> tracks;
            QPair<quint32, quint32> range;
        };
        // The runner below stores its arguments here instead of exporting, so the test sees what
        // the entry point made of its input.
        QList<Call> calls;
        MeasurementController controller;
        Measurement m(nullptr, 0x70);
        m.setMeasurementType(KorvanApp::VELOR);
        m.setStartTime(QDateTime(QDate(2022, 1, 1), QTime(8, 0)));
        m.setStopTime(QDateTime(QDate(2022, 1, 1), QTime(8, 0, 10)));
        Measurement::setExportRunner([&](Measurement *target, const QSet<quint64> &devices,
                                         const QSet<quint16> &tracks, QPair<quint32, quint32> range) {
            QCOMPARE(target, &m);
            calls.append({devices, tracks, range});
            // A second export while one is being started is dropped.
            controller.exportMeasurement(target);
        });
        // Device serials are read as hexadecimal text, so "a1" becomes 0xa1, while "xyz" cannot be
        // parsed and becomes 0. Track ids are decimal: "272" is 272.
        controller.exportMeasurement(&m, {QStringLiteral("a1"), QStringLiteral("xyz")},
                                     {QStringLiteral("272")});
        // Track ids may arrive as numbers or as text, mixed in one list; both forms end up in the
        // same set.
        controller.exportMeasurement(&m, {QStringLiteral("a1")}, {272, QStringLiteral("273")}, {5, 9});
        // Without lists the runner gets empty sets, and without a range it gets 0 and 0.
        controller.exportMeasurement(&m);
        controller.exportMeasurement(nullptr);
        // The runner is set for the whole class and captures local variables by reference, so it
        // must be removed before they go out of scope.
        Measurement::setExportRunner({});
        // Three of the four calls reach the runner. The null measurement does not, and neither
        // does the call made from inside the runner each time.
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls.at(0).devices, (QSet<quint64>{0xa1, 0}));
        QCOMPARE(calls.at(0).tracks, QSet<quint16>{272});
        // No range: the whole measurement as its tracks store it, not up to its stop time.
        QCOMPARE(calls.at(0).range, qMakePair(0u, 0u));
        QCOMPARE(calls.at(1).tracks, (QSet<quint16>{272, 273}));
        QCOMPARE(calls.at(1).range, qMakePair(5u, 9u));
        QVERIFY(calls.at(2).devices.isEmpty() && calls.at(2).tracks.isEmpty());
        QCOMPARE(calls.at(2).range, qMakePair(0u, 0u));
    }

    // The export dialog's handles: spanning the whole slider (0 to the stop time) they ask for no
    // range, so the export shows what is stored; narrowed, for that range, a handle at the slider's
    // end leaving the end open.
    void exportRangeOfTheHandles_data()
    {
        QTest::addColumn<int>("stopSeconds"); // -1: no stop time
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<QVariantList>("range");
        const QVariantList none;
        // The largest 32-bit value stands for an open end. It is returned when the start handle
        // has moved but the end handle still sits at the stop time.
        const uint open = 0xFFFFFFFFu;
        // 46 s at 64 Hz: the slider runs from 0 to 2944.
        QTest::newRow("untouched") << 46 << 0.0 << 2944.0 << none;
        QTest::newRow("both narrowed") << 46 << 640.0 << 1472.0 << QVariantList{640u, 1472u};
        QTest::newRow("end narrowed") << 46 << 0.0 << 1472.0 << QVariantList{0u, 1472u};
        QTest::newRow("start narrowed, end at the stop")
            << 46 << 1472.0 << 2944.0 << QVariantList{1472u, open};
        // The handles move continuously but samples are whole: 10.4 becomes 10 and 20.6 becomes
        // 21, so both handles lie within the range.
        QTest::newRow("handles between samples") << 46 << 10.4 << 20.6 << QVariantList{10u, 21u};
        QTest::newRow("no stop time") << -1 << 0.0 << 0.0 << none;
        // A stop time before the start gives a slider without length, which is treated like a
        // missing stop time: no range.
        QTest::newRow("stop before the start") << -5 << 0.0 << 0.0 << none;
    }

    void exportRangeOfTheHandles()
    {
        QFETCH(int, stopSeconds);
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(QVariantList, range);
        Measurement m(nullptr, 0x71);
        m.setMeasurementType(KorvanApp::VELOR);
        m.setSamplingRate(64);
        const QDateTime start(QDate(2022, 1, 1), QTime(8, 0));
        m.setStartTime(start);
        // -1 selects an invalid QDateTime. Other values are added to the start, so -5 gives a
        // valid stop time five seconds too early.
        m.setStopTime(stopSeconds == -1 ? QDateTime() : start.addSecs(stopSeconds));
        const QVariantList result = MeasurementController::exportRangeOf(&m, from, to);
        // The sizes are compared first because the loop indexes both lists; an expected empty
        // range then needs no further check.
        QCOMPARE(result.size(), range.size());
        // The values are compared as unsigned numbers, so the test does not depend on which number
        // type the variants hold.
        for (int i = 0; i < range.size(); ++i)
            QCOMPARE(result.at(i).toUInt(), range.at(i).toUInt());
        QVERIFY(MeasurementController::exportRangeOf(nullptr, from, to).isEmpty());
    }

    void sampleData()
    {
        QTemporaryDir program;
        MeasurementController controller;
        // The archive is looked for in this folder under the name "sampledata.zip"; pointing it at
        // a temporary folder lets the test decide what is found there.
        controller.setSampleDataFolder(program.path());
        QSignalSpy extracted(&controller, &MeasurementController::extractedSampleData);
        QSignalSpy failed(&controller, &MeasurementController::sampleDataFailed);
        QSignalSpy io(NotificationHub::instance(), &NotificationHub::progressIO);

        // No archive: only logged.
        controller.loadSampleData();
        // Pool work is finished and its queued signals are delivered before the counts are read;
        // otherwise a late signal would go unnoticed.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(extracted.count() + failed.count() + io.count(), 0);

        // A good archive: a measurement file and its folder, listed after the reload.
        Measurement *m = saved(0x81, KorvanApp::VELOR, QDateTime(QDate(2021, 1, 1), QTime(9, 0)));
        const QByteArray record = fileBytes(dataFolder() + QStringLiteral("81.kqm"));
        delete m;
        QDir(dataFolder()).removeRecursively();
        const QString archive = program.path() + QStringLiteral("/sampledata.zip");
        QVERIFY(
            writeZip(archive, {{QStringLiteral("81.kqm"), record}, {QStringLiteral("81/notes.txt"), "x"}}));
        QSignalSpy changed(&controller, &MeasurementController::measurementsChanged);
        controller.loadSampleData();
        // This signal comes from the reload that follows the extraction, so the files are in place
        // and listed once it arrives.
        QVERIFY(changed.wait(korvanTestTimeout(10000)));
        QCOMPARE(extracted.count(), 1);
        QCOMPARE(filesBelow(dataFolder()), (QStringList{"81.kqm", "81/notes.txt"}));
        QVERIFY(controller.getMeasurement(0x81));
        QCOMPARE(io.first().at(0).toString(), QStringLiteral("Importing..."));

        // A refused archive reports failure, never "Ready", and writes nothing.
        QVERIFY(QFile::remove(archive));
        // The first entry is harmless and the second points out of the data folder. One bad entry
        // must refuse the archive as a whole, so 82.kqm may not be written either.
        QVERIFY(writeZip(archive,
                         {{QStringLiteral("82.kqm"), record}, {QStringLiteral("../escape.kqm"), record}}));
        // The good import left its "Ready" in this spy, so it is emptied for the loop below to see
        // the refused run alone.
        io.clear();
        QSignalSpy errors(NotificationHub::instance(), &NotificationHub::error);
        controller.loadSampleData();
        QTRY_COMPARE(failed.count(), 1);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(errors.count(), 1);
        // Still the one signal of the good import: a refused archive fails without also reporting
        // an extraction.
        QCOMPARE(extracted.count(), 1);
        QVERIFY(!io.isEmpty());
        QCOMPARE(io.last().at(1).toDouble(), -1.0);
        for (const auto &report : qAsConst(io))
            QVERIFY(report.at(0).toString() != QLatin1String("Ready"));
        QCOMPARE(filesBelow(dataFolder()), (QStringList{"81.kqm", "81/notes.txt"}));
        // Seen from the data folder, "../escape.kqm" would land in the session folder, so that is
        // where its absence is checked.
        QVERIFY(!QFile::exists(TestEnvironment::current()->sessionPath() + QStringLiteral("escape.kqm")));
    }

    // The controller owns the models it hands out: none outlives it.
    void modelsGoWithTheController()
    {
        // The controller is made on the heap so that the test can end its life while the pointers
        // to its models are still being watched.
        auto *controller = new MeasurementController();
        // A QPointer turns null when its object is destroyed, so it can be asked after the
        // deletion where a plain pointer would dangle.
        QList<QPointer<QObject>> models{controller->getMeasurementsModel(),
                                        controller->getFilteredMeasurementsModel(),
                                        controller->getFilteredMeasurementsPendingModel(),
                                        controller->getFilteredMeasurementsActiveModel(),
                                        controller->getFilteredMeasurementsFinishedModel(),
                                        controller->getMeasurementsModelForDevice(0x1a2b)};
        for (const QPointer<QObject> &model : qAsConst(models))
            QVERIFY(model);
        delete controller;
        // Models released with deleteLater() would go only when the event loop handles their
        // deletion. Sending these events by hand covers that case as well as direct deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < models.size(); ++i)
            QVERIFY2(!models.at(i), qPrintable(QStringLiteral("model %1 outlived its controller").arg(i)));
    }

    // QML asks the devices model for a device's measurements again and again; the engine's
    // garbage collector must never take the model the controller keeps handing out.
    void deviceMeasurementsSurviveQmlGarbageCollection()
    {
        // The order of declaration matters: locals are destroyed in reverse, so the engine goes
        // before the devices model it refers to, and that one before its controller.
        MeasurementController controller;
        DevicesModel devices;
        devices.setMeasurementController(&controller);
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("devModel"), &devices);
        // The call goes through a QML expression because the engine decides on ownership when an
        // object is returned to script. A failed call logs its error and gives null, which the
        // checks on the result catch.
        const auto ask = [&engine]() -> QObject * {
            QQmlExpression call(engine.rootContext(), nullptr,
                                QStringLiteral("devModel.getMeasurementsOnDeviceModel(\"1a2b\")"));
            const QVariant result = call.evaluate();
            if (call.hasError())
                qWarning() << call.error().toString();
            return result.value<QObject *>();
        };
        QPointer<QObject> first = ask();
        QVERIFY(first);
        QCOMPARE(first.data(), static_cast<QObject *>(controller.getMeasurementsModelForDevice(0x1a2b)));
        // An object without a parent that an invokable method returns to QML normally becomes the
        // engine's property. The collector would then schedule it for deletion, and the next line
        // carries out such deletions so that a loss shows at once.
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first);
        // Surviving one collection could be chance, so the ownership itself is checked too.
        QCOMPARE(QQmlEngine::objectOwnership(first), QQmlEngine::CppOwnership);
        QPointer<QObject> second = ask();
        QVERIFY(second);
        // The second request must return the same model, not a new one that happens to have equal
        // content.
        QCOMPARE(second.data(), first.data());
        QCOMPARE(second->property("Count").toInt(), 0);
    }

    // An import asked for as the previous one reports its outcome is a new
    // import, not a duplicate of the one that is ending: its failure arrives.
    void sampleDataAskedForOnTheOutcome()
    {
        QTemporaryDir program;
        MeasurementController controller;
        controller.setSampleDataFolder(program.path());
        Measurement *m = saved(0x83, KorvanApp::VELOR, QDateTime(QDate(2021, 1, 1), QTime(9, 0)));
        const QByteArray record = fileBytes(dataFolder() + QStringLiteral("83.kqm"));
        delete m;
        QDir(dataFolder()).removeRecursively();
        const QString archive = program.path() + QStringLiteral("/sampledata.zip");
        // The first import gets a good archive so that it ends with extractedSampleData, the
        // signal from which the second import is started.
        QVERIFY(writeZip(archive, {{QStringLiteral("83.kqm"), record}}));
        QSignalSpy extracted(&controller, &MeasurementController::extractedSampleData);
        QSignalSpy failed(&controller, &MeasurementController::sampleDataFailed);
        bool refusedWritten = false;
        connect(
            &controller, &MeasurementController::extractedSampleData, this,
            [&] {
                // The archive is swapped for one that must be refused, so the two imports end with
                // different signals and cannot be confused. The new one is written only if the old
                // one could be removed, and the flag keeps the result for a check outside the
                // lambda.
                refusedWritten =
                    QFile::remove(archive) && writeZip(archive, {{QStringLiteral("../escape.kqm"), record}});
                // The direct connection makes this call run inside the emit of the first import's
                // outcome. The controller must have ended that import before it emits; if it still
                // counted as running, this request would be dropped and no failure would ever
                // arrive.
                controller.loadSampleData();
            },
            Qt::DirectConnection);
        controller.loadSampleData();
        // Two imports run one after the other here, so the wait is given a longer limit of 20
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        QVERIFY(refusedWritten);
        QCOMPARE(extracted.count(), 1);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // The file of the first import stays, and the refused second one neither adds to it nor
        // removes it.
        QCOMPARE(filesBelow(dataFolder()), QStringList{"83.kqm"});
    }
};

KORVAN_TEST_MAIN(TestMeasurementController)
#include "tst_measurementcontroller.moc"
