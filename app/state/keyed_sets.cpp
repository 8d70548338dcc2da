/*
 * Looks up the family on each call; without one, two callers using the same key get separate empty
 * cells.
 */
#include "app/state/keyed_sets.h"

namespace brisel {

std::shared_ptr<KeyedSetCell> watchKeyedSet(const std::string& key) {
    if (KeyedSetFamily* family = ServiceSlot<KeyedSetFamily>::get()) return family->watch(key);
    return std::make_shared<KeyedSetCell>(
        QStringLiteral("itemsProvider(%1)").arg(QString::fromStdString(key)), OrderedSet<Json>{});
}

}  // namespace brisel
