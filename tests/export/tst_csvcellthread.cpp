// The number cells of aligned rows shared with a second thread: whichever side formats a chunk, the
// rows come out as one thread writes them, in order, across chunk and job seams and one job after
// another. Run under ThreadSanitizer, a hand-over without its barrier is reported as a race.
#include "csvcellthread.h"
#include "csvformat.h"
#include "testenvironment.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// Columns of awkward values: signs at random, magnitudes from 1e-6 to 1e9, halves of the last digit,
// negative zero and the non-finite values.
std::vector<std::vector<double>> makeColumns(size_t columns, size_t rows, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<std::vector<double>> values(columns, std::vector<double>(rows));
    const double specials[] = {
        -0.0, 0.5, 2.5e-5, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
        1e20};
    for (size_t c = 0; c < columns; ++c) {
        for (size_t r = 0; r < rows; ++r) {
            const double magnitude = std::pow(10.0, random.bounded(15.0) - 6.0) * random.generateDouble();
            values[c][r] = random.bounded(50) == 0 ? specials[random.bounded(int(std::size(specials)))]
                                                   : (random.bounded(2) ? -magnitude : magnitude);
        }
    }
    return values;
}

struct Table
{
    std::vector<std::vector<double>> values;
    std::vector<const double *> columns;

    Table(size_t columnCount, size_t rows, quint32 seed) : values(makeColumns(columnCount, rows, seed))
    {
        for (const auto &column : values)
            columns.push_back(column.data());
    }
};

// The rows as one thread formats them: the reference.
std::string formattedAlone(const CsvCellThread::Job &job)
{
    std::string text;
    std::vector<char> room(job.columnCount * (csv::kFixedRoom + 1) + 1);
    for (size_t row = 0; row < job.rows; ++row) {
        char *end = job.cells(room.data(), job.columns, job.columnCount, job.firstIndex + row, job.width,
                              job.separator);
        text.append(room.data(), size_t(end - room.data()));
        text += '\n';
    }
    return text;
}

// The rows as the exporter puts them together: chunks it takes formatted here, the others copied.
std::string formattedShared(CsvCellThread &cells, const CsvCellThread::Job &job, bool letHelperFinish,
                            size_t *helperChunks)
{
    cells.start(job);
    if (letHelperFinish)
        cells.waitUntilIdle();
    std::string text;
    std::vector<char> room(job.columnCount * (csv::kFixedRoom + 1) + 1);
    *helperChunks = 0;
    for (size_t chunk = 0; chunk < CsvCellThread::chunkCount(job.rows); ++chunk) {
        const bool own = cells.take(chunk);
        *helperChunks += own ? 0 : 1;
        for (size_t row = chunk * CsvCellThread::kChunkRows; row < CsvCellThread::chunkEnd(chunk, job.rows);
             ++row) {
            if (own) {
                char *end = job.cells(room.data(), job.columns, job.columnCount, job.firstIndex + row,
                                      job.width, job.separator);
                text.append(room.data(), size_t(end - room.data()));
                text += '\n';
            } else {
                size_t length = 0;
                const char *line = cells.rowCells(row, &length);
                text.append(line, length);
            }
        }
    }
    return text;
}

} // namespace

class TestCsvCellThread : public QObject
{
    Q_OBJECT
private slots:
    void rowsComeOutAsFromOneThread_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("firstIndex");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("width");
        QTest::addColumn<char>("separator");
        const int chunk = int(CsvCellThread::kChunkRows);
        const int most = int(CsvCellThread::kMaxRows);
        QTest::newRow("one row") << 1 << 10 << 0 << 4 << 0 << '\t';
        QTest::newRow("one chunk less a row") << chunk - 1 << 10 << 0 << 4 << 0 << '\t';
        QTest::newRow("one chunk") << chunk << 10 << 0 << 4 << 0 << '\t';
        QTest::newRow("one chunk and a row") << chunk + 1 << 10 << 0 << 4 << 0 << '\t';
        QTest::newRow("a window, from its middle") << 4096 << 10 << 777 << 4 << 0 << '\t';
        QTest::newRow("the most, fixed width") << most << 3 << 0 << 3 << 50 << ';';
        QTest::newRow("one column, no decimals") << 3 * chunk + 5 << 1 << 3 << 0 << 12 << ',';
    }

    // Whether the helper formats every chunk or races the caller for them, the text is the same.
    void rowsComeOutAsFromOneThread()
    {
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(int, firstIndex);
        QFETCH(int, precision);
        QFETCH(int, width);
        QFETCH(char, separator);
        const Table table(size_t(columns), size_t(firstIndex + rows), quint32(rows * 31 + columns));
        CsvCellThread::Job job;
        job.cells = csv::fixedRowWriter(precision);
        job.columns = table.columns.data();
        job.columnCount = table.columns.size();
        job.firstIndex = size_t(firstIndex);
        job.rows = size_t(rows);
        job.width = width;
        job.separator = separator;
        const std::string expected = formattedAlone(job);
        CsvCellThread cells;
        size_t helperChunks = 0;
        // Left alone, the helper takes every chunk.
        QCOMPARE(formattedShared(cells, job, true, &helperChunks), expected);
        QCOMPARE(helperChunks, CsvCellThread::chunkCount(job.rows));
        // The same job again, racing.
        QCOMPARE(formattedShared(cells, job, false, &helperChunks), expected);
    }

    // Jobs of many sizes right after one another: a helper still at one job takes nothing of the
    // next, and chunk texts are never overwritten while the caller copies them.
    void jobsFollowOneAnother()
    {
        const Table table(7, CsvCellThread::kMaxRows, 20261215);
        QRandomGenerator random(4242);
        CsvCellThread cells;
        size_t helperChunks = 0;
        for (int i = 0; i < 300; ++i) {
            CsvCellThread::Job job;
            job.cells = csv::fixedRowWriter(random.bounded(10));
            job.columns = table.columns.data();
            job.columnCount = size_t(1 + random.bounded(7));
            job.rows = size_t(1 + random.bounded(int(CsvCellThread::kMaxRows)));
            job.firstIndex = size_t(random.bounded(int(CsvCellThread::kMaxRows - job.rows + 1)));
            job.width = random.bounded(2) ? 12 : 0;
            const bool wait = i % 10 == 0;
            size_t taken = 0;
            QCOMPARE(formattedShared(cells, job, wait, &taken), formattedAlone(job));
            helperChunks += taken;
        }
        // Every tenth job the helper had to itself: the copied path ran.
        QVERIFY(helperChunks >= 30);
    }
};

KORVAN_TEST_MAIN(TestCsvCellThread)
#include "tst_csvcellthread.moc"
