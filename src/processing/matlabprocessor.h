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
};
