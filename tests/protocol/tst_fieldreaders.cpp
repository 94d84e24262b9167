/*
 * Tests readers that take big-endian integers, 16-character strings and scaled numbers out of a
 * byte array, plus a CRC-16 check. The readers share one contract: a successful read moves the
 * caller's offset past the field and sets the flag, while a read that runs out of data leaves the
 * offset alone, clears the flag and returns a fallback, 0 or "-".
 */
#include "fieldreaders.h"
#include "testenvironment.h"

#include <QtTest>

class TestFieldReaders : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // the two must be renamed together.
    void integerReaders_data();
    void integerReaders();
    void fixedString();
    void scaledValue_data();
    void scaledValue();
    void scaledValueUnknownWidth();
    void crc16Check();
};

// Reads one field with the named reader; returns the value as unsigned 64 bits.
static quint64 readWith(const QString &reader, const QByteArray &data, quint64 &offset, bool *ok)
{
    if (reader == "8")
        return readUInt8(data, offset, ok);
    if (reader == "16")
        return readUInt16BE(data, offset, ok);
    if (reader == "32")
        return readUInt32BE(data, offset, ok);
    if (reader == "40")
        return readUInt40BE(data, offset, ok);
    // Any other name ends up here, so a new width needs its own branch above or its rows would run
    // the 64-bit reader.
    return readUInt64BE(data, offset, ok);
}

void TestFieldReaders::integerReaders_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint64>("offset");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<quint64>("offsetAfter");

    QTest::newRow("u8") << "8" << QByteArray::fromHex("aaff") << quint64(1) << true << quint64(0xff) << quint64(2);
    QTest::newRow("u8 at end") << "8" << QByteArray::fromHex("aa") << quint64(1) << false << quint64(0) << quint64(1);
    // Offset 1 leaves exactly the two bytes 12 34, the smallest remainder that still succeeds; the
    // next row leaves one and fails.
    QTest::newRow("u16 two bytes left") << "16" << QByteArray::fromHex("001234") << quint64(1) << true
                                        << quint64(0x1234) << quint64(3);
    QTest::newRow("u16 one byte left") << "16" << QByteArray::fromHex("001234") << quint64(2) << false << quint64(0)
                                       << quint64(2);
    QTest::newRow("u32") << "32" << QByteArray::fromHex("deadbeef") << quint64(0) << true << quint64(0xdeadbeef)
                         << quint64(4);
    QTest::newRow("u32 short") << "32" << QByteArray::fromHex("deadbe") << quint64(0) << false << quint64(0)
                               << quint64(0);
    QTest::newRow("u40") << "40" << QByteArray::fromHex("0102030405ff") << quint64(0) << true
                         << quint64(0x0102030405) << quint64(5);
    QTest::newRow("u64") << "64" << QByteArray::fromHex("800000000000002a") << quint64(0) << true
                         << quint64(0x800000000000002aULL) << quint64(8);
    // The offset lies beyond the one-byte array; a bounds check written as size minus offset would
    // wrap in unsigned arithmetic, as 1 - 9 becomes a huge number.
    QTest::newRow("u64 offset past the end") << "64" << QByteArray::fromHex("01") << quint64(9) << false
                                             << quint64(0) << quint64(9);
}

void TestFieldReaders::integerReaders()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, data);
    QFETCH(quint64, offset);
    QFETCH(bool, ok);
    QFETCH(quint64, value);
    QFETCH(quint64, offsetAfter);
    // Starting from the opposite of the expected flag proves that the reader writes it on success
    // and on failure.
    bool gotOk = !ok;
    QCOMPARE(readWith(reader, data, offset, &gotOk), value);
    QCOMPARE(gotOk, ok);
    QCOMPARE(offset, offsetAfter);
    // A null ok pointer is allowed.
    quint64 again = 0;
    readWith(reader, data, again, nullptr);
}

void TestFieldReaders::fixedString()
{
    const QByteArray data = QByteArray("xx190611120000V8RU");
    quint64 offset = 2;
    bool ok = false;
    QCOMPARE(readFixedString16(data, offset, &ok), QStringLiteral("190611120000V8RU"));
    QVERIFY(ok);
    QCOMPARE(offset, quint64(18));
    // From 3 only 15 of the 18 bytes remain, one short of a field.
    offset = 3;
    QCOMPARE(readFixedString16(data, offset, &ok), QStringLiteral("-"));
    QVERIFY(!ok);
    QCOMPARE(offset, quint64(3));
    // Latin-1: bytes above 0x7f are single characters.
    QByteArray latin(16, 'a');
    latin[0] = char(0xe9);
    offset = 0;
    QCOMPARE(readFixedString16(latin, offset, &ok).at(0), QChar(0xe9));
}

void TestFieldReaders::scaledValue_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("isSigned");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<double>("expected");
    QTest::addColumn<bool>("ok");

    QTest::newRow("1 unsigned") << 1 << false << 1.0 << QByteArray::fromHex("ff") << 255.0 << true;
    QTest::newRow("1 signed") << 1 << true << 2.0 << QByteArray::fromHex("ff") << -2.0 << true;
    // fffe is -2 when signed, giving -2 * 0.5 = -1; the next row reads the same bytes as 65534 and
    // gives 32767.
    QTest::newRow("2 signed FF FE half") << 2 << true << 0.5 << QByteArray::fromHex("fffe") << -1.0 << true;
    QTest::newRow("2 unsigned") << 2 << false << 0.5 << QByteArray::fromHex("fffe") << 32767.0 << true;
    // Three-byte fields (the bed sensor's columns): 24-bit two's complement when signed.
    QTest::newRow("3 signed -1") << 3 << true << 2.0 << QByteArray::fromHex("ffffff") << -2.0 << true;
    QTest::newRow("3 signed lowest") << 3 << true << 1.0 << QByteArray::fromHex("800000") << -8388608.0
                                     << true;
    QTest::newRow("3 signed highest")
        << 3 << true << 1.0 << QByteArray::fromHex("7fffff") << 8388607.0 << true;
    QTest::newRow("3 unsigned") << 3 << false << 0.5 << QByteArray::fromHex("ffffff") << 8388607.5 << true;
    QTest::newRow("3 short data") << 3 << true << 1.0 << QByteArray::fromHex("0102") << 0.0 << false;
    QTest::newRow("4 signed") << 4 << true << 1.0 << QByteArray::fromHex("80000000") << -2147483648.0 << true;
    QTest::newRow("4 unsigned") << 4 << false << 0.001 << QByteArray::fromHex("000003e8") << 1.0 << true;
    // The signed flag is set but has no effect at this width: the result is 2^40 - 1, not -1.
    QTest::newRow("5 always unsigned") << 5 << true << 1.0 << QByteArray::fromHex("ffffffffff")
                                       << 1099511627775.0 << true;
    QTest::newRow("8 signed") << 8 << true << 1.0 << QByteArray::fromHex("fffffffffffffffd") << -3.0 << true;
    QTest::newRow("8 unsigned top bit") << 8 << false << 1.0 << QByteArray::fromHex("8000000000000000")
                                        << 9223372036854775808.0 << true;
    QTest::newRow("short data") << 4 << true << 3.0 << QByteArray::fromHex("0102") << 0.0 << false;
}

void TestFieldReaders::scaledValue()
{
    QFETCH(int, width);
    QFETCH(bool, isSigned);
    QFETCH(double, scale);
    QFETCH(QByteArray, data);
    QFETCH(double, expected);
    QFETCH(bool, ok);
    quint64 offset = 0;
    bool gotOk = !ok;
    const double value = readScaledValue(quint8(width), isSigned, scale, data, offset, &gotOk);
    QCOMPARE(value, expected);
    QCOMPARE(gotOk, ok);
    QCOMPARE(offset, ok ? quint64(width) : quint64(0));
    // Failed rows stop here, since their data holds no complete field for the column reader.
    if (!ok)
        return;
    // The column reader gives the same value for the field inside each sample.
    const QByteArray padded = QByteArray(3, '\x55') + data + QByteArray(2, '\x55');
    // Both samples start at byte 0 and the field lies 3 bytes in, behind the 0x55 filler, so both
    // outputs must match; a read at a wrong position would pick up filler.
    const int offsets[] = {0, 0};
    // No row expects -99, so a slot left unwritten fails the comparison.
    double out[] = {-99.0, -99.0};
    QVERIFY(readScaledColumn(quint8(width), isSigned, scale,
                             reinterpret_cast<const uchar *>(padded.constData()), offsets, 2, 3, out, 1));
    QCOMPARE(out[0], expected);
    QCOMPARE(out[1], expected);
}

// An unsupported width returns 0.0 and changes neither the offset nor the flag. The flag is tried
// with both starting values, because one alone could not tell an untouched flag from one written
// with the same value. Callers therefore have to set it beforehand.
void TestFieldReaders::scaledValueUnknownWidth()
{
    const QByteArray data = QByteArray::fromHex("010203040506");
    quint64 offset = 1;
    bool ok = true;
    QCOMPARE(readScaledValue(7, false, 7.0, data, offset, &ok), 0.0);
    QCOMPARE(offset, quint64(1));
    QVERIFY(ok); // untouched
    bool notOk = false;
    readScaledValue(6, true, 1.0, data, offset, &notOk);
    QVERIFY(!notOk);
    QCOMPARE(offset, quint64(1));
}

void TestFieldReaders::crc16Check()
{
    // CRC-16/ARC of "123456789" is the published check value 0xBB3D.
    QByteArray data = QByteArray("ab123456789") + QByteArray::fromHex("bb3d") + "z";
    // The nine digits occupy bytes 2 to 10 and the CRC follows at 11 and 12, high byte first; the
    // "z" behind it is not covered.
    QVERIFY(checkCrc16(data, 2, 9));
    data[12] = char(0x3c);
    QVERIFY(!checkCrc16(data, 2, 9));
    // Not enough bytes for the stored CRC.
    QVERIFY(!checkCrc16(QByteArray("123456789") + char(0xbb), 0, 9));
    // Start 5 is past the two-byte array, so even a zero length must fail.
    QVERIFY(!checkCrc16(QByteArray("12"), 5, 0));
}

KORVAN_TEST_MAIN(TestFieldReaders)
#include "tst_fieldreaders.moc"
