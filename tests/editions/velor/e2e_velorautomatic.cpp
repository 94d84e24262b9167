// Automatic mode over simulated sensors on pseudo-terminals: a kit set up and recording is, once its
// measurement's stop time has passed, stopped, uploaded and processed with no call from a screen, the
// requests wired as the root object wires them, and its state sequence is the lifecycle's.

#include "uploadrig.h"
#include "velorsetuprig.h"

#include "edition.h"
#include "kitstateprocessor.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "processorcontroller.h"
#include "testenvironment.h"
#include "track.h"
#include "uploadcontroller.h"
#include "utils.h"
#include "veloredition.h"
#include "velorkit.h"
#include "velorkitmodel.h"
#include "velorprocessor.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using S = VelorKit::KitState;
constexpr quint64 kMeasurementId = 0x7E57000000000a01ULL;
constexpr quint64 kKitId = 0xa11;

int stateOf(Kit *kit)
{
    return kit->getKitAttribute(VelorKit::ATTR_KIT_STATE).toInt();
}

int stopFrames(devsim::SimDevice *device)
{
    int count = 0;
    for (const devsim::ReceivedFrame &f : device->receivedFrames()) {
        if (f.tag == "<SetFeature>" && f.payload == QByteArray::fromHex("1000") && f.attempt == 1)
            ++count;
    }
    return count;
}

} // namespace

class TestVelorAutomatic : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        registerVelorEdition();
        Edition::setCurrent(Edition::fromIndex(Edition::Velor));
        KorvanHelper::instance()->setSetting("VELOR/AutomaticMode", true);
        KitStateProcessor::install(true);
    }

    void stopUploadAndProcessWithoutTheUser()
    {
        VelorSetupRig rig({"190611120000", "190611120000"});
        QVERIFY(rig.connect());
        const quint64 hip = rig.serial(0);
        const quint64 backpack = rig.serial(1);
        Measurement *measurement = UploadRig::hostMeasurement(rig.measurements, hip, kMeasurementId);
        measurement->addDevice(backpack);
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(5);
        measurement->setStartTime(start);
        measurement->setStopTime(start.addSecs(3600));
        {
            VelorKit library(kKitId);
            library.setKitAttribute(VelorKit::ATTR_KIT_NAME, QStringLiteral("Alpha"));
            library.setKitAttribute(VelorKit::ATTR_HIP_SERIAL, idToHexString(hip));
            library.setKitAttribute(VelorKit::ATTR_BACKPACK_SERIAL, idToHexString(backpack));
            library.setKitAttribute(VelorKit::ATTR_KIT_STATE, int(S::STATE_CONFIGURED));
            QVERIFY(measurement->addKitCopy(&library));
        }

        // The controllers and the automatic wiring, as the root object makes them.
        UploadController upload(rig.registry.get(), &rig.measurements);
        rig.setup->setUploadController(&upload);
        upload.setSetupController(rig.setup.get());
        ProcessorController processing(&rig.measurements);
        VelorKitModel kits(&rig.model, &rig.measurements, 1);
        QVERIFY(kits.isAutomaticMode());
        connect(&kits, &KitModel::startUploadKit, &upload, &UploadController::uploadKit);
        connect(&kits, &KitModel::startProcessKit, &processing, &ProcessorController::processKit);
        connect(&kits, &KitModel::stopKit, rig.velor(), &SetupControllerVelor::stopVELORKit);
        QSignalSpy stops(&kits, &KitModel::stopKit);
        QSignalSpy uploads(&kits, &KitModel::startUploadKit);
        QSignalSpy processings(&kits, &KitModel::startProcessKit);
        kits.loadKitsForMeasurement(measurement);
        Kit *kit = measurement->getKit(kKitId);
        QVERIFY(kit);
        QList<int> states;
        // The processing run reports its end from a pool thread; it arrives here queued.
        connect(kit, &Kit::kitStateChanged, this, [&states](int state) { states << state; });

        rig.velor()->setupVELOR(measurement, false, true, true, false, false);
        QVERIFY(rig.drained());
        QCOMPARE(stateOf(kit), int(S::STATE_INITIALIZED));
        rig.setup->requestDevicesState(measurement);
        QVERIFY(rig.drained());
        QCOMPARE(stateOf(kit), int(S::STATE_RUNNING)); // both armed
        for (int i = 0; i < 2; ++i)
            rig.recorder(i)->advanceClock(10); // the start passes on the sensors' clocks
        rig.setup->requestDevicesState(measurement);
        QVERIFY(rig.drained());
        QCOMPARE(rig.record(0)->getState(), int(DeviceStates::STATE_RUNNING));
        QCOMPARE(stateOf(kit), int(S::STATE_RUNNING));
        QCOMPARE(stops.count(), 0);

        // The host's clock passes the stop time while the sensors' clocks are behind theirs: they still
        // record. The periodic refresh then sees a battery reading drop on both.
        measurement->setStopTime(QDateTime::currentDateTimeUtc().addSecs(-1));
        for (devsim::SimDevice *device : rig.devices)
            device->mutableState().batteryMillivolts -= 20;
        QMetaObject::invokeMethod(rig.setup->refreshTimer(), "timeout");

        QTRY_COMPARE_WITH_TIMEOUT(stateOf(kit), int(S::STATE_PROCESSED), 60000);
        QTRY_COMPARE(states.size(), 7); // the last change arrives queued
        QCOMPARE(states,
                 (QList<int>{S::STATE_INITIALIZED, S::STATE_RUNNING, S::STATE_STOPPED, S::STATE_UPLOADING,
                             S::STATE_UPLOADED, S::STATE_PROCESSING, S::STATE_PROCESSED}));
        // One stop request for the kit, however many device rows changed meanwhile; each sensor told once.
        QCOMPARE(stops.count(), 1);
        QCOMPARE(stopFrames(rig.devices[0]), 1);
        QCOMPARE(stopFrames(rig.devices[1]), 1);
        QCOMPARE(uploads.count(), 1);
        QCOMPARE(uploads.first().at(0).toULongLong(), kMeasurementId);
        QCOMPARE(processings.count(), 1);
        QCOMPARE(processings.first().at(2).toInt(), int(VelorProcessors::KVelorProcessor));
        // What was stopped is what was uploaded, then processed.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(rig.recorder(i)->recordings().size(), 1);
            QVERIFY(measurement->isDeviceUploaded(rig.serial(i)));
            const devsim::RecordingInfo info = rig.recorder(i)->recordings().first();
            Track *steps = measurement->getTrack(rig.serial(i), 0x80CD);
            QVERIFY(steps);
            // The sensor's own steps: one per 2-s epoch (128 samples from the start), at its end.
            QCOMPARE(info.firstSample, 0u);
            QCOMPARE(steps->getNumberOfSamples(), info.lastSample / 128);
        }
        QCOMPARE(kit->getProcessorVersion(VelorProcessors::KVelorProcessor),
                 ProcessorController::getProcessorVersion(VelorProcessors::KVelorProcessor));
        QCOMPARE(int(kits.getKitsProcessed()), 1);
        QTRY_COMPARE(processing.livingProcessors(), 0);
        rig.setup->setUploadController(nullptr);
    }
};

KORVAN_TEST_MAIN(TestVelorAutomatic)
#include "e2e_velorautomatic.moc"
