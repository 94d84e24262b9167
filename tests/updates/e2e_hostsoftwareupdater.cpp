// The host-software update from a loopback server to the hand-over with the
// updater program (tools/updater, a stand-in that records what it got).

#include "englishtexts.h"
#include "hostsoftwareupdater.h"
#include "httpfixture.h"
#include "korvanhelper.h"
#include "publishedfiles.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

using States = HostSoftwareUpdater::UpdaterStates;

// The date matches the newest index entry, and the name is a plain zip file name because the
// updater refuses an index whose newest archive is called anything else.
const QString ArchiveName = QStringLiteral("Korvan_2099.01.01.00.00.00.zip");

// Archives and digests are made by Python's zipfile and sha256sum, not by our code.
QByteArray makeArchive(const QTemporaryDir &dir, const QStringList &entries)
{
    const QString updater =
        QString::fromLocal8Bit(qgetenv("KORVAN_TEST_BINARY_DIR")) + "/bin/KorvanHostSoftwareUpdater";
    const QString zip = dir.filePath(QStringLiteral("build.zip"));
    // The arguments after the script are the zip to write, the updater program and then the entry
    // names. An entry ending in the updater's name gets the real program through write(), which
    // keeps its file mode; `bin/korvan` gets just the text "payload of bin/korvan". writestr()
    // stores a name such as "../escape" as it is given, which the refusal test depends on.
    const QString script =
        QStringLiteral("import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                       "for name in sys.argv[3:]:\n"
                       "    if name.endswith('KorvanHostSoftwareUpdater'): z.write(sys.argv[2], name)\n"
                       "    else: z.writestr(name, 'payload of ' + name)\n"
                       "z.close()\n");
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral("-c"), script, zip, updater} + entries);
    python.waitForFinished(korvanTestTimeout(30000));
    QFile file(zip);
    // A zip that cannot be opened comes back as empty bytes, so callers check for that before they
    // publish anything.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads one key=value pair per line. A missing file gives an empty map, so a comparison against it
// fails on an empty value.
QMap<QString, QString> readRecord(const QString &path)
{
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // The first '=' splits the line, so "a=b=c" gives the value "b=c" for "a". Lines without
        // '=' or starting with it are skipped.
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

// The worker in its thread, with every state it passes through recorded there.
struct HostRig
{
    HttpFixture server;
    QTemporaryDir dir;
    QString folder;
    // Left unstarted by the constructor: a test first puts its routes in place, then starts it. It
    // must have ended before the rig's members are destroyed, as a QThread may not be destroyed
    // while it runs.
    QThread thread;
    std::unique_ptr<HostSoftwareUpdater> proxy;
    // Guards `states`, which the worker's thread appends to while the test's thread reads it
    // through seen().
    std::mutex lock;
    std::vector<int> states;
    // Atomic because the quit handler may be called from another thread than the one that reads
    // the count.
    std::atomic<int> quitRequests{0};
    QString recordPath;

    // `serverUrl`: another update server than the rig's own.
    explicit HostRig(bool autoUpdate, const QString &serverUrl = QString())
    {
        // The helper is one instance for the whole process, so each rig writes its own values over
        // those of the test before. They are in place before the updater is created.
        KorvanHelper *helper = KorvanHelper::instance();
        helper->setSetting(QStringLiteral("Updater/HostSoftwareUrl"),
                           serverUrl.isEmpty() ? server.base() + "/hs/" : serverUrl);
        helper->setSetting(QStringLiteral("Updater/RemoteBranch"), QStringLiteral("release_test"));
        helper->setSetting(QStringLiteral("Updater/AutoUpdateToLatestVersion"), autoUpdate);
        // Files left by an earlier test would satisfy or spoil the checks on what was unpacked, so
        // both folders go and only the host-software folder is made anew.
        QDir(helper->getTempPath()).removeRecursively();
        QDir(helper->getHostSoftwarePath()).removeRecursively();
        QDir().mkpath(helper->getHostSoftwarePath());
        // The path the updater has to build by itself from the URL setting, the branch, the code
        // name and the platform. If the two disagree, the server answers 404.
        folder = QStringLiteral("/hs/release_test/Korvan") + helper->getAppCodeName() + QLatin1Char('/') +
                 HostSoftwareUpdater::platformName() + QLatin1Char('/');
        // The 2099 build is later than any running one, so the host counts as outdated. The second
        // entry has no archive behind it: a request for old.zip would get a 404.
        server.serve(
            folder + "index.json",
            "[{\"BuildDate\":\"2099.01.01.00.00.00\",\"FileName\":\"" + ArchiveName.toLatin1() +
                "\",\"Notes\":\"n\"},{\"BuildDate\":\"2000.01.01.00.00.00\",\"FileName\":\"old.zip\"}]");
        recordPath = dir.filePath(QStringLiteral("record.txt"));
        // The updater program inherits the environment when it is started, which is how it learns
        // where to write its record.
        qputenv("KORVAN_UPDATER_RECORD", recordPath.toLocal8Bit());
        proxy = std::make_unique<HostSoftwareUpdater>(nullptr, true);
        auto *worker = static_cast<HostSoftwareUpdater *>(proxy->workerObject());
        // With a direct connection the lambda runs inside the emitting call, so it reads the state
        // that was just announced. Queued, it could run after the next change and miss a
        // short-lived state.
        QObject::connect(
            worker, &HostSoftwareUpdater::updaterStateChanged, worker,
            [this, worker] {
                const int state = worker->updaterState();
                std::lock_guard<std::mutex> locker(lock);
                // Repeated signals for one state count once: Downloading, Downloading, Extracting
                // is kept as two entries. A state that comes back later is added again, so a
                // return to Idle shows up.
                if (states.empty() || states.back() != state)
                    states.push_back(state);
            },
            Qt::DirectConnection);
        // The request is only counted, so the test process lives on and can check what happens
        // after it.
        proxy->setQuitHandler([this] { ++quitRequests; });
        proxy->registerWorkerThread(&thread, QStringLiteral("UpdaterThread"));
    }
    // Also reached when a failed check leaves the test early. A second stop() finds the thread
    // ended and the proxy already empty, so tests may call it themselves beforehand.
    ~HostRig()
    {
        stop();
        qunsetenv("KORVAN_UPDATER_RECORD");
    }
    // The digest comes separately from the archive, so a test can publish a pair that does not
    // match. The line has the form sha256sum prints: digest, two spaces, file name.
    void publish(const QByteArray &archive, const QByteArray &digest)
    {
        server.serve(folder + ArchiveName, archive);
        server.serve(folder + ArchiveName + ".sha256", digest + "  " + ArchiveName.toLatin1() + "\n");
    }
    // Returns a copy made under the lock, so the caller can search it while the worker goes on
    // recording.
    QList<int> seen()
    {
        std::lock_guard<std::mutex> locker(lock);
        QList<int> copy;
        for (const int state : states)
            copy.append(state);
        return copy;
    }
    // Searches the whole history and not just the current state, so a state that passed between
    // two polls is still found. To ask where the worker is now, tests look at seen().last().
    bool waitForState(int state, int timeoutMs = 20000)
    {
        return QTest::qWaitFor([&] { return seen().contains(state); }, timeoutMs);
    }
    // Ends the worker's thread, which deletes the worker and lets go of the segments.
    void stop()
    {
        // wait() returns once the worker's thread has ended, so nothing records states any more
        // when the proxy is dropped.
        if (thread.isRunning()) {
            thread.quit();
            thread.wait();
        }
        // Deletions posted to the test's thread would otherwise wait for its next event loop, and
        // the proxy has to go after them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        proxy.reset();
    }
};

} // namespace

// Each test builds a HostRig, adjusts what its server offers, starts the thread and compares the
// recorded states. The rigs share the helper's settings and folders as well as the environment, so
// only one may exist at a time.
class TestHostSoftwareUpdater : public QObject
{
    Q_OBJECT

private slots:
    // The hand-over's shared-memory segments take their keys from files in the temporary folder,
    // which the updater program inherits: with a folder of this run's own, two runs at once never
    // meet in each other's segments.
    void initTestCase()
    {
        const QString temp = TestEnvironment::current()->root() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(temp));
        // On Unix, Qt asks TMPDIR for the temporary folder, so it is set before the first rig
        // creates its QTemporaryDir.
        qputenv("TMPDIR", QFile::encodeName(temp));
    }
    // Scales the updater's time limits: the 30 s stall bound becomes 6 s. cleanup() also runs
    // after a failed test, so the factor never leaks into the next one.
    void init() { TimeScale::setFactor(0.2); }
    void cleanup() { TimeScale::setFactor(1.0); }

    void handsOverToTheUpdaterProgram_data()
    {
        QTest::addColumn<bool>("autoUpdate");
        QTest::newRow("automatic") << true;
        QTest::newRow("by the user") << false;
    }
    // Automatic updating runs through without a stop. By the user, the worker pauses twice, and
    // each call from the test is made only after the matching waiting state has been recorded.
    void handsOverToTheUpdaterProgram()
    {
        QFETCH(bool, autoUpdate);
        HostRig rig(autoUpdate);
        const QByteArray archive =
            makeArchive(rig.dir, {QStringLiteral("bin/KorvanHostSoftwareUpdater"),
                                  QStringLiteral("bin/korvan"), QStringLiteral("share/readme")});
        QVERIFY(!archive.isEmpty());
        rig.publish(archive, sha256sumOf(archive));
        rig.thread.start();
        if (!autoUpdate) {
            QVERIFY(rig.waitForState(States::WaitingToDownload));
            QVERIFY(rig.proxy->isOutdated());
            QCOMPARE(rig.proxy->newestBuild(), QStringLiteral("2099.01.01.00.00.00"));
            QVERIFY(rig.proxy->getSoftwareVersionsString().contains(QLatin1String("\"Notes\"")));
            rig.proxy->startDownloadUpdate();
            QVERIFY(rig.waitForState(States::WaitingStartUpdate));
            rig.proxy->launchUpdate();
        }
        // The quit request is the last step of the hand-over on this side, so the list of states
        // is complete once it arrives: six for the automatic run, eight for the one by the user.
        QVERIFY(QTest::qWaitFor([&] { return rig.quitRequests.load() > 0; }, korvanTestTimeout(30000)));
        QList<int> expected{States::CheckingForUpdate};
        if (!autoUpdate)
            expected << States::WaitingToDownload;
        expected << States::Downloading << States::Extracting;
        if (!autoUpdate)
            expected << States::WaitingStartUpdate;
        expected << States::StartingUpdater << States::WaitingToConnect << States::UpdaterConnected;
        // The whole list is compared, so an extra, missing or swapped state fails the test.
        QCOMPARE(rig.seen(), expected);
        QCOMPARE(rig.quitRequests.load(), 1);

        const QString temp = KorvanHelper::instance()->getTempPath();
        QVERIFY(QFile::exists(temp + "/bin/korvan"));
        QVERIFY(QFile::exists(temp + "/share/readme"));
        // The application quits: its segment goes, the updater program notices and writes its record.
        rig.stop();
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(rig.recordPath); }, korvanTestTimeout(20000)));
        const QMap<QString, QString> record = readRecord(rig.recordPath);
        QCOMPARE(record.value("sequence"), QStringLiteral("attached,connected,quit-allowed,host-gone"));
        QCOMPARE(record.value("unpacked"), temp);
        // The test program itself plays the host application here, so its own folder and path are
        // what the updater program must have been given.
        QCOMPARE(record.value("bin"), QCoreApplication::applicationDirPath());
        QCOMPARE(record.value("application"), QCoreApplication::applicationFilePath());
        QCOMPARE(record.value("valid"), QStringLiteral("true"));
        QCOMPARE(record.value("keys"), QStringLiteral("0,1,4,5"));
        // Both sides are resolved, since a process may report its working directory with symbolic
        // links already followed while the helper's path still contains them.
        QCOMPARE(QDir(record.value("workdir")).canonicalPath(), QDir(temp + "/bin").canonicalPath());
        QCOMPARE(record.value("arguments"), QStringLiteral("0"));
    }

    // A tampered or unsafe archive is refused: back to Idle with an error,
    // nothing unpacked, no updater program started.
    void refusesBadArchives_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("tamper");
        QTest::newRow("SHA-256 mismatch")
            << QStringList{QStringLiteral("bin/KorvanHostSoftwareUpdater")} << true;
        // The digest of this archive is right, so the refusal has to come from the entry's path.
        QTest::newRow("entry outside the folder")
            << QStringList{QStringLiteral("bin/KorvanHostSoftwareUpdater"), QStringLiteral("../escape")}
            << false;
    }
    void refusesBadArchives()
    {
        QFETCH(QStringList, entries);
        QFETCH(bool, tamper);
        HostRig rig(true);
        const QByteArray archive = makeArchive(rig.dir, entries);
        QVERIFY(!archive.isEmpty());
        QByteArray served = archive;
        // Flips one bit of the middle byte, 0x41 to 0x01 for instance. The size stays the same and
        // the digest below is that of the untouched archive, so only the SHA-256 check can tell.
        if (tamper)
            served[served.size() / 2] = char(served.at(served.size() / 2) ^ 0x40);
        rig.publish(served, sha256sumOf(archive));
        rig.thread.start();
        QVERIFY(rig.waitForState(States::Downloading));
        // last() needs a non-empty list, which the wait for Downloading has ensured.
        QVERIFY(QTest::qWaitFor([&] { return rig.seen().last() == States::Idle; }, korvanTestTimeout(20000)));
        QVERIFY(!rig.proxy->errorString().isEmpty());
        QVERIFY(!rig.seen().contains(States::StartingUpdater));
        const QString temp = KorvanHelper::instance()->getTempPath();
        // In the second row this entry is harmless by itself, yet it must be missing too: one bad
        // entry refuses the whole archive.
        QVERIFY(!QFile::exists(temp + "/bin/KorvanHostSoftwareUpdater"));
        QVERIFY(!QFile::exists(rig.dir.filePath(QStringLiteral("escape"))));
        rig.stop();
        QVERIFY(!QFile::exists(rig.recordPath));
    }

    // An index the updater cannot take an update from says why, on the way back to Idle.
    void unusableIndexSaysWhy_data()
    {
        // `outdated` stays true for a bad file name because the build date alone decides it; a
        // reply that is no list names no build at all.
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<bool>("outdated");
        QTest::addColumn<QString>("reason");
        QTest::newRow("newest archive named with a folder")
            << QByteArray(R"([{"BuildDate":"2099.01.01.00.00.00","FileName":"../Korvan.zip"}])") << true
            << "\"../Korvan.zip\" is not a plain zip file name";
        QTest::newRow("newest archive not a zip")
            << QByteArray(R"([{"BuildDate":"2099.01.01.00.00.00","FileName":"Korvan.exe"}])") << true
            << "\"Korvan.exe\" is not a plain zip file name";
        QTest::newRow("not a list") << QByteArray("<html>moved</html>") << false << "not a list of builds";
    }
    void unusableIndexSaysWhy()
    {
        QFETCH(QByteArray, index);
        QFETCH(bool, outdated);
        QFETCH(QString, reason);
        HostRig rig(true);
        // Replaces the good index from the rig's constructor, and has to do so before the thread
        // starts and asks for it.
        rig.server.serve(rig.folder + "index.json", index);
        rig.thread.start();
        QVERIFY(QTest::qWaitFor([&] { return rig.seen().size() >= 2; }, 20000));
        QCOMPARE(rig.seen(), (QList<int>{States::CheckingForUpdate, States::Idle}));
        QVERIFY2(rig.proxy->errorString().contains(reason), qPrintable(rig.proxy->errorString()));
        QCOMPARE(rig.proxy->isOutdated(), outdated);
        QCOMPARE(rig.server.requests(rig.folder + ArchiveName), 0);
    }

    // An archive download that stops moving ends long before the transfer's whole time is up, and
    // says that the server went quiet.
    void stalledArchiveDownloadEnds()
    {
        TimeScale::setFactor(0.01); // the stall bound becomes 0.3 s, the whole transfer's 9 s
        HostRig rig(true);
        const QByteArray archive = makeArchive(rig.dir, {QStringLiteral("bin/KorvanHostSoftwareUpdater")});
        QVERIFY(!archive.isEmpty());
        rig.publish(archive, sha256sumOf(archive));
        // Replaces the archive just published by a route that announces 100 bytes and sends none;
        // the digest beside it stays.
        rig.server.stall(rig.folder + ArchiveName);
        rig.thread.start();
        QVERIFY(rig.waitForState(States::Downloading));
        QVERIFY(QTest::qWaitFor([&] { return rig.seen().last() == States::Idle; }, 20000));
        // The text names the unscaled bound of 30 s although the test waits for only 0.3 s, and
        // the 100 bytes are the announced Content-Length.
        QVERIFY2(
            rig.proxy->errorString().contains(QLatin1String("sent nothing for 30 s, after 0 of 100 bytes")),
            qPrintable(rig.proxy->errorString()));
        QVERIFY(!rig.seen().contains(States::Extracting));
    }

    void unreachableServerReturnsToIdle()
    {
        HostRig rig(true);
        // The server still answers, with a 404 for the index. A connection that fails altogether
        // is the case of the next test.
        rig.server.remove(rig.folder + "index.json");
        rig.thread.start();
        QVERIFY(QTest::qWaitFor([&] { return rig.seen().size() >= 2; }, korvanTestTimeout(20000)));
        QCOMPARE(rig.seen(), (QList<int>{States::CheckingForUpdate, States::Idle}));
        QVERIFY(!rig.proxy->errorString().isEmpty());
        QVERIFY(!rig.proxy->isOutdated());
    }

    // A server that refuses the connection is told in the screens' language, the network's reason
    // included: no English text of the network framework inside the German sentence.
    void refusingServerIsToldInGerman()
    {
        QTranslator translator;
        QVERIFY(translator.load(KorvanHelper::translationFilePath(QStringLiteral("ge"))));
        QCoreApplication::installTranslator(&translator);
        // Declared after the translator and before the rig, so the rig goes first, then the
        // installation is undone, and the translator is destroyed last, on a failed check too.
        const auto removeTranslator = qScopeGuard([&] { QCoreApplication::removeTranslator(&translator); });
        quint16 closed = 0;
        {
            // Port 0 lets the system pick a free port. The probe closes at the end of the block,
            // which leaves a port number where nobody listens.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closed = probe.serverPort();
        }
        HostRig rig(true, QStringLiteral("http://127.0.0.1:%1/hs/").arg(closed));
        rig.thread.start();
        QVERIFY(QTest::qWaitFor([&] { return rig.seen().size() >= 2; }, korvanTestTimeout(20000)));
        QCOMPARE(rig.seen(), (QList<int>{States::CheckingForUpdate, States::Idle}));
        const QString told = rig.proxy->errorString();
        // The translator is installed, so translate() gives the German wording here, and the
        // message must contain exactly that.
        QVERIFY2(told.contains(
                     QCoreApplication::translate("NetworkFailures", "the server refused the connection")),
                 qPrintable(told));
        const EnglishTexts english(QStringLiteral(KORVAN_CATALOGUE_DIR "/korvan_ge.ts"));
        // An empty catalogue would have no English text to find, and the next check would pass
        // without testing anything.
        QVERIFY(english.messages() > 0);
        QVERIFY2(english.englishIn(told).isEmpty(), qPrintable(english.englishIn(told)));
    }
};

KORVAN_TEST_MAIN(TestHostSoftwareUpdater)
#include "e2e_hostsoftwareupdater.moc"
