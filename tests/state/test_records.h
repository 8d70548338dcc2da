#pragma once

// A small keyed record for the cell and list-model tests.

#include "app/models/record.h"

#include <cstdint>
#include <string>

namespace brisel::test {

class Item {
  public:
    std::int64_t id = 0;
    std::string label;
    int rank = 0;

    BRISEL_JSON_RECORD(Item, (id), (label), (rank))
};

inline Item item(std::int64_t id, std::string label = {}, int rank = 0) {
    return Item{id, label.empty() ? "item" + std::to_string(id) : std::move(label), rank};
}

}  // namespace brisel::test
