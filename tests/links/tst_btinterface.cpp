/*
 * Drives the Bluetooth link through connect bursts, single attempts, disconnects and incoming
 * bytes, then checks which of two links a manager writes to. The factory set up at the start makes
 * the link use scripted sockets, whose outcomes arrive through the event loop, so results are
 * awaited with QTRY macros. The reachable flag and attempt counter are shared by all fake sockets
 * and outlive a test, so a test that depends on them sets them first.
 */
#include "barrier.h"
#include "btinterface.h"
#include "fakelinks.h"
#include "interfacemanager.h"
#include "testenvironment.h"
#include "usbinterface.h"

#include <QSignalSpy>
#include <QtTest>

using namespace TestFrames;

// The Bluetooth link's retry state machine, run against a scripted socket
// (this machine has no Bluetooth adapter).
class TestBtInterface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to be in place before a link creates its socket.
        BtSocket::setFactory([]() { return new FakeBtSocket(); });
    }

    void cleanupTestCase()
    {
        BtSocket::setFactory(nullptr);
    }

    void burstMakesFourAttemptsThenFails()
    {
        BTinterface link(0xa1b2c3d4e5f6ULL, nullptr);
        link.init();
        QSignalSpy failed(&link, &RemoteInterface::failedToConnect);
        QSignalSpy connected(&link, &RemoteInterface::didConnect);
        FakeBtSocket::reachable = false;
        FakeBtSocket::attempts = 0;

        // The return value says only that the attempt was started; failure comes later as a
        // signal, once for the whole burst rather than once per attempt.
        QVERIFY(link.doConnect(true));
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(FakeBtSocket::attempts.load(), 4);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("a1b2c3d4e5f6"));

        // After a failed burst a plain attempt gives up at its first failure.
        QVERIFY(link.doConnect(false));
        QTRY_COMPARE(failed.count(), 2);
        // The counter is not reset between the steps: 4 from the burst, 1 from the plain attempt,
        // then 4 more make 9.
        QCOMPARE(FakeBtSocket::attempts.load(), 5);

        // A new burst makes four again.
        QVERIFY(link.doConnect(true));
        QTRY_COMPARE(failed.count(), 3);
        QCOMPARE(FakeBtSocket::attempts.load(), 9);
        QCOMPARE(connected.count(), 0);
        QVERIFY(!link.isConnected());
    }

    void connectionReportsOnceEach()
    {
        BTinterface link(0xa1b2c3d4e5f6ULL, nullptr);
        link.init();
        QSignalSpy connected(&link, &RemoteInterface::didConnect);
        QSignalSpy disconnected(&link, &RemoteInterface::didDisconnect);
        QSignalSpy failed(&link, &RemoteInterface::failedToConnect);
        FakeBtSocket::reachable = true;
        FakeBtSocket::attempts = 0;

        // Although a burst is allowed, the first attempt succeeds, so the attempt counter stays at
        // 1.
        link.doConnect(true);
        QTRY_COMPARE(connected.count(), 1);
        QVERIFY(link.isConnected());
        // A second report of the connected state is no second connection.
        link.btSocketStateChanged(QBluetoothSocket::ConnectedState);
        QCOMPARE(connected.count(), 1);
        // Connecting a connected socket starts no attempt.
        link.doConnect(false);
        QCOMPARE(FakeBtSocket::attempts.load(), 1);

        // connected -> closing -> unconnected: one disconnect, no retry.
        link.doDisconnect();
        // No waiting is needed, as the fake socket goes through closing to unconnected within the
        // call itself.
        QCOMPARE(disconnected.count(), 1);
        Barrier::settle(); // a retry's outcome would be queued here
        QCOMPARE(FakeBtSocket::attempts.load(), 1);
        QCOMPARE(failed.count(), 0);
        QVERIFY(!link.isConnected());
    }

    void bytesAreDelivered()
    {
        BTinterface link(0x1234ULL, nullptr);
        link.init();
        QSignalSpy data(&link, QOverload<QString, QByteArray>::of(&RemoteInterface::dataReceived));
        FakeBtSocket *socket = FakeBtSocket::last();
        QVERIFY(socket);
        socket->receive(QByteArray("abc"));
        // The fake signals readyRead even with nothing to read; the link must not turn that into a
        // dataReceived signal, hence two signals for three calls.
        socket->receive(QByteArray());
        socket->receive(QByteArray("de"));
        QCOMPARE(data.count(), 2);
        QCOMPARE(data.at(0).at(1).toByteArray(), QByteArray("abc"));
        // Chunks are queued separately and taken in order of arrival, not joined; an empty array
        // marks the end of the queue.
        QCOMPARE(link.takeReceivedPacket(), QByteArray("abc"));
        QCOMPARE(link.takeReceivedPacket(), QByteArray("de"));
        QCOMPARE(link.takeReceivedPacket(), QByteArray());
    }

    void identifierAndPriority()
    {
        // A leading zero byte is not written: ten digits, not twelve.
        QCOMPARE(BTinterface(0x00a1b2c3d4e5ULL, nullptr).identifier(), QStringLiteral("a1b2c3d4e5"));
        QCOMPARE(BTinterface(0x1ULL, nullptr).writePriority(), 2);
        QCOMPARE(USBinterface(QStringLiteral("ttyX")).writePriority(), 3);
        // The lower number is the preferred one, as the manager test below shows by its choice of
        // link.
        QVERIFY(BTinterface(0x1ULL, nullptr).writePriority() < USBinterface(QStringLiteral("ttyX")).writePriority());
    }

    // A device reachable over Bluetooth and USB gets its frames over Bluetooth.
    void managerPrefersBluetooth()
    {
        const quint64 serial = 0x77aa55ULL;
        const quint64 address = 0xc0ffee123456ULL;
        // Declared before the manager, so it is destroyed after the object that was given its
        // address.
        FakeRegistry registry;
        InterfaceManager manager;
        manager.stopScan();
        manager.setDeviceManager(&registry);
        FakeBtSocket::reachable = true;

        // As the registry does for a stored record with an address.
        manager.registerBluetoothDevice(address, serial);
        const QString btId = QStringLiteral("c0ffee123456");
        QVERIFY(manager.hasInterface(btId));
        QCOMPARE(manager.interfacesOfDevice(serial), QStringList{btId});
        manager.tryConnectToDevice(serial);
        QTRY_VERIFY(manager.isInterfaceConnected(btId));

        FakeBtSocket *socket = nullptr;
        // The pointer is fetched anew on each retry, because the socket may not exist yet when
        // waiting begins.
        QTRY_VERIFY((socket = FakeBtSocket::last()) && !socket->written().isEmpty());
        QCOMPARE(socket->written().first(), getSerialRequest());
        // Passing the socket as context runs the lambda on the socket's thread, where its unlocked
        // incoming buffer may be touched.
        QMetaObject::invokeMethod(socket, [socket, serial]() { socket->receive(serialAnswer(serial)); });
        QTRY_VERIFY(registry.isDeviceOnline(serial));
        QCOMPARE(manager.serialOfInterface(btId), serial);
        QCOMPARE(manager.pendingIdentificationCount(), 0);
        QVERIFY(registry.calls.contains(QStringLiteral("setDeviceBtAddress 77aa55 c0ffee123456")));

        // Uses priority 3 like a real USB link, and answers with the same serial below, so both
        // links end up belonging to one device.
        auto *usb = new FakeLink(QStringLiteral("ttyUSB9"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(manager.registerNewInterface(usb));
        QTRY_VERIFY(!usb->written().isEmpty());
        usb->inject(serialAnswer(serial));
        QTRY_COMPARE(manager.serialOfInterface(QStringLiteral("ttyUSB9")), serial);

        const QByteArray request = frame(1, "<GetBatVoltage>");
        manager.writeToDevice(serial, request);
        QTRY_VERIFY(socket->written().contains(request));
        // The worker is drained before checking for absence; a write still waiting in its queue
        // would otherwise go unnoticed and the check would pass too early.
        Barrier::drain(manager.workerThread());
        QVERIFY(!usb->written().contains(request));
    }
};

KORVAN_TEST_MAIN(TestBtInterface)
#include "tst_btinterface.moc"
