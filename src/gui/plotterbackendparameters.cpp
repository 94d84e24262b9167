/*
 * Sets up and copies plot requests, and turns their id strings into numbers when asked.
 */
#include "plotterbackendparameters.h"

#include "utils.h"

PlotterBackendParameters::PlotterBackendParameters(QObject *parent) : QObject(parent) {}

// The copy gets no parent, whatever the original had, so its maker has to see to its deletion; its
// pie and 3D series are null.
PlotterBackendParameters::PlotterBackendParameters(const PlotterBackendParameters &other)
    : QObject(nullptr), m_series2D(other.m_series2D), m_measurementIdStr(other.m_measurementIdStr),
      m_deviceIdStr(other.m_deviceIdStr), m_trackId(other.m_trackId),
      m_xAxisTimeFormat(other.m_xAxisTimeFormat), m_rangeLeft(other.m_rangeLeft),
      m_rangeRight(other.m_rangeRight)
{
}

PlotterBackendParameters::~PlotterBackendParameters() = default;

quint64 PlotterBackendParameters::measurementId() const
{
    return idFromHexString(m_measurementIdStr);
}

quint64 PlotterBackendParameters::deviceId() const
{
    return idFromHexString(m_deviceIdStr);
}
