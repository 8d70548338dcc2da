#pragma once

// The web directory: categories of websites and the popular sites, read from
// the bundled document (assets/data/web_navi.json) and completed by the
// backend's promotions. Every field is optional; a text field must be a JSON
// string or null, a list a JSON list or null, every element of a record list
// a JSON object, or the whole reading fails.

#include "app/models/record.h"

#include <optional>
#include <string>
#include <vector>

namespace brisel {

class WebNaviClassApp {
  public:
    std::optional<std::string> content;  // a short description
    std::optional<std::string> imgUrl;
    std::optional<std::string> name;
    std::optional<std::string> url;

    BRISEL_JSON_RECORD(WebNaviClassApp, (content, "content"), (imgUrl, "img_url"), (name, "name"),
                       (url, "url"))
};

class WebNaviClass {
  public:
    std::optional<std::string> name;
    // Kept as read; a category's sites come from the directory's
    // `classAppList` by position.
    std::optional<std::vector<WebNaviClassApp>> classAppList;

    BRISEL_JSON_RECORD(WebNaviClass, (name, "name"), (classAppList, "class_app_list"))
};

class WebNaviBean {
  public:
    // The sites of the category at the same position of `classList`.
    std::optional<std::vector<std::vector<WebNaviClassApp>>> classAppList;
    std::optional<std::vector<WebNaviClass>> classList;
    std::optional<std::vector<WebNaviClassApp>> hotList;
    std::optional<std::vector<WebNaviClassApp>> hackList;  // read and kept, shown nowhere

    BRISEL_JSON_RECORD(WebNaviBean, (classAppList, "class_app_list"), (classList, "class_list"),
                       (hotList, "hot_list"), (hackList, "hack_list"))
};

// One item of the promotion reply.
class WebNaviExtra {
  public:
    std::optional<std::string> name;
    std::optional<std::string> img;
    std::optional<std::string> website;

    BRISEL_JSON_RECORD(WebNaviExtra, (name, "name"), (img, "img"), (website, "website"))

    // The promoted site: its name doubles as its description.
    WebNaviClassApp toWebNaviClassApp() const { return WebNaviClassApp{name, img, name, website}; }
};

namespace web_navi {

// The sites of the category at `index`; none past the end of the lists.
std::vector<WebNaviClassApp> sitesOf(const WebNaviBean& bean, std::size_t index);
// The promoted sites of a promotion reply, in its order. Throws when `data`
// is not a list or an item does not fit; none for a missing or null `data`.
std::vector<WebNaviClassApp> promotedSites(const Json& reply);
// The directory with the promoted sites put at the head of the popular
// sites; unchanged when there are none.
WebNaviBean withPromotions(WebNaviBean bean, const std::vector<WebNaviClassApp>& promoted);

}  // namespace web_navi

}  // namespace brisel
