// The simulator's runner: a foot sensor of the running edition writes a ground contact once, in the
// record where it ends, with a length a runner's foot has and the record's own sample number as
// where it lies, about one per stride; other tracks keep their records at every sample.
#include "flashimage.h"
#include "recordingwriter.h"
#include "testenvironment.h"
#include "testlog.h"

#include <QtTest>

using namespace devsim;

class TestSimRunner : public QObject
{
    Q_OBJECT
private slots:
    void contactsOncePerStrideWithARunnersLength_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<quint16>("baseFrequency");
        QTest::newRow("left foot") << quint64(0x7E57000000000101ULL ^ 0xA1) << quint16(1000);
        QTest::newRow("right foot") << quint64(0x7E57000000000101ULL ^ 0xA2) << quint16(1000);
        QTest::newRow("all bits") << quint64(0xFFFFFFFFFFFFFFFFULL) << quint16(1000);
        QTest::newRow("500 Hz") << quint64(3) << quint16(500);
    }
    void contactsOncePerStrideWithARunnersLength()
    {
        QFETCH(quint64, seed);
        QFETCH(quint16, baseFrequency);
        // Contact time (ms), where it lies (sample number), and the accelerometer beside them.
        RecordingSpec spec;
        spec.baseFrequency = baseFrequency;
        spec.seed = seed;
        spec.tracks = {{0x8014, 2, 1, 0}, {0x8016, 4, 1, 0}, {0x110, 2, 1, 0}};
        const quint32 seconds = 30;
        QList<quint32> ends;
        for (quint32 n = 0; n < seconds * baseFrequency; ++n) {
            // Flags, their CRC, the sample number, then the samples in track order.
            const QByteArray record = RecordingWriter::recordBytes(spec, n);
            const quint16 flags = quint16(readBigEndian(record, 0, 2));
            KORVAN_VERIFY2(flags & 0x4, qPrintable(QStringLiteral("no accelerometer at %1").arg(n)));
            KORVAN_VERIFY2((flags & 0x3) == 0 || (flags & 0x3) == 0x3,
                           qPrintable(QStringLiteral("a contact's time without its place at %1").arg(n)));
            if (!(flags & 0x1))
                continue;
            QCOMPARE(quint32(readBigEndian(record, 4, 4)), n);
            const qint16 ms = qint16(quint16(readBigEndian(record, 8, 2)));
            KORVAN_VERIFY2(ms >= 200 && ms <= 240,
                           qPrintable(QStringLiteral("a contact of %1 ms at %2").arg(ms).arg(n)));
            QCOMPARE(quint32(readBigEndian(record, 10, 4)), n);
            ends << n;
        }
        // A stride of 700 ms, give or take the difference of two contacts' lengths (40 ms).
        const double perMs = baseFrequency / 1000.0;
        QVERIFY2(ends.size() >= int(seconds * 1000 / 700) - 1 && ends.size() <= int(seconds * 1000 / 700) + 1,
                 qPrintable(QString::number(ends.size())));
        for (int i = 1; i < ends.size(); ++i) {
            const double apartMs = (ends.at(i) - ends.at(i - 1)) / perMs;
            KORVAN_VERIFY2(
                apartMs >= 660 && apartMs <= 740,
                qPrintable(QStringLiteral("contacts %1 ms apart at %2").arg(apartMs).arg(ends.at(i))));
        }
    }

    // Two sensors whose serials differ in parity (the recording's seed is serial ^ measurement id)
    // take turns: one contact of the other foot ends between any two of this one's.
    void feetTakeTurns()
    {
        const QVector<RecordedTrack> tracks{{0x8014, 2, 1, 0}, {0x8016, 4, 1, 0}};
        const quint64 measurementId = 0x7E57000000000101ULL;
        QList<quint32> ends[2];
        for (int foot = 0; foot < 2; ++foot) {
            for (quint32 n = 0; n < 20000; ++n) {
                RecordingSpec spec;
                spec.baseFrequency = 1000;
                spec.tracks = tracks;
                spec.seed = measurementId ^ (0xA1 + foot);
                // With no contact the record holds flags, CRC, sample number and record CRC only.
                if (RecordingWriter::recordBytes(spec, n).size() > 10)
                    ends[foot] << n;
            }
        }
        QVERIFY(ends[0].size() > 20 && ends[1].size() > 20);
        for (int i = 1; i < ends[0].size(); ++i) {
            int between = 0;
            for (quint32 other : ends[1])
                between += other > ends[0].at(i - 1) && other < ends[0].at(i);
            KORVAN_VERIFY2(between == 1,
                           qPrintable(QStringLiteral("%1 contacts of the other foot between %2 and %3")
                                          .arg(between)
                                          .arg(ends[0].at(i - 1))
                                          .arg(ends[0].at(i))));
        }
    }
};

KORVAN_TEST_MAIN(TestSimRunner)
#include "tst_simrunner.moc"
