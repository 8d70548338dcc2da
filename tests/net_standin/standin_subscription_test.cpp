// The subscriptions of BriselNetStandin: made from each account's plan, with
// their headers, read by the stand-in core's own configuration reader, and
// pointing at node listeners of which some answer and some are closed.

#include "core_standin/core_config.h"
#include "net_standin/reply_cipher.h"
#include "tests/net_standin/standin_harness.h"

#include <QTemporaryDir>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using namespace brisel::test;

class SubscriptionTest : public ::testing::Test {
  protected:
    SubscriptionTest() : base(standin.backend()) {}

    // The session cookie of an account: the device account by its device id,
    // the others by e-mail and password.
    std::string signIn(const std::string& who, const std::string& password = {}) {
        // An empty password selects the device route, where `who` is sent as the device id rather
        // than as a user name.
        const HttpResult result =
            password.empty()
                ? httpPostJson(base + "/auth/no_register", {{"device_id", who}, {"channel", "windows"}})
                : httpPostJson(base + "/v1/login",
                               {{"username", who}, {"password", password}, {"device_id", "d"}});
        std::string cookie;
        // Takes "uid=" and "key=" up to the next semicolon, dropping the attributes: "uid=7;
        // Path=/" yields "uid=7". Pairs are joined with "; ", the form a Cookie request header
        // uses. A failed sign-in without these cookies yields an empty string.
        for (const auto& header : result.headersNamed("set-cookie")) {
            for (const char* name : {"uid=", "key="}) {
                const auto at = header.find(name);
                if (at != std::string::npos) {
                    cookie += (cookie.empty() ? "" : "; ") + header.substr(at, header.find(';', at) - at);
                }
            }
        }
        return cookie;
    }

    // The body arrives encrypted. If it can't be decrypted, "{}" is parsed in its place and
    // at("data") throws, so the test fails here instead of going on with an empty account.
    Json userInfo(const std::string& cookie) {
        const HttpResult result = httpGet(base + "/v1/userinfo", {{"Cookie", cookie}});
        const auto text = net_standin::decryptReply(net_standin::kDevelopmentReplyKey, result.body);
        return Json::parse(text.value_or("{}")).at("data");
    }

    // Keeps the raw reply next to the parsed configuration, since the tests check headers and body
    // text as well.
    struct Fetched {
        HttpResult reply;
        ombrix::CoreConfig config;
    };

    // Downloads the account's subscription and has the core's reader take it.
    Fetched fetch(const Json& info) {
        Fetched out;
        out.reply = httpGet(info.at("pc_sub").get<std::string>(), {{"User-Agent", "BriselVPN/1.2.0 ombrix"}});
        EXPECT_EQ(out.reply.status, 200u);
        const std::string path = (dir.path() + QStringLiteral("/profile.yaml")).toStdString();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the reader opens the file. Another fetch in the same test overwrites the same
        // path.
        std::ofstream(path, std::ios::binary) << out.reply.body;
        EXPECT_EQ(ombrix::validateConfigFile(path), "") << out.reply.body;
        out.config = ombrix::loadConfig(path);
        return out;
    }

    // The pointer refers into `config`, so the configuration must outlive it; passing a temporary
    // would leave it dangling. Null means no group has that name.
    static const ombrix::GroupEntry* group(const ombrix::CoreConfig& config, const std::string& name) {
        for (const auto& entry : config.groups) {
            if (entry.name == name) return &entry;
        }
        return nullptr;
    }

    // Informational entries are proxies like the others in the profile and can be told apart just
    // by their wording, so a name containing one of these three phrases is left out.
    static std::vector<std::string> realNodes(const ombrix::CoreConfig& config) {
        std::vector<std::string> out;
        for (const auto& proxy : config.proxies) {
            if (proxy.name.find("剩余流量") == std::string::npos &&
                proxy.name.find("套餐到期") == std::string::npos &&
                proxy.name.find("距离下一次重置剩余") == std::string::npos) {
                out.push_back(proxy.name);
            }
        }
        return out;
    }

    // A blocking connect to loopback, where a port without a listener refuses at once. The error
    // code overload turns that refusal into false instead of an exception.
    static bool connects(int port) {
        namespace asio = boost::asio;
        asio::io_context io;
        asio::ip::tcp::socket socket(io);
        boost::system::error_code ec;
        socket.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
        return !ec;
    }

    // Must stay declared before `base`: members are built in declaration order, and `base` is
    // initialised from the announced backend address.
    StandinProcess standin;
    std::string base;
    QTemporaryDir dir;
};

TEST_F(SubscriptionTest, TheValidPlansSubscriptionIsAProfileTheCoreTakes) {
    const Json info = userInfo(signIn("valid@brisel.test", "Valid-2026!"));
    const Fetched fetched = fetch(info);

    // subscription-userinfo from the plan; the profile's name for a label.
    const std::regex usage(R"(upload=(\d+); download=(\d+); total=(\d+); expire=(\d+))");
    std::smatch match;
    const std::string header = fetched.reply.header("subscription-userinfo");
    // The whole header has to match, not a part of it. `match` points into `header`, which is why
    // the header is kept in a named string.
    ASSERT_TRUE(std::regex_match(header, match, usage)) << header;
    EXPECT_EQ(std::stoll(match[1]), info.at("u").get<long long>());
    EXPECT_EQ(std::stoll(match[2]), info.at("d").get<long long>());
    EXPECT_EQ(std::stoll(match[3]), info.at("traffic").at("total").get<long long>());
    // The plan must run for more than 29 days from now: 29 * 86400 = 2505600 seconds.
    EXPECT_GT(std::stoll(match[4]), std::time(nullptr) + 29 * 86400);
    EXPECT_EQ(fetched.reply.header("content-disposition"), "attachment; filename*=UTF-8''BriselVPN");

    // The user's group holds the automatic groups, the nodes, the
    // informational entries and DIRECT.
    const auto* main = group(fetched.config, info.at("defaultProxy"));
    // Stops the test here, because the lines below dereference the pointer.
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->type, "Selector");
    EXPECT_EQ(main->members.front(), "自动选择");
    EXPECT_EQ(main->members.back(), "DIRECT");
    ASSERT_NE(group(fetched.config, "自动选择"), nullptr);
    EXPECT_EQ(group(fetched.config, "自动选择")->type, "URLTest");
    EXPECT_EQ(group(fetched.config, "故障转移")->type, "Fallback");
    // Joined into one text so that an entry can be looked up by its beginning; two of the phrases
    // below stop at the colon, and what follows it depends on the time left.
    const std::string members = [&] {
        std::string all;
        for (const auto& m : main->members) all += m + "|";
        return all;
    }();
    for (const char* entry : {"剩余流量：87.5GB", "距离下一次重置剩余：", "套餐到期："}) {
        EXPECT_NE(members.find(entry), std::string::npos) << entry << " in " << members;
    }

    // Level 2 reaches the nodes of levels 0 to 2, named with their country
    // first (and one only in Latin letters); some listen, some are closed.
    const auto nodes = realNodes(fetched.config);
    // The same 14 nodes are split below into 10 that listen and 4 that are closed.
    EXPECT_EQ(nodes.size(), 14u);
    for (const char* prefix : {"香港", "日本", "新加", "台湾", "美国", "韩国", "英国", "回国", "中国"}) {
        EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [&](const std::string& n) {
            return n.rfind(prefix, 0) == 0;
        })) << prefix;
    }
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), "US-Seattle 01"), nodes.end());
    int open = 0;
    int closed = 0;
    for (const auto& proxy : fetched.config.proxies) {
        EXPECT_EQ(proxy.server, "127.0.0.1") << proxy.name;
        // Whatever realNodes left out is an informational entry, and nothing may listen on its
        // port.
        if (std::find(nodes.begin(), nodes.end(), proxy.name) == nodes.end()) {
            EXPECT_FALSE(connects(proxy.port)) << proxy.name;
            continue;
        }
        // A node counts as open when its port in the profile equals the announced one and accepts
        // a connection. A wrong port would therefore lower the open count, and a name absent from
        // the announcement throws.
        const bool listening =
            standin.announce.at("nodes").at(proxy.name) == proxy.port && connects(proxy.port);
        (listening ? open : closed) += 1;
    }
    EXPECT_EQ(open, 10);
    EXPECT_EQ(closed, 4);
}

TEST_F(SubscriptionTest, PlansWithoutServiceGetOnlyTheInformationalEntries) {
    struct Case {
        std::string who;
        std::string password;
        std::size_t nodes;
        const char* entry;
    };
    // The first two accounts get no node at all. The third is the device account, whose empty
    // password sends signIn down the device route, and it keeps 8 nodes beside its informational
    // entry.
    for (const Case& c : {Case{"expired@brisel.test", "Expired-2026!", 0, "套餐到期：已过期"},
                          Case{"drained@brisel.test", "Drained-2026!", 0, "剩余流量：0GB"},
                          Case{"standin-device-0001", "", 8, "剩余流量：8.8GB"}}) {
        SCOPED_TRACE(c.who);
        const Fetched fetched = fetch(userInfo(signIn(c.who, c.password)));
        EXPECT_EQ(realNodes(fetched.config).size(), c.nodes);
        EXPECT_NE(fetched.reply.body.find(c.entry), std::string::npos) << fetched.reply.body;
    }

    // One node alone while the placeholder fault is on; none once the
    // plans' clock has passed the plan's end.
    const Json info = userInfo(signIn("valid@brisel.test", "Valid-2026!"));
    // `info` was read before the fault is switched on and is reused below, so the same
    // subscription address is downloaded under different server states.
    control(standin, {{"subscription", "placeholder"}});
    EXPECT_EQ(realNodes(fetch(info).config).size(), 1u);
    // Switching back to "ok" matters, or the placeholder could still stand in for the result of
    // the clock. The clock moves 31 * 86400 = 2678400 seconds, which is past the end of this plan.
    control(standin, {{"subscription", "ok"}, {"clock", {{"advanceSeconds", 31 * 86400}}}});
    EXPECT_TRUE(realNodes(fetch(info).config).empty());
    EXPECT_EQ(httpGet(base + "/api/v1/client/subscribe?token=nope").status, 404u);
}

}  // namespace
