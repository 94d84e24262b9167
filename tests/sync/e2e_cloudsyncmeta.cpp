#include "filesystemfaults.h"
#include "hostileshare.h"
#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// Which files of the share count as an object's meta file, what the ledger
// of earlier runs tells when a listing leaves an object out, and a ledger
// that cannot be written.
class CloudSyncMetaE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void strayFilesAreNoMetaFiles_data();
    void strayFilesAreNoMetaFiles();
    void objectLeftOutOfTheListing_data();
    void objectLeftOutOfTheListing();
    void ledgerNotWrittenFailsTheRun_data();
    void ledgerNotWrittenFailsTheRun();

private:
    QTemporaryDir m_dir;
    DavServers m_servers;
};

namespace {
constexpr qint64 kT0 = 1750000000;

QByteArray metaFile(quint64 id, qint64 changeTime)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("Id"), idToHexString(id)},
                                     {QStringLiteral("LocalChangeTime"), QString::number(changeTime)},
                                     {QStringLiteral("Label"), QStringLiteral("stray")},
                                     {QStringLiteral("State"), QStringLiteral("0")}})
        .toJson();
}

// What a share answers for a folder that holds nothing.
QByteArray emptyListing(const QString &folder)
{
    return HostileShare::answer(
        207, "Multi-Status", "application/xml; charset=utf-8",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" +
            folder.toUtf8() +
            "</D:href><D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
            "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>");
}

int putsInto(const HostileShare &front, const QString &folder, int from)
{
    int count = 0;
    for (const QString &request : front.requests().mid(from))
        count += request.startsWith(QLatin1String("PUT ")) && request.contains(folder) ? 1 : 0;
    return count;
}
} // namespace

void CloudSyncMetaE2E::initTestCase()
{
    TimeScale::setFactor(0.1);
    QVERIFY(m_dir.isValid());
}

void CloudSyncMetaE2E::cleanupTestCase()
{
    m_servers.stop();
}

void CloudSyncMetaE2E::strayFilesAreNoMetaFiles_data()
{
    QTest::addColumn<int>("kind");
    // Names planted beside each object's files; "%1" is the object's hex id.
    QTest::addColumn<QStringList>("strays");
    const QStringList backups{QStringLiteral("%1.json.bak"), QStringLiteral("%1.json~"),
                              QStringLiteral("%1.json.orig")};
    const QStringList odd{QStringLiteral("a\\b.json"), QStringLiteral("%1\\x.json"), QStringLiteral("c\\d"),
                          QStringLiteral("0%1.json"), QStringLiteral("%1.JSON")};
    for (DavServer::Kind kind : {DavServer::Apache, DavServer::Lighttpd}) {
        const char *server = kind == DavServer::Apache ? "apache" : "lighttpd";
        QTest::addRow("%s: older copies beside the meta files", server) << int(kind) << backups;
        QTest::addRow("%s: backslashes and other names", server) << int(kind) << odd;
    }
}

// The share holds newer copies than the session, and beside each meta file
// strays with an older change time: the newer copies come down, nothing goes
// up. The session's own copies were never synchronised, so they are kept.
void CloudSyncMetaE2E::strayFilesAreNoMetaFiles()
{
    QFETCH(int, kind);
    QFETCH(QStringList, strays);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Kind(kind));
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Kind(kind), &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    HostileShare front(server.port());
    QVERIFY(front.start());
    QVariantMap settings = SyncRig::settingsFor(server);
    settings.insert(QStringLiteral("CloudSync/AddressFTP"), front.address());
    const QString tag =
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(':'), QLatin1Char('_'));
    // Several objects, so an order in which a stray happened to be read last is met.
    const QList<quint64> ids{0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58};

    selectSession(m_dir.path() + QStringLiteral("/strays/A ") + tag, QStringLiteral("S"));
    SyncRig rig(settings);
    for (quint64 id : ids)
        rig.store.add(CloudSyncStore::Kits, id, QStringLiteral("newer"), "newer " + QByteArray::number(id),
                      kT0 + 100);
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));

    const QString kits = server.shareFolder() + QStringLiteral("/S/Kits/");
    for (quint64 id : ids) {
        for (const QString &stray : strays)
            QVERIFY(writeFile(kits + stray.arg(idToHexString(id)), metaFile(id, kT0)));
    }
    server.handOver();
    const QMap<QString, QByteArray> shareKits = snapshot(kits);

    const QString b = selectSession(m_dir.path() + QStringLiteral("/strays/B ") + tag, QStringLiteral("S"));
    rig.store.reloadAll();
    for (quint64 id : ids)
        rig.store.add(CloudSyncStore::Kits, id, QStringLiteral("older"), "older", kT0 + 50);
    const int before = front.requests().size();
    QVERIFY(rig.run());
    QVERIFY2(rig.stateString().contains(QStringLiteral(", %1 conflicts").arg(ids.size())),
             qPrintable(rig.stateString()));
    QCOMPARE(putsInto(front, QStringLiteral("/Kits/"), before), 0);
    QCOMPARE(snapshot(kits), shareKits);
    for (quint64 id : ids) {
        const QString name = idToHexString(id) + QStringLiteral(".rec");
        SyncRecord record(QStringLiteral("Kits"), 0);
        QVERIFY(record.loadFromPath(b + QStringLiteral("Kits/") + name));
        QCOMPARE(record.payload, "newer " + QByteArray::number(id));
        SyncRecord kept(QStringLiteral("Kits"), 0);
        QVERIFY(kept.loadFromPath(b + QStringLiteral("CloudSync/Conflicts/Kits/") + idToHexString(id) +
                                  QStringLiteral("-local/") + name));
        QCOMPARE(kept.payload, QByteArray("older"));
    }
}

void CloudSyncMetaE2E::objectLeftOutOfTheListing_data()
{
    QTest::addColumn<bool>("shareLostIt");
    QTest::newRow("share has a newer copy") << false;
    QTest::newRow("share lost it") << true;
}

// Session B synchronised kit 61 before. Now a listing of the share leaves it
// out: the share's copy is asked for by name and compared as usual (the newer
// one comes down); only when the share has it no more is B's copy uploaded.
void CloudSyncMetaE2E::objectLeftOutOfTheListing()
{
    QFETCH(bool, shareLostIt);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    HostileShare front(server.port());
    QVERIFY(front.start());
    QVariantMap settings = SyncRig::settingsFor(server);
    settings.insert(QStringLiteral("CloudSync/AddressFTP"), front.address());
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString kits = server.shareFolder() + QStringLiteral("/S/Kits/");

    const QString b = selectSession(m_dir.path() + QStringLiteral("/unlisted/B ") + tag, QStringLiteral("S"));
    SyncRig rig(settings);
    rig.store.add(CloudSyncStore::Kits, 0x61, QStringLiteral("kit"), "from B", kT0);
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    const QByteArray fromB = fileBytes(b + QStringLiteral("Kits/61.rec"));

    // A takes the kit, changes it and puts its change on the share.
    const QString a = selectSession(m_dir.path() + QStringLiteral("/unlisted/A ") + tag, QStringLiteral("S"));
    rig.store.reloadAll();
    QVERIFY(rig.run());
    QCOMPARE(rig.store.localObjects(CloudSyncStore::Kits).size(), 1);
    auto *kit = static_cast<SyncRecord *>(rig.store.localObjects(CloudSyncStore::Kits).first());
    kit->payload = "from A";
    kit->forcedTime = QDateTime::fromSecsSinceEpoch(kT0 + 100);
    QVERIFY(kit->saveToDiskImmediate());
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    const QByteArray fromA = fileBytes(a + QStringLiteral("Kits/61.rec"));
    QVERIFY(fromA != fromB);

    if (shareLostIt) {
        QVERIFY(QFile::remove(kits + QStringLiteral("61.json")));
        QVERIFY(QFile::remove(kits + QStringLiteral("61.zip")));
    }
    const QMap<QString, QByteArray> shareKits = snapshot(kits);
    selectSession(m_dir.path() + QStringLiteral("/unlisted/B ") + tag, QStringLiteral("S"));
    rig.store.reloadAll();
    front.addRule(QStringLiteral("PROPFIND"), QStringLiteral("/S/Kits/$"),
                  emptyListing(QStringLiteral("/remote.php/webdav/S/Kits/")));
    const int before = front.requests().size();
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    QVERIFY(front.hits(0) >= 1);
    if (shareLostIt) {
        QCOMPARE(putsInto(front, QStringLiteral("/Kits/"), before), 2);
        QVERIFY(QFileInfo::exists(kits + QStringLiteral("61.json")));
        QCOMPARE(fileBytes(b + QStringLiteral("Kits/61.rec")), fromB);
    } else {
        QCOMPARE(putsInto(front, QStringLiteral("/Kits/"), before), 0);
        QCOMPARE(snapshot(kits), shareKits);
        QCOMPARE(fileBytes(b + QStringLiteral("Kits/61.rec")), fromA);
    }
}

void CloudSyncMetaE2E::ledgerNotWrittenFailsTheRun_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<qint64>("room");
    QTest::newRow("write fails") << int(FileSystemFaults::Write) << qint64(-1);
    QTest::newRow("sync fails") << int(FileSystemFaults::Sync) << qint64(-1);
    QTest::newRow("rename fails") << int(FileSystemFaults::Rename) << qint64(-1);
    QTest::newRow("folder sync fails") << int(FileSystemFaults::FolderSync) << qint64(-1);
    QTest::newRow("disk full") << -1 << qint64(0);
}

// The ledger is written when the kits are done. When that write fails the run
// stops there and says why: without the record, the next run could not tell
// which side changed.
void CloudSyncMetaE2E::ledgerNotWrittenFailsTheRun()
{
    QFETCH(int, call);
    QFETCH(qint64, room);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString session =
        selectSession(m_dir.path() + QStringLiteral("/ledger/") + tag, QStringLiteral("S"));
    const QString ledger = session + QStringLiteral("CloudSync/ledger.json");
    SyncRig rig(SyncRig::settingsFor(server));
    rig.store.add(CloudSyncStore::Kits, 0x71, QStringLiteral("kit"), "kit", kT0);
    rig.store.add(CloudSyncStore::Devices, 0x72, QStringLiteral("device"), "device", kT0);

    FileSystemFaults faults;
    if (call >= 0)
        faults.failAt(FileSystemFaults::Call(call), 1);
    if (room >= 0)
        faults.fillAfter(room);
    {
        const WorkerCalls scope(rig, &faults);
        QVERIFY(rig.run());
    }
    const QString state = rig.stateString();
    QVERIFY2(state.startsWith(QLatin1String("Sync failed: the record of what was synchronised could not be "
                                            "written (")) &&
                 state.contains(ledger),
             qPrintable(state));
    // The fault met the ledger's write, and the run went no further than the kits.
    const QStringList calls = faults.log();
    QVERIFY2(call < 0 || call == FileSystemFaults::Write ||
                 (!calls.isEmpty() && calls.first().contains(QLatin1String("ledger.json"))),
             qPrintable(calls.join(QLatin1Char('\n'))));
    // A new file whose folder could not be synced stays, and the save still counts as failed.
    if (call != FileSystemFaults::FolderSync)
        QVERIFY(!QFileInfo::exists(ledger));
    const QString share = server.shareFolder() + QStringLiteral("/S/");
    QVERIFY(QFileInfo::exists(share + QStringLiteral("Kits/71.json")));
    QVERIFY(!QFileInfo::exists(share + QStringLiteral("Devices/72.json")));

    // Without the fault the next run records the kit, which both sides hold alike, and goes on.
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    QVERIFY(QFileInfo::exists(share + QStringLiteral("Devices/72.json")));
    const QJsonObject written = QJsonDocument::fromJson(fileBytes(ledger)).object();
    QVERIFY(written.contains(QStringLiteral("Kits/71")));
    QVERIFY(written.contains(QStringLiteral("Devices/72")));
}

KORVAN_TEST_MAIN(CloudSyncMetaE2E)
#include "e2e_cloudsyncmeta.moc"
