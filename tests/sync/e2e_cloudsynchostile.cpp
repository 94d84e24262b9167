#include "hostileshare.h"
#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"
#include "zipstaging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <mutex>

// The synchronisation against a real share (Apache mod_dav, lighttpd) behind a
// front that answers chosen requests as a broken or hostile server would.
class CloudSyncHostileE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void unreadableRemoteSideKeepsBothSides_data();
    void unreadableRemoteSideKeepsBothSides();
    void refusedUploadIsNotSynced_data();
    void refusedUploadIsNotSynced();
    void loginRefusedUploadEndsTheRun();
    void tricklingShareEndsTheRun();
    void refusedStreamingFallsBackToLength_data();
    void refusedStreamingFallsBackToLength();
    void endlessAnswersEndTheRun_data();
    void endlessAnswersEndTheRun();
    void hrefOutsideTheShareIsNoFolder();
    void leftoversOfAnInterruptedRunAreCleared();
    void conflictCopyNotFetchedKeepsTheShare();

private:
    // The program's server of one kind, emptied for the case, behind a front of the case's own.
    struct Share
    {
        DavServer *server = nullptr;
        std::unique_ptr<HostileShare> front;
        QVariantMap settings() const
        {
            QVariantMap map = SyncRig::settingsFor(*server);
            map.insert(QStringLiteral("CloudSync/AddressFTP"), front->address());
            return map;
        }
        QString folder(const QString &session) const
        {
            return server->shareFolder() + QLatin1Char('/') + session + QLatin1Char('/');
        }
    };
    // The server of that kind (started at its first use, then one for every case) with an empty
    // share, and a new front; false (test failed) when it cannot.
    bool open(DavServer::Kind kind, Share &share);
    static bool ledgerHas(const QString &session, const QString &key);
    // PUTs into folder among the requests from the index "from" on.
    static int puts(const HostileShare &front, const QString &folder, int from);
    QTemporaryDir m_dir;
    DavServers m_servers;
    // Per server kind: session S's folder on the share as the run that put the newer kit there
    // left it.
    QMap<int, QString> m_newerKit;
};

namespace {
const QString kRoot = QStringLiteral("/remote.php/webdav");
constexpr qint64 kT0 = 1750000000;

QByteArray multistatusOf(const QByteArray &inside)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">" + inside +
           "</D:multistatus>";
}

QByteArray folderResponse(const QString &href)
{
    return "<D:response><D:href>" + href.toUtf8() +
           "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
           "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
}

QByteArray listing(const QByteArray &body, const QByteArray &type = "application/xml; charset=utf-8")
{
    return HostileShare::answer(207, "Multi-Status", type, body);
}

// Where a case waits for a share that never answers: the bound on a request that moves no byte,
// instead of the 6 s every other case gets (long enough that a loaded sanitizer build relaying the
// 40 MB listing is not taken for a silent share).
int silenceMs()
{
    return korvanTestTimeout(1500);
}

QString silenceText()
{
    return QStringLiteral("no byte moved for %1 s").arg(silenceMs() / 1000.0, 0, 'g', 3);
}

bool copyFolder(const QString &from, const QString &to)
{
    QString error;
    if (!runTool(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}, &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

QByteArray randomBytes(int size, quint32 seed)
{
    QVector<quint32> words((size + 3) / 4);
    QRandomGenerator(seed).fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), size);
}

// The warnings of every thread that contain a text, while it lives.
class WarningCatcher
{
public:
    explicit WarningCatcher(const QString &text)
    {
        std::lock_guard<std::mutex> locker(s_lock);
        s_text = text;
        s_seen = 0;
        s_previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher()
    {
        std::lock_guard<std::mutex> locker(s_lock);
        qInstallMessageHandler(s_previous);
    }
    int seen() const
    {
        std::lock_guard<std::mutex> locker(s_lock);
        return s_seen;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            std::lock_guard<std::mutex> locker(s_lock);
            if (type == QtWarningMsg && message.contains(s_text))
                ++s_seen;
            previous = s_previous;
        }
        previous(type, context, message);
    }
    // A standard mutex, which the thread sanitizer sees (it does not see into Qt's).
    static inline std::mutex s_lock;
    static inline QString s_text;
    static inline int s_seen = 0;
    static inline QtMessageHandler s_previous = nullptr;
};
} // namespace

void CloudSyncHostileE2E::initTestCase()
{
    // A share's silence ends a request after 6 s instead of 60 (the cases that wait for it set
    // their own bound).
    TimeScale::setFactor(0.1);
    QVERIFY(m_dir.isValid());
}

void CloudSyncHostileE2E::cleanupTestCase()
{
    m_servers.stop();
}

bool CloudSyncHostileE2E::open(DavServer::Kind kind, Share &share)
{
    QString error;
    share.server = m_servers.get(kind, &error);
    if (!share.server) {
        qWarning() << error;
        return false;
    }
    share.front = std::make_unique<HostileShare>(share.server->port());
    return share.front->start();
}

bool CloudSyncHostileE2E::ledgerHas(const QString &session, const QString &key)
{
    const QJsonObject ledger =
        QJsonDocument::fromJson(fileBytes(session + QStringLiteral("CloudSync/ledger.json"))).object();
    return ledger.contains(key);
}

int CloudSyncHostileE2E::puts(const HostileShare &front, const QString &folder, int from)
{
    int count = 0;
    for (const QString &request : front.requests().mid(from))
        count += request.startsWith(QLatin1String("PUT ")) && request.contains(folder) ? 1 : 0;
    return count;
}

void CloudSyncHostileE2E::unreadableRemoteSideKeepsBothSides_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("why");
    const QString listed = QStringLiteral("/S/Kits/$");
    const QString meta = QStringLiteral("/S/Kits/51\\.json$");
    const QByteArray cut = multistatusOf(folderResponse(kRoot + QStringLiteral("/S/Kits/"))).left(120);
    const int levels = 30000;
    const QByteArray deep =
        multistatusOf(QByteArray("<D:x>").repeated(levels) + QByteArray("</D:x>").repeated(levels));
    const QByteArray huge = multistatusOf(QByteArray(40 * 1024 * 1024, ' '));
    for (DavServer::Kind kind : {DavServer::Apache, DavServer::Lighttpd}) {
        const char *server = kind == DavServer::Apache ? "apache" : "lighttpd";
        const int k = int(kind);
        QTest::addRow("%s: listing 207 with html", server)
            << k << "PROPFIND" << listed << listing("<html><body>Log in</body></html>", "text/html")
            << QStringLiteral("is no XML");
        QTest::addRow("%s: listing cut", server)
            << k << "PROPFIND" << listed << listing(cut) << QStringLiteral("cannot be read");
        QTest::addRow("%s: listing 200 empty", server)
            << k << "PROPFIND" << listed << HostileShare::answer(200, "OK", "text/xml", QByteArray())
            << QStringLiteral("cannot be read");
        QTest::addRow("%s: listing nested deep", server)
            << k << "PROPFIND" << listed << listing(deep) << QStringLiteral("nested more than");
        QTest::addRow("%s: listing huge", server)
            << k << "PROPFIND" << listed << listing(huge) << QStringLiteral("larger than");
        QTest::addRow("%s: meta file 500", server)
            << k << "GET" << meta << HostileShare::answer(500, "Internal Server Error", "text/plain", "no")
            << QStringLiteral("51.json could not be read (HTTP 500)");
        QTest::addRow("%s: meta file cut short", server)
            << k << "GET" << meta
            << HostileShare::answer(200, "OK", "application/json", "{\"Id\": \"51\", \"LocalChangeTi")
            << QStringLiteral("51.json could not be read");
        QTest::addRow("%s: meta file no JSON", server)
            << k << "GET" << meta << HostileShare::answer(200, "OK", "text/html", "<html>Log in</html>")
            << QStringLiteral("51.json could not be read");
        QTest::addRow("%s: meta file of another object", server)
            << k << "GET" << meta
            << HostileShare::answer(200, "OK", "application/json",
                                    "{\"Id\": \"5100\", \"LocalChangeTime\": \"1\", \"State\": \"0\"}")
            << QStringLiteral("51.json could not be read");
        QTest::addRow("%s: meta file redirected", server)
            << k << "GET" << meta << HostileShare::redirect(302, "http://127.0.0.1:1/51.json")
            << QStringLiteral("51.json could not be read (HTTP 302)");
    }
    // Meta files whose fields are missing or of another shape than every host writes (all four
    // strings, the time and the state decimal, the state a byte): read as 0 they would decide wrongly.
    const auto shaped = [](const QByteArray &fields) {
        return HostileShare::answer(200, "OK", "application/json", "{" + fields + "}");
    };
    const QByteArray id = R"("Id": "51", )";
    const QByteArray label = R"("Label": "K-new", )";
    const QByteArray time = R"("LocalChangeTime": "1750000100", )";
    const QByteArray state = R"("State": "0")";
    const int apache = int(DavServer::Apache);
    const struct
    {
        const char *name;
        QByteArray fields;
        const char *why;
    } shapes[] = {
        {"change time a JSON number", id + label + R"("LocalChangeTime": 1750000100, )" + state,
         R"("LocalChangeTime")"},
        {"change time missing", id + label + state, R"("LocalChangeTime")"},
        {"change time a word", id + label + R"("LocalChangeTime": "soon", )" + state, R"("LocalChangeTime")"},
        {"change time negative", id + label + R"("LocalChangeTime": "-5", )" + state, R"("LocalChangeTime")"},
        {"change time beyond 64 bits", id + label + R"("LocalChangeTime": "99999999999999999999", )" + state,
         R"("LocalChangeTime")"},
        {"state 300", id + label + time + R"("State": "300")", R"("State")"},
        {"state a JSON number", id + label + time + R"("State": 0)", R"("State")"},
        {"state missing", id + label + R"("LocalChangeTime": "1750000100")", R"("State")"},
        {"id a JSON number", R"("Id": 81, )" + label + time + state, R"("Id")"},
        {"label missing", id + time + state, R"("Label")"},
        {"label a JSON number", id + R"("Label": 5, )" + time + state, R"("Label")"},
    };
    for (const auto &shape : shapes) {
        QTest::addRow("apache: meta file with %s", shape.name)
            << apache << "GET" << meta << shaped(shape.fields) << QString::fromLatin1(shape.why);
    }
}

// The share holds a newer kit than the session: a listing or meta file that
// cannot be read must not make the session's older copy go over it.
void CloudSyncHostileE2E::unreadableRemoteSideKeepsBothSides()
{
    QFETCH(int, kind);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, answer);
    QFETCH(QString, why);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Kind(kind));
    Share share;
    QVERIFY(open(DavServer::Kind(kind), share));
    const QString shareS = share.server->shareFolder() + QStringLiteral("/S");
    if (!m_newerKit.contains(kind)) {
        // Host A puts the newer kit on the share once per server; every case starts from a copy
        // of what its run left there.
        const QString server = QString::number(kind);
        selectSession(m_dir.path() + QStringLiteral("/unreadable/A ") + server, QStringLiteral("S"));
        SyncRig rigA(share.settings());
        rigA.store.add(CloudSyncStore::Kits, 0x51, QStringLiteral("K-new"), "newer", kT0 + 100);
        QVERIFY(rigA.run());
        QCOMPARE(rigA.stateString(), QStringLiteral("Cloud idle"));
        const QString kept = m_dir.path() + QStringLiteral("/newer kit ") + server;
        QVERIFY(copyFolder(shareS, kept));
        QVERIFY(share.server->clearShare());
        m_newerKit.insert(kind, kept);
    }
    QVERIFY(copyFolder(m_newerKit.value(kind), shareS));

    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(':'), QLatin1Char('_'));
    const QString b =
        selectSession(m_dir.path() + QStringLiteral("/unreadable/B ") + tag, QStringLiteral("S"));
    SyncRig rig(share.settings());
    rig.store.add(CloudSyncStore::Kits, 0x51, QStringLiteral("K-old"), "older", kT0);
    rig.store.add(CloudSyncStore::Devices, 0x52, QStringLiteral("device"), "device", kT0);
    const QMap<QString, QByteArray> shareKits =
        snapshot(share.folder(QStringLiteral("S")) + QStringLiteral("Kits"));
    const QByteArray localKit = fileBytes(b + QStringLiteral("Kits/51.rec"));
    QCOMPARE(shareKits.size(), 2);
    share.front->addRule(method, path, answer);
    const int before = share.front->requests().size();

    QVERIFY(rig.run(60000));
    const QString state = rig.stateString();
    QVERIFY2(state.startsWith(QLatin1String("Sync failed: Kits: ")) && state.contains(why),
             qPrintable(state));
    QCOMPARE(puts(*share.front, QStringLiteral("/Kits/"), before), 0);
    QCOMPARE(snapshot(share.folder(QStringLiteral("S")) + QStringLiteral("Kits")), shareKits);
    QCOMPARE(fileBytes(b + QStringLiteral("Kits/51.rec")), localKit);
    QVERIFY(!ledgerHas(b, QStringLiteral("Kits/51")));
    // The other categories went on.
    QVERIFY(QFileInfo::exists(share.folder(QStringLiteral("S")) + QStringLiteral("Devices/52.json")));
}

void CloudSyncHostileE2E::refusedUploadIsNotSynced_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("when");
    // PUTs the rule meets, at least: a connection closed without an answer is taken for a share that
    // takes no streamed upload, so the archive goes once more with its length (and the network layer
    // may send that one a second time itself when the connection closes again).
    QTest::addColumn<int>("hits");
    // What the run's text says of the failure, after "upload of ".
    QTest::addColumn<QString>("why");
    // Not empty: the share first refuses the streamed (chunked) archive with this answer to its header.
    QTest::addColumn<QByteArray>("streamingRefusal");
    const QString zip = QStringLiteral("/S/Kits/61\\.zip$");
    const QString json = QStringLiteral("/S/Kits/61\\.json$");
    const int whole = HostileShare::Rule::WholeRequest;
    const int midBody = HostileShare::Rule::MidBody;
    const int early = HostileShare::Rule::EarlyAnswer;
    const QString zipPath = QStringLiteral("/S/Kits/61.zip: ");
    const QString jsonPath = QStringLiteral("/S/Kits/61.json: ");
    const QByteArray none;
    QTest::newRow("archive redirected") << zip << HostileShare::redirect(302, "http://127.0.0.1:1/61.zip")
                                        << whole << 1 << zipPath + QStringLiteral("HTTP 302 Moved") << none;
    QTest::newRow("archive redirected permanently")
        << zip << HostileShare::redirect(308, "/elsewhere/61.zip") << whole << 1
        << zipPath + QStringLiteral("HTTP 308 Moved") << none;
    QTest::newRow("archive refused") << zip
                                     << HostileShare::answer(507, "Insufficient Storage", "text/plain",
                                                             "full")
                                     << whole << 1
                                     << zipPath + QStringLiteral("HTTP 507 Insufficient Storage") << none;
    QTest::newRow("archive cut mid-body") << zip << QByteArray("close") << midBody << 2 << zipPath << none;
    QTest::newRow("archive stalled mid-body")
        << zip << QByteArray() << midBody << 1 << zipPath + silenceText() << none;
    // Stored or not, an answer before the whole archive was sent does not say the archive is there.
    QTest::newRow("archive taken before it was sent")
        << zip << HostileShare::answer(201, "Created", QByteArray(), QByteArray()) << early << 1
        << zipPath + QStringLiteral("The share answered 201 before the upload was complete") << none;
    QTest::newRow("meta file redirected")
        << json << HostileShare::redirect(307, "http://127.0.0.1:1/61.json") << whole << 1
        << jsonPath + QStringLiteral("HTTP 307 Moved") << none;
    QTest::newRow("meta file refused")
        << json << HostileShare::answer(403, "Forbidden", "text/plain", "no") << whole << 1
        << jsonPath + QStringLiteral("HTTP 403 Forbidden") << none;
    // The plain upload that follows a refused streamed one is held to the same rule.
    QTest::newRow("streaming refused, then the plain upload is answered 201 early")
        << zip << HostileShare::answer(201, "Created", QByteArray(), QByteArray()) << early << 1
        << zipPath + QStringLiteral("The share answered 201 before the upload was complete")
        << HostileShare::answer(411, "Length Required", "text/plain", "");
}

// An upload counts only when the share took it.
void CloudSyncHostileE2E::refusedUploadIsNotSynced()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, answer);
    QFETCH(int, when);
    QFETCH(int, hits);
    QFETCH(QString, why);
    QFETCH(QByteArray, streamingRefusal);
    const int mayResend = QByteArray(QTest::currentDataTag()).contains("cut") ? 1 : 0;
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    Share share;
    QVERIFY(open(DavServer::Apache, share));
    const QString session = selectSession(
        m_dir.path() + QStringLiteral("/refused/") + QTest::currentDataTag(), QStringLiteral("S"));
    SyncRig rig(share.settings());
    // A share that goes silent is waited out.
    if (answer.isEmpty())
        rig.setTransferTimeoutMs(silenceMs());
    // Large enough that the cut and the stall come in the middle of the archive.
    rig.store.add(CloudSyncStore::Kits, 0x61, QStringLiteral("kit"), randomBytes(3 << 20, 61), kT0);
    rig.store.add(CloudSyncStore::Kits, 0x62, QStringLiteral("other kit"), "other", kT0);
    HostileShare::Rule rule;
    rule.method = QStringLiteral("PUT");
    rule.path = QRegularExpression(path);
    rule.answer = answer;
    rule.when = HostileShare::Rule::When(when);
    rule.bodyBytes = 1 << 20;
    share.front->addRule(rule);
    if (!streamingRefusal.isEmpty()) {
        HostileShare::Rule refusal;
        refusal.method = QStringLiteral("PUT");
        refusal.path = QRegularExpression(path);
        refusal.answer = streamingRefusal;
        refusal.when = HostileShare::Rule::Header;
        refusal.chunkedOnly = true;
        share.front->addRule(refusal);
    }
    const WarningCatcher fallback(QStringLiteral("refused the streamed upload"));
    QVERIFY(rig.run());
    if (!streamingRefusal.isEmpty())
        QCOMPARE(fallback.seen(), 1);
    // The text names the request that failed and why.
    const QString state = rig.stateString();
    const QString expected = QStringLiteral("Sync finished with 1 errors (first: Kits 61: upload of ") + why;
    QVERIFY2(state.startsWith(expected) && state.endsWith(QLatin1Char(')')) &&
                 !state.contains(QLatin1String("  ")),
             qPrintable(state));
    QVERIFY2(share.front->hits(0) >= hits && share.front->hits(0) <= hits + mayResend,
             qPrintable(QString::number(share.front->hits(0))));
    QVERIFY(!QFileInfo::exists(share.folder(QStringLiteral("S")) + QStringLiteral("Kits/61.json")));
    QVERIFY(!ledgerHas(session, QStringLiteral("Kits/61")));
    QVERIFY(ledgerHas(session, QStringLiteral("Kits/62")));
    QVERIFY(QFileInfo::exists(share.folder(QStringLiteral("S")) + QStringLiteral("Kits/62.json")));
}

// Credentials the share refuses for an upload (though it let the listings pass) are a failed login:
// the archive is not sent again in another way, and the run stops on it.
void CloudSyncHostileE2E::loginRefusedUploadEndsTheRun()
{
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    Share share;
    QVERIFY(open(DavServer::Apache, share));
    const QString session =
        selectSession(m_dir.path() + QStringLiteral("/login refused"), QStringLiteral("S"));
    SyncRig rig(share.settings());
    rig.store.add(CloudSyncStore::Kits, 0x81, QStringLiteral("kit"), randomBytes(1 << 20, 81), kT0);
    rig.store.add(CloudSyncStore::Kits, 0x82, QStringLiteral("other kit"), "other", kT0);
    share.front->addRule(QStringLiteral("PUT"), QStringLiteral("\\.zip$"),
                         HostileShare::answer(401, "Unauthorized", "text/html", "<html>no</html>",
                                              "WWW-Authenticate: Basic realm=\"share\"\r\n"));
    const WarningCatcher fallback(QStringLiteral("refused the streamed upload"));
    QVERIFY(rig.run());
    QCOMPARE(rig.worker()->state(), int(CloudSyncWorker::CLOUD_CREDENTIALS_WRONG));
    QCOMPARE(rig.stateString(), QStringLiteral("Error: Failed to log in, wrong credentials?"));
    QCOMPARE(share.front->hits(0), 1);
    QCOMPARE(fallback.seen(), 0);
    QVERIFY(!ledgerHas(session, QStringLiteral("Kits/81")));
    QVERIFY(!ledgerHas(session, QStringLiteral("Kits/82")));
}

// A share that answers a byte at a time moves, so no byte is ever missed for long: the transfer
// still ends once it falls below the floor rate, and the run says why.
void CloudSyncHostileE2E::tricklingShareEndsTheRun()
{
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    // Silence ends a request after 1.2 s, and the floor applies after 6 s.
    TimeScale::setFactor(0.02);
    const auto restore = qScopeGuard([]() { TimeScale::setFactor(0.1); });
    Share share;
    QVERIFY(open(DavServer::Apache, share));
    const QString session = selectSession(m_dir.path() + QStringLiteral("/trickle"), QStringLiteral("S"));
    SyncRig rig(share.settings());
    rig.store.add(CloudSyncStore::Kits, 0x91, QStringLiteral("kit"), "kit", kT0);
    HostileShare::Rule rule;
    rule.method = QStringLiteral("PUT");
    rule.path = QRegularExpression(QStringLiteral("/S/Kits/91\\.zip$"));
    // Ten bytes a second of an answer that would take hours.
    rule.answer = HostileShare::answer(201, "Created", "text/plain", QByteArray(100000, 'x'));
    rule.trickleBytesPerSecond = 10;
    share.front->addRule(rule);
    QVERIFY(rig.run(korvanTestTimeout(60000)));
    const QString state = rig.stateString();
    QVERIFY2(state.startsWith(QLatin1String("Sync finished with 1 errors (first: Kits 91: upload of "
                                            "/S/Kits/91.zip: slower than ")),
             qPrintable(state));
    QCOMPARE(share.front->hits(0), 1);
    QVERIFY(!ledgerHas(session, QStringLiteral("Kits/91")));
}

void CloudSyncHostileE2E::refusedStreamingFallsBackToLength_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray close = "close";
    for (const int kind : {int(DavServer::Apache), int(DavServer::Lighttpd)}) {
        const char *server = kind == DavServer::Apache ? "apache" : "lighttpd";
        QTest::addRow("%s: 411", server)
            << kind << HostileShare::answer(411, "Length Required", "text/plain", "");
        QTest::addRow("%s: 501", server)
            << kind << HostileShare::answer(501, "Not Implemented", "text/plain", "");
        QTest::addRow("%s: 505", server)
            << kind << HostileShare::answer(505, "HTTP Version Not Supported", "text/plain", "");
        QTest::addRow("%s: closed unanswered", server) << kind << close;
    }
}

// A share that takes no chunked body gets the staged archive with its length, and the run completes.
void CloudSyncHostileE2E::refusedStreamingFallsBackToLength()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, answer);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Kind(kind));
    Share share;
    QVERIFY(open(DavServer::Kind(kind), share));
    const QString session = selectSession(
        m_dir.path() + QStringLiteral("/fallback/") + QTest::currentDataTag(), QStringLiteral("S"));
    SyncRig rig(share.settings());
    rig.store.add(CloudSyncStore::Kits, 0x71, QStringLiteral("kit"), randomBytes(1 << 20, 71), kT0);
    rig.store.add(CloudSyncStore::Kits, 0x72, QStringLiteral("other kit"), "other", kT0);
    HostileShare::Rule rule;
    rule.method = QStringLiteral("PUT");
    rule.path = QRegularExpression(QStringLiteral("\\.zip$"));
    rule.chunkedOnly = true;
    if (answer == "close") {
        rule.when = HostileShare::Rule::MidBody;
        rule.answer = answer;
    } else {
        rule.when = HostileShare::Rule::Header;
        rule.answer = answer;
    }
    share.front->addRule(rule);
    const WarningCatcher fallback(QStringLiteral("refused the streamed upload"));
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    // Refused once, then every archive of the run went with its length.
    QCOMPARE(share.front->hits(0), 1);
    QCOMPARE(fallback.seen(), 1);
    for (const QString &id : {QStringLiteral("71"), QStringLiteral("72")}) {
        QVERIFY(ledgerHas(session, QStringLiteral("Kits/") + id));
        const QString stored = share.folder(QStringLiteral("S")) + QStringLiteral("Kits/") + id;
        QVERIFY(QFileInfo::exists(stored + QStringLiteral(".json")));
        // The archive as the staging writes it, byte for byte.
        const QString again = m_dir.path() + QStringLiteral("/again-") + id + QStringLiteral(".zip");
        QVERIFY(compressObject(again, QString(), id,
                               session + QStringLiteral("Kits/") + id + QStringLiteral(".rec")));
        QCOMPARE(fileBytes(stored + QStringLiteral(".zip")), fileBytes(again));
    }
}

void CloudSyncHostileE2E::endlessAnswersEndTheRun_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("why");
    const QString root = QStringLiteral("^/remote.php/webdav/$");
    const QString kits = QStringLiteral("/S/Kits/$");
    QTest::newRow("root listing redirected")
        << "PROPFIND" << root << HostileShare::redirect(301, "http://127.0.0.1:1/")
        << QStringLiteral("redirect");
    QTest::newRow("category listing redirected")
        << "PROPFIND" << kits << HostileShare::redirect(302, "/login") << QStringLiteral("redirect");
    QTest::newRow("folder creation redirected")
        << "MKCOL" << QStringLiteral("/S/Kits$") << HostileShare::redirect(302, "/login")
        << QStringLiteral("did not create the folder");
    QTest::newRow("folder created, never listed")
        << "MKCOL" << QStringLiteral("/S/Kits$")
        << HostileShare::answer(201, "Created", QByteArray(), QByteArray())
        << QStringLiteral("does not keep the folder");
    QTest::newRow("root listing refused")
        << "PROPFIND" << root << HostileShare::answer(500, "Internal Server Error", "text/plain", "down")
        << QStringLiteral(
               "Sync failed: the share answered the listing of / with HTTP 500 Internal Server Error");
    QTest::newRow("category listing refused")
        << "PROPFIND" << kits << HostileShare::answer(503, "Service Unavailable", "text/plain", "busy")
        << QStringLiteral(
               "Sync failed: Kits: the share answered the listing of /S/Kits/ with HTTP 503 Service "
               "Unavailable");
    QTest::newRow("root listing never answers")
        << "PROPFIND" << root << QByteArray() << QStringLiteral("in time (%1)").arg(silenceText());
    QTest::newRow("category listing never answers")
        << "PROPFIND" << kits << QByteArray() << QStringLiteral("in time");
}

// Whatever the share answers, a run ends after a few attempts and says why.
void CloudSyncHostileE2E::endlessAnswersEndTheRun()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, answer);
    QFETCH(QString, why);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    Share share;
    QVERIFY(open(DavServer::Apache, share));
    selectSession(m_dir.path() + QStringLiteral("/endless/") + QTest::currentDataTag(), QStringLiteral("S"));
    SyncRig rig(share.settings());
    // A share that goes silent is waited out, at each attempt.
    if (answer.isEmpty())
        rig.setTransferTimeoutMs(silenceMs());
    rig.store.add(CloudSyncStore::Kits, 0x71, QStringLiteral("kit"), "kit", kT0);
    share.front->addRule(method, path, answer);
    QVERIFY(rig.run(60000));
    const QString state = rig.stateString();
    QVERIFY2(state.startsWith(QLatin1String("Sync failed")) && state.contains(why) &&
                 !state.contains(QLatin1String("  ")),
             qPrintable(state));
    QVERIFY2(share.front->hits(0) >= 1 && share.front->hits(0) <= CloudSyncWorker::kMaxFolderAttempts,
             qPrintable(share.front->requests().join(QLatin1Char('\n'))));
    QVERIFY2(share.front->requests().size() < 40,
             qPrintable(share.front->requests().join(QLatin1Char('\n'))));
    // Ended for good: nothing goes on after the run.
    const int requests = share.front->requests().size();
    Barrier::drain(&rig.thread);
    QCOMPARE(share.front->requests().size(), requests);
}

// An href outside the share's root is no folder of it.
void CloudSyncHostileE2E::hrefOutsideTheShareIsNoFolder()
{
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    Share share;
    QVERIFY(open(DavServer::Apache, share));
    const QString name = QStringLiteral("outside");
    selectSession(m_dir.path() + QStringLiteral("/outside"), name);
    SyncRig rig(share.settings());
    rig.store.add(CloudSyncStore::Kits, 0x81, QStringLiteral("kit"), "kit", kT0);
    // The first listing of the root names a folder "/outside/" beside the share.
    share.front->addRule(QStringLiteral("PROPFIND"), QStringLiteral("^/remote.php/webdav/$"),
                         listing(multistatusOf(folderResponse(kRoot + QLatin1Char('/')) +
                                               folderResponse(QStringLiteral("/outside/")))),
                         1);
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    QCOMPARE(share.front->hits(0), 1);
    QVERIFY(QFileInfo::exists(share.folder(name) + QStringLiteral("Kits/81.json")));
}

// A run stopped while unpacking leaves copies in the work folder; the next run clears them, and
// reports the copy it keeps.
void CloudSyncHostileE2E::leftoversOfAnInterruptedRunAreCleared()
{
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Lighttpd);
    Share share;
    QVERIFY(open(DavServer::Lighttpd, share));
    const QString session = selectSession(m_dir.path() + QStringLiteral("/leftovers"), QStringLiteral("S"));
    const QString work = session + QStringLiteral("CloudSync/Work/");
    QVERIFY(writeFile(work + QStringLiteral("unpacked-a1B2c3/91/track.kqt"), QByteArray(5000, 't')));
    QVERIFY(writeFile(work + QStringLiteral("replaced-x9Y8z7/91.kqm"), "old copy"));
    QVERIFY(writeFile(work + QStringLiteral("unzip-Q1w2E3"), "partial entry"));
    // A link among the leftovers goes, not what it points to.
    QVERIFY(writeFile(m_dir.path() + QStringLiteral("/outsider/keep.txt"), "keep"));
    QVERIFY(QFile::link(m_dir.path() + QStringLiteral("/outsider"), work + QStringLiteral("unpacked-link")));
    SyncRig rig(share.settings());
    rig.store.add(CloudSyncStore::Kits, 0x91, QStringLiteral("kit"), "kit", kT0);
    QVERIFY(rig.run());
    QVERIFY2(rig.stateString().contains(QLatin1String(", 1 conflicts")), qPrintable(rig.stateString()));
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
             QStringList());
    QCOMPARE(fileBytes(m_dir.path() + QStringLiteral("/outsider/keep.txt")), QByteArray("keep"));
    // A replaced copy that does not say where it belongs is kept, not removed.
    QCOMPARE(fileBytes(session + QStringLiteral("CloudSync/Conflicts/replaced-x9Y8z7/91.kqm")),
             QByteArray("old copy"));
}

// Both sides changed a kit and the session's change is later: the share's copy
// is fetched first and kept. When that fetch fails, nothing is uploaded.
void CloudSyncHostileE2E::conflictCopyNotFetchedKeepsTheShare()
{
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    Share share;
    QVERIFY(open(DavServer::Apache, share));
    const QString name = QStringLiteral("S");
    selectSession(m_dir.path() + QStringLiteral("/conflictA"), name);
    SyncRig rig(share.settings());
    rig.store.add(CloudSyncStore::Kits, 0x4242, QStringLiteral("kit"), "first", kT0);
    QVERIFY(rig.run());
    const QString b = selectSession(m_dir.path() + QStringLiteral("/conflictB"), name);
    rig.store.reloadAll();
    QVERIFY(rig.run());
    selectSession(m_dir.path() + QStringLiteral("/conflictA"), name);
    rig.store.reloadAll();
    QVERIFY(rig.store.editKit("A at +100", kT0 + 100));
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));

    selectSession(m_dir.path() + QStringLiteral("/conflictB"), name);
    rig.store.reloadAll();
    QVERIFY(rig.store.editKit("B at +200", kT0 + 200));
    const QByteArray fromB = fileBytes(b + QStringLiteral("Kits/4242.rec"));
    const QMap<QString, QByteArray> shareKits = snapshot(share.folder(name) + QStringLiteral("Kits"));
    share.front->addRule(QStringLiteral("GET"), QStringLiteral("/S/Kits/4242\\.zip$"),
                         HostileShare::answer(500, "Internal Server Error", "text/plain", "disk gone"));
    const int before = share.front->requests().size();
    QVERIFY(rig.run());
    QVERIFY2(rig.stateString().startsWith(QLatin1String("Sync finished with 1 errors")),
             qPrintable(rig.stateString()));
    QCOMPARE(share.front->hits(0), 1);
    QCOMPARE(puts(*share.front, QStringLiteral("/Kits/"), before), 0);
    QCOMPARE(snapshot(share.folder(name) + QStringLiteral("Kits")), shareKits);
    QCOMPARE(fileBytes(b + QStringLiteral("Kits/4242.rec")), fromB);
}

KORVAN_TEST_MAIN(CloudSyncHostileE2E)
#include "e2e_cloudsynchostile.moc"
