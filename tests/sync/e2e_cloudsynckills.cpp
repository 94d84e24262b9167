#include "filesystemcalls.h"
#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QProcess>
#include <QTemporaryDir>

#include <unistd.h>

// A synchronisation killed at each step of installing a downloaded measurement
// (its folder and its file), then started again: every edit is in the session
// or in a kept copy, no object is half there, no kept copy is replaced, and a
// copy kept for the user is reported.
class CloudSyncKillsE2E : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedAtEveryInstallStep_data();
    void killedAtEveryInstallStep();

private:
    QTemporaryDir m_dir;
    DavServers m_servers;
};

namespace {
constexpr qint64 kT0 = 1750000000;
constexpr int kKilled = 43;
constexpr quint64 kId = 0x78;
const QString kSession = QStringLiteral("S");

enum Scenario
{
    // The session changed the measurement, the share's later change wins: the session's copy is
    // kept. Each kill is recovered twice: with the session's objects listed after the restart
    // finished what the kill left (as the application lists them), and listed before.
    ConflictInstall,
    // The session never had the measurement.
    FirstInstall,
    // The session's copy is unchanged since it was synchronised: the share's replaces it.
    PlainInstall
};

// Ends the process, as a kill would, at the nth file-system step (a write, rename or removal)
// below the given folders, and counts them; 0: no kill. Syncs are no steps of their own here: a kill
// before one leaves the same files as a kill before the step that follows it.
class KillAtStep : public FileSystemCalls
{
public:
    KillAtStep(const QStringList &folders, int nth) : m_nth(nth)
    {
        for (const QString &folder : folders)
            m_folders << QFile::encodeName(folder);
    }
    int steps() const { return m_seen; }

    ssize_t write(int fd, const void *data, size_t size) override
    {
        step(pathOf(fd));
        return FileSystemCalls::write(fd, data, size);
    }
    int rename(const char *from, const char *to) override
    {
        step(below(from) ? QByteArray(from) : QByteArray(to));
        return FileSystemCalls::rename(from, to);
    }
    int unlink(const char *path) override
    {
        step(path);
        return FileSystemCalls::unlink(path);
    }
    int rmdir(const char *path) override
    {
        step(path);
        return FileSystemCalls::rmdir(path);
    }

private:
    bool below(const QByteArray &path) const
    {
        for (const QByteArray &folder : m_folders) {
            if (path.startsWith(folder))
                return true;
        }
        return false;
    }
    void step(const QByteArray &path)
    {
        if (below(path) && ++m_seen == m_nth)
            ::_exit(kKilled);
    }
    static QByteArray pathOf(int fd)
    {
        char buffer[4096];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t length = ::readlink(link.constData(), buffer, sizeof(buffer));
        return length > 0 ? QByteArray(buffer, int(length)) : QByteArray();
    }

    QList<QByteArray> m_folders;
    int m_nth;
    std::atomic<int> m_seen{0};
};

// One run of the session below the given root against the share at an address, killed at the
// nth install step (0: not killed; the steps seen and the run's result are then written to a
// file). Runs as a process of its own: the kill ends it. Arguments: root, address, n, result file.
int runKilledSync(int argc, char *argv[])
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 3;
    TimeScale::setFactor(0.1);
    const QString session = selectSession(args.at(1), kSession);
    KillAtStep kill({session + QStringLiteral("CloudSync/Work/"), session + QStringLiteral("Data/"),
                     session + QStringLiteral("CloudSync/Conflicts/"),
                     session + QStringLiteral("CloudSync/kept.json")},
                    args.at(3).toInt());
    SyncRig rig(SyncRig::settingsFor(args.at(2)));
    rig.store.reloadAll();
    bool ran = false;
    {
        const WorkerCalls calls(rig, &kill);
        ran = rig.run();
    }
    QFile result(args.at(4));
    if (!ran || !result.open(QIODevice::WriteOnly))
        return 4;
    result.write(QByteArray::number(kill.steps()) + '\n' + rig.stateString().toUtf8());
    return 0;
}
const KorvanTestRegistration killedSync("sync/e2e_cloudsynckills_run.cpp", &runKilledSync);

SyncRecord *measurement(RecordStore &store)
{
    const QList<Storable *> objects = store.localObjects(CloudSyncStore::Data);
    return objects.isEmpty() ? nullptr : static_cast<SyncRecord *>(objects.first());
}

// Gives the session's measurement (made when there is none) new content in its file and its folder.
bool write(RecordStore &store, const QByteArray &payload, qint64 time)
{
    SyncRecord *record = measurement(store);
    if (!record)
        record = store.add(CloudSyncStore::Data, kId, QStringLiteral("measurement"), payload, time, 2);
    record->payload = payload;
    record->forcedTime = QDateTime::fromSecsSinceEpoch(time);
    return record->saveToDiskImmediate() &&
           writeFile(record->dataFolder() + QStringLiteral("/track.kqt"), payload + " track") &&
           writeFile(record->dataFolder() + QStringLiteral("/sub/chunk.bin"), payload + " chunk");
}

bool copyFolder(const QString &from, const QString &to)
{
    QString error;
    if (!QDir().mkpath(QFileInfo(to).absolutePath()) ||
        !runTool(QStringLiteral("cp"), {QStringLiteral("-a"), from, to}, &error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}
} // namespace

void CloudSyncKillsE2E::initTestCase()
{
    TimeScale::setFactor(0.1);
    QVERIFY(m_dir.isValid());
}

void CloudSyncKillsE2E::cleanupTestCase()
{
    m_servers.stop();
}

void CloudSyncKillsE2E::killedAtEveryInstallStep_data()
{
    QTest::addColumn<int>("scenario");
    QTest::newRow("conflict install") << int(ConflictInstall);
    QTest::newRow("first install") << int(FirstInstall);
    QTest::newRow("plain install") << int(PlainInstall);
}

void CloudSyncKillsE2E::killedAtEveryInstallStep()
{
    QFETCH(int, scenario);
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    QString error;
    DavServer *const shared = m_servers.get(DavServer::Apache, &error);
    QVERIFY2(shared, qPrintable(error));
    const DavServer &server = *shared;
    const bool conflict = scenario == ConflictInstall;
    const QString root = m_dir.path() + QLatin1Char('/') + QString::number(scenario);

    // A puts the measurement on the share; B takes it (unless it never had it); A changes it.
    const QString a = selectSession(root + QStringLiteral("/A"), kSession);
    QMap<QString, QByteArray> fromA;
    QMap<QString, QByteArray> fromB;
    QString b;
    {
        SyncRig rig(SyncRig::settingsFor(server));
        QVERIFY(write(rig.store, "v1 from A", kT0));
        QVERIFY(rig.run());
        b = selectSession(root + QStringLiteral("/B"), kSession);
        rig.store.reloadAll();
        if (scenario != FirstInstall) {
            QVERIFY(rig.run());
            selectSession(root + QStringLiteral("/A"), kSession);
            rig.store.reloadAll();
            QVERIFY(write(rig.store, "v2 from A", kT0 + 100));
            QVERIFY(rig.run());
            QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
        }
        fromA = snapshot(a + QStringLiteral("Data"));
        QCOMPARE(fromA.size(), 3);
        if (conflict) {
            // B's change is earlier than A's: the share's copy wins on B, B's is to be kept.
            selectSession(root + QStringLiteral("/B"), kSession);
            rig.store.reloadAll();
            QVERIFY(write(rig.store, "edit on B", kT0 + 50));
            fromB = snapshot(b + QStringLiteral("Data"));
        }
    }
    // A copy kept by an earlier conflict, which no later one may replace.
    const QString keptBefore = QStringLiteral("CloudSync/Conflicts/Data/78-local/78.kqm");
    if (scenario != FirstInstall)
        QVERIFY(writeFile(b + keptBefore, "kept by an earlier conflict"));
    const QString shareData = server.shareFolder() + QStringLiteral("/S/Data");
    const QMap<QString, QByteArray> share = snapshot(shareData);
    QCOMPARE(share.size(), 2);

    // Every step of the install that B's run makes, counted in a run that is not killed.
    const QString counted = root + QStringLiteral("/counted");
    QVERIFY(copyFolder(b, counted + QLatin1Char('/') + kSession));
    QProcess child;
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A killed child leaves its temporary folders: they go with this test's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), root);
    child.setProcessEnvironment(environment);
    auto runChild = [&](const QString &caseRoot, int nth) {
        const QString result = caseRoot + QStringLiteral("/result");
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("e2e_cloudsynckills_run"), caseRoot, server.address(),
                     QString::number(nth), result});
        if (!child.waitForStarted(korvanTestTimeout(30000)) ||
            !child.waitForFinished(korvanTestTimeout(120000))) {
            child.kill();
            child.waitForFinished();
            return QStringList();
        }
        return child.exitStatus() == QProcess::NormalExit
                   ? QStringList{QString::number(child.exitCode()), QString::fromUtf8(fileBytes(result))}
                   : QStringList();
    };
    const QStringList full = runChild(counted, 0);
    QCOMPARE(full.value(0), QStringLiteral("0"));
    const int steps = full.value(1).section(QLatin1Char('\n'), 0, 0).toInt();
    const QString fullResult = full.value(1).section(QLatin1Char('\n'), 1);
    QVERIFY2(conflict ? fullResult.contains(QLatin1String("1 conflicts"))
                      : fullResult == QLatin1String("Cloud idle"),
             qPrintable(fullResult));
    // The plan, the moves and the clearing of the install at the least.
    QVERIFY2(steps >= 6, qPrintable(QString::number(steps)));
    qInfo("%d install steps, each killed once", steps);

    // The restart after a kill, and what it must leave.
    auto recover = [&](const QString &caseRoot, bool listedFirst, const QString &at) {
        const QString session = caseRoot + QLatin1Char('/') + kSession + QLatin1Char('/');
        selectSession(caseRoot, kSession);
        RecordStore before;
        if (listedFirst)
            before.reloadAll();
        SyncRig rig(SyncRig::settingsFor(server), listedFirst ? &before : nullptr);
        if (!listedFirst)
            rig.store.reloadAll();
        if (scenario == FirstInstall) {
            // With the share's archive out of reach the measurement is not in the session at all, or whole.
            QVERIFY(
                QFile::rename(shareData + QStringLiteral("/78.zip"), shareData + QStringLiteral("/78.away")));
            QVERIFY(rig.run());
            QVERIFY(
                QFile::rename(shareData + QStringLiteral("/78.away"), shareData + QStringLiteral("/78.zip")));
            const QMap<QString, QByteArray> now = snapshot(session + QStringLiteral("Data"));
            QVERIFY2(now.isEmpty() || now == fromA,
                     qPrintable(at + QStringLiteral(": ") + now.keys().join(' ')));
            rig.store.reloadAll();
        }
        QVERIFY(rig.run());
        QVERIFY2(conflict ? rig.stateString().contains(QLatin1String(", 1 conflicts"))
                          : rig.stateString() == QLatin1String("Cloud idle"),
                 qPrintable(at + QStringLiteral(": ") + rig.stateString()));
        QVERIFY2(snapshot(session + QStringLiteral("Data")) == fromA, qPrintable(at));
        QStringList kept = entries(session + QStringLiteral("CloudSync/Conflicts/Data"));
        if (scenario != FirstInstall) {
            QVERIFY2(kept.removeOne(QStringLiteral("78-local")), qPrintable(at));
            QCOMPARE(fileBytes(session + keptBefore), QByteArray("kept by an earlier conflict"));
            QCOMPARE(entries(session + QStringLiteral("CloudSync/Conflicts/Data/78-local")),
                     QStringList{QStringLiteral("78.kqm")});
        }
        // B's edit is kept once, whole, beside the earlier copy.
        QCOMPARE(kept.size(), conflict ? 1 : 0);
        if (conflict)
            QVERIFY2(snapshot(session + QStringLiteral("CloudSync/Conflicts/Data/") + kept.first()) == fromB,
                     qPrintable(at + QStringLiteral(": ") + kept.first()));
        QVERIFY2(entries(session + QStringLiteral("CloudSync/Work")).isEmpty(), qPrintable(at));
        QCOMPARE(snapshot(shareData), share);
        // Reported once: the next run has nothing to say.
        QVERIFY(rig.run());
        QCOMPARE(rig.stateString(), QStringLiteral("Cloud idle"));
    };

    for (int nth = 1; nth <= steps; ++nth) {
        const QString caseRoot = root + QStringLiteral("/killed at ") + QString::number(nth);
        QVERIFY(copyFolder(b, caseRoot + QLatin1Char('/') + kSession));
        const QStringList killed = runChild(caseRoot, nth);
        QVERIFY2(killed.value(0) == QString::number(kKilled), qPrintable(QString::number(nth)));
        const QString at = QStringLiteral("killed at step %1").arg(nth);
        if (conflict) {
            const QString listedFirst = caseRoot + QStringLiteral(" listed first");
            QVERIFY(copyFolder(caseRoot + QLatin1Char('/') + kSession,
                               listedFirst + QLatin1Char('/') + kSession));
            recover(listedFirst, true, at + QStringLiteral(", listed before the recovery"));
            if (QTest::currentTestFailed())
                return;
        }
        recover(caseRoot, false, at);
        if (QTest::currentTestFailed())
            return;
    }
}

KORVAN_TEST_MAIN(CloudSyncKillsE2E)
#include "e2e_cloudsynckills.moc"
