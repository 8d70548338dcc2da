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

    void TearDown() override {
        // Lookups left running end by their own limits before the test does.
        EXPECT_TRUE(
            test::waitFor([&] { return helper.runningExchanges() == 0 && impatient.runningExchanges() == 0; },
                          std::chrono::seconds(20)));
    }

    // Asks the first resolver alone, so the modes of the other three have no effect on the result.
    std::optional<QStringList> askFirst(bool silent = false) {
        return test::runTask((silent ? impatient : helper).queryAndParse(dnsConfig().resolvers.at(0)));
    }
    Json queries(std::size_t resolver) {
        return test::control(standin(), Json::object()).at("dnsQueries").at(resolver);
    }
};

// Two rows look alike but differ: a datagram from a foreign sender is skipped and the real answer
// still arrives, while a wrong id from the resolver itself ends the lookup.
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
        // Only full silence needs the short limits, 600 ms in all instead of 8 seconds. The mode
        // becomes a std::string because comparing two char pointers would compare addresses.
        const auto urls = askFirst(std::string(c.mode) == "silent");
        EXPECT_EQ(urls.has_value(), c.answered) << c.mode;
        if (urls) {
            // Never the forged answer of another sender.
            EXPECT_EQ(*urls, document) << c.mode;
        }
    }
}

TEST_F(DnsStandinTest, TruncationGoesOverTcpWithTheSameQuery) {
    // The stand-in counts every query of its run: compare before and after.
    faults({{"dns", {"truncate", "ok", "ok", "ok"}}});
    Json before = queries(0);
    EXPECT_TRUE(askFirst());
    Json after = queries(0);
    // One query over each transport: the truncated UDP answer is followed by a single TCP query,
    // with no second try over UDP.
    EXPECT_EQ(after.value("udp", 0) - before.value("udp", 0), 1);
    EXPECT_EQ(after.value("tcp", 0) - before.value("tcp", 0), 1);

    // A stray answer with another id ends that resolver's lookup: no TCP.
    faults({{"reset", true}, {"dns", {"wrong-id", "ok", "ok", "ok"}}});
    before = queries(0);
    EXPECT_FALSE(askFirst());
    after = queries(0);
    EXPECT_EQ(after.value("udp", 0) - before.value("udp", 0), 1);
    EXPECT_EQ(after.value("tcp", 0) - before.value("tcp", 0), 0);
}

TEST_F(DnsStandinTest, AForeignSendersDatagramIsIgnored) {
    faults({{"dns", {"foreign-sender", "foreign-sender", "foreign-sender", "foreign-sender"}}});
    const int forgedBefore = queries(0).value("forged", 0);
    const auto urls = test::runTask(helper.fetchBaseUrls());
    ASSERT_TRUE(urls);
    EXPECT_FALSE(urls->join(QLatin1Char(' ')).contains(QStringLiteral("foreign-sender")));
    // At least one, not four: the race may end before every resolver has sent its forged datagram.
    // Without this check the test could pass with no forgery sent.
    EXPECT_GE(queries(0).value("forged", 0) - forgedBefore, 1);
}

TEST_F(DnsStandinTest, FirstUsableResolverWins) {
    faults({{"dns", {"silent", "name-error", "wrong-id", "split"}}});
    // Only the fourth resolver gives a usable answer. The first three fail by silence, by an error
    // and by a wrong id, and none of these may end the race.
    DnsTxtHelper patient(dnsConfig(), {1s, 1s, 1s, 8s});
    const auto urls = test::runTask(patient.fetchBaseUrls());
    ASSERT_TRUE(urls);
    EXPECT_EQ(*urls, (QStringList{backend(), mirror()}));
    // This helper is local to the test, so TearDown does not wait for its silent exchange. It has
    // to finish here.
    EXPECT_TRUE(test::waitFor([&] { return patient.runningExchanges() == 0; }));

    faults({{"reset", true}, {"dns", {"silent", "silent", "silent", "silent"}}});
    EXPECT_EQ(test::runTask(impatient.fetchBaseUrls()), std::nullopt);
    EXPECT_TRUE(test::waitFor([&] { return impatient.runningExchanges() == 0; }));
}

}  // namespace
}  // namespace brisel
