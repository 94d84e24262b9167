/*
 * Turns flight times into jump heights.
 */
#include "squatjumptrack.h"

#include <QDebug>

SquatJumpTrack::SquatJumpTrack(QObject *parent) : Track(parent) {}

double SquatJumpTrack::transformScalarValue(quint32 sampleNumber, double value)
{
    Q_UNUSED(sampleNumber)
    const double seconds = value / 1000.0;
    // 500 ms gives 0.25 * 9.81 / 8 * 100, about 30.66 cm.
    const double height = seconds * seconds * 9.81 * 0.125 * 100.0;
    qDebug() << " Jump height: " << height;
    return height;
}
