/*
 * Updates an orientation quaternion one sensor sample at a time, by either of two methods that
 * share that quaternion. The update methods derive a correction from the accelerometer and, if
 * present, the magnetometer, and pass it to a common step: applyMadgwickStep takes a gradient,
 * integrateMahony a rotation error. The step adds the gyroscope's turn over 1 / sampleFrequency
 * seconds and scales the quaternion back to unit length. Samples must come in order and at that
 * rate, since each result is the start of the next, until reset().
 */
#include "orientationfilter.h"

#include <cmath>

namespace {

// Scales the vector to length 1 in place, so that just its direction counts and not the sensor's
// unit. The vector must not be zero, as 0 / 0 gives NaN; the update methods test for that before
// they call.
void normalise(double &x, double &y, double &z)
{
    const double norm = std::sqrt(x * x + y * y + z * z);
    x /= norm;
    y /= norm;
    z /= norm;
}

} // namespace

void OrientationFilter::reset()
{
    // The gains and the sample frequency keep their values; just what a run accumulates is
    // cleared.
    q0 = 1.0;
    q1 = q2 = q3 = 0.0;
    integralFbX = integralFbY = integralFbZ = 0.0;
}

void OrientationFilter::normaliseQuaternion()
{
    // An integration step lengthens the quaternion slightly: (1, 0.001, 0, 0) has length
    // 1.0000005. The rotation formulas hold for unit length, so the drift is removed after every
    // step.
    const double norm = std::sqrt(q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3);
    q0 /= norm;
    q1 /= norm;
    q2 /= norm;
    q3 /= norm;
}

void OrientationFilter::applyMadgwickStep(double gx, double gy, double gz, double s0, double s1, double s2,
                                          double s3, bool corrected)
{
    // Rate of change of the quaternion from the gyroscope.
    double qDot0 = 0.5 * (-q1 * gx - q2 * gy - q3 * gz);
    // All four rates come from the old quaternion, before any component changes. From (1, 0, 0,
    // 0), gx = 0.2 gives qDot1 = 0.1, and at 100 Hz q1 grows by 0.001.
    double qDot1 = 0.5 * (q0 * gx + q2 * gz - q3 * gy);
    double qDot2 = 0.5 * (q0 * gy - q1 * gz + q3 * gx);
    double qDot3 = 0.5 * (q0 * gz + q1 * gy - q2 * gx);
    if (corrected) {
        const double norm = std::sqrt(s0 * s0 + s1 * s1 + s2 * s2 + s3 * s3);
        // A zero gradient (the estimate already fits the measurement) has no direction: dividing by its
        // norm would turn the quaternion into NaN.
        if (norm > 0.0) {
            // The gradient gives a direction only; beta sets the length of the correction. With
            // the default beta at 100 Hz that is about 0.00907 per sample, however large the
            // misfit.
            qDot0 -= beta * (s0 / norm);
            qDot1 -= beta * (s1 / norm);
            qDot2 -= beta * (s2 / norm);
            qDot3 -= beta * (s3 / norm);
        }
    }
    const double dt = 1.0 / sampleFrequency;
    q0 += qDot0 * dt;
    q1 += qDot1 * dt;
    q2 += qDot2 * dt;
    q3 += qDot3 * dt;
    normaliseQuaternion();
}

void OrientationFilter::madgwickUpdate(double gx, double gy, double gz, double ax, double ay, double az,
                                       double mx, double my, double mz)
{
    if (mx == 0.0 && my == 0.0 && mz == 0.0) {
        madgwickUpdateIMU(gx, gy, gz, ax, ay, az);
        return;
    }
    // Without an accelerometer sample the magnetometer is left out as well, and the step follows
    // the gyroscope alone.
    const bool corrected = !(ax == 0.0 && ay == 0.0 && az == 0.0);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    if (corrected) {
        normalise(ax, ay, az);
        normalise(mx, my, mz);

        const double _2q0mx = 2.0 * q0 * mx;
        const double _2q0my = 2.0 * q0 * my;
        const double _2q0mz = 2.0 * q0 * mz;
        const double _2q1mx = 2.0 * q1 * mx;
        const double _2q0 = 2.0 * q0;
        const double _2q1 = 2.0 * q1;
        const double _2q2 = 2.0 * q2;
        const double _2q3 = 2.0 * q3;
        const double _2q0q2 = 2.0 * q0 * q2;
        const double _2q2q3 = 2.0 * q2 * q3;
        const double q0q0 = q0 * q0;
        const double q0q1 = q0 * q1;
        const double q0q2 = q0 * q2;
        const double q0q3 = q0 * q3;
        const double q1q1 = q1 * q1;
        const double q1q2 = q1 * q2;
        const double q1q3 = q1 * q3;
        const double q2q2 = q2 * q2;
        const double q2q3 = q2 * q3;
        const double q3q3 = q3 * q3;

        // Reference direction of the earth's field.
        const double hx = mx * q0q0 - _2q0my * q3 + _2q0mz * q2 + mx * q1q1 + _2q1 * my * q2 +
                          _2q1 * mz * q3 - mx * q2q2 - mx * q3q3;
        const double hy = _2q0mx * q3 + my * q0q0 - _2q0mz * q1 + _2q1mx * q2 - my * q1q1 + my * q2q2 +
                          _2q2 * mz * q3 - my * q3q3;
        // hx and hy are the horizontal part of the measured field, turned into the earth frame by
        // the current quaternion. Merging them into one length leaves the reference without a y
        // component, so no local declination has to be supplied.
        const double _2bx = std::sqrt(hx * hx + hy * hy);
        const double _2bz = -_2q0mx * q2 + _2q0my * q1 + mz * q0q0 + _2q1mx * q3 - mz * q1q1 +
                            _2q2 * my * q3 - mz * q2q2 + mz * q3q3;
        const double _4bx = 2.0 * _2bx;
        const double _4bz = 2.0 * _2bz;

        // Gravity's direction as the quaternion predicts it, minus the measured one. For (1, 0, 0,
        // 0) and a level sample (0, 0, 1) all three differences are 0.
        const double fgx = 2.0 * q1q3 - _2q0q2 - ax;
        const double fgy = 2.0 * q0q1 + _2q2q3 - ay;
        const double fgz = 1.0 - 2.0 * q1q1 - 2.0 * q2q2 - az;
        const double fbx = _2bx * (0.5 - q2q2 - q3q3) + _2bz * (q1q3 - q0q2) - mx;
        const double fby = _2bx * (q1q2 - q0q3) + _2bz * (q0q1 + q2q3) - my;
        const double fbz = _2bx * (q0q2 + q1q3) + _2bz * (0.5 - q1q1 - q2q2) - mz;

        // Each component sums the differences weighted by their derivative with respect to that
        // quaternion component; _2bx and _2bz count as constants. For example, fgz holds -2 q1 q1,
        // hence the -4 q1 in s1.
        s0 = -_2q2 * fgx + _2q1 * fgy - _2bz * q2 * fbx + (-_2bx * q3 + _2bz * q1) * fby + _2bx * q2 * fbz;
        s1 = _2q3 * fgx + _2q0 * fgy - 4.0 * q1 * fgz + _2bz * q3 * fbx + (_2bx * q2 + _2bz * q0) * fby +
             (_2bx * q3 - _4bz * q1) * fbz;
        s2 = -_2q0 * fgx + _2q3 * fgy - 4.0 * q2 * fgz + (-_4bx * q2 - _2bz * q0) * fbx +
             (_2bx * q1 + _2bz * q3) * fby + (_2bx * q0 - _4bz * q2) * fbz;
        s3 = _2q1 * fgx + _2q2 * fgy + (-_4bx * q3 + _2bz * q1) * fbx + (-_2bx * q0 + _2bz * q2) * fby +
             _2bx * q1 * fbz;
    }
    applyMadgwickStep(gx, gy, gz, s0, s1, s2, s3, corrected);
}

void OrientationFilter::madgwickUpdateIMU(double gx, double gy, double gz, double ax, double ay, double az)
{
    const bool corrected = !(ax == 0.0 && ay == 0.0 && az == 0.0);
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    if (corrected) {
        normalise(ax, ay, az);
        const double _2q0 = 2.0 * q0;
        const double _2q1 = 2.0 * q1;
        const double _2q2 = 2.0 * q2;
        const double _2q3 = 2.0 * q3;
        const double _4q0 = 4.0 * q0;
        const double _4q1 = 4.0 * q1;
        const double _4q2 = 4.0 * q2;
        const double _8q1 = 8.0 * q1;
        const double _8q2 = 8.0 * q2;
        const double q0q0 = q0 * q0;
        const double q1q1 = q1 * q1;
        const double q2q2 = q2 * q2;
        const double q3q3 = q3 * q3;
        // The gradient for gravity alone, multiplied out. For (1, 0, 0, 0) and a sample of (0, 1,
        // 0), s1 is -2 and the others are 0; subtracting it raises q1 and with it the predicted y
        // component, 2 q0 q1.
        s0 = _4q0 * q2q2 + _2q2 * ax + _4q0 * q1q1 - _2q1 * ay;
        s1 = _4q1 * q3q3 - _2q3 * ax + 4.0 * q0q0 * q1 - _2q0 * ay - _4q1 + _8q1 * q1q1 + _8q1 * q2q2 +
             _4q1 * az;
        s2 = 4.0 * q0q0 * q2 + _2q0 * ax + _4q2 * q3q3 - _2q3 * ay - _4q2 + _8q2 * q1q1 + _8q2 * q2q2 +
             _4q2 * az;
        s3 = 4.0 * q1q1 * q3 - _2q1 * ax + 4.0 * q2q2 * q3 - _2q2 * ay;
    }
    applyMadgwickStep(gx, gy, gz, s0, s1, s2, s3, corrected);
}

void OrientationFilter::integrateMahony(double gx, double gy, double gz, double halfEx, double halfEy,
                                        double halfEz, bool corrected)
{
    const double dt = 1.0 / sampleFrequency;
    if (corrected) {
        if (twoKi > 0.0) {
            // halfEx is half the error and twoKi twice the gain, so the factors cancel. The sum
            // grows from sample to sample and so offsets a steady gyroscope bias.
            integralFbX += twoKi * halfEx * dt;
            integralFbY += twoKi * halfEy * dt;
            integralFbZ += twoKi * halfEz * dt;
            gx += integralFbX;
            gy += integralFbY;
            gz += integralFbZ;
        } else {
            // With the integral gain off, a sum from earlier samples must not come back when the
            // gain is raised again.
            integralFbX = integralFbY = integralFbZ = 0.0;
        }
        gx += twoKp * halfEx;
        gy += twoKp * halfEy;
        gz += twoKp * halfEz;
    }
    gx *= 0.5 * dt;
    gy *= 0.5 * dt;
    gz *= 0.5 * dt;
    // The lines below overwrite the components one by one, so the old values are kept. q3 needs no
    // copy, as it is written last.
    const double qa = q0;
    const double qb = q1;
    const double qc = q2;
    q0 += -qb * gx - qc * gy - q3 * gz;
    q1 += qa * gx + qc * gz - q3 * gy;
    q2 += qa * gy - qb * gz + q3 * gx;
    q3 += qa * gz + qb * gy - qc * gx;
    normaliseQuaternion();
}

void OrientationFilter::mahonyUpdate(double gx, double gy, double gz, double ax, double ay, double az,
                                     double mx, double my, double mz)
{
    if (mx == 0.0 && my == 0.0 && mz == 0.0) {
        mahonyUpdateIMU(gx, gy, gz, ax, ay, az);
        return;
    }
    const bool corrected = !(ax == 0.0 && ay == 0.0 && az == 0.0);
    double halfEx = 0.0, halfEy = 0.0, halfEz = 0.0;
    if (corrected) {
        normalise(ax, ay, az);
        normalise(mx, my, mz);
        const double q0q0 = q0 * q0;
        const double q0q1 = q0 * q1;
        const double q0q2 = q0 * q2;
        const double q0q3 = q0 * q3;
        const double q1q1 = q1 * q1;
        const double q1q2 = q1 * q2;
        const double q1q3 = q1 * q3;
        const double q2q2 = q2 * q2;
        const double q2q3 = q2 * q3;
        const double q3q3 = q3 * q3;
        const double hx = 2.0 * (mx * (0.5 - q2q2 - q3q3) + my * (q1q2 - q0q3) + mz * (q1q3 + q0q2));
        const double hy = 2.0 * (mx * (q1q2 + q0q3) + my * (0.5 - q1q1 - q3q3) + mz * (q2q3 - q0q1));
        const double bx = std::sqrt(hx * hx + hy * hy);
        const double bz = 2.0 * (mx * (q1q3 - q0q2) + my * (q2q3 + q0q1) + mz * (0.5 - q1q1 - q2q2));
        const double halfVx = q1q3 - q0q2;
        const double halfVy = q0q1 + q2q3;
        // Relies on unit length: half of q0q0 - q1q1 - q2q2 + q3q3 then equals q0q0 - 0.5 + q3q3.
        const double halfVz = q0q0 - 0.5 + q3q3;
        const double halfWx = bx * (0.5 - q2q2 - q3q3) + bz * (q1q3 - q0q2);
        const double halfWy = bx * (q1q2 - q0q3) + bz * (q0q1 + q2q3);
        const double halfWz = bx * (q0q2 + q1q3) + bz * (0.5 - q1q1 - q2q2);
        // The cross product of a measured and a predicted direction gives the axis and, for small
        // angles, the size of the turn that brings them together. The turns for gravity and for
        // the field are added.
        halfEx = (ay * halfVz - az * halfVy) + (my * halfWz - mz * halfWy);
        halfEy = (az * halfVx - ax * halfVz) + (mz * halfWx - mx * halfWz);
        halfEz = (ax * halfVy - ay * halfVx) + (mx * halfWy - my * halfWx);
    }
    integrateMahony(gx, gy, gz, halfEx, halfEy, halfEz, corrected);
}

void OrientationFilter::mahonyUpdateIMU(double gx, double gy, double gz, double ax, double ay, double az)
{
    const bool corrected = !(ax == 0.0 && ay == 0.0 && az == 0.0);
    double halfEx = 0.0, halfEy = 0.0, halfEz = 0.0;
    if (corrected) {
        normalise(ax, ay, az);
        const double halfVx = q1 * q3 - q0 * q2;
        const double halfVy = q0 * q1 + q2 * q3;
        const double halfVz = q0 * q0 - 0.5 + q3 * q3;
        // This error is perpendicular to the predicted gravity, so it corrects tilt but tells
        // nothing about a turn around the vertical.
        halfEx = ay * halfVz - az * halfVy;
        halfEy = az * halfVx - ax * halfVz;
        halfEz = ax * halfVy - ay * halfVx;
    }
    integrateMahony(gx, gy, gz, halfEx, halfEy, halfEz, corrected);
}
