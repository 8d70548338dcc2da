/*
 * Stateless arithmetic for edge scrolling and keyboard moves; out-of-range input gives 0 or -1.
 */
#include "app/widgets/reorder/reorder_rules.h"

#include <algorithm>

namespace brisel {

double ReorderRules::scrollStep(double y, double height) const {
    if (height <= 0) return 0;
    // Half the height keeps the bands from overlapping: at height 60 the band is 30, and y = 15
    // gives -18 * 15/30 = -9.
    const double band = std::min(kAutoScrollEdge, height / 2);
    if (y < band) return -kAutoScrollMaxStep * std::min(1.0, (band - y) / band);
    if (y > height - band) return kAutoScrollMaxStep * std::min(1.0, (y - (height - band)) / band);
    return 0;
}

int ReorderRules::keyboardTarget(int current, int delta, int count) const {
    const int target = current + delta;
    if (current < 0 || current >= count || target < 0 || target >= count) return -1;
    return target;
}

}  // namespace brisel
