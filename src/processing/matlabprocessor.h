#pragma once

#include "numericarray.h"
#include "processor.h"

#include <QList>

// The processor that feeds track data into the numeric routines and writes their results back as
// derived tracks; it builds the numeric arrays those routines take. It runs nothing of its own.
class MatlabProcessor : public Processor
{
    Q_OBJECT
public:
    explicit MatlabProcessor(QObject *parent = nullptr);

    // New arrays, freed by the caller with numericArrayFree.
    static NumericArray *newNumericArray(int count);
    static NumericArray *numericArrayFromSampleNumbers(const QList<quint32> &sampleNumbers);
    static NumericArray *numericArrayFromValues(const QList<double> &values);
    // The sample numbers (sampleNumbers true) or values of the track's scalar samples in
    // [firstSample, lastSample]; an empty array when the map has no track of that id.
    static NumericArray *trackToNumericArray(const TrackMap &inputTracks, quint64 serial, int trackId,
                                             quint32 firstSample, quint32 lastSample, bool sampleNumbers);

    // ---- Per-device operations (matlaboperations.cpp): true when they ran to the end ----
    // Ground-contact events and times from the earth-referenced acceleration and the angle track.
    bool calculateGCT(quint64 deviceSerial);
    // Speed of a positioning tag from its positions.
    bool calculateSpeedDeca(quint64 deviceSerial);
    // How often each distinct user tag occurs, as one map sample.
    bool countTagTypes(quint64 deviceSerial);
    // One five-value sample per sprint (start, end, top, mean, duration) at the sprint's start.
    bool detectSprints(quint64 deviceSerial);
    // Ellipsoid fit of the whole raw magnetometer recording, stored as a calibration file when the fit
    // is an ellipsoid (finite, positive radii); false and no file otherwise.
    bool magnetoMeterCalibration(quint64 deviceSerial);
    // The raw magnetometer re-centred segment by segment.
    bool magnetoMeterCompensationDynamic(quint64 deviceSerial);

    // Samples the calibration needs (30 s at 100 Hz).
    static constexpr quint32 kMinCalibrationSamples = 3000;
};
