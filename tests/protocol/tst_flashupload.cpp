// The flash readers driven by the scheduler against a simulated device in-process: allocation
// table, header and data pages of a recording, compared sample by sample with the simulator's
// seeded values; plus the event log, the test page and block erase.
#include "appcontroller.h"
#include "deleteflashblock.h"
#include "getflashpagetest.h"
#include "inprocessbridge.h"
#include "simdevice.h"
#include "simflash.h"
#include "testenvironment.h"
#include "uploaddatapages.h"
#include "uploadeventlog.h"
#include "uploadheader.h"
#include "uploadmat.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace devsim;

namespace {

// Stores from whichever thread parses; read by the test once the reader is done.
class MapSink : public SampleSink
{
public:
    // QMap::insert replaces an existing number, so a sample delivered twice can be seen only as a
    // repeat in order. Each value is cut out of the page with mid(), width bytes from its own
    // offset.
    void storeSamples(const QByteArray &data, int width, const quint32 *numbers, const int *offsets,
                      int count) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        threads.insert(QThread::currentThread());
        for (int i = 0; i < count; ++i) {
            samples.insert(numbers[i], data.mid(offsets[i], width));
            order.append(numbers[i]);
        }
    }
    // Notes how many samples the sink held when the upload was reported done.
    void noteDone()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        heldAtDone = samples.size();
    }
    // Takes the stored state into the caller's thread.
    void sync() { std::lock_guard<std::mutex> guard(m_mutex); }

    // The test reads these fields without the lock, but only after the upload was reported done
    // and sync() has been called on the sink.
    QMap<quint32, QByteArray> samples;
    QVector<quint32> order;  // sample numbers as they arrived
    QSet<QThread *> threads; // where they were stored
    int heldAtDone = -1;

private:
    std::mutex m_mutex;
};

struct Rig
{
    InProcessBridge bridge;
    AppController controller{&bridge};
    SimDevice *device = nullptr;
    SimFlash *flash = nullptr;

    Rig(quint64 serial, const QByteArray &firmware)
    {
        SimDeviceConfig config;
        config.serial = serial;
        config.firmwareRevision = firmware;
        device = new SimDevice(config, serial, &bridge);
        // Installed before attach(), so a request coming over the bridge finds the flash in place.
        flash = SimFlash::install(device);
        bridge.attach(device);
        bridge.setFirmware(serial, QString::fromLatin1(device->state().firmwareText()));
    }
    int requests(const QByteArray &tag) const
    {
        int n = 0;
        for (const ReceivedFrame &f : device->receivedFrames())
            n += f.tag == tag ? 1 : 0;
        return n;
    }
};

// The tracks are {id, width, down-sampling, ...}: one at full rate, one of width 0 that gets no
// slot, and two thinned by 3 and 2. Numbering from 7 makes the thinned tracks start later: the
// first multiple of 3 is 9, the first of 2 is 8.
RecordingSpec recording(quint64 id, int pages)
{
    RecordingSpec spec;
    spec.measurementId = id;
    spec.seed = 0xC0FFEE;
    spec.dataPages = pages;
    spec.firstSampleNumber = 7;
    spec.tracks = {{0x0111, 6, 1, 0}, {0x0222, 0, 1, 0}, {0x0333, 2, 3, 1}, {0x0444, 8, 2, 0}};
    return spec;
}

// Each test run takes a fresh serial, because message numbers are kept per serial outside the Rig
// and would otherwise carry over from the row before.
quint64 serialCounter = 0x7A0000000000ULL;

// Moves the reader into the thread, which ends once the scheduler has disposed of the reader.
void runInThread(UploadDataPages *reader, QThread *thread)
{
    reader->moveToThread(thread);
    // The connection is direct because the QThread object belongs to the test's thread, which
    // later blocks in wait(): a queued quit() would sit there undelivered and the wait would time
    // out.
    QObject::connect(reader, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    thread->start();
}

} // namespace

class TestFlashUpload : public QObject
{
    Q_OBJECT
private slots:
    // Each scenario runs twice, with the reader in the scheduler's thread and in one of its own.
    // The requests column lists the pages asked for by each <GetFlashPages>; one asks for 40 at
    // most, so 100 pages give 40, 40 and 20.
    void upload_data()
    {
        QTest::addColumn<QByteArray>("firmware");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QList<quint32>>("badCrc");
        QTest::addColumn<int>("dropPage"); // data page index, -1 none
        QTest::addColumn<QList<int>>("requests");
        QTest::addColumn<bool>("ownThread"); // the reader lives in a thread of its own, as in uploads
        for (bool own : {false, true}) {
            const char *where = own ? ", reader in its own thread" : "";
            QTest::addRow("100 pages%s", where) << QByteArray("190611120000") << true << QList<quint32>()
                                                << -1 << QList<int>{40, 40, 20} << own;
            QTest::addRow("firmware without record CRC%s", where)
                << QByteArray("170704000000") << true << QList<quint32>() << -1 << QList<int>{40, 40, 20}
                << own;
            // 400 is a multiple of 1 and 2 but not of 3, so the bad record costs two of the three
            // stored tracks a sample and leaves the third complete.
            QTest::addRow("one record with a bad CRC%s", where)
                << QByteArray("190611120000") << true << QList<quint32>{400} << -1 << QList<int>{40, 40, 20}
                << own;
            // Without a stop page the reader cannot shorten its last request: the third one asks
            // for 40 pages though only 20 of them hold data.
            QTest::addRow("never stopped%s", where) << QByteArray("190611120000") << false << QList<quint32>()
                                                    << -1 << QList<int>{40, 40, 40} << own;
            // The reader goes back to the missing page: it asks from index 57 for 40 pages, up to
            // 96, and then for 97 to 99, hence 40 and 3 after the first two requests.
            QTest::addRow("dropped page is asked again%s", where)
                << QByteArray("190611120000") << true << QList<quint32>() << 57 << QList<int>{40, 40, 40, 3}
                << own;
        }
    }
    void upload()
    {
        QFETCH(QByteArray, firmware);
        QFETCH(bool, finished);
        QFETCH(QList<quint32>, badCrc);
        QFETCH(int, dropPage);
        QFETCH(QList<int>, requests);
        QFETCH(bool, ownThread);
        const quint64 serial = ++serialCounter;
        Rig rig(serial, firmware);
        RecordingSpec spec = recording(0xABCDEF0123ULL, 100);
        spec.finished = finished;
        for (quint32 sn : badCrc)
            spec.badCrcSamples.insert(sn);
        rig.flash->flash().addRecording(recording(0x42, 2)); // an earlier recording in the table
        const RecordingInfo info = rig.flash->addRecording(spec);
        QVERIFY(info.ok);
        if (dropPage >= 0) {
            // Data page 0 follows the header page, so index 57 takes 58 steps from headerPage,
            // which is why the loop includes dropPage itself.
            quint32 page = info.headerPage;
            for (int i = 0; i <= dropPage; ++i)
                page = FlashImage::nextPage(page);
            rig.flash->dropPageOnce(page);
        }
        // Move the device's message numbers close to the wrap, so the pages cross 255 -> 0.
        while (Message::peekMessageNumber(serial) != 200)
            Message::advanceMessageNumber(serial);

        // Allocation table.
        auto *mat = new UploadMAT(serial);
        mat->resetMessage();
        mat->setDeviceSerial(serial);
        QSignalSpy table(mat, &UploadMAT::deviceMATcomplete);
        QVERIFY(rig.controller.scheduleMessage(mat));
        QVERIFY(table.wait(korvanTestTimeout(5000)));
        const auto found = table.at(0).at(1).value<AllocationTable::Table>();
        QCOMPARE(found.size(), 2);
        const quint32 start = found.value(spec.measurementId).first;
        const quint32 stop = found.value(spec.measurementId).second;
        QCOMPARE(start, info.headerPage);
        // For a recording that was not stopped the table yields this fixed end address, and the
        // reader below gets it as its last page.
        QCOMPARE(stop, finished ? info.stopPage : 0x010FFF3Fu);

        // Header.
        auto *header = new UploadHeader(serial, FlashAddress::fromPacked(start), spec.measurementId);
        QSignalSpy headerDone(header, &Message::messageDone);
        QSignalSpy tracks(header, &ParseHeader::DeviceTrackFound);
        QVERIFY(rig.controller.scheduleMessage(header));
        QVERIFY(headerDone.wait(korvanTestTimeout(5000)));
        QCOMPARE(tracks.count(), spec.tracks.size());
        QVector<quint8> widths;
        QVector<quint16> ids;
        for (const QList<QVariant> &t : qAsConst(tracks)) {
            // The width-0 track is reported too, so four signals come but three slots are made.
            // ids keeps the track of each slot, since slots no longer match positions in
            // spec.tracks: slot 1 is 0x0333, at index 2.
            if (t.at(3).value<quint8>()) {
                widths << t.at(3).value<quint8>();
                ids << t.at(2).value<quint16>();
            }
        }

        // Data pages.
        FlashAddress first = FlashAddress::fromPacked(start);
        first.nextPage();
        auto *reader = new UploadDataPages(serial, spec.measurementId, first, FlashAddress::fromPacked(stop));
        if (dropPage >= 0)
            reader->setRetryInterval(300);
        // The reader gets raw pointers, so the sinks must stay put while the vector grows; MapSink
        // could not be moved anyway because of its mutex. Declared before readerThread, they also
        // outlive it.
        std::vector<std::unique_ptr<MapSink>> sinks;
        reader->setSlotWidths(widths);
        for (int slot = 0; slot < widths.size(); ++slot) {
            sinks.push_back(std::make_unique<MapSink>());
            reader->setSlotSink(slot, sinks.back().get());
        }
        // Counted in the thread that reports them (the reader's own, when it has one).
        std::atomic<int> done{0};
        std::atomic<int> aborted{0};
        QObject::connect(
            reader, &UploadDataPages::uploadDone, reader,
            [&sinks, &done]() {
                for (const auto &sink : sinks)
                    sink->noteDone();
                // Raised after each sink has noted its count, because the test's thread moves on
                // as soon as it sees 1 and then reads heldAtDone.
                ++done;
            },
            Qt::DirectConnection);
        QObject::connect(
            reader, &UploadDataPages::uploadAborted, reader, [&aborted]() { ++aborted; },
            Qt::DirectConnection);
        QThread readerThread;
        if (ownThread)
            runInThread(reader, &readerThread);
        QVERIFY(rig.controller.scheduleMessage(reader));
        QTRY_COMPARE_WITH_TIMEOUT(done.load(), 1, 10000);
        QCOMPARE(aborted.load(), 0);
        if (ownThread) {
            // The scheduler disposes of the reader; its thread ends with it.
            QVERIFY(readerThread.wait(korvanTestTimeout(10000)));
        }
        for (size_t slot = 0; slot < sinks.size(); ++slot) {
            sinks[slot]->sync();
            // Decoding and storing never ran in the scheduler's (GUI) thread when the reader lives
            // elsewhere; pages were stored in the order they came, before the upload was done.
            const QSet<QThread *> expectedThreads{ownThread ? &readerThread : QThread::currentThread()};
            QCOMPARE(sinks[slot]->threads, expectedThreads);
            // adjacent_find stops at the first neighbours with left >= right, so reaching the end
            // means strictly rising numbers: 9, 12, 15 passes, while 12, 12 or 12, 9 fails.
            QVERIFY(std::adjacent_find(sinks[slot]->order.cbegin(), sinks[slot]->order.cend(),
                                       std::greater_equal<quint32>()) == sinks[slot]->order.cend());
            QCOMPARE(sinks[slot]->heldAtDone, sinks[slot]->samples.size());
        }

        QList<int> sizes;
        bool wrapped = false;
        for (const ReceivedFrame &f : rig.device->receivedFrames()) {
            if (f.tag != "<GetFlashPages>")
                continue;
            // The payload starts with the first and the last page as packed big-endian 32-bit
            // addresses. Both ends count, hence the + 1 below: a distance of 39 is a request of 40
            // pages.
            const FlashAddress from =
                FlashAddress::fromPacked(qFromBigEndian<quint32>(f.payload.constData()));
            const FlashAddress to =
                FlashAddress::fromPacked(qFromBigEndian<quint32>(f.payload.constData() + 4));
            sizes << from.pagesBetween(to) + 1;
            // The pages of a request are numbered on from the frame's own number. With 230 and 40
            // pages the last is 230 + 39 = 269, which is 13 as a quint8 and below 230, so the wrap
            // lies inside this request.
            wrapped = wrapped || quint8(f.number + from.pagesBetween(to)) < f.number;
        }
        QCOMPARE(sizes, requests);
        QVERIFY(wrapped);

        // Every sample the device recorded arrived with its seeded value, except exactly the
        // records written with a bad CRC.
        for (int slot = 0; slot < widths.size(); ++slot) {
            int index = 0;
            while (index < spec.tracks.size() && spec.tracks[index].trackId != ids[slot])
                ++index;
            QVERIFY(index < spec.tracks.size());
            const RecordedTrack *track = &spec.tracks[index];
            int expectedCount = 0;
            for (quint32 sn = info.firstSample; sn <= info.lastSample; ++sn) {
                const bool present = sn % track->downSampling == 0 && !spec.badCrcSamples.contains(sn);
                QCOMPARE(sinks[size_t(slot)]->samples.contains(sn), present);
                if (!present)
                    continue;
                ++expectedCount;
                QCOMPARE(sinks[size_t(slot)]->samples.value(sn),
                         RecordingWriter::sampleBytes(spec.seed, track->trackId, sn, track->width,
                                                      spec.baseFrequency));
            }
            // The loop looks only between firstSample and lastSample; the equal size rules out
            // extra samples outside that range.
            QCOMPARE(sinks[size_t(slot)]->samples.size(), expectedCount);
            // The device's tally includes the record with the bad CRC, so one is taken off where
            // the track has a sample in it: 400 % 2 is 0, one less; 400 % 3 is 1, nothing off.
            QCOMPARE(expectedCount, info.samplesPerTrack[index] -
                                        (badCrc.isEmpty() || badCrc.first() % track->downSampling ? 0 : 1));
        }
    }

    // Each page of a request starts the wait for the next one again, wherever the reader parses:
    // a request whose pages trickle in for longer than the retry interval, each page well within
    // it, is never asked again.
    void pagesTricklingInKeepTheRequestAlive_data()
    {
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("reader in the scheduler's thread") << false;
        QTest::newRow("reader in its own thread") << true;
    }
    void pagesTricklingInKeepTheRequestAlive()
    {
        QFETCH(bool, ownThread);
        const quint64 serial = ++serialCounter;
        Rig rig(serial, "190611120000");
        const RecordingInfo info = rig.flash->addRecording(recording(0x51, 20));
        QVERIFY(info.ok);
        Fault trickle;
        trickle.mode = FaultMode::SplitWrites;
        trickle.onlyTag = "<GetFlashPages>";
        // As many pieces as pages, so roughly one page comes per 60 ms gap, well inside the retry
        // interval of 600 set below, while the whole answer takes about twice that interval.
        trickle.splitPieces = 20;
        trickle.splitGapMs = 60; // about 1.2 s for the request
        rig.device->setFault(trickle);

        FlashAddress first = FlashAddress::fromPacked(info.headerPage);
        first.nextPage();
        auto *reader = new UploadDataPages(serial, 0x51, first, FlashAddress::fromPacked(info.stopPage));
        reader->setRetryInterval(600);
        QSignalSpy retries(reader, &UploadDataPages::uploadRetry);
        std::atomic<int> done{0};
        QObject::connect(
            reader, &UploadDataPages::uploadDone, reader, [&done]() { ++done; }, Qt::DirectConnection);
        QThread readerThread;
        if (ownThread)
            runInThread(reader, &readerThread);
        QVERIFY(rig.controller.scheduleMessage(reader));
        QTRY_COMPARE_WITH_TIMEOUT(done.load(), 1, 10000);
        if (ownThread)
            QVERIFY(readerThread.wait(korvanTestTimeout(10000)));
        QCOMPARE(rig.requests("<GetFlashPages>"), 1);
        // The spy records in the thread that emits, so it is read after the reader's thread has
        // ended.
        QCOMPARE(retries.count(), 0);
    }

    void eventLogTestPageAndErase()
    {
        const quint64 serial = ++serialCounter;
        Rig rig(serial, "190611120000");
        rig.flash->flash().appendEvent(100, 1, 0);
        rig.flash->flash().appendEvent(200, 8, 1);

        // The entries go to the application log, named.
        QTest::ignoreMessage(QtDebugMsg,
                             " EventLog Entry found. Time: 100 EventId: 1Event Name: Device Booted "
                             "EventArgument: 0");
        // The text is matched in full, odd spacing included, and a message that does not appear
        // fails the test, so a change to the reader's log line has to be repeated here.
        QTest::ignoreMessage(QtDebugMsg, " EventLog Entry found. Time: 200 EventId: 8Event Name: PowerState "
                                         "changed EventArgument: Active");
        auto *log = new UploadEventLog(serial);
        QVERIFY(rig.controller.scheduleMessage(log));
        QTRY_COMPARE_WITH_TIMEOUT(rig.requests("<GetFlashPage>"), 2, 5000);
        // The second request reaching the device does not mean its answer has been parsed, so the
        // test also waits until the controller has nothing active or scheduled.
        QTRY_VERIFY(rig.controller.numberOfActiveMessages() == 0 &&
                    rig.controller.numberOfScheduledMessages() == 0);

        auto *pass = new GetFlashPageTest(serial, FlashAddress(0, 3, 0), FlashAddress(0, 3, 0));
        QSignalSpy passed(pass, &Message::messageDone);
        QVERIFY(rig.controller.scheduleMessage(pass));
        QVERIFY(passed.wait(korvanTestTimeout(5000)));

        // Address 0x300 is the packed form of FlashAddress(0, 3, 0), so the damage hits the page
        // that has just passed.
        rig.flash->flash().image().corruptByte(0x300, 77, 0);
        auto *fail = new GetFlashPageTest(serial, FlashAddress(0, 3, 0), FlashAddress(0, 3, 0));
        QSignalSpy failed(fail, &Message::messageFailed);
        QVERIFY(rig.controller.scheduleMessage(fail));
        QVERIFY(failed.wait(korvanTestTimeout(5000)));

        auto *erase = new DeleteFlashBlock(serial, FlashAddress(0, 2, 0), FlashAddress(0, 2, 0));
        QSignalSpy erased(erase, &QObject::destroyed);
        QVERIFY(rig.controller.scheduleMessage(erase));
        QVERIFY(erased.wait(korvanTestTimeout(5000)));
        // 0x200 is the page at FlashAddress(0, 2, 0); erased flash reads as 0xFF in each of its
        // 2048 bytes.
        QCOMPARE(rig.flash->flash().image().readPage(0x200), QByteArray(2048, char(0xFF)));
        QCOMPARE(rig.requests("<DeleteBlock>"), 1);
    }
};

KORVAN_TEST_MAIN(TestFlashUpload)
#include "tst_flashupload.moc"
