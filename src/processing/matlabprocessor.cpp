/*
 * Builds one-dimensional arrays of doubles from lists or from a track's scalar samples. The list
 * converters get a sized array from newNumericArray and fill it through its raw double pointer.
 */
#include "matlabprocessor.h"

#include "track.h"

MatlabProcessor::MatlabProcessor(QObject *parent) : Processor(4, parent) {}

NumericArray *MatlabProcessor::newNumericArray(int count)
{
    NumericArray *array = nullptr;
    numericArrayCreate(&array, 1);
    // The size has to be set before the capacity call, which works out the needed room from sizes.
    // A negative count becomes 0.
    array->sizes[0] = count > 0 ? count : 0;
    // There are no old elements to keep, hence 0. For an empty array nothing is allocated and
    // values stays null.
    numericArrayEnsureCapacityDouble(array, 0);
    return array;
}

NumericArray *MatlabProcessor::numericArrayFromSampleNumbers(const QList<quint32> &sampleNumbers)
{
    NumericArray *array = newNumericArray(sampleNumbers.size());
    double *values = numericDoubles(array);
    for (int i = 0; i < sampleNumbers.size(); ++i)
        values[i] = double(sampleNumbers.at(i));
    return array;
}

NumericArray *MatlabProcessor::numericArrayFromValues(const QList<double> &values)
{
    NumericArray *array = newNumericArray(values.size());
    double *out = numericDoubles(array);
    for (int i = 0; i < values.size(); ++i)
        out[i] = values.at(i);
    return array;
}

NumericArray *MatlabProcessor::trackToNumericArray(const TrackMap &inputTracks, quint64, int trackId,
                                                   quint32 firstSample, quint32 lastSample,
                                                   bool sampleNumbers)
{
    Track *track = inputTracks.value(trackId, nullptr);
    if (!track)
        return newNumericArray(0);
    const QPair<QList<quint32>, QList<double>> pairs = track->getScalarSamplePairs(firstSample, lastSample);
    return sampleNumbers ? numericArrayFromSampleNumbers(pairs.first) : numericArrayFromValues(pairs.second);
}
