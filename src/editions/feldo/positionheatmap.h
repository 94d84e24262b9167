#pragma once

#include <QImage>
#include <QSizeF>

#include <vector>

// Counts the positions of one player in cells over a place: the place is
// width x height metres, x runs left to right and y top to bottom, as the
// field view draws it. A cell covers [c, c+1) x [r, r+1) of the grid; a
// position on the far edge counts in the last cell. Positions outside the
// place or not finite are dropped, and counted as dropped.
class PositionHeatMap
{
public:
    // Cells of about cellMetres a side, at least one and at most kMaxCells per axis.
    static constexpr int kMaxCells = 200;

    PositionHeatMap(const QSizeF &placeMetres, double cellMetres);
    PositionHeatMap(const QSizeF &placeMetres, int columns, int rows);

    void add(double x, double y);

    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    int count(int column, int row) const;
    int maxCount() const { return m_max; }
    int binned() const { return m_binned; }
    int dropped() const { return m_dropped; }

    // One pixel per cell (row 0 at the top): empty cells transparent, the
    // others from blue (few) over green and yellow to red (the most).
    QImage render() const;
    // The colour render gives a cell holding `count` of at most `max` positions.
    static QRgb colourFor(int count, int max);

private:
    QSizeF m_place;
    int m_columns = 1;
    int m_rows = 1;
    std::vector<int> m_counts;
    int m_max = 0;
    int m_binned = 0;
    int m_dropped = 0;
};
