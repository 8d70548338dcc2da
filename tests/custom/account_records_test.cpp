/*
 * Checks how the account records are read from JSON, written back and turned into display text.
 * Each info record is also written out and read back, and must come back equal. Records and
 * response envelopes follow different rules: records truncate fractions in whole-number fields and
 * refuse a wrong kind with RecordReadError, while envelopes accept a code given as text and treat
 * an unreadable one as absent. The expiry helpers take the current time as an argument, so their
 * results do not depend on the day of the run.
 */
#include "app/custom/models/config_info.h"
#include "app/custom/models/public_info.h"
#include "app/custom/models/responses.h"
#include "app/custom/models/user_info.h"
#include "app/custom/utils/channel_util.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel {
namespace {

Json parse(const std::string& text) { return Json::parse(text); }

TEST(UserInfoTest, ReadsKeysDefaultsAndTruncatedNumbers) {
    const UserInfo info = UserInfo::fromJson(parse(R"({
        "user_id": 1234.9, "username": "ann", "true_name": null, "traffic": {"total": 2048, "used": 1024.5},
        "u": 1, "d": 2, "class": 2.9, "class_expire": "2030-01-02 03:04:05", "pc_sub": "https://s/x?token=t",
        "android_sub": {"a": [1]}, "is_qlogin": true, "unknown": 5})"));
    // Whole-number fields drop the fraction instead of rounding: 1234.9 gives 1234, 1024.5 gives
    // 1024 and class 2.9 gives 2.
    EXPECT_EQ(info.userId, 1234);
    EXPECT_EQ(info.username, "ann");
    EXPECT_EQ(info.trueName, std::nullopt);
    EXPECT_EQ(info.trafficInfo, (TrafficInfo{2048, 1024}));
    EXPECT_EQ(info.classLevel, 2);
    EXPECT_EQ(info.isQlogin, true);
    EXPECT_EQ(info.androidSub, parse(R"({"a": [1]})"));

    // A null class becomes 0, while a null true_name stays absent.
    EXPECT_EQ(UserInfo::fromJson(parse(R"({"class": null})")).classLevel, 0);
    // Text is not converted to a number, nor 1 to a boolean; a wrong kind fails the whole record
    // rather than one field.
    EXPECT_THROW(UserInfo::fromJson(parse(R"({"class": "2"})")), RecordReadError);
    EXPECT_THROW(UserInfo::fromJson(parse(R"({"username": 5})")), RecordReadError);
    EXPECT_THROW(UserInfo::fromJson(parse(R"({"is_qlogin": 1})")), RecordReadError);
    EXPECT_THROW(UserInfo::fromJson(parse(R"([])")), RecordReadError);

    // Written back with every key, absent values as null, and read back equal.
    const Json written = info.toJson();
    // Counts keys the input never had, so adding or dropping a field in toJson changes this
    // number.
    EXPECT_EQ(written.size(), 17u);
    EXPECT_TRUE(written["true_name"].is_null());
    EXPECT_EQ(written["traffic"], parse(R"({"total": 2048, "used": 1024})"));
    EXPECT_EQ(UserInfo::fromJson(written), info);
    EXPECT_EQ(std::hash<UserInfo>{}(UserInfo::fromJson(written)), std::hash<UserInfo>{}(info));
    EXPECT_NE(info.copyWith({.classLevel = 1}), info);
    EXPECT_EQ(info.toString().rfind("UserInfo(userId: 1234, username: ann", 0), 0u);
}

TEST(UserInfoTest, TrafficFiguresAndLevels) {
    const auto withTraffic = [](std::optional<TrafficInfo> traffic) {
        UserInfo info;
        info.trafficInfo = traffic;
        return info;
    };
    EXPECT_FALSE(user_info::hasTraffic(withTraffic(std::nullopt)));
    EXPECT_EQ(user_info::formattedRemainingTraffic(withTraffic(std::nullopt)), "0GB");
    EXPECT_FALSE(user_info::hasTraffic(withTraffic(TrafficInfo{1000, 1000})));
    EXPECT_EQ(user_info::formattedRemainingTraffic(withTraffic(TrafficInfo{1000, 1000})), "0GB");
    // Use beyond the total, 1000 - 5000 = -4000, reads as nothing left and not as a negative
    // amount.
    EXPECT_EQ(user_info::formattedRemainingTraffic(withTraffic(TrafficInfo{1000, 5000})), "0GB");
    EXPECT_TRUE(user_info::hasTraffic(withTraffic(TrafficInfo{1000, 999})));
    EXPECT_FALSE(user_info::hasTraffic(withTraffic(TrafficInfo{0, 0})));
    EXPECT_EQ(
        user_info::formattedRemainingTraffic(withTraffic(TrafficInfo{3 * 1073741824LL, 1073741824LL / 2})),
        "2.5GB");

    // Units step by 1024, and plain bytes carry no decimal. The unit is chosen before rounding:
    // 1048575 is below 1048576, so it stays in KB, and 1023.999 then rounds to 1024.0KB.
    const std::pair<std::int64_t, const char*> sizes[] = {{0, "0GB"},
                                                          {-5, "0GB"},
                                                          {1, "1B"},
                                                          {1023, "1023B"},
                                                          {1024, "1.0KB"},
                                                          {1048575, "1024.0KB"},
                                                          {1048576, "1.0MB"},
                                                          {1073741824, "1.0GB"},
                                                          {1099511627776LL, "1.0TB"},
                                                          {1649267441664LL, "1.5TB"}};
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(user_info::formatTraffic(bytes), text) << bytes;
    }

    // Level 0 has its own name but shares its mark with the top tier. Values outside 0 to 2, such
    // as -1 and 5, take the top tier's name and mark.
    const std::tuple<std::int64_t, const char*, const char*> levels[] = {{-1, "超级VIP", "SSVIP"},
                                                                         {0, "会员未开通", "SSVIP"},
                                                                         {1, "VIP", "VIP"},
                                                                         {2, "高级VIP", "SVIP"},
                                                                         {5, "超级VIP", "SSVIP"}};
    for (const auto& [level, name, mark] : levels) {
        UserInfo info;
        info.classLevel = level;
        EXPECT_EQ(user_info::levelName(info), name) << level;
        EXPECT_EQ(user_info::levelMark(info), mark) << level;
    }
}

TEST(UserInfoTest, TimeLeftAgainstAnInjectedClock) {
    const DateTime now = DateTime::parse("2026-03-01T12:00:00");
    // Builds an expiry at an offset from now and stores it as ISO text, the form the record holds.
    // The offset is in seconds and the clock in microseconds, hence the factor of a million.
    const auto at = [&](std::int64_t secondsAhead) {
        UserInfo info;
        info.classExpire =
            DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() + secondsAhead * 1'000'000)
                .toIso8601();
        return info;
    };
    struct Case {
        std::int64_t secondsAhead;
        const char* text;
        bool expired;
    };
    // Only the largest whole unit is shown: 36 hours is 1.5 days and gives 1天, 90 minutes gives
    // 1小时, and 59 seconds gives 0分钟. The expiry second itself still counts as valid; one second
    // later is expired.
    const Case cases[] = {{36 * 3600, "1天", false},
                          {90 * 60, "1小时", false},
                          {59, "0分钟", false},
                          {0, "0分钟", false},
                          {-1, "已过期", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(user_info::formattedExpireTime(at(c.secondsAhead), now), c.text) << c.secondsAhead;
        EXPECT_EQ(user_info::isExpired(at(c.secondsAhead), now), c.expired) << c.secondsAhead;
    }
    // An absent or unreadable date counts as expired, so a bad field does not grant time.
    for (const std::optional<std::string>& bad :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("no date")}) {
        UserInfo info;
        info.classExpire = bad;
        EXPECT_EQ(user_info::formattedExpireTime(info, now), "已过期");
        EXPECT_TRUE(user_info::isExpired(info, now));
    }
    // A zone in the text is honoured.
    UserInfo zoned;
    // Both sides carry Z, so they are compared as instants and the machine's own zone does not
    // matter: an hour before is still valid, a second after is expired.
    zoned.classExpire = "2026-03-03T12:00:00Z";
    EXPECT_FALSE(user_info::isExpired(zoned, DateTime::parse("2026-03-03T11:00:00Z")));
    EXPECT_TRUE(user_info::isExpired(zoned, DateTime::parse("2026-03-03T12:00:01Z")));
}

TEST(ConfigInfoTest, ReadsEntriesAndRefusesWrongKinds) {
    const ConfigInfo config = ConfigInfo::fromJson(parse(R"({
        "bootstrap": {"width": 1, "height": 2.5}, "levelDesc": {"1": "basic", "2": "pro"},
        "nav": [{"desc": "d", "color": "#fff", "link": "https://l"}], "banner": [{"image": "i", "url": "u"}]})"));
    EXPECT_EQ(config.bootstrap->height, 2.5);
    EXPECT_EQ(*config.levelDesc->find("2"), "pro");
    EXPECT_EQ(config.nav->at(0).link, "https://l");
    EXPECT_EQ(config.banner->at(0).url, "u");
    EXPECT_EQ(ConfigInfo::fromJson(config.toJson()), config);

    EXPECT_EQ(ConfigInfo::fromJson(parse("{}")).levelDesc, std::nullopt);
    // A number where a description should be text is refused, and so is a single banner object
    // where a list is expected.
    EXPECT_THROW(ConfigInfo::fromJson(parse(R"({"levelDesc": {"1": 5}})")), RecordReadError);
    EXPECT_THROW(ConfigInfo::fromJson(parse(R"({"banner": {"image": "i"}})")), RecordReadError);
}

TEST(PublicInfoTest, ReadsTheProbeDocument) {
    const PublicInfo info = PublicInfo::fromJson(parse(R"({
        "announce": "<b>notice</b>", "support": "https://help", "release": {"version": 12.7, "download": "d"},
        "checkin": {"duration": 3, "skip_versions": [1.5, 2]}, "email_verify": true, "hide_shop": [1, 2.9],
        "payments": {"alipay": true}})"));
    EXPECT_EQ(info.release->version, 12);
    EXPECT_EQ(info.checkin->skipVersions, (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(info.emailVerify);
    EXPECT_EQ(info.hideShop, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(info.payments->alipay, true);
    // A payment method the document leaves out is absent, which callers can tell apart from false;
    // a missing email_verify simply reads as false.
    EXPECT_EQ(info.payments->crypto, std::nullopt);
    EXPECT_EQ(PublicInfo::fromJson(info.toJson()), info);
    EXPECT_FALSE(PublicInfo::fromJson(parse("{}")).emailVerify);
    EXPECT_FALSE(ChannelUtil::isHidePurchase(info.hideShop));
    EXPECT_EQ(ChannelUtil::getChannel(), "windows");

    // One wrong kind in each: text for a boolean, text inside a number list, text for a version,
    // and a number for a boolean. A single bad list element refuses the whole document.
    for (const char* bad : {R"({"email_verify": "true"})", R"({"hide_shop": [1, "2"]})",
                            R"({"release": {"version": "3"}})", R"({"payments": {"wechat": 1}})"}) {
        EXPECT_THROW(PublicInfo::fromJson(parse(bad)), RecordReadError) << bad;
    }
}

TEST(ResponsesTest, EnvelopesReadLooselyAndNameTheirMessage) {
    // The code is accepted as text and read as 200. The null msg is passed over, so the message
    // comes from info.
    const auto login = BaseResponse<UserInfo>::fromJson(
        parse(R"({"code": "200", "msg": null, "info": "welcome", "data": {"user_id": 7}})"),
        UserInfo::fromJson);
    EXPECT_EQ(login.code, 200);
    EXPECT_TRUE(login.isSuccess());
    EXPECT_EQ(login.message(), "welcome");
    EXPECT_EQ(login.data->userId, 7);

    EXPECT_EQ(BaseResponse<UserInfo>::fromJson(parse(R"({"code": 200})"), UserInfo::fromJson).message(),
              "Success");
    EXPECT_EQ(BaseResponse<UserInfo>::fromJson(parse(R"({"code": 500})"), UserInfo::fromJson).message(),
              "Failed");
    // A code that is a list reads as absent instead of throwing, so one odd field does not lose
    // the reply.
    EXPECT_EQ(
        BaseResponse<UserInfo>::fromJson(parse(R"({"code": [1], "info": {"a": 1}})"), UserInfo::fromJson)
            .code,
        std::nullopt);
    EXPECT_EQ(BaseResponse<UserInfo>::fromJson(parse(R"({"info": {"a": 1}})"), UserInfo::fromJson).message(),
              R"({"a":1})");
    // The looseness ends at data, which goes through UserInfo::fromJson and keeps that record's
    // strict rules.
    EXPECT_THROW(BaseResponse<UserInfo>::fromJson(parse(R"({"code": 200, "data": []})"), UserInfo::fromJson),
                 RecordReadError);

    // Here success hangs on ret, given as a number or as text, and a missing ret counts as
    // failure.
    EXPECT_EQ(SimpleResponse::fromJson(parse("{}")).message(), "Failed");
    EXPECT_EQ(SimpleResponse::fromJson(parse(R"({"ret": 1})")).message(), "Success");
    EXPECT_EQ(SimpleResponse::fromJson(parse(R"({"ret": "1", "msg": 3})")).message(), "3");
    EXPECT_TRUE(SimpleResponse::fromJson(parse(R"({"ret": "1"})")).isSuccess());
    // Unlike the records, 1.5 is not truncated here: it would become 1 and pass as success.
    EXPECT_EQ(SimpleResponse::fromJson(parse(R"({"ret": 1.5})")).ret, std::nullopt);
    EXPECT_EQ(SimpleResponse::fromJson(parse(R"({"ret": "x"})")).ret, std::nullopt);
}

}  // namespace
}  // namespace brisel
