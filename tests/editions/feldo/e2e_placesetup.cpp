// The team-sport place set-up against simulated anchors on pseudo-terminals: each anchor of the
// place receives its role commands (the time master only at position 7) and is asked for its EUI
// and network id, which reach the registry; the result is OK only when every anchor acknowledged.
// An anchor that refuses, one that is offline and a place without anchors give a failure.
// A measurement on the place records the players' positions and the anchors' statistics once every
// device acknowledged its set-up, and nothing starts when an anchor does not answer.
#include "decakit.h"
#include "decaplacesmodel.h"
#include "edition.h"
#include "editions.h"
#include "filesystemfaults.h"
#include "measurement.h"
#include "measurementcontroller.h"
#include "pitchwalk.h"
#include "ptysetuprig.h"
#include "setupcontrollerdeca.h"
#include "testenvironment.h"
#include "timescale.h"
#include "track.h"
#include "utils.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

namespace {

QList<devsim::SimDeviceConfig> anchors(int count)
{
    QList<devsim::SimDeviceConfig> configs;
    for (int i = 0; i < count; ++i) {
        devsim::SimDeviceConfig config;
        config.variant = "F6RU";
        config.decaEui = 0xDECA000000000100ULL + quint64(i) * 0x100;
        config.decaNid = 0xCAFE;
        configs << config;
    }
    return configs;
}

// The SetFeature payloads a device received first time round, as "index=value".
QStringList features(devsim::SimDevice *device)
{
    QStringList out;
    for (const auto &f : device->receivedFrames()) {
        if (f.tag == "<SetFeature>" && f.attempt == 1)
            out << QStringLiteral("%1=%2").arg(quint8(f.payload.at(0))).arg(quint8(f.payload.at(1)));
    }
    return out;
}

// Whether the device was told to record (feature 6 on).
bool toldToRecord(devsim::SimDevice *device)
{
    for (const auto &f : device->receivedFrames()) {
        if (f.tag == "<SetFeature>" && f.payload == QByteArray::fromHex("0601"))
            return true;
    }
    return false;
}

QList<quint16> recordedTracks(devsim::SimDevice *device)
{
    QList<quint16> ids;
    for (const devsim::SimTrack &t : device->state().tracks)
        ids << t.trackId;
    return ids;
}

int queries(devsim::SimDevice *device, const QByteArray &tag)
{
    int n = 0;
    for (const auto &f : device->receivedFrames())
        n += f.tag == tag && f.attempt == 1 ? 1 : 0;
    return n;
}

} // namespace

class TestPlaceSetup : public QObject
{
    Q_OBJECT

    struct Rig
    {
        PtySetupRig devices;
        DecaPlacesModel places;
        QString placeId;
        SetupControllerDeca *setup() const { return static_cast<SetupControllerDeca *>(devices.setup.get()); }

        explicit Rig(int count)
            : devices(anchors(count), [](DeviceManager *d, MeasurementController *m) -> SetupController * {
                  return new SetupControllerDeca(d, m);
              })
        {
        }
        bool start(const QList<int> &positions)
        {
            if (!devices.connect())
                return false;
            setup()->setPlaces(&places);
            placeId = places.createPlace();
            for (int i = 0; i < positions.size(); ++i)
                places.addAnchorToPlace(placeId, positions.at(i), idToHexString(devices.serial(i)));
            for (auto *device : devices.devices)
                device->clearLog();
            return true;
        }
    };

private slots:
    void initTestCase()
    {
        registerEditions();
        Edition::setCurrent(Edition::fromIndex(Edition::Feldo));
        TimeScale::setFactor(0.01);
    }

    void everyAnchorAcknowledges()
    {
        Rig rig(3);
        QVERIFY(rig.start({1, 4, 7}));
        QSignalSpy finished(rig.setup(), &SetupControllerDeca::placeSetupFinished);
        QVERIFY(rig.setup()->setupPlace(rig.placeId));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(finished.first().at(0).toString(), rig.placeId);
        QCOMPARE(finished.first().at(1).toBool(), true);
        // Every anchor's row ends "ok", all five of its messages answered.
        const QVariantList progress = rig.setup()->placeSetupAnchors();
        QCOMPARE(progress.size(), 3);
        for (int i = 0; i < 3; ++i) {
            const QVariantMap row = progress.at(i).toMap();
            QCOMPARE(row.value("position").toInt(), QList<int>({1, 4, 7}).at(i));
            QCOMPARE(row.value("serial").toString(), idToHexString(rig.devices.serial(i)));
            QCOMPARE(row.value("state").toString(), QStringLiteral("ok"));
            QCOMPARE(row.value("answered").toInt(), 5);
            QCOMPARE(row.value("total").toInt(), 5);
        }
        const QStringList anchor{"27=1", "28=0", "26=1"};
        const QStringList timeMaster{"27=1", "28=1", "26=1"};
        QCOMPARE(features(rig.devices.devices[0]), anchor);
        QCOMPARE(features(rig.devices.devices[1]), anchor);
        QCOMPARE(features(rig.devices.devices[2]), timeMaster);
        for (int i = 0; i < 3; ++i) {
            devsim::SimDevice *device = rig.devices.devices[i];
            QCOMPARE(queries(device, "<GetDecaEUI>"), 1);
            QCOMPARE(queries(device, "<GetDecaNID>"), 1);
            QCOMPARE(rig.devices.record(i)->getDecaEUI(), device->state().decaEui);
            QVERIFY(device->state().features & (quint64(1) << SetupControllerDeca::FeatureDecaRole));
        }
        QVERIFY(rig.devices.drained());
    }

    // One anchor answers "<NOK>" to everything: the set-up fails, after every message ended.
    void refusingAnchorFails()
    {
        Rig rig(2);
        QVERIFY(rig.start({2, 7}));
        devsim::Fault refuse;
        bool ok = false;
        refuse = devsim::Fault::fromName(QStringLiteral("nok"), &ok);
        QVERIFY(ok);
        rig.devices.devices[1]->setFault(refuse);
        QSignalSpy finished(rig.setup(), &SetupControllerDeca::placeSetupFinished);
        QVERIFY(rig.setup()->setupPlace(rig.placeId));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(!rig.setup()->isPlaceSetupRunning());
    }

    // A new measurement, owned as the program's list owns one: by the measurement controller.
    static Measurement *newMeasurement(Rig &rig)
    {
        Measurement *m = rig.devices.measurements.generateMeasurementOnHost();
        m->setParent(&rig.devices.measurements);
        return m;
    }

    // Anchors at 1 and 7, a player with two shin sensors; the place records statistics.
    Measurement *measurementOn(Rig &rig)
    {
        Measurement *m = newMeasurement(rig);
        DecaKit player;
        player.setKitAttributeQML(DecaKit::ATTR_NAME, QStringLiteral("Mara"));
        player.setKitAttributeQML(DecaKit::ATTR_SHIN_LEFT, idToHexString(rig.devices.serial(2)));
        player.setKitAttributeQML(DecaKit::ATTR_SHIN_RIGHT, idToHexString(rig.devices.serial(3)));
        m->addKitCopy(&player);
        rig.places.setDataByID(rig.placeId, true, QStringLiteral("PlaceRecordUWBStats"));
        if (!rig.places.loadPlaceInMeasurement(m, 0))
            return nullptr;
        return m;
    }

    // Also with late answers: every request of the players' tags is answered only after the host
    // sent it again, so the tag hears each set-up command twice and must still record each track once.
    void measurementRecordsAndStops_data()
    {
        QTest::addColumn<QString>("tagFault");
        QTest::newRow("answers on time") << QString();
        QTest::newRow("answers late") << QStringLiteral("delay-once");
    }

    void measurementRecordsAndStops()
    {
        QFETCH(QString, tagFault);
        Rig rig(4);
        QVERIFY(rig.start({1, 7}));
        if (!tagFault.isEmpty()) {
            bool ok = false;
            const devsim::Fault fault = devsim::Fault::fromName(tagFault, &ok);
            QVERIFY(ok);
            rig.devices.devices[2]->setFault(fault);
            rig.devices.devices[3]->setFault(fault);
        }
        Measurement *m = measurementOn(rig);
        QVERIFY(m);
        QSignalSpy started(rig.setup(), &SetupControllerDeca::decaRecordingStarted);
        QVERIFY(rig.setup()->setupPlace(m));
        QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, 30000);
        for (int i = 0; i < 4; ++i)
            QTRY_COMPARE(rig.devices.devices[i]->state().state, devsim::SimRecorder::StateRunning);
        const QList<quint16> tag{Track::MPU9250_ACC_X_RAW, Track::MPU9250_ACC_Y_RAW, Track::MPU9250_ACC_Z_RAW,
                                 devsim::PitchWalk::PositionTrack};
        QCOMPARE(recordedTracks(rig.devices.devices[2]), tag);
        QCOMPARE(recordedTracks(rig.devices.devices[3]), tag);
        QCOMPARE(recordedTracks(rig.devices.devices[0]), QList<quint16>{devsim::PitchWalk::StatsTrack});
        // The tags were made tags, the anchors kept their roles.
        QVERIFY(!(rig.devices.devices[2]->state().features &
                  (quint64(1) << SetupControllerDeca::FeatureDecaRole)));
        QVERIFY(rig.devices.devices[1]->state().features &
                (quint64(1) << SetupControllerDeca::FeatureDecaTimeMaster));
        QCOMPARE(m->getDeviceSerials().size(), 4);

        for (int i = 0; i < 4; ++i)
            rig.devices.recorder(i)->advanceClock(2);
        QVERIFY(rig.setup()->stopDecaRecording(m));
        for (int i = 0; i < 4; ++i) {
            QTRY_COMPARE(rig.devices.recorder(i)->recordings().size(), 1);
            QVERIFY(rig.devices.recorder(i)->recordings().first().ok);
            QCOMPARE(rig.devices.recorder(i)->recordings().first().measurementId, m->getId());
        }
        QVERIFY(rig.devices.drained());
    }

    // An anchor that stays silent: the place set-up fails and no device is told to record.
    void measurementNotStartedWhenAnAnchorIsSilent()
    {
        Rig rig(4);
        QVERIFY(rig.start({1, 7}));
        Measurement *m = measurementOn(rig);
        QVERIFY(m);
        bool ok = false;
        rig.devices.devices[1]->setFault(devsim::Fault::fromName(QStringLiteral("silence"), &ok));
        QVERIFY(ok);
        QSignalSpy finished(rig.setup(), &SetupControllerDeca::placeSetupFinished);
        QSignalSpy started(rig.setup(), &SetupControllerDeca::decaRecordingStarted);
        QVERIFY(rig.setup()->setupPlace(m));
        // Each anchor has its row from the start, waiting; in the end the answering one is "ok"
        // and the silent one "failed".
        const auto stateOf = [&](int row) {
            return rig.setup()->placeSetupAnchors().value(row).toMap().value("state").toString();
        };
        QCOMPARE(rig.setup()->placeSetupAnchors().size(), 2);
        QCOMPARE(stateOf(0), QStringLiteral("waiting"));
        QCOMPARE(stateOf(1), QStringLiteral("waiting"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
        QCOMPARE(stateOf(0), QStringLiteral("ok"));
        QCOMPARE(stateOf(1), QStringLiteral("failed"));
        QCOMPARE(finished.first().at(1).toBool(), false);
        QVERIFY(rig.devices.drained(60000));
        QCoreApplication::processEvents();
        QCOMPARE(started.size(), 0);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(!toldToRecord(rig.devices.devices[i]), qPrintable(QString::number(i)));
    }

    // A set-up that cannot be stored starts nothing: the recordings would belong to a measurement a
    // restart no longer knows.
    void measurementNotStartedWhenItCannotBeStored_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::newRow("written at once") << false;
        // Saves asked for on the GUI thread only queue the record: the start waits for the outcome.
        QTest::newRow("queued for the writer") << true;
    }

    void measurementNotStartedWhenItCannotBeStored()
    {
        QFETCH(bool, queued);
        if (queued)
            Storable::setBackgroundSaveThread(QThread::currentThread());
        const auto restore = qScopeGuard([] { Storable::setBackgroundSaveThread(nullptr); });
        Rig rig(4);
        QVERIFY(rig.start({1, 7}));
        Measurement *m = measurementOn(rig);
        QVERIFY(m);
        if (queued) {
            // The devices answer after the writer has failed the record: their answers must not
            // end the set-up as a success.
            for (int i = 0; i < 4; ++i) {
                bool ok = false;
                rig.devices.devices[i]->setFault(devsim::Fault::fromName(QStringLiteral("delay"), &ok));
                QVERIFY(ok);
            }
        }
        QSignalSpy started(rig.setup(), &SetupControllerDeca::decaRecordingStarted);
        FileSystemFaults faults;
        faults.failFrom(FileSystemFaults::Rename, 1);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*could not be stored.*"));
        QSignalSpy finished(rig.setup(), &SetupControllerDeca::placeSetupFinished);
        QSignalSpy failed(rig.setup(), &SetupController::setupFailed);
        {
            const FileSystemFaults::Scope scope(faults);
            // Queued, the outcome is not known yet when the set-up returns.
            QCOMPARE(rig.setup()->setupPlace(m), queued);
        }
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000);
        // Every answer is in before the set-up's last word is looked at.
        QVERIFY(rig.devices.drained(60000));
        QCoreApplication::processEvents();
        QVERIFY(!finished.isEmpty());
        QCOMPARE(finished.last().at(1).toBool(), false);
        QVERIFY2(faults.calls(FileSystemFaults::Rename) >= 1, qPrintable(faults.log().join('\n')));
        QCOMPARE(started.size(), 0);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(!toldToRecord(rig.devices.devices[i]), qPrintable(QString::number(i)));
    }

    // A player without sensors or an offline sensor: refused before anything is sent.
    void measurementRefusedBeforeSending()
    {
        Rig rig(2);
        QVERIFY(rig.start({1, 7}));
        Measurement *m = newMeasurement(rig);
        QVERIFY(rig.places.loadPlaceInMeasurement(m, 0));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Place set-up: .*shin sensor.*"));
        QVERIFY(!rig.setup()->setupPlace(m));
        DecaKit player;
        player.setKitAttributeQML(DecaKit::ATTR_SHIN_LEFT, QStringLiteral("77aa77"));
        m->addKitCopy(&player);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Place set-up: .*77aa77 is not connected.*"));
        QVERIFY(!rig.setup()->setupPlace(m));
        QVERIFY(rig.devices.drained());
        for (int i = 0; i < 2; ++i)
            QVERIFY(features(rig.devices.devices[i]).isEmpty());
    }

    // Nothing is sent when the place cannot be set up as a whole.
    void refusedBeforeSending()
    {
        Rig rig(2);
        QVERIFY(rig.start({3}));
        QSignalSpy finished(rig.setup(), &SetupControllerDeca::placeSetupFinished);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Place set-up: .*"));
        QVERIFY(!rig.setup()->setupPlace(QStringLiteral("0")));
        const QString empty = rig.places.createPlace();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Place set-up: .*no anchors.*"));
        QVERIFY(!rig.setup()->setupPlace(empty));
        QVERIFY(rig.places.addAnchorToPlace(rig.placeId, 5, "77aa77")); // no such device
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Place set-up: .*not connected.*"));
        QVERIFY(!rig.setup()->setupPlace(rig.placeId));
        QCOMPARE(finished.size(), 3);
        for (const auto &call : finished)
            QCOMPARE(call.at(1).toBool(), false);
        QVERIFY(rig.devices.drained());
        QVERIFY(features(rig.devices.devices[0]).isEmpty());
    }
};

KORVAN_TEST_MAIN(TestPlaceSetup)

#include "e2e_placesetup.moc"
