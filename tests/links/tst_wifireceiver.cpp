/*
 * Checks WifiReceiver, the links it hands out, and HostAnnouncer against real sockets on loopback,
 * where each 127.0.0.x source address stands for a separate bridge. Receiver and sockets live in
 * one thread, so nothing arrives until a test pumps events. A heartbeat test connects a bridge,
 * calls checkHeartBeat() itself, may let the bridge answer, and calls checkHeartBeat() again to
 * have that answer read. Data connections surface as RemoteInterface objects through
 * newWifiInterFace, and the tests delete the ones they receive.
 */
#include "barrier.h"
#include "bridgeaddress.h"
#include "helper.h"
#include "hostannouncer.h"
#include "testenvironment.h"
#include "wifiinterface.h"
#include "wifireceiver.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

// The host's side of the WiFi bridges, with plain sockets on loopback as the
// bridges. Heartbeat checks are driven by hand (the timer is set far out).
class TestWifiReceiver : public QObject
{
    Q_OBJECT

    static WifiReceiverConfig loopbackConfig(const QHostAddress &address = QHostAddress::LocalHost)
    {
        WifiReceiverConfig config;
        config.listenAddress = address;
        // Port 0 lets the system pick a free port for both servers, so tests must ask the receiver
        // for dataPort() and heartBeatPort() and never use these fields.
        config.dataPort = 0;
        config.heartBeatPort = 0;
        // An hour outlasts any test, so the misses counted are exactly the checkHeartBeat() calls
        // a test makes.
        config.heartBeatIntervalMs = 3600 * 1000;
        config.pingProgram = QStringLiteral("/nonexistent/ping");
        return config;
    }

    // Receiver and bridges share this thread: its events carry the bytes both ways.
    template <typename Condition> static bool pumpUntil(Condition condition)
    {
        // The condition is tested before each round of events, so one that already holds returns
        // without processing any. It is evaluated once more at the end, which means a condition
        // met during the last round still counts as success after the 5000 ms are up.
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }

    // A bridge's heartbeat connection, accepted by the receiver.
    static std::unique_ptr<QTcpSocket> connectHeartBeat(WifiReceiver &receiver, const QHostAddress &host,
                                                        int expectedBridges)
    {
        // expectedBridges is the receiver's total once this bridge is in, not an increase. When
        // the connection replaces one from the same address the total is already right, so the
        // wait ends at once and the caller has to wait for the replacement itself.
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(host, receiver.heartBeatPort());
        if (!socket->waitForConnected(korvanTestTimeout(5000)))
            return nullptr;
        // waitForConnected() only proves that the system completed the handshake; the receiver
        // registers the bridge when its own events run.
        if (!pumpUntil([&] { return receiver.bridgeCount() == expectedBridges; }))
            return nullptr;
        return socket;
    }

    // The bridge answers the heartbeat just sent; returns once the reply is at the host.
    static bool answer(WifiReceiver &receiver, QTcpSocket &bridge, const QByteArray &reply)
    {
        const QByteArray text = WifiReceiver::heartBeatText();
        if (!pumpUntil([&] { return bridge.bytesAvailable() >= text.size(); }))
            return false;
        // Earlier checks may have left several heartbeat texts unread, five in the twelfth-miss
        // test, so only the end of what was read is compared.
        if (!bridge.readAll().endsWith(text))
            return false;
        bridge.write(reply);
        // The pump both sends the buffered reply and brings it in. Waiting for its full size keeps
        // the next checkHeartBeat() from seeing half a reply. The bridge's local address is the
        // peer address under which the receiver knows it.
        return pumpUntil(
            [&] { return receiver.heartBeatBytesAvailable(bridge.localAddress()) >= reply.size(); });
    }

private slots:
    void replyGivesQuality_data()
    {
        // The quality is the signed byte right after the word HEARTBEAT, so char(-20) must come
        // out as -20 and not 236. Without such a byte it is 0. With two replies waiting, the first
        // one's 11 counts and not the later 99, and the word is found even when other bytes
        // precede it.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("quality");
        QTest::newRow("quality byte") << QByteArray("HEARTBEAT") + char(57) << 57;
        QTest::newRow("negative quality") << QByteArray("HEARTBEAT") + char(-20) << -20;
        QTest::newRow("no byte after it") << QByteArray("HEARTBEAT") << 0;
        QTest::newRow("two replies at once")
            << QByteArray("HEARTBEAT") + char(11) + "HEARTBEAT" + char(99) << 11;
        QTest::newRow("noise before") << QByteArray("xyHEARTBEAT") + char(33) << 33;
    }

    void replyGivesQuality()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, quality);
        WifiReceiver receiver(loopbackConfig());
        QVERIFY(receiver.isListening());
        auto bridge = connectHeartBeat(receiver, QHostAddress::LocalHost, 1);
        QVERIFY(bridge);
        QSignalSpy spy(&receiver, &WifiReceiver::newLinkQuality);

        receiver.checkHeartBeat(); // nothing arrived yet: a miss, quality 0
        QVERIFY(answer(receiver, *bridge, reply));
        receiver.checkHeartBeat();
        // Both checks report: the miss gives the first signal and the reply the second.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(0).at(1).value<qint8>(), qint8(0));
        QCOMPARE(spy.at(1).at(0).value<QHostAddress>(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(int(spy.at(1).at(1).value<qint8>()), quality);
    }

    // Dropped at the twelfth check in a row without a reply; a reply on the
    // way resets the count.
    void silentBridgeIsDroppedAtTwelfthMiss()
    {
        WifiReceiver receiver(loopbackConfig());
        auto bridge = connectHeartBeat(receiver, QHostAddress::LocalHost, 1);
        QVERIFY(bridge);
        QSignalSpy dropped(&receiver, &WifiReceiver::hostDisconnected);

        // Five misses come first to show that the reply clears them: if they still counted, the
        // seventh check of the loop below would be the twelfth miss (5 + 7) and drop the bridge
        // too early.
        for (int i = 0; i < 5; ++i)
            receiver.checkHeartBeat();
        QVERIFY(answer(receiver, *bridge, QByteArray("HEARTBEAT") + char(5)));
        receiver.checkHeartBeat(); // the reply: count back to 0
        for (int check = 1; check <= 11; ++check) {
            receiver.checkHeartBeat();
            QVERIFY2(dropped.isEmpty(), qPrintable(QString::number(check)));
        }
        receiver.checkHeartBeat();
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(dropped.first().first().value<QHostAddress>(), QHostAddress(QHostAddress::LocalHost));
        // No events run between the check and this line, so the bridge must leave the count within
        // checkHeartBeat() itself.
        QCOMPARE(receiver.bridgeCount(), 0);
        // The dropped bridge's connection is closed and no longer checked.
        QTRY_COMPARE(bridge->state(), QAbstractSocket::UnconnectedState);
        receiver.checkHeartBeat();
        QCOMPARE(dropped.count(), 1);
    }

    void secondHeartBeatConnectionReplacesAndClosesTheFirst()
    {
        WifiReceiver receiver(loopbackConfig());
        auto first = connectHeartBeat(receiver, QHostAddress::LocalHost, 1);
        QVERIFY(first);
        // Eleven misses leave the bridge one short of being dropped. Were they carried over to the
        // second connection, its first check would drop it.
        for (int i = 0; i < 11; ++i)
            receiver.checkHeartBeat();
        auto second = connectHeartBeat(receiver, QHostAddress::LocalHost, 1);
        QVERIFY(second);
        // This is the real wait for the replacement, since the bridge count was 1 before and stays
        // 1.
        QTRY_COMPARE(first->state(), QAbstractSocket::UnconnectedState);
        // Misses start again at 0: eleven more checks do not drop it.
        QSignalSpy dropped(&receiver, &WifiReceiver::hostDisconnected);
        for (int i = 0; i < 11; ++i)
            receiver.checkHeartBeat();
        QVERIFY(dropped.isEmpty());
        // Heartbeats must now go to the new connection. Up to eleven texts may be waiting there,
        // hence startsWith().
        QVERIFY(pumpUntil([&] { return second->bytesAvailable() > 0; }));
        QVERIFY(second->readAll().startsWith(WifiReceiver::heartBeatText()));
    }

    // Data connections beyond the caps are closed at once; a closed link
    // gives its place back.
    void dataConnectionsAreCapped()
    {
        WifiReceiverConfig config = loopbackConfig();
        config.maxDataConnectionsPerBridge = 2;
        config.maxDataConnections = 3;
        WifiReceiver receiver(config);
        QList<RemoteInterface *> links;
        connect(&receiver, &WifiReceiver::newWifiInterFace, this,
                [&](RemoteInterface *link) { links.append(link); });

        // 127.0.0.1 and 127.0.0.2 are two bridges on loopback.
        const QHostAddress one(QStringLiteral("127.0.0.1"));
        const QHostAddress two(QStringLiteral("127.0.0.2"));
        // Holds every client socket for the whole test, because destroying a QTcpSocket closes its
        // connection and would free a place under the caps.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        auto open = [&](const QHostAddress &from) {
            auto socket = std::make_unique<QTcpSocket>();
            // Binding fixes the source address, which is what tells the receiver which bridge is
            // connecting; port 0 leaves the source port to the system.
            if (!socket->bind(from, 0))
                return false;
            socket->connectToHost(QHostAddress::LocalHost, receiver.dataPort());
            // This succeeds for a refused connection too, as the system completes the handshake
            // before the receiver can close it. Refusal therefore shows only in the socket's later
            // UnconnectedState.
            const bool connected = socket->waitForConnected(korvanTestTimeout(5000));
            sockets.push_back(std::move(socket));
            return connected;
        };
        QVERIFY(open(one));
        QVERIFY(open(one));
        QTRY_COMPARE(links.size(), 2);
        QVERIFY(open(one)); // third from one bridge: refused
        QTRY_COMPARE(sockets.back()->state(), QAbstractSocket::UnconnectedState);
        QVERIFY(open(two));
        QTRY_COMPARE(links.size(), 3);
        // The second bridge has one connection, below its own cap of 2, so it is the total of 3
        // that refuses this one.
        QVERIFY(open(two)); // fourth in all: refused
        QTRY_COMPARE(sockets.back()->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(links.size(), 3);
        QCOMPARE(receiver.dataConnectionCount(), 3);

        QCOMPARE(links.at(0)->identifier(),
                 QStringLiteral("127.0.0.1_") + QString::number(sockets.at(0)->localPort()));
        // Deleting the link takes the first bridge from two connections to one and the total from
        // 3 to 2, so the next open() fits under both caps.
        delete links.takeFirst();
        QTRY_COMPARE(receiver.dataConnectionCount(), 2);
        QVERIFY(open(one));
        QTRY_COMPARE(links.size(), 3);
        qDeleteAll(links);
    }

    void bridgesBeyondTheCapAreRefused()
    {
        WifiReceiverConfig config = loopbackConfig();
        config.maxBridges = 1;
        WifiReceiver receiver(config);
        auto first = connectHeartBeat(receiver, QHostAddress::LocalHost, 1);
        QVERIFY(first);
        QTcpSocket other;
        // A different source address makes this a second bridge; from the same address it would
        // replace the first one instead of meeting the cap.
        QVERIFY(other.bind(QHostAddress(QStringLiteral("127.0.0.3")), 0));
        other.connectToHost(QHostAddress::LocalHost, receiver.heartBeatPort());
        QVERIFY(other.waitForConnected(korvanTestTimeout(5000)));
        QTRY_COMPARE(other.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(receiver.bridgeCount(), 1);
        QVERIFY(receiver.hasBridge(QHostAddress::LocalHost));
    }

    // Link reports follow the link's own bridge only, IPv6 and mapped IPv4 included.
    void linkTakesReportsOfItsOwnBridgeOnly_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::newRow("IPv4") << QStringLiteral("127.0.0.1");
        QTest::newRow("IPv6") << QStringLiteral("::1");
    }

    void linkTakesReportsOfItsOwnBridgeOnly()
    {
        QFETCH(QString, listen);
        const QHostAddress address(listen);
        WifiReceiver receiver(loopbackConfig(address));
        if (!receiver.isListening())
            QSKIP("this machine has no such loopback address");
        RemoteInterface *link = nullptr;
        connect(&receiver, &WifiReceiver::newWifiInterFace, this,
                [&](RemoteInterface *made) { link = made; });
        QTcpSocket bridge;
        bridge.connectToHost(address, receiver.dataPort());
        QVERIFY(bridge.waitForConnected(korvanTestTimeout(5000)));
        QTRY_VERIFY(link);
        // Declared after the receiver, so the link is destroyed before it, also when a check below
        // returns early.
        std::unique_ptr<RemoteInterface> owned(link);
        auto *wifi = qobject_cast<WifiInterface *>(link);
        QVERIFY(wifi);
        QCOMPARE(wifi->identifier(),
                 address.toString() + QLatin1Char('_') + QString::number(bridge.localPort()));
        QCOMPARE(wifi->interfaceType(), int(RemoteInterface::WifiInterfaceType));
        QSignalSpy quality(wifi, &RemoteInterface::newLinkQuality);
        QSignalSpy ping(wifi, &WifiInterface::newPingTime);
        QSignalSpy lost(wifi, &RemoteInterface::didDisconnect);

        const QHostAddress other(QStringLiteral("10.0.0.9"));
        // Signals are public, so the test emits the receiver's reports directly and needs no
        // heartbeat exchange. The ping time goes straight into the link's own slot.
        emit receiver.newLinkQuality(other, 50);
        wifi->receivedNewPingTime(other, 3.5);
        emit receiver.hostDisconnected(other);
        QVERIFY(quality.isEmpty());
        QVERIFY(ping.isEmpty());
        QVERIFY(lost.isEmpty());

        const QHostAddress mapped = address.protocol() == QAbstractSocket::IPv4Protocol
                                        ? QHostAddress(QStringLiteral("::ffff:") + listen)
                                        : address;
        emit receiver.newLinkQuality(mapped, 50);
        wifi->receivedNewPingTime(mapped, 3.5);
        QCOMPARE(quality.count(), 1);
        QCOMPARE(wifi->linkQuality(), qint8(50));
        QCOMPARE(ping.count(), 1);
        QCOMPARE(wifi->pingTime(), 3.5);
        emit receiver.hostDisconnected(mapped);
        QCOMPARE(lost.count(), 1);
    }

    // One datagram "Announcing Host" per address, on the configured bridge
    // port, at once; a null address (an entry without broadcast) is skipped.
    void announcerSendsToEveryAddress()
    {
        QUdpSocket first;
        QVERIFY(first.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0));
        QUdpSocket second;
        // The announcer uses one port for all addresses, so the second socket takes the first
        // one's port number, which is possible because their addresses differ.
        QVERIFY(second.bind(QHostAddress(QStringLiteral("127.0.0.2")), first.localPort()));
        // Must be set before the announcer is made, since its first datagrams are expected without
        // any call to announceHost().
        Helper::instance()->setSetting(QStringLiteral("Network/WifiBridgeUdpPort"), first.localPort());
        // The null address sits in the middle so that the last one proves it is passed over and
        // does not end the round.
        HostAnnouncer announcer({QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(),
                                 QHostAddress(QStringLiteral("127.0.0.2"))});
        for (QUdpSocket *socket : {&first, &second}) {
            QVERIFY(pumpUntil([&] { return socket->hasPendingDatagrams(); }));
            QCOMPARE(socket->receiveDatagram().data(), QByteArray("Announcing Host"));
        }
        // The loop has already taken the first datagram from each socket, so what arrives now
        // comes from this call.
        announcer.announceHost();
        QVERIFY(pumpUntil([&] { return second.hasPendingDatagrams(); }));
        QCOMPARE(second.receiveDatagram().data(), HostAnnouncer::announcement());
    }

    void unconfiguredReceiverListensNowhere()
    {
        // A null listen address leaves the receiver closed, and dataPort() then reports 0.
        WifiReceiverConfig config = loopbackConfig(QHostAddress());
        WifiReceiver receiver(config);
        QVERIFY(!receiver.isListening());
        QCOMPARE(receiver.dataPort(), quint16(0));
        // Accepts an address as text or an interface name, "lo" giving 127.0.0.1. An unknown name
        // or an empty string gives the null address, with which the receiver above does not
        // listen.
        QCOMPARE(WifiReceiverConfig::resolveListenAddress(QStringLiteral("127.0.0.1")),
                 QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(WifiReceiverConfig::resolveListenAddress(QStringLiteral("lo")),
                 QHostAddress(QHostAddress::LocalHost));
        QVERIFY(WifiReceiverConfig::resolveListenAddress(QStringLiteral("no-such-if0")).isNull());
        QVERIFY(WifiReceiverConfig::resolveListenAddress(QString()).isNull());
    }
};

KORVAN_TEST_MAIN(TestWifiReceiver)
#include "tst_wifireceiver.moc"
