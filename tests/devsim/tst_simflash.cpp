// The simulator's flash, checked against the formats as written down (the byte builders of the
// protocol tests), not against the host's readers.
#include "../protocol/tst_flashfixture.h"
#include "devicepipe.h"
#include "recordingoptions.h"
#include "simdevice.h"
#include "simflash.h"
#include "testenvironment.h"

#include <QtTest>

using namespace devsim;

namespace {

// Eight different byte values, so a serial stored with its bytes swapped or shifted would no
// longer match the header page compared in recordings().
const quint64 kSerial = 0x0A0B0C0D0E0F1011ULL;

struct CapturePipe : DevicePipe
{
    // Answers pile up here in the order they are sent. A test that sends several requests clears
    // written in between, or cutAnswers would return the earlier frames again.
    void writeToHost(const QByteArray &bytes) override { written += bytes; }
    QByteArray written;
};

struct AnswerFrameSeen
{
    // The message number is the raw byte after "<msg>", and the tag keeps its angle brackets, so
    // it compares directly with "<OK>" or "<NOK>".
    quint8 number;
    QByteArray tag;
    QByteArray payload;
};

// Walks the captured stream frame by frame. For "<msg>", a number byte and "<OK>" starting at 0,
// the tag runs from 6 to 9, the payload is empty, and the next search starts at 18, behind the 8
// bytes of "</msg>\r\n".
QList<AnswerFrameSeen> cutAnswers(const QByteArray &bytes)
{
    QList<AnswerFrameSeen> out;
    int from = 0;
    for (;;) {
        const int s = bytes.indexOf("<msg>", from);
        if (s < 0)
            break;
        // The search starts behind the number byte: a message number of 62 is itself the character
        // '>' and would otherwise be taken for the end of the tag.
        const int tagEnd = bytes.indexOf('>', s + 6);
        // Page payloads are binary: take the frame's length from its tag.
        const QByteArray tag = bytes.mid(s + 6, tagEnd - s - 5);
        // A tag not named here counts as having no payload. An answer type that carries one has to
        // be added, or its payload is lost and the search goes on inside its bytes.
        const int payloadLength = tag == "<SndFlashPage>" ? 2048 : (tag == "<NOK>" ? 1 : 0);
        out.append({quint8(bytes.at(s + 5)), tag, bytes.mid(tagEnd + 1, payloadLength)});
        // The closing 8 bytes are skipped without being compared, so these tests do not notice a
        // wrong frame end.
        from = tagEnd + 1 + payloadLength + 8;
    }
    return out;
}

// The number goes in as one raw byte, 0 included, and the payload as binary, so addresses must
// already be big-endian bytes.
QByteArray request(quint8 number, const QByteArray &tag, const QByteArray &payload)
{
    return QByteArray("<msg>") + char(number) + tag + payload + "</msg>\r\n";
}

// Four tracks are announced but three recorded, because 0x0200 has width 0. The others differ in
// width and down-sampling (every sample, every 4th, every 2nd), so the records vary in length and
// page ends fall at uneven places.
RecordingSpec threeTracks(quint64 id, int pages)
{
    RecordingSpec spec;
    spec.measurementId = id;
    spec.baseFrequency = 200;
    spec.seed = 42;
    spec.dataPages = pages;
    spec.firstSampleNumber = 1000;
    spec.tracks = {{0x0101, 6, 1, 2}, {0x0200, 0, 1, 0}, {0x0301, 2, 4, 1}, {0x0401, 4, 2, 0}};
    return spec;
}

// The data pages the format prescribes for spec: records one after the other, a record that does
// not fit starting the next page, the rest of a page erased.
QVector<QByteArray> expectedDataPages(const RecordingSpec &spec, quint32 *lastSample)
{
    // Flag bits count the recorded tracks, not the announced ones: with threeTracks, 0x0301 gets
    // bit 1 although it stands third. Sample 1002 is divisible by 2 but not by 4, so its flags are
    // 1 | 4 = 5 and it carries 6 + 4 bytes. The pointers refer into spec.tracks, which outlives
    // them.
    QVector<const RecordedTrack *> recorded;
    for (const RecordedTrack &t : spec.tracks) {
        if (t.width)
            recorded.append(&t);
    }
    QVector<QByteArray> pages;
    QByteArray page;
    // The page count ends the run, not a number of samples. If no recorded track were ever due, no
    // page would fill and the loop would not finish in useful time.
    for (quint32 sn = spec.firstSampleNumber; pages.size() < spec.dataPages; ++sn) {
        quint16 flags = 0;
        QByteArray samples;
        for (int slot = 0; slot < recorded.size(); ++slot) {
            if (sn % recorded[slot]->downSampling == 0) {
                flags |= quint16(1 << slot);
                samples += RecordingWriter::sampleBytes(spec.seed, recorded[slot]->trackId, sn,
                                                        recorded[slot]->width, spec.baseFrequency);
            }
        }
        // A sample number at which no track is due leaves no record, not an empty one.
        if (!flags)
            continue;
        QByteArray rec = FlashFixture::record(flags, sn, samples, spec.recordCrc);
        // The comma joins both assignments under the one if. Inverting both CRC bytes makes sure
        // that the stored CRC is wrong, while the record keeps its length and the following
        // records their places. Without a record CRC the last two bytes would be sample data,
        // hence the first condition.
        if (spec.recordCrc && spec.badCrcSamples.contains(sn))
            rec[rec.size() - 1] = char(~rec[rec.size() - 1]),
                             rec[rec.size() - 2] = char(~rec[rec.size() - 2]);
        // With record CRCs, threeTracks gives records of 22, 16, 20 and 16 bytes in turn. Samples
        // 1000 to 1109 take 2036 bytes; 1110 needs 20 more, which would make 2056, so it opens the
        // next page and 12 bytes stay erased.
        if (page.size() + rec.size() > 2048) {
            pages.append(FlashFixture::padPage(page));
            page.clear();
            // Leaves before lastSample is updated: the record that closed the last page is not
            // stored anywhere, so lastSample must stay at the one before it.
            if (pages.size() == spec.dataPages)
                break;
        }
        page += rec;
        *lastSample = sn;
    }
    return pages;
}

// Pages that say which they are, counting how many were made.
struct NumberedPages : PageSource
{
    explicit NumberedPages(quint8 fill) : fill(fill) {}
    // The first four bytes hold the index within the provided range, not the flash address, so a
    // page served from the wrong place shows up in a comparison. Every call counts, including
    // those the test makes itself.
    QByteArray page(int index) const override
    {
        ++made;
        QByteArray out(2048, char(fill));
        out.replace(0, 4, bigEndianBytes(quint32(index), 4));
        return out;
    }
    const quint8 fill;
    // Mutable because page() is const in the interface and still has to count.
    mutable int made = 0;
};

} // namespace

class TestSimFlash : public QObject
{
    Q_OBJECT
private slots:
    void image()
    {
        FlashImage flash;
        // The low byte of an address is the page within its block, 0 to 63, and the block number
        // stands above it: 0x405 is block 4, page 5. A page never written reads as 0xFF, while an
        // address that does not exist reads as empty.
        QCOMPARE(flash.readPage(0x00000405), QByteArray(2048, char(0xFF)));
        QVERIFY(flash.readPage(0x00000440).isEmpty()); // page 64
        QVERIFY(!flash.program(0x02000000, 0, "x"));
        // Programming only clears bits.
        QVERIFY(flash.program(0x00000405, 10, QByteArray(1, char(0x0F))));
        // 0x0F and then 0xF3 on the same byte leave 0x0F & 0xF3 = 0x03; a plain overwrite would
        // leave 0xF3.
        QVERIFY(flash.program(0x00000405, 10, QByteArray(1, char(0xF3))));
        QCOMPARE(quint8(flash.readPage(0x00000405).at(10)), quint8(0x03));
        QVERIFY(flash.program(0x00000500, 0, "a"));
        // Erasing works on the whole block of the address and nothing else.
        QVERIFY(flash.eraseBlock(0x0000043F));
        QCOMPARE(flash.readPage(0x00000405), QByteArray(2048, char(0xFF)));
        QCOMPARE(flash.readPage(0x00000500).at(0), 'a');
        // The step after page 0x3F goes to page 0 of the next block, not to 0x0F40. After block
        // 0xFFF it goes on at 0x01000000, so adding 1 to an address is not enough to walk the
        // flash.
        QCOMPARE(FlashImage::nextPage(0x00000F3F), 0x00001000u);
        QCOMPARE(FlashImage::nextPage(0x000FFF3F), 0x01000000u);
    }

    // Pages provided by a source are made when read, and otherwise behave as written pages: programming
    // clears bits, erasing a block takes out its pages only, a byte can be corrupted.
    void providedPages()
    {
        FlashImage flash;
        auto source = std::make_shared<NumberedPages>(0xF3);
        // 200 pages from block 4 page 1: blocks 5 and 6 whole, block 7 pages 0 to 8.
        QVERIFY(flash.provide(0x00000401, 200, source));
        // Has to come before the comparisons below, since their calls of source->page() raise the
        // same counter.
        QCOMPARE(source->made, 0);
        QCOMPARE(flash.writtenPages(), 200);
        QCOMPARE(flash.readPage(0x00000401), source->page(0));
        QCOMPARE(flash.readPage(0x00000708), source->page(199));
        QCOMPARE(flash.readPage(0x00000709), QByteArray(2048, char(0xFF)));
        QCOMPARE(flash.readPage(0x00000400), QByteArray(2048, char(0xFF)));

        // The provided byte 0xF3 is combined with 0x0F to 0x03, and the rest of the page still has
        // to come from the source.
        QVERIFY(flash.program(0x00000402, 10, QByteArray(1, char(0x0F))));
        QByteArray expected = source->page(1);
        expected[10] = char(0x03);
        QCOMPARE(flash.readPage(0x00000402), expected);
        // Corrupting sets the byte outright, unlike programming: 0xF3 & 0xAB would be 0xA3, but
        // 0xAB is expected.
        QVERIFY(flash.corruptByte(0x00000403, 20, 0xAB));
        expected = source->page(2);
        expected[20] = char(0xAB);
        QCOMPARE(flash.readPage(0x00000403), expected);

        // Block 5 holds pages 63 to 126; the pages on both sides stay.
        QVERIFY(flash.eraseBlock(0x00000520));
        for (quint32 page : {0x00000500u, 0x0000053Fu})
            QCOMPARE(flash.readPage(page), QByteArray(2048, char(0xFF)));
        QCOMPARE(flash.readPage(0x0000043F), source->page(62));
        QCOMPARE(flash.readPage(0x00000600), source->page(127));
        // The two pages changed above stay counted once each; the erased block takes off its 64.
        QCOMPARE(flash.writtenPages(), 200 - 64);

        // Provided over a page that holds data: only the bits both have stay.
        QVERIFY(flash.program(0x00000800, 0, QByteArray(2048, char(0x3C))));
        auto second = std::make_shared<NumberedPages>(0xF0);
        QVERIFY(flash.provide(0x00000800, 2, second));
        // The fill becomes 0xF0 & 0x3C = 0x30, and the index bytes of page 0 stay 0. The second
        // page lies on erased flash and so comes through unchanged.
        expected = second->page(0);
        for (char &c : expected)
            c = char(c & 0x3C);
        QCOMPARE(flash.readPage(0x00000800), expected);
        QCOMPARE(flash.readPage(0x00000801), second->page(1));
        QCOMPARE(flash.writtenPages(), 200 - 64 + 2);
        QVERIFY(!flash.provide(0x02000000, 1, second));

        // The source must be let go as well, or 0x401 would still read as its page 0.
        flash.eraseAll();
        QCOMPARE(flash.writtenPages(), 0);
        QCOMPARE(flash.readPage(0x00000401), QByteArray(2048, char(0xFF)));
    }

    void testPageAndEvents()
    {
        DeviceFlash flash(kSerial);
        // The bytes 0 to 255, eight times over, expected on page 0x300 of a new flash before
        // anything is written to it.
        QByteArray pattern(2048, '\0');
        for (int i = 0; i < 2048; ++i)
            pattern[i] = char(i & 0xFF);
        QCOMPARE(flash.image().readPage(0x300), pattern);
        QVERIFY(flash.appendEvent(0x11223344, 8, 1));
        QVERIFY(flash.appendEvent(5, 64, 7));
        const QByteArray expected =
            FlashFixture::withCrc(FlashFixture::be(0x11223344, 4) + FlashFixture::be(8, 2) +
                                  FlashFixture::be(1, 2)) +
            FlashFixture::withCrc(FlashFixture::be(5, 4) + FlashFixture::be(64, 2) + FlashFixture::be(7, 2));
        QCOMPARE(flash.image().readPage(0x200), FlashFixture::padPage(expected));
        // 204 entries fill a page; the next goes to the next page.
        for (int i = 2; i < 205; ++i)
            QVERIFY(flash.appendEvent(quint32(i), 1, 0));
        QCOMPARE(flash.image().readPage(0x201).left(10),
                 FlashFixture::withCrc(FlashFixture::be(204, 4) + FlashFixture::be(1, 2) +
                                       FlashFixture::be(0, 2)));
        QCOMPARE(flash.image().readPage(0x200).right(8), QByteArray(8, char(0xFF)));
    }

    void recordings_data()
    {
        QTest::addColumn<bool>("recordCrc");
        QTest::addColumn<bool>("finished");
        QTest::newRow("finished, with record CRC") << true << true;
        QTest::newRow("finished, old firmware") << false << true;
        QTest::newRow("never stopped") << true << false;
    }
    void recordings()
    {
        QFETCH(bool, recordCrc);
        QFETCH(bool, finished);
        DeviceFlash flash(kSerial);
        RecordingSpec first = threeTracks(0x1111, 3);
        first.recordCrc = recordCrc;
        const RecordingInfo a = flash.addRecording(first);
        QVERIFY(a.ok);
        RecordingSpec second = threeTracks(0x2222, 70);
        second.recordCrc = recordCrc;
        second.finished = finished;
        // Sample 1003 lies in the first data page. Without record CRCs the setting must change
        // nothing, which the byte comparison below also covers.
        second.badCrcSamples = {1003};
        const RecordingInfo b = flash.addRecording(second);
        QVERIFY(b.ok);

        QCOMPARE(a.headerPage, 0x00000400u);
        QCOMPARE(a.stopPage, 0x00000403u);
        QCOMPARE(b.headerPage, 0x00000500u); // a fresh block
        QCOMPARE(b.dataPages, 70);
        // Block 5 holds 63 data pages behind the header and block 6 the other 7, pages 0 to 6. The
        // stop page is the last data page, and it is reported even for the recording never
        // stopped; only the table entry lacks it.
        QCOMPARE(b.stopPage, 0x00000606u); // 70 data pages after the header: block 6 page 6

        // Allocation table: one entry per recording, the stop part erased while never stopped.
        const QByteArray table = flash.image().readPage(0x100);
        QCOMPARE(table.left(20), FlashFixture::matEntry(0x1111, 0x400, 0x403));
        QCOMPARE(table.mid(20, 20), finished ? FlashFixture::matEntry(0x2222, 0x500, 0x606)
                                             : FlashFixture::erasedStop(0x2222, 0x500));
        QCOMPARE(table.mid(40), QByteArray(2048 - 40, char(0xFF)));

        // Header page: the header of this device, the rest erased.
        QVector<FlashFixture::Track> tracks;
        // The header lists the tracks of width 0 too, though they have no flag bit in the records.
        for (const RecordedTrack &t : second.tracks)
            tracks.append({t.trackId, t.width, t.downSampling, t.configIndex});
        const QByteArray header =
            FlashFixture::header(0x2222, 200, {FlashFixture::deviceHeader(kSerial, tracks)}, -1, 42);
        QCOMPARE(flash.image().readPage(0x500), FlashFixture::padPage(header));

        // Data pages, byte for byte; the page after the last is erased.
        quint32 lastSample = 0;
        const QVector<QByteArray> pages = expectedDataPages(second, &lastSample);
        QCOMPARE(pages.size(), 70);
        quint32 address = 0x501;
        // Stepping with nextPage carries the walk from 0x53F to 0x600. Afterwards address is
        // 0x607, the page that must still be erased.
        for (int i = 0; i < pages.size(); ++i, address = FlashImage::nextPage(address))
            QVERIFY2(flash.image().readPage(address) == pages[i], qPrintable(QString("data page %1").arg(i)));
        QCOMPARE(flash.image().readPage(address), FlashFixture::erasedPage());
        QCOMPARE(b.lastSample, lastSample);
        QCOMPARE(b.firstSample, 1000u);
    }

    void garbageHeader()
    {
        DeviceFlash flash(kSerial);
        RecordingSpec spec = threeTracks(0x3333, 1);
        spec.garbageHeader = true;
        const RecordingInfo info = flash.addRecording(spec);
        const QByteArray page = flash.image().readPage(info.headerPage);
        QVERIFY(page != FlashFixture::erasedPage());
        // The whole page is searched, so the two bytes may not turn up by chance further in
        // either.
        QVERIFY(!page.contains(QByteArray::fromHex("dd88")));
    }

    void commands()
    {
        SimDeviceConfig config;
        config.serial = kSerial;
        SimDevice device(config, 1);
        CapturePipe pipe;
        device.setPipe(&pipe);
        SimFlash *flash = SimFlash::install(&device);
        QCOMPARE(SimFlash::install(&device), flash);
        QCOMPARE(SimFlash::of(&device), flash);
        const RecordingInfo info = flash->addRecording(threeTracks(0x4444, 10));
        QCOMPARE(device.state().lastAddress, info.stopPage);

        // Five pages from the header on, numbered from 254 across the wrap; one dropped once.
        flash->dropPageOnce(0x402);
        // The payload is the first and the last address, both included. Counted from 254 modulo
        // 256, five pages get 254, 255, 0, 1 and 2; without the third, 0x402, the numbers seen
        // jump from 255 to 1.
        device.receiveFromHost(request(254, "<GetFlashPages>",
                                       QByteArray::fromHex("00000400"
                                                           "00000404")));
        QList<AnswerFrameSeen> seen = cutAnswers(pipe.written);
        QCOMPARE(seen.size(), 4);
        QCOMPARE((QList<quint8>{seen[0].number, seen[1].number, seen[2].number, seen[3].number}),
                 (QList<quint8>{254, 255, 1, 2}));
        QCOMPARE(seen[0].payload, flash->flash().image().readPage(0x400));
        QCOMPARE(seen[3].payload, flash->flash().image().readPage(0x404));
        // The same request again: the dropped page now comes.
        pipe.written.clear();
        device.receiveFromHost(request(0, "<GetFlashPages>",
                                       QByteArray::fromHex("00000402"
                                                           "00000402")));
        seen = cutAnswers(pipe.written);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].payload, flash->flash().image().readPage(0x402));

        // Refusals: last before first, an address outside the flash.
        for (const QByteArray &payload :
             {QByteArray::fromHex("0000040400000400"), QByteArray::fromHex("0000044000000441")}) {
            pipe.written.clear();
            device.receiveFromHost(request(3, "<GetFlashPages>", payload));
            seen = cutAnswers(pipe.written);
            QCOMPARE(seen.size(), 1);
            QCOMPARE(seen[0].tag, QByteArray("<NOK>"));
            // The code is a signed byte. The cast to qint8 keeps the comparison right on platforms
            // where char is unsigned.
            QCOMPARE(qint8(seen[0].payload.at(0)), qint8(-12));
        }

        // Single page, and a block erase.
        pipe.written.clear();
        device.receiveFromHost(request(4, "<GetFlashPage>", QByteArray::fromHex("00000300")));
        seen = cutAnswers(pipe.written);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].payload, DeviceFlash::testPattern());
        pipe.written.clear();
        device.receiveFromHost(request(5, "<DeleteBlock>", QByteArray::fromHex("00000400")));
        QCOMPARE(cutAnswers(pipe.written).first().tag, QByteArray("<OK>"));
        QCOMPARE(flash->flash().image().readPage(0x403), FlashFixture::erasedPage());
    }

    // Requests a flash cannot serve: a sound firmware refuses each; one that does not check
    // addresses hands out an erased page for those of the right length.
    void invalidRequests_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("refusalCode");
        QTest::addColumn<bool>("acceptedWhenUnchecked");
        QTest::newRow("page 160") << QByteArray("<GetFlashPage>") << QByteArray::fromHex("000087A0") << -12
                                  << true;
        QTest::newRow("LUN 2") << QByteArray("<GetFlashPage>") << QByteArray::fromHex("02000000") << -12
                               << true;
        QTest::newRow("range of page 160")
            << QByteArray("<GetFlashPages>") << QByteArray::fromHex("000087A0000087A0") << -12 << true;
        QTest::newRow("range backwards")
            << QByteArray("<GetFlashPages>") << QByteArray::fromHex("0000020200000101") << -12 << true;
        // Too short to hold an address, so there is nothing to look up: the refusal has its own
        // code and stays even when addresses go unchecked.
        QTest::newRow("three-byte address")
            << QByteArray("<GetFlashPage>") << QByteArray::fromHex("000001") << -14 << false;
        QTest::newRow("three-byte stop")
            << QByteArray("<GetFlashPages>") << QByteArray::fromHex("00000101000002") << -14 << false;
    }
    void invalidRequests()
    {
        QFETCH(QByteArray, tag);
        QFETCH(QByteArray, payload);
        QFETCH(int, refusalCode);
        QFETCH(bool, acceptedWhenUnchecked);
        // Each pass gets a new device, so the setting and the captured bytes of the first cannot
        // reach the second.
        for (bool unchecked : {false, true}) {
            SimDeviceConfig config;
            config.serial = kSerial;
            SimDevice device(config, 1);
            CapturePipe pipe;
            device.setPipe(&pipe);
            SimFlash *flash = SimFlash::install(&device);
            flash->setAcceptsInvalidAddresses(unchecked);
            device.receiveFromHost(request(9, tag, payload));
            const QList<AnswerFrameSeen> seen = cutAnswers(pipe.written);
            QCOMPARE(seen.size(), 1);
            QCOMPARE(int(seen[0].number), 9);
            if (unchecked && acceptedWhenUnchecked) {
                QCOMPARE(seen[0].tag, QByteArray("<SndFlashPage>"));
                QCOMPARE(seen[0].payload, FlashFixture::erasedPage());
            } else {
                QCOMPARE(seen[0].tag, QByteArray("<NOK>"));
                QCOMPARE(int(qint8(seen[0].payload.at(0))), refusalCode);
            }
        }
    }

    void trackOption_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("lastId");
        QTest::addColumn<int>("lastDown");
        // The fields are id, width, down-sampling and configuration, the last two optional.
        // Down-sampling is 1 when left out, as the row "529:0" shows.
        QTest::newRow("default") << QString(RecordingOptions::DefaultTracks) << true << 3 << 1552 << 2;
        QTest::newRow("hex id, config") << "0x113:6:1:3" << true << 1 << 0x113 << 1;
        QTest::newRow("width 0 is allowed") << "529:0" << true << 1 << 529 << 1;
        QTest::newRow("width too large") << "275:256" << false << 0 << 0 << 0;
        QTest::newRow("down-sampling 0") << "275:6:0" << false << 0 << 0 << 0;
        QTest::newRow("no width") << "275" << false << 0 << 0 << 0;
        QTest::newRow("not a number") << "acc:6" << false << 0 << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0 << 0;
    }
    void trackOption()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, count);
        QFETCH(int, lastId);
        QFETCH(int, lastDown);
        QVector<RecordedTrack> tracks;
        QString error;
        QCOMPARE(RecordingOptions::parseTracks(text, &tracks, &error), ok);
        QCOMPARE(error.isEmpty(), ok);
        // A refused text ends here, since last() must not be called on an empty vector; the zeros
        // in those rows are never compared.
        if (!ok)
            return;
        QCOMPARE(tracks.size(), count);
        QCOMPARE(int(tracks.last().trackId), lastId);
        QCOMPARE(int(tracks.last().downSampling), lastDown);
    }

    // The counts and steps the firmware computes itself come once per 2-s epoch, when the epoch is
    // complete (at whole multiples of two seconds of sample numbers, none at 0), whatever
    // down-sampling the set-up gave them; the other tracks at their own rate. The counts follow
    // the epoch's steps and stay within what the host takes for counts (at most 1000).
    void epochTracksOncePerEpoch_data()
    {
        QTest::addColumn<int>("baseFrequency");
        QTest::addColumn<int>("firstSample");
        QTest::newRow("64 Hz from 0") << 64 << 0;
        QTest::newRow("100 Hz from 0") << 100 << 0;
        // Starts in the middle of an epoch of 128 samples, so the first epoch to end is at 384.
        QTest::newRow("64 Hz from 300") << 64 << 300;
    }
    void epochTracksOncePerEpoch()
    {
        QFETCH(int, baseFrequency);
        QFETCH(int, firstSample);
        RecordingSpec spec;
        spec.measurementId = 0x6666;
        spec.baseFrequency = quint16(baseFrequency);
        spec.seed = 9;
        spec.firstSampleNumber = quint32(firstSample);
        spec.sampleCount = 2000;
        // 0x80CB asks for every 5th sample, which has to be ignored, while 0x210 keeps its 128. At
        // 100 Hz the epoch is 200 samples, so the two rules give different sample numbers; at 64
        // Hz they part only at sample 0.
        spec.tracks = {
            {0x113, 6, 1, 2}, {0x80CA, 2, 1, 0}, {0x80CB, 2, 5, 0}, {0x80CD, 2, 1, 0}, {0x210, 4, 128, 0}};
        const quint32 epoch = 2 * quint32(baseFrequency);
        DeviceFlash flash(kSerial);
        const RecordingInfo info = flash.addRecording(spec);
        QVERIFY(info.ok);
        const quint32 end = quint32(firstSample) + spec.sampleCount;
        QVector<int> expected(5, 0);
        for (quint32 n = quint32(firstSample); n < end; ++n) {
            const bool epochEnds = n > 0 && n % epoch == 0;
            const quint16 flags = RecordingWriter::flagsAt(spec, n);
            QVERIFY2(flags & 1, qPrintable(QString::number(n)));
            QCOMPARE(bool(flags & 2), epochEnds);
            QCOMPARE(bool(flags & 4), epochEnds);
            QCOMPARE(bool(flags & 8), epochEnds);
            QCOMPARE(bool(flags & 16), n % 128 == 0);
            expected[0] += 1;
            expected[1] += epochEnds ? 1 : 0;
            expected[2] += epochEnds ? 1 : 0;
            expected[3] += epochEnds ? 1 : 0;
            expected[4] += n % 128 == 0 ? 1 : 0;
            if (!epochEnds)
                continue;
            const quint32 steps = quint32(
                readBigEndian(RecordingWriter::sampleBytes(9, 0x80CD, n, 2, spec.baseFrequency), 0, 2));
            QVERIFY(steps <= RecordingWriter::MaxStepsPerEpoch);
            // 0x80CC is not among the tracks of spec: sampleBytes works from its arguments alone,
            // so the third axis can be checked as well.
            for (quint16 axis : {quint16(0x80CA), quint16(0x80CB), quint16(0x80CC)}) {
                const quint32 counts = quint32(
                    readBigEndian(RecordingWriter::sampleBytes(9, axis, n, 2, spec.baseFrequency), 0, 2));
                // 20 steps allow 700 to 730 counts. At 28 steps the range would be 980 to 1010,
                // and the limit of 1000 cuts it short.
                QVERIFY2(counts >= steps * 35 && counts <= steps * 35 + 30 && counts <= 1000,
                         qPrintable(QStringLiteral("%1: %2 counts, %3 steps").arg(n).arg(counts).arg(steps)));
            }
        }
        QCOMPARE(info.samplesPerTrack, expected);
        // The epochs of 2000 samples: one per whole multiple of the epoch after 0 among them.
        QCOMPARE(expected[1], int((end - 1) / epoch - (firstSample > 0 ? (firstSample - 1) / epoch : 0)));
    }

    void firmwareDecidesRecordCrc()
    {
        QVERIFY(SimFlash::firmwareWritesRecordCrc("170704000001"));
        QVERIFY(!SimFlash::firmwareWritesRecordCrc("170704000000"));
        SimDeviceConfig config;
        config.serial = kSerial;
        config.firmwareRevision = "170704000000";
        SimDevice device(config, 1);
        SimFlash *flash = SimFlash::install(&device);
        RecordingSpec spec = threeTracks(0x5555, 1);
        // recordCrc is left as threeTracks gives it, so the firmware revision has to decide. It is
        // set to false afterwards for the expected page alone.
        flash->addRecording(spec);
        spec.recordCrc = false;
        quint32 last = 0;
        QCOMPARE(flash->flash().image().readPage(0x401), expectedDataPages(spec, &last).first());
    }
};

KORVAN_TEST_MAIN(TestSimFlash)
#include "tst_simflash.moc"
