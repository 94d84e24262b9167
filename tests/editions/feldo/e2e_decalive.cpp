// Live mode of the team-sport edition: a simulated tag streams a player's positions and a simulated
// anchor its reception statistics into a measurement; the live feed reports the tag's newest position
// (which moves) and the anchor's newest statistics, each equal to what the simulator computed for
// that sample from its seed.
#include "ptysetuprig.h"
#include "uploadrig.h"

#include "decalivefeed.h"
#include "edition.h"
#include "korvanhelper.h"
#include "livecontroller.h"
#include "pitchwalk.h"
#include "testenvironment.h"
#include "timescale.h"
#include "track.h"
#include "tracklist.h"
#include "utils.h"

#include <QSet>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The record bytes of a track read back as the device wrote them: big-endian 16-bit fields, signed
// or not, times a scale.
QList<double> fields(const QByteArray &bytes, const QVector<bool> &isSigned, const QVector<double> &scale)
{
    QList<double> out;
    for (int i = 0; i + 1 < bytes.size() && out.size() < isSigned.size(); i += 2) {
        const quint16 raw = quint16(uchar(bytes[i]) << 8 | uchar(bytes[i + 1]));
        const int k = out.size();
        out << (isSigned[k] ? double(qint16(raw)) : double(raw)) * scale[k];
    }
    return out;
}

QList<double> walkPosition(quint64 seed, quint32 sample, quint16 frequency)
{
    return fields(devsim::PitchWalk::positionBytes(seed, sample, frequency), {true, true, true}, {1, 1, 1});
}

QList<double> walkStats(quint64 seed, quint32 sample)
{
    return fields(devsim::PitchWalk::statsBytes(seed, sample), {true, true, false, false},
                  {0.01, 0.01, 1, 1});
}

bool near(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > 1e-6)
            return false;
    return true;
}

} // namespace

class TestDecaLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Edition::setCurrent(Edition::fromIndex(Edition::Feldo));
        TimeScale::setFactor(0.01);
        qRegisterMetaType<QVector<double>>();
    }

    void positionsAndStatisticsFollowTheStream()
    {
        PtySetupRig rig({"190611120000", "190611120000"});
        QVERIFY(rig.connect());
        const quint64 tag = rig.serial(0);
        const quint64 anchor = rig.serial(1);
        constexpr quint16 frequency = 64;
        for (int i = 0; i < 2; ++i) {
            devsim::SimDeviceState &state = rig.devices[i]->mutableState();
            state.baseFrequency = frequency;
            rig.recorder(i)->setStreamTickMs(5);
        }
        rig.devices[0]->mutableState().tracks = {{tag, Track::DW1000_3DPOSITION, 6, 1, 0}};
        rig.devices[1]->mutableState().tracks = {{anchor, Track::DW1000_DECA_STATS, 8, 1, 0}};
        // A measurement of this edition (the controller lists no other).
        auto *measurement = new Measurement(nullptr, 0x11FE0000000000D1ULL);
        measurement->setMeasurementType(KorvanApp::FELDO);
        measurement->addDevice(tag);
        measurement->addDevice(anchor);
        measurement->saveToDisk();
        rig.measurements.addMeasurementOnHostToList(measurement);
        QCOMPARE(rig.measurements.getMeasurement(measurement->getId()), measurement);

        LiveController live(rig.registry.get(), &rig.measurements);
        DecaLiveFeed feed;
        QSignalSpy locations(&feed, &DecaLiveFeed::playerLocation);
        QSignalSpy stats(&feed, &DecaLiveFeed::anchorStats);
        // Nothing streamed yet: nothing to report.
        feed.start(measurement);
        QVERIFY(feed.isRunning());
        feed.poll();
        QVERIFY(locations.isEmpty() && stats.isEmpty());

        live.startLiveStream(measurement);
        // The marker moves: at least three different whole-metre positions arrive.
        const auto distinct = [&locations] {
            QSet<QString> seen;
            for (const QList<QVariant> &args : qAsConst(locations))
                seen << QStringLiteral("%1,%2,%3")
                            .arg(args[1].toDouble())
                            .arg(args[2].toDouble())
                            .arg(args[3].toDouble());
            return seen.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(distinct() >= 3 && !stats.isEmpty(), korvanTestTimeout(30000));
        live.stopLiveStream();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.recorder(0)->isStreaming() && !rig.recorder(1)->isStreaming(),
                                 korvanTestTimeout(10000));
        QVERIFY(rig.drained());
        feed.stop();
        QVERIFY(!feed.isRunning());

        // Every reported position is one the walk took at a streamed sample, on the pitch.
        const quint64 tagSeed = rig.recorder(0)->currentSpec().seed;
        const quint64 anchorSeed = rig.recorder(1)->currentSpec().seed;
        Track *positions = measurement->findTrackList(tag)->getTrack(Track::DW1000_3DPOSITION, false);
        Track *anchorTrack = measurement->findTrackList(anchor)->getTrack(Track::DW1000_DECA_STATS, false);
        QVERIFY(positions && anchorTrack);
        const quint32 lastPosition = positions->getMaxSampleNumber();
        const quint32 lastStats = anchorTrack->getMaxSampleNumber();
        QSet<QString> walked;
        for (quint32 n = 0; n <= lastPosition; ++n) {
            const QList<double> p = walkPosition(tagSeed, n, frequency);
            walked << QStringLiteral("%1,%2,%3").arg(p[0]).arg(p[1]).arg(p[2]);
        }
        for (const QList<QVariant> &args : qAsConst(locations)) {
            QCOMPARE(args[0].toString(), idToHexString(tag));
            const double x = args[1].toDouble(), y = args[2].toDouble(), z = args[3].toDouble();
            QVERIFY2(walked.contains(QStringLiteral("%1,%2,%3").arg(x).arg(y).arg(z)),
                     qPrintable(QStringLiteral("%1 %2 %3").arg(x).arg(y).arg(z)));
            QVERIFY(x >= 0 && x <= devsim::PitchWalk::PitchWidth && y >= 0 &&
                    y <= devsim::PitchWalk::PitchHeight);
        }
        for (const QList<QVariant> &args : qAsConst(stats))
            QCOMPARE(args[0].toULongLong(), anchor);

        // A new feed on the stopped measurement reports the newest samples exactly, once.
        DecaLiveFeed again;
        QSignalSpy lastLocation(&again, &DecaLiveFeed::playerLocation);
        QSignalSpy lastStatsSpy(&again, &DecaLiveFeed::anchorStats);
        again.start(measurement);
        again.poll();
        again.poll();
        QCOMPARE(lastLocation.size(), 1);
        QCOMPARE(lastStatsSpy.size(), 1);
        const QList<double> expected = walkPosition(tagSeed, lastPosition, frequency);
        QVERIFY(near(
            {lastLocation[0][1].toDouble(), lastLocation[0][2].toDouble(), lastLocation[0][3].toDouble()},
            expected));
        const QVector<double> got = lastStatsSpy[0][1].value<QVector<double>>();
        const QList<double> expectedStats = walkStats(anchorSeed, lastStats);
        QVERIFY2(near(got.toList(), expectedStats),
                 qPrintable(QStringLiteral("%1 %2").arg(got.size()).arg(expectedStats.size())));
        // The statistics are plausible receptions: powers in dBm below zero, a tag id heard.
        QVERIFY(got[0] < 0 && got[1] < got[0] && got[3] >= 1);
        again.stop();
        measurement->unloadAllData();
    }
};

KORVAN_TEST_MAIN(TestDecaLive)
#include "e2e_decalive.moc"
