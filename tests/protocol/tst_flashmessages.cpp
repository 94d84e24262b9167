/*
 * Plays the device's side of the flash messages: each test lets a message compose a request frame,
 * takes it apart, and hands back an answer frame carrying the request's number. The pages in the
 * answers come from the byte builders in FlashFixture. Outcomes are read from signal spies, from
 * the message's own state and, for data pages, from a sink that gathers the samples. Messages that
 * need several exchanges are driven in a loop until they report being done. Message numbers are
 * kept per device serial and shared across the process, so tests take a new serial instead of
 * reusing one.
 */
#include "deleteflashblock.h"
#include "flashlayout.h"
#include "getflashpagetest.h"
#include "testenvironment.h"
#include "tst_flashfixture.h"
#include "uploaddatapages.h"
#include "uploadeventlog.h"
#include "uploadheader.h"
#include "uploadmat.h"

#include <QSignalSpy>
#include <QtTest>

using namespace FlashFixture;

namespace {

// The parts of one request frame. A frame without the expected start or end leaves them at their
// defaults, so a following tag comparison fails on the empty tag.
struct Request
{
    quint8 number = 0;
    QByteArray tag;
    QByteArray payload;
};

// Splits a request frame "<msg>" n "<Tag>" payload "</msg>\r\n".
Request splitFrame(const QByteArray &frame)
{
    Request r;
    if (!frame.startsWith("<msg>") || !frame.endsWith("</msg>\r\n"))
        return r;
    // The number is one raw byte right after the five bytes of "<msg>", not text.
    r.number = quint8(frame.at(5));
    // Searching from index 6 skips the number byte, which may itself have the value of '>'.
    const int tagEnd = frame.indexOf('>', 6);
    // The tag keeps both angle brackets: from index 6 up to and including tagEnd is tagEnd - 5
    // bytes.
    r.tag = frame.mid(6, tagEnd - 5);
    // The 8 bytes taken off are the closing "</msg>\r\n"; what lies between them and the tag is
    // payload, which may hold any byte values.
    r.payload = frame.mid(tagEnd + 1, frame.size() - 8 - tagEnd - 1);
    return r;
}

QByteArray answerFrame(quint8 number, const QByteArray &tag, const QByteArray &payload)
{
    return QByteArray("<msg>") + char(number) + tag + payload + QByteArray("</msg>\r\n");
}

// Reads four big-endian bytes starting at the given index, so 01 00 01 00 becomes 0x01000100. The
// wire must hold at least at + 4 bytes.
quint32 packedOf(const QByteArray &wire, int at = 0)
{
    // Going through quint8 keeps a byte of 0x80 or more from being sign-extended where char is
    // signed, which would set all the higher bits.
    return (quint32(quint8(wire[at])) << 24) | (quint32(quint8(wire[at + 1])) << 16) |
           (quint32(quint8(wire[at + 2])) << 8) | quint32(quint8(wire[at + 3]));
}

// A serial per test, so the process-wide message numbers of one test do not leak into another.
quint64 freshSerial()
{
    static quint64 next = 0x5E5100000000ULL;
    return ++next;
}

// Keeps the sample numbers and bytes handed to it, in order of arrival, so a test can check how
// many samples got through and which came last.
class CountingSink : public SampleSink
{
public:
    void storeSamples(const QByteArray &data, int width, const quint32 *numbers, const int *offsets,
                      int count) override
    {
        // numbers[i] and offsets[i] belong together: the sample's width bytes start at that offset
        // in data. They are copied out, so the sink does not depend on the page buffer afterwards.
        for (int i = 0; i < count; ++i) {
            samples.append(numbers[i]);
            bytes.append(data.mid(offsets[i], width));
        }
    }
    QVector<quint32> samples;
    QVector<QByteArray> bytes;
};

// A page of records with one 2-byte track, sample numbers from first on.
QByteArray recordPage(quint32 firstSample, int records, bool crc = true)
{
    // With a CRC a record takes 12 bytes: 2 flags, 2 flags CRC, 4 sample number, 2 sample and 2
    // record CRC. Ten of them fill 120 bytes, and the rest of the 2048-byte page stays erased.
    QByteArray page;
    for (int i = 0; i < records; ++i)
        page += record(0x0001, firstSample + quint32(i), be(firstSample + quint32(i), 2), crc);
    return padPage(page);
}

// A reader of pages whose records fill one two-byte slot, its outcome watched. On the heap: a reader
// that ends disposes of itself.
struct WatchedPages
{
    WatchedPages(quint8 number, const FlashAddress &first, const FlashAddress &last)
        : reader(new UploadDataPages(freshSerial(), number, first, last)),
          done(reader, &UploadDataPages::uploadDone), aborted(reader, &UploadDataPages::uploadAborted)
    {
        reader->setSlotWidths({2});
        reader->setSlotSink(0, &sink);
    }
    // Declared before the spies because members are initialised in declaration order and both
    // spies are built on this pointer.
    UploadDataPages *const reader;
    // The reader is given this sink's address, so the struct has to stay alive for as long as
    // answers are passed to the reader.
    CountingSink sink;
    QSignalSpy done;
    QSignalSpy aborted;
};

} // namespace

class TestFlashMessages : public QObject
{
    Q_OBJECT
private slots:
    // Erasing from LUN 0 block 4095 to LUN 1 block 1 erases three blocks, one per exchange.
    void deleteBlocks()
    {
        const quint64 serial = freshSerial();
        DeleteFlashBlock erase(serial, FlashAddress(0, 4095, 0), FlashAddress(1, 1, 0));
        // Steps are measured as the difference of the packed addresses, not as a number of blocks:
        // 0x00F00200 here, although only three blocks are erased.
        QCOMPARE(erase.totalSteps(), int(0x01000100 - 0x000FFF00));
        QList<quint32> erased;
        // The limit of five rounds ends the test if the erase never finishes; three are needed.
        for (int i = 0; i < 5 && !erase.isDone(); ++i) {
            const Request r = splitFrame(erase.composeFrame());
            QCOMPARE(r.tag, QByteArray("<DeleteBlock>"));
            QCOMPARE(r.payload.size(), 4);
            erased << packedOf(r.payload);
            QVERIFY(erase.tryToParseAnswer(answerFrame(r.number, "<OK>", {})));
            // After an answer the message is either finished or ready to compose the next block's
            // request.
            QVERIFY(erase.isDone() || erase.isSuccessful());
        }
        // The step from 0x000FFF00 to 0x01000000 shows the block carry into LUN 1. Adding 0x100 to
        // the packed number would give the invalid 0x00100000. The stop block itself is erased
        // too.
        QCOMPARE(erased, (QList<quint32>{0x000FFF00, 0x01000000, 0x01000100}));
        QVERIFY(erase.isDone());
        QCOMPARE(erase.remainingSteps(), 0);
    }

    void allocationTable()
    {
        const quint64 serial = freshSerial();
        UploadMAT mat(serial);
        mat.resetMessage();
        mat.setDeviceSerial(serial);
        QSignalSpy complete(&mat, &UploadMAT::deviceMATcomplete);
        // Page 0 full of entries, page 1 with one unfinished entry, page 2 erased.
        QByteArray page0;
        // An entry takes 20 bytes, so 102 of them use 2040 of the page's 2048. Their stop 0x47F
        // has page byte 127, beyond the last page 63, and is still expected in the table
        // unchanged.
        for (int i = 0; i < 102; ++i)
            page0 += matEntry(quint64(100 + i), 0x400, 0x47F);
        const QVector<QByteArray> pages{padPage(page0), padPage(erasedStop(999, 0x800)), erasedPage()};
        QList<quint32> asked;
        while (!mat.isDone()) {
            const Request r = splitFrame(mat.composeFrame());
            QCOMPARE(r.tag, QByteArray("<GetFlashPage>"));
            asked << packedOf(r.payload);
            // The low byte of the packed address is the page within the block, which picks the
            // answer here.
            const QByteArray &page = pages[int(packedOf(r.payload) & 0xFF)];
            QVERIFY(mat.tryToParseAnswer(answerFrame(r.number, "<SndFlashPage>", page)));
            QVERIFY(asked.size() < 5);
        }
        // Reading starts at block 1, page 0. The single unfinished entry on page 1 does not end
        // it; the erased page 2 does.
        QCOMPARE(asked, (QList<quint32>{0x100, 0x101, 0x102}));
        QCOMPARE(complete.count(), 1);
        const auto table = complete.at(0).at(1).value<AllocationTable::Table>();
        QCOMPARE(table.size(), 103);
        // An entry whose stop was never written gets the last page of the flash as its stop.
        QCOMPARE(table.value(999), qMakePair(0x800u, 0x010FFF3Fu));
        QCOMPARE(table.value(150), qMakePair(0x400u, 0x47Fu));
    }

    void allocationTableEmpty()
    {
        const quint64 serial = freshSerial();
        UploadMAT mat(serial);
        QSignalSpy complete(&mat, &UploadMAT::deviceMATcomplete);
        const Request r = splitFrame(mat.composeFrame());
        QVERIFY(mat.tryToParseAnswer(answerFrame(r.number, "<SndFlashPage>", erasedPage())));
        QVERIFY(mat.isDone());
        // An empty table is still reported once as complete, so a listener is not left waiting on
        // a device without recordings.
        QCOMPARE(complete.count(), 1);
        QVERIFY(complete.at(0).at(1).value<AllocationTable::Table>().isEmpty());
    }

    void testPage_data()
    {
        QTest::addColumn<int>("changedByte");
        // -1 stands for an untouched page and is also what firstMismatch() returns when nothing
        // differs, so one column serves as both input and expected result.
        QTest::newRow("pattern") << -1;
        QTest::newRow("first byte changed") << 0;
        QTest::newRow("one byte in the middle changed") << 1000;
        QTest::newRow("last byte changed") << 2047;
    }
    void testPage()
    {
        QFETCH(int, changedByte);
        QByteArray page(2048, '\0');
        // The bytes count from 0 to 255 and start over, eight times in a page.
        for (int i = 0; i < page.size(); ++i)
            page[i] = char(i % 256);
        // Flipping a single bit is enough to make the byte differ from the pattern, whatever its
        // value.
        if (changedByte >= 0)
            page[changedByte] = char(page[changedByte] ^ 0x20);
        // First and last address are the same, so one answer settles the whole test message.
        GetFlashPageTest test(freshSerial(), FlashAddress(0, 3, 0), FlashAddress(0, 3, 0));
        QSignalSpy done(&test, &Message::messageDone);
        QSignalSpy failed(&test, &Message::messageFailed);
        const Request r = splitFrame(test.composeFrame());
        QCOMPARE(r.tag, QByteArray("<GetFlashPage>"));
        QCOMPARE(packedOf(r.payload), 0x300u);
        test.tryToParseAnswer(answerFrame(r.number, "<SndFlashPage>", page));
        // Exactly one of the two signals may fire: done for the intact pattern, failed for a
        // changed byte.
        QCOMPARE(done.count(), changedByte < 0 ? 1 : 0);
        QCOMPARE(failed.count(), changedByte < 0 ? 0 : 1);
        QCOMPARE(test.firstMismatch(), changedByte);
    }

    void eventLog()
    {
        const quint64 serial = freshSerial();
        UploadEventLog log(serial);
        QByteArray page0;
        // A log entry is 10 bytes: time 4, event id 2, argument 2 and CRC 2. As many as fit make
        // 204, leaving 8 bytes over.
        for (int i = 0; i < 204; ++i)
            page0 += withCrc(be(quint32(i), 4) + be(8, 2) + be(1, 2));
        const QVector<QByteArray> pages{padPage(page0), padPage(withCrc(be(500, 4) + be(64, 2) + be(7, 2))),
                                        erasedPage()};
        QList<quint32> asked;
        while (!log.isDone() && asked.size() < 5) {
            const Request r = splitFrame(log.composeFrame());
            asked << packedOf(r.payload);
            log.tryToParseAnswer(
                answerFrame(r.number, "<SndFlashPage>", pages[int(packedOf(r.payload) & 0xFF)]));
        }
        // The log is read from block 2 on, and like the allocation table it ends at the first page
        // without entries.
        QCOMPARE(asked, (QList<quint32>{0x200, 0x201, 0x202}));
        QCOMPARE(log.entries().size(), 205);
        // Built from the single entry on page 1, with time 500, id 64 and argument 7; an argument
        // that has no mode name is shown as its number.
        QCOMPARE(
            log.entries().last().logLine(),
            QString(" EventLog Entry found. Time: 500 EventId: 64Event Name: MPU mode changed EventArgument: "
                    "Unknown MPU mode: 7"));
    }

    void header_data()
    {
        QTest::addColumn<quint64>("measurement");
        QTest::addColumn<bool>("otherDevice");
        QTest::addColumn<bool>("garbage");
        QTest::addColumn<bool>("accepted");
        // The reader below is set up for measurement 0xABC on its own serial, so a row is accepted
        // only if both agree with the page.
        QTest::newRow("this device, this measurement") << quint64(0xABC) << false << false << true;
        QTest::newRow("another measurement") << quint64(0xABD) << false << false << false;
        QTest::newRow("another device") << quint64(0xABC) << true << false << false;
        QTest::newRow("garbage") << quint64(0xABC) << false << true << false;
    }
    void header()
    {
        QFETCH(quint64, measurement);
        QFETCH(bool, otherDevice);
        QFETCH(bool, garbage);
        QFETCH(bool, accepted);
        const quint64 serial = freshSerial();
        const QVector<Track> tracks{{0x10, 2, 1, 0}, {0x11, 6, 2, 1}};
        // Except for the garbage row the page is well formed with good CRCs, so a refusal there
        // comes from the identity check and not from damaged bytes.
        QByteArray page = padPage(FlashFixture::header(
            measurement, 100, {deviceHeader(otherDevice ? serial + 1 : serial, tracks)}));
        if (garbage) {
            // Overwrites the whole page, so neither the 0xDD88 at its start nor the CRCs survive.
            for (int i = 0; i < page.size(); ++i)
                page[i] = char((i * 131 + 7) & 0xFF);
        }
        UploadHeader reader(serial, FlashAddress(0, 4, 0), 0xABC);
        QSignalSpy aborted(&reader, &UploadHeader::uploadAborted);
        QSignalSpy trackFound(&reader, &ParseHeader::DeviceTrackFound);
        QSignalSpy complete(&reader, &ParseHeader::deviceTracksComplete);
        QSignalSpy done(&reader, &Message::messageDone);
        const Request r = splitFrame(reader.composeFrame());
        QCOMPARE(packedOf(r.payload), 0x400u);
        reader.tryToParseAnswer(answerFrame(r.number, "<SndFlashPage>", page));
        QCOMPARE(done.count(), accepted ? 1 : 0);
        // A refused header must not announce any track, or a listener would set up storage for a
        // recording that is not the one asked for.
        QCOMPARE(trackFound.count(), accepted ? 2 : 0);
        QCOMPARE(complete.count(), accepted ? 1 : 0);
        QCOMPARE(aborted.count(), accepted ? 0 : 1);
        // The reason is filled in exactly when the upload is refused.
        QCOMPARE(reader.failureReason().isEmpty(), accepted);
        if (accepted) {
            // Argument 2 of the signal is the track id, and the tracks are announced in header
            // order.
            QCOMPARE(trackFound.at(1).at(2).value<quint16>(), quint16(0x11));
            QCOMPARE(reader.header().devices.first().tracks.size(), 2);
        }
    }

    // A header page that never comes ends the upload too.
    void headerNotDelivered()
    {
        auto *reader = new UploadHeader(freshSerial(), FlashAddress(0, 4, 0), 0xABC);
        QSignalSpy aborted(reader, &UploadHeader::uploadAborted);
        // Sent but never answered: disposing of the message now has to be reported as a failed
        // upload. The reason is read afterwards, so the object must still exist when
        // disposeMessage() returns.
        reader->composeFrame();
        reader->disposeMessage();
        QCOMPARE(aborted.count(), 1);
        QVERIFY(reader->failureReason().contains("did not deliver"));
    }

    // The device answers each request with one frame per page, numbered on from the request.
    // Requests are 40, 40 and 20 pages for 100 pages, the stop page included, and the numbers
    // run on across the 255 -> 0 wrap.
    void dataPages_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QList<int>>("requests");
        QTest::newRow("100 pages") << 100 << QList<int>{40, 40, 20};
        QTest::newRow("one page") << 1 << QList<int>{1};
        // Forty pages fill the first request, so the stop page stands alone in the second. A
        // reader that took the stop as exclusive would lose exactly this page.
        QTest::newRow("41 pages: the stop page starts a request") << 41 << QList<int>{40, 1};
        QTest::newRow("80 pages") << 80 << QList<int>{40, 40};
    }
    void dataPages()
    {
        QFETCH(int, pages);
        QFETCH(QList<int>, requests);
        const quint64 serial = freshSerial();
        // Brings the next number to 230, so pages 1 to 26 use 230 to 255 and page 27 gets 0. The
        // rows with 41 pages or more therefore cross the wrap.
        for (int i = 0; i < 230; ++i)
            Message::advanceMessageNumber(serial);
        const FlashAddress first(0, 4, 1);
        FlashAddress stop = first;
        // The stop page is included, hence one step less than the page count: 100 pages from block
        // 4, page 1 end at block 5, page 36.
        stop.advancePages(pages - 1);
        UploadDataPages reader(serial, 0x77, first, stop);
        QCOMPARE(reader.retryInterval(), 120000);
        CountingSink sink;
        reader.setSlotWidths({2});
        reader.setSlotSink(0, &sink);
        reader.setRecordsCarryCrc(true);
        QSignalSpy pageDone(&reader, &UploadDataPages::uploadPageDone);
        QSignalSpy done(&reader, &UploadDataPages::uploadDone);

        QList<int> sizes;
        QList<quint8> numbers;
        while (!reader.isDone() && sizes.size() < 10) {
            const Request r = splitFrame(reader.composeFrame());
            QCOMPARE(r.tag, QByteArray("<GetFlashPages>"));
            QCOMPARE(r.payload.size(), 8);
            const quint32 from = packedOf(r.payload, 0);
            const quint32 to = packedOf(r.payload, 4);
            // Both addresses of a request are inclusive, so the distance is one short of the page
            // count.
            const int count = FlashAddress::fromPacked(from).pagesBetween(FlashAddress::fromPacked(to)) + 1;
            sizes << count;
            quint8 number = r.number;
            FlashAddress page = FlashAddress::fromPacked(from);
            // The quint8 number wraps from 255 to 0 by itself, as the numbers in the frames do.
            for (int i = 0; i < count; ++i, page.nextPage(), ++number) {
                numbers << number;
                // Page k of the upload carries samples 10k to 10k + 9, so a page that is skipped
                // or stored twice shows in the sample count.
                const quint32 index = quint32(first.pagesBetween(page));
                QVERIFY(reader.tryToParseAnswer(
                    answerFrame(number, "<SndFlashPage>", recordPage(index * 10, 10))));
            }
            QVERIFY(reader.isDone() || reader.isSuccessful());
        }
        QCOMPARE(sizes, requests);
        QCOMPARE(done.count(), 1);
        QCOMPARE(pageDone.count(), pages);
        // Every answer page carried the next number: one unbroken sequence, and the device's
        // counter continues right after it.
        for (int i = 1; i < numbers.size(); ++i)
            QCOMPARE(numbers[i], quint8(numbers[i - 1] + 1));
        QCOMPARE(numbers.first(), quint8(230));
        // The counter has moved on by the number of pages, not of requests: after 100 pages the
        // last number is 73 and the next one 74.
        QCOMPARE(Message::peekMessageNumber(serial), quint8(numbers.last() + 1));
        QCOMPARE(sink.samples.size(), pages * 10);
        QCOMPARE(sink.samples.last(), quint32(pages * 10 - 1));
        // Progress rises to exactly 1 and is never NaN.
        float last = 0;
        for (const QList<QVariant> &args : pageDone) {
            const float p = args.at(3).toFloat();
            // p == p is false only for NaN. The one-page row matters here, because the distance
            // from first to stop is 0 and a plain ratio of distances would be 0 / 0.
            QVERIFY(p == p && p > last);
            last = p;
        }
        QCOMPARE(last, 1.0f);
        // Argument 2 is the packed address of the page just stored, and the last one must be the
        // stop page.
        QCOMPARE(pageDone.last().at(2).toUInt(), stop.toPacked());
    }

    // A recording never stopped (stop at the flash end) is read until a request whose last page
    // held no samples.
    void openEnded()
    {
        const quint64 serial = freshSerial();
        const FlashAddress first(0, 4, 1);
        UploadDataPages reader(serial, 0x78, first, FlashAddress::fromPacked(FlashLayout::kFlashEnd));
        CountingSink sink;
        reader.setSlotWidths({2});
        reader.setSlotSink(0, &sink);
        QSignalSpy done(&reader, &UploadDataPages::uploadDone);
        // Ends inside the second request: pages 40 to 49 of it hold samples and 50 to 79 are
        // erased. The first request ends on a data page, so reading has to go on after it.
        const int dataPages = 50;
        QList<int> sizes;
        while (!reader.isDone() && sizes.size() < 10) {
            const Request r = splitFrame(reader.composeFrame());
            const quint32 from = packedOf(r.payload, 0);
            const int count = FlashAddress::fromPacked(from).pagesBetween(
                                  FlashAddress::fromPacked(packedOf(r.payload, 4))) +
                              1;
            sizes << count;
            FlashAddress page = FlashAddress::fromPacked(from);
            for (int i = 0; i < count; ++i, page.nextPage()) {
                const int index = first.pagesBetween(page);
                const QByteArray content =
                    index < dataPages ? recordPage(quint32(index) * 10, 10) : erasedPage();
                reader.tryToParseAnswer(answerFrame(quint8(r.number + i), "<SndFlashPage>", content));
            }
        }
        // The erased page that closes the second request ends the upload; without that rule it
        // would run on to the end of the flash.
        QCOMPARE(sizes, (QList<int>{40, 40}));
        QCOMPARE(done.count(), 1);
        QCOMPARE(sink.samples.size(), dataPages * 10);
    }

    // A page of the wrong length is asked for again from that page; when it keeps happening the
    // upload is aborted, never reported as done.
    void wrongLength()
    {
        // Ten pages, of which only the first two will arrive intact.
        WatchedPages pages(0x79, FlashAddress(0, 4, 1), FlashAddress(0, 4, 10));
        UploadDataPages *const reader = pages.reader;

        Request r = splitFrame(reader->composeFrame());
        QVERIFY(reader->tryToParseAnswer(answerFrame(r.number, "<SndFlashPage>", recordPage(0, 10))));
        QVERIFY(reader->tryToParseAnswer(
            answerFrame(quint8(r.number + 1), "<SndFlashPage>", recordPage(10, 10))));
        // The third page arrives one byte short.
        QVERIFY(!reader->tryToParseAnswer(
            answerFrame(quint8(r.number + 2), "<SndFlashPage>", recordPage(20, 10).left(2047))));
        QVERIFY(!reader->isFailed());
        QVERIFY(reader->isRetryDue());
        // The resend asks from the missing page on, under the number that page carries.
        reader->setKeepNumber(true);
        const Request again = splitFrame(reader->composeFrame());
        // The two good pages used r.number and r.number + 1 and are not asked for again.
        QCOMPARE(again.number, quint8(r.number + 2));
        QCOMPARE(packedOf(again.payload, 0), FlashAddress(0, 4, 3).toPacked());
        QCOMPARE(packedOf(again.payload, 4), FlashAddress(0, 4, 10).toPacked());
        // One bad answer has been counted already, so this many more go over the limit. These are
        // one byte too long, which counts the same as too short.
        for (int i = 0; i < UploadDataPages::kMaxBadAnswers; ++i)
            reader->tryToParseAnswer(answerFrame(again.number, "<SndFlashPage>", QByteArray(2049, '\0')));
        QVERIFY(reader->isFailed());
        reader->disposeMessage();
        QCOMPARE(pages.done.count(), 0);
        // The abort is checked after disposeMessage(), the call that ends the message; done must
        // stay silent although some pages were stored.
        QCOMPARE(pages.aborted.count(), 1);
        // The two good pages remain in the sink after the abort, and no sample of the bad ones
        // gets in.
        QCOMPARE(pages.sink.samples.size(), 20);
    }

    // Three pages of the wrong length in a row are asked for again; the fourth ends the upload.
    void badPagesAreAskedForAgainThreeTimes_data()
    {
        QTest::addColumn<int>("badAnswers");
        QTest::newRow("three, then the page") << 3;
        QTest::newRow("four") << 4;
    }
    void badPagesAreAskedForAgainThreeTimes()
    {
        QFETCH(int, badAnswers);
        WatchedPages pages(0x7a, FlashAddress(0, 4, 1), FlashAddress(0, 4, 2));
        UploadDataPages *const reader = pages.reader;
        Request r = splitFrame(reader->composeFrame());
        // Set once, it holds for the resends in the loop.
        reader->setKeepNumber(true);
        for (int i = 1; i <= badAnswers; ++i) {
            reader->tryToParseAnswer(answerFrame(r.number, "<SndFlashPage>", recordPage(0, 10).left(2047)));
            if (i <= 3) {
                QVERIFY2(!reader->isFailed() && reader->isRetryDue(), qPrintable(QString::number(i)));
                // Taken anew each round, because the next answer must carry the number of the
                // latest request.
                r = splitFrame(reader->composeFrame());
                // No page has been accepted yet, so each resend starts at the very first one.
                QCOMPARE(packedOf(r.payload, 0), FlashAddress(0, 4, 1).toPacked());
            }
        }
        if (badAnswers > 3) {
            QVERIFY(reader->isFailed());
            reader->disposeMessage();
            QCOMPARE(pages.aborted.count(), 1);
            QCOMPARE(pages.done.count(), 0);
            QCOMPARE(pages.sink.samples.size(), 0);
            return;
        }
        QVERIFY(reader->tryToParseAnswer(answerFrame(r.number, "<SndFlashPage>", recordPage(0, 10))));
        QVERIFY(reader->tryToParseAnswer(
            answerFrame(quint8(r.number + 1), "<SndFlashPage>", recordPage(10, 10))));
        QVERIFY(!reader->isFailed());
        // The page that was refused three times is stored once, giving 2 * 10 samples.
        QCOMPARE(pages.sink.samples.size(), 20);
        QCOMPARE(pages.done.count(), 1);
        reader->disposeMessage();
        // Disposing of a finished upload must not report it as aborted as well.
        QCOMPARE(pages.aborted.count(), 0);
    }

    void noPages()
    {
        // The stop lies on the page before the first data page, as for a recording that has
        // nothing but its header page. pagesBetween() would give 1 here because it has no sign, so
        // the reader has to look at the order of the two addresses.
        UploadDataPages reader(freshSerial(), 1, FlashAddress(0, 4, 1), FlashAddress(0, 4, 0));
        QVERIFY(!reader.hasPages());
    }
};

KORVAN_TEST_MAIN(TestFlashMessages)
#include "tst_flashmessages.moc"
