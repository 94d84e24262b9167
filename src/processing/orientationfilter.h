#pragma once

// The two orientation filters of the orientation stage, in double precision: Madgwick's
// gradient-descent filter and Mahony's complementary filter, each in the AHRS form (with
// magnetometer) and the IMU form (without). One object holds the state of one device's run.
struct OrientationFilter
{
    // 60 degrees per second of gyroscope measurement error, in rad/s.
    static constexpr double kGyroMeasurementError = 1.0471975511965976;
    // sqrt(3/4) times the gyroscope error.
    static constexpr double kBeta = 0.9068996821171088;

    double beta = kBeta;
    double sampleFrequency = 100.0;
    double twoKp = 20.0;
    double twoKi = 10.0;
    double integralFbX = 0.0;
    double integralFbY = 0.0;
    double integralFbZ = 0.0;
    double q0 = 1.0;
    double q1 = 0.0;
    double q2 = 0.0;
    double q3 = 0.0;

    // Quaternion back to (1, 0, 0, 0) and the Mahony integral feedback to zero.
    void reset();

    // Gyroscope in rad/s. A magnetometer sample of exactly (0, 0, 0) selects the IMU step; an
    // accelerometer sample of exactly (0, 0, 0) applies no correction.
    void madgwickUpdate(double gx, double gy, double gz, double ax, double ay, double az, double mx,
                        double my, double mz);
    void madgwickUpdateIMU(double gx, double gy, double gz, double ax, double ay, double az);
    void mahonyUpdate(double gx, double gy, double gz, double ax, double ay, double az, double mx, double my,
                      double mz);
    void mahonyUpdateIMU(double gx, double gy, double gz, double ax, double ay, double az);

private:
    void applyMadgwickStep(double gx, double gy, double gz, double s0, double s1, double s2, double s3,
                           bool corrected);
    void integrateMahony(double gx, double gy, double gz, double halfEx, double halfEy, double halfEz,
                         bool corrected);
    void normaliseQuaternion();
};
