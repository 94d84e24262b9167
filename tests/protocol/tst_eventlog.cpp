/*
 * Checks that an event log page parses into the right entries and that an entry prints the
 * expected log line. The tests build entries from a timestamp, id and argument, add a CRC, lay
 * them out as a page and parse it. Single entries, a damaged one, a full page and an erased page
 * are covered.
 */
#include "eventlogpage.h"
#include "testenvironment.h"
#include "tst_flashfixture.h"

#include <QtTest>

using namespace FlashFixture;

namespace {
// Eight bytes of fields plus the CRC make ten bytes, which is what the sizes in fullPage() rely
// on: 204 * 10 + 8 = 2048.
QByteArray entry(quint32 time, quint16 id, quint16 argument)
{
    return withCrc(be(time, 4) + be(id, 2) + be(argument, 2));
}
} // namespace

class TestEventLog : public QObject
{
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("argument");
        QTest::addColumn<QString>("line");
        // Lines are compared exactly, including the leading space and the id running straight into
        // "Event Name"; 4660 is 0x1234, the timestamp set in names().
        QTest::newRow("power state")
            << 8 << 1
            << " EventLog Entry found. Time: 4660 EventId: 8Event Name: PowerState changed"
               " EventArgument: Active";
        // The argument's text depends on the id: 1 reads Active for id 8 but Sampling for id 64,
        // and a mode without a name keeps its number.
        QTest::newRow("mpu mode")
            << 64 << 7
            << " EventLog Entry found. Time: 4660 EventId: 64Event Name: MPU mode changed"
               " EventArgument: Unknown MPU mode: 7";
        QTest::newRow("mpu sampling")
            << 64 << 1
            << " EventLog Entry found. Time: 4660 EventId: 64Event Name: MPU mode changed"
               " EventArgument: Sampling";
        // 3 is 1 | 2, yet it must not be named after id 1; 65535 shows that the argument prints
        // unsigned.
        QTest::newRow("combined bits are unknown")
            << 3 << 65535
            << " EventLog Entry found. Time: 4660 EventId: 3Event Name: Unknown Event EventArgument: 65535";
        QTest::newRow("booted")
            << 1 << 2
            << " EventLog Entry found. Time: 4660 EventId: 1Event Name: Device Booted EventArgument: 2";
        QTest::newRow("spi")
            << 256 << 0
            << " EventLog Entry found. Time: 4660 EventId: 256Event Name: SPI Event EventArgument: 0";
    }
    void names()
    {
        QFETCH(int, id);
        QFETCH(int, argument);
        QFETCH(QString, line);
        const auto entries = EventLogPage::parse(padPage(entry(0x1234, quint16(id), quint16(argument))));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].timestamp, 0x1234u);
        QCOMPARE(int(entries[0].eventId), id);
        QCOMPARE(int(entries[0].argument), argument);
        QCOMPARE(entries[0].logLine(), line);
    }

    // Entries whose CRC fails are skipped; the ones around them are kept, in page order.
    void damagedEntries()
    {
        QByteArray damaged = entry(2, 4, 0);
        // Changing a byte after the CRC was added makes the stored CRC stale.
        damaged[1] = char(damaged[1] ^ 0x01);
        const QByteArray page = padPage(entry(1, 1, 0) + damaged + entry(3, 32, 3700));
        const auto entries = EventLogPage::parse(page);
        QCOMPARE(entries, (QVector<EventLogEntry>{{1, 1, 0}, {3, 32, 3700}}));
    }

    // A full page holds 204 entries; the 8 bytes behind them hold none.
    void fullPage()
    {
        QByteArray page;
        for (int i = 0; i < 204; ++i)
            page += entry(quint32(i), 2, quint16(i));
        page += QByteArray(8, '\0');
        QCOMPARE(page.size(), 2048);
        const auto entries = EventLogPage::parse(page);
        QCOMPARE(entries.size(), 204);
        QCOMPARE(entries.last().timestamp, 203u);
        QVERIFY(EventLogPage::parse(erasedPage()).isEmpty());
    }
};

KORVAN_TEST_MAIN(TestEventLog)
#include "tst_eventlog.moc"
