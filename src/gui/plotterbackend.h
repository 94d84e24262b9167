#pragma once

#include "plotterbackendparameters.h"
#include "tracklease.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVector>

#include <memory>

class MeasurementController;
class Measurement;
class Track;

// Fills the chart series of the QML screens with the samples of measurement
// tracks. Line, scatter and pie requests read on the global thread pool; the
// finished points are handed back to this object's thread (the GUI thread),
// where they replace the series' contents. Bar sets are filled at once.
// A request takes a lease on its device's tracks in the thread that makes it
// and reads them only under it: an unload or a replacement of the tracks waits
// for a read under way, and a request whose lease was withdrawn before it read
// leaves its series as they are.
class PlotterBackend : public QObject
{
    Q_OBJECT
public:
    enum PlotterTypes
    {
        KLineSeriesType = 1,
        KVideoPlotterType = 2,
        KScatter3DType = 3,
        K3DScene = 4,
        KPieChart = 5,
        KBarSet = 6,
        KAreaSeries = 7,
    };
    Q_ENUM(PlotterTypes)

    enum AvailablePlotters
    {
        KDummyPlot = 0,
        KxyzAccLineSeries = 1,
        KxyzGyrLineSeries = 2,
        KxyzMagLineSeries = 3,
        KorientationPebbl6axis = 4,
        KorientationPebbl9axis = 5,
        KxyzMagScatter3D = 6,
        KaccXYZrotationEarthReference = 7,
        KmagXYZrotationEarthReference = 8,
        KmaxAvailablePlotters = 9,
        KBallDetection = 10,
        KVideoPlotter = 11,
        KAirPressureSeries = 12,
        KOrientationProjection = 13,
        KlegPlot6axis = 14,
        KBallContact3D = 15,
        KTemperature = 16,
        KSpeedEstimation = 17,
        KBallDetectionUnified = 18,
        KxyzAccLineSeriesEarthRef = 19,
        KTagPieChart = 20,
        KGctBarPlot = 21,
        KGonioMetry = 22,
        KOrientationDSPMadgwick = 23,
        KGonioLineSeries = 24,
        KAbsoluteAngleLineSeries = 25,
        KorientationPebbl_MPU_MAD = 26,
        KorientationPebbl_MPU_MAH = 27,
        KStrideLength = 28,
        KOrientationDSPMahony = 29,
    };
    Q_ENUM(AvailablePlotters)

    explicit PlotterBackend(MeasurementController *measurementController, QObject *parent = nullptr);
    ~PlotterBackend() override;

    // The QML modules of the plotting screens: "PlotterTypes", "PlottersEnum"
    // and the request type "PlotterBackendParameters" (once per process).
    static void registerQmlTypes();

    Q_INVOKABLE PlotterBackendParameters *getParams();

    // The work of the three pool updates; public so that a caller that is
    // already off the GUI thread (and tests) can run one in place. Each
    // consumes its request.
    void updateXY(PlotterBackendParameters *params);
    void updateXYZ(PlotterBackendParameters *params);
    void updatePieSeries(PlotterBackendParameters *params);

    // Requests whose results are not applied yet (for callers that wait for a quiet back end).
    Q_INVOKABLE int pendingRequests() const { return m_pending.loadAcquire(); }

signals:
    void pieSeriesUpdateComplete();
    // A request has been disposed of, applied or not (lets callers wait for a quiet back end).
    void requestDone();

public slots:
    void updateXYParallel(PlotterBackendParameters *params);
    void updateXYZParallel(PlotterBackendParameters *params);
    void updatePieSeriesParallel(PlotterBackendParameters *params);
    void updateBarSet(QObject *obj, QString MeasurementIdStr, QString DeviceIdStr, ushort trackId);

private:
    struct LineTarget
    {
        QPointer<QObject> series;
        quint64 sequence = 0;
    };
    // What a request reads, taken where it is made: the lease on its device's tracks and the
    // measurement's figures its points need (the measurement itself is not used off this thread).
    struct Source
    {
        TrackLease lease;
        qint64 startMs = 0;
        qint64 rate = 1;
    };
    using SourcePtr = std::shared_ptr<const Source>;

    bool checkParams(PlotterBackendParameters *params) const;
    Measurement *findMeasurement(quint64 id) const;
    // The request's source, or null when its measurement is unknown (or it names no device).
    SourcePtr sourceFor(const PlotterBackendParameters *params) const;
    // Stamps every target series of a line request with a new number, so that
    // a result arriving after a newer one for the same series is dropped.
    QVector<LineTarget> stampLineTargets(PlotterBackendParameters *params);
    void runLine(PlotterBackendParameters *params, const QVector<LineTarget> &targets, const SourcePtr &source);
    void runXYZ(PlotterBackendParameters *params, const SourcePtr &source);
    void runPie(PlotterBackendParameters *params, const SourcePtr &source);
    // Queues the change of the series to this object's thread; the request is disposed of there.
    void applyLine(PlotterBackendParameters *params, const QVector<LineTarget> &targets,
                   QVector<QPointF> points, bool clear);
    void finish(PlotterBackendParameters *params);
    // Disposes of a request on this object's thread (from any thread).
    void dispose(PlotterBackendParameters *params);
    // The common start of the scatter and pie updates: counts the request and checks it; false, the
    // request disposed of, when that or its source fails.
    bool beginRequest(PlotterBackendParameters *params, bool hasTargetSeries, const SourcePtr &source);

    MeasurementController *m_measurementController;
    QMutex m_mutex;
    QAtomicInt m_pending{0};
    QMutex m_sequenceMutex;
    quint64 m_lineSequence = 0;
    QHash<QObject *, quint64> m_latestSequence;
};
