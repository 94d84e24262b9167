#pragma once

#include <QPointF>
#include <QVector>
#include <QtGlobal>

#include <vector>

// Turns the samples of a plot window into the points of a line series:
// boundary points to the samples just outside the window, downsampling and
// gap correction. Plain data in, plain points out, so it runs on any thread.
struct PlotLineInput
{
    // The window's samples in ascending sample order.
    const std::vector<quint32> *numbers = nullptr;
    const std::vector<double> *values = nullptr;
    // The window as asked for; left may be negative.
    qint64 left = 0;
    qint64 right = 0;
    // The nearest samples before and after the window, where the track has them.
    bool hasPrevious = false;
    quint32 previousNumber = 0;
    double previousValue = 0.0;
    bool hasNext = false;
    quint32 nextNumber = 0;
    double nextValue = 0.0;
    // x of sample n: n itself, or startMs + n * 1000 / rate (integer division).
    bool timeAxis = false;
    qint64 startMs = 0;
    qint64 rate = 1;
    // A step of more than gapThreshold sample numbers is a pause; 0 turns it off.
    quint32 gapThreshold = 0;
    bool gapCorrection = false;
    double gapValue = 0.0;
    quint32 downsampling = 1;
};

class PlotLineBuilder
{
public:
    static qint64 xOf(const PlotLineInput &in, qint64 sampleNumber);
    // Empty when the window holds no sample. The x values never decrease.
    static QVector<QPointF> build(const PlotLineInput &in);
};
