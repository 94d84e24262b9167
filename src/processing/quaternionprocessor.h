#pragma once

#include "orientationfilter.h"
#include "processor.h"

// The orientation stage: per device of the measurement the compensated gyroscope and magnetometer are
// prepared by the common stages, then a Madgwick or Mahony filter (attribute "quatAlgo") turns the
// inertial tracks into one quaternion sample per sample number.
class QuaternionProcessor : public Processor
{
    Q_OBJECT
public:
    // Gaps in the accelerometer track up to this many sample numbers are filled by holding the last
    // inputs; longer ones (a recording paused) are skipped instead of filled sample by sample.
    static constexpr quint32 kMaxGapFill = 256;

    explicit QuaternionProcessor(QObject *parent = nullptr);

    void startProcessing() override;
    QString getName() override { return QStringLiteral("Quaternion Processor"); }
    QString getGroup() override { return QStringLiteral("Generic"); }

    // The orientation track of one device; false when inputs are missing or "quatAlgo" is unknown.
    bool calcQuaternions(quint64 serial);

    void madgwickUpdate(double gx, double gy, double gz, double ax, double ay, double az, double mx,
                        double my, double mz)
    {
        m_filter.madgwickUpdate(gx, gy, gz, ax, ay, az, mx, my, mz);
    }
    void madgwickUpdateIMU(double gx, double gy, double gz, double ax, double ay, double az)
    {
        m_filter.madgwickUpdateIMU(gx, gy, gz, ax, ay, az);
    }
    void mahonyUpdate(double gx, double gy, double gz, double ax, double ay, double az, double mx, double my,
                      double mz)
    {
        m_filter.mahonyUpdate(gx, gy, gz, ax, ay, az, mx, my, mz);
    }
    void mahonyUpdateIMU(double gx, double gy, double gz, double ax, double ay, double az)
    {
        m_filter.mahonyUpdateIMU(gx, gy, gz, ax, ay, az);
    }
    const OrientationFilter &filter() const { return m_filter; }

private:
    OrientationFilter m_filter;
};
