/*
 * Follows a scanner's report from UDP datagram to zone signal: the receiver parses it, and the
 * detector averages a tag's samples over a time window and signals when the tag enters or leaves
 * the next or the room zone. Where the detector is driven by hand, the test passes the time to
 * updateAt() and needs no waiting; the loopback tests run the receiver, and in one case the
 * detector too, in threads of their own. The window length is a shared setting, reset before each
 * test. The last tests cover the white list's JSON file.
 */
#include "barrier.h"
#include "beaconreceiver.h"
#include "beaconwhitelist.h"
#include "bluetoothtag.h"
#include "helper.h"
#include "proximitydetector.h"
#include "testenvironment.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

namespace {

// A scanner's report as the scanners write it: Qt data-stream fields.
QByteArray report(const QString &anchor, qint64 time, const QString &tag, qint8 rssi)
{
    // Order and types of the streamed values are the wire format: a string is a four-byte length
    // in bytes plus UTF-16, the time takes eight bytes and the signal strength one. The malformed
    // cases below edit these bytes by position.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << anchor << time << tag << rssi;
    return bytes;
}

// Every emission of the detector's four zone signals, in order, as "signal tag".
class ZoneLog : public QObject
{
public:
    // In the tests that use it, log and detector share a thread, so the slots run during the
    // emission and the events are in the list when updateAt() returns.
    explicit ZoneLog(ProximityDetector *detector)
    {
        connect(detector, &ProximityDetector::newNextProximity, this,
                [this](QString t) { events << "next+ " + t; });
        connect(detector, &ProximityDetector::nextProximityGone, this,
                [this](QString t) { events << "next- " + t; });
        connect(detector, &ProximityDetector::newRoomLevelProximity, this,
                [this](QString t) { events << "room+ " + t; });
        connect(detector, &ProximityDetector::roomLevelProximityGone, this,
                [this](QString t) { events << "room- " + t; });
    }
    // Empties the list as it hands it over, so each check sees only what was signalled since the
    // one before.
    QStringList take()
    {
        const QStringList taken = events;
        events.clear();
        return taken;
    }
    QStringList events;
};

} // namespace

class TestBeacons : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row. It puts back the 2000 ms
    // window that the tests calculate with, after reportsDriveZonesAcrossThreads() has shortened
    // it.
    void init() { Helper::instance()->setSetting(QStringLiteral("Proximity/mSecsToAverage"), 2000); }

    // ---- tags ---------------------------------------------------------------

    void unknownTagOrder_data()
    {
        // Ages are in seconds before the fixed "now"; a negative age lies in the future. The
        // streamed values must have exactly the column types, hence the LL on the ages.
        QTest::addColumn<QString>("nameA");
        QTest::addColumn<qint64>("ageA");
        QTest::addColumn<int>("rssiA");
        QTest::addColumn<QString>("nameB");
        QTest::addColumn<qint64>("ageB");
        QTest::addColumn<int>("rssiB");
        QTest::addColumn<bool>("aFirst");
        QTest::newRow("known make beats stronger, recent")
            << "MiniBeacon 7" << 4000LL << -90 << "Phone" << 10LL << -40 << true;
        QTest::newRow("other known make") << "x BlueUp" << 4000LL << -90 << "Phone" << 10LL << -40 << true;
        // In lower case the name earns no preference. Both tags are recent, so the weaker one goes
        // first, and that is b with -95.
        QTest::newRow("make is case-sensitive")
            << "minibeacon" << 10LL << -90 << "Phone" << 10LL << -95 << false;
        QTest::newRow("recent beats old") << "Phone" << 10LL << -40 << "Phone" << 4000LL << -90 << true;
        // A time 100 s ahead counts as not recent, so b goes first although a is the weaker one,
        // which would win among equals.
        QTest::newRow("future time is not recent")
            << "Phone" << -100LL << -90 << "Phone" << 10LL << -40 << false;
        QTest::newRow("weaker first among equals")
            << "Phone" << 10LL << -80 << "Phone" << 10LL << -50 << true;
    }

    void unknownTagOrder()
    {
        QFETCH(QString, nameA);
        QFETCH(qint64, ageA);
        QFETCH(int, rssiA);
        QFETCH(QString, nameB);
        QFETCH(qint64, ageB);
        QFETCH(int, rssiB);
        QFETCH(bool, aFirst);
        const quint64 now = 1700000000;
        // The subtraction is done in signed numbers, because the age may be negative.
        BluetoothTag a(QStringLiteral("a"), quint64(qint64(now) - ageA), qint8(rssiA));
        BluetoothTag b(QStringLiteral("b"), quint64(qint64(now) - ageB), qint8(rssiB));
        a.setName(nameA);
        b.setName(nameB);
        QCOMPARE(BluetoothTag::unknownBefore(&a, &b, now), aFirst);
        // Asking the other way round must give the opposite answer, as a sort relies on it. This
        // holds for these rows because none has two equal tags.
        QCOMPARE(BluetoothTag::unknownBefore(&b, &a, now), !aFirst);
    }

    void detectorListsSortTags()
    {
        ProximityDetector detector;
        const qint64 now = 1700000000000;
        // Fed in the order -80, -50, -70, so the sorted result cannot come from the order of
        // arrival.
        detector.newRSSI(QStringLiteral("t80"), quint64(now), -80);
        detector.newRSSI(QStringLiteral("t50"), quint64(now), -50);
        detector.newRSSI(QStringLiteral("t70"), quint64(now), -70);
        detector.updateAt(now);
        QStringList order;
        for (QObject *object : detector.getTagListSortedByProximity())
            order << qobject_cast<BluetoothTag *>(object)->address();
        // Tags in this list go from strongest to weakest, unlike the unknown ones below, where the
        // weaker of two equals comes first.
        QCOMPARE(order, (QStringList{"t50", "t70", "t80"}));

        // Unknown tags are stamped in seconds, not milliseconds. getUnknownTags() takes no time
        // argument, so the stamps are made from the real clock to count as recent.
        const quint64 nowSeconds = quint64(QDateTime::currentSecsSinceEpoch());
        detector.unknownRSSI(QStringLiteral("u1"), QStringLiteral("Phone"), nowSeconds, -50);
        detector.unknownRSSI(QStringLiteral("u2"), QStringLiteral("MiniBeacon"), nowSeconds - 5000, -30);
        detector.unknownRSSI(QStringLiteral("u3"), QStringLiteral("Phone"), nowSeconds, -80);
        detector.unknownRSSI(QStringLiteral("u3"), QString(), nowSeconds, -85); // keeps its name
        order.clear();
        for (QObject *object : detector.getUnknownTags())
            order << qobject_cast<BluetoothTag *>(object)->address();
        // u2 leads by its make, although it is 5000 s old. u3 and u1 are both recent phones, so
        // the weaker u3 (-85) comes before u1 (-50).
        QCOMPARE(order, (QStringList{"u2", "u3", "u1"}));
        detector.removeUnknown(QStringLiteral("u2"));
        QCOMPARE(detector.getUnknownTags().size(), 2);
    }

    // ---- averages and zones -------------------------------------------------

    void zonesFromAverage_data()
    {
        // The rows place the limits: the next zone still includes -70 but not -75, and the room
        // zone includes -75 but not -90. A tag in the next zone is in the room as well, so
        // entering it from outside gives both signals, next first.
        QTest::addColumn<QList<int>>("samples");
        QTest::addColumn<int>("average");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("-65 enters both") << QList<int>{-65} << -65 << QStringList{"next+ t", "room+ t"};
        QTest::newRow("-70 is next (threshold inside)")
            << QList<int>{-70} << -70 << QStringList{"next+ t", "room+ t"};
        QTest::newRow("-75 room only") << QList<int>{-75} << -75 << QStringList{"room+ t"};
        QTest::newRow("-90 neither") << QList<int>{-90} << -90 << QStringList{};
        // The mean is -60.5, and the conversion to int in the test cuts towards zero, which gives
        // -60.
        QTest::newRow("-60 and -61 truncate to -60")
            << QList<int>{-60, -61} << -60 << QStringList{"next+ t", "room+ t"};
    }

    void zonesFromAverage()
    {
        QFETCH(QList<int>, samples);
        QFETCH(int, average);
        QFETCH(QStringList, events);
        ProximityDetector detector;
        ZoneLog log(&detector);
        const qint64 now = 1700000000000;
        // The samples are stamped from 100 ms before the update, 1 ms apart, well inside the 2000
        // ms window, so each one counts in the average.
        for (int i = 0; i < samples.size(); ++i)
            detector.newRSSI(QStringLiteral("anchor"), QStringLiteral("t"), quint64(now - 100 + i),
                             qint8(samples.at(i)));
        detector.updateAt(now);
        QCOMPARE(int(detector.lastAverage(QStringLiteral("t"))), average);
        QCOMPARE(log.take(), events);
        // Staying where it is signals nothing more.
        detector.newRSSI(QStringLiteral("t"), quint64(now + 200), qint8(samples.first()));
        detector.updateAt(now + 300);
        detector.updateAt(now + 600);
        QCOMPARE(log.take(), QStringList());
    }

    void transitionsOnlyAndTagsAgeOut()
    {
        ProximityDetector detector;
        ZoneLog log(&detector);
        QSignalSpy listChanged(&detector, &ProximityDetector::updateTagList);
        qint64 now = 1700000000000;
        detector.newRSSI(QStringLiteral("t"), quint64(now), -60);
        detector.updateAt(now);
        QCOMPARE(log.take(), (QStringList{"next+ t", "room+ t"}));
        // The list is announced once for the tag that appeared.
        QCOMPARE(listChanged.count(), 1);

        // Moves into the room: one leave of the next zone.
        now += 2500; // the -60 sample is out of the window now
        // With the old sample gone the average is -78, which is room only. Were it still counted,
        // the average would be (-60 - 78) / 2 = -69, still in the next zone, and no leave would be
        // signalled.
        detector.newRSSI(QStringLiteral("t"), quint64(now), -78);
        detector.updateAt(now);
        detector.updateAt(now + 300);
        QCOMPARE(log.take(), QStringList{"next- t"});

        // No longer heard: leaves the room once and is forgotten.
        detector.updateAt(now + 2500);
        // Only the room is left here: the leave of the next zone was signalled earlier and is not
        // repeated.
        QCOMPARE(log.take(), QStringList{"room- t"});
        // A tag without samples in the window is dropped altogether, so tags that pass by do not
        // pile up.
        QCOMPARE(detector.trackedTagCount(), 0);
        QVERIFY(detector.getCurrentBtTags().isEmpty());
        detector.updateAt(now + 2800);
        QCOMPARE(log.take(), QStringList());
    }

    void detectorCapsTagsAndSamples()
    {
        ProximityDetector detector;
        const qint64 now = 1700000000000;
        // Ten more distinct tags than the limit allows, all with the same time and strength; the
        // count has to stop at the limit.
        for (int i = 0; i < ProximityDetector::MaxTags + 10; ++i)
            detector.newRSSI(QStringLiteral("tag%1").arg(i), quint64(now), -60);
        QCOMPARE(detector.trackedTagCount(), ProximityDetector::MaxTags);
        detector.newRSSI(QString(ProximityDetector::MaxTagTextLength + 1, QLatin1Char('x')), quint64(now),
                         -60);
        QCOMPARE(detector.trackedTagCount(), ProximityDetector::MaxTags);
        // Unknown tags are kept apart from the tracked ones and have a cap of the same size.
        for (int i = 0; i < ProximityDetector::MaxTags + 10; ++i)
            detector.unknownRSSI(QStringLiteral("u%1").arg(i), QStringLiteral("n"), 0, -60);
        QCOMPARE(detector.getUnknownTags().size(), ProximityDetector::MaxTags);

        // A tag flooding samples keeps its newest: the ten oldest (-40) are
        // gone, all in the window as they were.
        ProximityDetector flooded;
        // Samples come 1 ms apart, starting 1500 ms before "now", and the first ten are the strong
        // ones. The average is exactly -90 only if all ten were pushed out; a single -40 left over
        // would raise it.
        for (int i = 0; i < ProximityDetector::MaxSamplesPerTag + 10; ++i)
            flooded.newRSSI(QStringLiteral("f"), quint64(now - 1500 + i), i < 10 ? -40 : -90);
        QCOMPARE(flooded.average(QStringLiteral("f"), now), -90.0);
    }

    // ---- the receiver over loopback -------------------------------------------

    void receiverEmitsWellFormedReportsOnly()
    {
        // The receiver is made without a parent, since an object with a parent cannot be moved to
        // another thread.
        QThread thread;
        auto *receiver = new BeaconReceiver(QHostAddress::LocalHost, 0);
        receiver->moveToWorkerThread(&thread, QStringLiteral("beaconReceiverWorkerThread"));
        // Collected on this thread (queued), not from the receiver's.
        QList<QList<QVariant>> reports;
        connect(receiver, &BeaconReceiver::newRSSI, this,
                [&](QString anchor, QString tag, quint64 time, qint8 rssi) {
                    reports.append({anchor, tag, time, QVariant::fromValue(rssi)});
                });
        thread.start();
        // The port is chosen in the worker thread after it starts, so the test polls until
        // boundPort() is no longer 0. A datagram sent earlier would have no port to go to.
        QTRY_VERIFY(receiver->boundPort() != 0);
        QCOMPARE(thread.objectName(), QStringLiteral("beaconReceiverWorkerThread"));

        QUdpSocket sender;
        const auto send = [&](const QByteArray &bytes) {
            sender.writeDatagram(bytes, QHostAddress::LocalHost, receiver->boundPort());
        };
        QByteArray truncated = report(QStringLiteral("A"), 1000, QStringLiteral("tag"), -60);
        // Takes away the last byte, which is the signal strength, so that the report ends one
        // field short.
        truncated.chop(1);
        QByteArray oddLength = report(QStringLiteral("A"), 1000, QStringLiteral("tag"), -60);
        // Index 3 is the low byte of the big-endian length. "A" has a length of 2, and 3 cannot be
        // a whole number of UTF-16 units.
        oddLength[3] = char(3); // anchor length 3 bytes: not UTF-16
        // One character over the limit, the smallest text that has to be refused.
        const QString longTag(BeaconReceiver::MaxTextLength + 1, QLatin1Char('t'));
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        send(QByteArray());
        send(truncated);
        send(oddLength);
        send(report(QStringLiteral("A"), 1000, longTag, -60));
        // Read as a string length, these four bytes announce nearly 4 GiB with nothing behind
        // them. The report must be dropped on the length alone.
        send(QByteArray::fromHex("ffffff00"));
        send(report(QStringLiteral("anchor text"), 1000, QStringLiteral("AA:BB:CC:DD:EE:FF"), -60));
        // A null QString is streamed as the length ffffffff with no text. This is a valid form, so
        // the report counts even though the anchor is missing.
        send(report(QString(), 5, QStringLiteral("second"), -127));
        // The two good reports are sent last, after five bad ones. Once both are here the worker
        // is drained and the count taken again, so that a report wrongly made from a bad datagram
        // is noticed.
        QTRY_COMPARE(reports.count(), 2);
        Barrier::drain(&thread);
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(reports.count(), 2);
        const QList<QVariant> first = reports.at(0);
        QCOMPARE(first.at(0).toString(), QStringLiteral("127.0.0.1")); // the sender, not the anchor text
        QCOMPARE(first.at(1).toString(), QStringLiteral("AA:BB:CC:DD:EE:FF"));
        const qint64 received = qint64(first.at(2).toULongLong()); // arrival here, not the sender's 1000
        // The test reads the clock before the first send and after the last report, and the stamp
        // must lie between the two.
        QVERIFY(received >= before && received <= after);
        QCOMPARE(first.at(3).value<qint8>(), qint8(-60));
        QCOMPARE(reports.at(1).at(1).toString(), QStringLiteral("second"));

        // The receiver may be deleted from this thread only because its own thread has ended;
        // quit() alone merely asks for that, and wait() makes sure of it.
        thread.quit();
        thread.wait();
        delete receiver;
        Barrier::settle(); // reports still queued here reach the lists while they live
    }

    void bindFailureIsReported()
    {
        QThread thread;
        // Not an address of this machine: the bind fails.
        auto *receiver = new BeaconReceiver(QHostAddress(QStringLiteral("192.0.2.1")), 0);
        receiver->moveToWorkerThread(&thread, QStringLiteral("beaconReceiverWorkerThread"));
        QStringList failed;
        // Connected before the thread starts, since the bind is tried there and a failure
        // signalled earlier would be missed.
        connect(receiver, &BeaconReceiver::listeningFailed, this,
                [&](quint16, QString reason) { failed.append(reason); });
        thread.start();
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(!failed.first().isEmpty());
        // Port 0 stands for "not bound", the same value the other tests poll against.
        QCOMPARE(receiver->boundPort(), quint16(0));
        thread.quit();
        thread.wait();
        delete receiver;
        Barrier::settle(); // reports still queued here reach the lists while they live
    }

    // A scanner reporting a tag over UDP: the detector, in its own thread,
    // signals the tag entering, and leaving once the reports stop.
    void reportsDriveZonesAcrossThreads()
    {
        // A window of 150 ms lets the tag age out soon after the reports stop. It is set before
        // the detector is created.
        Helper::instance()->setSetting(QStringLiteral("Proximity/mSecsToAverage"), 150);
        QThread receiverThread;
        auto *receiver = new BeaconReceiver(QHostAddress::LocalHost, 0);
        receiver->moveToWorkerThread(&receiverThread, QStringLiteral("beaconReceiverWorkerThread"));
        QThread detectorThread;
        auto *detector = new ProximityDetector();
        detector->moveToThread(&detectorThread);
        // The detector has already been moved, so init() runs in the detector's thread and not in
        // this one.
        connect(&detectorThread, &QThread::started, detector, &ProximityDetector::init);
        // The detector goes with its thread: deleted there, before the join the test waits on.
        connect(&detectorThread, &QThread::finished, detector, &QObject::deleteLater);
        // newRSSI is overloaded; this picks the form with anchor, tag, time and strength. Sender
        // and receiver live in different threads, so the call is queued into the detector's.
        connect(receiver, &BeaconReceiver::newRSSI, detector,
                QOverload<QString, QString, quint64, qint8>::of(&ProximityDetector::newRSSI));
        QStringList next;
        QStringList room;
        QStringList nextGone;
        QStringList roomGone;
        // With the test object as context the lambdas run in this thread, so the lists need no
        // lock. They are filled only while this thread handles events, as qWait() and QTRY_COMPARE
        // do.
        connect(detector, &ProximityDetector::newNextProximity, this, [&](QString tag) { next << tag; });
        connect(detector, &ProximityDetector::newRoomLevelProximity, this, [&](QString tag) { room << tag; });
        connect(detector, &ProximityDetector::nextProximityGone, this, [&](QString tag) { nextGone << tag; });
        connect(detector, &ProximityDetector::roomLevelProximityGone, this,
                [&](QString tag) { roomGone << tag; });
        receiverThread.start();
        detectorThread.start();
        QTRY_VERIFY(receiver->boundPort() != 0);

        QUdpSocket sender;
        QElapsedTimer sending;
        sending.start();
        // UDP may lose a datagram, so the report is sent every 20 ms until the tag is seen, for 5
        // s at most. Repeats this close also keep samples within the 150 ms window.
        while (next.isEmpty() && sending.elapsed() < 5000) {
            sender.writeDatagram(report(QStringLiteral("A"), 0, QStringLiteral("tag-1"), -55),
                                 QHostAddress::LocalHost, receiver->boundPort());
            QTest::qWait(20);
        }
        // Many reports may have gone out by now, but the zone is entered only once.
        QCOMPARE(next.count(), 1);
        QTRY_COMPARE(room.count(), 1);
        QCOMPARE(next.first(), QStringLiteral("tag-1"));
        // Reports stop: the average ages out, each zone is left once.
        QTRY_COMPARE(nextGone.count(), 1);
        QTRY_COMPARE(roomGone.count(), 1);
        // Checked again after both leaves, to show that the tag did not enter a second time while
        // ageing out.
        QCOMPARE(next.count(), 1);
        QCOMPARE(room.count(), 1);

        // The receiver is stopped first, so no new reports are made while the detector is taken
        // down. It is deleted by hand, whereas the detector is deleted as its thread finishes.
        receiverThread.quit();
        receiverThread.wait();
        delete receiver;
        detectorThread.quit();
        detectorThread.wait();
        Barrier::settle();
    }

    // ---- white list ------------------------------------------------------------

    void whiteListRoundTrip()
    {
        const QString path = BeaconWhiteList::filePath();
        QCOMPARE(path, TestEnvironment::current()->sessionPath() + QStringLiteral("BeaconWhiteList.json"));
        // Removes a list that another run or test may have left, because the first load() has to
        // meet a missing file and return false.
        QFile::remove(path);
        BeaconWhiteList list;
        QVERIFY(!list.load());
        list.addEntry(QStringLiteral("AA:BB:CC:DD:EE:01"));
        list.addEntry(QStringLiteral("AA:BB:CC:DD:EE:02"));
        list.addEntry(QStringLiteral("AA:BB:CC:DD:EE:01")); // written again, no duplicate
        // One character over the limit: the entry is left out, as the stored array below shows.
        list.addEntry(QString(BeaconWhiteList::MaxEntryLength + 1, QLatin1Char('x')));

        // The file is read without any call to save, which shows that addEntry() writes it
        // straight away.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonArray stored = QJsonDocument::fromJson(file.readAll()).array();
        file.close();
        QCOMPARE(stored, (QJsonArray{QJsonObject{{"MacAddress", "AA:BB:CC:DD:EE:01"}},
                                     QJsonObject{{"MacAddress", "AA:BB:CC:DD:EE:02"}}}));

        BeaconWhiteList reloaded;
        QVERIFY(reloaded.load());
        QCOMPARE(reloaded.entries(), (QStringList{"AA:BB:CC:DD:EE:01", "AA:BB:CC:DD:EE:02"}));
        // Removing also writes at once: the third list, loaded afresh, no longer holds the entry.
        reloaded.removeEntry(QStringLiteral("AA:BB:CC:DD:EE:01"));
        BeaconWhiteList third;
        QVERIFY(third.load());
        QCOMPARE(third.entries(), QStringList{"AA:BB:CC:DD:EE:02"});
    }

    void whiteListReadsWhatItCan_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty array") << QByteArray("[]") << true << QStringList{};
        QTest::newRow("not an array") << QByteArray("{\"MacAddress\":\"x\"}") << false << QStringList{};
        QTest::newRow("not JSON") << QByteArray("MacAddress") << false << QStringList{};
        // The number and the object without "MacAddress" each become an empty string, so "c" stays
        // at index 3, as in the file.
        QTest::newRow("odd elements keep their place")
            << QByteArray("[{\"MacAddress\":\"a\"}, 5, {\"Other\":\"b\"}, {\"MacAddress\":\"c\"}]") << true
            << QStringList{"a", "", "", "c"};
    }

    void whiteListReadsWhatItCan()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, loaded);
        QFETCH(QStringList, entries);
        QFile file(BeaconWhiteList::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        BeaconWhiteList list;
        // Content that is not a JSON array makes load() return false and leaves the list empty;
        // odd elements inside an array do not make it fail.
        QCOMPARE(list.load(), loaded);
        QCOMPARE(list.entries(), entries);
    }
};

KORVAN_TEST_MAIN(TestBeacons)
#include "tst_beacons.moc"
