// The anchors' statistics table of the team-sport measurement page: empty without live data (but
// with its columns), one row per statistic once an anchor reports, at most six anchors in serial
// order, values replaced by newer ones, emptied when live mode ends; under the model tester.
#include "decanetworkstatsmodel.h"
#include "testenvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

class TestDecaNetworkStats : public QObject
{
    Q_OBJECT

private slots:
    void tableFollowsTheAnchors()
    {
        DecaNetworkStatsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 7);
        QStringList headers;
        for (int c = 0; c < model.columnCount(); ++c)
            headers << model.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"Stat", "A1", "A2", "A3", "A4", "A5", "A6"}));
        QCOMPARE(model.cell(0, 0), QString());

        QSignalSpy count(&model, &DecaNetworkStatsModel::countChanged);
        QSignalSpy revision(&model, &DecaNetworkStatsModel::revisionChanged);
        model.setAnchorStats(0x50, {-80.26, -83.5, 31, 2});
        QCOMPARE(count.size(), 1);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(model.property("Count").toInt(), 4);
        QCOMPARE(model.cell(0, 0), DecaNetworkStatsModel::statNames().at(0));
        QCOMPARE(model.cell(0, 1), QStringLiteral("-80.3"));
        QCOMPARE(model.cell(1, 1), QStringLiteral("-83.5"));
        QCOMPARE(model.cell(2, 1), QStringLiteral("31"));
        QCOMPARE(model.cell(3, 1), QStringLiteral("2"));
        QCOMPARE(model.cell(0, 2), QString()); // no second anchor yet

        // A lower serial takes the first column; newer values replace older ones.
        model.setAnchorStats(0x20, {-90, -92, 40, 1});
        QCOMPARE(model.anchorOfColumn(1), quint64(0x20));
        QCOMPARE(model.anchorOfColumn(2), quint64(0x50));
        QCOMPARE(model.cell(2, 2), QStringLiteral("31"));
        model.setAnchorStats(0x50, {-79, -81, 25, 3});
        QCOMPARE(model.cell(3, 2), QStringLiteral("3"));
        QCOMPARE(model.rowCount(), 4);
        QVERIFY(revision.size() >= 3);

        // Six columns: a seventh anchor with a higher serial is not shown, a lower one pushes the
        // highest out.
        for (quint64 serial : {0x60, 0x70, 0x80, 0x90})
            model.setAnchorStats(serial, {-85, -87, 30, 1});
        QCOMPARE(model.anchorOfColumn(6), quint64(0x90));
        model.setAnchorStats(0xA0, {-85, -87, 30, 1});
        QCOMPARE(model.anchorOfColumn(6), quint64(0x90));
        model.setAnchorStats(0x10, {-85, -87, 30, 1});
        QCOMPARE(model.anchorOfColumn(1), quint64(0x10));
        QCOMPARE(model.anchorOfColumn(6), quint64(0x80));
        QCOMPARE(model.anchorOfColumn(7), quint64(0));

        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(count.size(), 2);
        QCOMPARE(model.anchorOfColumn(1), quint64(0));
        model.clear(); // already empty: no change
        QCOMPARE(count.size(), 2);
    }
};

KORVAN_TEST_GUI_MAIN(TestDecaNetworkStats)
#include "tst_decanetworkstats.moc"
