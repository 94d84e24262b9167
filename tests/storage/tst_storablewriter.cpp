#include "barrier.h"
#include "filesystemfaults.h"
#include "notificationhub.h"
#include "storablewriter.h"
#include "testenvironment.h"
#include "testrecord.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// A write step that tells each batch it is given and can be held at its start, so a test decides
// what is queued while a batch is being written.
class GatedWrite
{
public:
    using Batch = std::vector<std::pair<QString, QByteArray>>;

    StorableWriter::Write step()
    {
        return [this](const std::vector<StorableWriter::Record> &records) {
            Batch batch;
            for (const auto &record : records)
                batch.emplace_back(record.path, record.bytes);
            std::unique_lock<std::mutex> lock(m_mutex);
            m_batches.push_back(batch);
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return !m_held; });
            std::vector<bool> saved;
            for (const auto &record : records)
                saved.push_back(!m_failing.contains(record.path));
            return saved;
        };
    }

    void hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = true;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }
    void fail(const QString &path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failing.insert(path);
    }
    // Waits until the writer has started count batches.
    bool waitForBatches(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_batches.size() >= count; });
    }
    std::vector<Batch> batches()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_batches;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    QSet<QString> m_failing;
    std::vector<Batch> m_batches;
};

bool ready(const std::shared_future<bool> &result)
{
    return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QString labelIn(const QString &folder, quint64 id)
{
    TestRecord copy(folder, id);
    return copy.loadFromDisk() ? copy.label() : QStringLiteral("<unreadable>");
}

constexpr char kQuitFolderVariable[] = "KORVAN_TST_STORABLEWRITER_QUIT_FOLDER";

} // namespace

class TestStorableWriter : public QObject
{
    Q_OBJECT

private:
    QString folder(const QString &name) const { return TestEnvironment::current()->sessionPath() + name; }

private slots:
    void cleanup() { Storable::setBackgroundSaveThread(nullptr); }

    void recordsOfAWaitingFileAreReplacedByTheNewest();
    void failedWriteReachesEveryCaller();
    void endOfTheWriterWritesWhatWaits();
    void discardDropsWaitingRecordsAndAwaitsTheWrite();
    void backgroundSavesKeepOrderAndTheLastState();
    void readsSeeQueuedSaves();
    void failedBackgroundSaveIsReportedToWhoAsks();
    void failedBackgroundSaveIsToldToTheUser_data();
    void failedBackgroundSaveIsToldToTheUser();
    void erasedObjectStaysErased();
    void quitWritesEveryQueuedSave();
};

void TestStorableWriter::recordsOfAWaitingFileAreReplacedByTheNewest()
{
    GatedWrite gate;
    gate.hold();
    StorableWriter writer(gate.step());
    std::atomic<int> doneCalls{0};
    const auto count = [&](bool saved) { doneCalls += saved ? 1 : 100; };
    const auto first = writer.enqueue("/d/f", "f1", count);
    QVERIFY(gate.waitForBatches(1));
    // The first record of f is being written: the next ones wait, and the newest of them replaces
    // the others. g keeps its place between them.
    const auto second = writer.enqueue("/d/f", "f2", count);
    const auto other = writer.enqueue("/d//g", "g1", count);
    const auto third = writer.enqueue("/d/f", "f3", count);
    QVERIFY(!ready(first) && !ready(second));
    gate.release();
    writer.flush();
    QVERIFY(ready(first) && ready(second) && ready(third) && ready(other));
    QVERIFY(first.get() && second.get() && third.get() && other.get());
    QCOMPARE(doneCalls.load(), 4);
    const auto batches = gate.batches();
    QCOMPARE(batches.size(), size_t(2));
    QCOMPARE(batches[0], (GatedWrite::Batch{{"/d/f", "f1"}}));
    // One spelling per file: "/d//g" is "/d/g".
    QCOMPARE(batches[1], (GatedWrite::Batch{{"/d/f", "f3"}, {"/d/g", "g1"}}));
}

void TestStorableWriter::failedWriteReachesEveryCaller()
{
    GatedWrite gate;
    gate.fail("/d/bad");
    gate.hold();
    StorableWriter writer(gate.step());
    const auto blocker = writer.enqueue("/d/bad", "0");
    QVERIFY(gate.waitForBatches(1));
    std::atomic<int> failures{0};
    const auto bad = writer.enqueue("/d/bad", "1", [&](bool saved) { failures += saved ? 0 : 1; });
    const auto badAgain = writer.enqueue("/d/bad", "2", [&](bool saved) { failures += saved ? 0 : 1; });
    const auto good = writer.enqueue("/d/good", "3");
    gate.release();
    QVERIFY(!blocker.get());
    QVERIFY(!bad.get());
    QVERIFY(!badAgain.get());
    QVERIFY(good.get());
    QCOMPARE(failures.load(), 2);
}

void TestStorableWriter::endOfTheWriterWritesWhatWaits()
{
    GatedWrite gate;
    std::shared_future<bool> results[3];
    {
        gate.hold();
        StorableWriter writer(gate.step());
        results[0] = writer.enqueue("/d/a", "a");
        QVERIFY(gate.waitForBatches(1));
        results[1] = writer.enqueue("/d/b", "b");
        results[2] = writer.enqueue("/d/a", "a2");
        gate.release();
    }
    for (const auto &result : results)
        QVERIFY(ready(result) && result.get());
    const auto batches = gate.batches();
    QCOMPARE(batches.size(), size_t(2));
    QCOMPARE(batches[1], (GatedWrite::Batch{{"/d/b", "b"}, {"/d/a", "a2"}}));
}

void TestStorableWriter::discardDropsWaitingRecordsAndAwaitsTheWrite()
{
    GatedWrite gate;
    gate.hold();
    StorableWriter writer(gate.step());
    const auto writing = writer.enqueue("/m/x/kit", "k1");
    QVERIFY(gate.waitForBatches(1));
    const auto waitingInside = writer.enqueue("/m/x/track", "t1");
    const auto waitingBeside = writer.enqueue("/m/xy", "other");
    std::atomic<bool> discarded{false};
    std::atomic<bool> dropped{false};
    std::thread remover([&] {
        dropped = writer.discard("/m/x");
        discarded = true;
    });
    // Ends the write and the remover also when a check below fails.
    const auto join = qScopeGuard([&] {
        gate.release();
        remover.join();
    });
    // The record below the folder that waits is dropped at once; the one being written is waited for.
    QVERIFY(waitingInside.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QVERIFY(!waitingInside.get());
    QVERIFY(!discarded.load());
    gate.release();
    QTRY_VERIFY(discarded.load());
    QVERIFY(dropped.load());
    QVERIFY(writing.get());
    QVERIFY(waitingBeside.get());
    writer.flush();
    for (const auto &batch : gate.batches())
        for (const auto &record : batch)
            QVERIFY2(record.first != "/m/x/track", qPrintable(record.first));
}

void TestStorableWriter::backgroundSavesKeepOrderAndTheLastState()
{
    const QString dir = folder(QStringLiteral("order"));
    Storable::setBackgroundSaveThread(QThread::currentThread());
    TestRecord record(dir, 0xa1);
    for (int i = 0; i < 50; ++i) {
        record.setLabel(QStringLiteral("state %1").arg(i));
        QVERIFY(record.saveToDisk());
    }
    // Saves of another thread go through the same queue, after those made before them.
    record.setLabel(QStringLiteral("from a worker"));
    bool workerSaved = false;
    std::thread worker([&] { workerSaved = record.saveToDisk(); });
    worker.join();
    QVERIFY(workerSaved);
    QCOMPARE(labelIn(dir, 0xa1), QStringLiteral("from a worker"));

    record.setLabel(QStringLiteral("A"));
    QVERIFY(record.saveToDiskImmediate());
    record.setLabel(QStringLiteral("B"));
    QVERIFY(record.saveToDisk());
    StorableWriter::instance().flush();
    QCOMPARE(labelIn(dir, 0xa1), QStringLiteral("B"));
}

void TestStorableWriter::readsSeeQueuedSaves()
{
    // Read right after the save was queued: what the object saved, not what the disk held before.
    const QString dir = folder(QStringLiteral("readback"));
    Storable::setBackgroundSaveThread(QThread::currentThread());
    TestRecord record(dir, 0xc1);
    for (int i = 0; i < 20; ++i) {
        record.setLabel(QStringLiteral("label %1").arg(i));
        record.samples = QVector<double>(5000 * (i % 3 + 1), double(i));
        QVERIFY(record.saveToDisk());
        TestRecord copy(dir, 0xc1);
        QVERIFY(copy.loadFromDisk());
        QCOMPARE(copy.label(), record.label());
        QCOMPARE(copy.samples, record.samples);
    }
    // A folder scan finds an object whose first save was only queued.
    TestRecord fresh(dir, 0xc2);
    fresh.setLabel(QStringLiteral("fresh"));
    QVERIFY(fresh.saveToDisk());
    std::vector<std::unique_ptr<TestRecord>> loaded;
    TestRecord probe(dir);
    probe.onLoaded = [&](TestRecord *read) { loaded.emplace_back(read); };
    probe.scanFolder();
    QStringList found;
    for (const auto &read : loaded)
        found << read->label();
    QVERIFY2(found.contains(QStringLiteral("fresh")), qPrintable(found.join(',')));
}

void TestStorableWriter::failedBackgroundSaveIsReportedToWhoAsks()
{
    // A folder stands where the file belongs.
    const QString dir = folder(QStringLiteral("blocked"));
    QVERIFY(QDir().mkpath(dir + QStringLiteral("/b1.kqm/inner")));
    Storable::setBackgroundSaveThread(QThread::currentThread());
    TestRecord record(dir, 0xb1);
    // The GUI thread does not wait: it learns the outcome only when the writer happened to be
    // done already (a loaded machine may run the writer first)...
    record.saveToDisk();
    // ...while a caller that needs the outcome gets it from the writer.
    bool reported = true;
    const std::shared_future<bool> result = record.queueSave([&](bool saved) { reported = saved; });
    QVERIFY(!result.get());
    QVERIFY(!reported);
    // A record that cannot be made fails at once, on every thread.
    record.failHalfway = true;
    QVERIFY(!record.saveToDisk());
    Storable::setBackgroundSaveThread(nullptr);
    QVERIFY(!record.saveToDisk());
}

void TestStorableWriter::failedBackgroundSaveIsToldToTheUser_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<int>("call");
    QTest::newRow("a plain file where the folder belongs") << QStringLiteral("Data") << -1;
    QTest::newRow("the rename fails") << QString() << int(FileSystemFaults::Rename);
    QTest::newRow("the sync of a new file's folder fails") << QString() << int(FileSystemFaults::FolderSync);
}

void TestStorableWriter::failedBackgroundSaveIsToldToTheUser()
{
    QFETCH(QString, blocked);
    QFETCH(int, call);
    const QString session = folder(QStringLiteral("told%1").arg(QTest::currentDataTag()).remove(' '));
    QVERIFY(QDir().mkpath(session));
    if (!blocked.isEmpty()) {
        QFile plain(session + "/" + blocked);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    const QString dir = session + QStringLiteral("/Data");
    FileSystemFaults faults;
    if (call >= 0)
        faults.failFrom(FileSystemFaults::Call(call), 1);
    // What earlier tests left to tell is told before counting.
    StorableWriter::instance().flush();
    Barrier::settle();
    Storable::setBackgroundSaveThread(QThread::currentThread());
    QSignalSpy errors(NotificationHub::instance(), &NotificationHub::error);
    TestRecord record(dir, 0xd1);
    record.setLabel(QStringLiteral("told"));
    // Another new file, so that each save makes a name of its own.
    TestRecord asked(dir, 0xd2);
    const QThread *const asking = QThread::currentThread();
    QList<bool> outcomes;
    QList<const QThread *> threads;
    {
        const FileSystemFaults::Scope scope(faults);
        // The GUI thread does not wait: the save is only queued (its result is false only where the
        // writer happened to be done already)...
        record.saveToDisk();
        // ...and a caller that asks learns the outcome on its own thread, from the event loop.
        asked.saveThen(this, [&](bool saved) {
            outcomes << saved;
            threads << QThread::currentThread();
        });
    }
    QTRY_COMPARE(outcomes, QList<bool>{false});
    QCOMPARE(threads, QList<const QThread *>{asking});
    // The user is told about the save nobody waited for, naming the object and its file; once: the
    // caller that asked for the outcome tells its own words.
    QTRY_VERIFY(!errors.isEmpty());
    StorableWriter::instance().flush();
    Barrier::settle();
    QCOMPARE(errors.size(), 1);
    const QString told = errors.first().first().toString();
    QVERIFY2(told.contains(record.getAbsoluteFileName()) && told.contains(QStringLiteral("\"told\"")),
             qPrintable(told));
    if (call >= 0)
        QVERIFY(faults.calls(FileSystemFaults::Call(call)) >= 1);
    if (call != int(FileSystemFaults::FolderSync)) {
        QVERIFY(!QFileInfo::exists(record.getAbsoluteFileName()));
        QVERIFY(!QFileInfo::exists(asked.getAbsoluteFileName()));
    }

    // A caller gone before the outcome arrives is not called.
    auto *gone = new QObject;
    bool called = false;
    {
        const FileSystemFaults::Scope scope(faults);
        asked.saveThen(gone, [&called](bool) { called = true; });
    }
    delete gone;
    StorableWriter::instance().flush();
    Barrier::settle();
    QVERIFY(!called);
}

void TestStorableWriter::erasedObjectStaysErased()
{
    const QString dir = folder(QStringLiteral("erased"));
    Storable::setBackgroundSaveThread(QThread::currentThread());
    for (int round = 0; round < 20; ++round) {
        TestRecord record(dir, 0xe0 + quint64(round));
        record.samples = QVector<double>(20000, double(round));
        QVERIFY(record.saveToDisk());
        QVERIFY(record.eraseFromDisk());
        StorableWriter::instance().flush();
        QVERIFY2(!QFileInfo::exists(record.getAbsoluteFileName()), qPrintable(QString::number(round)));
    }
}

void TestStorableWriter::quitWritesEveryQueuedSave()
{
    const QByteArray childFolder = qgetenv(kQuitFolderVariable);
    if (!childFolder.isEmpty()) {
        // Child: queue A then B and leave the process at once, as a quit does.
        const QString dir = QString::fromLocal8Bit(childFolder);
        Storable::setBackgroundSaveThread(QThread::currentThread());
        for (quint64 id = 1; id <= 20; ++id) {
            TestRecord record(dir, id);
            record.samples = QVector<double>(50000, 1.0);
            record.setLabel(QStringLiteral("A"));
            QVERIFY(record.saveToDisk());
            record.setLabel(QStringLiteral("B"));
            QVERIFY(record.saveToDisk());
        }
        std::exit(0);
    }
    const QString dir = folder(QStringLiteral("quit"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kQuitFolderVariable), dir);
    // The child leaves through exit() in the middle of a test, past the test library's own
    // clean-up: what that library still holds is no leak of ours.
    const QString asanOptions = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), asanOptions.isEmpty()
                                                   ? QStringLiteral("detect_leaks=0")
                                                   : asanOptions + QStringLiteral(":detect_leaks=0"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                korvanTestArguments({QStringLiteral("quitWritesEveryQueuedSave")}));
    QVERIFY(child.waitForFinished(korvanTestTimeout(60000)));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAll().constData());
    for (quint64 id = 1; id <= 20; ++id)
        QCOMPARE(labelIn(dir, id), QStringLiteral("B"));
}

KORVAN_TEST_MAIN(TestStorableWriter)
#include "tst_storablewriter.moc"
