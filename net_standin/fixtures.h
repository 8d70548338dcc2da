// Reading the stand-in's fixture files: JSON documents in which "{backend}",
// "{outside}" and the like stand for the addresses of this run.
#pragma once

#include "net_standin/faults.h"

#include <filesystem>
#include <map>
#include <string>

namespace net_standin {

using Places = std::map<std::string, std::string>;

// Every "{name}" of `places` in `text` replaced by its value.
std::string fillPlaces(std::string text, const Places& places);
// Replaces the places in every text of a JSON value.
Json fillPlaces(const Json& value, const Places& places);

// The JSON document of `dir`/`name` with its places filled; throws
// std::runtime_error naming the file when it cannot be read or parsed.
Json loadFixture(const std::filesystem::path& dir, const std::string& name, const Places& places);

}  // namespace net_standin
