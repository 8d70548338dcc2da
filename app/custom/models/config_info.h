#pragma once

// The client configuration the backend serves: size figures, level
// descriptions, navigation entries and the main screen's banners. Every
// field is optional; a value of the wrong JSON type fails the whole reading.

#include "app/models/record.h"

#include <optional>
#include <string>
#include <vector>

namespace brisel {

class BootstrapInfo {
  public:
    std::optional<double> width;
    std::optional<double> height;

    BRISEL_JSON_RECORD(BootstrapInfo, (width), (height))
};

class NavInfo {
  public:
    std::optional<std::string> desc;
    std::optional<std::string> color;
    std::optional<std::string> link;

    BRISEL_JSON_RECORD(NavInfo, (desc), (color), (link))
};

class BannerInfo {
  public:
    std::optional<std::string> image;  // the picture's address
    std::optional<std::string> url;    // the page a tap opens

    BRISEL_JSON_RECORD(BannerInfo, (image), (url))
};

class ConfigInfo {
  public:
    std::optional<BootstrapInfo> bootstrap;
    std::optional<OrderedMap<std::string, std::string>> levelDesc;  // every value a text
    std::optional<std::vector<NavInfo>> nav;
    std::optional<std::vector<BannerInfo>> banner;

    BRISEL_JSON_RECORD(ConfigInfo, (bootstrap), (levelDesc), (nav), (banner))
};

}  // namespace brisel
