// What the simulated hip sensor records from its heart-rate belt and its barometer over an hour, as
// a wearer's body and the air give it: one heart rate and one beat interval per beat, in a
// physiological range and consistent with each other and with the time between the beats' records;
// pressure of an altitude a march reaches, moving slowly; a body-worn sensor's temperature. The
// records read back from the pages as the host would read them, and a page made on its own holds
// the same records as one made in a run.
#include "flashimage.h"
#include "recordingwriter.h"
#include "testenvironment.h"

#include <QtTest>

#include <cmath>

using namespace devsim;

namespace {

constexpr quint16 kBaseFrequency = 64;
constexpr quint32 kSeconds = 3600;

// The hip's set-up with a belt and the air pressure: counts and steps, the belt's two tracks
// announced with down-sampling 0, pressure and temperature every 2 s.
RecordingSpec hipHour(quint64 seed)
{
    RecordingSpec spec;
    spec.measurementId = 0x4B1B000000000001ULL;
    spec.baseFrequency = kBaseFrequency;
    spec.seed = seed;
    spec.sampleCount = kSeconds * kBaseFrequency;
    spec.tracks = {{0x80CA, 2, 1, 0}, {0x80CD, 2, 1, 0},  {0x610, 2, 0, 0},
                   {0x611, 2, 0, 0},  {0x210, 4, 128, 0}, {0x211, 2, 128, 0}};
    return spec;
}

qint64 signedValue(const QByteArray &bytes, int offset, int width)
{
    const quint64 raw = readBigEndian(bytes, offset, width);
    const quint64 sign = quint64(1) << (8 * width - 1);
    return qint64(raw ^ sign) - qint64(sign);
}

// The samples of a track read from a recording's pages: the records as they stand, each found by
// its flags and the widths of the recorded tracks.
struct Samples
{
    QMap<quint32, qint64> byTrack[6];
};

Samples readPages(const RecordingSpec &spec, const RecordingLayout &layout)
{
    Samples out;
    for (int page = 0; page < layout.info.dataPages; ++page) {
        const QByteArray bytes = RecordingWriter::dataPage(spec, layout, page);
        int p = 0;
        while (p + 8 <= bytes.size()) {
            const quint16 flags = quint16(readBigEndian(bytes, p, 2));
            if (flags == 0xFFFF || flags == 0)
                break;
            const quint32 sampleNumber = quint32(readBigEndian(bytes, p + 4, 4));
            p += 8;
            for (int slot = 0; slot < spec.tracks.size(); ++slot) {
                if (!(flags & (1u << slot)))
                    continue;
                const int width = spec.tracks[slot].width;
                out.byTrack[slot][sampleNumber] =
                    spec.tracks[slot].trackId >= 0x210 && spec.tracks[slot].trackId <= 0x212
                        ? signedValue(bytes, p, width)
                        : qint64(readBigEndian(bytes, p, width));
                p += width;
            }
            p += spec.recordCrc ? 2 : 0;
        }
    }
    return out;
}

} // namespace

class TestSimHipSensors : public QObject
{
    Q_OBJECT

    // One hour per seed, read once.
    QMap<quint64, Samples> m_hours;
    const Samples &hour(quint64 seed)
    {
        if (!m_hours.contains(seed)) {
            const RecordingSpec spec = hipHour(seed);
            m_hours.insert(seed, readPages(spec, RecordingWriter::layout(FlashImage::packed(256), spec)));
        }
        return m_hours[seed];
    }

private slots:
    void seeds_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::newRow("hip 1") << quint64(0x0D5A00000101ULL ^ 0x5a3b1e0000000001ULL);
        QTest::newRow("hip 2") << quint64(0x0D5A00000201ULL ^ 0x4e0a000000000001ULL);
    }

    // About one heart rate and one beat interval per beat, never more than one record apart; a
    // heart rate of 50 to 190 bpm that is the beat interval's; beats whose records lie the interval
    // apart (to the sample); a rate that changes over the hour as a walk does, not a constant.
    void beltWritesOneSamplePerBeat_data() { seeds_data(); }
    void beltWritesOneSamplePerBeat()
    {
        QFETCH(quint64, seed);
        const Samples &samples = hour(seed);
        const QMap<quint32, qint64> &rates = samples.byTrack[2];
        const QMap<quint32, qint64> &intervals = samples.byTrack[3];
        QCOMPARE(rates.keys(), intervals.keys());
        const int beats = rates.size();
        QVERIFY2(beats >= int(kSeconds * 50 / 60) && beats <= int(kSeconds * 190 / 60),
                 qPrintable(QString::number(beats)));
        qint64 lowest = 1000, highest = 0;
        quint32 previous = 0;
        bool first = true;
        int far = 0;
        for (auto it = rates.cbegin(); it != rates.cend(); ++it) {
            const qint64 bpm = it.value();
            const qint64 rr = intervals.value(it.key());
            lowest = qMin(lowest, bpm);
            highest = qMax(highest, bpm);
            if (bpm < 50 || bpm > 190 || std::abs(double(bpm) - 60000.0 / double(rr)) > 0.5 + 1e-9)
                QFAIL(qPrintable(QStringLiteral("at %1: %2 bpm, %3 ms").arg(it.key()).arg(bpm).arg(rr)));
            // The belt measures the interval finer than the sensor's samples: the records lie the
            // interval apart, give or take a sample.
            const double apartMs = double(it.key() - previous) * 1000.0 / kBaseFrequency;
            if (!first && std::abs(apartMs - double(rr)) > 1000.0 / kBaseFrequency + 1.0)
                ++far;
            previous = it.key();
            first = false;
        }
        QCOMPARE(far, 0);
        QVERIFY2(highest - lowest >= 10, qPrintable(QStringLiteral("%1 to %2").arg(lowest).arg(highest)));
    }

    // Pressure of 200 to 300 m above the sea, 950 to 1030 mbar, every 2 s, moving by no more than a
    // march and the sensor's noise between samples; the temperature of a sensor on the body.
    void barometerWritesAMarchsAir_data() { seeds_data(); }
    void barometerWritesAMarchsAir()
    {
        QFETCH(quint64, seed);
        const Samples &samples = hour(seed);
        const QMap<quint32, qint64> &pressure = samples.byTrack[4];
        const QMap<quint32, qint64> &temperature = samples.byTrack[5];
        QCOMPARE(pressure.size(), int(kSeconds / 2));
        QCOMPARE(temperature.keys(), pressure.keys());
        qint64 before = pressure.first();
        qint64 lowest = before, highest = before;
        for (auto it = pressure.cbegin(); it != pressure.cend(); ++it) {
            const double mbar = double(it.value()) / 100.0;
            const double celsius = double(temperature.value(it.key())) / 100.0;
            if (mbar < 950 || mbar > 1030 || celsius < 25 || celsius > 38 ||
                std::abs(it.value() - before) > 15)
                QFAIL(qPrintable(QStringLiteral("at %1: %2 mbar (%3 before), %4 C")
                                     .arg(it.key())
                                     .arg(mbar)
                                     .arg(double(before) / 100.0)
                                     .arg(celsius)));
            before = it.value();
            lowest = qMin(lowest, it.value());
            highest = qMax(highest, it.value());
        }
        // The altitude changes over the hour: the pressure is not one value with noise.
        QVERIFY2(highest - lowest > 50, qPrintable(QStringLiteral("%1 to %2").arg(lowest).arg(highest)));
    }

    // A page is made when it is read: made alone, or a record made alone, it holds the same bytes
    // as in a run over the recording, and the same seed always gives the same hour.
    void pagesMadeAloneMatchARun()
    {
        const quint64 seed = 0x0D5A00000101ULL ^ 0x5a3b1e0000000001ULL;
        const RecordingSpec spec = hipHour(seed);
        const RecordingLayout layout = RecordingWriter::layout(FlashImage::packed(256), spec);
        QVERIFY(layout.info.ok);
        for (int page : {0, 1, layout.info.dataPages / 2, layout.info.dataPages - 1}) {
            QByteArray records;
            for (quint32 n = layout.pageStarts[page]; n < layout.pageStarts[page + 1]; ++n) {
                if (RecordingWriter::flagsAt(spec, n))
                    records += RecordingWriter::recordBytes(spec, n);
            }
            QCOMPARE(RecordingWriter::dataPage(spec, layout, page).left(records.size()), records);
        }
        // The same seed read again gives the same beats; another seed beats otherwise.
        const Samples again = readPages(spec, layout);
        QCOMPARE(again.byTrack[3], hour(seed).byTrack[3]);
        QVERIFY(again.byTrack[3] != hour(0x0D5A00000201ULL ^ 0x4e0a000000000001ULL).byTrack[3]);
    }
};

KORVAN_TEST_MAIN(TestSimHipSensors)
#include "tst_simhipsensors.moc"
