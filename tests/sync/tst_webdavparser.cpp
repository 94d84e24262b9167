/*
 * Feeds hand-made input to the parsing and checking functions of the synchronisation and compares
 * the results; no server takes part. The listing cases build a body with response() and
 * multistatus(), parse it, and look at the entries or the error text. Qt Test calls each function
 * ending in _data first and then runs its namesake once for each row. initTestCase() comes before
 * them all and sets the time zone of the whole process, on which the date cases rely.
 */
#include "cloudsyncinstaller.h"
#include "cloudsyncworker.h"
#include "qwebdav.h"
#include "qwebdavdirparser.h"
#include "testenvironment.h"

#include <QTimeZone>

#include <ctime>

// The multistatus parser, the names' order, the date rules and the small
// checks the synchronisation applies to what a share sends.
class WebdavParserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listedFolderIsLeftOut_data();
    void listedFolderIsLeftOut();
    void entriesSortFoldersFirstInNaturalOrder();
    void propstatWith404IsSkipped();
    void unreadableListingIsAnError_data();
    void unreadableListingIsAnError();
    void entriesOutsideTheFolderAreSkipped();
    void nameOrderIsAStrictWeakOrder();
    void dates_data();
    void dates();
    void digestFromHex_data();
    void digestFromHex();
    void hostSetting_data();
    void hostSetting();
    void archiveEntries_data();
    void archiveEntries();
    void credentialsOnlyOverTlsOrLoopback();
};

namespace {
// Builds one listing element: a folder has a collection type and no length, a file an empty type
// and a length of 12. The href goes in as it is, so the caller must already have percent-encoded
// it and kept it free of XML special characters.
QByteArray response(const QString &href, bool folder, const QString &extra = QString())
{
    QString props = folder ? QStringLiteral("<D:resourcetype><D:collection/></D:resourcetype>")
                           : QStringLiteral("<D:resourcetype/><D:getcontentlength>12</D:getcontentlength>");
    // One arg() call with all the values replaces the markers in a single pass. Chained calls
    // would take a "%20" or "%53" in the href for a marker.
    return QStringLiteral("<D:response><D:href>%1</D:href><D:propstat><D:prop>%2%3</D:prop>"
                          "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>")
        .arg(href, props, extra)
        .toUtf8();
}

// Binds the prefix D to "DAV:", so the fragments from response() can be read only inside this
// wrapper.
QByteArray multistatus(const QByteArray &responses)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">" + responses +
           "</D:multistatus>";
}

// Keeps the order of the entries, so one comparison checks both which were kept and how they were
// sorted.
QStringList names(const QList<WebdavListEntry> &entries)
{
    QStringList list;
    for (const WebdavListEntry &entry : entries)
        list << entry.name;
    return list;
}
} // namespace

void WebdavParserTest::initTestCase()
{
    // Away from UTC, so a GMT time read as local time shows.
    qputenv("TZ", "America/New_York");
    // Makes the C library read TZ again; a zone it had already taken up could otherwise stay in
    // force.
    tzset();
    // New York is five hours behind UTC in January. If the zone did not take effect, this fails
    // and Qt Test runs none of the cases, rather than letting the date rows pass for nothing.
    QVERIFY(QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::LocalTime).offsetFromUtc() != 0);
}

void WebdavParserTest::listedFolderIsLeftOut_data()
{
    // Different spellings of the one folder being listed. A server names that folder in its own
    // answer, and it must not turn up as its own child.
    QTest::addColumn<QString>("selfHref");
    QTest::newRow("path") << QStringLiteral("/remote.php/webdav/S/Kits/");
    QTest::newRow("path without slash") << QStringLiteral("/remote.php/webdav/S/Kits");
    // The parser is given a root path and a folder but no host name, so only the path part of a
    // full address can be matched.
    QTest::newRow("full address") << QStringLiteral("http://127.0.0.1:8080/remote.php/webdav/S/Kits/");
    QTest::newRow("full address without slash") << QStringLiteral("https://host/remote.php/webdav/S/Kits");
    // "%53" is "S", so the paths have to be compared after decoding.
    QTest::newRow("percent encoded") << QStringLiteral("/remote.php/webdav/%53/Kits/");
}

void WebdavParserTest::listedFolderIsLeftOut()
{
    QFETCH(QString, selfHref);
    const QByteArray body = multistatus(
        response(selfHref, true) + response(QStringLiteral("/remote.php/webdav/S/Kits/1f.json"), false) +
        response(QStringLiteral("/remote.php/webdav/S/Kits/sub%20dir/"), true));
    // The root is cut from each path and the rest must lie in the folder:
    // "/remote.php/webdav/S/Kits/1f.json" becomes "/S/Kits/1f.json".
    const QList<WebdavListEntry> entries = QWebdavDirParser::parseMultistatus(
        body, QStringLiteral("/remote.php/webdav"), QStringLiteral("/S/Kits/"));
    // The subfolder comes second in the body but first here, with its "%20" decoded to a blank.
    QCOMPARE(names(entries), (QStringList{QStringLiteral("sub dir"), QStringLiteral("1f.json")}));
    QCOMPARE(entries.at(0).path, QStringLiteral("/S/Kits/sub dir/"));
    QVERIFY(entries.at(0).dir);
    QCOMPARE(entries.at(1).path, QStringLiteral("/S/Kits/1f.json"));
    // The extension is given in upper case and without the dot, whatever the case in the file
    // name.
    QCOMPARE(entries.at(1).extension, QStringLiteral("JSON"));
    QCOMPARE(entries.at(1).size, quint64(12));
}

void WebdavParserTest::entriesSortFoldersFirstInNaturalOrder()
{
    QByteArray responses;
    for (const QString &name : {QStringLiteral("b"), QStringLiteral("a10"), QStringLiteral("a9"),
                                QStringLiteral("x 002"), QStringLiteral("x1")})
        responses += response(QStringLiteral("/dav/") + name, false);
    responses += response(QStringLiteral("/dav/A/"), true);
    const QList<WebdavListEntry> entries = QWebdavDirParser::parseMultistatus(
        multistatus(responses), QStringLiteral("/dav"), QStringLiteral("/"));
    // Digit runs compare by value, so "a9" precedes "a10". In "x1" and "x 002" the values are 1
    // and 2; the blank and the leading zeros do not count. "A" leads because it is a folder.
    QCOMPARE(names(entries),
             (QStringList{QStringLiteral("A"), QStringLiteral("a9"), QStringLiteral("a10"),
                          QStringLiteral("b"), QStringLiteral("x1"), QStringLiteral("x 002")}));
}

void WebdavParserTest::propstatWith404IsSkipped()
{
    // The block with status 404 names properties the server does not have. It stands first, so a
    // parser that ignored the status could report a folder or a size of 999 instead of a file of 7
    // bytes.
    const QByteArray body = multistatus(
        "<D:response><D:href>/dav/f.zip</D:href>"
        "<D:propstat><D:prop><D:getcontentlength>999</D:getcontentlength><D:resourcetype><D:collection/>"
        "</D:resourcetype></D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>"
        "<D:propstat><D:prop><D:getcontentlength>7</D:getcontentlength></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>");
    const QList<WebdavListEntry> entries =
        QWebdavDirParser::parseMultistatus(body, QStringLiteral("/dav"), QStringLiteral("/"));
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).size, quint64(7));
    QVERIFY(!entries.at(0).dir);
    QCOMPARE(entries.at(0).extension, QStringLiteral("ZIP"));
}

void WebdavParserTest::unreadableListingIsAnError_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("why");
    // A listing that parses without error; some rows below damage or extend it, so that one thing
    // alone is wrong.
    const QByteArray whole = multistatus(response(QStringLiteral("/dav/S/1f.json"), false));
    QTest::newRow("html") << QByteArray("<html><body><h1>Welcome</h1></body></html>")
                          << QStringLiteral("not a WebDAV multistatus");
    // The last 30 bytes are the closing multistatus tag (16), the closing response tag (13) and
    // the ">" of the closing propstat tag. The file's properties are complete by then, yet no
    // entry may come out.
    QTest::newRow("cut") << whole.left(whole.size() - 30) << QStringLiteral("Premature end");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Premature end");
    // The element names fit but the namespace is not "DAV:", so matching on local names alone
    // would let this through.
    QTest::newRow("other namespace") << QByteArray("<multistatus xmlns=\"urn:x\"><response/></multistatus>")
                                     << QStringLiteral("not a WebDAV multistatus");
    // Puts a document type before the root element in place of the plain XML declaration. The
    // entity is declared but not used: the declaration is enough for the refusal.
    QTest::newRow("document type") << QByteArray(
                                          "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaa\">]>") +
                                          whole.mid(whole.indexOf("<D:multi"))
                                   << QStringLiteral("document type");
    // Deep enough to overflow the stack of a recursive parser.
    const int levels = 30000;
    // The tags are balanced, so the depth is what the parser has to object to.
    QTest::newRow("deep") << multistatus(QByteArray("<D:x>").repeated(levels) +
                                         QByteArray("</D:x>").repeated(levels))
                          << QStringLiteral("nested more than");
    const QByteArray one = response(QStringLiteral("/dav/S/%1.json"), false);
    // Grows until it is just past the limit: the loop ends with the first copy that takes it over
    // kMaxListingBytes, and the wrapper adds a little more.
    QByteArray many;
    while (many.size() <= QWebdavDirParser::kMaxListingBytes)
        many += one;
    QTest::newRow("huge") << multistatus(many) << QStringLiteral("larger than");
}

void WebdavParserTest::unreadableListingIsAnError()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, why);
    QString error;
    const QList<WebdavListEntry> entries =
        QWebdavDirParser::parseMultistatus(body, QStringLiteral("/dav"), QStringLiteral("/S/"), &error);
    // Checks a part of the message only, so its wording around that part can change.
    QVERIFY2(error.contains(why), qPrintable(error));
    // No partial list on an error: a caller that took a cut listing for the whole folder would
    // believe the remaining files were gone.
    QVERIFY(entries.isEmpty());
}

void WebdavParserTest::entriesOutsideTheFolderAreSkipped()
{
    // Five of the seven entries are not direct children of "/S/Kits/": outside the root, in a
    // sibling folder, one level too deep, climbing out, and on another address.
    // "/dav/S/Kits/../../etc/4c.json" starts with the right prefix but leads to
    // "/dav/etc/4c.json", so a plain prefix test is not enough.
    const QByteArray body = multistatus(response(QStringLiteral("/outside/"), true) +
                                        response(QStringLiteral("/dav/Other/2a.json"), false) +
                                        response(QStringLiteral("/dav/S/Kits/deeper/3b.json"), false) +
                                        response(QStringLiteral("/dav/S/Kits/../../etc/4c.json"), false) +
                                        response(QStringLiteral("http://elsewhere/x/5d.json"), false) +
                                        response(QStringLiteral("/dav/S/Kits/1f.json"), false) +
                                        response(QStringLiteral("/dav/S/Kits/sub/"), true));
    QString error;
    const QList<WebdavListEntry> entries =
        QWebdavDirParser::parseMultistatus(body, QStringLiteral("/dav"), QStringLiteral("/S/Kits/"), &error);
    // Stray entries are dropped quietly; unlike an unreadable body they do not spoil the rest of
    // the listing.
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(names(entries), (QStringList{QStringLiteral("sub"), QStringLiteral("1f.json")}));
    QCOMPARE(entries.at(0).path, QStringLiteral("/S/Kits/sub/"));
    QCOMPARE(entries.at(1).path, QStringLiteral("/S/Kits/1f.json"));
}

void WebdavParserTest::nameOrderIsAStrictWeakOrder()
{
    // A name that ends first comes first; a digit run comes before a letter.
    // Worked by hand from the walk: "a" ends first against both others, and
    // "a1" meets "1" against " aa0"'s second "a".
    QVERIFY(naturalCompare(QStringLiteral("a"), QStringLiteral("a1")) < 0);
    QVERIFY(naturalCompare(QStringLiteral("a1"), QStringLiteral(" aa0")) < 0);
    QVERIFY(naturalCompare(QStringLiteral("a"), QStringLiteral(" aa0")) < 0);
    // The previous pair turned round: the sign must turn with it.
    QVERIFY(naturalCompare(QStringLiteral(" aa0"), QStringLiteral("a")) > 0);

    // Every pair and triple of awkward names: white space, leading zeros,
    // case, digits of other scripts, characters collating among the digits.
    const QStringList names{QStringLiteral("a"),      QStringLiteral("a1"),      QStringLiteral(" aa0"),
                            QStringLiteral("A"),      QStringLiteral("a 1"),     QStringLiteral("a01"),
                            QStringLiteral("a001"),   QStringLiteral("a0"),      QStringLiteral(""),
                            QStringLiteral(" "),      QStringLiteral("10"),      QStringLiteral("9"),
                            QStringLiteral(":"),      QStringLiteral("\u0669"),  QStringLiteral("\u00b9"),
                            QStringLiteral("\u00bd"), QStringLiteral("1\u00b9"), QStringLiteral("x 002"),
                            QStringLiteral("x1"),     QStringLiteral("_"),       QStringLiteral("-a")};
    QList<WebdavListEntry> entries;
    // All are files with the same date and size, so the outcome depends on the names and not on
    // the rule that puts folders first.
    for (const QString &name : names)
        entries << WebdavListEntry(QStringLiteral("/") + name, name, QString(), false, QDateTime(), 0);
    // No entry is less than itself, no two are each less than the other, and less-than carries
    // over from a to c through b. A sort given an order that breaks these rules may behave in any
    // way. With 21 names this makes 9261 triples, so another name is cheap to add.
    for (const WebdavListEntry &a : entries) {
        QVERIFY2(!(a < a), qPrintable(a.name));
        for (const WebdavListEntry &b : entries) {
            QVERIFY2(!(a < b && b < a), qPrintable(a.name + QLatin1Char('|') + b.name));
            for (const WebdavListEntry &c : entries) {
                if (a < b && b < c)
                    QVERIFY2(a < c,
                             qPrintable(a.name + QLatin1Char('|') + b.name + QLatin1Char('|') + c.name));
            }
        }
    }
}

void WebdavParserTest::dates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QDateTime>("expected");
    // The instant that most rows spell in different ways.
    const QDateTime utc(QDate(2026, 12, 15), QTime(2, 20, 50), Qt::UTC);
    QTest::newRow("rfc1123 GMT, no hint")
        << QStringLiteral("Tue, 15 Dec 2026 02:20:50 GMT") << QString() << utc;
    QTest::newRow("rfc1123 GMT, rfc1123 hint")
        << QStringLiteral("Tue, 15 Dec 2026 02:20:50 GMT") << QStringLiteral("dateTime.rfc1123") << utc;
    QTest::newRow("iso with Z, tz hint")
        << QStringLiteral("2026-12-15T02:20:50Z") << QStringLiteral("dateTime.tz") << utc;
    // 03:20:50 at one hour ahead of UTC is 02:20:50 UTC; dropping the offset would give a time one
    // hour late.
    QTest::newRow("iso with offset, tz hint")
        << QStringLiteral("2026-12-15T03:20:50+01:00") << QStringLiteral("dateTime.tz") << utc;
    QTest::newRow("leading zero day, GMT") << QStringLiteral("Sat, 05 Dec 2026 02:20:50 GMT") << QString()
                                           << QDateTime(QDate(2026, 12, 5), QTime(2, 20, 50), Qt::UTC);
    // Text that is no date must give an invalid QDateTime, not some default time.
    QTest::newRow("garbage") << QStringLiteral("yesterday") << QString() << QDateTime();
}

void WebdavParserTest::dates()
{
    QFETCH(QString, text);
    QFETCH(QString, hint);
    QFETCH(QDateTime, expected);
    const QDateTime parsed = parseWebdavDate(text, hint);
    QCOMPARE(parsed.isValid(), expected.isValid());
    // Compares instants, so the parser may return any time zone. A GMT text read as New York time
    // would be 18000 seconds off in December. An invalid date has no instant to compare.
    if (expected.isValid())
        QCOMPARE(parsed.toSecsSinceEpoch(), expected.toSecsSinceEpoch());
}

void WebdavParserTest::digestFromHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("colon pairs") << QStringLiteral("AB:cd") << QByteArray("\xab\xcd");
    // The expected bytes are built from a C string, which ends at the first zero byte; a row with
    // "00" in its text would need a QByteArray with an explicit length.
    QTest::newRow("plain digits") << QStringLiteral("abcd01") << QByteArray("\xab\xcd\x01");
    // The text after the blank is left out: two bytes, not three.
    QTest::newRow("stops at a blank") << QStringLiteral("AB:CD EF") << QByteArray("\xab\xcd");
    // "AB" makes one byte; the single "C" is half a byte and adds nothing.
    QTest::newRow("odd digit dropped") << QStringLiteral("ABC") << QByteArray("\xab");
}

void WebdavParserTest::digestFromHex()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QWebdav::digestFromHex(text), bytes);
}

void WebdavParserTest::hostSetting_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // Without a port in the text the scheme decides: 443 for HTTPS here, 80 for HTTP in the next
    // row.
    QTest::newRow("name") << QStringLiteral("share.example.org") << true << true
                          << QStringLiteral("share.example.org") << 443;
    QTest::newRow("name http") << QStringLiteral("share.example.org") << false << true
                               << QStringLiteral("share.example.org") << 80;
    QTest::newRow("address and port")
        << QStringLiteral("127.0.0.1:8081") << false << true << QStringLiteral("127.0.0.1") << 8081;
    // The brackets set the address's own colons apart from the one before the port, and are not
    // part of the host returned.
    QTest::newRow("ipv6") << QStringLiteral("[::1]:8443") << true << true << QStringLiteral("::1") << 8443;
    // A host that begins with a dash could be taken for an option when passed to a command, so it
    // is refused as a host name.
    QTest::newRow("option injection")
        << QStringLiteral("-oProxyCommand=x") << true << false << QString() << 0;
    QTest::newRow("blank inside") << QStringLiteral("a b") << true << false << QString() << 0;
    QTest::newRow("path") << QStringLiteral("host/remote.php") << true << false << QString() << 0;
    // Ports end at 65535; a value cut to 16 bits would turn 70000 into 4464 without notice.
    QTest::newRow("port too big") << QStringLiteral("host:70000") << true << false << QString() << 0;
    QTest::newRow("port zero") << QStringLiteral("host:0") << true << false << QString() << 0;
    QTest::newRow("user part") << QStringLiteral("me@host") << true << false << QString() << 0;
    QTest::newRow("bad ipv6") << QStringLiteral("[zz]") << true << false << QString() << 0;
}

void WebdavParserTest::hostSetting()
{
    QFETCH(QString, text);
    QFETCH(bool, https);
    QFETCH(bool, ok);
    QFETCH(QString, host);
    QFETCH(int, port);
    QString parsedHost;
    int parsedPort = 0;
    QCOMPARE(CloudSyncWorker::parseHost(text, https, parsedHost, parsedPort), ok);
    // For refused text only the return value counts; what is left in the two outputs is not
    // checked, hence the blank host and zero port in those rows.
    if (ok) {
        QCOMPARE(parsedHost, host);
        QCOMPARE(parsedPort, port);
    }
}

void WebdavParserTest::archiveEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("accepted");
    // The rows are judged against the id "1f2e", which archiveEntries() passes: a file named after
    // it or anything in a folder named after it is accepted.
    QTest::newRow("object file") << QStringLiteral("1f2e.kqm") << true;
    QTest::newRow("data folder file") << QStringLiteral("1f2e/sub/chunk.bin") << true;
    QTest::newRow("data folder") << QStringLiteral("1f2e/") << true;
    QTest::newRow("other object file") << QStringLiteral("1f2f.kqm") << false;
    QTest::newRow("other object folder") << QStringLiteral("1f2/x") << false;
    // Begins with the id but belongs to another object, so comparing the start of the name is not
    // enough.
    QTest::newRow("prefix of id") << QStringLiteral("1f2e0.kqm") << false;
    // A single extension may follow the id; here the file would really end in ".sh".
    QTest::newRow("double extension") << QStringLiteral("1f2e.kqm.sh") << false;
    QTest::newRow("no extension") << QStringLiteral("1f2e") << false;
    QTest::newRow("other category") << QStringLiteral("Kits/1f2e.kqk") << false;
    // Device records are named "<serial>_<address>".
    QTest::newRow("device record") << QStringLiteral("1f2e_AABBCCDDEEFF.kqd") << true;
    // The part after the underscore may be empty, but the underscore still ends the id.
    QTest::newRow("device record without address") << QStringLiteral("1f2e_.kqd") << true;
    QTest::newRow("device folder") << QStringLiteral("1f2e_AABB/x.bin") << true;
    QTest::newRow("other device") << QStringLiteral("1f2f_.kqd") << false;
    // The id before the underscore is "1f2", not "1f2e"; joining the two parts would wrongly
    // match.
    QTest::newRow("id cut at underscore") << QStringLiteral("1f2_e.kqd") << false;
    QTest::newRow("dot in suffix") << QStringLiteral("1f2e_a.b.kqd") << false;
}

void WebdavParserTest::archiveEntries()
{
    QFETCH(QString, entry);
    QFETCH(bool, accepted);
    QCOMPARE(CloudSyncInstaller::acceptsEntry(QStringLiteral("1f2e"), entry), accepted);
}

void WebdavParserTest::credentialsOnlyOverTlsOrLoopback()
{
    QWebdav client;
    const struct
    {
        QWebdav::QWebdavConnectionType type;
        const char *host;
        bool allowed;
    } cases[] = {{QWebdav::HTTP, "share.example.org", false},
                 {QWebdav::HTTPS, "share.example.org", true},
                 {QWebdav::HTTP, "127.0.0.1", true},
                 {QWebdav::HTTP, "localhost", true},
                 {QWebdav::HTTP, "::1", true},
                 {QWebdav::HTTP, "10.0.0.1", false}};
    for (const auto &c : cases) {
        // One client takes all the cases in turn, so the answer must follow the latest settings:
        // the last case has to go back to refusing after four that were allowed.
        client.setConnectionSettings(c.type, QString::fromLatin1(c.host), QStringLiteral("/dav/"),
                                     QStringLiteral("u"), QStringLiteral("p"));
        QVERIFY2(client.credentialsAllowed() == c.allowed, c.host);
        // The root was set as "/dav/"; it is kept without the closing slash.
        QCOMPARE(client.rootPath(), QStringLiteral("/dav"));
    }
}

KORVAN_TEST_MAIN(WebdavParserTest)
#include "tst_webdavparser.moc"
