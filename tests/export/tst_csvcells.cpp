// The vector row writers (four or eight cells at once) against the scalar one, which stays the
// reference: every path the processor has, forced in turn, must write the same bytes for every
// value, precision, row length and lane position. The scalar cells of the edge values are checked
// against the C library's printf on top.
#include "csvformat.h"
#include "testenvironment.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kMostColumns = 13; // one and a half batches of eight, three of four and one over
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct NamedPath
{
    csv::CellPath path;
    const char *name;
};
constexpr NamedPath kVectorPaths[] = {{csv::CellPath::Avx2, "AVX2"}, {csv::CellPath::Avx512, "AVX-512"}};

std::vector<NamedPath> supportedVectorPaths()
{
    std::vector<NamedPath> paths;
    for (const NamedPath &path : kVectorPaths) {
        if (csv::cellPathSupported(path.path))
            paths.push_back(path);
    }
    return paths;
}

QString describe(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return QStringLiteral("%1 (0x%2)").arg(value, 0, 'g', 17).arg(bits, 16, 16, QLatin1Char('0'));
}

std::string row(csv::FixedRowWriter writer, const std::vector<const double *> &columns, size_t count,
                size_t index, int width, char separator)
{
    std::vector<char> room(count * (csv::kFixedRoom + 1) + 1);
    const char *end = writer(room.data(), columns.data(), count, index, width, separator);
    return std::string(room.data(), size_t(end - room.data()));
}

// Random values of every kind the lanes meet or must hand back: magnitudes from 1e-12 to 1e14 (short
// and long cells, both sides of the eight-digit limit and of 1e12 scaled), values next to a half of
// the last decimal, whole units, and raw bit patterns (denormals, huge values, NaNs with payloads).
class ValueSource
{
public:
    explicit ValueSource(quint64 seed) : m_random(seed) {}

    double next(int precision)
    {
        const double scale = std::pow(10.0, precision);
        const quint64 kind = m_random() % 100;
        double value = 0.0;
        if (kind < 55) {
            value = std::pow(10.0, uniform(-12.0, 14.0)) * uniform(1.0, 10.0);
        } else if (kind < 75) {
            const double units = std::floor(std::pow(10.0, uniform(0.0, 12.5)));
            value = (units + 0.5) / scale;
            for (int step = int(m_random() % 5) - 2; step != 0; step += step > 0 ? -1 : 1)
                value = std::nextafter(value, step > 0 ? kInf : 0.0);
        } else if (kind < 85) {
            value = double(m_random() % 1000000000) / scale;
        } else if (kind < 95) {
            value = uniform(0.0, 2.0);
        } else {
            const quint64 bits = m_random();
            std::memcpy(&value, &bits, sizeof value);
        }
        return m_random() % 2 ? -value : value;
    }

private:
    double uniform(double low, double high)
    {
        return std::uniform_real_distribution<double>(low, high)(m_random);
    }

    std::mt19937_64 m_random;
};

} // namespace

class TestCsvCells : public QObject
{
    Q_OBJECT
private slots:
    // Millions of random values in rows of 1..13 cells, every precision and path, against the scalar
    // rows; a fixed width goes to the scalar cells and must come out as they write it too.
    void vectorRowsMatchScalarRows()
    {
        const std::vector<NamedPath> paths = supportedVectorPaths();
        if (paths.empty())
            QSKIP("This processor has no vector path");
        constexpr size_t kRows = 20000;
        ValueSource source(20261216);
        std::vector<std::vector<double>> values(kMostColumns, std::vector<double>(kRows));
        std::vector<const double *> columns;
        for (const std::vector<double> &column : values)
            columns.push_back(column.data());
        size_t checked = 0;
        for (int precision = 0; precision <= 9; ++precision) {
            for (std::vector<double> &column : values) {
                for (double &value : column)
                    value = source.next(precision);
            }
            const csv::FixedRowWriter scalar = csv::fixedRowWriter(precision, csv::CellPath::Scalar);
            for (size_t index = 0; index < kRows; ++index) {
                const size_t count = 1 + index % kMostColumns;
                const int width = index % 97 == 0 ? 12 : 0;
                const char separator = index % 3 == 0 ? ';' : '\t';
                const std::string expected = row(scalar, columns, count, index, width, separator);
                for (const NamedPath &path : paths) {
                    const std::string text = row(csv::fixedRowWriter(precision, path.path), columns, count,
                                                 index, width, separator);
                    if (text == expected)
                        continue;
                    QString cells;
                    for (size_t c = 0; c < count; ++c)
                        cells += QLatin1Char(' ') + describe(columns[c][index]);
                    QFAIL(qPrintable(
                        QStringLiteral("%1, precision %2, width %3: \"%4\" instead of \"%5\"; "
                                       "values%6")
                            .arg(QLatin1String(path.name))
                            .arg(precision)
                            .arg(width)
                            .arg(QString::fromStdString(text), QString::fromStdString(expected), cells)));
                }
                checked += count;
            }
        }
        QVERIFY(checked > 1000000);
    }

    void edgeValues_data()
    {
        QTest::addColumn<double>("value");
        // The value is divided by 10^precision first, so that it lies at the same place of every
        // precision's last decimal.
        QTest::addColumn<bool>("perDecimal");
        // Then moved by this many representable values.
        QTest::addColumn<int>("steps");
        QTest::newRow("zero") << 0.0 << false << 0;
        QTest::newRow("negative zero") << -0.0 << false << 0;
        QTest::newRow("small negative, shown as -0") << -1e-12 << false << 0;
        QTest::newRow("nan") << kNan << false << 0;
        QTest::newRow("negative nan") << -kNan << false << 0;
        QTest::newRow("inf") << kInf << false << 0;
        QTest::newRow("-inf") << -kInf << false << 0;
        QTest::newRow("smallest denormal") << std::numeric_limits<double>::denorm_min() << false << 0;
        QTest::newRow("negative denormal") << -std::numeric_limits<double>::denorm_min() << false << 0;
        QTest::newRow("largest denormal") << DBL_MIN << false << -1;
        QTest::newRow("smallest normal") << DBL_MIN << false << 0;
        QTest::newRow("2^53") << 9007199254740992.0 << false << 0;
        QTest::newRow("-2^53") << -9007199254740992.0 << false << 0;
        QTest::newRow("after 2^53") << 9007199254740992.0 << false << 1;
        QTest::newRow("largest") << DBL_MAX << false << 0;
        QTest::newRow("exact half 0.5") << 0.5 << false << 0;
        QTest::newRow("exact half 2.5") << 2.5 << false << 0;
        QTest::newRow("exact half -2.5") << -2.5 << false << 0;
        QTest::newRow("exact half 0.125") << 0.125 << false << 0;
        QTest::newRow("exact half 0.0625") << 0.0625 << false << 0;
        QTest::newRow("exact half 0.03125") << 0.03125 << false << 0;
        QTest::newRow("exact half 1.03125") << 1.03125 << false << 0;
        QTest::newRow("below exact half 0.03125") << 0.03125 << false << -1;
        QTest::newRow("above exact half 0.03125") << 0.03125 << false << 1;
        QTest::newRow("half of the last decimal") << 0.5 << true << 0;
        QTest::newRow("below a half of the last decimal") << 0.5 << true << -1;
        QTest::newRow("above a half of the last decimal") << 0.5 << true << 1;
        QTest::newRow("1.5 of the last decimal") << 1.5 << true << 0;
        QTest::newRow("2.5 of the last decimal") << 2.5 << true << 0;
        QTest::newRow("-12345.5 of the last decimal") << -12345.5 << true << 0;
        QTest::newRow("-12345.5 of the last decimal, two below") << -12345.5 << true << -2;
        QTest::newRow("the margin below a half") << 7.49975 << true << 0;
        QTest::newRow("the margin above a half") << 7.50025 << true << 0;
        QTest::newRow("inside the margin") << 7.4998 << true << 0;
        QTest::newRow("rounds into a ninth digit") << 99999999.5 << true << 0;
        QTest::newRow("the lanes' limit") << 99999999.0 << true << 0;
        QTest::newRow("below the lanes' limit") << 99999999.0 << true << -1;
        QTest::newRow("below the lanes' limit, rounds up") << 99999998.75 << true << 0;
        QTest::newRow("eight digits of nines") << 99999999.4 << true << 0;
        QTest::newRow("1e8 units") << 1e8 << true << 0;
        QTest::newRow("1e12 units") << 1e12 << true << 0;
        QTest::newRow("below 1e12 units") << 1e12 << true << -1;
        QTest::newRow("half below 1e12 units") << 999999999999.5 << true << 0;
        QTest::newRow("1e12") << 1e12 << false << 0;
        QTest::newRow("1e20") << -1e20 << false << 0;
        QTest::newRow("all ones digits") << 11111111.0 << true << 0;
        QTest::newRow("a digit in every place") << 12345678.0 << true << 0;
        QTest::newRow("nines into a new digit") << 9.9999999 << false << 0;
    }

    // Each edge value at every precision: the scalar cell is what printf writes ("nan" without a
    // sign), and in every lane of a row of ordinary values each vector path writes the scalar row.
    void edgeValues()
    {
        QFETCH(double, value);
        QFETCH(bool, perDecimal);
        QFETCH(int, steps);
        const std::vector<NamedPath> paths = supportedVectorPaths();
        for (int precision = 0; precision <= 9; ++precision) {
            double x = perDecimal ? value / std::pow(10.0, precision) : value;
            for (int step = steps; step != 0; step += step > 0 ? -1 : 1)
                x = std::nextafter(x, step > 0 ? kInf : -kInf);
            const QString where = QStringLiteral("%1 at precision %2").arg(describe(x)).arg(precision);

            char expected[512];
            std::snprintf(expected, sizeof expected, "%.*f", precision, x);
            char cell[csv::kFixedRoom];
            const char *end = csv::writeFixed(cell, x, precision);
            QVERIFY2(std::string(cell, size_t(end - cell)) ==
                         (std::isnan(x) ? std::string("nan") : std::string(expected)),
                     qPrintable(where));

            std::vector<double> ordinary(kMostColumns);
            for (size_t c = 0; c < kMostColumns; ++c)
                ordinary[c] = (c % 2 ? -1.0 : 1.0) * (0.25 + double(c) * 3.3);
            for (size_t lane = 0; lane < kMostColumns; ++lane) {
                std::vector<double> cells = ordinary;
                cells[lane] = x;
                std::vector<const double *> columns;
                for (const double &v : cells)
                    columns.push_back(&v);
                const std::string scalar = row(csv::fixedRowWriter(precision, csv::CellPath::Scalar), columns,
                                               kMostColumns, 0, 0, '\t');
                for (const NamedPath &path : paths) {
                    const std::string text =
                        row(csv::fixedRowWriter(precision, path.path), columns, kMostColumns, 0, 0, '\t');
                    QVERIFY2(
                        text == scalar,
                        qPrintable(QStringLiteral("%1 in cell %2 of %3: \"%4\" instead of \"%5\"")
                                       .arg(where)
                                       .arg(lane)
                                       .arg(QLatin1String(path.name))
                                       .arg(QString::fromStdString(text), QString::fromStdString(scalar))));
                }
            }
        }
    }
};

KORVAN_TEST_MAIN(TestCsvCells)
#include "tst_csvcells.moc"
