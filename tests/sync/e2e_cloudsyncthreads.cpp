#include "syncrig.h"
#include "testenvironment.h"
#include "timescale.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

// The screens read the facade while the worker runs in its thread: runs over
// a real share with the GUI thread polling every getter and sending the
// actions meanwhile. Built again under ThreadSanitizer.
class CloudSyncThreadsE2E : public QObject
{
    Q_OBJECT

private slots:
    void gettersWhileRunning();
};

void CloudSyncThreadsE2E::gettersWhileRunning()
{
    KORVAN_SKIP_WITHOUT_DAV_SERVER(DavServer::Apache);
    TimeScale::setFactor(0.02);
    DavServer server(DavServer::Apache);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QTemporaryDir dir;
    const QString session = selectSession(dir.path(), QStringLiteral("Threads"));

    // Everything the worker reads is in place before its thread starts.
    RecordStore store;
    for (quint64 id = 1; id <= 40; ++id) {
        store.add(int(id % 3), 0x7000 + id, QStringLiteral("o%1").arg(id),
                  QByteArray(int(id) * 100, char(id)), 1750000000 + qint64(id));
    }
    for (const auto &[key, value] : SyncRig::settingsFor(server).toStdMap())
        Helper::instance()->setSetting(key, value, key == QLatin1String("CloudSync/Password"));
    QThread thread;
    auto sync = std::make_unique<CloudSync>(&store);
    // A failed check leaves the test here: the worker goes and its thread ends first, so the
    // failure is reported instead of the thread's destruction aborting the run.
    const auto stop = qScopeGuard([&] {
        sync.reset();
        thread.quit();
        thread.wait();
    });
    sync->registerWorkerThread(&thread, QStringLiteral("cloudSyncThread "));
    QSignalSpy complete(sync.get(), &CloudSync::syncComplete);
    // The facade's notice reaches this thread after the worker may have moved on: what a screen
    // shows is the state at the time it reads, so short states (a single request) can go unseen.
    QStringList seen;
    QSignalSpy notices(sync.get(), &CloudSync::stateStringChanged);
    QObject::connect(sync.get(), &CloudSync::stateStringChanged, sync.get(),
                     [&]() { seen << sync->getStateString(); });
    thread.start();
    sync->setEnabled(true);
    QVERIFY(QTest::qWaitFor([&]() { return sync->getOnline(); }, korvanTestTimeout(20000)));

    for (int run = 0; run < 3; ++run) {
        const int before = complete.count();
        sync->autoSync();
        QVERIFY(QTest::qWaitFor(
            [&]() {
                // What a screen reads while the run goes on.
                seen << sync->getStateString();
                sync->getCategoryString();
                sync->getProgress();
                sync->getOnline();
                return complete.count() > before;
            },
            korvanTestTimeout(60000)));
    }
    Barrier::drain(&thread);
    QCOMPARE(sync->getStateString(), QStringLiteral("Cloud idle"));
    // Every run announced its steps, and whatever was read was a whole state of the worker's.
    QVERIFY2(notices.count() >= 3 * 3, qPrintable(QString::number(notices.count())));
    const QRegularExpression state(
        QStringLiteral("Cloud idle|Sync: (Checking|Creating) remote Session|Sync: Remote Session exists|"
                       "Sync: (Checking|Creating) remote data folder|Sync: Listing remote items|"
                       "Sync: Download remote index, items left: \\d+|Sync: Merging indexes|Sync: In "
                       "progress, items left: \\d+"));
    for (const QString &text : qAsConst(seen))
        QVERIFY2(state.match(text).capturedLength() == text.size(), qPrintable(text));
    // Forty objects take long enough for the screen to see the run under way.
    QVERIFY(std::any_of(seen.cbegin(), seen.cend(), [](const QString &text) {
        return text.startsWith(QLatin1String("Sync: In progress, items left: "));
    }));
    QCOMPARE(snapshot(server.shareFolder() + QStringLiteral("/Threads")).size(), 80);

    sync.reset();
    thread.quit();
    QVERIFY(thread.wait(korvanTestTimeout(10000)));
    Q_UNUSED(session);
}

KORVAN_TEST_MAIN(CloudSyncThreadsE2E)
#include "e2e_cloudsyncthreads.moc"
