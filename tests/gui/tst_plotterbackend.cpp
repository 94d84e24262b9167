// The plotting back end: the points of a line window (boundaries, gaps,
// downsampling, time axis), what a failing request leaves in its series,
// stale results, scatter pairing, pie slices, bar sets, the chunks a
// window loads and a request read across a release of its tracks, which
// stops it reading.
#include "plotfixture.h"
#include "plotlinebuilder.h"
#include "plotterbackend.h"
#include "testenvironment.h"
#include "testtimeout.h"
#include "trackchunk.h"
#include "trackfactory.h"
#include "tracklease.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtCharts/QBarSet>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtDataVisualization/QScatter3DSeries>
#include <QtDataVisualization/QScatterDataProxy>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace QtCharts;
using namespace QtDataVisualization;

Q_DECLARE_METATYPE(QVector<QPointF>)

namespace {

const quint16 kTrack = Track::MPU9250_ACC_X_RAW;

// Value of sample n in every fixture track: distinct per sample, never 0.
double valueOf(quint32 n)
{
    return 1000.0 + n;
}

QVector<QPointF> samplePoints(quint32 first, quint32 last)
{
    QVector<QPointF> points;
    for (quint32 n = first; n <= last; ++n)
        points.append(QPointF(n, valueOf(n)));
    return points;
}

QVector<QPointF> seriesPoints(QLineSeries *series)
{
    return series->pointsVector();
}

// Holds the first pool reader that enters the chosen track until the release waits for its read,
// or, when nothing makes the release wait, until the track is gone.
struct PlotHold
{
    static inline std::atomic<const Track *> target{nullptr};
    static inline std::atomic<bool> reached{false};
    static inline std::atomic<bool> gone{false};
    static inline std::shared_ptr<TrackLeases> leases;

    static void arm(const std::shared_ptr<TrackLeases> &of, Track *track)
    {
        leases = of;
        reached = false;
        gone = false;
        QObject::connect(track, &QObject::destroyed, [] { gone = true; });
        target = track;
    }
    static void enter(const Track *track)
    {
        const Track *expected = track;
        if (!target.compare_exchange_strong(expected, nullptr))
            return;
        reached = true;
        const QDeadlineTimer deadline = korvanTestDeadline(10000);
        while (!gone.load() && !leases->isWaiting() && !deadline.hasExpired())
            QThread::msleep(1);
        if (gone.load())
            QThread::msleep(20); // its memory is given back just after
    }
};

} // namespace

class TestPlotterBackend : public QObject
{
    Q_OBJECT

    // Waits until the back end has disposed of every request, then runs the deferred deletions.
    void settle(PlotterBackend &backend)
    {
        QTRY_COMPARE_WITH_TIMEOUT(backend.pendingRequests(), 0, 10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    PlotterBackendParameters *lineRequest(PlotterBackend &backend, const PlotFixture &f, QLineSeries *series,
                                          int left, int right)
    {
        PlotterBackendParameters *params = backend.getParams();
        params->setSeries2D({QVariant::fromValue<QObject *>(series)});
        params->setMeasurementIdStr(f.idText());
        params->setDeviceIdStr(PlotFixture::serialText());
        params->setTrackId(kTrack);
        params->setRange(left, right);
        return params;
    }

private slots:
    void initTestCase() { QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false")); }

    // The builder alone: each case lists the window, its neighbours and the points it must give.
    void linePoints_data()
    {
        QTest::addColumn<QVector<quint32>>("numbers");
        QTest::addColumn<qint64>("left");
        QTest::addColumn<qint64>("right");
        QTest::addColumn<int>("previous"); // -1: none
        QTest::addColumn<int>("next");     // -1: none
        QTest::addColumn<quint32>("threshold");
        QTest::addColumn<quint32>("downsampling");
        QTest::addColumn<QVector<QPointF>>("expected");

        QVector<quint32> twoRuns;
        for (quint32 n = 0; n <= 9; ++n)
            twoRuns << n;
        for (quint32 n = 200; n <= 209; ++n)
            twoRuns << n;
        // Whole track with a pause: the line drops to the gap value one unit after 9 and rises
        // one unit before 200; the track's ends get no invented gap.
        QTest::newRow("whole track, one pause")
            << twoRuns << qint64(0) << qint64(209) << -1 << -1 << 64u << 1u
            << (samplePoints(0, 9) + QVector<QPointF>{{10, -1}, {199, -1}} + samplePoints(200, 209));
        // A window inside the track runs on to its neighbours.
        QVector<quint32> inner;
        for (quint32 n = 5; n <= 9; ++n)
            inner << n;
        for (quint32 n = 200; n <= 204; ++n)
            inner << n;
        QTest::newRow("window with neighbours")
            << inner << qint64(5) << qint64(204) << 4 << 205 << 64u << 1u
            << (samplePoints(4, 9) + QVector<QPointF>{{10, -1}, {199, -1}} + samplePoints(200, 205));
        // The window starts inside a pause: from its left edge on the gap value up to the first sample.
        QVector<quint32> afterPause;
        for (quint32 n = 300; n <= 305; ++n)
            afterPause << n;
        QTest::newRow("window starts in a pause")
            << afterPause << qint64(250) << qint64(305) << 9 << 306 << 64u << 1u
            << (QVector<QPointF>{{250, -1}, {299, -1}} + samplePoints(300, 306));
        // The window ends inside a pause: out to its right edge on the gap value.
        QVector<quint32> beforePause;
        for (quint32 n = 0; n <= 9; ++n)
            beforePause << n;
        QTest::newRow("window ends in a pause")
            << beforePause << qint64(0) << qint64(150) << -1 << 300 << 64u << 1u
            << (samplePoints(0, 9) + QVector<QPointF>{{10, -1}, {150, -1}});
        // 2 s at 64 Hz: a step of 128 is no pause, 129 is.
        QTest::newRow("threshold is exclusive")
            << QVector<quint32>{0, 128, 257} << qint64(0) << qint64(257) << -1 << -1 << 128u << 1u
            << QVector<QPointF>{
                   {0, valueOf(0)}, {128, valueOf(128)}, {129, -1}, {256, -1}, {257, valueOf(257)}};
        QTest::newRow("gap correction off")
            << QVector<quint32>{0, 500} << qint64(0) << qint64(500) << -1 << -1 << 0u << 1u
            << QVector<QPointF>{{0, valueOf(0)}, {500, valueOf(500)}};
        // Factor 3 over ten samples plots indexes 0, 3, 6 and 9.
        QVector<quint32> ten;
        for (quint32 n = 1; n <= 10; ++n)
            ten << n;
        QTest::newRow("downsampling by 3")
            << ten << qint64(1) << qint64(10) << -1 << -1 << 0u << 3u
            << QVector<QPointF>{{1, valueOf(1)}, {4, valueOf(4)}, {7, valueOf(7)}, {10, valueOf(10)}};
        // A neighbour on (0, 0) is left out.
        QTest::newRow("neighbour at the origin")
            << QVector<quint32>{5, 6} << qint64(5) << qint64(6) << 0 << -1 << 0u << 1u
            << QVector<QPointF>{{0, valueOf(0)}, {5, valueOf(5)}, {6, valueOf(6)}};
    }

    void linePoints()
    {
        QFETCH(QVector<quint32>, numbers);
        QFETCH(qint64, left);
        QFETCH(qint64, right);
        QFETCH(int, previous);
        QFETCH(int, next);
        QFETCH(quint32, threshold);
        QFETCH(quint32, downsampling);
        QFETCH(QVector<QPointF>, expected);

        std::vector<quint32> n(numbers.begin(), numbers.end());
        std::vector<double> v;
        for (quint32 number : n)
            v.push_back(valueOf(number));
        PlotLineInput in;
        in.numbers = &n;
        in.values = &v;
        in.left = left;
        in.right = right;
        in.hasPrevious = previous >= 0;
        in.previousNumber = quint32(qMax(previous, 0));
        in.previousValue = valueOf(in.previousNumber);
        in.hasNext = next >= 0;
        in.nextNumber = quint32(qMax(next, 0));
        in.nextValue = valueOf(in.nextNumber);
        in.gapCorrection = threshold != 0;
        in.gapThreshold = threshold;
        in.gapValue = -1;
        in.downsampling = downsampling;
        // The neighbour at the origin has value 1000: make it (0, 0) to check it is dropped.
        if (QByteArray(QTest::currentDataTag()) == "neighbour at the origin") {
            in.previousValue = 0;
            expected.removeFirst();
        }
        const QVector<QPointF> points = PlotLineBuilder::build(in);
        QCOMPARE(points, expected);
        for (int i = 1; i < points.size(); ++i)
            QVERIFY2(points[i].x() >= points[i - 1].x(), "x went backwards");
    }

    void timeAxisUsesIntegerMilliseconds()
    {
        PlotLineInput in;
        in.timeAxis = true;
        in.startMs = 1600000000000LL;
        in.rate = 64;
        QCOMPARE(PlotLineBuilder::xOf(in, 1), in.startMs + 15);
        QCOMPARE(PlotLineBuilder::xOf(in, 64), in.startMs + 1000);
        QCOMPARE(PlotLineBuilder::xOf(in, -64), in.startMs - 1000);
    }

    void requestCopiesAndDefaults()
    {
        PlotterBackendParameters params;
        params.setDownsamplingFactor(0);
        QCOMPARE(params.downsamplingFactor(), 1u);
        params.setProperty("trackId", 0x18110u);
        QCOMPARE(params.trackId(), 0x8110u);
        params.setMeasurementIdStr(QStringLiteral("zz"));
        QCOMPARE(params.measurementId(), 0ull);
        params.setDeviceIdStr(QStringLiteral("a1b2"));
        params.setCorrectGapsAfterSecs(5);
        params.setRange(3, 9);
        const PlotterBackendParameters copy(params);
        QCOMPARE(copy.deviceId(), 0xa1b2ull);
        QCOMPARE(copy.trackId(), 0x8110u);
        QCOMPARE(copy.rangeRight(), 9);
        QCOMPARE(copy.correctGapsAfterSecs(), 0u);
    }

    // Through the back end: a stored track, read on the pool and applied on this thread.
    void lineRequestFillsSeries()
    {
        PlotFixture f;
        f.addRun(kTrack, 0, 999, valueOf);
        PlotterBackend backend(&f.controller);
        QLineSeries series;
        backend.updateXYParallel(lineRequest(backend, f, &series, 100, 199));
        settle(backend);
        QCOMPARE(seriesPoints(&series), samplePoints(99, 200));
        // Both bounds 0: the whole track.
        backend.updateXYParallel(lineRequest(backend, f, &series, 0, 0));
        settle(backend);
        QCOMPARE(seriesPoints(&series), samplePoints(0, 999));
    }

    void failingRequestsLeaveSeriesAndAreDeleted_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("track id 0") << "track";
        QTest::newRow("device id not hexadecimal") << "device";
        QTest::newRow("unknown measurement") << "measurement";
        QTest::newRow("device without the track") << "othertrack";
        QTest::newRow("left beyond right") << "window";
        QTest::newRow("window without samples") << "empty";
    }

    void failingRequestsLeaveSeriesAndAreDeleted()
    {
        QFETCH(QString, what);
        PlotFixture f;
        f.addRun(kTrack, 0, 99, valueOf);
        PlotterBackend backend(&f.controller);
        QLineSeries series;
        const QVector<QPointF> before{{1, 2}, {3, 4}};
        series.replace(before);
        PlotterBackendParameters *params = lineRequest(backend, f, &series, 10, 20);
        if (what == "track")
            params->setTrackId(0);
        else if (what == "device")
            params->setDeviceIdStr(QStringLiteral("serial"));
        else if (what == "measurement")
            params->setMeasurementIdStr(QStringLiteral("123456789"));
        else if (what == "othertrack")
            params->setTrackId(Track::MPU9250_GYR_X_RAW);
        else if (what == "window")
            params->setRange(50, 40);
        else if (what == "empty")
            params->setRange(500, 600);
        QPointer<PlotterBackendParameters> watch(params);
        backend.updateXYParallel(params);
        settle(backend);
        QCOMPARE(seriesPoints(&series), before);
        QVERIFY(watch.isNull());
    }

    // A result that arrives after a newer one for the same series is dropped.
    void staleLineResultIsDropped()
    {
        PlotFixture f;
        f.addRun(kTrack, 0, 999, valueOf);
        PlotterBackend backend(&f.controller);
        QLineSeries series;
        // Hold the pool so the first request is stamped but computed only after the second.
        QThreadPool *pool = QThreadPool::globalInstance();
        const int threads = pool->maxThreadCount();
        pool->setMaxThreadCount(1);
        QSemaphore hold, started;
        pool->start([&] {
            started.release();
            hold.acquire();
        });
        started.acquire();
        backend.updateXYParallel(lineRequest(backend, f, &series, 100, 199)); // older, waits
        backend.updateXY(lineRequest(backend, f, &series, 500, 599));         // newer, now
        QTRY_COMPARE(seriesPoints(&series), samplePoints(499, 600));
        hold.release();
        settle(backend);
        pool->waitForDone();
        pool->setMaxThreadCount(threads);
        QCOMPARE(seriesPoints(&series), samplePoints(499, 600));
    }

    // A series deleted while its request runs is skipped, not touched.
    void deletedSeriesIsSkipped()
    {
        PlotFixture f;
        f.addRun(kTrack, 0, 99, valueOf);
        PlotterBackend backend(&f.controller);
        auto *gone = new QLineSeries;
        QLineSeries kept;
        PlotterBackendParameters *params = lineRequest(backend, f, &kept, 10, 20);
        params->setSeries2D({QVariant::fromValue<QObject *>(gone), QVariant::fromValue<QObject *>(&kept)});
        backend.updateXY(params);
        delete gone;
        settle(backend);
        QCOMPARE(seriesPoints(&kept), samplePoints(9, 21));
    }

    // The three tracks are paired by sample number, not by position.
    void scatterPairsBySampleNumber()
    {
        PlotFixture f;
        f.addRun(Track::MPU9250_MAG_X_RAW, 0, 99, [](quint32 n) { return double(n); });
        std::vector<quint32> yNumbers;
        std::vector<double> yValues;
        for (quint32 n = 0; n <= 99; ++n)
            if (n != 50) {
                yNumbers.push_back(n);
                yValues.push_back(1000.0 + n);
            }
        f.addTrack(Track::MPU9250_MAG_Y_RAW, yNumbers, yValues);
        f.addRun(Track::MPU9250_MAG_Z_RAW, 0, 98, [](quint32 n) { return 2000.0 + n; });
        PlotterBackend backend(&f.controller);
        QScatter3DSeries series;
        PlotterBackendParameters *params = backend.getParams();
        params->setSeries3D(&series);
        params->setMeasurementIdStr(f.idText());
        params->setDeviceIdStr(PlotFixture::serialText());
        params->setTrackXId(Track::MPU9250_MAG_X_RAW);
        params->setTrackYId(Track::MPU9250_MAG_Y_RAW);
        params->setTrackZId(Track::MPU9250_MAG_Z_RAW);
        backend.updateXYZParallel(params);
        settle(backend);
        // Samples 0..98 without 50.
        QCOMPARE(series.dataProxy()->itemCount(), 98);
        for (int i = 0; i < series.dataProxy()->itemCount(); ++i) {
            const QVector3D p = series.dataProxy()->itemAt(i)->position();
            QCOMPARE(p.y() - p.x(), 1000.0f);
            QCOMPARE(p.z() - p.x(), 2000.0f);
            QVERIFY(p.x() != 50.0f);
        }
    }

    void pieSlicesInReverseKeyOrder()
    {
        PlotFixture f;
        Track *track = f.measurement->addTrackForDevice(PlotFixture::kSerial, Track::USER_TAG_ONE, 0);
        track->setMeasurementId(f.measurement->getId());
        track->setDeviceSerial(PlotFixture::kSerial);
        track->AddVariantMapSample(7, QVariantMap{{"b", 2}, {"a", 1}});
        PlotterBackend backend(&f.controller);
        QPieSeries pie;
        pie.append(QStringLiteral("old"), 9);
        QSignalSpy complete(&backend, &PlotterBackend::pieSeriesUpdateComplete);
        PlotterBackendParameters *params = backend.getParams();
        params->setSeriesPie(&pie);
        params->setMeasurementIdStr(f.idText());
        params->setDeviceIdStr(PlotFixture::serialText());
        params->setTrackId(Track::USER_TAG_ONE);
        backend.updatePieSeriesParallel(params);
        settle(backend);
        QCOMPARE(complete.count(), 1);
        QCOMPARE(pie.count(), 2);
        QCOMPARE(pie.slices().at(0)->label(), QStringLiteral("b"));
        QCOMPARE(pie.slices().at(0)->value(), 2.0);
        QCOMPARE(pie.slices().at(1)->label(), QStringLiteral("a"));
    }

    void barSetRefilledWithOneAnnouncement()
    {
        PlotFixture f;
        f.addRun(kTrack, 10, 14, valueOf);
        PlotterBackend backend(&f.controller);
        QBarSet set(QStringLiteral("bars"));
        set.append(QList<qreal>{7, 7, 7, 7, 7, 7, 7});
        QSignalSpy added(&set, &QBarSet::valuesAdded);
        QSignalSpy removed(&set, &QBarSet::valuesRemoved);
        backend.updateBarSet(&set, f.idText(), PlotFixture::serialText(), kTrack);
        QCOMPARE(set.count(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(set.at(i), valueOf(10 + i));
        QCOMPARE(added.count(), 1);
        QCOMPARE(added.first().at(1).toInt(), 5);
        QCOMPARE(removed.count(), 0);
        // A track the device lacks empties the set.
        backend.updateBarSet(&set, f.idText(), PlotFixture::serialText(), Track::MPU9250_GYR_X_RAW);
        QCOMPARE(set.count(), 0);
    }

    // A request's pool thread holds its track, not yet read, while the measurement lets go of the
    // track: the release waits for the read (no use after free in the sanitizer tree) and ends in
    // bounded time, and the series shows what was read.
    void requestHeldAcrossRelease_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("release");
        for (const char *request : {"line", "scatter", "pie"})
            for (const char *release : {"unload", "read from disk", "track replaced"})
                QTest::addRow("%s, %s", request, release) << request << release;
    }

    void requestHeldAcrossRelease()
    {
        QFETCH(QString, request);
        QFETCH(QString, release);
        PlotFixture f;
        const quint16 axes[3] = {Track::MPU9250_MAG_X_RAW, Track::MPU9250_MAG_Y_RAW, Track::MPU9250_MAG_Z_RAW};
        Track *held = nullptr;
        if (request == "line") {
            held = f.addRun(kTrack, 0, 999, valueOf);
        } else if (request == "scatter") {
            for (quint16 axis : axes)
                f.addRun(axis, 0, 99, [](quint32 n) { return double(n); });
            held = f.measurement->findTrackList(PlotFixture::kSerial)->getTrack(axes[0], false);
        } else {
            held = f.measurement->addTrackForDevice(PlotFixture::kSerial, Track::USER_TAG_ONE, 0);
            held->setMeasurementId(f.measurement->getId());
            held->setDeviceSerial(PlotFixture::kSerial);
            held->AddVariantMapSample(7, QVariantMap{{"b", 2}, {"a", 1}});
        }
        const quint16 heldId = held->getTrackId();
        QVERIFY(f.measurement->saveToDisk());
        QVERIFY(f.measurement->saveAllDeviceData());

        PlotHold::arm(f.measurement->trackLeases(), held);
        Track::setReaderHook(&PlotHold::enter);
        auto unhook = qScopeGuard([] {
            Track::setReaderHook(nullptr);
            PlotHold::target = nullptr;
            PlotHold::leases.reset();
        });
        PlotterBackend backend(&f.controller);
        QLineSeries line;
        QScatter3DSeries scatter;
        QPieSeries pie;
        PlotterBackendParameters *params = nullptr;
        if (request == "line") {
            backend.updateXYParallel(lineRequest(backend, f, &line, 100, 199));
        } else {
            params = backend.getParams();
            params->setMeasurementIdStr(f.idText());
            params->setDeviceIdStr(PlotFixture::serialText());
            if (request == "scatter") {
                params->setSeries3D(&scatter);
                params->setTrackXId(axes[0]);
                params->setTrackYId(axes[1]);
                params->setTrackZId(axes[2]);
                backend.updateXYZParallel(params);
            } else {
                params->setSeriesPie(&pie);
                params->setTrackId(Track::USER_TAG_ONE);
                backend.updatePieSeriesParallel(params);
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(PlotHold::reached.load(), korvanTestTimeout(10000));

        QElapsedTimer took;
        took.start();
        if (release == "unload")
            f.measurement->unloadDeviceData(PlotFixture::kSerial);
        else if (release == "read from disk")
            f.measurement->loadMeasurementDataFromDisk();
        else
            f.measurement->findTrackList(PlotFixture::kSerial)->AddTrack(TrackFactory::createTrack(heldId), false);
        QVERIFY2(took.elapsed() < TrackLeases::ReleaseWaitMs, qPrintable(QString::number(took.elapsed())));
        // The released track is freed (in its own thread, once no read holds it).
        QTRY_VERIFY_WITH_TIMEOUT(PlotHold::gone.load(), korvanTestTimeout(10000));
        settle(backend);

        if (request == "line") {
            QCOMPARE(seriesPoints(&line), samplePoints(99, 200));
        } else if (request == "scatter") {
            QCOMPARE(scatter.dataProxy()->itemCount(), 100);
        } else {
            QCOMPARE(pie.count(), 2);
            QCOMPARE(pie.slices().at(0)->label(), QStringLiteral("b"));
        }
    }

    // A line request over a long track on disk, held as it starts to read while the track is
    // unloaded: told to stop, it reads no chunk after that (the release does not wait for three
    // chunks to load) and leaves its series as they were rather than showing what it got of them.
    void requestStopsReadingOnceReleased()
    {
        PlotFixture f;
        Track *track = f.addRun(kTrack, 0, 249999, valueOf);
        QVERIFY(track->saveAndReleaseAll());
        track->releaseIdleChunks(0, 0, [] { return true; });
        QCOMPARE(track->getLoadedTrackChunks().size(), 0);
        QVERIFY(track->getTrackChunks().size() >= 3);

        PlotHold::arm(f.measurement->trackLeases(), track);
        Track::setReaderHook(&PlotHold::enter);
        auto unhook = qScopeGuard([] {
            Track::setReaderHook(nullptr);
            PlotHold::target = nullptr;
            PlotHold::leases.reset();
        });
        PlotterBackend backend(&f.controller);
        QLineSeries series;
        series.append(1, 2);
        backend.updateXYParallel(lineRequest(backend, f, &series, 0, 249999));
        QTRY_VERIFY_WITH_TIMEOUT(PlotHold::reached.load(), korvanTestTimeout(10000));

        QElapsedTimer took;
        took.start();
        f.measurement->unloadDeviceData(PlotFixture::kSerial);
        QVERIFY2(took.elapsed() < TrackLeases::ReleaseWaitMs, qPrintable(QString::number(took.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(PlotHold::gone.load(), korvanTestTimeout(10000));
        settle(backend);
        QCOMPARE(seriesPoints(&series), QVector<QPointF>{QPointF(1, 2)});
    }

    // A window loads only the chunks it (and its two neighbour samples) lies in.
    void windowLoadsOnlyItsChunks_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::newRow("inside one chunk") << 250000 << 250999;
        QTest::newRow("across a boundary") << 199000 << 201000;
        QTest::newRow("starting on a boundary") << 199936 << 200935;
        QTest::newRow("last chunk") << 480000 << 499999;
    }

    void windowLoadsOnlyItsChunks()
    {
        QFETCH(int, left);
        QFETCH(int, right);
        const quint32 chunk = 99968;
        PlotFixture f;
        Track *track = f.addRun(kTrack, 0, 499999, valueOf);
        QVERIFY(track->saveAndReleaseAll());
        track->releaseIdleChunks(0, 0, [] { return true; });
        QCOMPARE(track->getLoadedTrackChunks().size(), 0);
        PlotterBackend backend(&f.controller);
        QLineSeries series;
        backend.updateXYParallel(lineRequest(backend, f, &series, left, right));
        settle(backend);
        QCOMPARE(seriesPoints(&series), samplePoints(quint32(left - 1), quint32(qMin(right + 1, 499999))));
        const quint32 firstChunk = quint32(left - 1) / chunk;
        const quint32 lastChunk = quint32(qMin(right + 1, 499999)) / chunk;
        const auto loaded = track->getLoadedTrackChunks();
        QVERIFY(!loaded.isEmpty());
        for (quint32 key : loaded.keys())
            QVERIFY2(key / chunk >= firstChunk && key / chunk <= lastChunk,
                     qPrintable(QStringLiteral("chunk at %1 loaded").arg(key)));
    }
};

KORVAN_TEST_GUI_MAIN(TestPlotterBackend)
#include "tst_plotterbackend.moc"
