#pragma once

// The keyed set cells that views keep selections in ("itemsProvider(key)",
// one member per page id). The client's transient cells install their
// family here for their lifetime, so view models below the state container
// reach a member by key; with none installed a view gets a cell of its own.

#include "app/common/service_slot.h"
#include "app/models/record_helpers.h"
#include "app/models/record_support.h"
#include "app/state/cell.h"
#include "app/state/family.h"

#include <memory>
#include <string>

namespace brisel {

using KeyedSetCell = Cell<OrderedSet<Json>>;
using KeyedSetFamily = Family<std::string, KeyedSetCell>;

// Installs a family (owned elsewhere) while this object lives.
class KeyedSetsInstall {
  public:
    explicit KeyedSetsInstall(KeyedSetFamily* family)
        : family_(family), previous_(ServiceSlot<KeyedSetFamily>::exchange(family)) {}
    ~KeyedSetsInstall() { ServiceSlot<KeyedSetFamily>::restore(family_, previous_); }
    KeyedSetsInstall(const KeyedSetsInstall&) = delete;
    KeyedSetsInstall& operator=(const KeyedSetsInstall&) = delete;

  private:
    KeyedSetFamily* family_;
    KeyedSetFamily* previous_;
};

// The installed family's member of `key` (held while the handle lives), or
// a fresh cell of its own when no family is installed.
std::shared_ptr<KeyedSetCell> watchKeyedSet(const std::string& key);

}  // namespace brisel
