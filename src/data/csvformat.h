#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// Cell formatting of the CSV exports. Everything appends to one byte buffer
// per file, so formatting a row allocates nothing once the buffer has grown.
namespace csv {

// x in fixed notation with `precision` decimals (0..9). With a width, the
// digits are right-aligned in it and filled with zeros after the sign
// (1.5 -> "0000001.5000" at width 12, precision 4). Non-finite values are
// written as "nan", "inf" or "-inf" (blank-padded to the width).
void appendFixed(std::string &out, double x, int precision, int width = 0);

// n in decimal, zero-padded on the left to width (0: no padding).
void appendUInt(std::string &out, quint64 n, int width = 0);

// Text of a user or a file as one cell: a leading = + - @ gets a "'" in front
// so spreadsheets do not run it, and the cell is enclosed in double quotes
// (inner quotes doubled) when it holds the separator, a quote or a line break.
void appendText(std::string &out, const QString &text, char separator);

// The same, always enclosed in double quotes (map cells and tag texts).
void appendQuotedText(std::string &out, const QString &text);

} // namespace csv
