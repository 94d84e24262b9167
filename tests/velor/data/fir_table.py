#!/usr/bin/python3
"""The 129-tap high-pass of the activity counts and the step detection.

Eleven taps and the sum of all taps are fixed values of the program. The taps
between them follow an equiripple high-pass (stop band 0 to 0.05 Hz, pass band
from 0.6 Hz at 64 Hz sampling), shifted by a correction interpolated linearly
between the fixed taps, and the taps between the fixed ones share the small
remainder that makes the sum exact. Run it to print the C++ table.
"""
import math
import numpy as np
import scipy.signal as ss

FIXED = {0: -0.023556051018875767, 1: -0.0026145117416334906, 2: -0.0027555987228388163,
         10: -0.003981956909094471, 16: -0.004968578807333462, 32: -0.007622080794843437,
         48: -0.009641411345677746, 60: -0.010355337994895571, 62: -0.010394430300742639,
         63: -0.010406735178413931, 64: 0.9895927062069493}
TAP_SUM = 0.03192492394488962


def taps():
    base = ss.remez(129, [0, 0.05, 0.6, 32], [0, 1], fs=64, grid_density=32)
    ks = sorted(FIXED)
    corr = np.interp(np.arange(65), ks, [FIXED[k] - base[k] for k in ks])
    half = [float(v) for v in base[:65] + corr]
    for k, v in FIXED.items():
        half[k] = v
    free = [k for k in range(65) if k not in FIXED]
    full = half + half[63::-1]
    rest = TAP_SUM - math.fsum(full)
    for k in free:
        half[k] += rest / (2 * len(free))
    full = [float(repr(v)) for v in half + half[63::-1]]
    return full


if __name__ == "__main__":
    h = taps()
    print("sum", math.fsum(h) - TAP_SUM, sum(h) - TAP_SUM)
    d = np.diff(h[1:64])
    print("monotone fall", bool(np.all(d < 0)))
    w, r = ss.freqz(h, worN=[0, 0.25, 0.5, 0.6, 0.75, 1, 2, 8, 16, 31.9], fs=64)
    print(np.round(abs(r), 4), np.round(20 * np.log10(abs(r)), 2))
    w, r = ss.freqz(h, worN=4096, fs=64)
    m = abs(r)[w >= 0.6]
    print("0.6..32", m.min(), m.max())
    m = abs(r)[w >= 0.75]
    print("0.75..32 dB", 20*np.log10(m.min()), 20*np.log10(m.max()))
    for i in range(0, 129, 3):
        print("    " + " ".join("%r," % v for v in h[i:i + 3]))
