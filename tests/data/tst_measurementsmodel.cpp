// The list of measurements: roles, order by start time, deletion by id, the
// status update, and the filtered views by status, date and name.
#include "edition.h"
#include "editions.h"
#include "filteredmeasurementsmodel.h"
#include "helper.h"
#include "korvanhelper.h"
#include "measurement.h"
#include "measurementsmodel.h"
#include "testenvironment.h"
#include "velorkit.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Start times in these tests are offsets from this moment, so the expected order can be read from
// the offsets alone.
const QDateTime kTen(QDate(2023, 2, 1), QTime(10, 0));

// The models list measurements they do not own; what a test made goes in cleanup().
QList<QPointer<Measurement>> g_made;

// Builds a measurement and records it in g_made for cleanup(). Status 0 leaves it without kits, 1
// adds a running kit, and a larger number adds an uploaded one.
Measurement *make(quint64 id, const QDateTime &start, const QString &label = QString(), int status = 0)
{
    auto *m = new Measurement(nullptr, id);
    // The QPointer turns null when a test deletes the measurement itself, as deleteAndFind() does,
    // so cleanup() does not delete it twice.
    g_made << m;
    m->setMeasurementType(KorvanApp::VELOR);
    m->setStartTime(start);
    m->setLabelText(label);
    if (status > 0) {
        // The status follows the kits: a kit past RUNNING makes it active, one past STOPPED finished.
        VelorKit kit(id);
        kit.setAttribute(QStringLiteral("KitsMap"),
                         QVariantMap{{QStringLiteral("0"), status == 1 ? int(VelorKit::STATE_RUNNING)
                                                                       : int(VelorKit::STATE_UPLOADED)}});
        // The kit ends with this block while the measurement lives on, so the measurement must not
        // keep this address.
        m->addKitCopy(&kit);
        m->updateMeasurementStatus();
    }
    return m;
}

// Reads the rows from top to bottom through the plain model interface, so it serves the list and
// the filtered views alike. Ids come back as hex text without a prefix: 0x10 reads "10".
QStringList ids(const QAbstractItemModel &model)
{
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list << model.data(model.index(row, 0), MeasurementsModel::MeasurementIDRole).toString();
    return list;
}

} // namespace

// The models are locals of the test functions, so they are gone before cleanup() deletes the
// measurements they listed.
class TestMeasurementsModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerEditions(); }
    // runningEditionRoles() switches the edition and does not switch back, so it is set afresh
    // before each test.
    void init() { Edition::setCurrent(Edition::fromIndex(int(KorvanApp::VELOR))); }
    // QtTest calls this after a failed check too, so a test that returns early leaves no
    // measurements behind for the next one.
    void cleanup()
    {
        for (const QPointer<Measurement> &m : qAsConst(g_made))
            delete m.data();
        g_made.clear();
    }

    // Views re-create every delegate on a reset: a change that leaves the order as it is updates
    // the row in place, only a change that moves it re-sorts.
    void changeKeepsRowsUnlessTheOrderMoves_data()
    {
        QTest::addColumn<int>("newStartSecs"); // of the earlier measurement, from kTen; 0: its label changes
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("reset");
        QTest::newRow("label") << 0 << QStringList{"11", "10"} << false;
        QTest::newRow("start moves, place kept") << 1800 << QStringList{"11", "10"} << false;
        // Both start at kTen + 3600 s here: a tie does not count as a move, so no reset is
        // expected.
        QTest::newRow("start equal to the other") << 3600 << QStringList{"11", "10"} << false;
        // 7200 s is later than the other's 3600 s and the latest start comes first, so 10 moves
        // from row 1 to row 0.
        QTest::newRow("start moves past the other") << 7200 << QStringList{"10", "11"} << true;
    }
    void changeKeepsRowsUnlessTheOrderMoves()
    {
        QFETCH(int, newStartSecs);
        QFETCH(QStringList, order);
        QFETCH(bool, reset);
        MeasurementsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Measurement *ten = make(0x10, kTen);
        model.addItem(ten);
        model.addItem(make(0x11, kTen.addSecs(3600)));
        // Sorts explicitly, so the starting order does not depend on where addItem() puts a row.
        model.reorder();
        QCOMPARE(ids(model), (QStringList{"11", "10"}));
        // The spies start after the setup, so the signals of adding and sorting are not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        if (newStartSecs)
            ten->setStartTime(kTen.addSecs(newStartSecs));
        else
            ten->setLabelText(QStringLiteral("renamed"));
        QCOMPARE(ids(model), order);
        QCOMPARE(resets.count(), reset ? 1 : 0);
        QVERIFY(!changes.isEmpty());
        // Row 1 is where 10 stood before the change, and it is expected even when a reset follows:
        // the row is announced first, then the list is sorted. Only the row number is read, since
        // an index does not outlive a reset.
        QCOMPARE(changes.first().at(0).toModelIndex().row(), 1);
        // Looks the measurement up at its new place: row 1 in the first three cases, row 0 in the
        // last.
        QCOMPARE(
            model.data(model.index(order.indexOf("10"), 0), MeasurementsModel::StartTimeRole).toDateTime(),
            kTen.addSecs(newStartSecs));
    }

    void orderAndRoles()
    {
        MeasurementsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Measurement *ten = make(0x10, kTen, QStringLiteral("ten"));
        Measurement *eleven = make(0x11, kTen.addSecs(3600), QStringLiteral("eleven"));
        model.addItem(ten);
        model.addItem(eleven);
        model.reorder();
        QCOMPARE(ids(model), (QStringList{"11", "10"}));
        // A new start time re-sorts without an explicit call.
        ten->setStartTime(kTen.addSecs(7200));
        QCOMPARE(ids(model), (QStringList{"10", "11"}));

        ten->addDevice(0xa1);
        ten->addDevice(0xb2);
        ten->addDeviceLabel(QStringLiteral("hip"));
        ten->addDeviceLabel(QStringLiteral("back"));
        ten->setStopTime(ten->getStartTime().addMSecs(1500));
        // Row 0 is "ten" from here on, because its new start moved it above "eleven".
        const QModelIndex row = model.index(0, 0);
        QCOMPARE(model.data(row, MeasurementsModel::LabelTextRole).toString(), QStringLiteral("ten"));
        // No user was set, so this is the name shown in that case.
        QCOMPARE(model.data(row, MeasurementsModel::UserNameRole).toString(), QStringLiteral("Default"));
        QCOMPARE(model.data(row, MeasurementsModel::BtIdentificationsRole).toString(),
                 QStringLiteral("hip;back"));
        QCOMPARE(model.data(row, MeasurementsModel::NumberOfDevicesRole).toInt(), 2);
        QCOMPARE(model.data(row, MeasurementsModel::NumberOfKitsRole).toInt(), 0);
        QCOMPARE(model.data(row, MeasurementsModel::MeasurementTypeRole), QVariant(uint(KorvanApp::VELOR)));
        QCOMPARE(model.data(row, MeasurementsModel::MeasurementStatusRole), QVariant(0));
        QCOMPARE(model.data(row, MeasurementsModel::StartTimeRole).toDateTime(), kTen.addSecs(7200));
        // The list has two rows, so row 5 must give an invalid value instead of reaching past the
        // end.
        QVERIFY(!model.data(model.index(5, 0), MeasurementsModel::MeasurementIDRole).isValid());
        QVERIFY(!model.data(row, MeasurementsModel::FirstEditionRole).isValid());
        QCOMPARE(model.roleNames().value(MeasurementsModel::MeasurementStatusRole),
                 QByteArray("MeasurementStatus"));
        // Pins the number itself, because runningEditionRoles() expects 270 to carry another role
        // under its edition.
        QCOMPARE(int(MeasurementsModel::MeasurementStatusRole), 270);
    }

    void duration_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QVariant>("duration");
        QTest::newRow("no span") << qint64(0) << QVariant(0);
        // A stop before the start counts as no span, not as a negative one.
        QTest::newRow("stop before start") << qint64(-5000) << QVariant(0);
        // The duration is in whole seconds, rounded to the nearest: 1500 ms is 1.5 s and gives 2,
        // while 1499 ms gives 1.
        QTest::newRow("1.5 s rounds up") << qint64(1500) << QVariant(2.0);
        QTest::newRow("1.499 s rounds down") << qint64(1499) << QVariant(1.0);
        QTest::newRow("an hour") << qint64(3600000) << QVariant(3600.0);
    }
    void duration()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QVariant, duration);
        MeasurementsModel model;
        Measurement *m = make(0x20, kTen);
        m->setStopTime(kTen.addMSecs(milliseconds));
        model.addItem(m);
        QCOMPARE(model.data(model.index(0, 0), MeasurementsModel::DurationRole), duration);
    }

    void deleteAndFind()
    {
        const QString data = TestEnvironment::current()->sessionPath() + QStringLiteral("Data/");
        MeasurementsModel model;
        Measurement *m = make(0xabc, kTen);
        // Saved first, so that the deletion has a file to remove.
        QVERIFY(m->saveToDisk());
        model.addItem(m);
        QSignalSpy deleted(&model, &MeasurementsModel::measurementDeleted);
        // Deletion compares the id text exactly: "ABC" is not "abc", so nothing is removed and no
        // signal comes. The lookup below does accept the upper-case form.
        model.deleteMeasurement(QStringLiteral("ABC"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(deleted.count(), 0);
        QCOMPARE(model.getByIdString(QStringLiteral("ABC")), m);
        QVERIFY(!model.getByIdString(QStringLiteral("abd")));
        model.deleteMeasurement(QStringLiteral("abc"));
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(deleted.count(), 1);
        QVERIFY(!QFile::exists(data + QStringLiteral("abc.kqm")));
        // The model dropped the measurement from its list but did not delete it, so the test still
        // can.
        delete m;
    }

    void namesAndStatus()
    {
        MeasurementsModel model;
        model.addItem(make(0x31, kTen, QStringLiteral("A")));
        model.addItem(make(0x32, kTen.addSecs(1), QStringLiteral("B")));
        model.addItem(make(0x33, kTen.addSecs(2), QStringLiteral("A")));
        model.addItem(make(0x34, kTen.addSecs(3), QStringLiteral("a")));
        model.reorder();
        // "A" occurs twice and is listed once, while "a" stays a name of its own. The order
        // ignores case; by character codes "a" would come last.
        QCOMPARE(model.getMeasurementNames(), (QStringList{"a", "A", "B"}));

        // Statuses that are up to date emit nothing; one that rises emits once.
        QSignalSpy count(&model, &StandardModel::modelCountChanged);
        model.updateMeasurementsStatus();
        QCOMPARE(count.count(), 0);
        Measurement *m = model.getMeasurements().last();
        VelorKit kit(0x9);
        kit.setAttribute(QStringLiteral("KitsMap"),
                         QVariantMap{{QStringLiteral("0"), int(VelorKit::STATE_STOPPED)}});
        m->addKitCopy(&kit);
        model.updateMeasurementsStatus();
        QCOMPARE(count.count(), 1);
        QCOMPARE(int(m->getMeasurementStatus()), int(Measurement::MEASUREMENT_FINISHED));
        // The status has already risen, so a second update must leave the count at 1.
        model.updateMeasurementsStatus();
        QCOMPARE(count.count(), 1);
    }

    void runningEditionRoles()
    {
        // Set before the model is created, so that the model works under this edition from the
        // start.
        Edition::setCurrent(Edition::fromIndex(int(KorvanApp::TEMPA)));
        MeasurementsModel model;
        Measurement *m = make(0x40, kTen);
        // The attributes "0" and "1" are what roles 270 and 271 show below.
        m->setAttribute(QStringLiteral("0"), 7);
        m->setAttribute(QStringLiteral("1"), QStringLiteral("sprint"));
        model.addItem(m);
        QCOMPARE(model.roleNames().value(270), QByteArray("RunNumber"));
        QCOMPARE(model.roleNames().value(271), QByteArray("RunDescription"));
        QVERIFY(!model.roleNames().values().contains("MeasurementStatus"));
        const QModelIndex row = model.index(0, 0);
        QCOMPARE(model.data(row, 270).toInt(), 7);
        QCOMPARE(model.data(row, 271).toString(), QStringLiteral("sprint"));
        QVERIFY(!model.data(row, 272).isValid());
        Measurement *bare = make(0x41, kTen);
        model.addItem(bare);
        // The added measurement is expected at row 0, above the one with an equal start. Without
        // attributes it gives 0 and an empty text.
        QCOMPARE(model.data(model.index(0, 0), 270), QVariant(0));
        QCOMPARE(model.data(model.index(0, 0), 271), QVariant(QString()));
    }

    void filteredViews()
    {
        MeasurementsModel model;
        model.addItem(make(0x51, kTen, QStringLiteral("Run"), 0));
        // One millisecond after the first, to show below how sharp the date filter is.
        model.addItem(make(0x52, kTen.addMSecs(1), QStringLiteral("Run"), 1));
        model.addItem(make(0x53, kTen.addDays(1), QStringLiteral("Walk"), 2));
        model.reorder();
        // The view's number is the status plus one, with 0 for no status filter: statuses 0, 1 and
        // 2 go to views 1, 2 and 3.
        FilteredMeasurementsModel all(&model, 0);
        FilteredMeasurementsModel pending(&model, 1);
        FilteredMeasurementsModel active(&model, 2);
        FilteredMeasurementsModel finished(&model, 3);
        QAbstractItemModelTester tester(&all, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(ids(all), (QStringList{"53", "52", "51"}));
        QCOMPARE(ids(pending), QStringList{"51"});
        QCOMPARE(ids(active), QStringList{"52"});
        QCOMPARE(ids(finished), QStringList{"53"});
        QCOMPARE(finished.property("Count").toInt(), 1);

        // Strictly later starts pass the date filter; an equal start does not.
        QSignalSpy count(&all, &FilteredMeasurementsModel::modelCountChanged);
        all.showFromDate(kTen);
        QCOMPARE(count.count(), 1);
        QCOMPARE(ids(all), (QStringList{"53", "52"}));
        // The filters add up: 0x51 is a "Run" as well, but the date filter still hides it.
        all.showFromMeasurementName(QStringLiteral("Run"));
        QCOMPARE(ids(all), QStringList{"52"});
        // Names are compared with case, so "run" matches nothing.
        all.showFromMeasurementName(QStringLiteral("run"));
        QCOMPARE(ids(all), QStringList());
        // An invalid date lifts the date filter, and an empty name below lifts the name filter.
        all.showFromDate(QDateTime());
        all.showFromMeasurementName(QStringLiteral("Run"));
        QCOMPARE(ids(all), (QStringList{"52", "51"}));
        all.showFromMeasurementName(QString());
        QCOMPARE(all.rowCount(), 3);

        // A status that rises moves the measurement between the views.
        Measurement *first = model.findMeasurement(0x51);
        VelorKit kit(0x5f);
        kit.setAttribute(QStringLiteral("KitsMap"),
                         QVariantMap{{QStringLiteral("0"), int(VelorKit::STATE_RUNNING)}});
        first->addKitCopy(&kit);
        model.updateMeasurementsStatus();
        QCOMPARE(ids(pending), QStringList());
        QCOMPARE(ids(active), (QStringList{"52", "51"}));

        // Rows added and removed reach the views.
        QSignalSpy forwarded(&pending, &FilteredMeasurementsModel::modelCountChanged);
        model.addItem(make(0x54, kTen.addDays(2)));
        QCOMPARE(ids(pending), QStringList{"54"});
        // At least one, because the number of signals for a single added row is not fixed here.
        QVERIFY(forwarded.count() >= 1);
        model.deleteMeasurement(QStringLiteral("54"));
        QCOMPARE(ids(pending), QStringList());
    }
};

KORVAN_TEST_MAIN(TestMeasurementsModel)
#include "tst_measurementsmodel.moc"
