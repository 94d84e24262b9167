#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Cell formatting of the CSV exports. The writers put their text at a pointer with enough room
// behind it and return the end, so a row is assembled in one buffer without an allocation or a
// size check per character; the append forms serve any buffer with append(const char *, size_t)
// (std::string, CsvBuffer).
namespace csv {

// Room writeFixed needs at most: every finite double in fixed notation with 9 decimals, or the
// largest field width, whichever is more.
constexpr size_t kFixedRoom = 352;
// Room writeUInt needs at most for a field width up to 255 (whole digit groups are copied).
constexpr size_t kUIntRoom = 272;

// x in fixed notation with `precision` decimals (0..9), rounded as the exact binary value
// says (as printf does). With a width, the digits are right-aligned in it and filled with zeros
// after the sign (1.5 -> "0000001.5000" at width 12, precision 4). Non-finite values are written
// as "nan", "inf" or "-inf" (blank-padded to the width).
char *writeFixed(char *out, double x, int precision, int width = 0);

// writeFixed for one precision, chosen once for a run of cells.
using FixedWriter = char *(*)(char *out, double x, int width);
FixedWriter fixedWriter(int precision);

// The number cells of one row: the value at `index` of each of `count` columns in fixed notation,
// each followed by the separator. Chosen once for a run of rows, so a row costs one call, not one
// per cell. `out` needs count * (kFixedRoom + 1) bytes of room.
using FixedRowWriter = char *(*)(char *out, const double *const *columns, size_t count, size_t index,
                                 int width, char separator);
FixedRowWriter fixedRowWriter(int precision);

// How a row writer formats its cells: one at a time, or four (AVX2) or eight (AVX-512) at once in
// vector lanes. Every path writes the same bytes; fixedRowWriter(precision) takes the fastest one
// the processor has.
enum class CellPath
{
    Scalar,
    Avx2,
    Avx512
};
bool cellPathSupported(CellPath path);
// The row writer of that path (which must be supported), or the scalar one for a precision the
// path has no vector form of.
FixedRowWriter fixedRowWriter(int precision, CellPath path);

// n in decimal, zero-padded on the left to width (0: no padding).
char *writeUInt(char *out, quint64 n, int width = 0);

template <class Buffer> void appendFixed(Buffer &out, double x, int precision, int width = 0)
{
    char text[kFixedRoom];
    out.append(text, size_t(writeFixed(text, x, precision, width) - text));
}

template <class Buffer> void appendUInt(Buffer &out, quint64 n, int width = 0)
{
    char text[kUIntRoom];
    out.append(text, size_t(writeUInt(text, n, width) - text));
}

// Text of a user or a file as one cell: a leading = + - @ gets a "'" in front so spreadsheets
// do not run it, and the cell is enclosed in double quotes (inner quotes doubled) when it holds
// the separator, a quote or a line break.
QByteArray textCell(const QString &text, char separator);
// The same, always enclosed in double quotes (map cells and tag texts).
QByteArray quotedTextCell(const QString &text);

template <class Buffer> void appendText(Buffer &out, const QString &text, char separator)
{
    const QByteArray cell = textCell(text, separator);
    out.append(cell.constData(), size_t(cell.size()));
}

template <class Buffer> void appendQuotedText(Buffer &out, const QString &text)
{
    const QByteArray cell = quotedTextCell(text);
    out.append(cell.constData(), size_t(cell.size()));
}

} // namespace csv
