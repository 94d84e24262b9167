/*
 * Carries the settings of one plot request from QML to the code that reads the tracks. QML writes
 * them as properties, some through setters that narrow or correct the value, others straight into
 * the member; C++ reads them through the getters. The properties have no notify signal, so a QML
 * binding is not told when one changes. No lock guards the fields, so a request has to be complete
 * before it is handed to an update.
 */
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <QtCharts/QPieSeries>
#include <QtDataVisualization/QScatter3DSeries>

// One plot request of the QML screens: what to plot (measurement, device,
// tracks, window, axis kind, gap correction, downsampling) and into which
// series. Made by PlotterBackend::getParams and consumed by one update.
class PlotterBackendParameters : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList series2D READ series2D WRITE setSeries2D)
    Q_PROPERTY(QtCharts::QPieSeries *seriesPie READ seriesPie WRITE setSeriesPie)
    Q_PROPERTY(QtDataVisualization::QScatter3DSeries *series3D READ series3D WRITE setSeries3D)
    Q_PROPERTY(QString MeasurementIdStr MEMBER m_measurementIdStr)
    Q_PROPERTY(QString DeviceIdStr MEMBER m_deviceIdStr)
    Q_PROPERTY(uint trackId READ trackId WRITE setTrackId)
    Q_PROPERTY(uint trackXId READ trackXId WRITE setTrackXId)
    Q_PROPERTY(uint trackYId READ trackYId WRITE setTrackYId)
    Q_PROPERTY(uint trackZId READ trackZId WRITE setTrackZId)
    Q_PROPERTY(bool xAxisTimeFormat MEMBER m_xAxisTimeFormat)
    Q_PROPERTY(int rangeLeft MEMBER m_rangeLeft)
    Q_PROPERTY(int rangeRight MEMBER m_rangeRight)
    Q_PROPERTY(uint correctGapsAfterSecs MEMBER m_correctGapsAfterSecs)
    Q_PROPERTY(double gapCorrectionValue MEMBER m_gapCorrectionValue)
    Q_PROPERTY(uint downsamplingFactor READ downsamplingFactor WRITE setDownsamplingFactor)
public:
    explicit PlotterBackendParameters(QObject *parent = nullptr);
    // Copies carry the series, ids, track and window only; the rest starts afresh.
    PlotterBackendParameters(const PlotterBackendParameters &other);
    ~PlotterBackendParameters() override;

    // Both ids are parsed from their strings anew at each call, so they follow a later change of
    // the string.
    quint64 measurementId() const;
    quint64 deviceId() const;

    QVariantList series2D() const { return m_series2D; }
    void setSeries2D(const QVariantList &series) { m_series2D = series; }
    QtCharts::QPieSeries *seriesPie() const { return m_seriesPie; }
    void setSeriesPie(QtCharts::QPieSeries *series) { m_seriesPie = series; }
    QtDataVisualization::QScatter3DSeries *series3D() const { return m_series3D; }
    void setSeries3D(QtDataVisualization::QScatter3DSeries *series) { m_series3D = series; }
    QString measurementIdStr() const { return m_measurementIdStr; }
    void setMeasurementIdStr(const QString &id) { m_measurementIdStr = id; }
    QString deviceIdStr() const { return m_deviceIdStr; }
    void setDeviceIdStr(const QString &id) { m_deviceIdStr = id; }
    uint trackId() const { return m_trackId; }
    // Cut to 16 bits without a check: 65537 is stored as 1. The X, Y and Z setters do the same.
    void setTrackId(uint id) { m_trackId = quint16(id); }
    uint trackXId() const { return m_trackXId; }
    void setTrackXId(uint id) { m_trackXId = quint16(id); }
    uint trackYId() const { return m_trackYId; }
    void setTrackYId(uint id) { m_trackYId = quint16(id); }
    uint trackZId() const { return m_trackZId; }
    void setTrackZId(uint id) { m_trackZId = quint16(id); }
    bool xAxisTimeFormat() const { return m_xAxisTimeFormat; }
    void setXAxisTimeFormat(bool time) { m_xAxisTimeFormat = time; }
    int rangeLeft() const { return m_rangeLeft; }
    int rangeRight() const { return m_rangeRight; }
    // Both ends are stored as given, with no check of their order or bounds. QML can also write
    // them one at a time through their properties.
    void setRange(int left, int right)
    {
        m_rangeLeft = left;
        m_rangeRight = right;
    }
    uint correctGapsAfterSecs() const { return m_correctGapsAfterSecs; }
    void setCorrectGapsAfterSecs(uint secs) { m_correctGapsAfterSecs = secs; }
    double gapCorrectionValue() const { return m_gapCorrectionValue; }
    void setGapCorrectionValue(double value) { m_gapCorrectionValue = value; }
    uint downsamplingFactor() const { return m_downsamplingFactor; }
    // A factor of 0 becomes 1, so code that divides or steps by it never gets 0 from here.
    void setDownsamplingFactor(uint factor) { m_downsamplingFactor = factor == 0 ? 1 : factor; }

private:
    QVariantList m_series2D;
    // Not owned: this class does not delete the series, and a plain pointer stays set when its
    // series goes, so the series has to outlive the use of the request.
    QtCharts::QPieSeries *m_seriesPie = nullptr;
    QtDataVisualization::QScatter3DSeries *m_series3D = nullptr;
    QString m_measurementIdStr;
    QString m_deviceIdStr;
    quint16 m_trackId = 0;
    quint16 m_trackXId = 0;
    quint16 m_trackYId = 0;
    quint16 m_trackZId = 0;
    bool m_xAxisTimeFormat = false;
    qint32 m_rangeLeft = 0;
    qint32 m_rangeRight = 0;
    quint32 m_correctGapsAfterSecs = 0;
    double m_gapCorrectionValue = 0.0;
    quint32 m_downsamplingFactor = 1;
};

// Registering the value type needs the public default and copy constructors above; a QObject has
// no copy constructor of its own to offer.
Q_DECLARE_METATYPE(PlotterBackendParameters)
Q_DECLARE_METATYPE(PlotterBackendParameters *)
