#pragma once

#include "matlabprocessor.h"

// The common processing stages (processor ids 2305 to 2314, 2320 and 2330): the attribute
// "ProcessorId" chooses which operations run for each device to process.
class CommonProcessor : public MatlabProcessor
{
    Q_OBJECT
public:
    explicit CommonProcessor(QObject *parent = nullptr);
    ~CommonProcessor() override;

    QString getName() override { return QStringLiteral("Common "); }
    QString getGroup() override { return QStringLiteral("Common"); }

    // Relative angles of B's orientation against A's, on samples both devices have; written into the
    // angle tracks of both devices. False when a quaternion track is missing.
    bool anglesBetweenSensors(quint64 serialA, quint64 serialB);
    // The raw gyroscope minus its mean over sample numbers 0..5000, per axis. False when an input is
    // missing.
    bool calcGyroCompensated(quint64 serial);
    // 400 samples on a sphere of radius 20 around the origin, as a reference for the compensated field.
    void generateIdealMagnetoSphere(quint64 serial);
    // False when the output could not be stored.
    static bool copyTrackWithOffset(Track *input, Track *output, double offset);

public slots:
    void startProcessing() override;

private:
    void runStageForDevice(quint64 id, quint64 serial);
};
