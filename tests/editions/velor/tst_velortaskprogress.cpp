// The measurement page's task progress, fed through the notification hub as the upload and the
// processor report: every percentage it gives is a whole number from 0 to 100 (the processor's kit
// progress is already a percentage), the sheet's processing value counts processed kits whole, an
// ended run leaves no kit row, and each row of the sheet stays for its hold time after its last report.
#include "notificationhub.h"
#include "testenvironment.h"
#include "velortaskprogress.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

class TestVelorTaskProgress : public QObject
{
    Q_OBJECT

    static QList<int> percents(const VelorTaskProgress &tasks)
    {
        QList<int> out;
        for (const QVariant &row : tasks.kitRows())
            out << row.toMap().value(QStringLiteral("KitProcess")).toInt();
        return out;
    }

private slots:
    void kitPercentages_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("percent");
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("thirty") << "30" << 30;
        QTest::newRow("done") << "100" << 100;
        QTest::newRow("past the end") << "10000" << 100;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("fraction text") << "42.6" << 43;
        QTest::newRow("not a number") << "n/a" << 0;
    }

    void kitPercentages()
    {
        QFETCH(QString, report);
        QFETCH(int, percent);
        VelorTaskProgress tasks;
        NotificationHub::instance()->sendNewProcessingState(0, 2, {{QStringLiteral("Alpha 1"), report}});
        QCOMPARE(tasks.kitsProcessed(), 0);
        QCOMPARE(tasks.kitsTotal(), 2);
        QCOMPARE(tasks.kitRows().size(), 1);
        QCOMPARE(tasks.kitRows().first().toMap().value(QStringLiteral("KitName")).toString(),
                 QStringLiteral("Alpha 1"));
        QCOMPARE(percents(tasks), QList<int>{percent});
    }

    void uploadPercentages_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("percent");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("speed");
        QTest::newRow("start") << 0.0 << 0 << 0.0 << 2048.0;
        QTest::newRow("rounded down") << 0.426 << 42 << 0.426 << 2048.0;
        QTest::newRow("almost") << 0.999 << 99 << 0.999 << 2048.0;
        QTest::newRow("done") << 1.0 << 100 << 1.0 << 2048.0;
        QTest::newRow("past the end") << 3.0 << 100 << 1.0 << 2048.0;
        // Not a report of progress: nothing moves.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0 << 0.0 << 0.0;
    }

    void uploadPercentages()
    {
        QFETCH(double, progress);
        QFETCH(int, percent);
        QFETCH(double, value);
        QFETCH(double, speed);
        VelorTaskProgress tasks;
        NotificationHub::instance()->sendProgressUpload(QStringLiteral("Upload in Progress"), progress, 2048);
        QCOMPARE(tasks.uploadPercent(), percent);
        QCOMPARE(tasks.collectingValue(), value);
        QCOMPARE(tasks.uploadSpeed(), speed);
        // The markers of an end do not move the numbers.
        NotificationHub::instance()->sendProgressUpload(QStringLiteral("Upload cancelled"), -1, 0);
        QCOMPARE(tasks.uploadPercent(), percent);
    }

    // (100 x processed kits + running kits' percentages) / (100 x kits of the measurement).
    void processingValueOfTheSheet()
    {
        VelorTaskProgress tasks;
        tasks.setKitCount(2);
        QCOMPARE(tasks.processingValue(), 0.0);
        NotificationHub::instance()->sendNewProcessingState(0, 1, {{QStringLiteral("Alpha 1"), "50"}});
        QCOMPARE(tasks.processingValue(), 0.25);
        tasks.setKitsDone(1);
        NotificationHub::instance()->sendNewProcessingState(0, 1, {{QStringLiteral("Bravo 2"), "30"}});
        QCOMPARE(tasks.processingValue(), 0.65);
        NotificationHub::instance()->sendNewProcessingState(0, 1, {{QStringLiteral("Bravo 2"), "900"}});
        QCOMPARE(tasks.processingValue(), 1.0);
        // The end of the run: no kit is being processed, the count is the kits' own.
        NotificationHub::instance()->sendProgressProcess(QStringLiteral("All processings done"), 1);
        QVERIFY(tasks.kitRows().isEmpty());
        QCOMPARE(tasks.kitsProcessed(), 1);
        QCOMPARE(tasks.processingValue(), 0.5);
        tasks.setKitsDone(2);
        QCOMPARE(tasks.processingValue(), 1.0);
    }

    // A finished run did all it was given; an aborted one keeps the count it reached.
    void endOfTheRun_data()
    {
        QTest::addColumn<double>("report");
        QTest::addColumn<int>("processed");
        QTest::newRow("done") << 1.0 << 2;
        QTest::newRow("aborted") << -1.0 << 1;
    }

    void endOfTheRun()
    {
        QFETCH(double, report);
        QFETCH(int, processed);
        VelorTaskProgress tasks;
        NotificationHub::instance()->sendNewProcessingState(1, 2, {{QStringLiteral("Bravo 2"), "40"}});
        NotificationHub::instance()->sendProgressProcess(QStringLiteral("end"), report);
        QCOMPARE(tasks.kitsProcessed(), processed);
        QCOMPARE(tasks.kitsTotal(), 2);
        QVERIFY(tasks.kitRows().isEmpty());
    }

    void sheetRowsHideAfterTheirLastReport()
    {
        VelorTaskProgress tasks;
        tasks.setHoldMs(200);
        QSignalSpy rows(&tasks, &VelorTaskProgress::rowsChanged);
        QVERIFY(!tasks.sheetOpen());
        NotificationHub::instance()->sendProgressUpload(QStringLiteral("Upload in Progress"), 0.5, 1);
        QVERIFY(tasks.collectingShown());
        QVERIFY(!tasks.processingShown());
        QVERIFY(tasks.sheetOpen());
        NotificationHub::instance()->sendNewProcessingState(0, 1, {{QStringLiteral("Alpha 1"), "10"}});
        QVERIFY(tasks.processingShown());
        QTRY_VERIFY(!tasks.collectingShown());
        QTRY_VERIFY(!tasks.sheetOpen());
        QVERIFY(!tasks.processingShown());
        QVERIFY(rows.count() >= 3);
    }
};

KORVAN_TEST_MAIN(TestVelorTaskProgress)
#include "tst_velortaskprogress.moc"
