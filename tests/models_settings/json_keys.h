/*
 * Collects a JSON object's keys in iteration order, so tests can check the order of written
 * members.
 */
#pragma once

#include "app/models/record_support.h"

#include <string>
#include <vector>

namespace brisel::test {

inline std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

}  // namespace brisel::test
