/*
 * Computes columns, card heights, scroll offsets and keyboard moves from plain numbers, with no
 * state of its own. groupOffsets sums header and row extents into group tops, which the locate and
 * cursor functions build on, and clampScroll bounds most of the resulting targets. The same row
 * step, card height plus kGap, has to be used throughout, or targets drift away from the cards.
 */
#include "app/views/proxies/proxies_layout.h"

#include <algorithm>
#include <cmath>

namespace brisel::proxies {

int stepTab(int count, int current, int step) {
    if (count <= 0) return -1;
    const int from = current >= 0 && current < count ? current : 0;
    // C++ keeps the sign of the dividend in a remainder, hence the added count: with 5 tabs, from
    // 0 by -1, -1 becomes 4.
    return ((from + step) % count + count) % count;
}

int columnsFor(double width, ProxiesLayout layout) {
    const double usable = std::max(0.0, width - 32);
    // A width of 800 leaves 768, which gives 4 columns, 3 when loose and 5 when tight. Since the
    // minimum of 2 applies first, a narrow loose grid has 1.
    const int standard = std::max(2, static_cast<int>(std::ceil(usable / 250)));
    switch (layout) {
        case ProxiesLayout::loose:
            return standard - 1;
        case ProxiesLayout::tight:
            return standard + 1;
        case ProxiesLayout::standard:
            break;
    }
    return standard;
}

double itemHeight(ProxyCardType type, const TextHeights& h) {
    // With the default text heights the base is 84, so shrink is 84, min is 64 and expand is 106.
    const double base = 2 * h.bodyMedium + 16 + h.bodySmall + 8 + 4;
    switch (type) {
        case ProxyCardType::shrink:
            return base;
        case ProxyCardType::min:
            return base - h.bodyMedium;
        case ProxyCardType::expand:
            break;
    }
    return base + h.labelSmall + 6;
}

double listHeaderHeight(const TextHeights& h) { return h.titleMedium + 20 + 4 + h.bodyMedium + 2; }

int selectedIndex(const std::vector<Proxy>& members, const std::optional<std::string>& selected) {
    // 0 is also the answer for an empty list, so the result need not be a valid index.
    if (!selected) return 0;
    const auto at = std::find_if(members.begin(), members.end(),
                                 [&](const Proxy& proxy) { return proxy.name == *selected; });
    return at == members.end() ? 0 : static_cast<int>(at - members.begin());
}

double scrollToSelectedOffset(int columns, int index, double itemHeight) {
    // Index 7 in 3 columns is row 2; at height 84 that gives 168 + 8 = 176.
    const int row = index / std::max(1, columns);
    return row * itemHeight + (row - 1) * kGap;
}

int rowsFor(int members, int columns) {
    const int c = std::max(1, columns);
    // Rounds up: 7 members in 3 columns take 3 rows, and no members take none.
    return (std::max(0, members) + c - 1) / c;
}

std::vector<double> groupOffsets(const std::vector<GroupExtent>& groups, int columns,
                                 const TextHeights& heights, ProxyCardType cardType) {
    std::vector<double> offsets;
    offsets.reserve(groups.size());
    // With default heights and shrink cards a header adds 78 and a row 92, so after a group of 7
    // unfolded in 3 columns the next one starts at 78 + 276 = 354.
    const double header = listHeaderHeight(heights) + kGap;
    const double row = itemHeight(cardType, heights) + kGap;
    double sum = 0;
    for (const GroupExtent& group : groups) {
        offsets.push_back(sum);
        sum += header;
        if (group.unfolded) sum += rowsFor(group.members, columns) * row;
    }
    return offsets;
}

double groupOffset(const std::vector<double>& offsets, int index, const ScrollState& scroll) {
    if (!scroll.laidOut || scroll.maxExtent <= 0 || offsets.empty()) return 0;
    if (index < 0 || index >= static_cast<int>(offsets.size())) return offsets.front();
    return offsets[static_cast<std::size_t>(index)];
}

double clampScroll(double target, double maxExtent) {
    // std::clamp needs its lower bound not above the upper one, so a negative extent counts as 0.
    return std::clamp(target, 0.0, std::max(0.0, maxExtent));
}

std::optional<double> autoScrollTarget(double top, double header, const ScrollState& scroll) {
    const double bottom = top + header;
    const double p = scroll.position;
    const double h = scroll.viewport;
    if (p <= top && bottom <= p + h) return std::nullopt;
    double target = top;
    // A header past the lower edge, or cut by it, aligns to the bottom. At position 100 with a
    // viewport of 500, a header from 560 to 630 gives 630 - 500 + 24 = 154; one from 60 to 130 is
    // cut at the top and gives 60.
    if (bottom > p && (top >= p + h || std::abs(bottom - p) >= std::abs(p + h - top))) {
        target = bottom - h + 24;
    }
    return clampScroll(target, scroll.maxExtent);
}

double listLocateTarget(double groupOffset, int columns, int index, double itemHeight,
                        const ScrollState& scroll) {
    // The gap cancels the -kGap of the first row, so a selection there scrolls exactly to the
    // group's top.
    return clampScroll(groupOffset + kGap + scrollToSelectedOffset(columns, index, itemHeight),
                       scroll.maxExtent);
}

std::optional<double> tabLocateTarget(int columns, int index, double itemHeight, double maxExtent) {
    if (maxExtent <= 0) return std::nullopt;
    return std::min(scrollToSelectedOffset(columns, index, itemHeight) + 16, maxExtent);
}

ListCursor moveListCursor(const std::vector<GroupExtent>& groups, int columns, ListCursor from,
                          CursorMove move) {
    const int count = static_cast<int>(groups.size());
    if (count == 0) return {};
    if (from.group < 0 || from.group >= count) return {0, -1};
    columns = std::max(1, columns);
    const auto shown = [&groups](int group) {
        const GroupExtent& extent = groups[static_cast<std::size_t>(group)];
        return extent.unfolded ? extent.members : 0;
    };
    const int members = shown(from.group);
    // A group folded or shortened since the last move pulls the cursor back to its last shown
    // member, or to the header when none is shown.
    ListCursor to{from.group, std::min(from.member, members - 1)};
    switch (move) {
        case CursorMove::left:
            if (to.member > 0) --to.member;
            break;
        case CursorMove::right:
            if (to.member >= 0 && to.member + 1 < members) ++to.member;
            break;
        case CursorMove::down:
            if (to.member < 0 && members > 0) {
                to.member = 0;
            } else if (to.member >= 0 && to.member / columns + 1 < rowsFor(members, columns)) {
                // A shorter last row catches the cursor at its end: with 7 members in 3 columns,
                // down from 5 goes to 6.
                to.member = std::min(to.member + columns, members - 1);
            } else if (to.group + 1 < count) {
                to = {to.group + 1, -1};
            }
            break;
        case CursorMove::up:
            if (to.member >= columns) {
                to.member -= columns;
            } else if (to.member >= 0) {
                to.member = -1;
            } else if (to.group > 0) {
                const int above = shown(to.group - 1);
                // Enters the group above at the first card of its last row: 7 members in 3 columns
                // give 6 / 3 * 3 = 6.
                to = {to.group - 1, above > 0 ? (above - 1) / columns * columns : -1};
            }
            break;
    }
    return to;
}

double listCursorTop(const std::vector<double>& offsets, int columns, ListCursor cursor, double headerExtent,
                     double itemHeight) {
    if (cursor.group < 0 || cursor.group >= static_cast<int>(offsets.size())) return 0;
    const double top = offsets[static_cast<std::size_t>(cursor.group)];
    if (cursor.member < 0) return top;
    // Agrees with groupOffsets when headerExtent includes the gap below the header.
    return top + headerExtent + (cursor.member / std::max(1, columns)) * (itemHeight + kGap);
}

std::optional<double> revealTarget(double top, double height, double pinned, const ScrollState& scroll) {
    if (!scroll.laidOut) return std::nullopt;
    const double p = scroll.position;
    // The pinned header covers the top of the viewport: at position 200 with 78 pinned, a row at
    // 250 is partly hidden and the target is 172.
    if (top < p + pinned) return clampScroll(top - pinned, scroll.maxExtent);
    if (top + height > p + scroll.viewport)
        return clampScroll(top + height - scroll.viewport, scroll.maxExtent);
    return std::nullopt;
}

}  // namespace brisel::proxies
