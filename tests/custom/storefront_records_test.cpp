// The storefront's plans, the invitation data and the web directory as
// records: strict reading, the derived values, the loose forms of the
// invitation reply and the merge of the promotions.

#include "app/custom/models/invite_info.h"
#include "app/custom/models/shop_info.h"
#include "app/custom/models/web_navi.h"
#include "app/custom/providers/shop.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Builds a plan with only the fields these tests vary. The content field holds JSON as text, so an
// object is dumped to a string, while null leaves the field unset. The id is 1 for every plan, and
// a test that must tell plans apart overwrites it afterwards.
ShopInfo plan(const std::string& name, const Json& content, std::optional<std::string> price = "10.00") {
    ShopInfo shop;
    shop.id = 1;
    shop.name = name;
    shop.price = std::move(price);
    if (!content.is_null()) {
        // A string case is stored raw because dump() would quote it: "{class" would turn into a
        // valid JSON string and no longer exercise text that cannot be parsed.
        shop.content = content.is_string() ? content.get<std::string>() : content.dump();
    }
    return shop;
}

// Bad fields and bad content are treated differently. A number may arrive as text or as a number,
// 7.9 is cut to 7, and an unreadable one becomes 0 while the rest is kept. A missing class reads
// as "0", but a class given as a number discards the whole content, as do empty text, broken JSON
// and a list.
TEST(StorefrontRecordsTest, PlanContentReadsLooselyAndFailsQuietly) {
    struct Case {
        const char* name;
        Json content;
        std::optional<std::string> classLevel;  // none: no parsed content
        // The zero defaults let the cases without parsed content leave out the last two values;
        // they are not compared there.
        std::int64_t classExpire = 0;
        std::int64_t bandwidth = 0;
    };
    const Case cases[] = {
        {"texts", Json{{"class", "2"}, {"class_expire", "30"}, {"bandwidth", "200"}}, "2", 30, 200},
        {"numbers", Json{{"class", "1"}, {"class_expire", 7.9}, {"bandwidth", 30}}, "1", 7, 30},
        {"unreadable numbers", Json{{"class", "3"}, {"class_expire", "七"}, {"bandwidth", Json::array()}},
         "3", 0, 0},
        {"no class", Json{{"class_expire", "30"}}, "0", 30, 0},
        {"class as a number", Json{{"class", 3}}, std::nullopt},
        {"empty", Json(""), std::nullopt},
        {"not JSON", Json("{class"), std::nullopt},
        {"a list", Json("[1,2]"), std::nullopt},
        {"absent", Json(nullptr), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto content = shop_info::parsedContent(plan("x", c.content));
        // Checking that both sides agree on presence comes first, since the block below
        // dereferences both optionals. Being an ASSERT, a mismatch also ends the loop, so later
        // cases do not run.
        ASSERT_EQ(content.has_value(), c.classLevel.has_value());
        if (content) {
            EXPECT_EQ(content->classLevel, *c.classLevel);
            EXPECT_EQ(content->classExpire, c.classExpire);
            EXPECT_EQ(content->bandwidth, c.bandwidth);
        }
    }
}

// Two rules meet here. Normally the leading number and its colon go, spaces go, and the name
// splits at 送: "22: VIP 年付 送 2个月" gives "VIP年付" and " 送2个月", with one space put before the extra
// part. When class_expire is 7 the written name is ignored and the class picks it: 3 gives SVIP周卡,
// 2 gives VIP周卡, 1 gives 普通周卡, and 9 just 周卡. A second colon changes the prefix rule: "9:a:b送c"
// loses only its digit and shows ":a:b".
TEST(StorefrontRecordsTest, NamesAreCleanedAndWeeklyPassesNamedByTier) {
    struct Case {
        const char* name;
        Json content;
        const char* display;
        const char* extra;
    };
    const Case cases[] = {
        {"31:SVIP月付送10G流量", Json{{"class", "3"}, {"class_expire", "30"}}, "SVIP月付", " 送10G流量"},
        {"22: VIP 年付 送 2个月", Json{{"class", "2"}, {"class_expire", "425"}}, "VIP年付", " 送2个月"},
        {"32:随便什么", Json{{"class", "3"}, {"class_expire", "7"}}, "SVIP周卡", ""},
        {"VIP周卡体验", Json{{"class", "2"}, {"class_expire", 7.0}}, "VIP周卡", ""},
        {"13:普通周卡", Json{{"class", "1"}, {"class_expire", "7"}}, "普通周卡", ""},
        {"9:a:b", Json{{"class", "9"}, {"class_expire", "7"}}, "周卡", ""},
        {"9:a:b送c", Json{{"class", "1"}, {"class_expire", "30"}}, ":a:b", " 送c"},
        {"", Json(nullptr), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShopInfo shop = plan(c.name, c.content);
        EXPECT_EQ(shop_info::displayName(shop), c.display);
        EXPECT_EQ(shop_info::extraInfo(shop), c.extra);
    }
}

// An absent or unreadable price counts as 0 and raises no error, which the choice of the
// preselected plan further down depends on.
TEST(StorefrontRecordsTest, PricesAndAmounts) {
    EXPECT_EQ(shop_info::priceValue(std::nullopt), 0);
    EXPECT_EQ(shop_info::priceValue("abc"), 0);
    EXPECT_EQ(shop_info::priceValue("12.5"), 12.5);
    // C's strtod accepts both "nan" and "0x10" (as 16). These two lines require plain decimal
    // notation, so a reader built on a bare strtod would fail here.
    EXPECT_EQ(shop_info::priceValue("nan"), 0);
    EXPECT_EQ(shop_info::priceValue("0x10"), 0);
    EXPECT_EQ(shop_info::formatAmount(0), "0.00");
    EXPECT_EQ(shop_info::formatAmount(13.5), "13.50");
    // Amounts are rounded to two decimals, not cut: 40.499 becomes 40.50, where cutting would give
    // 40.49.
    EXPECT_EQ(shop_info::formatAmount(40.499), "40.50");

    // The amount of a coupon reply: the first present key whose digits and
    // points read as a number.
    const std::pair<Json, std::optional<double>> amounts[] = {
        {Json{{"total", 13.5}}, 13.5},
        {Json{{"amount", "20.00"}}, 20},
        {Json{{"pay_amount", "¥12.00"}}, 12},
        {Json{{"final_amount", "42.00 元"}}, 42},
        {Json{{"total", "免单"}, {"amount", 13}}, 13},
        {Json{{"total", nullptr}, {"final_amount", "7"}}, 7},
        {Json{{"ret", 1}}, std::nullopt},
        {Json{{"total", "1.2.3"}}, std::nullopt},
    };
    // Characters other than digits and points are dropped before the number is read: "¥12.00"
    // leaves 12.00, and "免单" leaves nothing, so the next key supplies 13. "1.2.3" keeps both
    // points and is no number, so with no other key there is no amount. The expected values are
    // exactly representable as doubles, which is why plain equality works.
    for (const auto& [reply, amount] : amounts) {
        SCOPED_TRACE(reply.dump());
        EXPECT_EQ(Shop::couponAmount(reply), amount);
    }
}

TEST(StorefrontRecordsTest, TheShopReplyReadsStrictly) {
    // The plan's content is JSON inside a JSON string, hence the escaped quotes. The second plan
    // carries almost nothing, to show which fields may be missing or null.
    const Json good = Json::parse(R"({"ret":1,"list":[{"id":3,"name":"a","price":"1.00","type":0,
        "auto_renew":1,"content":"{\"class\":\"1\"}"},{"id":4.9,"price":null}]})");
    const ShopInfos infos = ShopInfos::fromJson(good);
    ASSERT_EQ(infos.list->size(), 2u);
    EXPECT_EQ((*infos.list)[0].autoRenew, 1);
    // A fractional id is accepted and cut, 4.9 to 4; strictness concerns the kind of value, not
    // its fraction.
    EXPECT_EQ((*infos.list)[1].id, 4);
    EXPECT_FALSE((*infos.list)[1].price);
    // A reply without a list yields an absent list rather than an empty one, and does not throw.
    EXPECT_FALSE(ShopInfos::fromJson(Json{{"ret", 1}}).list);
    // A price given as a number, a plan that is no object: no reading.
    EXPECT_THROW(ShopInfos::fromJson(Json::parse(R"({"list":[{"id":1,"price":15}]})")), RecordReadError);
    EXPECT_THROW(ShopInfos::fromJson(Json::parse(R"({"list":["x"]})")), RecordReadError);
}

TEST(StorefrontRecordsTest, TheFirstTabIsTheHighestTierOffered) {
    // Makes 30-day plans from class and price pairs and numbers them from 1 in list order, so the
    // id of the selected plan tells its position.
    const auto withPlans = [](std::vector<std::pair<const char*, const char*>> plans) {
        ShopInfos infos;
        infos.list.emplace();
        std::int64_t id = 1;
        for (const auto& [level, price] : plans) {
            ShopInfo shop = plan("p", Json{{"class", level}, {"class_expire", "30"}}, std::string(price));
            shop.id = id++;
            infos.list->push_back(shop);
        }
        return Shop::loadedFrom(infos);
    };
    // Class 2 is the highest offered and maps to tab 1. Its plans cost 30, 0 and 25, deliberately
    // out of order: taking the first of the tab would give id 2, taking the last id 4, and only
    // the cheapest gives id 3.
    const ShopLoaded two = withPlans({{"1", "5"}, {"2", "30"}, {"2", "abc"}, {"2", "25"}});
    EXPECT_EQ(two.selectedTab, 1);
    ASSERT_TRUE(two.selectedShop);
    EXPECT_EQ(two.selectedShop->id, 3);  // unreadable price: costs 0
    EXPECT_EQ(two.paymentMethod, "alipay");
    EXPECT_TRUE(two.appliedCoupon.empty());
    EXPECT_FALSE(two.finalAmount);
    // With no list at all the state is still usable: tab 0 and no selected plan.
    const ShopLoaded none = Shop::loadedFrom(ShopInfos{});
    EXPECT_EQ(none.selectedTab, 0);
    EXPECT_FALSE(none.selectedShop);
    // Here the highest class comes first in the list, while above it came later, so list order
    // cannot be what decides the tab.
    EXPECT_EQ(withPlans({{"3", "1"}, {"1", "1"}}).selectedTab, 2);
}

// ---- invitation -------------------------------------------------------------

TEST(InviteRecordsTest, LooseRepliesAreNormalised) {
    struct Case {
        const char* name;
        Json reply;
        std::optional<std::string> code;
        double sum;
        std::int64_t invites;
        std::optional<std::string> message;
    };
    // Text and numbers are accepted for the code and turned into text, and the code may sit one
    // level deeper; a list or a boolean gives none. In the list of paybacks, "x" and 7 are dropped
    // and the two objects count as two invites. A message that is an object is kept as its JSON
    // text.
    const Case cases[] = {
        {"code as text", Json{{"code", "AB12"}}, "AB12", 0, 0, std::nullopt},
        {"code as number", Json{{"code", 880088}}, "880088", 0, 0, std::nullopt},
        {"code as list", Json{{"code", Json::array({"x"})}}, std::nullopt, 0, 0, std::nullopt},
        {"code as boolean", Json{{"code", true}}, std::nullopt, 0, 0, std::nullopt},
        {"inner code number", Json{{"code", {{"code", 4242}}}}, "4242", 0, 0, std::nullopt},
        {"paybacks as list",
         Json::parse(R"({"paybacks":[{"id":"601","total":"5.5","datetime":"1733702400"},"x",7,
                         {"id":602,"total":2.5,"datetime":1733788800.9}],"paybacks_sum":"8"})"),
         std::nullopt, 8, 2, std::nullopt},
        {"paybacks data not a list", Json::parse(R"({"paybacks":{"data":"none"}})"), std::nullopt, 0, 0,
         std::nullopt},
        {"paybacks a number", Json{{"paybacks", 3}}, std::nullopt, 0, 0, std::nullopt},
        {"sum as text", Json{{"paybacks_sum", "12.5"}}, std::nullopt, 12.5, 0, std::nullopt},
        {"sum unreadable", Json{{"paybacks_sum", "十二"}}, std::nullopt, 0, 0, std::nullopt},
        {"sum boolean", Json{{"paybacks_sum", true}}, std::nullopt, 0, 0, std::nullopt},
        {"message number", Json{{"message", 12345}}, std::nullopt, 0, 0, "12345"},
        {"message object", Json{{"message", {{"a", 1}}}}, std::nullopt, 0, 0, R"({"a":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InviteInfo info = InviteInfo::fromApiData(c.reply);
        // The code is optional at two levels, the outer record and the field within it. Both kinds
        // of absence are folded into one nullopt before comparing.
        EXPECT_EQ(info.code ? info.code->code : std::nullopt, c.code);
        EXPECT_EQ(info.paybacksSum, c.sum);
        EXPECT_EQ(invite_info::inviteNum(info), c.invites);
        EXPECT_EQ(info.message, c.message);
    }
    // An unreadable field costs only that field: the second item loses its id and total but stays
    // in the list, so it still counts as an invite.
    const InviteInfo items = InviteInfo::fromApiData(Json::parse(
        R"({"paybacks":[{"id":"601","total":"5.5","datetime":"1733702400"},{"id":"x","total":"三元"}],
            "paybacks_sum":12.75})"));
    ASSERT_EQ(items.paybacks->data.size(), 2u);
    EXPECT_EQ(items.paybacks->data[0].id, 601);
    EXPECT_EQ(items.paybacks->data[0].total, 5.5);
    EXPECT_EQ(items.paybacks->data[0].datetime, 1733702400);
    EXPECT_FALSE(items.paybacks->data[1].id);
    EXPECT_FALSE(items.paybacks->data[1].total);
    // The whole-number form of the sum is cut, not rounded: 12.75 gives 12.
    EXPECT_EQ(invite_info::inviteMoneyInt(items), 12);
}

TEST(InviteRecordsTest, RepliesThatAreNoObjectFail) {
    // A reply that is a JSON string gets a second parse of its text, so an object wrapped in a
    // string reads like the object itself.
    EXPECT_EQ(InviteInfo::fromApiData(Json(R"({"code":"T1"})")).code->code, "T1");
    // The message names the type of the reply as received: a list inside a string is reported as
    // String, a real list as List<dynamic>. HTML is recognised even after leading whitespace.
    const std::pair<Json, const char*> failures[] = {
        {Json("\n  <!DOCTYPE html><html></html>"), "invite response is html"},
        {Json("<html><body/></html>"), "invite response is html"},
        {Json(R"([{"code":"x"}])"), "无法解析邀请响应: String"},
        {Json::array(), "无法解析邀请响应: List<dynamic>"},
        {Json(3), "无法解析邀请响应: int"},
    };
    for (const auto& [reply, message] : failures) {
        SCOPED_TRACE(reply.dump());
        try {
            InviteInfo::fromApiData(reply);
            // Reached only when the reading wrongly succeeds. It records the failure without
            // leaving the loop, so the remaining replies are still tried.
            ADD_FAILURE() << "read";
        } catch (const InviteFormatError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
    // "<HTML" is not the form the backend's pages take: it fails as JSON.
    EXPECT_ANY_THROW(InviteInfo::fromApiData(Json("<HTML>")));
    // Items that still do not fit fail the reading.
    EXPECT_THROW(InviteInfo::fromApiData(Json::parse(R"({"paybacks":[{"total":true}]})")), RecordReadError);
}

// ---- web directory ------------------------------------------------------------

TEST(WebNaviRecordsTest, PromotionsLeadThePopularSites) {
    // class_app_list holds one list of sites per class, matched by index. It has one entry for two
    // classes on purpose, so that index 1 is a valid class without sites.
    const WebNaviBean bean = WebNaviBean::fromJson(Json::parse(R"({
        "class_app_list": [[{"name":"a","url":"https://a.test/"}]],
        "class_list": [{"name":"one"}, {"name":"two"}],
        "hot_list": [{"name":"h"}]})"));
    EXPECT_EQ(web_navi::sitesOf(bean, 0).size(), 1u);
    EXPECT_TRUE(web_navi::sitesOf(bean, 1).empty());  // past the end: no sites

    const Json reply = Json::parse(R"({"data":[{"name":"p1","img":"i1","website":"https://p1.test/"},
                                                {"name":"p2","img":"i2","website":"https://p2.test/"}]})");
    const auto promoted = web_navi::promotedSites(reply);
    ASSERT_EQ(promoted.size(), 2u);
    // A promotion's fields are renamed on the way in: name becomes content, img becomes imgUrl and
    // website becomes url.
    EXPECT_EQ(promoted[0].content, "p1");
    EXPECT_EQ(promoted[0].imgUrl, "i1");
    EXPECT_EQ(promoted[0].url, "https://p1.test/");
    const WebNaviBean merged = web_navi::withPromotions(bean, promoted);
    // Two promotions plus the one existing site make three, and "h" moves from index 0 to index 2.
    ASSERT_EQ(merged.hotList->size(), 3u);
    EXPECT_EQ((*merged.hotList)[2].name, "h");
    EXPECT_EQ(merged.classList, bean.classList);

    WebNaviBean noHot = bean;
    noHot.hotList.reset();
    // A missing hot list is no obstacle: the promotions alone become the list. With no promotions
    // the data comes back equal to what went in.
    EXPECT_EQ(web_navi::withPromotions(noHot, promoted).hotList, promoted);
    EXPECT_EQ(web_navi::withPromotions(bean, {}), bean);
    EXPECT_TRUE(web_navi::promotedSites(Json{{"data", nullptr}}).empty());
    // Unlike the paybacks of an invitation, a stray item here is not dropped: one text among the
    // objects fails the whole list. Null data, by contrast, just means no promotions.
    EXPECT_ANY_THROW(web_navi::promotedSites(Json::parse(R"({"data":[{"name":"p"},"text"]})")));
    EXPECT_ANY_THROW(web_navi::promotedSites(Json::parse(R"({"data":{"name":"p"}})")));
    EXPECT_ANY_THROW(WebNaviBean::fromJson(Json::parse(R"({"hot_list":"x"})")));
}

}  // namespace
}  // namespace brisel
