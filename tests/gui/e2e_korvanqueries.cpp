// The application's root with simulated devices on pseudo-terminals: what a device is asked when it
// connects. Each question goes out once: the firmware of every device, and the Bluetooth address of a
// device whose firmware variant has one to tell.
#include "devicemanager.h"
#include "devicesimulator.h"
#include "editions.h"
#include "guimanager.h"
#include "korvan.h"
#include "korvanhelper.h"
#include "ptyport.h"
#include "simdevice.h"
#include "testcontroller.h"
#include "testenvironment.h"
#include "timescale.h"
#include "warningcollector.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

int framesWith(const devsim::SimDevice *device, const QByteArray &tagPart)
{
    int count = 0;
    for (const devsim::ReceivedFrame &frame : device->receivedFrames())
        count += frame.tag.contains(tagPart) && frame.attempt == 1 ? 1 : 0;
    return count;
}

} // namespace

class TestKorvanQueries : public QObject
{
    Q_OBJECT

    QTemporaryDir m_ptyDir;
    devsim::DeviceSimulator m_simulator{41};
    QList<devsim::SimDevice *> m_devices;
    QList<devsim::PtyPort *> m_ports;
    std::unique_ptr<Korvan> m_root;

    // Everything queued for the device before this call has been sent once the marker arrives.
    bool sendMarker(devsim::SimDevice *device)
    {
        const int before = framesWith(device, "GetDecaEUI");
        m_root->testController()->requestDecaConfig(device->serial());
        return QTest::qWaitFor([&] { return framesWith(device, "GetDecaEUI") > before; }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_ptyDir.isValid());
        // One device of this edition's variant, one of a variant that tells its Bluetooth address.
        for (const QByteArray &variant : {QByteArray("V8RU"), QByteArray("D8RU")}) {
            devsim::SimDeviceConfig config;
            config.variant = variant;
            devsim::SimDevice *device = m_simulator.addDevice(config);
            auto *port = new devsim::PtyPort(
                device, m_ptyDir.filePath(QStringLiteral("ttySIM-") + QString::fromLatin1(variant)), this);
            QVERIFY2(port->plug(), qPrintable(port->errorString()));
            m_devices << device;
            m_ports << port;
        }
        qputenv("KORVAN_EXTRA_SERIAL_PORTS",
                (m_ports.at(0)->linkPath() + QLatin1Char(':') + m_ports.at(1)->linkPath()).toLocal8Bit());
        TimeScale::setFactor(0.01);
        KorvanHelper::instance()->setSetting("Gui/GuiShowWelcomeScreen", false);
        KorvanHelper::instance()->setSetting("Gui/GuiShowSplashScreen", false);
        KorvanHelper::instance()->setSetting("VELOR/AutomaticMode", false);
        WarningCollector::install();
        registerEditions();
        m_root = std::make_unique<Korvan>();
        QVERIFY(!m_root->guiManager()->engine()->rootObjects().isEmpty());
    }

    void cleanupTestCase()
    {
        m_root.reset();
        WarningCollector::uninstall();
        qDeleteAll(m_ports);
        m_ports.clear();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
    }

    void eachInitialQuestionOnce_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<int>("addressQueries");
        QTest::newRow("VELOR variant") << 0 << 0;
        QTest::newRow("variant with a Bluetooth address") << 1 << 1;
    }
    void eachInitialQuestionOnce()
    {
        QFETCH(int, device);
        QFETCH(int, addressQueries);
        devsim::SimDevice *sim = m_devices.at(device);
        DeviceManager *registry = m_root->deviceManager();
        QVERIFY(QTest::qWaitFor([&] { return !registry->deviceFirmware(sim->serial()).isEmpty(); }, 30000));
        // The firmware's answer queues the address query: a second marker comes after whatever the
        // answers to the first round queued.
        QVERIFY(sendMarker(sim));
        QVERIFY(sendMarker(sim));
        QCOMPARE(framesWith(sim, "<GetFirmware>"), 1);
        QCOMPARE(framesWith(sim, "<GetBtAddr"), addressQueries);
        QVERIFY2(WarningCollector::warnings().isEmpty(), qPrintable(WarningCollector::warnings().join('\n')));
    }
};

KORVAN_TEST_MAIN_IMPL(TestKorvanQueries, QApplication)
#include "e2e_korvanqueries.moc"
