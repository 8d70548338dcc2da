/*
 * Computes masonry positions as pure functions, with no items involved. `placeCells` cleans its
 * limits, derives the cell side and keeps one running height per column; for each request in order
 * it asks `findOrigin` for a place and raises the columns covered. Request order therefore affects
 * the result.
 */
#include "app/widgets/grid/cell_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisel::grid {

GridLimits clampLimits(int columns, double width) {
    GridLimits l;
    l.columns = std::max(1, columns);
    l.width = (std::isfinite(width) && width > 0) ? width : 0;
    // A width of 0 is usable and not reported, while -5 or NaN becomes 0 and is.
    l.clamped = columns < 1 || !std::isfinite(width) || width < 0;
    return l;
}

double cellExtent(double width, int columns, double crossSpacing) {
    // Adding one gap makes every column carry its own: width 320, gap 10 and 3 columns give 110,
    // so a span of 2 is 2 * 110 - 10 = 210 wide.
    return (width + crossSpacing) / std::max(1, columns);
}

int clampedSpan(int span, int columns) { return std::clamp(span, 1, std::max(1, columns)); }

double spanWidth(int span, double extent, double crossSpacing) {
    return std::max(0.0, span * extent - crossSpacing);
}

// Tries each column's height as a level and looks for the first run of `span` columns not above
// it. For heights {100, 0, 0} and span 2, level 100 gives column 0, then level 0 restarts after
// column 0 and wins with (1, 0).
std::pair<int, double> findOrigin(const std::vector<double>& heights, int span) {
    const int n = static_cast<int>(heights.size());
    int bestColumn = 0;
    double bestHeight = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        const double h = heights[static_cast<std::size_t>(i)];
        if (!(h <= bestHeight) || level(h, bestHeight)) continue;
        int start = 0;
        int run = 0;
        for (int j = 0; run < span && j < n && n - j >= span - run; ++j) {
            const double hj = heights[static_cast<std::size_t>(j)];
            if (hj < h || level(hj, h)) {
                if (++run == span) {
                    bestColumn = start;
                    bestHeight = h;
                    break;
                }
            } else {
                start = j + 1;
                run = 0;
            }
        }
    }
    // No run was found, as when the span exceeds the columns; the answer is then (0, 0).
    if (!std::isfinite(bestHeight)) bestHeight = 0;
    return {bestColumn, bestHeight};
}

CellLayout placeCells(double width, int columns, double mainSpacing, double crossSpacing,
                      const std::vector<CellRequest>& requests) {
    const GridLimits limits = clampLimits(columns, width);
    const int n = limits.columns;
    CellLayout out;
    out.extent = cellExtent(limits.width, n, crossSpacing);
    std::vector<double> heights(static_cast<std::size_t>(n), 0.0);
    out.rects.reserve(requests.size());
    for (const CellRequest& r : requests) {
        const int span = clampedSpan(r.span, n);
        const double w = spanWidth(span, out.extent, crossSpacing);
        const double h = r.mainCells ? std::max(0.0, std::max(1, *r.mainCells) * out.extent - mainSpacing)
                                     : std::max(0.0, r.naturalHeight);
        const auto [column, y] = findOrigin(heights, span);
        out.rects.emplace_back(column * out.extent, y, w, h);
        for (int c = column; c < column + span; ++c)
            heights[static_cast<std::size_t>(c)] = y + h + mainSpacing;
    }
    const double tallest = heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
    // Column heights include the gap below the last child, which is taken off here; with no
    // children the result stays 0.
    out.height = std::max(0.0, tallest - mainSpacing);
    return out;
}

}  // namespace brisel::grid
