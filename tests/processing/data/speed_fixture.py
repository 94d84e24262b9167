#!/usr/bin/python3
"""Writes speed_fixture.csv: the speed of a moving tag from its positions,
computed with scipy: the program's fifth-order Butterworth low-pass at 0.05 of
the Nyquist frequency (its listed coefficients, B and A below), applied forward and backward with odd
reflection of 15 samples and the steady-state start (scipy.signal.filtfilt),
to x and y; the difference times 20 samples per second; the magnitude; the
same smoothing; times 3.6.

Positions (k = 0 .. 399, 20 samples per second, t = k / 20):
  x = 3 t + 2 sin(0.7 t),  y = 1.5 sin(0.4 t) + 0.02 k
Columns: step k (0 .. 398), speed.
"""
import math
import os
import numpy as np
import scipy.signal as ss

N, FS = 400, 20.0
B = [2.3409914930890008e-06, 1.1704957465445004e-05, 2.3409914930890008e-05, 2.3409914930890008e-05,
     1.1704957465445004e-05, 2.3409914930890008e-06]
A = [1.0, -4.491830965077048, 8.09405541782665, -7.312081280150386, 3.3110475619884006, -0.6011158228598389]


def main():
    b, a = B, A
    t = np.arange(N) / FS
    x = 3 * t + 2 * np.sin(0.7 * t)
    y = 1.5 * np.sin(0.4 * t) + 0.02 * np.arange(N)
    smooth = lambda v: ss.filtfilt(b, a, v, padtype="odd", padlen=15)
    vx = np.diff(smooth(x)) * FS
    vy = np.diff(smooth(y)) * FS
    speed = 3.6 * smooth(np.hypot(vx, vy))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "speed_fixture.csv")
    with open(path, "w") as out:
        out.write("step,speed\n")
        for k, v in enumerate(speed):
            out.write("%d,%r\n" % (k, float(v)))


if __name__ == "__main__":
    main()
