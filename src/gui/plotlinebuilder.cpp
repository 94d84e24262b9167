#include "plotlinebuilder.h"

qint64 PlotLineBuilder::xOf(const PlotLineInput &in, qint64 sampleNumber)
{
    if (!in.timeAxis)
        return sampleNumber;
    return in.startMs + sampleNumber * 1000 / (in.rate > 0 ? in.rate : 1);
}

QVector<QPointF> PlotLineBuilder::build(const PlotLineInput &in)
{
    QVector<QPointF> points;
    const size_t count = in.numbers ? in.numbers->size() : 0;
    if (count == 0)
        return points;
    const std::vector<quint32> &numbers = *in.numbers;
    const std::vector<double> &values = *in.values;
    const size_t step = in.downsampling == 0 ? 1 : in.downsampling;
    const size_t last = count - 1;

    // Boundary points: the neighbours outside the window, so the line runs on
    // to the edge of the plot. Only samples the track has count: a window at
    // the start or the end of a track gets no invented gap there.
    QPointF leftPoint, rightPoint;
    bool hasLeft = false, hasRight = false;
    if (in.hasPrevious) {
        leftPoint = QPointF(double(xOf(in, in.previousNumber)), in.previousValue);
        hasLeft = true;
    }
    if (in.hasNext) {
        rightPoint = QPointF(double(xOf(in, in.nextNumber)), in.nextValue);
        hasRight = true;
    }

    points.reserve(int(count / step) + 4);
    for (size_t i = 0; i < count; i += step) {
        const quint32 n = numbers[i];
        const qint64 x = xOf(in, n);
        const bool hasBefore = i > 0 || in.hasPrevious;
        const quint32 before = i > 0 ? numbers[i - 1] : in.previousNumber;
        if (in.gapCorrection && hasBefore && quint32(n - before) > in.gapThreshold) {
            if (i == 0) {
                // The line starts at the window's edge on the gap value, unless that edge is not left of the
                // drop.
                const qint64 edge = xOf(in, in.left);
                hasLeft = edge < x - 1;
                leftPoint = QPointF(double(edge), in.gapValue);
            }
            points.append(QPointF(double(x - 1), in.gapValue));
        }
        points.append(QPointF(double(x), values[i]));
        const bool hasAfter = i < last || in.hasNext;
        const quint32 after = i < last ? numbers[i + 1] : in.nextNumber;
        if (in.gapCorrection && hasAfter && quint32(after - n) > in.gapThreshold) {
            if (i == last) {
                const qint64 edge = xOf(in, in.right);
                hasRight = edge > x + 1;
                rightPoint = QPointF(double(edge), in.gapValue);
            }
            points.append(QPointF(double(x + 1), in.gapValue));
        }
    }
    const QPointF origin(0.0, 0.0);
    if (hasLeft && leftPoint != origin)
        points.prepend(leftPoint);
    if (hasRight && rightPoint != origin)
        points.append(rightPoint);
    return points;
}
