#!/usr/bin/env python3
"""Writes the expected soldier report files of tst_velorexporter from the report rules, for the
small kits the test builds (the same samples are listed here). Cells: tab separated, every cell
followed by a tab, numbers with 3 decimals; rows SampleNr, Second, Date, then the tracks in id order.
@PRODUCT@ and @BUILD@ stand for the program name and build date, filled in by the test."""

import datetime
import os

START = datetime.datetime(2026, 3, 2, 8, 0, 0)
STOP = START + datetime.timedelta(seconds=240)
FMT = "%d.%m.%y %H:%M:%S"
# Class names as the program's name table spells them in column titles.
CLASSES = ["Inactivity", "Low Activity", "Walking", "March With Backpack", "Material Handling",
           "Moderate Activity", "Running", "Sport", "Intense Activity"]
MINUTE_TITLES = ["Heart Rate [bpm]", "Speed [m/s]", "Distance [m]", "Counts Hip X [cpm]", "Counts Hip Y [cpm]",
                 "Counts Hip Z [cpm]", "Counts Backpack Vector Sum [cpm]", "Step Frequency [steps/2s]",
                 "Altitude [m asl]", "Walked Inclination [m]", "Walked Declination [m]"]
DAY_TITLES = (["Valid Counts [min/day]", "Valid Heart Rate [min/day]"]
              + [c + " [min/class]" for c in CLASSES]
              + ["PAEE avg " + c + " [kJ/min]" for c in CLASSES]
              + ["PAEE sum " + c + " [kJ]" for c in CLASSES]
              + ["Distance per Day [m/day]", "PAEE [kJ/day]", "Total Energy Expenditure [kJ/day]",
                 "Walked Inclination [m/day]", "Walked Declination [m/day]"])


def minute_row(k):
    return [70 + k, 1.5, 180, 100, 50, 25, 0, 4, 420.5, 1, 0]


def day_row(offset):
    return [offset + i * 0.5 for i in range(34)]


def header(title, kit=True):
    lines = ["@PRODUCT@ Export: \t" + title + "\n", "Program Version:\t@BUILD@ \n", "Measurement Name:\tWeek 3\n",
             "Start Time:\t" + START.strftime(FMT) + "\n", "Stop Time:\t" + STOP.strftime(FMT) + "\n"]
    if kit:
        # Processor 1536 at version 1.013, resting rate by default 57, maximum 220 - age 30, REE as stored.
        lines += ["Processor Version:\t1.013 \n", "Kit Name:\tTeam A \n", "Minimum Heart Rate: [bpm]\t57\n",
                  "Maximum Heart Rate [bpm]:\t190\n", "Resting Energy Expenditure [kJ/min]:\t5.5\n"]
    return "".join(lines) + "\n"


def cells(values):
    return "".join("%.3f\t" % v for v in values)


def row(sample, values, extra=""):
    date = (START + datetime.timedelta(seconds=sample // 64)).strftime(FMT)
    return extra + "%d\t%d\t%s\t" % (sample, sample // 64, date) + cells(values) + "\n"


def titles(names, extra=""):
    return extra + "SampleNr\tSecond\tDate\t" + "".join(n + "\t" for n in names) + "\n"


files = {}
# 2-s rows on the epoch grid, the first one epoch after the first sample (0): 128, 256, 384. The final
# heart rate (128, 256) is not within 128 of row 384, so 0 there.
files["2s.csv"] = (header("2s File")
                   + titles(["Counts Hip X [cp2s]", "Step Frequency [steps/2s]", "HR Final [bpm]"])
                   + row(128, [10.5, 2, 70.5]) + row(256, [20.25, 4, 71]) + row(384, [30.125, 4, 0]))
# 60-s rows on the minute grid from one minute after the first minute sample (3840): 7680, 11520.
files["60s.csv"] = (header("60s File")
                    + titles(["Class 60s [-]", "PAEE Activity Dependent [kJ/min]"] + MINUTE_TITLES
                             + ["Total Energy Expenditure [kJ/min]"])
                    + row(7680, [0, 0] + minute_row(1) + [5.5]) + row(11520, [2, 1.5] + minute_row(2) + [7]))
extra_titles = "Measurement Name \tSubject Name \t"
files["daily.csv"] = (header("Daily Statistics File") + titles(DAY_TITLES, extra_titles)
                      + row(15360, day_row(0), "Week 3\tTeam A\t"))
# Raw rows at the union of sample numbers; the heart rate of 0 reaches rows 1 and 2, the acceleration
# (last sample 2) not row 64.
files["raw_hip.csv"] = (header("Raw Data File")
                        + titles(["Acc. X [g]", "Acc. Y [g]", "Acc. Z [g]", "Heart Rate [bpm]"])
                        + row(0, [0.5, 0, 1, 70]) + row(1, [-0.25, 0, 1, 70]) + row(2, [1, 0.125, 0.75, 70])
                        + row(64, [0, 0, 0, 72]))
files["raw_backpack.csv"] = (header("Raw Data File") + titles(["Acc. X [g]", "Acc. Y [g]", "Acc. Z [g]"])
                             + row(0, [0.25, 0, 1]) + row(1, [0.5, -0.5, 1]))
# All kits' days: the measurement lists its kits newest first, so "Team A!" (added after "Team A")
# comes first and gives the titles; "Empty" has no daily statistics.
files["daily_all.csv"] = (header("Daily Statistics File All", kit=False) + titles(DAY_TITLES, extra_titles)
                          + row(15360, day_row(100), "Week 3\tTeam A!\t")
                          + row(15360, day_row(0), "Week 3\tTeam A\t"))
files["statistics.csv"] = ("Measurement Statistics:\tWeek 3\n" + "Start Time:\t" + START.strftime(FMT) + "\n"
                           + "Stop Time:\t" + STOP.strftime(FMT) + "\n"
                           + "Kit Name\tActive Ratio\tHR to Active Ratio\tDays OK Ratio\n"
                           + "Team A\t0.5\t0.25\t1\n")

here = os.path.dirname(os.path.abspath(__file__))
for name, text in files.items():
    with open(os.path.join(here, name), "w", newline="") as f:
        f.write(text)
