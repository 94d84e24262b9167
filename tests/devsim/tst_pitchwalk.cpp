// The simulator's player on the pitch: positions stay on the pitch at a runner's speed, cover more
// than a spot, are drawn from the seed alone, and a tag's recording stores them as the catalogue's
// position track does (whole metres, big-endian); an anchor's statistics stay in a receiver's range.
#include "flashimage.h"
#include "pitchwalk.h"
#include "recordingwriter.h"
#include "testenvironment.h"

#include <QtTest>

#include <cmath>

using namespace devsim;

namespace {

qint16 signedAt(const QByteArray &bytes, int offset)
{
    return qint16(quint16(readBigEndian(bytes, offset, 2)));
}

} // namespace

class TestPitchWalk : public QObject
{
    Q_OBJECT
private slots:
    // Ten minutes at 10 Hz for a handful of players: on the pitch, at most a sprint between two
    // samples, and each player ranges over a good part of it.
    void staysOnThePitchAtARunnersSpeed()
    {
        for (quint64 seed : {1ULL, 2ULL, 0xDECA0001ULL, 0xFFFFFFFFFFFFFFFFULL}) {
            double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9, fastest = 0;
            PitchWalk::Position last = PitchWalk::position(seed, 0.0);
            for (int i = 1; i <= 6000; ++i) {
                const PitchWalk::Position p = PitchWalk::position(seed, i / 10.0);
                QVERIFY2(p.x >= 1.0 && p.x <= PitchWalk::PitchWidth - 1.0, qPrintable(QString::number(p.x)));
                QVERIFY2(p.y >= 1.0 && p.y <= PitchWalk::PitchHeight - 1.0, qPrintable(QString::number(p.y)));
                QCOMPARE(p.z, PitchWalk::ShinHeight);
                fastest = qMax(fastest, std::hypot(p.x - last.x, p.y - last.y) * 10.0);
                minX = qMin(minX, p.x);
                maxX = qMax(maxX, p.x);
                minY = qMin(minY, p.y);
                maxY = qMax(maxY, p.y);
                last = p;
            }
            QVERIFY2(fastest < 8.0, qPrintable(QString::number(fastest)));
            QVERIFY2(fastest > 1.0, qPrintable(QString::number(fastest)));
            QVERIFY2(maxX - minX > 20.0 && maxY - minY > 12.0,
                     qPrintable(QStringLiteral("%1..%2 x %3..%4").arg(minX).arg(maxX).arg(minY).arg(maxY)));
        }
    }

    void seedAloneDecides()
    {
        const PitchWalk::Position a = PitchWalk::position(42, 123.4);
        const PitchWalk::Position b = PitchWalk::position(42, 123.4);
        QCOMPARE(a.x, b.x);
        QCOMPARE(a.y, b.y);
        const PitchWalk::Position other = PitchWalk::position(43, 123.4);
        QVERIFY(a.x != other.x || a.y != other.y);
        // Sample numbers count base-frequency ticks.
        const PitchWalk::Position bySample = PitchWalk::position(42, 12340, 100);
        QCOMPARE(bySample.x, a.x);
        QCOMPARE(bySample.y, a.y);
    }

    // A tag's recording of the position track holds the walk rounded to metres at each recorded
    // sample; an anchor's statistics record holds powers in 0.01 dBm.
    void recordsHoldTheWalk()
    {
        RecordingSpec spec;
        spec.seed = 0x1234;
        spec.baseFrequency = 100;
        spec.tracks = {
            {0x113, 6, 1, 0}, {PitchWalk::PositionTrack, 6, 10, 0}, {PitchWalk::StatsTrack, 8, 10, 0}};
        for (quint32 n : {0u, 10u, 990u, 123450u}) {
            const QByteArray record = RecordingWriter::recordBytes(spec, n);
            // flags(2) flags CRC(2) sample number(4), accelerometer(6), position(6), statistics(8), CRC(2)
            QCOMPARE(record.size(), 8 + 6 + 6 + 8 + 2);
            const QByteArray position = record.mid(14, 6);
            const PitchWalk::Position p = PitchWalk::position(spec.seed, n, spec.baseFrequency);
            QCOMPARE(int(signedAt(position, 0)), int(std::lround(p.x)));
            QCOMPARE(int(signedAt(position, 2)), int(std::lround(p.y)));
            QCOMPARE(int(signedAt(position, 4)), 0);
            const QByteArray stats = record.mid(20, 8);
            const PitchWalk::AnchorStats s = PitchWalk::anchorStats(spec.seed, n);
            QCOMPARE(int(signedAt(stats, 0)), int(std::lround(s.rxPower * 100)));
            QVERIFY(s.rxPower <= -78.0 && s.rxPower > -93.0);
            QVERIFY(s.firstPathPower < s.rxPower);
            QCOMPARE(int(signedAt(stats, 2)), int(std::lround(s.firstPathPower * 100)));
            QCOMPARE(quint16(readBigEndian(stats, 6, 2)), s.tagId);
            QVERIFY(s.tagId >= 1 && s.tagId <= PitchWalk::TagsHeard);
        }
        // A width the firmware does not use for these tracks stays seeded noise.
        QVERIFY(PitchWalk::bytes(1, PitchWalk::PositionTrack, 0, 100, 4).isEmpty());
        QVERIFY(PitchWalk::bytes(1, 0x113, 0, 100, 6).isEmpty());
    }
};

KORVAN_TEST_MAIN(TestPitchWalk)

#include "tst_pitchwalk.moc"
