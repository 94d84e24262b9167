#include "hostileshare.h"
#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"
#include "zipstaging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

// The synchronisation against Apache behind a front that takes an upload only in part, or sends a
// download larger than the share lists it: an archive counts as uploaded only when the share holds
// all of it, and a download stops once it passes the size it was listed with.
class CloudSyncSizesE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void incompleteUploadIsNotSynced_data();
    void incompleteUploadIsNotSynced();
    void downloadPastItsSizeIsStopped_data();
    void downloadPastItsSizeIsStopped();

private:
    // A session of its own on the shared server: its folder there and here.
    QString newSession(const QString &where, QString *name);
    std::unique_ptr<DavServer> m_server;
    QTemporaryDir m_dir;
    int m_sessions = 0;
};

namespace {
constexpr qint64 kT0 = 1750000000;

QByteArray randomBytes(int size, quint32 seed)
{
    QVector<quint32> words((size + 3) / 4);
    QRandomGenerator(seed).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}

bool ledgerHas(const QString &session, const QString &key)
{
    const QJsonObject ledger =
        QJsonDocument::fromJson(fileBytes(session + QStringLiteral("CloudSync/ledger.json"))).object();
    return ledger.contains(key);
}

QByteArray created()
{
    return HostileShare::answer(201, "Created", QByteArray(), QByteArray());
}

// A listing of a category folder whose archive entry says size bytes (none when negative).
QByteArray listingWith(const QString &folder, const QString &id, qint64 metaSize, qint64 size)
{
    auto response = [](const QString &href, const QByteArray &props) {
        return "<D:response><D:href>" + href.toUtf8() + "</D:href><D:propstat><D:prop>" + props +
               "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    };
    auto length = [](qint64 bytes) {
        return "<D:getcontentlength>" + QByteArray::number(bytes) + "</D:getcontentlength>";
    };
    const QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">" +
        response(folder, "<D:resourcetype><D:collection/></D:resourcetype>") +
        response(folder + id + QStringLiteral(".json"), "<D:resourcetype/>" + length(metaSize)) +
        response(folder + id + QStringLiteral(".zip"),
                 "<D:resourcetype/>" + (size >= 0 ? length(size) : QByteArray())) +
        "</D:multistatus>";
    return HostileShare::answer(207, "Multi-Status", "application/xml; charset=utf-8", body);
}
} // namespace

void CloudSyncSizesE2E::initTestCase()
{
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    // A share's silence ends a request after 6 s instead of 60.
    TimeScale::setFactor(0.1);
    QVERIFY(m_dir.isValid());
    // One server for every case, each case in a session folder of its own.
    m_server = std::make_unique<DavServer>(DavServer::Apache);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

void CloudSyncSizesE2E::cleanupTestCase()
{
    m_server.reset();
}

QString CloudSyncSizesE2E::newSession(const QString &where, QString *name)
{
    *name = QStringLiteral("S%1").arg(++m_sessions);
    return selectSession(m_dir.path() + QLatin1Char('/') + where, *name);
}

void CloudSyncSizesE2E::incompleteUploadIsNotSynced_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("when");
    QTest::addColumn<bool>("withContinue");
    // The answer comes after this many bytes of the body (AnswerMidBody).
    QTest::addColumn<qint64>("bodyBytes");
    // The share keeps this many bytes of the archive and answers itself (-1: the front answers 201).
    QTest::addColumn<qint64>("keepPrefix");
    // The share first refuses the streamed archive with 411, so the archive goes with its length.
    QTest::addColumn<bool>("lengthRequired");
    // What the run's text says after "upload of /<session>/Kits/61.zip: ".
    QTest::addColumn<QString>("why");
    const int early = HostileShare::Rule::EarlyAnswer;
    const int midBody = HostileShare::Rule::AnswerMidBody;
    const int whole = HostileShare::Rule::WholeRequest;
    // Whether the answer finds bytes still waiting to leave depends on how fast the front reads.
    const QString notAll = QStringLiteral("(before the upload was complete|does not hold it)");
    const QString before = QStringLiteral("The share answered 201 before the upload was complete");
    const QString kept = QStringLiteral("the share holds 65536 of its [0-9]+ bytes");
    for (const bool tls : {false, true}) {
        const char *scheme = tls ? "https" : "http";
        QTest::addRow("%s: 201 with the 100", scheme)
            << tls << early << true << qint64(0) << qint64(-1) << false << before;
        QTest::addRow("%s: 201 after 1 byte", scheme)
            << tls << midBody << false << qint64(1) << qint64(-1) << false << notAll;
        QTest::addRow("%s: 201 after 64 KiB", scheme)
            << tls << midBody << false << qint64(64 << 10) << qint64(-1) << false << notAll;
        QTest::addRow("%s: all sent, 64 KiB kept", scheme)
            << tls << whole << false << qint64(0) << qint64(64 << 10) << false << kept;
        QTest::addRow("%s: 411, then 201 with the 100", scheme)
            << tls << early << true << qint64(0) << qint64(-1) << true << before;
    }
    QTest::addRow("http: 411, then all sent, 64 KiB kept")
        << false << whole << false << qint64(0) << qint64(64 << 10) << true << kept;
}

// An archive the share did not wholly get is a failed upload: no meta file goes up, the ledger
// does not count it, and the next run against a share that behaves sends it whole.
void CloudSyncSizesE2E::incompleteUploadIsNotSynced()
{
    QFETCH(bool, tls);
    QFETCH(int, when);
    QFETCH(bool, withContinue);
    QFETCH(qint64, bodyBytes);
    QFETCH(qint64, keepPrefix);
    QFETCH(bool, lengthRequired);
    QFETCH(QString, why);
    HostileShare front(m_server->port());
    QString error;
    QVERIFY2(tls ? front.startTls(&error) : front.start(), qPrintable(error));
    QString name;
    const QString session = newSession(QStringLiteral("upload"), &name);
    const QString remote = m_server->shareFolder() + QLatin1Char('/') + name + QStringLiteral("/Kits/");
    const QString zip = QLatin1Char('/') + name + QStringLiteral("/Kits/61\\.zip$");
    if (lengthRequired) {
        HostileShare::Rule refusal;
        refusal.method = QStringLiteral("PUT");
        refusal.path = QRegularExpression(zip);
        refusal.answer = HostileShare::answer(411, "Length Required", "text/plain", "");
        refusal.when = HostileShare::Rule::Header;
        refusal.chunkedOnly = true;
        front.addRule(refusal);
    }
    HostileShare::Rule rule;
    rule.method = QStringLiteral("PUT");
    rule.path = QRegularExpression(zip);
    rule.answer = created();
    rule.when = HostileShare::Rule::When(when);
    rule.withContinue = withContinue;
    rule.bodyBytes = bodyBytes;
    rule.keepPrefix = keepPrefix;
    front.addRule(rule);

    QVariantMap settings = SyncRig::settingsFor(*m_server);
    settings.insert(QStringLiteral("CloudSync/AddressFTP"), front.address());
    settings.insert(QStringLiteral("CloudSync/UseHTTPS"), tls);
    settings.insert(QStringLiteral("CloudSync/CertificateSha256"), front.pin());
    SyncRig rig(settings);
    // Below the upload's high-water mark, so the whole archive is handed to the connection at once.
    rig.store.add(CloudSyncStore::Kits, 0x61, QStringLiteral("kit"), randomBytes(900 << 10, 61), kT0);
    rig.store.add(CloudSyncStore::Kits, 0x62, QStringLiteral("other kit"), "other", kT0);
    QVERIFY(rig.run());
    const QString state = rig.stateString();
    const QRegularExpression expected(
        QStringLiteral("^Sync finished with 1 errors \\(first: Kits 61: upload of /%1/Kits/61\\.zip: .*%2")
            .arg(name, why));
    QVERIFY2(expected.match(state).hasMatch(), qPrintable(state));
    QCOMPARE(front.hits(lengthRequired ? 1 : 0), 1);
    QVERIFY(!QFileInfo::exists(remote + QStringLiteral("61.json")));
    QVERIFY(!ledgerHas(session, QStringLiteral("Kits/61")));
    QVERIFY(ledgerHas(session, QStringLiteral("Kits/62")));
    QVERIFY(QFileInfo::exists(remote + QStringLiteral("62.json")));
    // What the share kept of it: the part let through, or nothing.
    QCOMPARE(QFileInfo(remote + QStringLiteral("61.zip")).size(), qMax<qint64>(keepPrefix, 0));

    // The share behaves again: the archive goes whole, as the staging writes it.
    front.clearRules();
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    QVERIFY(ledgerHas(session, QStringLiteral("Kits/61")));
    QVERIFY(QFileInfo::exists(remote + QStringLiteral("61.json")));
    const QString again = m_dir.path() + QStringLiteral("/again-") + name + QStringLiteral(".zip");
    QVERIFY(compressObject(again, QString(), QStringLiteral("61"), session + QStringLiteral("Kits/61.rec")));
    QCOMPARE(fileBytes(remote + QStringLiteral("61.zip")), fileBytes(again));
}

void CloudSyncSizesE2E::downloadPastItsSizeIsStopped_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("endlessPiece");
    // Not negative: the listing gives the archive this size (else the share's own listing).
    QTest::addColumn<qint64>("listedSize");
    // Empty: the download succeeds.
    QTest::addColumn<QString>("why");
    const QByteArray filler(64 << 10, 'z');
    const QByteArray close = "Connection: close\r\n\r\n";
    const QString past = QStringLiteral("the share sent more than the [0-9]+ bytes it lists for it");
    QTest::newRow("declares 1.5 GB")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1500000000\r\n" + close) << filler << qint64(-1)
        << QStringLiteral("the share announced 1500000000 bytes, more than the [0-9]+ it lists for it");
    QTest::newRow("chunked without end")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + close)
        << QByteArray("10000\r\n" + filler + "\r\n") << qint64(-1) << past;
    QTest::newRow("no length, no end")
        << QByteArray("HTTP/1.1 200 OK\r\n" + close) << filler << qint64(-1) << past;
    // The share's own archive, three times what its listing says.
    QTest::newRow("listing understates the archive")
        << QByteArray() << QByteArray() << qint64(1 << 20)
        << QStringLiteral("the share announced [0-9]+ bytes, more than the 1048576 it lists for it");
    // No size listed: the archive comes all the same.
    QTest::newRow("no size listed") << QByteArray() << QByteArray() << qint64(-2) << QString();
}

// A download that runs past the size the share lists for the archive is stopped there and fails
// its object; nothing of it stays in the incoming folder, and the next run fetches it whole.
void CloudSyncSizesE2E::downloadPastItsSizeIsStopped()
{
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, endlessPiece);
    QFETCH(qint64, listedSize);
    QFETCH(QString, why);
    HostileShare front(m_server->port());
    QVERIFY(front.start());
    QVariantMap settings = SyncRig::settingsFor(*m_server);
    settings.insert(QStringLiteral("CloudSync/AddressFTP"), front.address());
    QString name;
    const QString a = newSession(QStringLiteral("download/A"), &name);
    SyncRig rig(settings);
    rig.store.add(CloudSyncStore::Kits, 0x61, QStringLiteral("kit"), randomBytes(3 << 20, 61), kT0);
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    const QString remote = m_server->shareFolder() + QLatin1Char('/') + name + QStringLiteral("/Kits/");
    const qint64 archiveSize = QFileInfo(remote + QStringLiteral("61.zip")).size();
    QVERIFY(archiveSize > 3 * (1 << 20));

    // Another host of the same session, without the kit.
    const QString b = selectSession(m_dir.path() + QStringLiteral("/download/B"), name);
    rig.store.reloadAll();
    if (!answer.isEmpty()) {
        HostileShare::Rule rule;
        rule.method = QStringLiteral("GET");
        rule.path = QRegularExpression(QLatin1Char('/') + name + QStringLiteral("/Kits/61\\.zip$"));
        rule.answer = answer;
        rule.endlessPiece = endlessPiece;
        front.addRule(rule);
    } else {
        const QString folder = QStringLiteral("/remote.php/webdav/") + name + QStringLiteral("/Kits/");
        front.addRule(
            QStringLiteral("PROPFIND"), QStringLiteral("%1$").arg(QRegularExpression::escape(folder)),
            listingWith(folder, QStringLiteral("61"), QFileInfo(remote + QStringLiteral("61.json")).size(),
                        listedSize == -2 ? -1 : listedSize),
            1);
    }
    QVERIFY(rig.run());
    QCOMPARE(front.hits(0), 1);
    const QString state = rig.stateString();
    if (why.isEmpty()) {
        QCOMPARE(state, QStringLiteral("Cloud idle"));
        QCOMPARE(fileBytes(b + QStringLiteral("Kits/61.rec")), fileBytes(a + QStringLiteral("Kits/61.rec")));
        return;
    }
    const QRegularExpression expected(
        QStringLiteral("^Sync finished with 1 errors \\(first: Kits 61: download of /%1/Kits/61\\.zip: %2")
            .arg(name, why));
    QVERIFY2(expected.match(state).hasMatch(), qPrintable(state));
    // Stopped near the listed size, not by the front's own limit.
    QVERIFY2(front.endlessBytes(0) < archiveSize + (64 << 20),
             qPrintable(QString::number(front.endlessBytes(0))));
    QVERIFY(!QFileInfo::exists(b + QStringLiteral("Kits/61.rec")));
    QVERIFY(!ledgerHas(b, QStringLiteral("Kits/61")));
    QCOMPARE(snapshot(b + QStringLiteral("CloudSync/Incoming")), (QMap<QString, QByteArray>()));

    front.clearRules();
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    QCOMPARE(fileBytes(b + QStringLiteral("Kits/61.rec")), fileBytes(a + QStringLiteral("Kits/61.rec")));
    QVERIFY(ledgerHas(b, QStringLiteral("Kits/61")));
}

KORVAN_TEST_MAIN(CloudSyncSizesE2E)
#include "e2e_cloudsyncsizes.moc"
