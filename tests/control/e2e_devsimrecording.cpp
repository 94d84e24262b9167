// The devsim program told to hold a recording: the host finds its device on the pseudo-terminal
// the program prints and uploads the recording, every sample equal to the seeded value.
#include "deviceflash.h"
#include "devicemanager.h"
#include "devicesmodel.h"
#include "interfacemanager.h"
#include "recordingoptions.h"
#include "testenvironment.h"
#include "timescale.h"
#include "uploadrig.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace UploadRig;

// Starts the devsim binary as a process of its own and runs the host's classes against it in this
// one: a scan finds the port, the registry learns the firmware, the upload controller fetches the
// recording. What was stored is read back and compared with a recording generated here from the
// same options, so the program hands over only a serial and a port path. The port has to be in the
// environment before the scan, and the test waits for the firmware before it asks for the upload.
class TestDevsimRecording : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TimeScale::setFactor(0.01); }

    void uploadFromProgram()
    {
        // With the variable unset the path becomes "/bin/devsim", which normally does not exist,
        // so the test skips instead of failing.
        const QString program = qEnvironmentVariable("KORVAN_TEST_BINARY_DIR") + "/bin/devsim";
        if (!QFileInfo::exists(program))
            QSKIP("the devsim program is not built");
        // Declared before the process so that it is destroyed after it: when a check fails early,
        // the QProcess destructor kills the program first and the directory is removed afterwards.
        QTemporaryDir ptyDir;
        QProcess devsim;
        devsim.start(program,
                     {"--count", "1", "--pty-dir", ptyDir.path(), "--recording-pages", "30",
                      "--recording-seed", "7", "--recording-tracks", "275:6,529:0,528:4:4,1552:2:2"});
        QVERIFY(devsim.waitForStarted(korvanTestTimeout(5000)));
        QVERIFY(devsim.waitForReadyRead(korvanTestTimeout(5000)));
        // The program's line must hold two fields with one space between them, the serial in hex
        // and the port's path.
        const QStringList line = QString::fromLocal8Bit(devsim.readLine()).trimmed().split(' ');
        QCOMPARE(line.size(), 2);
        const quint64 serial = line[0].toULongLong(nullptr, 16);
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", line[1].toLocal8Bit());

        DevicesModel model;
        MeasurementController measurements;
        DeviceManager registry(&measurements, &model, nullptr);
        InterfaceManagerPC links;
        // Keeps scanning off until registry, manager and upload controller are connected; the scan
        // that counts is the explicit scanUSB() below.
        links.stopScan();
        links.setDeviceManager(&registry);
        registry.setInterfaceManager(&links);
        UploadController upload(&registry, &measurements);
        // The request goes out on connection, and its answer ends the wait on deviceFirmware()
        // below.
        connect(&registry, &DeviceChannel::deviceConnected, &upload,
                [&upload](quint64 connected) { upload.requestDeviceFirmware(connected); });
        links.scanUSB();
        QTRY_VERIFY_WITH_TIMEOUT(!registry.deviceFirmware(serial).isEmpty(), 10000);

        Measurement *measurement =
            hostMeasurement(measurements, serial, devsim::RecordingOptions::DefaultMeasurementId);
        Reports reports(&upload);
        upload.uploadMeasurement(measurement);
        QTRY_COMPARE_WITH_TIMEOUT(reports.finished.count(), 1, 30000);
        QCOMPARE(reports.outcome(), int(UploadController::UploadComplete));

        // What the program recorded, recomputed from the same options.
        devsim::RecordingSpec spec;
        // Seed, page count and track list repeat the program's arguments above; change one and the
        // other has to follow, or the comparison fails.
        spec.measurementId = devsim::RecordingOptions::DefaultMeasurementId;
        spec.seed = 7;
        spec.dataPages = 30;
        QString error;
        QVERIFY(devsim::RecordingOptions::parseTracks("275:6,529:0,528:4:4,1552:2:2", &spec.tracks, &error));
        devsim::DeviceFlash copy(serial);
        const devsim::RecordingInfo info = copy.addRecording(spec);
        compareWithRecording(readBack(serial), spec, info);

        links.releaseAllConnectedInterfaces();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
        devsim.write("quit\n");
        devsim.closeWriteChannel();
        QVERIFY(devsim.waitForFinished(korvanTestTimeout(5000)));
    }
};

KORVAN_TEST_MAIN(TestDevsimRecording)
#include "e2e_devsimrecording.moc"
