// Where the link manager sends a device's frames when the device has links
// that are bound but not connected (every stored record with a Bluetooth
// address gets such a link), and what clearing a device's receive buffers
// does to bytes already received.
#include "fakelinks.h"
#include "testenvironment.h"

#include <QtTest>

using namespace TestFrames;

namespace {
const quint64 kSerial = 0x1a2b3c4d5e6fULL;
const quint64 kOtherSerial = 0x77ULL;
const quint64 kBtAddress = 0xa1b2c3d4e5f6ULL;
} // namespace

// Qt's own event dispatcher instead of GLib's, as in the other link tests.
static const bool useQtDispatcher = qputenv("QT_NO_GLIB", "1");

class TestLinkRouting : public QObject
{
    Q_OBJECT

private:
    // A link registered, connected and identified as the device with that serial.
    static FakeLink *identifiedLink(InterfaceManager &manager, const QString &id, int type, int priority,
                                    quint64 serial)
    {
        auto *link = new FakeLink(id, type, priority);
        if (!manager.registerNewInterface(link))
            return nullptr;
        if (type != RemoteInterface::UsbInterfaceType)
            link->invokeOnThread("doConnect", Qt::QueuedConnection, Q_ARG(bool, true));
        if (!QTest::qWaitFor([&] { return manager.isInterfaceConnected(id) && !link->written().isEmpty(); }))
            return nullptr;
        link->inject(serialAnswer(serial));
        if (!QTest::qWaitFor([&] { return manager.serialOfInterface(id) == serial; }))
            return nullptr;
        return link;
    }

private slots:
    void framesTakeTheConnectedLink_data()
    {
        QTest::addColumn<bool>("fromStoredRecord");
        QTest::newRow("link of a stored Bluetooth address") << true;
        QTest::newRow("Bluetooth link that went down") << false;
    }

    // The unconnected Bluetooth link is preferred by kind, yet only a
    // connected link can carry a frame: it goes through USB.
    void framesTakeTheConnectedLink()
    {
        QFETCH(bool, fromStoredRecord);
        LinkHarness harness;
        InterfaceManager &manager = harness.manager;
        const QString btId = QString::number(kBtAddress, 16);
        if (fromStoredRecord) {
            manager.registerBluetoothDevice(kBtAddress, kSerial);
        } else {
            FakeLink *bt = identifiedLink(manager, btId, RemoteInterface::BluetoothInterfaceType, 2, kSerial);
            QVERIFY(bt);
            bt->invokeOnThread("doDisconnect", Qt::QueuedConnection);
            QTRY_VERIFY(!manager.isInterfaceConnected(btId));
        }
        QVERIFY(manager.hasInterface(btId));
        QVERIFY(!manager.isInterfaceConnected(btId));
        QVERIFY(manager.interfacesOfDevice(kSerial).contains(btId));

        FakeLink *usb = identifiedLink(manager, QStringLiteral("ttyRoute"), RemoteInterface::UsbInterfaceType,
                                       3, kSerial);
        QVERIFY(usb);
        QCOMPARE(manager.interfacesOfDevice(kSerial).size(), 2);

        for (quint8 number : {quint8(7), quint8(8)}) {
            const QByteArray request = frame(number, "<GetState>");
            manager.writeToDevice(kSerial, request);
            QTRY_VERIFY(usb->written().contains(request));
        }
    }

    // Bytes of a frame already received are dropped: the rest of that frame
    // no longer completes it, the next frame comes through clean, and the
    // buffers of other devices keep what they hold.
    void clearingDropsReceivedBytes()
    {
        LinkHarness harness;
        InterfaceManager &manager = harness.manager;
        const QString id = QStringLiteral("ttyClear");
        const QString otherId = QStringLiteral("ttyKeep");
        QVERIFY(identifiedLink(manager, id, RemoteInterface::UsbInterfaceType, 3, kSerial));
        QVERIFY(identifiedLink(manager, otherId, RemoteInterface::UsbInterfaceType, 3, kOtherSerial));
        QList<QPair<quint64, QByteArray>> frames;
        connect(&harness.registry, &DeviceChannel::receivedMessageFromDevice, this,
                [&frames](quint64 serial, const QByteArray &bytes) {
                    frames.append({serial, bytes});
                });

        const QByteArray stale = frame(3, "<SndState>\x02");
        const QByteArray fresh = frame(4, "<OK>");
        QVERIFY(manager.transferDataFromInterface(id, stale.left(9)));
        QVERIFY(manager.transferDataFromInterface(otherId, stale.left(9)));
        QCOMPARE(manager.receiveBufferSize(id), 9);
        QCOMPARE(manager.receiveBufferSize(otherId), 9);

        manager.clearReceiveBuffersOfDevice(kSerial);
        QCOMPARE(manager.receiveBufferSize(id), 0);
        QCOMPARE(manager.receiveBufferSize(otherId), 9);

        QVERIFY(manager.transferDataFromInterface(id, stale.mid(9)));
        QVERIFY(manager.transferDataFromInterface(id, fresh));
        QVERIFY(!frames.isEmpty());
        for (const auto &received : qAsConst(frames)) {
            QCOMPARE(received.first, kSerial);
            QVERIFY(!received.second.contains(stale));
        }
        QCOMPARE(frames.last().second, fresh);

        // The other device's frame still completes.
        frames.clear();
        QVERIFY(manager.transferDataFromInterface(otherId, stale.mid(9)));
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first().first, kOtherSerial);
        QCOMPARE(frames.first().second, stale);
    }
};

KORVAN_TEST_MAIN(TestLinkRouting)
#include "tst_linkrouting.moc"
