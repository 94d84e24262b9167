/*
 * Checks how allocation-table pages are turned into a map from id to start and stop address, and
 * how such an address pair is judged. Pages are built entry by entry, damaged or erased where a
 * row needs it, and run through parsePage(). Parsing and judging are separate steps: parsePage()
 * stores addresses as they stand, and checkRange() tells whether they can be used.
 */
#include "allocationtable.h"
#include "flashlayout.h"
#include "testenvironment.h"
#include "tst_flashfixture.h"

#include <QtTest>

using namespace FlashFixture;
using Table = AllocationTable::Table;
using Range = QPair<quint32, quint32>;

// Lets a whole expected table be passed as one column of test data.
Q_DECLARE_METATYPE(AllocationTable::Table)

class TestFlashTable : public QObject
{
    Q_OBJECT
private slots:
    void entries_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<Table>("expected");
        QTest::addColumn<bool>("hadEntries");

        Table complete;
        complete.insert(0x1122334455667788ULL, Range(0x00000400, 0x00000524));
        QTest::newRow("complete entry")
            << padPage(matEntry(0x1122334455667788ULL, 0x400, 0x524)) << complete << true;

        Table started;
        // 0x010FFF3F, the last page of the flash, takes the place of a stop that cannot be read.
        started.insert(7, Range(0x00000400, 0x010FFF3F));
        QTest::newRow("stop part erased: never stopped") << padPage(erasedStop(7, 0x400)) << started << true;

        QByteArray damagedStop = matEntry(7, 0x400, 0x500);
        // Byte 16 belongs to the stop, which fills bytes 14 to 17: its 0x05 becomes 0x04 and the
        // CRC behind it no longer fits. The start has its own CRC and stays usable.
        damagedStop[16] = char(damagedStop[16] ^ 0x01);
        QTest::newRow("stop part damaged: never stopped") << padPage(damagedStop) << started << true;

        // With a good CRC the zero counts as really written, so the entry is dropped instead of
        // being taken as never stopped.
        QTest::newRow("stop zero with good CRC: ignored")
            << padPage(matEntry(7, 0x400, 0)) << Table() << false;
        QTest::newRow("id zero ignored") << padPage(matEntry(0, 0x400, 0x500)) << Table() << false;
        QTest::newRow("start zero ignored") << padPage(matEntry(7, 0, 0x500)) << Table() << false;

        QByteArray damagedFirst = matEntry(7, 0x400, 0x500);
        // Byte 3 is part of the id, covered by the first CRC together with the start. Without a
        // reliable id there is nothing to file the entry under.
        damagedFirst[3] = char(damagedFirst[3] ^ 0x40);
        QTest::newRow("first part damaged: ignored") << padPage(damagedFirst) << Table() << false;
        QTest::newRow("erased page") << erasedPage() << Table() << false;

        Table later;
        // The earlier 0x400 to 0x500 for id 7 must be gone, while id 9 between the two stays
        // untouched.
        later.insert(7, Range(0x800, 0x900));
        later.insert(9, Range(0x500, 0x600));
        QTest::newRow("later entry for an id replaces the earlier")
            << padPage(matEntry(7, 0x400, 0x500) + matEntry(9, 0x500, 0x600) + matEntry(7, 0x800, 0x900))
            << later << true;
    }
    void entries()
    {
        QFETCH(QByteArray, page);
        QFETCH(Table, expected);
        QFETCH(bool, hadEntries);
        Table table;
        const auto result = AllocationTable::parsePage(page, table);
        QCOMPARE(table, expected);
        // An unfinished recording counts as an entry, an ignored one does not.
        QCOMPARE(result.hadEntries(), hadEntries);
    }

    // A page holds 102 entries; its last 8 bytes hold none, whatever they contain.
    void fullPage()
    {
        QByteArray page;
        Table expected;
        for (int i = 0; i < 102; ++i) {
            // Each entry moves on by one block. The stops end in page byte 0xFF, beyond page 63,
            // and are stored all the same.
            page += matEntry(quint64(1000 + i), quint32(0x400 + i * 0x100), quint32(0x4FF + i * 0x100));
            expected.insert(quint64(1000 + i), Range(quint32(0x400 + i * 0x100), quint32(0x4FF + i * 0x100)));
        }
        QCOMPARE(page.size(), 2040);
        // Only the id of a further entry fits, so it must be neither counted nor stored.
        page += matEntry(5000, 0x400, 0x500).left(8);
        Table table;
        const auto result = AllocationTable::parsePage(page, table);
        QCOMPARE(result.complete, 102);
        QCOMPARE(table, expected);
    }

    void ranges_data()
    {
        QTest::addColumn<quint32>("start");
        QTest::addColumn<quint32>("stop");
        QTest::addColumn<bool>("ok");
        QTest::newRow("ordinary") << 0x400u << 0x524u << true;
        // Start and stop may be equal, since the stop page belongs to the recording.
        QTest::newRow("header page only") << 0x400u << 0x400u << true;
        QTest::newRow("never stopped") << 0x400u << 0x010FFF3Fu << true;
        // Both addresses are valid by themselves; only their order is wrong.
        QTest::newRow("reversed") << 0x524u << 0x400u << false;
        // 0x40 in the low byte is page 64, so the start is checked as well as the stop.
        QTest::newRow("page beyond 63") << 0x440u << 0x500u << false;
        QTest::newRow("block beyond 4095") << 0x400u << 0x00100000u << false;
        QTest::newRow("LUN 2") << 0x400u << 0x02000000u << false;
    }
    void ranges()
    {
        QFETCH(quint32, start);
        QFETCH(quint32, stop);
        QFETCH(bool, ok);
        QString why;
        QCOMPARE(AllocationTable::checkRange(start, stop, &why), ok);
        // A reason is given exactly when the range is refused.
        QCOMPARE(why.isEmpty(), ok);
    }
};

KORVAN_TEST_MAIN(TestFlashTable)
#include "tst_flashtable.moc"
