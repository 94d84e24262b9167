// The players of a team-sport measurement: the heat-map binning of positions
// over a place (cells, edges, dropped positions, grid sizes, colours) against
// counts worked out by hand, and the model the field shows (rows per device
// with positions, last position, heat map, reload after processing) under the
// model tester.
#include "decakit.h"
#include "playerpositionsmodel.h"
#include "plotfixture.h"
#include "positionheatmap.h"
#include "readerhold.h"
#include "testenvironment.h"
#include "tracklease.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace {

// Adds a position track with the given (x, y, z) rows at samples 1, 2, ...
Track *addPositions(Measurement *measurement, quint64 serial, quint16 trackId, const QList<QVector3D> &rows,
                    quint32 firstSample = 1)
{
    measurement->addDevice(serial);
    Track *track = measurement->getTrack(serial, trackId);
    if (!track) {
        track = measurement->addTrackForDevice(serial, trackId, 0);
        track->setMeasurementId(measurement->getId());
        track->setDeviceSerial(serial);
    }
    for (int i = 0; i < rows.size(); ++i)
        track->addVectorSample(firstSample + quint32(i), {rows[i].x(), rows[i].y(), rows[i].z()});
    return track;
}

} // namespace

class TestPlayerPositions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }

    // A 10 m x 5 m place in 5 x 5 cells: each cell 2 m wide and 1 m high.
    void positionLandsInItsCell_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("column"); // -1: dropped
        QTest::addColumn<int>("row");
        QTest::newRow("origin") << 0.0 << 0.0 << 0 << 0;
        QTest::newRow("inside first cell") << 1.99 << 0.99 << 0 << 0;
        QTest::newRow("on a cell border") << 2.0 << 1.0 << 1 << 1;
        QTest::newRow("middle") << 5.0 << 2.5 << 2 << 2;
        QTest::newRow("far corner counts in last cell") << 10.0 << 5.0 << 4 << 4;
        QTest::newRow("right edge, top") << 10.0 << 0.0 << 4 << 0;
        QTest::newRow("bottom left") << 0.5 << 4.5 << 0 << 4;
        QTest::newRow("left of place") << -0.01 << 2.0 << -1 << -1;
        QTest::newRow("above place") << 3.0 << -0.5 << -1 << -1;
        QTest::newRow("right of place") << 10.01 << 2.0 << -1 << -1;
        QTest::newRow("below place") << 3.0 << 5.2 << -1 << -1;
        QTest::newRow("not a number") << std::nan("") << 1.0 << -1 << -1;
        QTest::newRow("infinite") << 1.0 << std::numeric_limits<double>::infinity() << -1 << -1;
    }

    void positionLandsInItsCell()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(int, column);
        QFETCH(int, row);
        PositionHeatMap heat(QSizeF(10, 5), 5, 5);
        heat.add(x, y);
        QCOMPARE(heat.binned(), column < 0 ? 0 : 1);
        QCOMPARE(heat.dropped(), column < 0 ? 1 : 0);
        for (int r = 0; r < heat.rows(); ++r)
            for (int c = 0; c < heat.columns(); ++c)
                QCOMPARE(heat.count(c, r), (c == column && r == row) ? 1 : 0);
    }

    // A small track of positions; the counts were tallied by hand from the
    // positions (2 m x 1 m cells), not by the binning code.
    void countsOfATrack()
    {
        const QList<QPointF> positions = {{0.5, 0.5}, {1.5, 0.2},  {0.1, 0.9}, {3.0, 0.5},
                                          {9.9, 4.9}, {10.0, 5.0}, {5.0, 2.5}, {5.9, 2.1},
                                          {4.1, 2.9}, {12.0, 1.0}, {6.0, 3.0}, {7.99, 3.99}};
        // (column, row) -> count
        const QMap<QPair<int, int>, int> expected = {
            {{0, 0}, 3}, {{1, 0}, 1}, {{4, 4}, 2}, {{2, 2}, 3}, {{3, 3}, 2}};
        PositionHeatMap heat(QSizeF(10, 5), 5, 5);
        for (const QPointF &p : positions)
            heat.add(p.x(), p.y());
        QCOMPARE(heat.binned(), 11);
        QCOMPARE(heat.dropped(), 1);
        QCOMPARE(heat.maxCount(), 3);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                QVERIFY2(heat.count(c, r) == expected.value({c, r}, 0),
                         qPrintable(QStringLiteral("cell %1,%2: %3").arg(c).arg(r).arg(heat.count(c, r))));

        // The picture: one pixel per cell, empty cells clear, the fullest red, a single one blue.
        const QImage image = heat.render();
        QCOMPARE(image.size(), QSize(5, 5));
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c)
                QCOMPARE(qAlpha(image.pixel(c, r)) == 0, expected.value({c, r}, 0) == 0);
        const QColor hottest = QColor::fromRgba(qUnpremultiply(image.pixel(0, 0)));
        QCOMPARE(hottest.hue(), 0);
        const QColor single = QColor::fromRgba(qUnpremultiply(image.pixel(1, 0)));
        // One of three: two thirds of the way from red towards blue (240), within rounding.
        QVERIFY2(qAbs(single.hue() - 160) <= 2, qPrintable(QString::number(single.hue())));
    }

    // Cells of about the asked size, at least one, at most the cap, per axis.
    void gridSize_data()
    {
        QTest::addColumn<QSizeF>("place");
        QTest::addColumn<double>("cell");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("pitch in metres") << QSizeF(105, 68) << 1.0 << 105 << 68;
        QTest::newRow("part cell rounds up") << QSizeF(10.5, 4.2) << 1.0 << 11 << 5;
        QTest::newRow("coarse cells") << QSizeF(105, 68) << 5.0 << 21 << 14;
        QTest::newRow("capped") << QSizeF(5000, 30) << 1.0 << PositionHeatMap::kMaxCells << 30;
        QTest::newRow("empty place") << QSizeF(0, 0) << 1.0 << 1 << 1;
        QTest::newRow("negative place") << QSizeF(-5, 10) << 1.0 << 1 << 10;
        QTest::newRow("no cell size") << QSizeF(105, 68) << 0.0 << 1 << 1;
    }

    void gridSize()
    {
        QFETCH(QSizeF, place);
        QFETCH(double, cell);
        QFETCH(int, columns);
        QFETCH(int, rows);
        PositionHeatMap heat(place, cell);
        QCOMPARE(heat.columns(), columns);
        QCOMPARE(heat.rows(), rows);
        QCOMPARE(heat.render().size(), QSize(columns, rows));
    }

    // Rows for the devices that recorded positions, sorted by serial; last
    // position, sample count and heat map of each; the model tester watches.
    void modelOfAMeasurement()
    {
        PlotFixture fixture;
        Measurement *m = fixture.measurement;
        // Only acceleration: no row.
        fixture.addRun(Track::MPU9250_ACC_X_RAW, 1, 10, [](quint32 n) { return double(n); });
        addPositions(m, 0x30, Track::DW1000_3DPOSITION, {{1, 1, 0}, {1.5, 1.5, 0}, {20, 10, 0.5}});
        // Only the median was kept for this one.
        addPositions(m, 0x20, Track::DW1000_3DPOSITION_MEDIAN, {{50, 30, 0}, {52.5, 33, 1.25}});

        PlayerPositionsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy loaded(&model, &PlayerPositionsModel::loaded);
        model.setPlaceSize(QSizeF(105, 68));
        loaded.clear();
        model.setMeasurement(m);
        QTRY_VERIFY(!loaded.isEmpty() && !model.loading());
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.property("Count").toInt(), 2);

        const QHash<int, QByteArray> names = model.roleNames();
        const auto value = [&](int row, const char *role) {
            return model.data(model.index(row), names.key(role));
        };
        QCOMPARE(value(0, "Serial").toString(), QStringLiteral("20"));
        QCOMPARE(value(1, "Serial").toString(), QStringLiteral("30"));
        QCOMPARE(value(0, "PositionX").toDouble(), 52.5);
        QCOMPARE(value(0, "PositionY").toDouble(), 33.0);
        QCOMPARE(value(0, "PositionZ").toDouble(), 1.25);
        QCOMPARE(value(1, "PositionX").toDouble(), 20.0);
        QCOMPARE(value(0, "SampleCount").toInt(), 2);
        QCOMPARE(value(1, "SampleCount").toInt(), 3);

        // 1 m cells over 105 x 68 m: device 0x30 has two positions in cell (1, 1), one in (20, 10).
        const QImage heat = value(1, "HeatMap").value<QImage>();
        QCOMPARE(heat.size(), QSize(105, 68));
        QCOMPARE(heat, model.heatMap(1));
        QVERIFY(qAlpha(heat.pixel(1, 1)) > 0);
        QVERIFY(qAlpha(heat.pixel(20, 10)) > 0);
        QCOMPARE(QColor::fromRgba(qUnpremultiply(heat.pixel(1, 1))).hue(), 0);
        QCOMPARE(QColor::fromRgba(qUnpremultiply(heat.pixel(20, 10))).hue(), 120);
        int coloured = 0;
        for (int y = 0; y < heat.height(); ++y)
            for (int x = 0; x < heat.width(); ++x)
                coloured += qAlpha(heat.pixel(x, y)) > 0;
        QCOMPARE(coloured, 2);
        QVERIFY(model.heatMap(2).isNull());

        // Processing added positions: the rows follow when it completes.
        addPositions(m, 0x30, Track::DW1000_3DPOSITION, {{100, 60, 0}}, 4);
        addPositions(m, 0x40, Track::DW1000_3DPOSITION, {{10, 10, 0}});
        loaded.clear();
        emit m->signalProcessingComplete(m);
        QTRY_VERIFY(!loaded.isEmpty() && !model.loading());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(value(1, "PositionX").toDouble(), 100.0);
        QCOMPARE(value(1, "SampleCount").toInt(), 4);
        QCOMPARE(value(2, "Serial").toString(), QStringLiteral("40"));

        // A coarser grid is binned anew.
        loaded.clear();
        model.setCellMetres(5);
        QTRY_VERIFY(!loaded.isEmpty() && !model.loading());
        QCOMPARE(model.heatMap(0).size(), QSize(21, 14));

        // Without a measurement the field is empty.
        loaded.clear();
        model.setMeasurement(nullptr);
        QTRY_VERIFY(!loaded.isEmpty());
        QCOMPARE(model.rowCount(), 0);
    }

    // Live mode: a streamed position moves its player's marker, or adds a player that has none yet,
    // in serial order; a serial that is not hexadecimal is ignored.
    void liveLocationMovesTheMarker()
    {
        PlotFixture fixture;
        addPositions(fixture.measurement, 0x30, Track::DW1000_3DPOSITION, {{1, 1, 0}});
        PlayerPositionsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy loaded(&model, &PlayerPositionsModel::loaded);
        model.setMeasurement(fixture.measurement);
        QTRY_VERIFY(!loaded.isEmpty() && !model.loading());
        QCOMPARE(model.rowCount(), 1);
        const QHash<int, QByteArray> names = model.roleNames();
        const auto value = [&](int row, const char *role) {
            return model.data(model.index(row), names.key(role));
        };

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setPlayerLocation(QStringLiteral("30"), 40, 20, 0.3);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(value(0, "PositionX").toDouble(), 40.0);
        QCOMPARE(value(0, "PositionY").toDouble(), 20.0);
        QCOMPARE(value(0, "SampleCount").toInt(), 2);

        QSignalSpy count(&model, &PlayerPositionsModel::countChanged);
        model.setPlayerLocation(QStringLiteral("00000000000000A0"), 5, 6, 0);
        model.setPlayerLocation(QStringLiteral("10"), 7, 8, 0);
        QCOMPARE(count.size(), 2);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(value(0, "Serial").toString(), QStringLiteral("10"));
        QCOMPARE(value(1, "Serial").toString(), QStringLiteral("30"));
        QCOMPARE(value(2, "Serial").toString(), QStringLiteral("a0"));
        QCOMPARE(value(2, "PositionY").toDouble(), 6.0);

        model.setPlayerLocation(QStringLiteral("not a serial"), 1, 1, 0);
        model.setPlayerLocation(QString(), 1, 1, 0);
        QCOMPARE(model.rowCount(), 3);
    }

    // A player wears two sensors: the field counts players, not sensors, and names each marker
    // after its player (the number, else the name); a sensor of no player keeps its serial digits.
    void markersNameTheirPlayers()
    {
        PlotFixture fixture;
        auto *kit = new DecaKit(0x77);
        kit->setKitAttribute(DecaKit::ATTR_NAME, QStringLiteral("Mara"));
        kit->setKitAttribute(DecaKit::ATTR_NUMBER, QStringLiteral("7"));
        kit->setKitAttribute(DecaKit::ATTR_TEAM, QStringLiteral("2"));
        kit->setKitAttribute(DecaKit::ATTR_SHIN_LEFT, QStringLiteral("30"));
        kit->setKitAttribute(DecaKit::ATTR_SHIN_RIGHT, QStringLiteral("31"));
        auto *unnumbered = new DecaKit(0x78);
        unnumbered->setKitAttribute(DecaKit::ATTR_NAME, QStringLiteral("Ines"));
        unnumbered->setKitAttribute(DecaKit::ATTR_SHIN_LEFT, QStringLiteral("40"));
        fixture.measurement->addKit(kit);
        fixture.measurement->addKit(unnumbered);
        addPositions(fixture.measurement, 0x30, Track::DW1000_3DPOSITION, {{1, 1, 0}});
        addPositions(fixture.measurement, 0x31, Track::DW1000_3DPOSITION, {{2, 1, 0}});
        addPositions(fixture.measurement, 0x5a, Track::DW1000_3DPOSITION, {{3, 1, 0}});
        PlayerPositionsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy loaded(&model, &PlayerPositionsModel::loaded);
        model.setMeasurement(fixture.measurement);
        QTRY_VERIFY(!loaded.isEmpty() && !model.loading());
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.property("PlayerCount").toInt(), 2);
        const QHash<int, QByteArray> names = model.roleNames();
        const auto value = [&](int row, const char *role) {
            return model.data(model.index(row), names.key(role)).toString();
        };
        QCOMPARE(value(0, "Label"), QStringLiteral("7"));
        QCOMPARE(value(1, "Label"), QStringLiteral("7"));
        QCOMPARE(value(0, "PlayerName"), QStringLiteral("Mara"));
        QCOMPARE(value(1, "Team"), QStringLiteral("2"));
        QCOMPARE(value(2, "Label"), QStringLiteral("5a"));
        QCOMPARE(value(2, "PlayerName"), QString());

        // A sensor first seen live is named as it appears.
        model.setPlayerLocation(QStringLiteral("40"), 5, 6, 0);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(value(2, "Label"), QStringLiteral("In"));
        QCOMPARE(model.property("PlayerCount").toInt(), 3);
    }

    // Changes that come while a read runs are not lost: the last one wins.
    void changesDuringARead()
    {
        PlotFixture fixture;
        addPositions(fixture.measurement, 0x50, Track::DW1000_3DPOSITION, {{1, 1, 0}, {2, 2, 0}});
        PlayerPositionsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setMeasurement(fixture.measurement);
        model.setPlaceSize(QSizeF(20, 10));
        model.setCellMetres(2);
        QTRY_VERIFY(!model.loading() && model.rowCount() == 1);
        QCOMPARE(model.heatMap(0).size(), QSize(10, 5));
    }

    // The device's data is unloaded while the collection is about to read a long position track
    // from disk: told to stop, it reads no chunk after that, and the field shows what the
    // measurement holds now (nothing), not what the collection got of the released track.
    void collectionStopsOnceReleased()
    {
        PlotFixture fixture;
        QList<QVector3D> rows;
        for (int i = 0; i < 250000; ++i)
            rows << QVector3D(float(i % 100), float(i % 60), 0.0f);
        Track *track = addPositions(fixture.measurement, 0x30, Track::DW1000_3DPOSITION, rows);
        QVERIFY(track->saveAndReleaseAll());
        track->releaseIdleChunks(0, 0, [] { return true; });
        QCOMPARE(track->getLoadedTrackChunks().size(), 0);
        QVERIFY(track->getTrackChunks().size() >= 3);

        ReaderHold::arm(fixture.measurement->trackLeases(), track);
        auto unhook = qScopeGuard([] { ReaderHold::disarm(); });
        PlayerPositionsModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy loaded(&model, &PlayerPositionsModel::loaded);
        model.setMeasurement(fixture.measurement);
        QTRY_VERIFY_WITH_TIMEOUT(ReaderHold::reached.load(), korvanTestTimeout(10000));

        QElapsedTimer took;
        took.start();
        fixture.measurement->unloadDeviceData(0x30);
        QVERIFY2(took.elapsed() < TrackLeases::ReleaseWaitMs, qPrintable(QString::number(took.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !model.loading(), korvanTestTimeout(10000));
        QCOMPARE(model.rowCount(), 0);
    }

    // Reads in the pool while another thread appends positions, as an upload
    // does: every read sees a whole prefix, and the last one sees them all.
    void readsWhileSamplesArrive()
    {
        PlotFixture fixture;
        Track *track = addPositions(fixture.measurement, 0x60, Track::DW1000_3DPOSITION, {{1, 1, 0}});
        PlayerPositionsModel model;
        model.setPlaceSize(QSizeF(100, 50));
        QSignalSpy loaded(&model, &PlayerPositionsModel::loaded);
        model.setMeasurement(fixture.measurement);
        constexpr int kSamples = 3000;
        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int i = 2; i <= kSamples; ++i)
                track->addVectorSample(quint32(i), {double(i % 100), double(i % 50), 0.0});
            done = true;
        });
        int previous = 0;
        while (!done) {
            loaded.clear();
            model.reload();
            QVERIFY(loaded.wait(korvanTestTimeout(10000)));
            const int samples =
                model.rowCount() ? model.data(model.index(0), PlayerPositionsModel::SampleCountRole).toInt()
                                 : 0;
            QVERIFY2(samples >= previous && samples <= kSamples, qPrintable(QString::number(samples)));
            previous = samples;
        }
        writer.join();
        loaded.clear();
        model.reload();
        QVERIFY(loaded.wait(korvanTestTimeout(10000)));
        QCOMPARE(model.data(model.index(0), PlayerPositionsModel::SampleCountRole).toInt(), kSamples);
        QCOMPARE(model.data(model.index(0), PlayerPositionsModel::PositionXRole).toDouble(),
                 double(kSamples % 100));
    }
};

KORVAN_TEST_GUI_MAIN(TestPlayerPositions)
#include "tst_playerpositions.moc"
