#!/usr/bin/python3
"""Writes orientation_fixture.csv: the quaternions of the Madgwick and Mahony
filters (AHRS and IMU forms) over a fixed input sequence, computed in the
matrix form of the published filters (objective function and Jacobian for
Madgwick, cross-product errors for Mahony) with numpy in double precision.

Input at step i (t = i / 100, 250 steps, sample frequency 100 Hz):
  gyro  (2.0 sin(1.1 t), -1.5 cos(0.7 t), 1.8 sin(0.3 t + 0.4))     rad/s
  accel (0.1 + 0.2 sin(0.9 t), -0.15 cos(1.3 t), 0.95 + 0.05 sin(2 t))
  mag   (0.4 + 0.1 cos(0.5 t), 0.05 sin(0.8 t), -0.3 + 0.1 sin(1.7 t))
Madgwick beta = sqrt(3/4) * pi/3; Mahony 2Kp = 20, 2Ki = 10.
The reference implementations take the field's reference direction as half
the horizontal and vertical magnitude of the rotated field in the Madgwick
objective; the same is done here.
Columns: step, then q0..q3 of madgwick, madgwickIMU, mahony, mahonyIMU.
"""
import math
import os
import numpy as np

FS = 100.0
STEPS = 250
BETA = math.sqrt(3.0 / 4.0) * math.pi / 3.0
TWO_KP, TWO_KI = 20.0, 10.0


def inputs(i):
    t = i / FS
    g = np.array([2.0 * math.sin(1.1 * t), -1.5 * math.cos(0.7 * t), 1.8 * math.sin(0.3 * t + 0.4)])
    a = np.array([0.1 + 0.2 * math.sin(0.9 * t), -0.15 * math.cos(1.3 * t), 0.95 + 0.05 * math.sin(2 * t)])
    m = np.array([0.4 + 0.1 * math.cos(0.5 * t), 0.05 * math.sin(0.8 * t), -0.3 + 0.1 * math.sin(1.7 * t)])
    return g, a, m


def qmul(p, q):
    w1, x1, y1, z1 = p
    w2, x2, y2, z2 = q
    return np.array([w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2,
                     w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2,
                     w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
                     w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2])


def rotation(q):
    """Body-to-earth rotation matrix of a unit quaternion."""
    w, x, y, z = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
                     [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
                     [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])


def madgwick(q, g, a, m, use_mag):
    qdot = 0.5 * qmul(q, np.concatenate(([0.0], g)))
    a = a / np.linalg.norm(a)
    q0, q1, q2, q3 = q
    f = [2 * (q1 * q3 - q0 * q2) - a[0], 2 * (q0 * q1 + q2 * q3) - a[1], 2 * (0.5 - q1 * q1 - q2 * q2) - a[2]]
    j = [[-2 * q2, 2 * q3, -2 * q0, 2 * q1], [2 * q1, 2 * q0, 2 * q3, 2 * q2], [0, -4 * q1, -4 * q2, 0]]
    if use_mag:
        m = m / np.linalg.norm(m)
        h = rotation(q) @ m
        bx, bz = math.hypot(h[0], h[1]) / 2.0, h[2] / 2.0
        f += [2 * bx * (0.5 - q2 * q2 - q3 * q3) + 2 * bz * (q1 * q3 - q0 * q2) - m[0],
              2 * bx * (q1 * q2 - q0 * q3) + 2 * bz * (q0 * q1 + q2 * q3) - m[1],
              2 * bx * (q0 * q2 + q1 * q3) + 2 * bz * (0.5 - q1 * q1 - q2 * q2) - m[2]]
        j += [[-2 * bz * q2, 2 * bz * q3, -4 * bx * q2 - 2 * bz * q0, -4 * bx * q3 + 2 * bz * q1],
              [-2 * bx * q3 + 2 * bz * q1, 2 * bx * q2 + 2 * bz * q0, 2 * bx * q1 + 2 * bz * q3,
               -2 * bx * q0 + 2 * bz * q2],
              [2 * bx * q2, 2 * bx * q3 - 4 * bz * q1, 2 * bx * q0 - 4 * bz * q2, 2 * bx * q1]]
    grad = np.array(j, dtype=float).T @ np.array(f)
    qdot = qdot - BETA * grad / np.linalg.norm(grad)
    q = q + qdot / FS
    return q / np.linalg.norm(q)


def mahony(q, integral, g, a, m, use_mag):
    a = a / np.linalg.norm(a)
    r = rotation(q)
    v = r.T @ np.array([0.0, 0.0, 1.0])
    e = np.cross(a, v)
    if use_mag:
        m = m / np.linalg.norm(m)
        h = r @ m
        w = r.T @ np.array([math.hypot(h[0], h[1]), 0.0, h[2]])
        e = e + np.cross(m, w)
    half_e = e / 2.0
    integral = integral + TWO_KI * half_e / FS
    rate = g + integral + TWO_KP * half_e
    q = q + 0.5 * qmul(q, np.concatenate(([0.0], rate))) / FS
    return q / np.linalg.norm(q), integral


def main():
    states = [np.array([1.0, 0, 0, 0]) for _ in range(4)]
    integrals = [np.zeros(3), np.zeros(3)]
    rows = []
    for i in range(STEPS):
        g, a, m = inputs(i)
        states[0] = madgwick(states[0], g, a, m, True)
        states[1] = madgwick(states[1], g, a, m, False)
        states[2], integrals[0] = mahony(states[2], integrals[0], g, a, m, True)
        states[3], integrals[1] = mahony(states[3], integrals[1], g, a, m, False)
        rows.append([i] + [v for s in states for v in s])
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orientation_fixture.csv")
    with open(path, "w") as out:
        out.write("step,madgwick0,1,2,3,madgwickImu0,1,2,3,mahony0,1,2,3,mahonyImu0,1,2,3\n")
        for row in rows:
            out.write(str(row[0]) + "," + ",".join(repr(float(v)) for v in row[1:]) + "\n")


if __name__ == "__main__":
    main()
