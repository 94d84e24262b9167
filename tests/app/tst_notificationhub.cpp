/*
 * Checks that NotificationHub turns its send calls into the matching signals with the right
 * arguments. The tests put a QSignalSpy on the shared hub, call a sender and read the recorded
 * arguments straight away, as the signal is emitted during the call. Four progress senders limit
 * their value and the others pass it on, while processing states are sent as a sorted list of
 * objects owned by the hub. The rest covers the life of the hub and of those objects.
 */
#include "notificationhub.h"
#include "processingstate.h"
#include "testenvironment.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using SendFunction = void (NotificationHub::*)(const QString &, double);
using ProgressSignal = void (NotificationHub::*)(QString, double);
// QTest columns store their values in QVariants, so the member function pointers have to be known
// as metatypes before a row can hold them.
Q_DECLARE_METATYPE(SendFunction)
Q_DECLARE_METATYPE(ProgressSignal)

class TestNotificationHub : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. QSignalSpy copies signal arguments through the metatype system
    // and needs to know the list type by the name used in the signal.
    void initTestCase()
    {
        qRegisterMetaType<QList<QObject *>>("QList<QObject*>");
    }

    void singleInstanceInMainThread();
    void clampedProgress_data();
    void clampedProgress();
    void unclampedProgress_data();
    void unclampedProgress();
    void uploadMarkers();
    void firmwareAndUpdatableDevices();
    void processingStateOrder_data();
    void processingStateOrder();
    void earlierStatesReleased();
    // Has to stay last, as QtTest runs the slots in the order of their declaration and this one
    // destroys the hub the others share.
    void dropMakesNewHub();
};

void TestNotificationHub::singleInstanceInMainThread()
{
    NotificationHub *hub = NotificationHub::instance();
    QVERIFY(hub);
    QCOMPARE(NotificationHub::instance(), hub);
    // Without a parent no other object deletes the hub, so it lives until drop() is called.
    QCOMPARE(hub->parent(), nullptr);
    QCOMPARE(hub->thread(), QCoreApplication::instance()->thread());
}

// Crosses four senders with 13 values into 52 rows, so each sender has to follow the same limits.
void TestNotificationHub::clampedProgress_data()
{
    QTest::addColumn<SendFunction>("send");
    QTest::addColumn<ProgressSignal>("signal");
    QTest::addColumn<double>("given");
    QTest::addColumn<double>("expected");
    const QList<QPair<const char *, QPair<SendFunction, ProgressSignal>>> kinds{
        {"record", {&NotificationHub::sendProgressRecord, &NotificationHub::progressRecord}},
        {"config", {&NotificationHub::sendProgressConfig, &NotificationHub::progressConfig}},
        {"connection", {&NotificationHub::sendProgressConnection, &NotificationHub::progressConnection}},
        {"io", {&NotificationHub::sendProgressIO, &NotificationHub::progressIO}},
    };
    // Values are limited to 0 to 1, but exactly -1 and 2 pass as they are. Their neighbours do
    // not: 1.9999 and 2.5 become 1, while -0.9999 and -2 become 0.
    const QList<QPair<double, double>> values{
        {1.5, 1.0},  {-0.5, 0.0}, {-1.0, -1.0}, {2.0, 2.0}, {0.25, 0.25}, {0.0, 0.0},
        {1.0, 1.0},  {-2.0, 0.0}, {2.5, 1.0},   {1.9999, 1.0}, {-0.9999, 0.0},
        {std::numeric_limits<double>::infinity(), 1.0}, {-std::numeric_limits<double>::infinity(), 0.0},
    };
    for (const auto &kind : kinds) {
        for (const auto &value : values) {
            // The row name joins sender and value, such as "record 1.5", so a failure shows which
            // pair broke.
            QTest::addRow("%s %g", kind.first, value.first)
                << kind.second.first << kind.second.second << value.first << value.second;
        }
    }
}

void TestNotificationHub::clampedProgress()
{
    QFETCH(SendFunction, send);
    QFETCH(ProgressSignal, signal);
    QFETCH(double, given);
    QFETCH(double, expected);
    NotificationHub *hub = NotificationHub::instance();
    // The spy must exist before the call, because it only records signals emitted after its
    // creation.
    QSignalSpy spy(hub, signal);
    (hub->*send)(QStringLiteral("text"), given);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("text"));
    QCOMPARE(spy.at(0).at(1).toDouble(), expected);

    // Not a number passes unchanged.
    (hub->*send)(QStringLiteral("nan"), std::nan(""));
    // Not a number is unequal even to itself, so QCOMPARE with an expected value is no use here.
    // Index 1 is the second signal this spy caught.
    QVERIFY(std::isnan(spy.at(1).at(1).toDouble()));
}

// Holds values that the limited senders would change, such as 1.5 or -3, so a limit added by
// mistake would show.
void TestNotificationHub::unclampedProgress_data()
{
    QTest::addColumn<double>("value");
    for (double value : {1.5, -3.0, -2.0, 0.5, 7.25})
        QTest::addRow("%g", value) << value;
}

void TestNotificationHub::unclampedProgress()
{
    QFETCH(double, value);
    NotificationHub *hub = NotificationHub::instance();
    QSignalSpy process(hub, &NotificationHub::progressProcess);
    QSignalSpy upload(hub, &NotificationHub::progressUpload);
    hub->sendProgressProcess(QStringLiteral("p"), value);
    // The third argument is a value of its own and must arrive untouched beside the progress.
    hub->sendProgressUpload(QStringLiteral("u"), value, 12.5);
    QCOMPARE(process.count(), 1);
    QCOMPARE(process.at(0).at(1).toDouble(), value);
    QCOMPARE(upload.count(), 1);
    QCOMPARE(upload.at(0).at(0).toString(), QStringLiteral("u"));
    QCOMPARE(upload.at(0).at(1).toDouble(), value);
    QCOMPARE(upload.at(0).at(2).toDouble(), 12.5);
}

// Both cases use the ordinary upload signal and are told apart by a negative progress: -2 with a
// fixed text when there is no data, -1 with the caller's text when the upload is incomplete. The
// third value is 0 in both.
void TestNotificationHub::uploadMarkers()
{
    NotificationHub *hub = NotificationHub::instance();
    QSignalSpy upload(hub, &NotificationHub::progressUpload);
    hub->sendProgressMeasurementNotFound();
    hub->sendProgressUploadIncomplete(QStringLiteral("belt 12 offline"));
    QCOMPARE(upload.count(), 2);
    QCOMPARE(upload.at(0).at(0).toString(),
             QStringLiteral("No data to upload. Measurement not found or all devices offline."));
    QCOMPARE(upload.at(0).at(1).toDouble(), -2.0);
    QCOMPARE(upload.at(0).at(2).toDouble(), 0.0);
    QCOMPARE(upload.at(1).at(0).toString(), QStringLiteral("belt 12 offline"));
    QCOMPARE(upload.at(1).at(1).toDouble(), -1.0);
    QCOMPARE(upload.at(1).at(2).toDouble(), 0.0);
}

void TestNotificationHub::firmwareAndUpdatableDevices()
{
    NotificationHub *hub = NotificationHub::instance();
    QSignalSpy fw(hub, &NotificationHub::progressFwUpdate);
    QSignalSpy updatable(hub, &NotificationHub::updatableDevices);
    hub->sendProgressFwUpdate(QStringLiteral("flashing"), 0.99f, 3.0f);
    // 1.5 goes through, so the firmware progress is not limited to 1.
    hub->sendProgressFwUpdate(QStringLiteral("odd"), 1.5f, 0.0f);
    hub->sendUpdatableDevices(2, QStringLiteral("201912061200"));
    QCOMPARE(fw.count(), 2);
    // The sender takes floats and the signal is read as double. 0.99f widened to double is not
    // 0.99, so the expected value takes the same path. 3 and 1.5 are exact in both types.
    QCOMPARE(fw.at(0).at(1).toDouble(), double(0.99f));
    QCOMPARE(fw.at(0).at(2).toDouble(), 3.0);
    QCOMPARE(fw.at(1).at(1).toDouble(), 1.5);
    QCOMPARE(updatable.count(), 1);
    QCOMPARE(updatable.at(0).at(0).toInt(), 2);
    QCOMPARE(updatable.at(0).at(1).toString(), QStringLiteral("201912061200"));
}

void TestNotificationHub::processingStateOrder_data()
{
    QTest::addColumn<QVariantMap>("kits");
    QTest::addColumn<QStringList>("order");
    // "x" is no number and sorts as 0, which puts C before B with 5 and A with 70.
    QTest::newRow("text counts as zero")
        << QVariantMap{{"A", "70"}, {"B", "5"}, {"C", "x"}} << QStringList{"C", "B", "A"};
    // As text the order would be "10", "100", "9". Sorted by value it is 9, 10, 100.
    QTest::newRow("numeric, not text order")
        << QVariantMap{{"K1", "100"}, {"K2", "9"}, {"K3", "10"}} << QStringList{"K2", "K3", "K1"};
    QTest::newRow("empty") << QVariantMap{} << QStringList{};
}

void TestNotificationHub::processingStateOrder()
{
    QFETCH(QVariantMap, kits);
    QFETCH(QStringList, order);
    // The rows use a QVariantMap, which QTest can store as it is, while the sender wants texts on
    // both sides.
    QMap<QString, QString> map;
    for (auto it = kits.constBegin(); it != kits.constEnd(); ++it)
        map.insert(it.key(), it.value().toString());

    NotificationHub *hub = NotificationHub::instance();
    QSignalSpy spy(hub, &NotificationHub::newProcessingState);
    hub->sendNewProcessingState(3, 8, map);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 3);
    QCOMPARE(spy.at(0).at(1).toInt(), 8);
    const auto states = spy.at(0).at(2).value<QList<QObject *>>();
    QStringList names;
    for (QObject *object : states) {
        auto *state = qobject_cast<ProcessingState *>(object);
        QVERIFY(state);
        // The hub owns the objects it sends, so a receiver must not delete them.
        QCOMPARE(state->parent(), hub);
        // The state keeps the text it was given: "x" stays "x" although it was sorted as 0.
        QCOMPARE(state->property("KitProcess").toString(), map.value(state->kitName()));
        names.append(state->property("KitName").toString());
    }
    QCOMPARE(names, order);
}

void TestNotificationHub::earlierStatesReleased()
{
    NotificationHub *hub = NotificationHub::instance();
    QSignalSpy spy(hub, &NotificationHub::newProcessingState);
    hub->sendNewProcessingState(0, 2, {{QStringLiteral("A"), QStringLiteral("10")}});
    // value(0) gives a null pointer for an empty list, so a missing state fails the check below
    // instead of crashing.
    QPointer<QObject> first = spy.at(0).at(2).value<QList<QObject *>>().value(0);
    QVERIFY(first);
    // Sending a new list is what gives up the objects of the one before.
    hub->sendNewProcessingState(1, 2, {{QStringLiteral("A"), QStringLiteral("60")}});
    QPointer<QObject> second = spy.at(1).at(2).value<QList<QObject *>>().value(0);
    // The old objects are deleted later through the event queue. No event loop runs inside the
    // test, so the pending deletions are carried out here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    // Only the earlier list may go, since the newest one can still be in use by its receivers.
    QVERIFY(!second.isNull());
}

void TestNotificationHub::dropMakesNewHub()
{
    QPointer<NotificationHub> old = NotificationHub::instance();
    NotificationHub::drop();
    // drop() deletes the hub at once, without waiting for events. The QPointer shows this
    // reliably, whereas a new hub could get the same address as the old one.
    QVERIFY(old.isNull());
    NotificationHub *fresh = NotificationHub::instance();
    QVERIFY(fresh);
    QCOMPARE(NotificationHub::instance(), fresh);
}

KORVAN_TEST_MAIN(TestNotificationHub)
#include "tst_notificationhub.moc"
