// The DNS client against the stand-in's four resolvers and their faults.

#include "tests/common/task_util.h"
#include "tests/custom_standin/custom_standin_support.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

class DnsStandinTest : public test::StandinSuite {
  protected:
    DnsTxtHelper helper{dnsConfig(), {3s, 3s, 3s, 8s}};
    // For silence, which only the limits end.
    DnsTxtHelper impatient{dnsConfig(), {200ms, 200ms, 200ms, 600ms}};

    std::optional<QStringList> askFirst(bool silent = false) {
        return test::runTask((silent ? impatient : helper).queryAndParse(dnsConfig().resolvers.at(0)));
    }
    Json queries(std::size_t resolver) {
        return test::control(standin(), Json::object()).at("dnsQueries").at(resolver);
    }
};

TEST_F(DnsStandinTest, EveryFaultOfOneResolver) {
    const QStringList document{backend(), mirror()};
    struct Case {
        const char* mode;
        bool answered;
    };
    const Case cases[] = {
        {"ok", true},          {"truncate", true}, {"wrong-id", false}, {"foreign-sender", true},
        {"name-error", false}, {"cname", true},    {"split", true},     {"silent", false},
        {"udp-silent", true}};
    for (const Case& c : cases) {
        faults({{"reset", true}, {"dns", {c.mode, "ok", "ok", "ok"}}});
        const auto urls = askFirst(std::string(c.mode) == "silent");
        EXPECT_EQ(urls.has_value(), c.answered) << c.mode;
        if (urls) {
            // Never the forged answer of another sender.
            EXPECT_EQ(*urls, document) << c.mode;
        }
    }
}

TEST_F(DnsStandinTest, TruncationGoesOverTcpWithTheSameQuery) {
    faults({{"dns", {"truncate", "ok", "ok", "ok"}}});
    EXPECT_TRUE(askFirst());
    const Json seen = queries(0);
    EXPECT_EQ(seen.value("udp", 0), 1);
    EXPECT_EQ(seen.value("tcp", 0), 1);

    // A stray answer with another id ends that resolver's lookup: no TCP.
    faults({{"reset", true}, {"dns", {"wrong-id", "ok", "ok", "ok"}}});
    EXPECT_FALSE(askFirst());
    EXPECT_EQ(queries(0).value("tcp", 0), 0);
}

TEST_F(DnsStandinTest, AForeignSendersDatagramIsIgnored) {
    faults({{"dns", {"foreign-sender", "foreign-sender", "foreign-sender", "foreign-sender"}}});
    const auto urls = test::runTask(helper.fetchBaseUrls());
    ASSERT_TRUE(urls);
    EXPECT_FALSE(urls->join(QLatin1Char(' ')).contains(QStringLiteral("foreign-sender")));
    EXPECT_GE(queries(0).value("forged", 0), 1);
}

TEST_F(DnsStandinTest, FirstUsableResolverWins) {
    faults({{"dns", {"silent", "name-error", "wrong-id", "split"}}});
    const auto urls = test::runTask(helper.fetchBaseUrls());
    ASSERT_TRUE(urls);
    EXPECT_EQ(*urls, (QStringList{backend(), mirror()}));

    faults({{"reset", true}, {"dns", {"silent", "silent", "silent", "silent"}}});
    EXPECT_EQ(test::runTask(impatient.fetchBaseUrls()), std::nullopt);
    EXPECT_TRUE(test::waitFor([&] { return impatient.runningExchanges() == 0; }));
}

}  // namespace
}  // namespace brisel
