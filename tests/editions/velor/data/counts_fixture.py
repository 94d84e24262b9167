#!/usr/bin/python3
"""Writes counts_fixture.csv: the activity counts of a fixed-seed signal,
computed with scipy's filters over the whole signal at once.

Signal: 5200 samples at 64 Hz, sample numbers from 1000 on, value
1 + 0.6 sin(2 pi 1.3 t) + 0.25 sin(2 pi 3.1 t) + 0.4 (u - 0.5), u from the
64-bit LCG state = state * 6364136223846793005 + 1442695040888963407 (seed 42),
u = (state >> 11) / 2^53 after each step. The test builds the same signal.
"""
import math
import os
import sys

import numpy as np
import scipy.signal as ss

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "src", "velor"))
from fir_table import taps  # noqa: E402  (the program's table is made there)

B = [0.026322080157116706, -0.059520556068408066, -0.021561409941166045, 0.14916586324714823,
     -0.08969318312541544, -0.08658059524249229, 0.1387654973632769, -0.049700258381816985,
     -0.04174494466431896, 0.044539046665446634, 0.002924879613282702, -0.0028279830564098764,
     -0.050435504271554805, 0.048804833939798266, 0.021632585557943004, -0.04635083103764264,
     0.016263497231440067]
A = [1.0, -4.988363675834873, 8.470770562878412, -2.5717924532306684, -8.707353931556629,
     9.249740550488667, -0.20232732882532467, -2.7058075008997644, -1.1363483463044877,
     2.1027037549761465, -0.030881057250623567, -0.8336389456309288, 0.6330001775317023,
     -0.6598928494101074, 0.6456184761310146, -0.3334983659549694, 0.06807629010013413]

N, FIRST, SEED = 5200, 1000, 42


def signal():
    state, out = SEED, []
    for n in range(N):
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        u = (state >> 11) / 2.0**53
        t = n / 64.0
        out.append(1 + 0.6 * math.sin(2 * math.pi * 1.3 * t) + 0.25 * math.sin(2 * math.pi * 3.1 * t)
                   + 0.4 * (u - 0.5))
    return np.array(out)


def main():
    y = ss.lfilter(B, A, ss.lfilter(taps(), [1.0], signal()))
    rows = []
    for start in range(0, N - 128, 128):  # epochs of 129 samples sharing their boundaries
        rows.append((FIRST + start, float(np.sum(np.abs(y[start:start + 129])))))
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "counts_fixture.csv"), "w") as f:
        f.write("sample_number,count\n")
        for s, c in rows:
            f.write("%d,%r\n" % (s, c))


if __name__ == "__main__":
    main()
