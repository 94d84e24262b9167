/*
 * Checks synchronisation end to end: records are written to a local session folder, synchronised
 * with a WebDAV share, and then compared as files on both sides. One rig plays both computers:
 * selectSession() switches to the other folder, store.reloadAll() loads what lies there, and
 * rig.run() synchronises it. Both steps are needed before each switch of sides, or the store would
 * still hold the other side's objects. The cases share one Apache through m_servers, apart from
 * the one that stops its server. Change times are set by hand, so which copy is newer never
 * depends on the clock.
 */
#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <quazip.h>
#include <quazipfile.h>

// Synchronisation through a real Apache mod_dav share on loopback.
class CloudSyncE2E : public QObject
{
    Q_OBJECT

private slots:
    // A skip or failure here keeps QTest from running the cases, so they need not check for the
    // server program themselves.
    void initTestCase();
    void cleanupTestCase();
    void twoSessionsThroughApache();
    void wrongPasswordPutsNothing();
    void unsafeArchiveChangesNothing_data();
    void unsafeArchiveChangesNothing();
    void serverStoppedMidRunLosesNothing();
    void conflictKeepsTheOtherCopy();

private:
    // Fills a session with two objects of each category; Data objects get a data folder.
    static void populate(RecordStore &store, quint64 base, qint64 time);
    static QStringList unpack(const QString &archive, const QString &into);
    // The path of m_dir. The cases put their local sessions below it, each under names of its own,
    // so none starts with another's files.
    QString m_root;
    QTemporaryDir m_dir;
    DavServers m_servers;
};

void CloudSyncE2E::initTestCase()
{
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    TimeScale::setFactor(0.02);
    QVERIFY(m_dir.isValid());
    m_root = m_dir.path();
}

void CloudSyncE2E::cleanupTestCase()
{
    // Clearing the map destroys the servers, and their destructors end the processes.
    m_servers.stop();
}

// The ids are spaced by category: with base 0x1000, a category of value 1 would get 0x1100 and
// 0x1101. The second object has a payload of 4000 bytes instead of 1000 and a time one second
// later. Callers rely on two objects in each category and on two extra files for each Data object.
void CloudSyncE2E::populate(RecordStore &store, quint64 base, qint64 time)
{
    for (int category : {CloudSyncStore::Devices, CloudSyncStore::Kits, CloudSyncStore::Data}) {
        for (quint64 n = 0; n < 2; ++n) {
            const quint64 id = base + quint64(category) * 0x100 + n;
            QByteArray payload(1000 + int(n) * 3000, char('a' + category));
            SyncRecord *record =
                store.add(category, id, QStringLiteral("obj %1").arg(id, 0, 16), payload, time + qint64(n),
                          quint8(category == CloudSyncStore::Data ? 2 : 0));
            if (category == CloudSyncStore::Data) {
                QVERIFY(writeFile(record->dataFolder() + QStringLiteral("/track.kqt"),
                                  QByteArray(5000, char(n))));
                // Starts with the object's id, so chunks swapped between two objects would show up
                // in a comparison.
                QVERIFY(writeFile(record->dataFolder() + QStringLiteral("/sub/chunk.bin"),
                                  QByteArray::number(id) + QByteArray(70000, 'z')));
            }
        }
    }
}

// Unpacked with the system's unzip, independent of the code under test.
QStringList CloudSyncE2E::unpack(const QString &archive, const QString &into)
{
    // "-o" overwrites without asking, as a question would block until the time-out. A failed unzip
    // only warns here; the caller sees it because the returned list lacks the expected names. The
    // list is sorted, being the keys of a QMap, with paths relative to the target folder.
    QString error;
    QByteArray output;
    if (!runTool(QStringLiteral("unzip"),
                 {QStringLiteral("-o"), QStringLiteral("-q"), archive, QStringLiteral("-d"), into}, &error,
                 &output))
        qWarning() << error;
    return snapshot(into).keys();
}

// Follows the same records through upload, download to an empty second session, an edit carried
// back, and a run without changes. Each stage starts from the state the one before left on disk
// and on the share, so their order cannot be changed.
void CloudSyncE2E::twoSessionsThroughApache()
{
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    const QString name = QStringLiteral("Trial2026");
    const qint64 t0 = 1750000000;

    // Session A uploads everything.
    const QString a = selectSession(m_root + QStringLiteral("/A"), name);
    SyncRig rig(SyncRig::settingsFor(server));
    populate(rig.store, 0x1000, t0);
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));

    // Read straight from the server's disk, so the check of the upload does not depend on the
    // download code.
    const QString remote = server.shareFolder() + QLatin1Char('/') + name + QLatin1Char('/');
    for (int category : {CloudSyncStore::Devices, CloudSyncStore::Kits, CloudSyncStore::Data}) {
        const QString folder = RecordStore::folderOf(category);
        const QList<Storable *> objects = rig.store.localObjects(category);
        QCOMPARE(objects.size(), 2);
        for (Storable *object : objects) {
            auto *record = static_cast<SyncRecord *>(object);
            const QString hex = idToHexString(record->getId());
            const QJsonObject meta = QJsonDocument::fromJson(fileBytes(remote + folder + QLatin1Char('/') +
                                                                       hex + QStringLiteral(".json")))
                                         .object();
            QCOMPARE(meta.value(QStringLiteral("Id")).toString(), hex);
            // The meta file holds its numbers as strings: the time in whole seconds since 1970 and
            // the state in decimal, while the id is in hex.
            QCOMPARE(meta.value(QStringLiteral("LocalChangeTime")).toString(),
                     QString::number(record->getLocalChangeTime().toSecsSinceEpoch()));
            QCOMPARE(meta.value(QStringLiteral("Label")).toString(), record->label());
            QCOMPARE(meta.value(QStringLiteral("State")).toString(), QString::number(record->state()));

            // The archive holds the object's file at its root and its data folder under the id.
            QTemporaryDir out;
            const QStringList entries =
                unpack(remote + folder + QLatin1Char('/') + hex + QStringLiteral(".zip"), out.path());
            QStringList expected{hex + QLatin1Char('.') + record->extension()};
            // Must be in sorted order to match unpack(): "." sorts before "/", so the record's
            // file comes first, then "sub/chunk.bin", then "track.kqt".
            if (category == CloudSyncStore::Data)
                expected << hex + QStringLiteral("/sub/chunk.bin") << hex + QStringLiteral("/track.kqt");
            QCOMPARE(entries, expected);
            for (const QString &entry : entries)
                QCOMPARE(fileBytes(out.path() + QLatin1Char('/') + entry),
                         fileBytes(a + folder + QLatin1Char('/') + entry));
        }
    }

    // Session B, same session name, starts empty and receives A's objects byte for byte.
    const QString b = selectSession(m_root + QStringLiteral("/B"), name);
    // The store still holds A's objects in memory; without the reload, B would not start empty.
    rig.store.reloadAll();
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    for (const QString &folder :
         {QStringLiteral("Devices"), QStringLiteral("Kits"), QStringLiteral("Data")}) {
        const QMap<QString, QByteArray> inA = snapshot(a + folder);
        // Two Data objects with three files each (the record, track.kqt and sub/chunk.bin) make 6;
        // the other folders hold just the two records. The count also keeps two empty folders from
        // passing as equal.
        QCOMPARE(inA.size(), folder == QLatin1String("Data") ? 6 : 2);
        QCOMPARE(snapshot(b + folder), inA);
    }
    for (int category : {CloudSyncStore::Devices, CloudSyncStore::Kits, CloudSyncStore::Data})
        QCOMPARE(rig.store.localObjects(category).size(), 2);

    // An edit on B wins on A.
    auto *kit = static_cast<SyncRecord *>(rig.store.localObjects(CloudSyncStore::Kits).first());
    kit->setLabel(QStringLiteral("edited on B"));
    kit->payload = QByteArray("changed on B");
    // populate() gave the kits t0 and t0 + 1, so t0 + 500 is the later time whichever kit comes
    // first.
    kit->forcedTime = QDateTime::fromSecsSinceEpoch(t0 + 500);
    QVERIFY(kit->saveToDiskImmediate());
    const QString kitFile = QStringLiteral("Kits/") + kit->generateFileName() + QStringLiteral(".rec");
    // Two runs are needed: this one brings the edit from B to the share, the one after the switch
    // brings it from the share to A.
    QVERIFY(rig.run());
    selectSession(m_root + QStringLiteral("/A"), name);
    rig.store.reloadAll();
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    QCOMPARE(fileBytes(a + kitFile), fileBytes(b + kitFile));
    bool found = false;
    for (Storable *object : rig.store.localObjects(CloudSyncStore::Kits))
        found = found || object->label() == QLatin1String("edited on B");
    // Looks in the store and not on disk: the download must also have updated the loaded objects.
    QVERIFY(found);

    // Nothing changed anywhere: a rerun only lists and reads the meta files.
    server.clearAccessLog();
    QVERIFY(rig.run());
    const QStringList log = server.accessLog();
    QVERIFY(!log.isEmpty());
    int metaGets = 0;
    for (const QString &line : log) {
        const QStringList parts = line.split(QLatin1Char(' '));
        // The log format is method, path and status, so a path with a space in it would give more
        // than three parts.
        QVERIFY2(parts.size() == 3, qPrintable(line));
        if (parts.at(2) == QLatin1String("401"))
            continue; // the first request of a connection without credentials
        const bool propfind = parts.at(0) == QLatin1String("PROPFIND");
        const bool metaGet =
            parts.at(0) == QLatin1String("GET") && parts.at(1).endsWith(QLatin1String(".json"));
        // An upload, a new folder or the download of an archive would mean that unchanged objects
        // were taken for changed.
        QVERIFY2(propfind || metaGet, qPrintable(line));
        metaGets += metaGet ? 1 : 0;
    }
    // One meta file for each object: 3 categories with 2 objects.
    QCOMPARE(metaGets, 6);
}

void CloudSyncE2E::wrongPasswordPutsNothing()
{
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    selectSession(m_root + QStringLiteral("/wrong"), QStringLiteral("Wrong"));
    SyncRig rig(SyncRig::settingsFor(server, QStringLiteral("not the password")));
    populate(rig.store, 0x2000, 1750000000);
    // True although the login fails, so run() tells only that the run came to its end. Whether it
    // succeeded must be read from the state.
    QVERIFY(rig.run());
    QCOMPARE(rig.worker()->state(), int(CloudSyncWorker::CLOUD_CREDENTIALS_WRONG));
    QCOMPARE(rig.stateString(), QStringLiteral("Error: Failed to log in, wrong credentials?"));
    const QStringList log = server.accessLog();
    // An empty log would let the loop below pass without having checked anything.
    QVERIFY(!log.isEmpty());
    for (const QString &line : log) {
        QVERIFY2(!line.startsWith(QLatin1String("PUT")) && !line.startsWith(QLatin1String("MKCOL")),
                 qPrintable(line));
        // Each request must have been refused; any other status would mean that the server let one
        // through.
        QVERIFY2(line.endsWith(QLatin1String(" 401")), qPrintable(line));
    }
    QVERIFY(snapshot(server.shareFolder()).isEmpty());
}

// Each row lists the entries of one archive for the kit 7a01. "parent" and "other object" begin
// with the entry that is allowed, so code that unpacks entry by entry and stops at the bad one
// would leave 7a01.rec behind and fail. Seen from the Kits folder, "7a01/../../../evil.rec" ends
// one level above the session folder.
void CloudSyncE2E::unsafeArchiveChangesNothing_data()
{
    QTest::addColumn<QStringList>("entries");
    const QString hex = QStringLiteral("7a01");
    QTest::newRow("parent") << QStringList{hex + QStringLiteral(".rec"), QStringLiteral("../evil.rec")};
    QTest::newRow("nested parent") << QStringList{hex + QStringLiteral("/../../../evil.rec")};
    QTest::newRow("absolute") << QStringList{QStringLiteral("/tmp/evil.rec")};
    QTest::newRow("other object") << QStringList{hex + QStringLiteral(".rec"), QStringLiteral("7a02.rec")};
    QTest::newRow("other folder") << QStringList{QStringLiteral("Devices/7a01.rec")};
}

void CloudSyncE2E::unsafeArchiveChangesNothing()
{
    QFETCH(QStringList, entries);
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    const QString name = QStringLiteral("Slip");
    // The row's name is part of the path, so what one row leaves on disk cannot hide or cause a
    // change in the next.
    const QString session = selectSession(m_root + QStringLiteral("/slip/") + QTest::currentDataTag(), name);
    // The share holds a kit 7a01 whose archive tries to write outside its place.
    const QString remote = server.shareFolder() + QLatin1Char('/') + name + QStringLiteral("/Kits/");
    // The meta file makes the kit look like a regular object that the empty session has yet to
    // download; its id matches the file names.
    QVERIFY(writeFile(remote + QStringLiteral("7a01.json"),
                      R"({"Id":"7a01","LocalChangeTime":"1750000000","Label":"x","State":"0"})"));
    {
        QuaZip zip(remote + QStringLiteral("7a01.zip"));
        QVERIFY(zip.open(QuaZip::mdCreate));
        for (const QString &entry : entries) {
            QuaZipFile file(&zip);
            QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry)));
            file.write("payload of " + entry.toUtf8());
            file.close();
        }
        // Closing writes the zip's directory at its end; until then the file on the share is not a
        // complete archive.
        zip.close();
    }
    // The files were made by the test's own user. When that is root, the server needs them handed
    // over, as it runs as www-data.
    server.handOver();
    SyncRig rig(SyncRig::settingsFor(server));
    // Only the synchronisation's own bookkeeping below CloudSync/ may change.
    auto userFiles = [this]() {
        QMap<QString, QByteArray> files = snapshot(m_root);
        for (auto it = files.begin(); it != files.end();) {
            if (it.key().contains(QLatin1String("/CloudSync/")))
                it = files.erase(it);
            else
                ++it;
        }
        return files;
    };
    const QMap<QString, QByteArray> before = userFiles();
    QVERIFY(rig.run());
    // Names the object that failed.
    QVERIFY2(rig.stateString().startsWith(QLatin1String("Sync finished with 1 errors (first: Kits 7a01: ")),
             qPrintable(rig.stateString()));
    // The names are compared before the contents, so an added or missing file is reported as such
    // and not as a difference of two maps.
    QCOMPARE(userFiles().keys(), before.keys());
    QCOMPARE(userFiles(), before);
    QVERIFY(!QFileInfo::exists(session + QStringLiteral("Kits/7a01.rec")));
    // The "absolute" row points outside m_root, where userFiles() does not look.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/evil.rec")));
}

void CloudSyncE2E::serverStoppedMidRunLosesNothing()
{
    // A server of its own: the shared one would stay stopped for the cases after this. Declared
    // before the rig, it is also destroyed after it.
    DavServer server(DavServer::Apache);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QString name = QStringLiteral("Stopped");
    const qint64 t0 = 1750000000;

    // A uploads the first version; B gets it.
    selectSession(m_root + QStringLiteral("/stopA"), name);
    SyncRig rig(SyncRig::settingsFor(server));
    populate(rig.store, 0x3000, t0);
    QVERIFY(rig.run());
    const QString b = selectSession(m_root + QStringLiteral("/stopB"), name);
    // A and B now hold the same files. firstVersion is taken from B, the side whose download will
    // be cut short.
    rig.store.reloadAll();
    QVERIFY(rig.run());
    const QMap<QString, QByteArray> firstVersion = snapshot(b);

    // A changes everything and uploads it.
    selectSession(m_root + QStringLiteral("/stopA"), name);
    rig.store.reloadAll();
    for (int category : {CloudSyncStore::Devices, CloudSyncStore::Kits, CloudSyncStore::Data}) {
        for (Storable *object : rig.store.localObjects(category)) {
            auto *record = static_cast<SyncRecord *>(object);
            // Only the record's own file changes. The files in the data folders keep their bytes
            // and are the same in both versions.
            record->payload = QByteArray(200000, 'n');
            record->forcedTime = QDateTime::fromSecsSinceEpoch(t0 + 1000);
            QVERIFY(record->saveToDiskImmediate());
        }
    }
    QVERIFY(rig.run());
    const QMap<QString, QByteArray> secondVersion = snapshot(m_root + QStringLiteral("/stopA/") + name);

    // B starts downloading and the server goes away under it.
    selectSession(m_root + QStringLiteral("/stopB"), name);
    rig.store.reloadAll();
    // Stops the server at the first state text reported while the worker is syncing. The signal
    // may come again during the run; stop() then finds no process and returns at once.
    QObject::connect(rig.sync.get(), &CloudSync::stateStringChanged, rig.sync.get(), [&]() {
        if (rig.worker()->state() == CloudSyncWorker::CLOUD_SYNCING)
            server.stop();
    });
    // The run must end by itself even though its server is gone.
    QVERIFY(rig.run());
    // Which of the two texts appears depends on how far the run got when the server stopped, so
    // both are accepted.
    QVERIFY2(rig.stateString().startsWith(QLatin1String("Sync failed")) ||
                 rig.stateString().startsWith(QLatin1String("Sync finished with")),
             qPrintable(rig.stateString()));
    // Every object is complete in one of its two versions; nothing is lost or half written.
    const QMap<QString, QByteArray> now = snapshot(b);
    for (auto it = firstVersion.cbegin(); it != firstVersion.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("CloudSync/")))
            continue;
        // Old and new files may be mixed, but each must match one version as a whole. value()
        // gives empty bytes for a file that is gone, which match neither version, as the files are
        // not empty.
        QVERIFY2(now.value(it.key()) == it.value() || now.value(it.key()) == secondVersion.value(it.key()),
                 qPrintable(it.key()));
    }
}

// Plays one kit through two conflicts. The later change time wins each time, and the losing copy
// is kept below CloudSync/Conflicts on the side that noticed the conflict: as a zip when it came
// from the share, as a plain file when it was the local one.
void CloudSyncE2E::conflictKeepsTheOtherCopy()
{
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    const QString name = QStringLiteral("Conflict");
    const qint64 t0 = 1750000000;
    const quint64 id = 0x4242;
    const QString file = QStringLiteral("Kits/4242.rec");

    const QString a = selectSession(m_root + QStringLiteral("/conflictA"), name);
    SyncRig rig(SyncRig::settingsFor(server));
    rig.store.add(CloudSyncStore::Kits, id, QStringLiteral("kit"), "first", t0);
    QVERIFY(rig.run());
    const QString b = selectSession(m_root + QStringLiteral("/conflictB"), name);
    rig.store.reloadAll();
    QVERIFY(rig.run());
    // Both sides must first agree on a synchronised version, so that the edits below count as two
    // changes to the same copy.
    QCOMPARE(fileBytes(b + file), fileBytes(a + file));

    // Both sides change the kit; A's change reaches the share first.
    selectSession(m_root + QStringLiteral("/conflictA"), name);
    rig.store.reloadAll();
    QVERIFY(rig.store.editKit("A at +100", t0 + 100));
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    // Kept in memory, because the last conflict replaces this file on A.
    const QByteArray fromA = fileBytes(a + file);

    // B's later change wins; A's copy from the share is kept on B.
    selectSession(m_root + QStringLiteral("/conflictB"), name);
    rig.store.reloadAll();
    QVERIFY(rig.store.editKit("B at +200", t0 + 200));
    const QByteArray fromB = fileBytes(b + file);
    QVERIFY(rig.run());
    // B's time t0 + 200 is later than the t0 + 100 on the share. B's copy stays, but the share's
    // copy also changed since B last synchronised, which makes it a conflict and not a plain
    // upload.
    QVERIFY2(rig.stateString().contains(QLatin1String("1 conflicts")), qPrintable(rig.stateString()));
    QTemporaryDir kept;
    QCOMPARE(unpack(b + QStringLiteral("CloudSync/Conflicts/Kits/4242-remote.zip"), kept.path()),
             QStringList{QStringLiteral("4242.rec")});
    QCOMPARE(fileBytes(kept.path() + QStringLiteral("/4242.rec")), fromA);
    // Keeping the other copy must not touch the winner in its place.
    QCOMPARE(fileBytes(b + file), fromB);

    // A changed again meanwhile, but earlier than B: B's copy wins on A, A's own is kept.
    selectSession(m_root + QStringLiteral("/conflictA"), name);
    rig.store.reloadAll();
    QVERIFY(rig.store.editKit("A at +150", t0 + 150));
    // Has to be read before the run, which overwrites the file with B's copy.
    const QByteArray secondFromA = fileBytes(a + file);
    QVERIFY(rig.run());
    QVERIFY2(rig.stateString().contains(QLatin1String("1 conflicts")), qPrintable(rig.stateString()));
    // A's t0 + 150 is newer than its own last upload (t0 + 100) but older than the t0 + 200 now on
    // the share, so the share's copy replaces it.
    QCOMPARE(fileBytes(a + file), fromB);
    QCOMPARE(fileBytes(a + QStringLiteral("CloudSync/Conflicts/Kits/4242-local/4242.rec")), secondFromA);

    // Settled: the next runs find nothing to resolve.
    QVERIFY(rig.run());
    QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
}

// The test is registered under the file's base name, so it is started as "e2e_cloudsync" and not
// by the name of the class.
KORVAN_TEST_MAIN(CloudSyncE2E)
#include "e2e_cloudsync.moc"
