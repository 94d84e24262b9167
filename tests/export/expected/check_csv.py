#!/usr/bin/env python3
"""Reads an export with Python's csv module in the dialect the file declares.

The second header line is "Export", the separator, then the program name: that
separator is the file's delimiter. Checks that the title row and every data
row have the same number of columns (the empty lines of rows without a value
excepted), and that every stored sample given in the expectations reads back
within the printed precision.

usage: check_csv.py FILE EXPECTATIONS.json
expectations: {"precision": 4, "columns": {"<column index>": {"<sample>": value}}}
"""
import csv
import json
import sys


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def main():
    path, expectations_path = sys.argv[1], sys.argv[2]
    with open(expectations_path) as f:
        expectations = json.load(f)
    with open(path, newline="", encoding="utf-8") as f:
        lines = f.read().split("\n")
    export_line = next((l for l in lines[:3] if l.startswith("Export")), None)
    if export_line is None or len(export_line) < 7:
        fail("no Export line declaring the separator")
    delimiter = export_line[6]
    hyphen_rows = [i for i, l in enumerate(lines) if l == "-" * 26]
    if not hyphen_rows:
        fail("no header block")
    body = "\n".join(lines[hyphen_rows[-1] + 1:])
    rows = list(csv.reader(body.splitlines(), delimiter=delimiter, quotechar='"', strict=True))
    if not rows:
        fail("no title row")
    width = len(rows[0])
    checked = 0
    tolerance = 0.5 * 10 ** -expectations["precision"] + 1e-9
    for number, row in enumerate(rows[1:], start=1):
        if not row:
            continue
        if len(row) != width:
            fail("row %d has %d columns, the title row %d" % (number, len(row), width))
        sample = int(row[0])
        for column, samples in expectations["columns"].items():
            stored = samples.get(str(sample))
            if stored is None:
                continue
            value = float(row[int(column)])
            if abs(value - stored) > tolerance:
                fail("sample %d column %s: %r does not read back as %r" % (sample, column, row[int(column)], stored))
            checked += 1
    if expectations["columns"] and checked == 0:
        fail("no stored sample was checked")
    print("ok: %d rows, %d columns, %d values" % (len(rows) - 1, width, checked))


main()
