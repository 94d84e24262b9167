// The live stream's packet cutter and decoder, its header listener, the current-values query and the
// belt scan listener. Streams and records come from the simulator's writer, which shares no code with
// the host's parsers.

#include "livestream.h"
#include "parsebtlescan.h"
#include "recordingwriter.h"
#include "simheartbelt.h"
#include "testenvironment.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <map>

namespace {

// Frames a payload as AA 55, one length byte, the payload, BB 66. "ABCD" becomes AA 55 04 41 42 43
// 44 BB 66, 9 bytes. The cutter accepts lengths up to 127, so longer payloads do not make a valid
// packet.
QByteArray packet(const QByteArray &payload)
{
    return QByteArray::fromHex("AA55") + QByteArray(1, char(payload.size())) + payload +
           QByteArray::fromHex("BB66");
}

// Collects the samples of one slot.
struct CollectingSink : SampleSink
{
    // Needs no lock, since the parser is called directly and stores in the test's own thread; a
    // number stored twice keeps the later bytes.
    std::map<quint32, QByteArray> samples;
    void storeSamples(const QByteArray &data, int width, const quint32 *numbers, const int *offsets,
                      int count) override
    {
        for (int i = 0; i < count; ++i)
            samples[numbers[i]] = data.mid(offsets[i], width);
    }
};

// The tracks become slots 0 to 2 in this order, which the sinks and the widths {6, 2, 2} rely on.
// The base frequency of 64 makes a 2-s epoch 128 samples long.
devsim::RecordingSpec liveSpec()
{
    devsim::RecordingSpec spec;
    spec.measurementId = 0x11FE000000000042ULL;
    spec.baseFrequency = 64;
    spec.seed = 77;
    spec.tracks = {{0x113, 6, 1, 0}, {0x80CA, 2, 1, 0}, {0x610, 2, 2, 0}};
    return spec;
}

QByteArray encodeStream(const devsim::RecordingSpec &spec, quint32 samples)
{
    QByteArray out;
    for (quint32 n = 0; n < samples; ++n)
        out += packet(devsim::RecordingWriter::recordBytes(spec, n));
    return out;
}

// A lengthField below 0 means the real text length; other values are written as given, so a frame
// can announce more than it carries. The field is two bytes, high byte first: 500 goes out as 01
// F4.
QByteArray scanFrame(const QByteArray &text, quint8 number = 7, int lengthField = -1)
{
    const int length = lengthField < 0 ? text.size() : lengthField;
    QByteArray frame = QByteArrayLiteral("<msg>") + QByteArray(1, char(number)) + "<PushBtleScan>";
    frame.append(char(length >> 8));
    frame.append(char(length & 0xFF));
    return frame + text + "</msg>\r\n";
}

} // namespace

class TestLiveStream : public QObject
{
    Q_OBJECT

private slots:
    void cutter_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<int>>("decodedPerChunk");
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("leftOver");
        const QByteArray a = packet("ABCD");
        const QByteArray b = packet("EFGHIJ");
        QTest::newRow("two packets in one chunk") << QList<QByteArray>{a + b} << QList<int>{2} << 0 << 0;
        // The cuts fall between the start marker and the length, and inside the payload; the
        // packet counts with the chunk that brings its last byte.
        QTest::newRow("split over three chunks")
            << QList<QByteArray>{a.left(2), a.mid(2, 3), a.mid(5)} << QList<int>{0, 0, 1} << 0 << 0;
        // The junk ends in a lone AA right before the real AA 55, so a cutter that skips two bytes
        // after a false start would miss the packet.
        QTest::newRow("junk, then a packet")
            << QList<QByteArray>{QByteArray("xyz\xAA") + a} << QList<int>{1} << 0 << 0;
        // A wrong end marker is not counted as an error: nothing is cut and all 9 bytes stay in
        // the buffer.
        QTest::newRow("wrong end markers")
            << QList<QByteArray>{QByteArray::fromHex("AA550401020304BB00")} << QList<int>{0} << 0 << 9;
        // A zero length with the right end markers does count as an error, and its bytes leave the
        // buffer.
        QTest::newRow("zero-length packet")
            << QList<QByteArray>{QByteArray::fromHex("AA5500BB66")} << QList<int>{0} << 1 << 0;
        // Length byte 80 hex is 128, one more than a packet may hold. It is neither cut nor
        // counted as an error, so 3 + 128 + 2 = 133 bytes remain.
        QTest::newRow("length above 127 is no packet")
            << QList<QByteArray>{QByteArray::fromHex("AA5580") + QByteArray(128, 'x') +
                                 QByteArray::fromHex("BB66")}
            << QList<int>{0} << 0 << 133;
        // Without a packet in sight the buffer does not grow with the input: 2048 of the 3000
        // bytes are kept.
        QTest::newRow("three thousand bytes of junk")
            << QList<QByteArray>{QByteArray(3000, 'j')} << QList<int>{0} << 0 << 2048;
    }

    void cutter()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<int>, decodedPerChunk);
        QFETCH(int, errors);
        QFETCH(int, leftOver);
        LivePacketCutter cutter;
        int errorTotal = 0;
        QList<QByteArray> payloads;
        for (int i = 0; i < chunks.size(); ++i) {
            cutter.append(chunks[i]);
            // The callback gets a position in the cutter's buffer, not a packet of its own, so the
            // payload is copied out before cut() goes on.
            const auto counts = cutter.cut([&](const QByteArray &buffer, int start, int length) {
                payloads << buffer.mid(start, length);
                return true;
            });
            QCOMPARE(counts.decoded, decodedPerChunk[i]);
            errorTotal += counts.errors;
        }
        QCOMPARE(errorTotal, errors);
        QCOMPARE(cutter.buffer().size(), leftOver);
        for (const QByteArray &p : payloads)
            QVERIFY(!p.contains(char(0xBB)) || p.size() < 4); // never the trailer
    }

    // Every sample of a stream arrives whatever the chunking, and records are read only from inside
    // their packets. A link that could not read for a while hands over its backlog in reads far
    // larger than the cutter keeps between them.
    void randomChunkingLosesNothing_data()
    {
        QTest::addColumn<int>("largestRead");
        QTest::newRow("small reads") << 300;
        QTest::newRow("backlogs read at once") << 4 * Message::StreamBufferLimit;
    }

    void randomChunkingLosesNothing()
    {
        QFETCH(int, largestRead);
        const devsim::RecordingSpec spec = liveSpec();
        const quint32 samples = 2000;
        const QByteArray stream = encodeStream(spec, samples);
        // Fixed seeds make the four chunkings the same on each run, so a failure can be repeated.
        for (quint32 seed : {1u, 2u, 3u, 4u}) {
            ParseLiveStream parser(0x42, spec.measurementId);
            parser.setSlotWidths({6, 2, 2});
            CollectingSink sinks[3];
            for (int s = 0; s < 3; ++s)
                parser.setSlotSink(s, &sinks[s]);
            QRandomGenerator random(seed);
            for (int at = 0; at < stream.size();) {
                // bounded() excludes its limit; the + 1 gives 1 to largestRead and keeps the loop
                // moving. mid() shortens the last read to what is left.
                const int n = 1 + int(random.bounded(largestRead));
                parser.tryToParseStream(stream.mid(at, n));
                at += n;
            }
            QCOMPARE(parser.packetsDecoded(), qint64(samples));
            QCOMPARE(parser.packetErrors(), qint64(0));
            QCOMPARE(int(sinks[0].samples.size()), int(samples));
            // The belt's heart rate comes with its beats, whatever down-sampling was announced.
            devsim::SimHeartBelt::Beats beats(spec.seed, spec.baseFrequency);
            int beatCount = 0;
            for (quint32 n = 0; n < samples; ++n) {
                // at() gives null for a sample without a beat, and a heart rate is expected just
                // at the beats.
                if (const devsim::SimHeartBelt::Beat *beat = beats.at(n)) {
                    ++beatCount;
                    const auto stored = sinks[2].samples.find(n);
                    QVERIFY2(stored != sinks[2].samples.end(), qPrintable(QString::number(n)));
                    QCOMPARE(stored->second, devsim::SimHeartBelt::bytes(0x610, *beat, 2));
                }
            }
            // Guards the loop above: with hardly any beats in the stream it would prove little.
            QVERIFY2(beatCount > 20, qPrintable(QString::number(beatCount)));
            QCOMPARE(int(sinks[2].samples.size()), beatCount);
            // Spot checks in steps of 97. operator[] adds an empty entry for a missing number, so
            // a map's size has to be compared before such lookups.
            for (quint32 n = 0; n < samples; n += 97)
                QCOMPARE(sinks[0].samples[n],
                         devsim::RecordingWriter::sampleBytes(spec.seed, 0x113, n, 6, spec.baseFrequency));
            // The device's counts come once per 2-s epoch (128 samples), none at 0.
            QCOMPARE(int(sinks[1].samples.size()), int((samples - 1) / 128));
            // With 2000 samples these are the 15 numbers from 128 to 1920, as 1999 / 128 is 15.
            for (quint32 n = 128; n < samples; n += 128)
                QCOMPARE(sinks[1].samples[n],
                         devsim::RecordingWriter::sampleBytes(spec.seed, 0x80CA, n, 2, spec.baseFrequency));
        }
    }

    // The header split over two chunks is found with the second; the listener is then done.
    void headerListener()
    {
        const devsim::RecordingSpec spec = liveSpec();
        const QByteArray header = devsim::RecordingWriter::headerBytes(spec, 0x42);
        LiveStreamParseHeader listener(0x42);
        QSignalSpy tracks(&listener, &ParseHeader::DeviceTrackFound);
        QSignalSpy rate(&listener, &ParseHeader::BaseFrequencyFound);
        QSignalSpy complete(&listener, &ParseHeader::deviceTracksComplete);
        // The first ten header bytes come behind noise: the listener must keep them for the next
        // read and not report itself done yet.
        QVERIFY(!listener.tryToParseStream(QByteArray("noise") + header.left(10)));
        QVERIFY(!listener.isDone());
        QVERIFY(listener.tryToParseStream(header.mid(10) + packet("AB")));
        QVERIFY(listener.isDone());
        QCOMPARE(rate.count(), 1);
        QCOMPARE(rate.first().at(2).value<quint16>(), quint16(64));
        QCOMPARE(tracks.count(), 3);
        QCOMPARE(tracks.at(1).at(2).value<quint16>(), quint16(0x80CA));
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.first().at(1).value<quint64>(), spec.measurementId);
    }

    // A link that stalled hands over the header with a backlog of packets behind it in one read,
    // more than the listener keeps between reads: the header is still found.
    void headerAtTheStartOfALongRead()
    {
        const devsim::RecordingSpec spec = liveSpec();
        const QByteArray header = devsim::RecordingWriter::headerBytes(spec, 0x42);
        QByteArray backlog;
        // Sized by the limit itself, so the read stays longer than the listener keeps even if that
        // limit changes.
        while (backlog.size() <= 3 * Message::StreamBufferLimit)
            backlog += packet("AB");
        LiveStreamParseHeader listener(0x42);
        QSignalSpy complete(&listener, &ParseHeader::deviceTracksComplete);
        QVERIFY(listener.tryToParseStream(header + backlog));
        QVERIFY(listener.isDone());
        QCOMPARE(complete.count(), 1);
    }

    void currentValues()
    {
        // The format is static and not tied to one query, so the test takes it back at the end. It
        // decides by id how the raw 32 bits are read.
        GetCurrentValues::setValueFormat([](quint16 id, bool *isSigned, double *scale) {
            *isSigned = id == 0x110;
            *scale = id == 0x110 ? 0.5 : 1.0;
            return true;
        });
        GetCurrentValues query(0x42, 2);
        const QByteArray frame = query.composeFrame();
        QVERIFY(frame.contains(QByteArray("<GetCurVal>") + QByteArray::fromHex("0002")));
        QSignalSpy values(&query, &GetCurrentValues::gotCurrentValue);
        // The leading 32-bit number, 300, applies to both values; then come pairs of a 2-byte id
        // and a 4-byte value. FFFFFFFE read as signed is -2, times 0.5 gives -1.0; 00000048 is 72,
        // times 1.0.
        const QByteArray payload = QByteArray::fromHex("0000012C"
                                                       "0110"
                                                       "FFFFFFFE"
                                                       "0610"
                                                       "00000048");
        // Byte 5, right after "<msg>", is the query's message number; the answer carries it back
        // so that the query takes it as its own.
        QByteArray answer = QByteArrayLiteral("<msg>") + frame.at(5) + "<SndCurVal>" + payload + "</msg>\r\n";
        QVERIFY(query.tryToParseAnswer(answer));
        QCOMPARE(values.count(), 2);
        QCOMPARE(values.at(0).at(2).value<quint32>(), 300u);
        QCOMPARE(values.at(1).at(2).value<quint32>(), 300u);
        QCOMPARE(values.at(0).at(3).toDouble(), -1.0);
        QCOMPARE(values.at(1).at(3).toDouble(), 72.0);
        GetCurrentValues::setValueFormat({});
    }

    void beltScan_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QStringList>("belts"); // "address type rssi name"
        QTest::addColumn<bool>("finished");
        QTest::newRow("one belt") << scanFrame("0123456789AB,t2 RSSI:-67 TYPE:CONN NAME:HRM Belt")
                                  << QStringList{"0123456789AB|t2|-67|HRM Belt"} << true;
        QTest::newRow("two belts in order")
            << scanFrame("0123456789AB,t2 RSSI:-67 TYPE:CONN NAME:One\nA1B2C3D4E5F6,t3 RSSI:-80 TYPE:CONN "
                         "NAME:Two\n")
            << QStringList{"0123456789AB|t2|-67|One", "A1B2C3D4E5F6|t3|-80|Two"} << true;
        // Nothing matches, yet the frame is complete, so the listener is done with an empty
        // result.
        QTest::newRow("lower case and t4 do not match")
            << scanFrame("0123456789ab,t2 RSSI:-1 TYPE:CONN NAME:x\n0123456789AB,t4 RSSI:-1 TYPE:CONN NAME:y")
            << QStringList{} << true;
        QTest::newRow("minus alone is 0") << scanFrame("0123456789AB,t3 RSSI:- TYPE:CONN NAME:Z")
                                          << QStringList{"0123456789AB|t3|0|Z"} << true;
        QTest::newRow("name keeps comma and stop, ends at lower-case accent")
            << scanFrame("0123456789AB,t2 RSSI:-5 TYPE:CONN NAME:A,b.c\xE9x")
            << QStringList{"0123456789AB|t2|-5|A,b.c"} << true;
        QTest::newRow("another message number") << scanFrame("0123456789AB,t2 RSSI:-9 TYPE:CONN NAME:N", 200)
                                                << QStringList{"0123456789AB|t2|-9|N"} << true;
        QTest::newRow("frame read with a long tail behind it")
            << scanFrame("0123456789AB,t2 RSSI:-67 TYPE:CONN NAME:Tail") +
                   QByteArray(3 * Message::StreamBufferLimit, 'x')
            << QStringList{"0123456789AB|t2|-67|Tail"} << true;
        // The text has 40 bytes but the field says 500, so the frame counts as incomplete: no belt
        // is reported and the listener is not done.
        QTest::newRow("length field beyond the text")
            << scanFrame("0123456789AB,t2 RSSI:-9 TYPE:CONN NAME:N", 7, 500) << QStringList{} << false;
    }

    void beltScan()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QStringList, belts);
        QFETCH(bool, finished);
        ParseBtleScan listener(0x42);
        QSignalSpy found(&listener, &ParseBtleScan::HeartBeltFound);
        QSignalSpy done(&listener, &Message::messageDone);
        // In two pieces, as a link may deliver it.
        listener.tryToParseStream(frame.left(9));
        // The first 9 bytes end inside the tag: "<msg>", the number and "<Pu".
        QCOMPARE(found.count(), 0);
        listener.tryToParseStream(frame.mid(9));
        QStringList got;
        // The name goes in last, so a percent sign in it is not taken for a placeholder.
        for (const auto &args : found)
            got << QStringLiteral("%1|%2|%3|%4")
                       .arg(args.at(0).toString(), args.at(1).toString())
                       .arg(int(args.at(2).value<qint8>()))
                       .arg(args.at(3).toString());
        QCOMPARE(got, belts);
        QCOMPARE(listener.isDone(), finished);
        // isDone() is a state; the count shows that messageDone came once for the frame and not
        // once per belt.
        QCOMPARE(done.count(), finished ? 1 : 0);
    }
};

KORVAN_TEST_MAIN(TestLiveStream)
#include "tst_livestream.moc"
