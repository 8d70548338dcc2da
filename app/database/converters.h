#pragma once

// Stored forms of the JSON columns: compact JSON text, read back strictly
// (an element or value that is not a string fails the read).

#include "app/models/record_helpers.h"
#include "app/models/record_support.h"

#include <string>
#include <vector>

namespace brisel::db {

std::string encodeStringList(const std::vector<std::string>& list);
std::vector<std::string> decodeStringList(const std::string& text);

std::string encodeStringSet(const OrderedSet<std::string>& set);
OrderedSet<std::string> decodeStringSet(const std::string& text);

std::string encodeStringMap(const OrderedMap<std::string, std::string>& map);
OrderedMap<std::string, std::string> decodeStringMap(const std::string& text);

}  // namespace brisel::db
