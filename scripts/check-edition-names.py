#!/usr/bin/env python3
"""Checks that the generic folders of src/ name no edition.

An edition's own code lives in src/editions/<code name>/ and its screens in
src/gui/qml/Screens/<code name>/; everything else under src/ is generic and
names no edition's code name nor one of its classes, nor picks an edition by
its stored number (a measurement type or "selectedApp" compared with a number,
an edition made from a number), but for the edition table
(src/app/edition.{h,cpp}), which lists them all. A generic file that names one
fails the check: move the code into its edition, or ask the edition table.

    check-edition-names.py          check
    check-edition-names.py --list   print the generic files that name an edition
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CODE_NAMES = ["velor", "feldo", "pulsik", "tempa", "nemba", "wardi", "zprobe"]
# A code name where a word or an identifier part starts: "VELOR", "setupVELOR", "VelorKit",
# "KVelorProcessor", "velor_screens", not "forwarding".
NAME = re.compile(
    r"(?<![A-Za-z])(?i:" + "|".join(CODE_NAMES) + r")"
    r"|(?<=[a-z])(?:" + "|".join(n.upper() + "|" + n.capitalize() for n in CODE_NAMES) + r"|ZProbe)"
    r"|(?<=[A-Z])(?:" + "|".join(n.capitalize() for n in CODE_NAMES) + r")")
# Edition classes whose names carry no code name (and their file names).
CLASSES = re.compile(
    r"\b(?:DecaKit|DecaKitModel|DecaPlace|DecaPlacesModel|DecaLiveFeed|DecaNetworkStatsModel|"
    r"SetupControllerDeca|PlayerPositionsModel|PositionHeatmap|CardioShirt|SetupControllerCardio|"
    r"decakit|decakitmodel|decaplace|decaplacesmodel|decalivefeed|decanetworkstatsmodel|"
    r"setupcontrollerdeca|playerpositionsmodel|positionheatmap|cardioshirt|setupcontrollercardio)\b")

# An edition picked by its stored number: "getMeasurementType() == 1", "MeasurementType === 3",
# "getSelectedApp() != 6", "Edition::fromIndex(2)".
NUMBER = re.compile(
    r"(?:MeasurementType|SelectedApp|selectedApp)\b(?:\s*\(\s*\))?\s*(?:[=!]==?|[<>]=?)\s*\d"
    r"|\d\s*(?:[=!]==?)\s*[\w.>-]*(?:MeasurementType|SelectedApp|selectedApp)\b"
    r"|fromIndex\s*\(\s*\d")

# The edition table: the one generic place that lists every edition (the stored
# measurement type of each, its code name and the answers the generic layers ask).
EDITION_TABLE = {"src/app/edition.h", "src/app/edition.cpp"}

TEXT_SUFFIXES = (".cpp", ".h", ".qml", ".js", ".qrc", ".txt", ".cmake", ".py", ".inc")


def generic_files():
    src = os.path.join(ROOT, "src")
    for folder, dirs, files in os.walk(src):
        rel = os.path.relpath(folder, ROOT).replace(os.sep, "/")
        if rel == "src/editions" or rel.startswith("src/editions/"):
            dirs[:] = []
            continue
        if rel == "src/gui/qml/Screens":
            # Each edition's screens; the shared ones sit beside them.
            dirs[:] = [d for d in dirs if d.lower() not in CODE_NAMES]
        if rel == "src/app/translations":
            dirs[:] = []
            continue
        for name in files:
            path = rel + "/" + name
            if (name.endswith(TEXT_SUFFIXES) or name == "CMakeLists.txt") and path not in EDITION_TABLE:
                yield path


def names_an_edition(path):
    with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
        text = f.read()
    return bool(NAME.search(text) or CLASSES.search(text) or NUMBER.search(text))


def main():
    naming = sorted(p for p in generic_files() if names_an_edition(p))
    if "--list" in sys.argv[1:]:
        print("\n".join(naming))
        return 0
    for p in naming:
        print(f"{p}: names an edition (or picks one by its number) in a generic folder; "
              "move the code into its edition, or ask the edition table")
    if naming:
        return 1
    print("Edition names: no generic file names an edition.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
