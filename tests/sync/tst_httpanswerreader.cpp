/*
 * Feeds HttpAnswerReader answers held in memory, without a socket, and compares the state, failure
 * text, status, body and flags it ends with. The rows of readsAnswer_data give an answer and its
 * expected outcome; readsAnswer checks the whole feed against the row and then the two cut feeds
 * against the whole one. The helpers above the rows build chunked bodies and collect a reader's
 * results. The last test keeps one reader and goes on feeding it after its answer is complete.
 */
#include "httpanswerreader.h"
#include "testenvironment.h"

#include <QTest>

// The reader of a share's answer to an upload: answers as shares send them,
// and hostile ones that must end in a failure instead of growing memory or
// waiting for ever. Every answer is read whole, one byte at a time and in
// uneven pieces, with the same outcome.
class HttpAnswerReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void readsAnswer_data();
    void readsAnswer();
    void ignoresBytesAfterTheEnd();
};

namespace {
using State = HttpAnswerReader::State;

const QString kNoEndOfHeader = QStringLiteral("The share's answer has no end of header");
const QString kNoHttpAnswer = QStringLiteral("The share's answer is no HTTP answer");
const QString kBrokenChunk = QStringLiteral("The share's answer has a broken chunk");
const QString kBrokenLength = QStringLiteral("The share's answer has a broken length");
const QString kTooLong = QStringLiteral("The share's answer is too long");

const QByteArray kApacheCreatedPage =
    "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<html><head>\n<title>201 Created</title>\n"
    "</head><body>\n<h1>Created</h1>\n<p>Resource /dav/S/a.zip has been created.</p>\n</body></html>\n";

// The size is written in hex without a prefix, so 1000 bytes start with "3e8". Empty data would
// give "0\r\n\r\n", which is the end of a chunked body and not a chunk.
QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

// The body in chunks of at most piece bytes, as a server writes it.
QByteArray chunked(const QByteArray &body, int piece)
{
    // A body of 3000 bytes with a piece of 1000 gives three "3e8" chunks and the closing zero
    // chunk. The last piece may be shorter, as mid() stops at the end. The piece must be above 0,
    // or the loop would not advance.
    QByteArray out;
    for (int at = 0; at < body.size(); at += piece)
        out += chunk(body.mid(at, piece));
    return out + "0\r\n\r\n";
}

const QByteArray kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Holds values rather than the reader, which is gone when read() returns. The initialiser in
// read() relies on the order of these fields.
struct Outcome
{
    State state;
    QString failure;
    int status;
    QByteArray body;
    bool continueSeen;
    bool endsWithConnection;
};

// How an answer is handed to the reader: whole, one byte at a time, or in pieces of 1, 2, 3, ... 17
// bytes, then again, so that every kind of boundary falls somewhere.
enum class Cut
{
    Whole,
    Bytes,
    Uneven
};

// The pieces are cut as they are fed, without copies: an answer of megabytes fed a byte at a
// time would otherwise be millions of small arrays held at once.
Outcome read(const QByteArray &input, Cut cut)
{
    HttpAnswerReader reader;
    if (cut == Cut::Whole) {
        reader.feed(input);
    } else {
        int size = 1;
        // The position moves on by the size just fed before the next size is set; the other way
        // round, bytes would be skipped. In uneven cuts 1 becomes 2, 16 becomes 17, and 17 % 17 +
        // 1 is 1 again, a round of 153 bytes. The last piece is clipped to what is left. Each
        // piece borrows the input's memory, so the input must stay alive and unchanged throughout.
        for (int at = 0; at < input.size(); at += size, size = cut == Cut::Uneven ? size % 17 + 1 : 1)
            reader.feed(QByteArray::fromRawData(input.constData() + at, qMin(size, input.size() - at)));
    }
    return {reader.state(), reader.failure(),      reader.status(),
            reader.body(),  reader.continueSeen(), reader.endsWithConnection()};
}
} // namespace

void HttpAnswerReaderTest::readsAnswer_data()
{
    QTest::addColumn<QByteArray>("input");
    // Carried as int, so that the enum needs no metatype of its own; readsAnswer casts the
    // reader's state the same way.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("continueSeen");

    const int complete = int(State::Complete);
    const int failed = int(State::Failed);
    // An answer with neither a length nor chunks stays in this state, because only the end of the
    // connection can end its body.
    const int reading = int(State::Body);
    const qint64 cap = HttpAnswerReader::kMaxBodyBytes;

    // Answers as shares send them.
    QTest::newRow("apache 201 with length")
        << QByteArray("HTTP/1.1 201 Created\r\nDate: Wed, 16 Dec 2026 17:40:00 GMT\r\nServer: Apache/2.4\r\n"
                      "Location: http://127.0.0.1/dav/S/a.zip\r\nContent-Length: " +
                      QByteArray::number(kApacheCreatedPage.size()) +
                      "\r\nContent-Type: text/html; charset=ISO-8859-1\r\n\r\n" + kApacheCreatedPage)
        << complete << QString() << 201 << kApacheCreatedPage << false;
    // A 204 has no body, so it is complete at the end of its header although it names no length.
    QTest::newRow("lighttpd 204 after continue")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\nServer: lighttpd/1.4\r\n\r\n")
        << complete << QString() << 204 << QByteArray() << true;
    // The extension after the size and the trailers after the zero chunk must be read over without
    // ending up in the body.
    QTest::newRow("201 chunked with extension and trailers")
        << QByteArray("HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "5;name=x\r\nhello\r\n6\r\n world\r\n0\r\nX-Checksum: abc\r\nX-More: 1\r\n\r\n")
        << complete << QString() << 201 << QByteArray("hello world") << false;
    // The first 9 bytes are "HTTP/1.1 " with its space, to which another status is joined.
    QTest::newRow("500 chunked page")
        << kChunkedHead.left(9) + "500 Internal Server Error\r\nTransfer-Encoding: chunked\r\n\r\n" +
               chunked(QByteArray(3000, 'e'), 1000)
        << complete << QString() << 500 << QByteArray(3000, 'e') << false;
    QTest::newRow("411 until the connection ends")
        << QByteArray("HTTP/1.0 411 Length Required\r\nServer: lighttpd\r\n\r\nno length") << reading
        << QString() << 411 << QByteArray("no length") << false;
    // The status and body are those of the 207, while the 100 between the two 102 answers still
    // sets the flag.
    QTest::newRow("interim answers before the final one")
        << QByteArray(
               "HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"
               "HTTP/1.1 207 Multi-Status\r\nContent-Length: 4\r\n\r\n<ms/")
        << complete << QString() << 207 << QByteArray("<ms/") << true;
    // Exactly the cap must still pass; the endless body below has one byte more and must fail, so
    // the two rows pin the limit from both sides.
    QTest::newRow("body at the cap") << QByteArray(
                                            "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(cap) +
                                            "\r\n\r\n" + QByteArray(int(cap), 'b'))
                                     << complete << QString() << 200 << QByteArray(int(cap), 'b') << false;
    // The status stays 0, since the first line is refused before a status is taken from it.
    QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << failed << kNoHttpAnswer << 0
                              << QByteArray() << false;
    // A status line that reads well but is not HTTP/1.x: only the protocol name refuses it.
    for (const char *protocol : {"RTSP/1.0", "HTTP/2", "HTTP/1", "XHTTP/1.1", "http/1.1"})
        QTest::addRow("protocol %s", protocol)
            << QByteArray(protocol) + " 201 Created\r\nContent-Length: 2\r\n\r\nok" << failed << kNoHttpAnswer
            << 0 << QByteArray() << false;

    // Bodies without end, or longer than an answer to a PUT can be.
    QTest::newRow("endless body") << QByteArray("HTTP/1.1 200 OK\r\n\r\n" + QByteArray(int(cap) + 1, 'x'))
                                  << failed << kTooLong << 200 << QByteArray() << false;
    // This row and the next need a cap below 2000000 bytes; with a larger one these answers would
    // be complete.
    QTest::newRow("long body with its length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n" + QByteArray(2000000, 'x'))
        << failed << kTooLong << 200 << QByteArray() << false;
    QTest::newRow("long chunked body") << kChunkedHead + chunked(QByteArray(2000000, 'x'), 64 * 1024)
                                       << failed << kTooLong << 200 << QByteArray() << false;
    // Cutting 5 bytes off removes the closing "0\r\n\r\n", so the body passes the cap in chunks of
    // 7 bytes without ever announcing its end.
    QTest::newRow("endless small chunks")
        << kChunkedHead + chunked(QByteArray(int(cap) + 1, 'x'), 7).chopped(5) << failed << kTooLong << 200
        << QByteArray() << false;
    // This is the largest qint64, so it still reads as a number and fails for its size. Adding it
    // to a count of bytes already read would overflow.
    QTest::newRow("chunk larger than any answer")
        << kChunkedHead + "7fffffffffffffff\r\nabc" << failed << kTooLong << 200 << QByteArray() << false;

    // Chunk-size lines.
    QTest::newRow("chunk size not hex")
        << kChunkedHead + "zz\r\nabc" << failed << kBrokenChunk << 200 << QByteArray() << false;
    QTest::newRow("chunk size negative")
        << kChunkedHead + "-5\r\nabc" << failed << kBrokenChunk << 200 << QByteArray() << false;
    // As a number this is 0, so a reader that accepted the sign would take it for the end of the
    // body and report success.
    QTest::newRow("chunk size minus nought") << kChunkedHead + "-0\r\n\r\n"
                                             << failed << kBrokenChunk << 200 << QByteArray() << false;
    // Common hex parsers such as strtoll accept a 0x prefix and a sign, so this row and the next
    // fail only if the reader insists on bare digits. Both would otherwise read as a good chunk of
    // 3 bytes.
    QTest::newRow("chunk size with prefix") << kChunkedHead + "0x3\r\nabc\r\n0\r\n\r\n"
                                            << failed << kBrokenChunk << 200 << QByteArray() << false;
    QTest::newRow("chunk size with sign") << kChunkedHead + "+3\r\nabc\r\n0\r\n\r\n"
                                          << failed << kBrokenChunk << 200 << QByteArray() << false;
    // A 1 and sixteen noughts in hex is 2^64, which no longer fits. It counts as a broken chunk,
    // unlike the largest qint64 above, which is a readable size.
    QTest::newRow("chunk size over qint64") << kChunkedHead + "10000000000000000\r\nabc" << failed
                                            << kBrokenChunk << 200 << QByteArray() << false;
    // No line end ever comes, so the failure has to come from the line's length and not from its
    // content.
    QTest::newRow("chunk-size line without end")
        << kChunkedHead + QByteArray(HttpAnswerReader::kMaxChunkLineBytes + 1, '0') << failed << kBrokenChunk
        << 200 << QByteArray() << false;
    // The leading noughts leave the value at 3 and the line does end, so only its length refuses
    // it. Fed whole, the line end is already there to be found; fed in bytes, it is not, and the
    // outcome must still be the same.
    QTest::newRow("chunk-size line too long")
        << kChunkedHead + QByteArray(HttpAnswerReader::kMaxChunkLineBytes, '0') + "3\r\nabc\r\n0\r\n\r\n"
        << failed << kBrokenChunk << 200 << QByteArray() << false;
    // After the 3 announced bytes, "ab" stands where the line end must be.
    QTest::newRow("chunk data without line end") << kChunkedHead + "3\r\nabcab\r\n0\r\n\r\n"
                                                 << failed << kBrokenChunk << 200 << QByteArray() << false;
    // These are 400000 bytes of empty lines where a chunk size is due. An empty line has no digits
    // and must fail instead of being skipped, or the reader would go on for as long as they came.
    QTest::newRow("empty lines without end")
        << kChunkedHead + "3\r\nabc\r\n" + QByteArray(200000, '\n').replace("\n", "\r\n") << failed
        << kBrokenChunk << 200 << QByteArray() << false;
    // The zero chunk has come, but the answer ends only at an empty line. The 10000 trailers of 8
    // bytes each, 80000 in all, must therefore run into a limit too.
    QTest::newRow("endless trailers")
        << kChunkedHead + "3\r\nabc\r\n0\r\n" + QByteArray("X-T: 1\r\n").repeated(10000) << failed << kTooLong
        << 200 << QByteArray() << false;

    // Heads.
    QTest::newRow("head over the cap")
        << QByteArray("HTTP/1.1 201 Created\r\n" + QByteArray("X-Pad: 0123456789\r\n").repeated(4000) +
                      "Content-Length: 0\r\n\r\n")
        << failed << kNoEndOfHeader << 0 << QByteArray() << false;
    // The status line itself is good, yet the status stays 0: it is not reported before the whole
    // head has been read.
    QTest::newRow("head without end") << QByteArray("HTTP/1.1 201 Created\r\n" + QByteArray(70000, 'h'))
                                      << failed << kNoEndOfHeader << 0 << QByteArray() << false;
    // Each head has just 25 bytes, but together they are 125000. A limit that started anew with
    // every interim answer would not stop them. The flag is expected although the answer fails.
    QTest::newRow("interim answers without end")
        << QByteArray(QByteArray("HTTP/1.1 100 Continue\r\n\r\n").repeated(5000) +
                      "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n")
        << failed << kNoEndOfHeader << 0 << QByteArray() << true;
    // In this row and those below the head is complete, so the status is already known when the
    // length is refused.
    QTest::newRow("length negative") << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: -5\r\n\r\nabcde")
                                     << failed << kBrokenLength << 201 << QByteArray() << false;
    QTest::newRow("length not a number")
        << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: abc\r\n\r\nabc") << failed << kBrokenLength
        << 201 << QByteArray() << false;
    QTest::newRow("length over qint64")
        << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 99999999999999999999\r\n\r\nabc") << failed
        << kBrokenLength << 201 << QByteArray() << false;
    // Taking either length would cut the body at a different place, at "abc" or at "abcde", so the
    // answer is refused.
    QTest::newRow("two lengths")
        << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabcde") << failed
        << kBrokenLength << 201 << QByteArray() << false;
}

void HttpAnswerReaderTest::readsAnswer()
{
    QFETCH(QByteArray, input);
    QFETCH(int, state);
    QFETCH(QString, failure);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, continueSeen);

    const Outcome whole = read(input, Cut::Whole);
    QCOMPARE(int(whole.state), state);
    QCOMPARE(whole.failure, failure);
    QCOMPARE(whole.status, status);
    // What a failed reader leaves in its body is not compared, so the empty body in the failing
    // rows is only a filler.
    if (whole.state != State::Failed)
        QCOMPARE(whole.body, body);
    QCOMPARE(whole.continueSeen, continueSeen);
    // Among the rows, only the answer without a length ends in this state, so the flag must be set
    // there and nowhere else.
    QCOMPARE(whole.endsWithConnection, state == int(State::Body));
    // This holds for failed answers too: going over the cap must not leave more than the cap in
    // memory.
    QVERIFY(whole.body.size() <= HttpAnswerReader::kMaxBodyBytes);

    for (const Cut pieces : {Cut::Bytes, Cut::Uneven}) {
        const Outcome cut = read(input, pieces);
        QCOMPARE(int(cut.state), int(whole.state));
        QCOMPARE(cut.failure, whole.failure);
        QCOMPARE(cut.status, whole.status);
        QCOMPARE(cut.continueSeen, whole.continueSeen);
        if (cut.state != State::Failed)
            QCOMPARE(cut.body, whole.body);
    }
}

void HttpAnswerReaderTest::ignoresBytesAfterTheEnd()
{
    HttpAnswerReader reader;
    // The length of 2 ends the answer after "ok", and a second answer follows in the same feed.
    // Neither its status nor its bytes may replace what was read.
    reader.feed(
        "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nETag: \"x\"\r\n\r\nokHTTP/1.1 500 Oops\r\n\r\n");
    QVERIFY(reader.isComplete());
    QCOMPARE(reader.body(), QByteArray("ok"));
    // The answer spells it ETag, so this also checks that names are found whatever their case.
    QCOMPARE(reader.header("etag"), QByteArray("\"x\""));
    // A feed of its own after the end takes another way than bytes left over within one feed, and
    // must change nothing either.
    reader.feed("more");
    QVERIFY(reader.isComplete());
    QCOMPARE(reader.status(), 201);
}

KORVAN_TEST_MAIN(HttpAnswerReaderTest)
#include "tst_httpanswerreader.moc"
