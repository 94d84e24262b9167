// The windowed reader of stored chunk files, on files written by the test's own writer
// (trackfixtures.h): windows of many widths across its read blocks, windows without samples, a
// window that goes back, and files it must not use (short, damaged, of another chunk, out of order),
// for scalar and vector chunks.

#include "testenvironment.h"
#include "trackfixtures.h"

#include "chunkwindowreader.h"

#include <QBuffer>
#include <QtTest>

#include <cmath>
#include <map>
#include <memory>

namespace {

constexpr quint64 kMid = 0x3a1;
constexpr quint64 kSerial = 0x3a2;
constexpr quint16 kTrack = 0x110;
constexpr int kIndex = 4;
// Three read blocks and a part of a fourth.
constexpr quint32 kCount = 3 * ChunkWindowReader::kBlockRecords + 1000;
constexpr quint32 kFirst = 500;
constexpr quint32 kStep = 3;

double valueOf(quint32 n)
{
    return std::cos(n * 0.01) * 50.0 - n % 11;
}

// How the stored numbers follow each other: every kStep-th number; every number (as most tracks
// are stored, where a read block ends where the window does); every number but for a long gap and
// a short one.
enum class Layout
{
    Spaced,
    Dense,
    DenseWithGaps
};

QVector<QPair<quint32, double>> storedSamples(Layout layout = Layout::Spaced)
{
    QVector<QPair<quint32, double>> samples;
    quint32 n = kFirst;
    for (quint32 i = 0; i < kCount; ++i) {
        samples.append({n, valueOf(n)});
        n += layout == Layout::Spaced ? kStep : 1;
        if (layout == Layout::DenseWithGaps && i == 6000)
            n += 20000;
        if (layout == Layout::DenseWithGaps && i == 9000)
            n += 2;
    }
    return samples;
}

fixtures::ChunkHeader headerOf(const QVector<QPair<quint32, double>> &samples)
{
    fixtures::ChunkHeader h;
    h.mid = kMid;
    h.serial = kSerial;
    h.trackId = kTrack;
    h.index = kIndex;
    h.count = samples.size();
    h.lowest = samples.isEmpty() ? 0 : samples.first().first;
    h.highest = samples.isEmpty() ? 0 : samples.last().first;
    return h;
}

ChunkWindowReader::Header expectedOf(const fixtures::ChunkHeader &h)
{
    ChunkWindowReader::Header expected;
    expected.measurementId = h.mid;
    expected.deviceSerial = h.serial;
    expected.trackId = quint16(h.trackId);
    expected.chunkIndex = h.index;
    expected.lowest = h.lowest;
    expected.highest = h.highest;
    expected.count = quint32(h.count);
    expected.kind = h.kind;
    return expected;
}

std::unique_ptr<QIODevice> deviceOf(const QByteArray &bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

using Vectors = QVector<QPair<quint32, QVector<double>>>;

// The same layouts with `columns` values per sample (count samples).
Vectors storedVectors(Layout layout, quint32 columns, quint32 count)
{
    Vectors samples;
    for (const auto &sample : storedSamples(layout).mid(0, int(count))) {
        QVector<double> values;
        for (quint32 c = 0; c < columns; ++c)
            values.append(sample.second * (c + 1) - c);
        samples.append({sample.first, values});
    }
    return samples;
}

fixtures::ChunkHeader headerOf(const Vectors &samples)
{
    fixtures::ChunkHeader h;
    h.mid = kMid;
    h.serial = kSerial;
    h.trackId = kTrack;
    h.index = kIndex;
    h.kind = qint8(SampleVector);
    h.count = samples.size();
    h.lowest = samples.isEmpty() ? 0 : samples.first().first;
    h.highest = samples.isEmpty() ? 0 : samples.last().first;
    return h;
}

// Every stored sample in [from, to], from the samples themselves.
void expectedRange(const QVector<QPair<quint32, double>> &samples, quint32 from, quint32 to,
                   std::vector<quint32> &numbers, std::vector<double> &values)
{
    for (const auto &sample : samples) {
        if (sample.first >= from && sample.first <= to) {
            numbers.push_back(sample.first);
            values.push_back(sample.second);
        }
    }
}

void expectedRange(const Vectors &samples, quint32 from, quint32 to, std::vector<quint32> &numbers,
                   std::vector<double> &values)
{
    for (const auto &sample : samples) {
        if (sample.first >= from && sample.first <= to) {
            numbers.push_back(sample.first);
            values.insert(values.end(), sample.second.cbegin(), sample.second.cend());
        }
    }
}

} // namespace

class TestChunkWindowReader : public QObject
{
    Q_OBJECT

private slots:
    // Windows of many widths (in sample numbers), from below the first sample to past the last,
    // from a file (read with pread) and from a buffer: together they give every sample once, in
    // order, whatever blocks they cut.
    void windowsGiveEverySampleOnce_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<quint32>("width");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<bool>("fromFile");
        for (bool fromFile : {true, false}) {
            const char *device = fromFile ? "file" : "buffer";
            for (quint32 width :
                 {1u, 2u, 3u, 7u, 100u, 4095u * kStep, 4096u * kStep, 4097u * kStep, 0xFFFFFu})
                QTest::addRow("%s, width %u", device, width)
                    << int(Layout::Spaced) << width << 0u << fromFile;
            QTest::addRow("%s, from inside the second block", device)
                << int(Layout::Spaced) << 777u << kFirst + 5000 * kStep + 1 << fromFile;
            QTest::addRow("%s, from the last sample", device)
                << int(Layout::Spaced) << 50u << kFirst + (kCount - 1) * kStep << fromFile;
            for (int layout : {int(Layout::Dense), int(Layout::DenseWithGaps)}) {
                const char *name = layout == int(Layout::Dense) ? "dense" : "gaps";
                for (quint32 width : {5u, 4095u, 4096u, 4097u, 3u * 4096u + 7u})
                    QTest::addRow("%s, %s, width %u", device, name, width)
                        << layout << width << 0u << fromFile;
                QTest::addRow("%s, %s, from inside a block", device, name)
                    << layout << 4096u << kFirst + 3333 << fromFile;
            }
        }
    }

    void windowsGiveEverySampleOnce()
    {
        QFETCH(int, layout);
        QFETCH(quint32, width);
        QFETCH(quint32, start);
        QFETCH(bool, fromFile);
        const auto samples = storedSamples(Layout(layout));
        const fixtures::ChunkHeader h = headerOf(samples);
        ChunkWindowReader reader;
        if (fromFile) {
            const QString path = fixtures::dataPath() + QStringLiteral("window.kqtc");
            QVERIFY(fixtures::writeFile(path, fixtures::chunkBytes(h, samples)));
            QCOMPARE(reader.open(path, expectedOf(h)), ChunkWindowReader::Ok);
        } else {
            QCOMPARE(reader.open(deviceOf(fixtures::chunkBytes(h, samples)), "buffer", expectedOf(h)),
                     ChunkWindowReader::Ok);
        }
        std::vector<quint32> numbers, wantNumbers;
        std::vector<double> values, wantValues;
        const quint32 end = h.highest + 10;
        for (quint32 from = start; from <= end; from += width) {
            const quint32 to = from + width - 1;
            const size_t before = numbers.size();
            QCOMPARE(reader.read(from, to, numbers, values), ChunkWindowReader::Ok);
            expectedRange(samples, from, to, wantNumbers, wantValues);
            if (numbers.size() != wantNumbers.size())
                QFAIL(qPrintable(QStringLiteral("window [%1, %2]: %3 samples, not %4")
                                     .arg(from)
                                     .arg(to)
                                     .arg(numbers.size() - before)
                                     .arg(wantNumbers.size() - before)));
        }
        QVERIFY(numbers == wantNumbers);
        QVERIFY(values == wantValues);
    }

    // A window at or below a number already passed starts over; one above the last sample is empty.
    void windowsGoingBackStartOver()
    {
        const auto samples = storedSamples();
        const fixtures::ChunkHeader h = headerOf(samples);
        ChunkWindowReader reader;
        QCOMPARE(reader.open(deviceOf(fixtures::chunkBytes(h, samples)), "buffer", expectedOf(h)),
                 ChunkWindowReader::Ok);
        const quint32 high = kFirst + 9000 * kStep;
        const quint32 low = kFirst + 10 * kStep;
        for (const auto &window :
             {std::make_pair(high, high + 30), std::make_pair(low, low + 30),
              std::make_pair(low + 31, low + 40), std::make_pair(h.highest + 1, 0xFFFFFFFFu)}) {
            std::vector<quint32> numbers, wantNumbers;
            std::vector<double> values, wantValues;
            QCOMPARE(reader.read(window.first, window.second, numbers, values), ChunkWindowReader::Ok);
            expectedRange(samples, window.first, window.second, wantNumbers, wantValues);
            QVERIFY(numbers == wantNumbers);
            QVERIFY(values == wantValues);
        }
    }

    // Sample numbers at the very top of the range, and a chunk of one sample.
    void edgesOfTheNumbers_data()
    {
        QTest::addColumn<QVector<quint32>>("stored");
        QTest::newRow("one sample") << QVector<quint32>{42};
        QTest::newRow("the highest number") << QVector<quint32>{0xFFFFFFFDu, 0xFFFFFFFEu, 0xFFFFFFFFu};
        QTest::newRow("zero and the highest") << QVector<quint32>{0u, 0xFFFFFFFFu};
    }

    void edgesOfTheNumbers()
    {
        QFETCH(QVector<quint32>, stored);
        QVector<QPair<quint32, double>> samples;
        for (quint32 n : stored)
            samples.append({n, double(n % 1000) + 0.5});
        const fixtures::ChunkHeader h = headerOf(samples);
        ChunkWindowReader reader;
        QCOMPARE(reader.open(deviceOf(fixtures::chunkBytes(h, samples)), "buffer", expectedOf(h)),
                 ChunkWindowReader::Ok);
        std::vector<quint32> numbers;
        std::vector<double> values;
        QCOMPARE(reader.read(0, 0xFFFFFFFFu, numbers, values), ChunkWindowReader::Ok);
        QCOMPARE(QVector<quint32>(numbers.cbegin(), numbers.cend()), stored);
        for (size_t i = 0; i < values.size(); ++i)
            QCOMPARE(values[i], samples[int(i)].second);
    }

    // Files the reader must not use. Short and unreadable files fail with a message that names the
    // file; a file of another chunk, or whose samples are out of order or outside its header's
    // range, is left to the full reader (which sorts and checks). Nothing is appended either way.
    void refusesFilesItCannotUse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("openStatus");
        QTest::addColumn<int>("readStatus");
        const auto samples = storedSamples();
        const fixtures::ChunkHeader h = headerOf(samples);
        const QByteArray good = fixtures::chunkBytes(h, samples);
        const int ok = ChunkWindowReader::Ok, full = ChunkWindowReader::NeedsFullReader,
                  failed = ChunkWindowReader::Failed;
        // Records start after the 61-byte header and the 4-byte count.
        QTest::newRow("empty") << QByteArray() << failed << ok;
        QTest::newRow("header cut") << good.left(40) << failed << ok;
        QTest::newRow("records cut") << good.left(65 + 12 * 5000 + 7) << failed << ok;
        QTest::newRow("no records") << good.left(65) << failed << ok;
        fixtures::ChunkHeader newer = h;
        newer.version = 99990101;
        QTest::newRow("newer format") << fixtures::chunkBytes(newer, samples) << failed << ok;
        fixtures::ChunkHeader other = h;
        other.index = kIndex + 1;
        QTest::newRow("another chunk") << fixtures::chunkBytes(other, samples) << full << ok;
        other = h;
        other.kind = qint8(SampleVector);
        QTest::newRow("vector kind") << fixtures::chunkBytes(other, samples) << full << ok;
        // The header's count says one sample fewer than the records that follow.
        QByteArray countOff = good;
        countOff[64] = char(quint8(countOff[64]) - 1);
        QTest::newRow("record count differs") << countOff << full << ok;
        // Two samples swapped in the third block (read after the first two were handed out).
        auto swapped = samples;
        std::swap(swapped[9000], swapped[9001]);
        QTest::newRow("out of order") << fixtures::chunkBytes(h, swapped) << ok << full;
        // A duplicate number across the seam of the first two blocks.
        auto doubled = samples;
        doubled[int(ChunkWindowReader::kBlockRecords)].first =
            doubled[int(ChunkWindowReader::kBlockRecords) - 1].first;
        QTest::newRow("seam duplicate") << fixtures::chunkBytes(h, doubled) << ok << full;
        // The same where the second read of windows 4096 samples wide starts (they read about as
        // many records as they hold, the first from the lowest number to below 3 * 4096).
        doubled = samples;
        doubled[3930].first = doubled[3929].first;
        QTest::newRow("duplicate where a wide read starts") << fixtures::chunkBytes(h, doubled) << ok << full;
        fixtures::ChunkHeader narrow = h;
        narrow.highest = h.highest - 1;
        // (Expected against the narrower header, so only the samples contradict it.)
        QTest::newRow("above the header's range") << fixtures::chunkBytes(narrow, samples) << ok << full;
    }

    void refusesFilesItCannotUse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, openStatus);
        QFETCH(int, readStatus);
        const auto samples = storedSamples();
        fixtures::ChunkHeader h = headerOf(samples);
        if (QByteArray(QTest::currentDataTag()) == "above the header's range")
            h.highest -= 1;
        const QString path = fixtures::dataPath() + QStringLiteral("damaged.kqtc");
        QVERIFY(fixtures::writeFile(path, bytes));
        // Windows as an export reads them, until the damage is met: narrow ones (which take their
        // part of a block) and ones that hold 4096 samples (which read about that many records).
        for (quint32 width : {4000u, 4096u * kStep}) {
            ChunkWindowReader reader;
            QCOMPARE(int(reader.open(path, expectedOf(h))), openStatus);
            if (openStatus == ChunkWindowReader::Failed)
                QVERIFY2(reader.errorText().contains(path), qPrintable(reader.errorText()));
            std::vector<quint32> numbers{1, 2};
            std::vector<double> values{1.0, 2.0};
            if (openStatus == ChunkWindowReader::Ok) {
                int status = ChunkWindowReader::Ok;
                for (quint32 from = 0; from <= h.highest && status == ChunkWindowReader::Ok; from += width) {
                    numbers.resize(2);
                    values.resize(2);
                    status = reader.read(from, from + width - 1, numbers, values);
                }
                QCOMPARE(status, readStatus);
            } else {
                QVERIFY(!reader.isOpen());
                QCOMPARE(int(reader.read(0, 0xFFFFFFFFu, numbers, values)), int(ChunkWindowReader::Failed));
            }
            QCOMPARE(numbers, (std::vector<quint32>{1, 2}));
            QCOMPARE(values, (std::vector<double>{1.0, 2.0}));
        }
    }

    // Vector chunks the same way: the decoders of 3 columns, of pairs and of odd widths, records so
    // wide that a block holds few of them, across blocks and gaps; values come row by row.
    void vectorWindowsGiveEverySampleOnce_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<quint32>("columns");
        QTest::addColumn<quint32>("count");
        QTest::addColumn<quint32>("width");
        QTest::addColumn<quint32>("start");
        QTest::addColumn<bool>("fromFile");
        for (bool fromFile : {true, false}) {
            const char *device = fromFile ? "file" : "buffer";
            for (quint32 columns : {3u, 2u, 1u, 5u}) {
                for (int layout : {int(Layout::Dense), int(Layout::DenseWithGaps)}) {
                    const char *name = layout == int(Layout::Dense) ? "dense" : "gaps";
                    for (quint32 width : {5u, 4095u, 4097u, 3u * 4096u + 7u})
                        QTest::addRow("%s, %u columns, %s, width %u", device, columns, name, width)
                            << layout << columns << kCount << width << 0u << fromFile;
                    QTest::addRow("%s, %u columns, %s, from inside a block", device, columns, name)
                        << layout << columns << kCount << 4096u << kFirst + 3333 << fromFile;
                }
            }
            // 4808-byte records: 27 to a block.
            for (quint32 width : {1u, 30u, 1000u})
                QTest::addRow("%s, 600 columns, width %u", device, width)
                    << int(Layout::Spaced) << 600u << 100u << width << 0u << fromFile;
            QTest::addRow("%s, 600 columns, from inside a block", device)
                << int(Layout::Spaced) << 600u << 100u << 1000u << kFirst + 31 * kStep + 1 << fromFile;
        }
    }

    void vectorWindowsGiveEverySampleOnce()
    {
        QFETCH(int, layout);
        QFETCH(quint32, columns);
        QFETCH(quint32, count);
        QFETCH(quint32, width);
        QFETCH(quint32, start);
        QFETCH(bool, fromFile);
        const Vectors samples = storedVectors(Layout(layout), columns, count);
        const fixtures::ChunkHeader h = headerOf(samples);
        const QByteArray bytes = fixtures::chunkBytes(h, {}, samples);
        ChunkWindowReader reader;
        if (fromFile) {
            const QString path = fixtures::dataPath() + QStringLiteral("vectors.kqtc");
            QVERIFY(fixtures::writeFile(path, bytes));
            QCOMPARE(reader.open(path, expectedOf(h)), ChunkWindowReader::Ok);
        } else {
            QCOMPARE(reader.open(deviceOf(bytes), "buffer", expectedOf(h)), ChunkWindowReader::Ok);
        }
        QCOMPARE(reader.columns(), columns);
        std::vector<quint32> numbers, wantNumbers;
        std::vector<double> values, wantValues;
        for (quint32 from = start; from <= h.highest + 10; from += width) {
            const quint32 to = from + width - 1;
            QCOMPARE(reader.read(from, to, numbers, values), ChunkWindowReader::Ok);
            expectedRange(samples, from, to, wantNumbers, wantValues);
            if (numbers != wantNumbers || values != wantValues)
                QFAIL(qPrintable(QStringLiteral("window [%1, %2] differs").arg(from).arg(to)));
        }
        QVERIFY(!numbers.empty());
    }

    // Vector files the reader must not use: as for scalar ones, and a file whose samples differ in
    // their column count (which only the full reader keeps as they are).
    void refusesVectorFilesItCannotUse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("openStatus");
        QTest::addColumn<int>("readStatus");
        const Vectors samples = storedVectors(Layout::Dense, 3, kCount);
        const fixtures::ChunkHeader h = headerOf(samples);
        const QByteArray good = fixtures::chunkBytes(h, {}, samples);
        const int ok = ChunkWindowReader::Ok, full = ChunkWindowReader::NeedsFullReader,
                  failed = ChunkWindowReader::Failed;
        // Records start after the 61-byte header, the scalar count and the vector count.
        QTest::newRow("no vector count") << good.left(65) << failed << ok;
        QTest::newRow("no records") << good.left(69) << failed << ok;
        QTest::newRow("records cut") << good.left(69 + 32 * 5000 + 7) << failed << ok;
        QByteArray countOff = good;
        countOff[68] = char(quint8(countOff[68]) - 1);
        QTest::newRow("vector count differs") << countOff << full << ok;
        QByteArray wide = good;
        wide[73] = char(0x10); // the first record's column count, 0x10000003
        QTest::newRow("absurd column count") << wide << full << ok;
        QTest::newRow("scalar samples too") << fixtures::chunkBytes(h, {{1u, 1.0}}, samples) << full << ok;
        fixtures::ChunkHeader scalarKind = h;
        scalarKind.kind = qint8(SampleScalar);
        QTest::newRow("scalar kind") << fixtures::chunkBytes(scalarKind, {}, samples) << full << ok;
        auto shorter = samples;
        shorter[9000].second.removeLast();
        QTest::newRow("a sample of 2 columns") << fixtures::chunkBytes(h, {}, shorter) << ok << full;
        auto swapped = samples;
        std::swap(swapped[9000], swapped[9001]);
        QTest::newRow("out of order") << fixtures::chunkBytes(h, {}, swapped) << ok << full;
        auto doubled = samples;
        doubled[int(ChunkWindowReader::kBlockRecords)].first =
            doubled[int(ChunkWindowReader::kBlockRecords) - 1].first;
        QTest::newRow("seam duplicate") << fixtures::chunkBytes(h, {}, doubled) << ok << full;
    }

    void refusesVectorFilesItCannotUse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, openStatus);
        QFETCH(int, readStatus);
        const fixtures::ChunkHeader h = headerOf(storedVectors(Layout::Dense, 3, kCount));
        const QString path = fixtures::dataPath() + QStringLiteral("damaged-vectors.kqtc");
        QVERIFY(fixtures::writeFile(path, bytes));
        for (quint32 width : {1000u, 4096u}) {
            ChunkWindowReader reader;
            QCOMPARE(int(reader.open(path, expectedOf(h))), openStatus);
            if (openStatus == ChunkWindowReader::Failed)
                QVERIFY2(reader.errorText().contains(path), qPrintable(reader.errorText()));
            std::vector<quint32> numbers{1, 2};
            std::vector<double> values{1.0, 2.0, 3.0};
            int status = openStatus;
            for (quint32 from = 0; from <= h.highest && status == ChunkWindowReader::Ok; from += width) {
                numbers.resize(2);
                values.resize(3);
                status = reader.read(from, from + width - 1, numbers, values);
            }
            QCOMPARE(status, openStatus == ChunkWindowReader::Ok ? readStatus : openStatus);
            QCOMPARE(numbers, (std::vector<quint32>{1, 2}));
            QCOMPARE(values, (std::vector<double>{1.0, 2.0, 3.0}));
        }
    }

    void missingFileIsNamed()
    {
        const QString path = fixtures::dataPath() + QStringLiteral("absent.kqtc");
        ChunkWindowReader reader;
        QCOMPARE(reader.open(path, ChunkWindowReader::Header()), ChunkWindowReader::Failed);
        QVERIFY2(reader.errorText().contains(path), qPrintable(reader.errorText()));
    }
};

KORVAN_TEST_MAIN(TestChunkWindowReader)
#include "tst_chunkwindowreader.moc"
