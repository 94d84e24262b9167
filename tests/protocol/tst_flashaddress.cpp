/*
 * Checks a flash address built from LUN, block and page: its limits, its packed 32-bit number, its
 * four wire bytes, stepping past the flash end, distance and order. The table-driven tests take
 * their rows from the matching _data slot, and Qt Test runs the test slot once per row. Where a
 * debug line is expected, the test announces it before touching the address, because Qt Test fails
 * a test whose announced message never arrives.
 */
#include "flashaddress.h"
#include "testenvironment.h"

#include <QtTest>

class TestFlashAddress : public QObject
{
    Q_OBJECT
private slots:
    void construction_data();
    void construction();
    void packedForms_data();
    void packedForms();
    void stepping_data();
    void stepping();
    void pagesBetween_data();
    void pagesBetween();
    void wireForm();
    void ordering();
};

using Triple = std::tuple<int, int, int>;
// The alias keeps the commas of the tuple type out of the macro's argument list. Registering it
// lets a whole address travel in one test column.
Q_DECLARE_METATYPE(Triple)

static void expectInvalidLine(int lun, int block, int page)
{
    // Has to run before the address is built, since only messages logged afterwards are matched,
    // and the text must agree character for character.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral(
                                         "Tried to initalize FlashAddress from invalid address (lun,block,page): %1,%2,%3")
                                         .arg(lun)
                                         .arg(block)
                                         .arg(page)));
}

void TestFlashAddress::construction_data()
{
    QTest::addColumn<int>("lun");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("valid");
    QTest::newRow("first page") << 0 << 0 << 0 << true;
    // The highest accepted value of all three parts at once; the three rows after it go one past a
    // single limit, leaving the other parts at 0.
    QTest::newRow("last page") << 1 << 4095 << 63 << true;
    QTest::newRow("lun 2") << 2 << 0 << 0 << false;
    QTest::newRow("block 4096") << 0 << 4096 << 0 << false;
    QTest::newRow("page 64") << 0 << 0 << 64 << false;
    QTest::newRow("all out of range") << 7 << 9000 << 200 << false;
}

void TestFlashAddress::construction()
{
    QFETCH(int, lun);
    QFETCH(int, block);
    QFETCH(int, page);
    QFETCH(bool, valid);
    if (!valid)
        expectInvalidLine(lun, block, page);
    const FlashAddress a{quint8(lun), quint16(block), quint8(page)};
    QCOMPARE(a.isValid(), valid);
    // A rejected address reads back as 0,0,0, so 7,9000,200 leaves none of its numbers behind.
    // isValid() is what tells it from the real first page.
    QCOMPARE(int(a.getLun()), valid ? lun : 0);
    QCOMPARE(int(a.getBlock()), valid ? block : 0);
    QCOMPARE(int(a.getPage()), valid ? page : 0);
}

void TestFlashAddress::packedForms_data()
{
    QTest::addColumn<quint32>("packed");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("lun");
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("page");
    QTest::newRow("zero") << quint32(0) << true << 0 << 0 << 0;
    // The LUN sits in the top byte, the block in the middle 16 bits and the page in the low byte:
    // 0x01, 0x0FFF and 0x3F give 1, 4095 and 63.
    QTest::newRow("flash end") << quint32(0x010FFF3F) << true << 1 << 4095 << 63;
    QTest::newRow("lun0 block1") << quint32(0x100) << true << 0 << 1 << 0;
    QTest::newRow("lun 2") << quint32(0x02000000) << false << 2 << 0 << 0;
    // The 16-bit block field has room for 4096, so the value must be rejected by range and not
    // masked down to block 0.
    QTest::newRow("block 4096") << quint32(0x00100000) << false << 0 << 4096 << 0;
    QTest::newRow("page 64") << quint32(0x00000040) << false << 0 << 0 << 64;
}

void TestFlashAddress::packedForms()
{
    QFETCH(quint32, packed);
    QFETCH(bool, valid);
    QFETCH(int, lun);
    QFETCH(int, block);
    QFETCH(int, page);
    if (!valid)
        expectInvalidLine(lun, block, page);
    const FlashAddress a = FlashAddress::fromPacked(packed);
    QCOMPARE(a.isValid(), valid);
    if (valid) {
        QCOMPARE(int(a.getLun()), lun);
        QCOMPARE(int(a.getBlock()), block);
        QCOMPARE(int(a.getPage()), page);
        QCOMPARE(a.toPacked(), packed);
        // Building from parts must give the same number as unpacking, so the two ways in cannot
        // drift apart.
        QCOMPARE(FlashAddress(quint8(lun), quint16(block), quint8(page)).toPacked(), packed);
    } else {
        QCOMPARE(a.toPacked(), quint32(0));
    }
}

void TestFlashAddress::stepping_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<Triple>("from");
    QTest::addColumn<Triple>("to");
    QTest::addColumn<int>("overflowLines");
    QTest::newRow("page within block") << "page" << 1 << Triple{0, 5, 10} << Triple{0, 5, 11} << 0;
    QTest::newRow("page into next block") << "page" << 1 << Triple{0, 5, 63} << Triple{0, 6, 0} << 0;
    QTest::newRow("page into lun 1") << "page" << 1 << Triple{0, 4095, 63} << Triple{1, 0, 0} << 0;
    QTest::newRow("page past the end") << "page" << 1 << Triple{1, 4095, 63} << Triple{0, 0, 0} << 1;
    QTest::newRow("block keeps page") << "block" << 1 << Triple{0, 12, 5} << Triple{0, 13, 5} << 0;
    QTest::newRow("block into lun 1") << "block" << 1 << Triple{0, 4095, 17} << Triple{1, 0, 17} << 0;
    QTest::newRow("block past the end") << "block" << 1 << Triple{1, 4095, 17} << Triple{0, 0, 17} << 1;
    // Pages 61, 62 and 63 take three steps, the fourth wraps to 0,0,0 and logs the overflow, and
    // the fifth reaches page 1.
    QTest::newRow("advance 5 across the end") << "advance" << 5 << Triple{1, 4095, 60} << Triple{0, 0, 1} << 1;
    QTest::newRow("advance 0") << "advance" << 0 << Triple{0, 3, 3} << Triple{0, 3, 3} << 0;
    QTest::newRow("advance negative") << "advance" << -4 << Triple{0, 3, 3} << Triple{0, 3, 3} << 0;
    // 130 pages are two blocks of 64 and 2 pages more.
    QTest::newRow("advance 130 pages") << "advance" << 130 << Triple{0, 0, 0} << Triple{0, 2, 2} << 0;
}

void TestFlashAddress::stepping()
{
    QFETCH(QString, step);
    QFETCH(int, count);
    QFETCH(Triple, from);
    QFETCH(Triple, to);
    QFETCH(int, overflowLines);
    FlashAddress a(quint8(std::get<0>(from)), quint16(std::get<1>(from)), quint8(std::get<2>(from)));
    // One announcement covers one logged line, so the loop also pins how many overflows are
    // reported.
    for (int i = 0; i < overflowLines; ++i)
        QTest::ignoreMessage(QtDebugMsg, "Flash address overflow.");
    if (step == "page")
        a.nextPage();
    else if (step == "block")
        a.nextBlock();
    else
        a.advancePages(count);
    QCOMPARE(int(a.getLun()), std::get<0>(to));
    QCOMPARE(int(a.getBlock()), std::get<1>(to));
    QCOMPARE(int(a.getPage()), std::get<2>(to));
    // An overflow wraps to a usable address; it does not turn the address invalid.
    QVERIFY(a.isValid());
}

void TestFlashAddress::pagesBetween_data()
{
    QTest::addColumn<Triple>("a");
    QTest::addColumn<Triple>("b");
    QTest::addColumn<int>("pages");
    QTest::newRow("one block") << Triple{0, 1, 0} << Triple{0, 2, 0} << 64;
    QTest::newRow("across luns") << Triple{0, 4095, 63} << Triple{1, 0, 0} << 1;
    QTest::newRow("equal") << Triple{1, 7, 7} << Triple{1, 7, 7} << 0;
    // Two LUNs of 4096 blocks of 64 pages hold 524288 pages, and the distance from first to last
    // is one less.
    QTest::newRow("whole flash") << Triple{0, 0, 0} << Triple{1, 4095, 63} << 524287;
    // Counted in pages from the flash start, these are 2 * 64 + 1 = 129 and 64 + 63 = 127,
    // although the page number itself goes up.
    QTest::newRow("page behind in later block") << Triple{0, 2, 1} << Triple{0, 1, 63} << 2;
}

void TestFlashAddress::pagesBetween()
{
    QFETCH(Triple, a);
    QFETCH(Triple, b);
    QFETCH(int, pages);
    const FlashAddress x(quint8(std::get<0>(a)), quint16(std::get<1>(a)), quint8(std::get<2>(a)));
    const FlashAddress y(quint8(std::get<0>(b)), quint16(std::get<1>(b)), quint8(std::get<2>(b)));
    QCOMPARE(x.pagesBetween(y), pages);
    // The distance has no sign, so callers cannot learn from it which address comes first.
    QCOMPARE(y.pagesBetween(x), pages);
}

void TestFlashAddress::wireForm()
{
    QCOMPARE(FlashAddress(1, 0x0ABC, 0x3F).toWire(), QByteArray::fromHex("010abc3f"));
    QByteArray out("x");
    // Appending must keep the bytes already in the buffer.
    FlashAddress(0, 2, 0).appendWire(out);
    QCOMPARE(out, QByteArray("x") + QByteArray::fromHex("00000200"));
}

void TestFlashAddress::ordering()
{
    // The last page of LUN 0 comes before the first of LUN 1: the LUN outweighs the block, and the
    // block the page.
    const FlashAddress a(0, 4095, 63);
    const FlashAddress b(1, 0, 0);
    QVERIFY(a < b);
    QVERIFY(b > a);
    QVERIFY(a <= a && a >= a && a == a && a != b);
    QVERIFY(FlashAddress(0, 1, 63) < FlashAddress(0, 2, 0));
}

KORVAN_TEST_MAIN(TestFlashAddress)
#include "tst_flashaddress.moc"
