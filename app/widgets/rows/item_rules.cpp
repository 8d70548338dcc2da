/*
 * Derives a row's place from index and count, and from that place its divider; setPosition
 * publishes the place as an attached value.
 */
#include "app/widgets/rows/item_rules.h"

#include "app/widgets/hosts.h"

#include <QtQml/qqml.h>

namespace brisel {

ItemPositions::Value itemPosition(int index, int count) {
    if (count <= 0 || index < 0 || index >= count) return ItemPositions::none;
    // Must come before the end and start tests, as index 0 of 1 meets both.
    if (count == 1) return ItemPositions::startAndEnd;
    if (index == count - 1) return ItemPositions::end;
    if (index == 0) return ItemPositions::start;
    return ItemPositions::middle;
}

int openRowMode(bool mobile) { return mobile ? 0 : 1; }

bool RowRules::showsDivider(int position, bool invalid, bool isProxy) const {
    if (invalid || isProxy) return false;
    return position != ItemPositions::end && position != ItemPositions::startAndEnd;
}

// A null host counts as not mobile and gives 1.
int RowRules::openMode(SheetHost* sheets) const { return openRowMode(sheets && sheets->isMobile()); }

void RowRules::setPosition(QQuickItem* item, int position) const {
    if (!item) return;
    // The `true` creates the attached provider when the item has none yet.
    auto* scope =
        qobject_cast<ItemPositionProvider*>(qmlAttachedPropertiesObject<ItemPositionProvider>(item, true));
    if (scope) scope->setPosition(position);
}

}  // namespace brisel
