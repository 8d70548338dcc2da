/*
 * Looks up a category's sites in the web directory and puts the backend's promotions into its
 * popular list; withPromotions takes the kind of list that promotedSites reads from a reply.
 */
#include "app/custom/models/web_navi.h"

namespace brisel::web_navi {

std::vector<WebNaviClassApp> sitesOf(const WebNaviBean& bean, std::size_t index) {
    if (!bean.classAppList || index >= bean.classAppList->size()) {
        return {};
    }
    return (*bean.classAppList)[index];
}

std::vector<WebNaviClassApp> promotedSites(const Json& reply) {
    const Json* data = reply.is_object() ? jsonField(reply, "data") : nullptr;
    if (data == nullptr) {
        return {};
    }
    if (!data->is_array()) {
        throw RecordReadError(std::string("\"data\": expected an array, got ") + data->type_name());
    }
    std::vector<WebNaviClassApp> sites;
    for (const Json& item : *data) {
        // A throw from fromJson leaves the loop at once, so a bad third item also discards the two
        // already read.
        sites.push_back(WebNaviExtra::fromJson(item).toWebNaviClassApp());
    }
    return sites;
}

WebNaviBean withPromotions(WebNaviBean bean, const std::vector<WebNaviClassApp>& promoted) {
    if (promoted.empty()) {
        return bean;
    }
    // A site in both lists appears twice, the promoted copy first.
    std::vector<WebNaviClassApp> hot = promoted;
    if (bean.hotList) {
        hot.insert(hot.end(), bean.hotList->begin(), bean.hotList->end());
    }
    bean.hotList = std::move(hot);
    return bean;
}

}  // namespace brisel::web_navi
