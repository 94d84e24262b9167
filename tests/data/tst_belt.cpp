// Heart-rate belts: the stored record, the reports that create and refresh
// belts, their order by recency and signal strength, deletion and reload.
#include "filefixture.h"
#include "heartratebelt.h"
#include "heartratebeltmodel.h"
#include "testenvironment.h"
#include "testtimeout.h"
#include "timescale.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The session path is joined without a separator, so it must end with a slash; the result ends
// with one too, and callers append bare file names.
QString beltFolder()
{
    return TestEnvironment::current()->sessionPath() + QStringLiteral("HeartRateBelts/");
}

// Reads the role from the top row down, so one comparison with a list checks the values, their
// order and the row count together.
QStringList column(const HrBeltModel &model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.data(model.index(row, 0), role).toString();
    return values;
}

} // namespace

// The test functions share one belt folder on disk, so each relies on cleanup() having emptied it
// after the one before.
class TestBelt : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this after every test function and data row, even a failed one. Without it,
    // leftover belt files would be picked up by reloadStorables() and upset the file counts.
    void cleanup() { QDir(beltFolder()).removeRecursively(); }

    void reportCreatesThenRefreshes()
    {
        HrBeltModel model;
        // The tester follows the model's signals and turns a broken model contract, such as wrong
        // row insertion, into a test failure. Declared after the model, it is destroyed first.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.HeartBeltFound(QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("t3"), -60,
                             QStringLiteral("Belt1"));
        QCOMPARE(model.rowCount(), 1);
        const QString path = beltFolder() + QStringLiteral("AABBCCDDEEFF.hrb");
        QVERIFY(QFile::exists(path));
        const QByteArray stored = fileBytes(path);
        QCOMPARE(column(model, HrBeltModel::BtAddressRole), QStringList{"AABBCCDDEEFF"});

        // A second report refreshes time and signal strength in memory only; name and type stay.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The same address without colons must find the row made from the colon form. Type and
        // name differ from the first report, so an overwrite would show below.
        model.HeartBeltFound(QStringLiteral("AABBCCDDEEFF"), QStringLiteral("t2"), -42,
                             QStringLiteral("Other"));
        QCOMPARE(model.rowCount(), 1);
        QVERIFY(changed.count() >= 1);
        const QModelIndex row = model.index(0, 0);
        QCOMPARE(model.data(row, HrBeltModel::RssiRole).toInt(), -42);
        QCOMPARE(model.data(row, HrBeltModel::NameRole).toString(), QStringLiteral("Belt1"));
        QCOMPARE(model.data(row, HrBeltModel::TypeRole).toString(), QStringLiteral("t3"));
        QCOMPARE(fileBytes(path), stored);

        // The record on disk reads back as first heard.
        HrBeltDevice probe;
        // loadFromFile() hands the belt over through the signal, not its return value. The lambda
        // runs directly during the call, so the pointer must be set once the call returns; the
        // test then owns the belt and deletes it.
        HrBeltDevice *loaded = nullptr;
        connect(&probe, &HrBeltDevice::loadedHrBeltDeviceFromDisk,
                [&loaded](HrBeltDevice *b) { loaded = b; });
        QVERIFY(probe.loadFromFile(path, false));
        QVERIFY(loaded);
        QCOMPARE(loaded->getAddress(), quint64(0xAABBCCDDEEFFULL));
        // Still -60 from the first report, not the -42 of the second. The cast gives QCOMPARE two
        // operands of one type.
        QCOMPARE(int(loaded->getRssi()), -60);
        QCOMPARE(loaded->getName(), QStringLiteral("Belt1"));
        QCOMPARE(loaded->getType(), QStringLiteral("t3"));
        delete loaded;
    }

    void invalidReports_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("zeros") << QStringLiteral("000000000000");
        QTest::newRow("zeros with colons") << QStringLiteral("00:00:00:00:00:00");
        QTest::newRow("not hexadecimal") << QStringLiteral("GG:HH:II:JJ:KK:LL");
        QTest::newRow("empty") << QString();
    }
    void invalidReports()
    {
        QFETCH(QString, address);
        HrBeltModel model;
        model.HeartBeltFound(address, QStringLiteral("t2"), -70, QStringLiteral("X"));
        QCOMPARE(model.rowCount(), 0);
        // The list is also empty if the folder was never created, so either outcome passes as long
        // as no file was written.
        QVERIFY(QDir(beltFolder()).entryList(QDir::Files).isEmpty());
    }

    void orderByRecencyThenStrength()
    {
        HrBeltModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Times are fixed: weak is at 10:00:00.100, strong at 10:00:00.400 and late at
        // 10:00:02.100. They are added in the reverse of the expected order, so merely appending
        // rows would fail.
        const QDateTime t(QDate(2022, 5, 1), QTime(10, 0, 0, 100));
        model.addHrBelt(new HrBeltDevice(t, 0xA1, -75, QStringLiteral("t2"), QStringLiteral("weak")));
        model.addHrBelt(
            new HrBeltDevice(t.addMSecs(300), 0xA2, -60, QStringLiteral("t2"), QStringLiteral("strong")));
        model.addHrBelt(
            new HrBeltDevice(t.addSecs(2), 0xA3, -90, QStringLiteral("t2"), QStringLiteral("late")));
        // late leads despite its weakest signal, -90, because it is about two seconds newer;
        // strong is both newer and stronger than weak. The extra parentheses keep the list's
        // commas from splitting the macro's arguments.
        QCOMPARE(column(model, HrBeltModel::NameRole), (QStringList{"late", "strong", "weak"}));
        // A belt already listed is not added twice.
        model.addHrBelt(
            new HrBeltDevice(t.addSecs(10), 0xA1, -10, QStringLiteral("t2"), QStringLiteral("dup")));
        QCOMPARE(model.rowCount(), 3);
        // A fresh report moves a belt to the top.
        model.HeartBeltFound(QStringLiteral("A1"), QStringLiteral("t2"), -75, QStringLiteral("weak"));
        // The report repeats the signal strength of -75, so only its newer time can lift the belt
        // above the others, which date from 2022.
        QCOMPARE(column(model, HrBeltModel::NameRole).first(), QStringLiteral("weak"));
    }

    void roles()
    {
        HrBeltModel model;
        model.addHrBelt(new HrBeltDevice(QDateTime::currentDateTime().addSecs(-5), 0xA0B1C2D3E4F5ULL, -61,
                                         QStringLiteral("t3"), QStringLiteral("Belt1")));
        const QModelIndex row = model.index(0, 0);
        QCOMPARE(model.data(row, HrBeltModel::DisplayRole).toString(),
                 QStringLiteral("Belt1_A0B1C2D3E4F5_t3"));
        QCOMPARE(model.data(row, HrBeltModel::RssiRole), QVariant(-61));
        const int seconds = model.data(row, HrBeltModel::SecondsSinceLastUpdate).toInt();
        // The belt was last heard 5 seconds before the test, so the age is at least 5; the wide
        // upper bound leaves room for a slow machine.
        QVERIFY2(seconds >= 5 && seconds < 60, qPrintable(QString::number(seconds)));
        QVERIFY(!model.data(model.index(1, 0), HrBeltModel::NameRole).isValid());
        // Holds only while no role uses the number right after DisplayRole; a role added there
        // breaks this check.
        QVERIFY(!model.data(row, HrBeltModel::DisplayRole + 1).isValid());
        QCOMPARE(model.roleNames().value(HrBeltModel::DisplayRole), QByteArray("DisplayName"));
        // Pins the number to Qt::UserRole + 1, that is 256 + 1, so a role inserted ahead of it is
        // noticed.
        QCOMPARE(int(HrBeltModel::BtAddressRole), 257);
    }

    // A row's age counts on without a report: the model tells its views.
    void ageCountsOn()
    {
        const double factor = TimeScale::factor();
        // Only what the model reads while being constructed sees the factor 0.01. The old value is
        // put back at once, before any check can leave the function early.
        TimeScale::setFactor(0.01);
        HrBeltModel model;
        TimeScale::setFactor(factor);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addHrBelt(new HrBeltDevice(QDateTime::currentDateTime().addSecs(-3), 0xA1, -60,
                                         QStringLiteral("t2"), QStringLiteral("Belt")));
        // Created after the belt is added, so signals from the insertion are not mistaken for the
        // ageing one.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), korvanTestTimeout(5000));
        const QList<QVariant> first = changed.first();
        QCOMPARE(first.at(0).toModelIndex().row(), 0);
        QCOMPARE(first.at(1).toModelIndex().row(), model.rowCount() - 1);
        // The signal must name the age role: an empty role list, which in Qt means that all roles
        // may have changed, would not pass.
        QVERIFY(first.at(2).value<QVector<int>>().contains(HrBeltModel::SecondsSinceLastUpdate));
    }

    void deleteByName()
    {
        HrBeltModel model;
        model.HeartBeltFound(QStringLiteral("0A"), QStringLiteral("t2"), -50, QStringLiteral("Twin"));
        model.HeartBeltFound(QStringLiteral("0B"), QStringLiteral("t2"), -50, QStringLiteral("Twin"));
        model.HeartBeltFound(QStringLiteral("0C"), QStringLiteral("t2"), -50, QStringLiteral("Solo"));
        QCOMPARE(QDir(beltFolder()).entryList(QDir::Files).size(), 3);
        // Names match by exact case, so this removes nothing, while "Twin" below removes both
        // belts of that name along with their files.
        model.deleteHrBelt(QStringLiteral("twin"));
        QCOMPARE(model.rowCount(), 3);
        model.deleteHrBelt(QStringLiteral("Twin"));
        QCOMPARE(column(model, HrBeltModel::NameRole), QStringList{"Solo"});
        QCOMPARE(QDir(beltFolder()).entryList(QDir::Files), QStringList{"00000000000C.hrb"});
    }

    // An address that begins with 0 keeps all 12 digits: in the rows, in the file name, and in
    // the display name. A belt file of the old unpadded name still loads, as the same belt, and
    // deleting the belt erases it.
    void leadingZeroAddress()
    {
        {
            // The inner block destroys the writer before its file is renamed, so the second model
            // knows the belt only from disk.
            HrBeltModel writer;
            writer.HeartBeltFound(QStringLiteral("0A:1B:2C:3D:4E:5F"), QStringLiteral("t3"), -50,
                                  QStringLiteral("Zero"));
            QCOMPARE(column(writer, HrBeltModel::BtAddressRole), QStringList{"0A1B2C3D4E5F"});
            QCOMPARE(column(writer, HrBeltModel::DisplayRole), QStringList{"Zero_0A1B2C3D4E5F_t3"});
            QCOMPARE(QDir(beltFolder()).entryList(QDir::Files), QStringList{"0A1B2C3D4E5F.hrb"});
        }
        // As an older program named the file.
        QVERIFY(QFile::rename(beltFolder() + QStringLiteral("0A1B2C3D4E5F.hrb"),
                              beltFolder() + QStringLiteral("A1B2C3D4E5F.hrb")));
        HrBeltModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.reloadStorables();
        // Rows arrive after reloadStorables() returns, so the check keeps the event loop running
        // until the belt appears.
        QTRY_COMPARE(model.rowCount(), 1);
        QCOMPARE(column(model, HrBeltModel::BtAddressRole), QStringList{"0A1B2C3D4E5F"});
        // A report of the same belt refreshes the listed one.
        model.HeartBeltFound(QStringLiteral("0A1B2C3D4E5F"), QStringLiteral("t3"), -40,
                             QStringLiteral("Zero"));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, 0), HrBeltModel::RssiRole).toInt(), -40);
        model.deleteHrBelt(QStringLiteral("Zero"));
        QCOMPARE(model.rowCount(), 0);
        // Deletion must reach the file although its 11-digit name was not built from the padded
        // address.
        QVERIFY(QDir(beltFolder()).entryList(QDir::Files).isEmpty());
    }

    void reloadFromFolder()
    {
        {
            HrBeltModel writer;
            writer.HeartBeltFound(QStringLiteral("11"), QStringLiteral("t2"), -50, QStringLiteral("One"));
            writer.HeartBeltFound(QStringLiteral("22"), QStringLiteral("t3"), -40, QStringLiteral("Two"));
        }
        // A record whose address does not match its file name is not listed.
        QVERIFY(QFile::copy(beltFolder() + QStringLiteral("000000000011.hrb"),
                            beltFolder() + QStringLiteral("000000000033.hrb")));

        HrBeltModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // This belt gets a file as well as a row, so it comes back with the reload despite its
        // name.
        model.HeartBeltFound(QStringLiteral("44"), QStringLiteral("t2"), -30, QStringLiteral("Gone"));
        model.reloadStorables();
        // The old rows go at once, while the records read from disk are delivered only when the
        // event loop runs, which has not happened yet.
        QCOMPARE(model.rowCount(), 0);
        QTRY_COMPARE(model.rowCount(), 3);
        // Let the scan finish and deliver whatever it read.
        QThreadPool::globalInstance()->waitForDone();
        // Three rows may be reached before the mismatched copy is read. Waiting for the pool and
        // then delivering queued events gives a wrong fourth row its chance to appear before the
        // count is repeated.
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(), 3);
        QStringList names = column(model, HrBeltModel::NameRole);
        // Sorted because the row order after a reload is not what this test checks.
        names.sort();
        QCOMPARE(names, (QStringList{"Gone", "One", "Two"}));
    }
};

KORVAN_TEST_MAIN(TestBelt)
#include "tst_belt.moc"
