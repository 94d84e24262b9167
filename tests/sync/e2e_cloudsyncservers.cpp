/*
 * Checks the synchronisation against an Apache share over TLS and against a lighttpd share. The
 * TLS rows turn a short trust word into settings, run one upload and then look at the state text
 * and at the share's folder on disk. The lighttpd case uploads from one session folder, downloads
 * into another through the same rig, and finally lists the remote folder with the WebDAV client to
 * compare sizes and dates with the files themselves. Both take their server from the common
 * m_servers, which is stopped after the last test.
 */
#include "qwebdav.h"
#include "qwebdavdirparser.h"
#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QFileInfo>
#include <QTemporaryDir>

// The synchronisation against a TLS share with a self-signed certificate and
// against lighttpd's WebDAV module.
class CloudSyncServersE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tlsCertificateMustBeTrusted_data();
    void tlsCertificateMustBeTrusted();
    void lighttpdShare();

private:
    QTemporaryDir m_dir;
    DavServers m_servers;
};

void CloudSyncServersE2E::initTestCase()
{
    TimeScale::setFactor(0.02);
    QVERIFY(m_dir.isValid());
}

void CloudSyncServersE2E::cleanupTestCase()
{
    m_servers.stop();
}

void CloudSyncServersE2E::tlsCertificateMustBeTrusted_data()
{
    QTest::addColumn<QString>("trust");
    QTest::addColumn<bool>("accepted");
    // No trust word, so neither a pin nor a CA file is set and the self-signed certificate must be
    // refused.
    QTest::newRow("nothing") << QString() << false;
    QTest::newRow("pin") << QStringLiteral("pin") << true;
    QTest::newRow("pin without colons") << QStringLiteral("plainpin") << true;
    QTest::newRow("other pin") << QStringLiteral("otherpin") << false;
    QTest::newRow("private CA file") << QStringLiteral("ca") << true;
    // A pin also holds against a chain that is trusted otherwise.
    QTest::newRow("private CA file, other pin") << QStringLiteral("ca otherpin") << false;
}

void CloudSyncServersE2E::tlsCertificateMustBeTrusted()
{
    QFETCH(QString, trust);
    QFETCH(bool, accepted);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::ApacheTls);
    QString error;
    // Every row uses the session name "Tls" and thus the same remote path. A refused row after an
    // accepted one can pass only if the share and its access log come without leftovers.
    DavServer *const shared = m_servers.get(DavServer::ApacheTls, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;

    QVariantMap settings = SyncRig::settingsFor(server);
    settings.insert(QStringLiteral("CloudSync/UseHTTPS"), true);
    QString pin = server.certificateSha256();
    if (trust == QLatin1String("plainpin"))
        pin.remove(QLatin1Char(':'));
    // The words combine: "ca otherpin" matches here, in the next test and in the "ca" test, so it
    // sets both a wrong pin and the right CA file. The wrong pin has 64 hex digits, the length of
    // a SHA-256 without colons, so it is well formed and merely does not match.
    if (trust.contains(QLatin1String("otherpin")))
        pin = QString(64, QLatin1Char('a'));
    if (trust.contains(QLatin1String("pin")))
        settings.insert(QStringLiteral("CloudSync/CertificateSha256"), pin);
    if (trust.startsWith(QLatin1String("ca")))
        settings.insert(QStringLiteral("CloudSync/CaFile"), server.certificateFile());

    const QString name = QStringLiteral("Tls");
    const QString session = selectSession(m_dir.path() + QLatin1Char('/') + QTest::currentDataTag(), name);
    SyncRig rig(settings);
    rig.store.add(CloudSyncStore::Kits, 0x51, QStringLiteral("kit"), "kit over TLS", 1750000000);
    // Holds for the refused rows too: the run ends, and its outcome is in the state text.
    QVERIFY(rig.run());
    // Remote names carry the id in hex, so 0x51 becomes 51.json.
    const QString remoteMeta =
        server.shareFolder() + QLatin1Char('/') + name + QStringLiteral("/Kits/51.json");
    if (accepted) {
        QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
        QVERIFY(QFileInfo::exists(remoteMeta));
    } else {
        QVERIFY2(rig.stateString().startsWith(QLatin1String("Sync failed")), qPrintable(rig.stateString()));
        QVERIFY(!QFileInfo::exists(remoteMeta));
        // Refused before any request reached the server.
        QVERIFY(server.accessLog().isEmpty());
    }
}

void CloudSyncServersE2E::lighttpdShare()
{
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Lighttpd);
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Lighttpd, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    const QString name = QStringLiteral("Light");

    const QString a = selectSession(m_dir.path() + QStringLiteral("/lightA"), name);
    {
        SyncRig rig(SyncRig::settingsFor(server));
        rig.store.add(CloudSyncStore::Kits, 0x61, QStringLiteral("kit"), QByteArray(3000, 'k'), 1750000000);
        rig.store.add(CloudSyncStore::Devices, 0x62, QStringLiteral("device"), QByteArray(10, 'd'),
                      1750000001);
        QVERIFY(rig.run());
        QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
        const QString b = selectSession(m_dir.path() + QStringLiteral("/lightB"), name);
        // The rig still holds A's records; reading the newly selected, empty session B drops them,
        // so the next run has to download.
        rig.store.reloadAll();
        QVERIFY(rig.run());
        QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
        QCOMPARE(snapshot(b + QStringLiteral("Kits")), snapshot(a + QStringLiteral("Kits")));
        QCOMPARE(snapshot(b + QStringLiteral("Devices")), snapshot(a + QStringLiteral("Devices")));
        // Two empty folders would compare equal as well; this shows that the device record did
        // arrive.
        QCOMPARE(snapshot(b + QStringLiteral("Devices")).size(), 1);
    }

    // lighttpd writes its dates in RFC 1123 form with GMT: they are UTC times.
    QWebdav client;
    client.setConnectionSettings(QWebdav::HTTP, QStringLiteral("127.0.0.1"),
                                 QStringLiteral("/remote.php/webdav/"), QString::fromLatin1(DavServer::kUser),
                                 QString::fromLatin1(DavServer::kPassword), server.port());
    QWebdavDirParser parser;
    // Set up before the listing starts, so the signal cannot be missed.
    QSignalSpy finished(&parser, &QWebdavDirParser::finished);
    QVERIFY(parser.listDirectory(&client, QLatin1Char('/') + name + QStringLiteral("/Kits/")));
    QVERIFY(finished.wait(korvanTestTimeout(10000)));
    const QList<WebdavListEntry> entries = parser.currentItems();
    // One kit is two remote files, its meta file and its archive.
    QCOMPARE(entries.size(), 2);
    for (const WebdavListEntry &entry : entries) {
        // Entry paths begin with a slash below the share's root, as in /Light/Kits/61.json, so
        // they append directly to the folder on disk.
        const QFileInfo onDisk(server.shareFolder() + entry.path);
        QVERIFY2(onDisk.exists(), qPrintable(entry.path));
        QCOMPARE(entry.size, quint64(onDisk.size()));
        // Compared in whole seconds, the resolution of an HTTP date. A GMT date read as local time
        // would be off by the zone's offset, for example 7200 s at UTC+2.
        QCOMPARE(entry.lastModified.toSecsSinceEpoch(), onDisk.lastModified().toSecsSinceEpoch());
    }
    // Checking by index also fixes the order: the meta file is listed before the archive.
    QCOMPARE(entries.at(0).name, QStringLiteral("61.json"));
    QCOMPARE(entries.at(1).name, QStringLiteral("61.zip"));
}

KORVAN_TEST_MAIN(CloudSyncServersE2E)
#include "e2e_cloudsyncservers.moc"
