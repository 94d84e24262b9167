/*
 * Bins positions given in metres into a grid of cells and turns the counts into an image. Each
 * axis is mapped to a cell on its own, and a position counts only if both axes hit one. Colours
 * are relative to the highest count so far, so an image shows the positions added before it was
 * rendered.
 */
#include "positionheatmap.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace {

int cellsAlong(double metres, double cellMetres)
{
    // The negated comparisons also catch NaN, which would pass a plain <= 0 test.
    if (!(metres > 0) || !(cellMetres > 0) || !std::isfinite(metres / cellMetres))
        return 1;
    // Rounding up covers a partial cell: 10.5 m in 1 m cells gives 11. Clamping before the
    // conversion keeps huge quotients within int.
    return int(std::clamp(std::ceil(metres / cellMetres), 1.0, double(PositionHeatMap::kMaxCells)));
}

// The cell of a coordinate along an axis of `cells` cells over `length`; -1 outside.
int cellOf(double value, double length, int cells)
{
    if (!std::isfinite(value) || !(length > 0) || value < 0 || value > length)
        return -1;
    // A value equal to the length would land one past the end: 105 of 105 m in 105 cells gives
    // 105, brought back to 104.
    return std::min(int(value / length * cells), cells - 1);
}

} // namespace

PositionHeatMap::PositionHeatMap(const QSizeF &placeMetres, double cellMetres)
    : PositionHeatMap(placeMetres, cellsAlong(placeMetres.width(), cellMetres),
                      cellsAlong(placeMetres.height(), cellMetres))
{
}

PositionHeatMap::PositionHeatMap(const QSizeF &placeMetres, int columns, int rows)
    : m_place(placeMetres), m_columns(std::clamp(columns, 1, kMaxCells)),
      m_rows(std::clamp(rows, 1, kMaxCells)), m_counts(size_t(m_columns) * size_t(m_rows), 0)
{
}

void PositionHeatMap::add(double x, double y)
{
    const int column = cellOf(x, m_place.width(), m_columns);
    const int row = cellOf(y, m_place.height(), m_rows);
    if (column < 0 || row < 0) {
        ++m_dropped;
        return;
    }
    int &cell = m_counts[size_t(row) * size_t(m_columns) + size_t(column)];
    m_max = std::max(m_max, ++cell);
    ++m_binned;
}

int PositionHeatMap::count(int column, int row) const
{
    if (column < 0 || column >= m_columns || row < 0 || row >= m_rows)
        return 0;
    return m_counts[size_t(row) * size_t(m_columns) + size_t(column)];
}

QRgb PositionHeatMap::colourFor(int count, int max)
{
    if (count <= 0 || max <= 0)
        return qRgba(0, 0, 0, 0);
    // Hue 240 (blue) for the fewest down to 0 (red) for the most.
    const double share = double(std::min(count, max)) / max;
    // A count of 5 with a maximum of 10 gives hue 120, green; a count equal to the maximum is red,
    // even if that is 1.
    const QColor colour = QColor::fromHsv(int(std::lround(240 * (1.0 - share))), 255, 255, 200);
    // The image format of render expects premultiplied pixels.
    return qPremultiply(colour.rgba());
}

QImage PositionHeatMap::render() const
{
    QImage image(m_columns, m_rows, QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < m_rows; ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        for (int column = 0; column < m_columns; ++column)
            line[column] = colourFor(count(column, row), m_max);
    }
    return image;
}
