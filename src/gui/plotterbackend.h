#pragma once

#include "plotterbackendparameters.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVector>

class MeasurementController;
class Measurement;
class Track;

// Fills the chart series of the QML screens with the samples of measurement
// tracks. Line, scatter and pie requests read on the global thread pool; the
// finished points are handed back to this object's thread (the GUI thread),
// where they replace the series' contents. Bar sets are filled at once.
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

    bool checkParams(PlotterBackendParameters *params) const;
    Measurement *findMeasurement(quint64 id) const;
    // Stamps every target series of a line request with a new number, so that
    // a result arriving after a newer one for the same series is dropped.
    QVector<LineTarget> stampLineTargets(PlotterBackendParameters *params);
    void runLine(PlotterBackendParameters *params, const QVector<LineTarget> &targets);
    // Queues the change of the series to this object's thread; the request is disposed of there.
    void applyLine(PlotterBackendParameters *params, const QVector<LineTarget> &targets,
                   QVector<QPointF> points, bool clear);
    void finish(PlotterBackendParameters *params);
    // Disposes of a request on this object's thread (from any thread).
    void dispose(PlotterBackendParameters *params);
    // The common start of the scatter and pie updates: counts the request, checks it and finds its
    // measurement; null, the request disposed of, when any of that fails.
    Measurement *beginRequest(PlotterBackendParameters *params, bool hasTargetSeries);

    MeasurementController *m_measurementController;
    QMutex m_mutex;
    QAtomicInt m_pending{0};
    QMutex m_sequenceMutex;
    quint64 m_lineSequence = 0;
    QHash<QObject *, quint64> m_latestSequence;
};
