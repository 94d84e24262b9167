/*
 * Drives the link manager with fake links and a recording registry, and checks how a link is
 * registered, connected, identified by serial, used and lost. Most cases take the same path:
 * addConnectedLink() registers a link and waits for its first query, identify() injects the answer
 * that binds it to a serial, and the test then feeds bytes, loses links or writes to the device.
 * The links work on the manager's worker thread, so results are awaited through the event loop, or
 * the thread is drained before something is checked to be absent. The last cases cover teardown
 * and the scan for extra serial ports.
 */
#include "barrier.h"
#include "fakelinks.h"
#include "framecutter.h"
#include "interfacemanager.h"
#include "queries.h"
#include "testenvironment.h"
#include "utils.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace TestFrames;

// The data columns of frameCutting hold lists of byte arrays, and QTest needs column types to be
// known to Qt's meta-type system.
Q_DECLARE_METATYPE(QList<QByteArray>)
Q_DECLARE_METATYPE(QList<quint64>)

namespace {
// Written in hexadecimal because the registry's call records are compared with the same digits as
// text, 1a2b3c4d5e6f.
const quint64 kSerial = 0x1a2b3c4d5e6fULL;

// One signal from the registry as the handlers in frameCutting record it, so that count, order,
// bytes and serial can be checked after the feeding loop.
struct Delivery
{
    quint64 serial;
    QByteArray bytes;
};
} // namespace

// Qt's own event dispatcher instead of GLib's: GLib is not built for the race
// checker, and its wake-ups between threads read as races.
static const bool useQtDispatcher = qputenv("QT_NO_GLIB", "1");

// The tests share no state through members: each builds its own registry and manager. FakeLink's
// destroyed count does outlive a test, which is why it is compared with a value taken beforehand.
class TestInterfaceManager : public QObject
{
    Q_OBJECT

private:
    // A link registered with the manager and connected (the manager has
    // written its identification query).
    FakeLink *addConnectedLink(InterfaceManager &manager, const QString &id, int type, int priority)
    {
        // Created without a parent: once registration succeeds the manager owns the link and
        // destroys it, on loss of a USB link or at its own teardown.
        auto *link = new FakeLink(id, type, priority);
        if (!manager.registerNewInterface(link))
            return nullptr;
        // A USB link gets connected without being asked. The other kinds wait for a request, which
        // is queued here because the link works on the manager's worker thread.
        if (type != RemoteInterface::UsbInterfaceType)
            link->invokeOnThread("doConnect", Qt::QueuedConnection, Q_ARG(bool, true));
        // Waits for the query as well as the connection. Tests that count writes rely on it: the
        // list then holds exactly the first query, and the next write is number 2.
        if (!QTest::qWaitFor(
                [&]() { return manager.isInterfaceConnected(id) && !link->written().isEmpty(); }))
            return nullptr;
        return link;
    }

    // An empty file standing in for a port path; empty when it could not be made.
    static QString emptyFile(const QTemporaryDir &dir, const QString &name)
    {
        // Opening for writing is what creates the file; it is closed again when the function
        // returns, and the directory object removes it later.
        const QString path = dir.filePath(name);
        QFile file(path);
        return file.open(QIODevice::WriteOnly) ? path : QString();
    }

    // Plays the device's answer and waits until the manager has bound the link to the serial. The
    // link must be connected with its query pending, as addConnectedLink() leaves it. False means
    // that the binding did not come in time.
    bool identify(InterfaceManager &manager, FakeLink *link, quint64 serial)
    {
        link->inject(serialAnswer(serial));
        return QTest::qWaitFor([&]() { return manager.serialOfInterface(link->identifier()) == serial; });
    }

private slots:
    void initTestCase() { qRegisterMetaType<QList<QByteArray>>(); }

    void linkIsIdentifiedByGetSerial()
    {
        LinkHarness harness;
        FakeRegistry &registry = harness.registry;
        InterfaceManager &manager = harness.manager;

        FakeLink *link =
            addConnectedLink(manager, QStringLiteral("ttyA"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(link);
        // The worker thread's name is built from the link's identifier: ttyA gives ttyA_Thread.
        QCOMPARE(manager.workerThread()->objectName(), QStringLiteral("ttyA_Thread"));
        const QByteArray first = link->written().first();
        QCOMPARE(first.size(), 25);
        QCOMPARE(first, getSerialRequest());
        QCOMPARE(manager.pendingIdentificationCount(), 1);

        // The spy has to exist before the answer is injected, since it records just the signals
        // sent after its creation.
        QSignalSpy connected(&registry, &DeviceChannel::deviceConnected);
        QVERIFY(identify(manager, link, kSerial));
        QCOMPARE(connected.count(), 1);
        QCOMPARE(connected.first().first().toULongLong(), kSerial);
        // The answer also ends the pending query, so no later time-out can resend it or drop a
        // link that is already identified.
        QCOMPARE(manager.pendingIdentificationCount(), 0);
        QVERIFY(registry.calls.contains(QStringLiteral("addDeviceBySerial 1a2b3c4d5e6f ")));
        QVERIFY(registry.calls.contains(QStringLiteral("setDeviceLinkConnected 1a2b3c4d5e6f %1 1")
                                            .arg(RemoteInterface::UsbInterfaceType)));
        QCOMPARE(manager.interfacesOfDevice(kSerial), QStringList{QStringLiteral("ttyA")});

        // A second link under a known identifier is refused and changes nothing.
        auto *twin = new FakeLink(QStringLiteral("ttyA"), RemoteInterface::UsbInterfaceType, 3);
        // A refused link stays with the caller, which is why the test deletes it itself; a
        // registered one must not be deleted here.
        QVERIFY(!manager.registerNewInterface(twin));
        delete twin;
        QCOMPARE(manager.interfaceFor(QStringLiteral("ttyA")), link);
        QCOMPARE(manager.numberOfConnectedInterfaces(), 1);
    }

    // Chunks are fed to the manager as a link delivers them; the table lists
    // the pieces handed to the registry, the serial they carry and what stays
    // buffered.
    void frameCutting_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("identifyFirst");
        QTest::addColumn<QList<QByteArray>>("pieces");
        QTest::addColumn<QByteArray>("remaining");

        // Two complete frames with different numbers and lengths, so that a swapped or merged
        // piece shows up in the byte comparison.
        const QByteArray a = frame(3, "<SndState>\x02");
        const QByteArray b = frame(4, "<OK>");
        // Tries each inner position, from 1 to size - 1, so that both parts are non-empty and the
        // cut also falls inside the start and end markers.
        for (int cut = 1; cut < a.size(); ++cut) {
            QTest::addRow("frame split at %d", cut)
                << QList<QByteArray>{a.left(cut), a.mid(cut)} << true << QList<QByteArray>{a} << QByteArray();
        }
        QTest::newRow("two frames in one chunk")
            << QList<QByteArray>{a + b} << true << QList<QByteArray>{a, b} << QByteArray();
        // The first 7 bytes of b are no complete frame: a is reported at once and those 7 bytes
        // wait in the buffer, giving a remaining size of 7.
        QTest::newRow("one frame and the start of the next")
            << QList<QByteArray>{a + b.left(7)} << true << QList<QByteArray>{a} << b.left(7);
        // Bytes ahead of a start marker are not stripped: they are handed on in one piece with the
        // frame that follows them.
        QTest::newRow("garbage before a frame") << QList<QByteArray>{QByteArray("xy") + a} << true
                                                << QList<QByteArray>{QByteArray("xy") + a} << QByteArray();
        // The first chunk has an end marker but no start marker, so it waits. When a arrives, the
        // buffer is cut into two pieces, the old bytes first and then the clean frame.
        QTest::newRow("end marker before any start marker, then a frame")
            << QList<QByteArray>{QByteArray("xy</msg>\r\n"), a} << true
            << QList<QByteArray>{QByteArray("xy</msg>\r\n"), a} << QByteArray();
        QTest::newRow("end marker alone stays buffered")
            << QList<QByteArray>{QByteArray("xy</msg>\r\n")} << true << QList<QByteArray>{}
            << QByteArray("xy</msg>\r\n");
        // Empty chunks before, between and after the two halves must neither complete a frame nor
        // disturb the 5 bytes already buffered.
        QTest::newRow("empty chunks change nothing")
            << QList<QByteArray>{QByteArray(), a.left(5), QByteArray(), a.mid(5), QByteArray()} << true
            << QList<QByteArray>{a} << QByteArray();
        const QByteArray answer = serialAnswer(kSerial);
        // Here the answer itself arrives in two chunks, the second with frame b attached. Both
        // pieces are expected with the serial, so binding has to happen before the pieces of that
        // chunk are reported. Steps of 3 keep the number of rows down.
        for (int cut = 1; cut < answer.size(); cut += 3) {
            QTest::addRow("identification answer split at %d", cut)
                << QList<QByteArray>{answer.left(cut), answer.mid(cut) + b} << false
                << QList<QByteArray>{answer, b} << QByteArray();
        }
    }

    void frameCutting()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, identifyFirst);
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(QByteArray, remaining);

        LinkHarness harness;
        FakeRegistry &registry = harness.registry;
        InterfaceManager &manager = harness.manager;
        FakeLink *link =
            addConnectedLink(manager, QStringLiteral("ttyCut"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(link);
        // The rows with split answers leave the link unidentified, because their own chunks bring
        // the identification.
        if (identifyFirst)
            QVERIFY(identify(manager, link, kSerial));

        // Filled by the handlers below, which are connected after identify(), so the answer
        // injected there is not counted.
        QList<Delivery> frames;
        QList<Delivery> raw;
        // Declared after what the handlers capture: gone (and the handlers with
        // it) before those, and before the manager's teardown can report.
        QObject receiver;
        connect(&registry, &DeviceChannel::receivedMessageFromDevice, &receiver,
                [&](quint64 serial, const QByteArray &bytes) {
                    frames.append({serial, bytes});
                });
        connect(&registry, &DeviceChannel::receivedDataFromDevice, &receiver,
                [&](quint64 serial, const QByteArray &bytes) {
                    raw.append({serial, bytes});
                });

        int nonEmpty = 0;
        for (const QByteArray &chunk : qAsConst(chunks)) {
            // Called directly rather than through the link, so the test decides where chunks end.
            // The return value tells whether there was anything to take: false for an empty chunk.
            QCOMPARE(manager.transferDataFromInterface(QStringLiteral("ttyCut"), chunk), !chunk.isEmpty());
            nonEmpty += chunk.isEmpty() ? 0 : 1;
        }
        // Raw data is reported once per non-empty chunk, whether or not a frame is complete. No
        // event loop runs between feeding and checking, so the reports have to come from within
        // the calls.
        QCOMPARE(raw.size(), nonEmpty);
        // The sizes are compared first because a failed comparison leaves the test, which keeps
        // at(i) below within range.
        QCOMPARE(frames.size(), pieces.size());
        for (int i = 0; i < pieces.size(); ++i) {
            QCOMPARE(frames.at(i).bytes, pieces.at(i));
            // The chunk that completes an identification already carries the serial.
            QCOMPARE(frames.at(i).serial, kSerial);
        }
        // Only the size of the rest can be read from the manager: 7 for the row with the start of
        // a next frame, 0 where everything was cut.
        QCOMPARE(manager.receiveBufferSize(QStringLiteral("ttyCut")), remaining.size());
        QCOMPARE(manager.serialOfInterface(QStringLiteral("ttyCut")), kSerial);
    }

    void identificationIsResentOnItsOwnTimer()
    {
        LinkHarness harness;
        InterfaceManager &manager = harness.manager;
        FakeLink *link =
            addConnectedLink(manager, QStringLiteral("ttyQuiet"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(link);
        // The query belongs to the manager. The pointer is used only while the identification is
        // pending, before an answer or the last time-out ends it.
        GetSerial *query = manager.pendingIdentification(QStringLiteral("ttyQuiet"));
        QVERIFY(query);

        // The device says nothing; the time-out alone resends the query.
        query->timedOut();
        // Two writes: the one from connecting and the one this time-out caused. Calling timedOut()
        // by hand spares the test the real waiting time.
        QTRY_COMPARE(link->written().size(), 2);
        QCOMPARE(link->written().at(1), getSerialRequest());
        query->timedOut();
        QTRY_COMPARE(link->written().size(), 3);
        QVERIFY(identify(manager, link, kSerial));
    }

    void unansweredLinkIsDroppedAfterTwentyTimeouts()
    {
        LinkHarness harness;
        FakeRegistry &registry = harness.registry;
        InterfaceManager &manager = harness.manager;
        FakeLink *link =
            addConnectedLink(manager, QStringLiteral("ttyMute"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(link);
        // The counter covers the whole process and earlier tests have raised it, so only its
        // growth is compared.
        const int destroyedBefore = FakeLink::destroyedCount.load();
        GetSerial *query = manager.pendingIdentification(QStringLiteral("ttyMute"));
        QVERIFY(query);
        for (int i = 0; i < 19; ++i)
            query->timedOut();
        // One query from connecting plus 19 repeats makes 20 writes, and after 19 time-outs the
        // link must still be there.
        QTRY_COMPARE(link->written().size(), 20);
        QVERIFY(manager.isInterfaceConnected(QStringLiteral("ttyMute")));

        query->timedOut(); // the 20th
        // The 20th time-out removes the link instead of sending again. Removal, the end of the
        // query and the destruction of the object are checked separately, as the last may come
        // later.
        QTRY_VERIFY(!manager.hasInterface(QStringLiteral("ttyMute")));
        QCOMPARE(manager.pendingIdentificationCount(), 0);
        QTRY_COMPARE(FakeLink::destroyedCount.load(), destroyedBefore + 1);
        // Without an answer there was no serial, so the registry must hold no device for this
        // link.
        QVERIFY(registry.records.isEmpty());
    }

    void lostLinkForgetsItsPendingQuery()
    {
        LinkHarness harness;
        InterfaceManager &manager = harness.manager;
        FakeLink *first =
            addConnectedLink(manager, QStringLiteral("ttyB"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(first);
        // Stands for a port that vanishes while its query is still unanswered; the call is queued
        // to run on the link's own thread.
        first->invokeOnThread("doDisconnect", Qt::QueuedConnection);
        QTRY_VERIFY(!manager.hasInterface(QStringLiteral("ttyB")));
        QCOMPARE(manager.pendingIdentificationCount(), 0);

        // The port comes back: the new link is identified by its own query only.
        FakeLink *second =
            addConnectedLink(manager, QStringLiteral("ttyB"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(second);
        // Exactly 1: a query left over from the first link under the same identifier would make it
        // 2 or stand in the way of the new one.
        QCOMPARE(manager.pendingIdentificationCount(), 1);
        QVERIFY(identify(manager, second, kSerial));
        QCOMPARE(manager.interfaceFor(QStringLiteral("ttyB")), second);
    }

    void lateDisconnectOfReplacedLinkIsIgnored()
    {
        LinkHarness harness;
        FakeRegistry &registry = harness.registry;
        InterfaceManager &manager = harness.manager;
        FakeLink *old =
            addConnectedLink(manager, QStringLiteral("ttyC"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(old);
        QVERIFY(identify(manager, old, kSerial));

        // While the first loss is handled, the port is found again; the old
        // link's second report must not tear the new link down.
        FakeLink *replacement = nullptr;
        // The manager's teardown reports the device lost once more: the handler
        // must be gone by then, with the locals it captures.
        QObject receiver;
        // The handler runs inside the manager's handling of the loss. Registering the same
        // identifier there succeeds only if the old link has already left the table when the
        // signal is sent.
        connect(&registry, &DeviceChannel::deviceDisconnected, &receiver, [&]() {
            // The signal can come again for this device; without this check a further link would
            // be made for an identifier that is taken.
            if (replacement)
                return;
            replacement = new FakeLink(QStringLiteral("ttyC"), RemoteInterface::UsbInterfaceType, 3);
            // In a handler QVERIFY records a failure but returns from the handler alone, so the
            // checks after disconnectTwice() still run.
            QVERIFY(manager.registerNewInterface(replacement));
        });
        old->disconnectTwice();
        QTRY_VERIFY(replacement);
        QTRY_VERIFY(manager.isInterfaceConnected(QStringLiteral("ttyC")));
        Barrier::drain(manager.workerThread()); // the old link's second report is handled
        // The identifier is the same for both links, so comparing the pointers is what shows that
        // the new link survived the late report.
        QCOMPARE(manager.interfaceFor(QStringLiteral("ttyC")), replacement);
        QVERIFY(identify(manager, replacement, kSerial));
    }

    void framesGoThroughThePreferredLink_data()
    {
        QTest::addColumn<QStringList>("order"); // identifiers in binding order
        QTest::addColumn<QString>("expected");
        // Identifiers: "usb" kind 0 priority 3, "bt" kind 1 priority 2, "wifi" kind 2 priority 3.
        QTest::newRow("bluetooth over usb") << QStringList{"usb", "bt"} << "bt";
        QTest::newRow("bluetooth bound first still wins") << QStringList{"bt", "usb"} << "bt";
        QTest::newRow("usb then wifi: bound last") << QStringList{"usb", "wifi"} << "wifi";
        QTest::newRow("wifi then usb: bound last") << QStringList{"wifi", "usb"} << "usb";
    }

    void framesGoThroughThePreferredLink()
    {
        QFETCH(QStringList, order);
        QFETCH(QString, expected);
        LinkHarness harness;
        InterfaceManager &manager = harness.manager;
        const QHash<QString, QPair<int, int>> kinds{{"usb", {RemoteInterface::UsbInterfaceType, 3}},
                                                    {"bt", {RemoteInterface::BluetoothInterfaceType, 2}},
                                                    {"wifi", {RemoteInterface::WifiInterfaceType, 3}}};
        QHash<QString, FakeLink *> links;
        // Each link is identified before the next one is added, which makes the order of the list
        // the order of binding that the table speaks of.
        for (const QString &id : qAsConst(order)) {
            FakeLink *link = addConnectedLink(manager, id, kinds.value(id).first, kinds.value(id).second);
            QVERIFY(link);
            QVERIFY(identify(manager, link, kSerial));
            links.insert(id, link);
        }
        const QByteArray request = frame(7, "<GetState>");
        manager.writeToDevice(kSerial, request);
        QTRY_VERIFY(links.value(expected)->written().contains(request));
        // A request sent wrongly to another link might still be queued. Draining the worker thread
        // first gives it time to show up, so its absence below means something.
        Barrier::drain(manager.workerThread());
        for (auto it = links.cbegin(); it != links.cend(); ++it) {
            if (it.key() != expected)
                QVERIFY(!it.value()->written().contains(request));
        }
    }

    void deviceGoesOfflineWithItsLastLink()
    {
        LinkHarness harness;
        FakeRegistry &registry = harness.registry;
        InterfaceManager &manager = harness.manager;
        FakeLink *usb =
            addConnectedLink(manager, QStringLiteral("ttyD"), RemoteInterface::UsbInterfaceType, 3);
        FakeLink *bt =
            addConnectedLink(manager, QStringLiteral("a1b2"), RemoteInterface::BluetoothInterfaceType, 2);
        QVERIFY(usb && bt);
        QVERIFY(identify(manager, usb, kSerial));
        QVERIFY(identify(manager, bt, kSerial));
        QVERIFY(registry.isDeviceOnline(kSerial));
        QSignalSpy offline(&registry, &DeviceChannel::deviceDisconnected);

        // Taken before the loss: a lost USB link is removed and its object destroyed, unlike the
        // Bluetooth link further down.
        const int destroyedBefore = FakeLink::destroyedCount.load();
        usb->invokeOnThread("doDisconnect", Qt::QueuedConnection);
        QTRY_VERIFY(!manager.hasInterface(QStringLiteral("ttyD")));
        QTRY_COMPARE(FakeLink::destroyedCount.load(), destroyedBefore + 1);
        // With the Bluetooth link still up the device stays online; just the flag of the USB kind
        // goes down, and no offline signal is sent.
        QVERIFY(registry.isDeviceOnline(kSerial));
        QCOMPARE(registry.find(kSerial)->linkFlags.value(RemoteInterface::UsbInterfaceType), false);
        QCOMPARE(offline.count(), 0);

        // A Bluetooth link stays, unconnected and still bound, for a later connect.
        bt->invokeOnThread("doDisconnect", Qt::QueuedConnection);
        QTRY_COMPARE(offline.count(), 1);
        QVERIFY(!registry.isDeviceOnline(kSerial));
        QVERIFY(manager.hasInterface(QStringLiteral("a1b2")));
        QVERIFY(!manager.isInterfaceConnected(QStringLiteral("a1b2")));
        // The binding to the serial outlives the connection, so a later connect request by serial
        // still finds this link.
        QCOMPARE(manager.interfacesOfDevice(kSerial), QStringList{QStringLiteral("a1b2")});
        QCOMPARE(manager.numberOfConnectedInterfaces(), 0);
    }

    void receiveBufferIsBounded()
    {
        LinkHarness harness;
        FakeRegistry &registry = harness.registry;
        InterfaceManager &manager = harness.manager;
        FakeLink *link =
            addConnectedLink(manager, QStringLiteral("ttyLive"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(link);
        QVERIFY(identify(manager, link, kSerial));
        QList<QByteArray> frames;
        QObject receiver; // the handler goes before the list it fills
        connect(&registry, &DeviceChannel::receivedMessageFromDevice, &receiver,
                [&](quint64, const QByteArray &bytes) { frames.append(bytes); });

        // Unframed stream bytes, far more than one frame's worth.
        const QByteArray stream(1000, 's');
        // Feeds 100 times 1000 bytes, 100000 in all, without a single marker. The buffer has to
        // drop bytes, and yet each call still reports success.
        for (int i = 0; i < 100; ++i)
            QVERIFY(manager.transferDataFromInterface(QStringLiteral("ttyLive"), stream));
        QVERIFY(manager.receiveBufferSize(QStringLiteral("ttyLive")) <= FrameCutter::MaxBufferedBytes);

        // A flash page answer, the largest frame, still comes through whole.
        const QByteArray page = frame(9, QByteArray("<SndFlashPage>") + QByteArray(2048, '\x5a'));
        // The first 1000 bytes hold the start of the frame but not its end, so the frame must
        // survive in a buffer that is already full of stream bytes.
        QVERIFY(manager.transferDataFromInterface(QStringLiteral("ttyLive"), page.left(1000)));
        QVERIFY(manager.transferDataFromInterface(QStringLiteral("ttyLive"), page.mid(1000)));
        QCOMPARE(frames.size(), 1);
        // Stream bytes still buffered are handed on in front of the frame, so it is the end of the
        // piece that has to match the page.
        QVERIFY(frames.first().endsWith(page));
        // The piece can hold at most a full buffer of old bytes plus the page itself.
        QVERIFY(frames.first().size() <= FrameCutter::MaxBufferedBytes + page.size());

        link->invokeOnThread("doDisconnect", Qt::QueuedConnection);
        QTRY_VERIFY(!manager.hasInterface(QStringLiteral("ttyLive")));
        // An identifier the manager no longer knows gives size 0, so a link that returns on this
        // port starts with an empty buffer.
        QCOMPARE(manager.receiveBufferSize(QStringLiteral("ttyLive")), 0);
    }

    void connectRequestsReachLinks()
    {
        LinkHarness harness;
        FakeRegistry &registry = harness.registry;
        InterfaceManager &manager = harness.manager;
        auto *bt = new FakeLink(QStringLiteral("a1b2c3"), RemoteInterface::BluetoothInterfaceType, 2);
        QVERIFY(manager.registerNewInterface(bt));
        QVERIFY(registry.calls.contains(QStringLiteral("addDeviceByBluetoothAddress a1b2c3")));
        // Gives a connect call that was wrongly queued at registration time to arrive, so that the
        // count of 0 below is conclusive.
        Barrier::drain(manager.workerThread());
        QCOMPARE(bt->connectCalls(), 0); // Bluetooth does not connect on its own

        // Serial "0" and the address in upper case: matched ignoring case.
        manager.tryConnectToDevice(QStringLiteral("0"), QStringLiteral("A1B2C3"), QString());
        QTRY_COMPARE(bt->connectCalls(), 1);
        QTRY_VERIFY(manager.isInterfaceConnected(QStringLiteral("a1b2c3")));

        // Text that is not hexadecimal reaches nobody.
        manager.tryConnectToDevice(QStringLiteral("xyz"), QStringLiteral("A1B2C3"), QString());
        QVERIFY(identify(manager, bt, kSerial));
        bt->invokeOnThread("doDisconnect", Qt::QueuedConnection);
        QTRY_VERIFY(!manager.isInterfaceConnected(QStringLiteral("a1b2c3")));
        QCOMPARE(bt->connectCalls(), 1);

        // By serial: the bound link is asked to connect again.
        manager.tryConnectToDevice(idToHexString(kSerial));
        QTRY_COMPARE(bt->connectCalls(), 2);
        manager.disconnectAllInterfacesOfDevice(idToHexString(kSerial));
        // The first of the 2 calls is the test's own doDisconnect, the second comes from this
        // request.
        QTRY_COMPARE(bt->disconnectCalls(), 2);
    }

    void teardownStopsTheWorkerThread()
    {
        // The registry is declared on its own and outlives the manager, which still reports the
        // device as lost while it is being deleted.
        FakeRegistry registry;
        auto *manager = new InterfaceManager();
        manager->stopScan();
        manager->setDeviceManager(&registry);
        FakeLink *a =
            addConnectedLink(*manager, QStringLiteral("ttyE"), RemoteInterface::UsbInterfaceType, 3);
        QVERIFY(a);
        QVERIFY(identify(*manager, a, kSerial));
        auto *idle = new FakeLink(QStringLiteral("ffee"), RemoteInterface::BluetoothInterfaceType, 2);
        QVERIFY(manager->registerNewInterface(idle));
        // A QPointer turns null when its object is destroyed, which shows later that the thread
        // was not just stopped but deleted.
        QPointer<QThread> thread = manager->workerThread();
        QVERIFY(thread->isRunning());
        const int destroyedBefore = FakeLink::destroyedCount.load();

        delete manager;
        QVERIFY(thread.isNull());
        // Both links go with the manager: the connected USB link and the Bluetooth link that was
        // never connected.
        QCOMPARE(FakeLink::destroyedCount.load(), destroyedBefore + 2);
        QVERIFY(!registry.isDeviceOnline(kSerial));
    }

    void extraSerialPortsAreScanned()
    {
        QTemporaryDir dir;
        const QString present = emptyFile(dir, QStringLiteral("present"));
        QVERIFY(!present.isEmpty());
        const QString missing = dir.filePath(QStringLiteral("missing"));

        // Starts from a known state: without the variable the file must not be among the
        // candidates, so its later appearance is due to the variable.
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
        QVERIFY(!InterfaceManagerPC::candidatePorts().contains(present));
        // The value is a list separated by colons, here "missing:present:". The trailing colon
        // adds an empty entry, which has to do no harm, and a path that does not exist is left
        // out.
        qputenv("KORVAN_EXTRA_SERIAL_PORTS",
                (missing + QLatin1Char(':') + present + QLatin1Char(':')).toLocal8Bit());
        const QStringList ports = InterfaceManagerPC::candidatePorts();
        QVERIFY(ports.contains(present));
        QVERIFY(!ports.contains(missing));

        FakeRegistry registry;
        InterfaceManagerPC manager;
        manager.stopScan();
        manager.setDeviceManager(&registry);
        manager.scanUSB();
        QVERIFY(manager.hasInterface(present));
        RemoteInterface *link = manager.interfaceFor(present);
        // A second scan finds the same port again and must keep its link: the pointer stays the
        // same.
        manager.scanUSB();
        QCOMPARE(manager.interfaceFor(present), link);
        // A file is no serial port: the link stays registered and unconnected.
        Barrier::drain(manager.workerThread());
        QVERIFY(!manager.isInterfaceConnected(present));
        // The environment belongs to the whole process, so the variable is removed before other
        // tests look for ports.
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
    }

    // The periodic scan's port enumeration (udev queries, tens of milliseconds)
    // must not hold the manager's thread, which is the GUI thread.
    void periodicScanLinksPortsFoundOffItsThread()
    {
        QTemporaryDir dir;
        const QString present = emptyFile(dir, QStringLiteral("present"));
        QVERIFY(!present.isEmpty());
        qputenv("KORVAN_EXTRA_SERIAL_PORTS", present.toLocal8Bit());

        FakeRegistry registry;
        auto *manager = new InterfaceManagerPC();
        manager->stopScan();
        manager->setDeviceManager(&registry);
        // Started after the registry is set, so the scan under test runs with the same setup as
        // the direct scanUSB() calls above.
        manager->startScan();
        // Linking waits for the enumeration's result, delivered through the event loop.
        QVERIFY(!manager->hasInterface(present));
        QTRY_VERIFY(manager->hasInterface(present));

        // A manager that goes while an enumeration runs drops its result.
        manager->startScan();
        delete manager;
        // Runs the event loop after the deletion, so a result already queued for the manager is
        // dealt with here and not in a later test.
        QCoreApplication::processEvents();
        qunsetenv("KORVAN_EXTRA_SERIAL_PORTS");
    }
};

KORVAN_TEST_MAIN(TestInterfaceManager)
#include "tst_interfacemanager.moc"
