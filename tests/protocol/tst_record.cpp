#include "flashlayout.h"
#include "samplerecordparser.h"
#include "testenvironment.h"
#include "tst_flashfixture.h"

#include <QtTest>

using namespace FlashFixture;

namespace {

// Keeps every sample it is handed as "slot:number:hex bytes".
class CollectingSink : public SampleSink
{
public:
    CollectingSink(int slot, QStringList *out) : m_slot(slot), m_out(out) {}
    void storeSamples(const QByteArray &data, int width, const quint32 *numbers, const int *offsets,
                      int count) override
    {
        for (int i = 0; i < count; ++i)
            m_out->append(QStringLiteral("%1:%2:%3")
                              .arg(m_slot)
                              .arg(numbers[i])
                              .arg(QString::fromLatin1(data.mid(offsets[i], width).toHex())));
    }

private:
    int m_slot;
    QStringList *m_out;
};

QByteArray bytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

} // namespace

class TestRecord : public QObject
{
    Q_OBJECT

    QStringList m_got;
    std::vector<std::unique_ptr<CollectingSink>> m_sinks;

    // A parser with the given slot widths; slots listed in withoutSink get no sink.
    SampleRecordParser makeParser(const QVector<quint8> &widths, bool crc,
                                  const QVector<int> &withoutSink = {})
    {
        SampleRecordParser parser;
        parser.setSlotWidths(widths);
        parser.setRecordsCarryCrc(crc);
        m_sinks.clear();
        for (int j = 0; j < widths.size(); ++j) {
            m_sinks.push_back(std::make_unique<CollectingSink>(j, &m_got));
            if (!withoutSink.contains(j))
                parser.setSink(j, m_sinks.back().get());
        }
        return parser;
    }

private slots:
    void init() { m_got.clear(); }

    void firmwareSwitch()
    {
        QVERIFY(!FlashLayout::recordsCarryCrc(170704000000ULL));
        QVERIFY(FlashLayout::recordsCarryCrc(170704000001ULL));
        QVERIFY(!FlashLayout::recordsCarryCrc(0));
    }

    void records_data()
    {
        QTest::addColumn<QVector<quint8>>("widths");
        QTest::addColumn<bool>("crc");
        QTest::addColumn<QVector<int>>("withoutSink");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("dropped");
        // Expected samples are listed slot by slot, each slot in record order.

        const QVector<quint8> w62{6, 2};
        const QByteArray s1 = bytes("0102030405060708");
        const QByteArray r1 = record(0x0003, 5, s1);
        QCOMPARE(r1.size(), 18);
        QTest::newRow("two slots with record CRC") << w62 << true << QVector<int>() << padPage(r1)
                                                   << QStringList{"0:5:010203040506", "1:5:0708"} << 0;

        // Older firmware reads the same bytes as 16-byte records: the CRC bytes become the next
        // flags word, which fails its own CRC and ends the page.
        QTest::newRow("same bytes, firmware without record CRC")
            << w62 << false << QVector<int>() << padPage(r1) << QStringList{"0:5:010203040506", "1:5:0708"}
            << 0;

        QTest::newRow("records without CRC")
            << w62 << false << QVector<int>()
            << padPage(record(0x0001, 10, bytes("aaaaaaaaaaaa"), false) +
                       record(0x0002, 11, bytes("bbbb"), false) +
                       record(0x0003, 12,
                              bytes("cccccccccccc"
                                    "dddd"),
                              false))
            << QStringList{"0:10:aaaaaaaaaaaa", "0:12:cccccccccccc", "1:11:bbbb", "1:12:dddd"} << 0;

        QByteArray bad = record(0x0001, 1, bytes("111111111111"));
        bad[9] = char(bad[9] ^ 0x10);
        QTest::newRow("bad record CRC drops exactly that record")
            << w62 << true << QVector<int>()
            << padPage(record(0x0002, 0, bytes("0000")) + bad +
                       record(0x0003, 2,
                              bytes("222222222222"
                                    "2222")))
            << QStringList{"0:2:222222222222", "1:0:0000", "1:2:2222"} << 1;

        // A zero flags word is never written: damage, skipped up to the record that follows.
        QTest::newRow("flags 0 at the start")
            << w62 << true << QVector<int>() << padPage(bytes("00000000") + r1)
            << QStringList{"0:5:010203040506", "1:5:0708"} << 0;
        QTest::newRow("erased page") << w62 << true << QVector<int>() << erasedPage() << QStringList() << 0;

        // A slot without a track still takes its bytes, so the slots after it stay aligned.
        QTest::newRow("slot without a track keeps later slots aligned")
            << QVector<quint8>{2, 4, 1} << true << QVector<int>{1}
            << padPage(record(0x0007, 9,
                              bytes("aaaa"
                                    "bbbbbbbb"
                                    "cc")) +
                       record(0x0004, 10, bytes("dd")))
            << QStringList{"0:9:aaaa", "2:9:cc", "2:10:dd"} << 0;

        // Three 100-byte slots: 300 sample bytes, more than an 8-bit count can hold.
        const QByteArray big = QByteArray(100, 'a') + QByteArray(100, 'b') + QByteArray(100, 'c');
        QTest::newRow("more than 255 sample bytes in a record")
            << QVector<quint8>{100, 100, 100} << true << QVector<int>()
            << padPage(record(0x0007, 3, big) + record(0x0001, 4, QByteArray(100, 'd')))
            << QStringList{"0:3:" + QString(QByteArray(100, 'a').toHex()),
                           "0:4:" + QString(QByteArray(100, 'd').toHex()),
                           "1:3:" + QString(QByteArray(100, 'b').toHex()),
                           "2:3:" + QString(QByteArray(100, 'c').toHex())}
            << 0;

        // Slot 7 is not in the header (5 slots): its width is unknown, so decoding goes on at the
        // next record whose head and CRC check.
        QTest::newRow("flag bit beyond the header's slots")
            << QVector<quint8>{1, 1, 1, 1, 1} << true << QVector<int>()
            << padPage(record(0x0001, 1, bytes("01")) +
                       record(0x0081, 2,
                              bytes("02"
                                    "03")) +
                       record(0x0001, 3, bytes("04")))
            << QStringList{"0:1:01", "0:3:04"} << 0;
    }
    void records()
    {
        QFETCH(QVector<quint8>, widths);
        QFETCH(bool, crc);
        QFETCH(QVector<int>, withoutSink);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        QFETCH(int, dropped);
        SampleRecordParser parser = makeParser(widths, crc, withoutSink);
        const auto result = parser.parse(data, 0, data.size());
        QCOMPARE(m_got, expected);
        QCOMPARE(result.dropped, dropped);
        QCOMPARE(result.storedAny(), !expected.isEmpty());
        QCOMPARE(result.samples, expected.size());
    }

    // A damaged flags word does not end the range: decoding resumes at the next record whose head
    // (and record CRC, where written) checks, and the bytes skipped are counted. Erased flash at the
    // end is not counted; a page that reads back inverted is counted whole.
    void damageIsSkippedAndCounted_data()
    {
        QTest::addColumn<bool>("crc");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("undecoded");
        QTest::addColumn<bool>("erased");
        for (const bool crc : {true, false}) {
            const QByteArray a = record(0x0003, 1, bytes("aaaaaaaaaaaaaaaa"), crc);
            QByteArray b = record(0x0001, 2, bytes("bbbbbbbbbbbb"), crc);
            b[3] = char(b[3] ^ 0x01); // the flags CRC
            const QByteArray c = record(0x0002, 3, bytes("cccc"), crc);
            const char *tag = crc ? "with record CRC" : "without record CRC";
            QTest::newRow(qPrintable(QString("damaged head, %1").arg(tag)))
                << crc << padPage(a + b + c) << QStringList{"0:1:aaaaaaaaaaaa", "1:1:aaaa", "1:3:cccc"}
                << int(b.size()) << false;
            QTest::newRow(qPrintable(QString("damaged head last, %1").arg(tag)))
                << crc << padPage(a + b) << QStringList{"0:1:aaaaaaaaaaaa", "1:1:aaaa"} << int(b.size())
                << false;
            QByteArray inverted = padPage(a + c);
            for (char &ch : inverted)
                ch = char(~ch);
            QTest::newRow(qPrintable(QString("inverted page, %1").arg(tag)))
                << crc << inverted << QStringList() << int(inverted.size()) << false;
            QTest::newRow(qPrintable(QString("erased page, %1").arg(tag)))
                << crc << erasedPage() << QStringList() << 0 << true;
        }
    }
    void damageIsSkippedAndCounted()
    {
        QFETCH(bool, crc);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        QFETCH(int, undecoded);
        QFETCH(bool, erased);
        SampleRecordParser parser = makeParser({6, 2}, crc);
        const auto result = parser.parse(data, 0, data.size());
        QCOMPARE(m_got, expected);
        QCOMPARE(result.undecodedBytes, undecoded);
        QCOMPARE(result.erased, erased);
        QCOMPARE(result.dropped, 0);
    }

    // Samples are read only from inside the parsed range: a record cut off by the range end is not
    // read, with or without record CRC, even though the buffer goes on behind the range.
    void recordCutByRange_data()
    {
        QTest::addColumn<bool>("crc");
        QTest::newRow("with CRC") << true;
        QTest::newRow("without CRC") << false;
    }
    void recordCutByRange()
    {
        QFETCH(bool, crc);
        SampleRecordParser parser = makeParser({4}, crc);
        const QByteArray first = record(0x0001, 1, bytes("11111111"), crc);
        const QByteArray second = record(0x0001, 2, bytes("22222222"), crc);
        const QByteArray buffer = QByteArray("abcd") + first + second + bytes("99999999");
        const auto result = parser.parse(buffer, 4, first.size() + second.size() - 3);
        QCOMPARE(m_got, QStringList{"0:1:11111111"});
        QCOMPARE(result.records, 1);
        m_got.clear();
        // The same records, the range now covering both, and starting away from offset 0.
        parser.parse(buffer, 4, first.size() + second.size());
        QCOMPARE(m_got, (QStringList{"0:1:11111111", "0:2:22222222"}));
    }

    // Without record CRC, sample numbers that go backwards are counted and stored all the same.
    void outOfOrder()
    {
        SampleRecordParser parser = makeParser({1}, false);
        QTest::ignoreMessage(QtCriticalMsg,
                             " uploaded Samplenumbers out of order for the 1 time. maxSampleNumber: 11");
        parser.parse(padPage(record(1, 10, bytes("0a"), false) + record(1, 11, bytes("0b"), false) +
                             record(1, 5, bytes("05"), false)),
                     0, 2048);
        QCOMPARE(m_got, (QStringList{"0:10:0a", "0:11:0b", "0:5:05"}));
        QCOMPARE(parser.outOfOrderCount(), 1u);
    }

    // A parser remembers what it learnt of the record heads it met; changing sinks or slot widths
    // between two pages must take effect on the next page all the same.
    void slotChangesBetweenPages()
    {
        SampleRecordParser parser = makeParser({1, 2}, true, {1});
        const QByteArray page = padPage(record(3, 7,
                                               bytes("aa"
                                                     "bbcc")) +
                                        record(3, 8,
                                               bytes("dd"
                                                     "eeff")));
        auto result = parser.parse(page, 0, 2048);
        QCOMPARE(result.unassigned, 2);
        QCOMPARE(m_got, (QStringList{"0:7:aa", "0:8:dd"}));

        m_got.clear();
        parser.setSink(1, m_sinks[1].get());
        parser.setSink(0, nullptr);
        result = parser.parse(page, 0, 2048);
        QCOMPARE(result.unassigned, 2);
        QCOMPARE(m_got, (QStringList{"1:7:bbcc", "1:8:eeff"}));

        // Slot 0 now two bytes wide: the same records no longer line up with their CRCs.
        m_got.clear();
        parser.setSlotWidths({2, 2});
        parser.setSink(0, m_sinks[0].get());
        parser.setSink(1, m_sinks[1].get());
        QTest::ignoreMessage(QtCriticalMsg, "sample dropped due to crc16 mismatch!");
        result = parser.parse(padPage(record(3, 9,
                                             bytes("aaaa"
                                                   "bbcc")) +
                                      record(3, 7,
                                             bytes("aa"
                                                   "bbcc"))),
                              0, 2048);
        QCOMPARE(result.dropped, 1);
        QCOMPARE(m_got, (QStringList{"0:9:aaaa", "1:9:bbcc"}));
    }

    void emptyRange()
    {
        SampleRecordParser parser = makeParser({1}, true);
        const auto result = parser.parse(padPage(record(1, 1, bytes("01"))), 0, 0);
        QVERIFY(!result.storedAny());
        QVERIFY(m_got.isEmpty());
    }
};

KORVAN_TEST_MAIN(TestRecord)
#include "tst_record.moc"
