// The gates between a device's live parser and its tracks: a parser still holding the sink of a gate
// that was replaced (the stream started afresh) or closed (the stream stopped) stores nothing more,
// while the sink of the device's current gate stores into the track.
#include "livesinkgate.h"
#include "measurement.h"
#include "testenvironment.h"
#include "track.h"

#include <QtTest>

#include <memory>

namespace {

constexpr quint64 kMeasurementId = 0x6A7E000000000001ULL;
constexpr quint64 kDevice = 0xD7;

// One sample of 2 bytes, big-endian counts of 1/2048 (0x0800 is 1.0).
void storeOne(SampleSink &sink, quint32 number, const QByteArray &bytes)
{
    const int offset = 0;
    sink.storeSamples(bytes, 2, &number, &offset, 1);
}

QList<quint32> storedNumbers(Track *track)
{
    return track->getScalarSamplePairs(0, 0xFFFFFFFFu).first;
}

} // namespace

class TestLiveSinkGate : public QObject
{
    Q_OBJECT

private slots:
    void anEndedGateStoresNothing_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("opened again for a new stream") << "reopen";
        QTest::newRow("the device's gate closed") << "close";
        QTest::newRow("every gate closed") << "closeAll";
    }

    void anEndedGateStoresNothing()
    {
        QFETCH(QString, end);
        Measurement measurement(nullptr, kMeasurementId);
        Track *track = measurement.addTrackForDevice(kDevice, Track::MPU9250_ACC_X_RAW, 0);
        QVERIFY(track);
        track->setTrackWidth(2);
        track->setConfigIndex(Track::MODE_LOSPEED_HIRANGE);

        LiveSinkGates gates;
        std::shared_ptr<LiveSinkGate> first;
        gates.open(kDevice, 1, measurement.leaseTracks(kDevice),
                   [&first](const std::shared_ptr<LiveSinkGate> &gate) { first = gate; });
        QVERIFY(first);
        const std::unique_ptr<SampleSink> firstSink = LiveSinkGate::guard(first, track);
        storeOne(*firstSink, 1, QByteArray::fromHex("0800"));
        QCOMPARE(storedNumbers(track), QList<quint32>{1});

        std::shared_ptr<LiveSinkGate> second;
        if (end == "reopen") {
            gates.open(kDevice, 2, measurement.leaseTracks(kDevice),
                       [&second](const std::shared_ptr<LiveSinkGate> &gate) { second = gate; });
            QVERIFY(second && second != first);
            QCOMPARE(gates.streamOf(kDevice), quint64(2));
        } else if (end == "close") {
            QCOMPARE(gates.close(kDevice), quint64(1));
            QCOMPARE(gates.streamOf(kDevice), quint64(0));
        } else {
            gates.closeAll();
            QCOMPARE(gates.streamOf(kDevice), quint64(0));
        }

        // The parser of the ended stream still has its sink: what it hands in goes nowhere.
        storeOne(*firstSink, 2, QByteArray::fromHex("1000"));
        QCOMPARE(storedNumbers(track), QList<quint32>{1});

        if (second) {
            const std::unique_ptr<SampleSink> secondSink = LiveSinkGate::guard(second, track);
            storeOne(*secondSink, 3, QByteArray::fromHex("f800"));
            const auto pairs = track->getScalarSamplePairs(0, 0xFFFFFFFFu);
            QCOMPARE(pairs.first, (QList<quint32>{1, 3}));
            QCOMPARE(pairs.second, (QList<double>{1.0, -1.0}));
            gates.closeAll();
        }
    }
};

KORVAN_TEST_MAIN(TestLiveSinkGate)

#include "tst_livesinkgate.moc"
