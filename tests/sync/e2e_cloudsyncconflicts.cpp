#include "cloudsyncinstaller.h"
#include "filesystemfaults.h"
#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"
#include "zipstaging.h"

#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

// The other copy of a conflict and the local copy during an install: neither
// is lost when it cannot be kept, cannot be written, or the program is killed.
class CloudSyncConflictsE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void localCopyNotKeptFailsTheInstall_data();
    void localCopyNotKeptFailsTheInstall();
    void remoteCopyNotWrittenStopsTheUpload_data();
    void remoteCopyNotWrittenStopsTheUpload();
    void killedInstallIsRecovered_data();
    void killedInstallIsRecovered();
    void secondConflictKeepsTheFirstCopy_data();
    void secondConflictKeepsTheFirstCopy();
    void earlierVersionsLeftoverKeepsEveryKeptCopy();

private:
    // Sessions A and B of one share both change kit 4242; A's change (+100)
    // reaches the share, B's (+200) is saved but not yet synchronised.
    static bool changeOnBothSides(SyncRig &rig, const QString &a, const QString &b);
    QTemporaryDir m_dir;
    DavServers m_servers;
};

namespace {
constexpr qint64 kT0 = 1750000000;
constexpr int kKilled = 42;

// Ends the process, as a kill would, at the nth rename into a folder.
class KillAtRename : public FileSystemCalls
{
public:
    KillAtRename(const QString &folder, int nth) : m_folder(QFile::encodeName(folder)), m_nth(nth) {}
    int rename(const char *from, const char *to) override
    {
        if (QByteArray(to).startsWith(m_folder) && ++m_seen == m_nth)
            ::_exit(kKilled);
        return FileSystemCalls::rename(from, to);
    }

private:
    QByteArray m_folder;
    int m_nth;
    int m_seen = 0;
};

// The files of the given names of a session (a folder's files as "<name>/<path>").
QMap<QString, QByteArray> filesOf(const QString &session, const QStringList &names)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : names) {
        const QString path = session + name;
        if (QFileInfo(path).isDir()) {
            const QMap<QString, QByteArray> below = snapshot(path);
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                files.insert(name + QLatin1Char('/') + it.key(), it.value());
        } else if (QFileInfo::exists(path)) {
            files.insert(name, fileBytes(path));
        }
    }
    return files;
}
// The installer of killedInstallIsRecovered, run as a process of its own: a fork of the test's
// process, which has threads, may wait for ever in its child on a lock another thread held at
// the fork. Arguments: archive, id, target folder, work folder, folder to keep the replaced copy
// in (empty: removed), folder whose nth rename ends the process, n, other names to remove.
int runKilledInstaller(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 8)
        return 3;
    KillAtRename kill(args.at(6), args.at(7).toInt());
    const FileSystemCalls::Scope scope(&kill);
    CloudSyncInstaller::Options options;
    options.removeAlso = args.mid(8);
    options.keepAs = args.at(5);
    const bool ok =
        CloudSyncInstaller::install(args.at(1), args.at(2), args.at(3), args.at(4), options, nullptr);
    return ok ? 1 : 2;
}
const KorvanTestRegistration killedInstaller("sync/e2e_cloudsyncconflicts_installer.cpp",
                                             &runKilledInstaller);
} // namespace

void CloudSyncConflictsE2E::initTestCase()
{
    TimeScale::setFactor(0.1);
    QVERIFY(m_dir.isValid());
}

void CloudSyncConflictsE2E::cleanupTestCase()
{
    m_servers.stop();
}

bool CloudSyncConflictsE2E::changeOnBothSides(SyncRig &rig, const QString &a, const QString &b)
{
    const QString name = QStringLiteral("S");
    selectSession(a.chopped(3), name);
    rig.store.add(CloudSyncStore::Kits, 0x4242, QStringLiteral("kit"), "first", kT0);
    if (!rig.run())
        return false;
    selectSession(b.chopped(3), name);
    rig.store.reloadAll();
    if (!rig.run())
        return false;
    selectSession(a.chopped(3), name);
    rig.store.reloadAll();
    if (!rig.store.editKit("A at +100", kT0 + 100) || !rig.run() ||
        rig.stateString() != QLatin1String("Cloud idle"))
        return false;
    selectSession(b.chopped(3), name);
    rig.store.reloadAll();
    return rig.store.editKit("B at +200", kT0 + 200);
}

void CloudSyncConflictsE2E::localCopyNotKeptFailsTheInstall_data()
{
    QTest::addColumn<QString>("inTheWay");
    QTest::addColumn<bool>("moveFails");
    // Where A's copy is kept; empty: it cannot be kept.
    QTest::addColumn<QString>("keptIn");
    QTest::newRow("a file where the conflicts folder belongs")
        << QStringLiteral("CloudSync/Conflicts") << false << QString();
    QTest::newRow("the move into the conflicts folder fails") << QString() << true << QString();
    // Something of that name is no reason to fail, nor to be replaced: the copy goes beside it.
    QTest::newRow("a file where the kept copy belongs")
        << QStringLiteral("CloudSync/Conflicts/Kits/4242-local") << false
        << QStringLiteral("CloudSync/Conflicts/Kits/4242-local-2");
}

// The share's later copy replaces A's, whose change is kept as a conflict
// copy. When it cannot be kept, A's copy stays where it is and the item fails.
void CloudSyncConflictsE2E::localCopyNotKeptFailsTheInstall()
{
    QFETCH(QString, inTheWay);
    QFETCH(bool, moveFails);
    QFETCH(QString, keptIn);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString a = m_dir.path() + QStringLiteral("/kept/A ") + tag + QStringLiteral("/S/");
    const QString b = m_dir.path() + QStringLiteral("/kept/B ") + tag + QStringLiteral("/S/");
    SyncRig rig(SyncRig::settingsFor(server));
    QVERIFY(changeOnBothSides(rig, a, b));
    QVERIFY(rig.run());
    QVERIFY2(rig.stateString().contains(QLatin1String("1 conflicts")), qPrintable(rig.stateString()));

    // A changes the kit again, earlier than B did: B's copy wins on A.
    selectSession(a.chopped(3), QStringLiteral("S"));
    rig.store.reloadAll();
    QVERIFY(rig.store.editKit("A at +150", kT0 + 150));
    const QByteArray fromA = fileBytes(a + QStringLiteral("Kits/4242.rec"));
    if (!inTheWay.isEmpty())
        QVERIFY(writeFile(a + inTheWay, "in the way"));
    const QString share = server.shareFolder() + QStringLiteral("/S/Kits");
    const QMap<QString, QByteArray> shareKits = snapshot(share);
    FileSystemFaults faults;
    faults.onlyRenamesBelow(a + QStringLiteral("CloudSync/Conflicts/"));
    if (moveFails)
        faults.failAt(FileSystemFaults::Rename, 1);
    {
        const WorkerCalls scope(rig, &faults);
        QVERIFY(rig.run());
    }
    QCOMPARE(snapshot(share), shareKits);
    if (!inTheWay.isEmpty())
        QCOMPARE(fileBytes(a + inTheWay), QByteArray("in the way"));
    if (!keptIn.isEmpty()) {
        QVERIFY2(rig.stateString().contains(QLatin1String("1 conflicts")), qPrintable(rig.stateString()));
        QCOMPARE(fileBytes(a + keptIn + QStringLiteral("/4242.rec")), fromA);
        QVERIFY(fileBytes(a + QStringLiteral("Kits/4242.rec")) != fromA);
        return;
    }
    QVERIFY2(rig.stateString().startsWith(QLatin1String("Sync finished with 1 errors (first: Kits 4242: ")),
             qPrintable(rig.stateString()));
    QCOMPARE(fileBytes(a + QStringLiteral("Kits/4242.rec")), fromA);
    if (moveFails)
        QCOMPARE(faults.calls(FileSystemFaults::Rename), 1);
    QCOMPARE(QDir(a + QStringLiteral("CloudSync/Work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
}

void CloudSyncConflictsE2E::remoteCopyNotWrittenStopsTheUpload_data()
{
    QTest::addColumn<int>("call");
    QTest::addColumn<qint64>("room");
    QTest::newRow("write fails") << int(FileSystemFaults::Write) << qint64(-1);
    QTest::newRow("sync fails") << int(FileSystemFaults::Sync) << qint64(-1);
    QTest::newRow("rename fails") << int(FileSystemFaults::Rename) << qint64(-1);
    QTest::newRow("disk full") << -1 << qint64(64);
}

// B's later change wins, and the share's copy is fetched into the conflicts
// folder before it is replaced. When that copy cannot be stored, B uploads nothing.
void CloudSyncConflictsE2E::remoteCopyNotWrittenStopsTheUpload()
{
    QFETCH(int, call);
    QFETCH(qint64, room);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString a = m_dir.path() + QStringLiteral("/fetched/A ") + tag + QStringLiteral("/S/");
    const QString b = m_dir.path() + QStringLiteral("/fetched/B ") + tag + QStringLiteral("/S/");
    SyncRig rig(SyncRig::settingsFor(server));
    QVERIFY(changeOnBothSides(rig, a, b));
    const QByteArray fromB = fileBytes(b + QStringLiteral("Kits/4242.rec"));
    const QString share = server.shareFolder() + QStringLiteral("/S/Kits");
    const QMap<QString, QByteArray> shareKits = snapshot(share);

    FileSystemFaults faults;
    faults.onlyRenamesBelow(b + QStringLiteral("CloudSync/Conflicts/"));
    if (call >= 0)
        faults.failAt(FileSystemFaults::Call(call), 1);
    if (room >= 0)
        faults.fillAfter(room);
    {
        const WorkerCalls scope(rig, &faults);
        QVERIFY(rig.run());
    }
    QVERIFY2(rig.stateString().startsWith(QLatin1String("Sync finished with 1 errors (first: Kits 4242: ")),
             qPrintable(rig.stateString()));
    QCOMPARE(snapshot(share), shareKits);
    QCOMPARE(fileBytes(b + QStringLiteral("Kits/4242.rec")), fromB);
    QVERIFY(!QFileInfo::exists(b + QStringLiteral("CloudSync/Conflicts/Kits/4242-remote.zip")));
    // The fault met the conflict copy's write.
    QVERIFY(faults.calls(call >= 0 ? FileSystemFaults::Call(call) : FileSystemFaults::Write) >= 1);

    // Without the fault the next run settles the conflict.
    QVERIFY(rig.run());
    QVERIFY2(rig.stateString().contains(QLatin1String("1 conflicts")), qPrintable(rig.stateString()));
    QVERIFY(QFileInfo::exists(b + QStringLiteral("CloudSync/Conflicts/Kits/4242-remote.zip")));
}

void CloudSyncConflictsE2E::killedInstallIsRecovered_data()
{
    QTest::addColumn<int>("category");
    // Where the kill comes: at the nth rename into this folder of the session.
    QTest::addColumn<QString>("killIn");
    QTest::addColumn<int>("nth");
    // The replaced copy is kept here (a conflict's losing side), or removed.
    QTest::addColumn<QString>("keep");
    QTest::addColumn<bool>("newCopyInPlace");
    const QString kept = QStringLiteral("CloudSync/Conflicts/Kits/77-local");
    QTest::newRow("before the new copy moved in")
        << int(CloudSyncStore::Kits) << QStringLiteral("Kits/") << 1 << QString() << false;
    QTest::newRow("between the parts of a measurement")
        << int(CloudSyncStore::Data) << QStringLiteral("Data/") << 2 << QString() << false;
    QTest::newRow("before the replaced copy was kept")
        << int(CloudSyncStore::Kits) << QStringLiteral("CloudSync/Conflicts/Kits/") << 1 << kept << true;
}

// An install killed between its moves leaves the only local copy in the work
// folder. The next run puts it back, or keeps it beside a new copy in place.
void CloudSyncConflictsE2E::killedInstallIsRecovered()
{
    QFETCH(int, category);
    QFETCH(QString, killIn);
    QFETCH(int, nth);
    QFETCH(QString, keep);
    QFETCH(bool, newCopyInPlace);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Lighttpd);
    const bool data = category == CloudSyncStore::Data;
    const quint64 id = data ? 0x78 : 0x77;
    const QString hex = idToHexString(id);
    const QString folder = RecordStore::folderOf(category);
    const QStringList parts = data ? QStringList{folder + QLatin1Char('/') + hex,
                                                 folder + QLatin1Char('/') + hex + QStringLiteral(".kqm")}
                                   : QStringList{folder + QLatin1Char('/') + hex + QStringLiteral(".rec")};
    auto add = [&](RecordStore &store, const QByteArray &payload, qint64 time) {
        SyncRecord *record = store.add(category, id, QStringLiteral("object"), payload, time);
        return !data ||
               (writeFile(record->dataFolder() + QStringLiteral("/track.kqt"), payload + " track") &&
                writeFile(record->dataFolder() + QStringLiteral("/sub/chunk.bin"), payload + " chunk"));
    };
    const QString tag = QString::fromLatin1(QTest::currentDataTag());

    // The copy the interrupted install brought, packed as the share holds it.
    RecordStore brought;
    const QString other =
        selectSession(m_dir.path() + QStringLiteral("/killed/new ") + tag, QStringLiteral("S"));
    QVERIFY(add(brought, "new copy", kT0 + 10));
    const QString archive = m_dir.path() + QStringLiteral("/killed/") + tag + QStringLiteral(".zip");
    QVERIFY(compressObject(archive, data ? other + folder + QLatin1Char('/') + hex : QString(), hex,
                           other + parts.last()));
    const QMap<QString, QByteArray> newCopy = filesOf(other, parts);

    RecordStore store;
    const QString session =
        selectSession(m_dir.path() + QStringLiteral("/killed/") + tag, QStringLiteral("S"));
    QVERIFY(add(store, "original", kT0));
    const QMap<QString, QByteArray> original = filesOf(session, parts);
    QCOMPARE(original.size(), data ? 3 : 1);

    const QStringList removeAlso = data ? QStringList{hex, hex + QStringLiteral(".kqm")} : QStringList();
    QProcess installer;
    installer.setProcessChannelMode(QProcess::ForwardedChannels);
    installer.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("e2e_cloudsyncconflicts_installer"), archive, hex,
                                session + folder, session + QStringLiteral("CloudSync/Work"),
                                keep.isEmpty() ? QString() : session + keep, session + killIn,
                                QString::number(nth)} +
                        removeAlso);
    QVERIFY(installer.waitForStarted(korvanTestTimeout(30000)));
    // Generous: the install syncs every file it writes, which a disk busy with other tests slows.
    if (!installer.waitForFinished(korvanTestTimeout(90000))) {
        installer.kill();
        installer.waitForFinished();
        QFAIL("the installer did not end");
    }
    QCOMPARE(installer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(installer.exitCode(), kKilled);
    // What the kill left: the local copy is not (or not whole) in its place.
    QVERIFY(filesOf(session, parts) != original);

    QString error;
    DavServer *const shared = m_servers.get(DavServer::Lighttpd, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    SyncRig rig(SyncRig::settingsFor(server), &store);
    QVERIFY(rig.run());
    // A copy kept by the recovery is reported.
    if (newCopyInPlace)
        QVERIFY2(rig.stateString().contains(QLatin1String("1 conflicts")), qPrintable(rig.stateString()));
    else
        QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    if (newCopyInPlace) {
        QCOMPARE(filesOf(session, parts), newCopy);
        QCOMPARE(fileBytes(session + keep + QLatin1Char('/') + hex + QStringLiteral(".rec")),
                 original.value(parts.first()));
    } else {
        QCOMPARE(filesOf(session, parts), original);
        QVERIFY(!QFileInfo::exists(session + QStringLiteral("CloudSync/Conflicts")));
    }
    QCOMPARE(
        QDir(session + QStringLiteral("CloudSync/Work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList());
}

void CloudSyncConflictsE2E::secondConflictKeepsTheFirstCopy_data()
{
    // B's change is earlier than A's in both rounds (the share's copy wins, B's own is kept), or
    // later (B's wins, the share's copy is kept).
    QTest::addColumn<bool>("shareWins");
    QTest::newRow("session's copies kept") << true;
    QTest::newRow("share's copies kept") << false;
}

// Two conflicts on one kit, one after the other: the copy kept in the second
// goes beside the first, which stays as it was.
void CloudSyncConflictsE2E::secondConflictKeepsTheFirstCopy()
{
    QFETCH(bool, shareWins);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QString root = m_dir.path() + QStringLiteral("/second/") + tag;
    const QString name = QStringLiteral("S");
    const QString file = QStringLiteral("Kits/4242.rec");
    const QString conflicts = QStringLiteral("CloudSync/Conflicts/Kits/");
    SyncRig rig(SyncRig::settingsFor(server));
    QVERIFY(rig.shareKit(root, name, 0x4242, "first", kT0));
    const QString a = root + QStringLiteral("/A/S/");
    const QString b = root + QStringLiteral("/B/S/");

    QList<QByteArray> keptFromA;
    QList<QByteArray> keptFromB;
    for (int round = 1; round <= 2; ++round) {
        const qint64 base = kT0 + round * 1000;
        // A changes the kit and puts it on the share (after taking what B left there).
        selectSession(root + QStringLiteral("/A"), name);
        rig.store.reloadAll();
        QVERIFY(rig.run());
        QVERIFY(rig.store.editKit("A, round " + QByteArray::number(round), base + 100));
        QVERIFY(rig.run());
        QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
        keptFromA << fileBytes(a + file);
        // B changed it too.
        selectSession(root + QStringLiteral("/B"), name);
        rig.store.reloadAll();
        QVERIFY(rig.store.editKit("B, round " + QByteArray::number(round), base + (shareWins ? 50 : 200)));
        keptFromB << fileBytes(b + file);
        QVERIFY(rig.run());
        QVERIFY2(rig.stateString().contains(QLatin1String("1 conflicts")), qPrintable(rig.stateString()));
    }
    if (shareWins) {
        QCOMPARE(QDir(b + conflicts).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("4242-local"), QStringLiteral("4242-local-2")}));
        QCOMPARE(fileBytes(b + conflicts + QStringLiteral("4242-local/4242.rec")), keptFromB.at(0));
        QCOMPARE(fileBytes(b + conflicts + QStringLiteral("4242-local-2/4242.rec")), keptFromB.at(1));
        QCOMPARE(fileBytes(b + file), keptFromA.at(1));
    } else {
        QCOMPARE(QDir(b + conflicts).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("4242-remote-2.zip"), QStringLiteral("4242-remote.zip")}));
        const QStringList zips{QStringLiteral("4242-remote.zip"), QStringLiteral("4242-remote-2.zip")};
        for (int round = 0; round < 2; ++round) {
            QTemporaryDir out;
            QString unzipError;
            QVERIFY2(runTool(QStringLiteral("unzip"),
                             {QStringLiteral("-q"), b + conflicts + zips.at(round), QStringLiteral("-d"),
                              out.path()},
                             &unzipError),
                     qPrintable(unzipError));
            QCOMPARE(fileBytes(out.path() + QStringLiteral("/4242.rec")), keptFromA.at(round));
        }
        QCOMPARE(fileBytes(b + file), keptFromB.at(1));
    }
}

// An install of an earlier version killed while it removed the replaced copy
// left part of it in its work folder. The next run keeps that part beside the
// copy an earlier conflict kept, replaces none of it, and says so.
void CloudSyncConflictsE2E::earlierVersionsLeftoverKeepsEveryKeptCopy()
{
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Lighttpd);
    const QString session = selectSession(m_dir.path() + QStringLiteral("/leftover"), QStringLiteral("S"));
    const QString install = session + QStringLiteral("CloudSync/Work/install-Data-a1B2c3/");
    QVERIFY(QDir().mkpath(install + QStringLiteral("new")));
    QVERIFY(writeFile(install + QStringLiteral("old/78.kqm"), "part left of the replaced copy"));
    const QString earlier = session + QStringLiteral("CloudSync/Conflicts/Data/78-local/");
    QVERIFY(writeFile(earlier + QStringLiteral("78.kqm"), "kept by an earlier conflict"));
    QVERIFY(writeFile(earlier + QStringLiteral("78/track.kqt"), "its track"));
    const QMap<QString, QByteArray> keptBefore = snapshot(earlier);

    QString error;
    DavServer *const shared = m_servers.get(DavServer::Lighttpd, &error);
    QVERIFY2(shared, qPrintable(error));
    DavServer &server = *shared;
    SyncRig rig(SyncRig::settingsFor(server));
    QVERIFY(rig.run());
    QVERIFY2(rig.stateString().contains(QLatin1String("1 conflicts")), qPrintable(rig.stateString()));
    QCOMPARE(snapshot(earlier), keptBefore);
    QCOMPARE(fileBytes(session + QStringLiteral("CloudSync/Conflicts/Data/78-local-2/78.kqm")),
             QByteArray("part left of the replaced copy"));
    QCOMPARE(
        QDir(session + QStringLiteral("CloudSync/Work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList());
}

KORVAN_TEST_MAIN(CloudSyncConflictsE2E)
#include "e2e_cloudsyncconflicts.moc"
