#pragma once

// Masonry placement on a square cell raster: each child spans some columns
// and either a number of cell rows or its own height, and drops into the
// lowest place where its columns are free, the left-most first. Heights that
// differ by less than the level tolerance count as level, so sub-pixel
// differences never open a new row.

#include <QRectF>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace brisel::grid {

inline constexpr double kLevelTolerance = 1.0000000001;

// Two column heights count as level when they differ by less than the tolerance.
inline bool level(double a, double b) { return std::abs(a - b) < kLevelTolerance; }

struct CellRequest {
    int span = 1;                  // columns; below 1 counts as 1, above the column count as all
    std::optional<int> mainCells;  // cell rows; none keeps the natural height
    double naturalHeight = 0;      // the child's own height at its width (used without mainCells)
};

struct CellLayout {
    double extent = 0;          // one cell's side including its gap
    std::vector<QRectF> rects;  // one per request, relative to the grid's top-left
    double height = 0;          // the grid's height (never below 0)
};

// Column count and width a layout can use: at least one column, a finite
// width of at least 0.
struct GridLimits {
    int columns = 1;
    double width = 0;
    bool clamped = false;  // the given values were out of range
};
GridLimits clampLimits(int columns, double width);

double cellExtent(double width, int columns, double crossSpacing);
int clampedSpan(int span, int columns);
// Width of a child of `span` columns (never below 0).
double spanWidth(int span, double extent, double crossSpacing);

// The lowest place where `span` adjacent columns are free: (column, height).
std::pair<int, double> findOrigin(const std::vector<double>& columnHeights, int span);

CellLayout placeCells(double width, int columns, double mainSpacing, double crossSpacing,
                      const std::vector<CellRequest>& requests);

}  // namespace brisel::grid
