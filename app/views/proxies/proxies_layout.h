#pragma once

// The proxies page's geometry as plain functions of the text heights, the
// width and the scroll state: both layouts use fixed extents, so every
// offset is known without building a card.

#include "app/enum/enum.h"
#include "app/models/core_data.h"

#include <optional>
#include <string>
#include <vector>

namespace brisel::proxies {

// Gap between cards, rows and below a list header.
inline constexpr double kGap = 8;
// Members tested together; the next batch starts when this one has ended.
inline constexpr int kDelayBatch = 50;

// One-line heights of the text styles at the current text scale.
struct TextHeights {
    double bodyMedium = 20;
    double bodySmall = 16;
    double labelSmall = 16;
    double titleMedium = 24;
    friend bool operator==(const TextHeights&, const TextHeights&) = default;
};

// Columns of a grid of cards in `width`: ceil((width - 32) / 250), at least
// 2, then one less for a loose layout and one more for a tight one.
int columnsFor(double width, ProxiesLayout layout);

double itemHeight(ProxyCardType type, const TextHeights& heights);
// A list layout group header.
double listHeaderHeight(const TextHeights& heights);

// Where the first member called `selected` stands (0 when none is).
int selectedIndex(const std::vector<Proxy>& members, const std::optional<std::string>& selected);
// Top of the selected member's row relative to the grid: row * h + (row - 1)
// * gap, so -gap for the first row.
double scrollToSelectedOffset(int columns, int index, double itemHeight);

// Rows a group of `members` takes in `columns` columns.
int rowsFor(int members, int columns);

struct GroupExtent {
    int members = 0;
    bool unfolded = false;
};
// The list layout's group tops: each header with its gap, plus the rows of
// an unfolded group.
std::vector<double> groupOffsets(const std::vector<GroupExtent>& groups, int columns,
                                 const TextHeights& heights, ProxyCardType cardType);

// A list's scroll state as the view last reported it.
struct ScrollState {
    bool laidOut = false;
    double position = 0;
    double maxExtent = 0;
    double viewport = 0;
};

// The offset of group `index` (-1: the first group): 0 while the list has
// no layout, does not scroll or has no offsets.
double groupOffset(const std::vector<double>& offsets, int index, const ScrollState& scroll);

double clampScroll(double target, double maxExtent);

// Where to jump so the header from `top` (height `header`) becomes visible:
// none when it already is; otherwise its top, or, when it lies below, its
// bottom 24 above the viewport's bottom. Clamped into the extent.
std::optional<double> autoScrollTarget(double top, double header, const ScrollState& scroll);

// The list layout's locate target: the group's offset, the header gap and
// the selected row's offset, clamped.
double listLocateTarget(double groupOffset, int columns, int index, double itemHeight,
                        const ScrollState& scroll);
// The tab layout's locate target: none when the page does not scroll.
std::optional<double> tabLocateTarget(int columns, int index, double itemHeight, double maxExtent);

// The tab `step` tabs away from `current` among `count`, wrapping at the
// ends (a current tab outside them counts as the first); -1 without tabs.
int stepTab(int count, int current, int step);

// The list layout's keyboard cursor: a group's header (member -1) or one of
// its shown members.
struct ListCursor {
    int group = -1;
    int member = -1;
    friend bool operator==(const ListCursor&, const ListCursor&) = default;
};
enum class CursorMove { up, down, left, right };

// Moves the cursor as the arrow keys do over the list layout: up and down
// walk the rows (headers included, a folded group has only its header),
// keeping the column where a row has one; left and right walk the members
// of the cursor's group. A cursor outside `groups` starts on the first
// group's header.
ListCursor moveListCursor(const std::vector<GroupExtent>& groups, int columns, ListCursor from,
                          CursorMove move);

// The top of the cursor's row in the list layout.
double listCursorTop(const std::vector<double>& offsets, int columns, ListCursor cursor, double headerExtent,
                     double itemHeight);

// Where to scroll so a row from `top`, `height` high, shows whole under the
// pinned header (`pinned` high; 0 for a header row, which pins itself):
// none when it already does. Clamped into the extent.
std::optional<double> revealTarget(double top, double height, double pinned, const ScrollState& scroll);

}  // namespace brisel::proxies
