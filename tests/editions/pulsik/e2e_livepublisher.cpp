// The live stream publisher against a Mosquitto broker the test starts on loopback: what a
// subscriber receives equals what the measurement's tracks hold, sample for sample, while samples
// keep arriving; without a broker setting nothing is sent and the publisher says why; a broker that
// is away is reported and not counted as delivered, nor is a message whose delivery the broker never
// completed; samples whose chunk cannot be read are sent once it can be, and said to be missing
// meanwhile.
#include "edition.h"
#include "englishtexts.h"
#include "korvanhelper.h"
#include "livestreampublisher.h"
#include "measurement.h"
#include "mqttbroker.h"
#include "mqttconnection.h"
#include "testenvironment.h"
#include "track.h"
#include "trackchunk.h"
#include "utils.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr quint64 kMeasurementId = 0x5EC0DE0000000042ULL;
constexpr quint64 kShirt = 0x00C0FFEE00000001ULL;
constexpr quint64 kHost = 0x5233B;

QByteArray topicOf(quint64 device, int trackId)
{
    return QStringLiteral("korvan/live/%1/%2/%3")
        .arg(QString::number(kMeasurementId, 16))
        .arg(QString::number(device, 16))
        .arg(trackId)
        .toUtf8();
}

MqttSubscriber::Samples samplesOf(Track *track)
{
    std::vector<quint32> numbers;
    std::vector<double> values;
    track->readScalarRange(0, 0xFFFFFFFFu, numbers, values);
    MqttSubscriber::Samples out;
    for (size_t i = 0; i < numbers.size(); ++i)
        out.insert(numbers[i], values[i]);
    return out;
}

// Cuts one side of an MQTT connection into its packets (a byte of type and flags, a remaining
// length of one to four 7-bit groups, that many bytes) and passes on those whose type `keep`
// accepts; counts the others.
class PacketFilter
{
public:
    explicit PacketFilter(std::function<bool(int type)> keep) : m_keep(std::move(keep)) {}

    QByteArray pass(const QByteArray &bytes)
    {
        m_pending += bytes;
        QByteArray out;
        for (;;) {
            int length = 0, at = 1, shift = 0;
            bool whole = false;
            while (at < m_pending.size() && at <= 4) {
                const quint8 digit = quint8(m_pending.at(at++));
                length |= (digit & 0x7f) << shift;
                shift += 7;
                if (!(digit & 0x80)) {
                    whole = true;
                    break;
                }
            }
            if (!whole || m_pending.size() < at + length)
                return out;
            const int type = quint8(m_pending.at(0)) >> 4;
            if (m_keep(type))
                out += m_pending.left(at + length);
            else
                ++m_dropped;
            m_pending.remove(0, at + length);
        }
    }
    int dropped() const { return m_dropped.load(); }

private:
    std::function<bool(int)> m_keep;
    QByteArray m_pending;
    std::atomic<int> m_dropped{0};
};

// Opens a port only when asked and passes every connection to it through to another port. The
// publisher sees its broker come up when the relay opens; by then the subscriber, connected to the
// broker itself, already listens, so nothing the publisher sends first can pass it by. With a
// filter, what the broker sends back goes through it.
class PortRelay
{
public:
    PortRelay() = default;
    explicit PortRelay(std::shared_ptr<PacketFilter> fromBroker) : m_fromBroker(std::move(fromBroker)) {}

    bool open(quint16 port, quint16 target)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, target] {
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                auto *out = new QTcpSocket(in);
                // Written before the far side is connected, bytes wait in the socket's buffer.
                out->connectToHost(QHostAddress::LocalHost, target);
                QObject::connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
                const std::shared_ptr<PacketFilter> filter = m_fromBroker;
                QObject::connect(out, &QTcpSocket::readyRead, in, [in, out, filter] {
                    in->write(filter ? filter->pass(out->readAll()) : out->readAll());
                });
                QObject::connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
                QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
                QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost, port);
    }

private:
    QTcpServer m_server;
    std::shared_ptr<PacketFilter> m_fromBroker;
};

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

class TestLivePublisher : public QObject
{
    Q_OBJECT

    void setBroker(const QString &address)
    {
        KorvanHelper::instance()->setSetting(QStringLiteral("Network/MQTTBroker"), address);
    }

    // The broker runs, the subscriber listens on it, and the publisher is set to send there.
    bool startBroker(MqttBroker &broker, MqttSubscriber &subscriber)
    {
        if (!broker.start() || !subscriber.subscribe(broker.port()))
            return false;
        setBroker(broker.address());
        return true;
    }

    static bool stopAndWait(LiveStreamPublisher &publisher)
    {
        QSignalSpy stopped(&publisher, &LiveStreamPublisher::streamStopped);
        publisher.stopStream();
        return stopped.wait(10000);
    }

private slots:
    void initTestCase()
    {
        Edition::setCurrent(Edition::fromIndex(Edition::Pulsik));
        KorvanHelper::instance()->setSetting(QStringLiteral("Network/MQTTrate"), 20);
    }

    // Samples added while the stream runs (a long first batch, a gap in the numbers, a track that
    // starts late) all reach the subscriber once, with their numbers and values; the topics name
    // measurement, device and track. The host's empty track sends nothing.
    void subscriberReceivesWhatTheMeasurementHolds()
    {
        MqttBroker broker;
        MqttSubscriber subscriber;
        QVERIFY(startBroker(broker, subscriber));

        Measurement measurement(nullptr, kMeasurementId);
        Track *ecg1 = measurement.addTrackForDevice(kShirt, Track::CC_ECG_CHANNEL_1, 0);
        Track *ecg2 = measurement.addTrackForDevice(kShirt, Track::CC_ECG_CHANNEL_2, 0);
        Track *accX = measurement.addTrackForDevice(kHost, Track::MOBILE_ACC_X, 0);
        QVERIFY(ecg1 && ecg2 && accX);
        // More than one run's worth at once (a run holds at most 4096 samples).
        for (quint32 n = 0; n < 5000; ++n)
            ecg1->addScalarSample(n, std::sin(n * 0.01) * 1.5 + n * 1e-9);

        LiveStreamPublisher publisher;
        publisher.setCurrentMeasurement(&measurement);
        QVERIFY(publisher.isConfigured());
        QVERIFY(publisher.startStream());
        QTRY_VERIFY_WITH_TIMEOUT(publisher.isConnected(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            subscriber.received().value(topicOf(kShirt, Track::CC_ECG_CHANNEL_1)).size(), 5000, 10000);
        // More while it runs: a gap of 100 sample numbers, and the second channel from sample 7.
        for (quint32 n = 5100; n < 5300; ++n)
            ecg1->addScalarSample(n, -0.25 * n);
        for (quint32 n = 7; n < 300; ++n)
            ecg2->addScalarSample(n, 1.0 / (n + 1));
        QTRY_COMPARE_WITH_TIMEOUT(
            subscriber.received().value(topicOf(kShirt, Track::CC_ECG_CHANNEL_2)).size(), 293, 10000);
        for (quint32 n = 5300; n < 5400; ++n)
            ecg1->addScalarSample(n, 3.0);

        QVERIFY(stopAndWait(publisher));
        // The stop publishes what was new and waits for the broker's acknowledgements.
        QVERIFY2(publisher.lastError().isEmpty(), qPrintable(publisher.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(
            subscriber.received().value(topicOf(kShirt, Track::CC_ECG_CHANNEL_1)).size(), 5300, 10000);
        const auto received = subscriber.received();
        QCOMPARE(received.value(topicOf(kShirt, Track::CC_ECG_CHANNEL_1)), samplesOf(ecg1));
        QCOMPARE(received.value(topicOf(kShirt, Track::CC_ECG_CHANNEL_2)), samplesOf(ecg2));
        QVERIFY(!received.contains(topicOf(kHost, Track::MOBILE_ACC_X)));
        QCOMPARE(received.size(), 2);
        QVERIFY2(subscriber.faults().isEmpty(), qPrintable(subscriber.faults().join('\n')));
        QCOMPARE(publisher.acknowledgedMessages(), quint64(subscriber.messages()));

        // The connection is closed with the stop: nothing more can be sent.
        QVERIFY(!publisher.isConnected());
        QVERIFY(!publisher.isStreaming());
    }

    // No broker set (the default): the stream does not start and says how to set one.
    void unsetBrokerSendsNothing()
    {
        setBroker(QString());
        Measurement measurement(nullptr, kMeasurementId);
        LiveStreamPublisher publisher;
        publisher.setCurrentMeasurement(&measurement);
        QVERIFY(!publisher.isConfigured());
        QVERIFY(!publisher.startStream());
        QVERIFY(!publisher.isStreaming());
        QVERIFY(publisher.lastError().contains(QStringLiteral("MQTT Broker")));
    }

    // A broker that is not there: the publisher reports it, counts nothing as delivered, and its stop
    // ends at once. A broker that comes up later on its port gets the samples.
    void absentBrokerIsReported()
    {
        MqttBroker broker;
        const quint16 publisherPort = freePort();
        QVERIFY(publisherPort != 0);
        setBroker(QStringLiteral("127.0.0.1:%1").arg(publisherPort));
        Measurement measurement(nullptr, kMeasurementId);
        Track *ecg1 = measurement.addTrackForDevice(kShirt, Track::CC_ECG_CHANNEL_1, 0);
        for (quint32 n = 0; n < 50; ++n)
            ecg1->addScalarSample(n, n);
        LiveStreamPublisher publisher;
        publisher.setCurrentMeasurement(&measurement);
        QVERIFY(publisher.startStream());
        QTRY_VERIFY_WITH_TIMEOUT(!publisher.lastError().isEmpty(), 10000);
        QVERIFY(!publisher.isConnected());
        QCOMPARE(publisher.acknowledgedMessages(), quint64(0));
        // Says why, never "Success" (errno read long after the failed attempt).
        QVERIFY2(publisher.lastError().contains(QStringLiteral("refused"), Qt::CaseInsensitive),
                 qPrintable(publisher.lastError()));

        // The connection keeps trying: a broker that comes up receives the samples kept back.
        QVERIFY(broker.start());
        MqttSubscriber subscriber;
        QVERIFY(subscriber.subscribe(broker.port()));
        PortRelay relay;
        QVERIFY(relay.open(publisherPort, broker.port()));
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.received().value(topicOf(kShirt, Track::CC_ECG_CHANNEL_1)),
                                  samplesOf(ecg1), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(publisher.lastError().isEmpty(), 10000);
        QVERIFY(stopAndWait(publisher));
    }

    // A broker that takes the messages but whose completions (QoS 2's PUBCOMP) never arrive: the
    // subscriber gets every sample, yet nothing counts as delivered, and the stop, once its wait for
    // the broker has run out, says how many messages were left unacknowledged.
    void uncompletedMessagesAreNotCounted()
    {
        constexpr int kPubcomp = 7;
        MqttBroker broker;
        MqttSubscriber subscriber;
        QVERIFY(broker.start() && subscriber.subscribe(broker.port()));
        auto completions = std::make_shared<PacketFilter>([](int type) { return type != kPubcomp; });
        PortRelay relay(completions);
        const quint16 publisherPort = freePort();
        QVERIFY(publisherPort != 0);
        QVERIFY(relay.open(publisherPort, broker.port()));
        setBroker(QStringLiteral("127.0.0.1:%1").arg(publisherPort));
        // The stop waits its grace for the acknowledgements that never come (a few seconds, once).

        Measurement measurement(nullptr, kMeasurementId);
        Track *ecg1 = measurement.addTrackForDevice(kShirt, Track::CC_ECG_CHANNEL_1, 0);
        QVERIFY(ecg1);
        // More than one message holds.
        for (quint32 n = 0; n < 6000; ++n)
            ecg1->addScalarSample(n, 0.5 * n);

        LiveStreamPublisher publisher;
        publisher.setCurrentMeasurement(&measurement);
        QVERIFY(publisher.startStream());
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.received().value(topicOf(kShirt, Track::CC_ECG_CHANNEL_1)),
                                  samplesOf(ecg1), 20000);
        const int sent = subscriber.messages();
        QVERIFY(sent >= 2);
        // The broker completed every message; none of the completions got through.
        QTRY_COMPARE_WITH_TIMEOUT(completions->dropped(), sent, 10000);
        QVERIFY(publisher.isConnected());
        QCOMPARE(publisher.acknowledgedMessages(), quint64(0));

        QVERIFY(stopAndWait(publisher));
        QCOMPARE(publisher.acknowledgedMessages(), quint64(0));
        QVERIFY2(publisher.lastError().startsWith(
                     QStringLiteral("%1 messages were not acknowledged by the MQTT broker").arg(sent)),
                 qPrintable(publisher.lastError()));
        QCOMPARE(subscriber.messages(), sent);
    }

    // A backlog larger than the broker takes in one message (it would acknowledge and drop it)
    // arrives whole: every message counted as acknowledged was delivered.
    void backlogArrivesThroughSizeLimit()
    {
        MqttBroker broker;
        broker.addConfig("message_size_limit 100000\n");
        MqttSubscriber subscriber;
        QVERIFY(startBroker(broker, subscriber));

        Measurement measurement(nullptr, kMeasurementId);
        Track *ecg1 = measurement.addTrackForDevice(kShirt, Track::CC_ECG_CHANNEL_1, 0);
        for (quint32 n = 0; n < 20000; ++n)
            ecg1->addScalarSample(n, std::cos(n * 0.003) - n * 1e-6);

        LiveStreamPublisher publisher;
        publisher.setCurrentMeasurement(&measurement);
        QVERIFY(publisher.startStream());
        QTRY_COMPARE_WITH_TIMEOUT(
            subscriber.received().value(topicOf(kShirt, Track::CC_ECG_CHANNEL_1)).size(), 20000, 20000);
        QVERIFY(stopAndWait(publisher));
        QVERIFY2(publisher.lastError().isEmpty(), qPrintable(publisher.lastError()));
        QCOMPARE(subscriber.received().value(topicOf(kShirt, Track::CC_ECG_CHANNEL_1)), samplesOf(ecg1));
        QVERIFY2(subscriber.faults().isEmpty(), qPrintable(subscriber.faults().join('\n')));
        QCOMPARE(publisher.acknowledgedMessages(), quint64(subscriber.messages()));
    }

    // The connection breaks just before the n-th message goes to the library (the library then
    // queues it and answers "no connection"): after the reconnect every sample arrives once.
    void outageGivesNoRepeatAndNoGap_data()
    {
        QTest::addColumn<int>("breakAt");
        QTest::newRow("first message") << 0;
        QTest::newRow("second message") << 1;
        QTest::newRow("last of the backlog") << 3;
        QTest::newRow("a later period") << 4;
    }

    void outageGivesNoRepeatAndNoGap()
    {
        QFETCH(int, breakAt);
        MqttBroker broker;
        MqttSubscriber subscriber;
        QVERIFY(startBroker(broker, subscriber));

        Measurement measurement(nullptr, kMeasurementId);
        Track *ecg1 = measurement.addTrackForDevice(kShirt, Track::CC_ECG_CHANNEL_1, 0);
        // Four messages' worth at the start, then more in later periods.
        const quint32 backlog = 4 * 4000;
        for (quint32 n = 0; n < backlog; ++n)
            ecg1->addScalarSample(n, n * 0.5);

        std::atomic<int> calls{0};
        MqttConnection::setPublishHookForTests([&calls, breakAt](MqttConnection &connection) {
            if (calls++ == breakAt)
                connection.breakConnectionForTests(korvanTestTimeout(5000));
        });
        LiveStreamPublisher publisher;
        publisher.setCurrentMeasurement(&measurement);
        QVERIFY(publisher.startStream());
        QTRY_VERIFY_WITH_TIMEOUT(calls.load() >= 4, 20000);
        for (quint32 n = backlog; n < backlog + 500; ++n)
            ecg1->addScalarSample(n, -1.0 * n);
        QTRY_COMPARE_WITH_TIMEOUT(
            subscriber.received().value(topicOf(kShirt, Track::CC_ECG_CHANNEL_1)).size(), int(backlog + 500),
            20000);
        QVERIFY(stopAndWait(publisher));
        MqttConnection::setPublishHookForTests({});
        QVERIFY(calls.load() > breakAt);
        QVERIFY2(publisher.lastError().isEmpty(), qPrintable(publisher.lastError()));
        QCOMPARE(subscriber.received().value(topicOf(kShirt, Track::CC_ECG_CHANNEL_1)), samplesOf(ecg1));
        QVERIFY2(subscriber.faults().isEmpty(), qPrintable(subscriber.faults().join('\n')));
    }

    // A broker that refuses the client: the error names the refusal, not a lost connection.
    void refusingBrokerIsNamed()
    {
        MqttBroker broker;
        broker.setAnonymous(false);
        QVERIFY(broker.start());
        setBroker(broker.address());
        Measurement measurement(nullptr, kMeasurementId);
        Track *ecg1 = measurement.addTrackForDevice(kShirt, Track::CC_ECG_CHANNEL_1, 0);
        ecg1->addScalarSample(0, 1.0);
        LiveStreamPublisher publisher;
        publisher.setCurrentMeasurement(&measurement);
        QVERIFY(publisher.startStream());
        QTRY_VERIFY_WITH_TIMEOUT(!publisher.lastError().isEmpty(), 10000);
        // The broker closes the connection after its refusal; the refusal stays what is shown.
        QTRY_VERIFY_WITH_TIMEOUT(publisher.lastError().contains(QStringLiteral("not authorised")), 10000);
        QVERIFY(!publisher.isConnected());
        QCOMPARE(publisher.acknowledgedMessages(), quint64(0));
        QVERIFY(stopAndWait(publisher));
        QVERIFY(!publisher.lastError().contains(QStringLiteral("lost")));
    }

    // A broker that is away or refuses the client is told in the screens' language, its reason
    // included: no English text of the MQTT library or the system inside the German sentence.
    void brokerFailuresAreToldInGerman_data()
    {
        QTest::addColumn<bool>("brokerRuns");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing listens on the port") << false << "the server refused the connection";
        QTest::newRow("the broker refuses the client")
            << true << "the broker refused this client: not authorised";
    }
    void brokerFailuresAreToldInGerman()
    {
        QFETCH(bool, brokerRuns);
        QFETCH(QString, reason);
        QTranslator translator;
        QVERIFY(translator.load(KorvanHelper::translationFilePath(QStringLiteral("ge"))));
        QCoreApplication::installTranslator(&translator);
        const auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        MqttBroker broker;
        broker.setAnonymous(false);
        if (brokerRuns) {
            QVERIFY(broker.start());
            setBroker(broker.address());
        } else {
            const quint16 closed = freePort();
            QVERIFY(closed != 0);
            setBroker(QStringLiteral("127.0.0.1:%1").arg(closed));
        }
        Measurement measurement(nullptr, kMeasurementId);
        measurement.addTrackForDevice(kShirt, Track::CC_ECG_CHANNEL_1, 0)->addScalarSample(0, 1.0);
        LiveStreamPublisher publisher;
        publisher.setCurrentMeasurement(&measurement);
        QVERIFY(publisher.startStream());
        const QString german = QCoreApplication::translate(
            reason.startsWith(QLatin1String("the server")) ? "NetworkFailures" : "MqttConnection",
            qPrintable(reason));
        QTRY_VERIFY2_WITH_TIMEOUT(publisher.lastError().contains(german), qPrintable(publisher.lastError()),
                                  10000);
        const EnglishTexts english(QStringLiteral(KORVAN_CATALOGUE_DIR "/korvan_ge.ts"));
        QVERIFY(english.messages() > 0);
        QVERIFY2(english.englishIn(publisher.lastError()).isEmpty(),
                 qPrintable(english.englishIn(publisher.lastError())));
        QVERIFY(stopAndWait(publisher));
    }

    // A stretch of a long track whose chunk cannot be read from disk (its file is away) is not
    // passed over: the samples around it go out and the status names the stretch; once the file is
    // back, the stretch follows and the status clears. A stream stopped while it is still away says
    // the stretch was not published.
    void unreadableChunkIsSentOnceReadable_data()
    {
        QTest::addColumn<bool>("fileComesBack");
        QTest::newRow("file comes back") << true;
        QTest::newRow("file stays away") << false;
    }

    void unreadableChunkIsSentOnceReadable()
    {
        QFETCH(bool, fileComesBack);
        MqttBroker broker;
        MqttSubscriber subscriber;
        QVERIFY(startBroker(broker, subscriber));

        Measurement measurement(nullptr, kMeasurementId);
        Track *ecg1 = measurement.addTrackForDevice(kShirt, Track::CC_ECG_CHANNEL_1, 0);
        constexpr quint32 kSamples = 250000;
        std::vector<quint32> numbers(kSamples);
        std::vector<double> values(kSamples);
        for (quint32 n = 0; n < kSamples; ++n) {
            numbers[n] = n;
            values[n] = std::sin(n * 0.001) + n * 1e-7;
        }
        ecg1->addScalarSamples(numbers.data(), values.data(), int(kSamples));
        QVERIFY(ecg1->saveAndReleaseAll());
        ecg1->releaseIdleChunks(0, 0, [] { return true; });
        const QList<TrackChunk *> chunks = ecg1->getTrackChunks();
        QVERIFY(chunks.size() >= 3);
        QCOMPARE(ecg1->getLoadedTrackChunks().size(), 0);
        const quint32 awayFirst = chunks.at(1)->getMinSample();
        const quint32 awayLast = chunks.at(1)->getMaxSample();
        const QString file = chunks.at(1)->getAbsoluteFileName();
        const QString away = file + QStringLiteral(".away");
        QVERIFY(QFile::rename(file, away));
        auto restore = qScopeGuard([&] {
            if (QFileInfo::exists(away))
                QFile::rename(away, file);
        });
        // What the subscriber must get while the file is away: every sample outside the stretch.
        MqttSubscriber::Samples around;
        for (quint32 n = 0; n < kSamples; ++n) {
            if (n < awayFirst || n > awayLast)
                around.insert(n, values[n]);
        }
        const QString stretch = QStringLiteral("samples %1 to %2 of track %3")
                                    .arg(awayFirst)
                                    .arg(awayLast)
                                    .arg(int(Track::CC_ECG_CHANNEL_1));

        LiveStreamPublisher publisher;
        publisher.setCurrentMeasurement(&measurement);
        QVERIFY(publisher.startStream());
        const QByteArray topic = topicOf(kShirt, Track::CC_ECG_CHANNEL_1);
        QTRY_COMPARE_WITH_TIMEOUT(subscriber.received().value(topic), around, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(publisher.lastError().contains(stretch), 10000);
        QVERIFY2(publisher.lastError().contains(QStringLiteral("as soon as they can be read")),
                 qPrintable(publisher.lastError()));

        if (fileComesBack) {
            QVERIFY(QFile::rename(away, file));
            QTRY_COMPARE_WITH_TIMEOUT(subscriber.received().value(topic).size(), int(kSamples), 20000);
            QCOMPARE(subscriber.received().value(topic), samplesOf(ecg1));
            QTRY_VERIFY_WITH_TIMEOUT(publisher.lastError().isEmpty(), 10000);
            QVERIFY(stopAndWait(publisher));
            QVERIFY2(publisher.lastError().isEmpty(), qPrintable(publisher.lastError()));
        } else {
            QVERIFY(stopAndWait(publisher));
            QVERIFY2(publisher.lastError().contains(stretch) &&
                         publisher.lastError().contains(QStringLiteral("were not published")),
                     qPrintable(publisher.lastError()));
            QCOMPARE(subscriber.received().value(topic), around);
        }
        QVERIFY2(subscriber.faults().isEmpty(), qPrintable(subscriber.faults().join('\n')));
    }

    void brokerAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("expectedHost");
        QTest::addColumn<int>("expectedPort");
        QTest::newRow("host only") << "broker.local" << true << "broker.local" << 1883;
        QTest::newRow("host and port") << " 127.0.0.1:1884 " << true << "127.0.0.1" << 1884;
        QTest::newRow("v6 in brackets") << "[::1]:1885" << true << "::1" << 1885;
        QTest::newRow("v6 without port") << "[::1]" << true << "::1" << 1883;
        QTest::newRow("v6 bare") << "::1" << false << "" << 0;
        QTest::newRow("port 0") << "host:0" << false << "" << 0;
        QTest::newRow("port too big") << "host:65536" << false << "" << 0;
        QTest::newRow("empty port") << "host:" << false << "" << 0;
        QTest::newRow("no host") << ":1883" << false << "" << 0;
        QTest::newRow("url") << "mqtt://host" << false << "" << 0;
        QTest::newRow("empty") << "" << false << "" << 0;
    }

    void brokerAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, expectedHost);
        QFETCH(int, expectedPort);
        QString host, error;
        int port = 0;
        QCOMPARE(MqttConnection::parseAddress(text, &host, &port, &error), valid);
        if (valid) {
            QCOMPARE(host, expectedHost);
            QCOMPARE(port, expectedPort);
        } else {
            QVERIFY(!error.isEmpty());
        }
    }
};

KORVAN_TEST_MAIN(TestLivePublisher)

#include "e2e_livepublisher.moc"
