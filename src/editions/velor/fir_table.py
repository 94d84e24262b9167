#!/usr/bin/python3
"""The 129-tap high-pass of the activity counts and the step detection (velorcoefficients.cpp).

The table is the equiripple high-pass scipy.signal.remez designs with a stop band from 0 to
0.05 Hz and a pass band from 0.6 Hz at 64 Hz sampling, on a grid of density 20. That design
gives the eleven taps the program fixes (LISTED) to within rounding (up to 6.6e-16); other grid
densities miss them by 1e-5. The table holds the listed values exactly, at both of their places,
and the design's own values elsewhere. Run it to check the design against the listed taps and
print the C++ table; the test fixtures import taps() from here.
"""
import math
import sys

import scipy.signal as ss

LISTED = {0: -0.023556051018875767, 1: -0.0026145117416334906, 2: -0.0027555987228388163,
          10: -0.003981956909094471, 16: -0.004968578807333462, 32: -0.007622080794843437,
          48: -0.009641411345677746, 60: -0.010355337994895571, 62: -0.010394430300742639,
          63: -0.010406735178413931, 64: 0.9895927062069493}
TAP_SUM = 0.0319249  # as the program documents it, to 6 digits


def design():
    h = ss.remez(129, [0, 0.05, 0.6, 32], [0, 1], fs=64, grid_density=20)
    return [float(v) for v in h]


def taps(h=None):
    # The design is symmetric up to rounding; the table is exactly so (the filter relies on it).
    half = (design() if h is None else h)[:65]
    for k, v in LISTED.items():
        half[k] = v
    return half + half[63::-1]


def check(designed, h):
    worst = max(abs(designed[k] - v) for k, v in LISTED.items())
    exact = all(h[k] == v and h[128 - k] == v for k, v in LISTED.items())
    total = math.fsum(h)
    falling = all(h[k + 1] < h[k] for k in range(1, 63))
    ok = worst < 1e-12 and exact and abs(total - TAP_SUM) < 5e-8 and falling
    return ok, worst, total


if __name__ == "__main__":
    designed = design()
    h = taps(designed)
    ok, worst, total = check(designed, h)
    print("// largest difference of the design from the listed taps %.3g, sum %.10g, %s" % (worst, total,
          "ok" if ok else "NOT OK"))
    for i in range(0, 129, 4):
        print("    " + " ".join("%r," % v for v in h[i:i + 4]))
    sys.exit(0 if ok else 1)
