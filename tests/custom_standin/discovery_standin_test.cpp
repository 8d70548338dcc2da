// Backend discovery against the stand-in's bootstrap lists, probes and
// resolvers with their faults.

#include "tests/common/task_util.h"
#include "tests/custom/custom_test_support.h"
#include "tests/custom_standin/custom_standin_support.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

// Runs DomainUtil through its whole search: the remembered URL, the bootstrap lists, DNS, and the
// probes that pick a backend. Each test sets faults for the stages it wants to break, builds a
// DomainUtil with discovery(), runs one stage or all of init(), and checks the chosen URL and the
// value kept in the preferences. Requests that lose a race keep running for a while, so a
// DomainUtil is normally replaced or dropped only once its count of running requests is zero.
class DiscoveryStandinTest : public test::StandinSuite {
  protected:
    test::AccountStore store;
    std::unique_ptr<DomainUtil> util;

    // The pointer is null in the test that drops the discovery itself, and then there is nothing
    // to wait for.
    void TearDown() override {
        // The losers of the races end on their own before the test does.
        if (util) {
            EXPECT_TRUE(
                test::waitFor([&] { return util->runningRequests() == 0; }, std::chrono::seconds(20)));
        }
    }

    // Short limits that keep their order: a single list may take 1.5 seconds within a list race of
    // 2, and the probe race ends at 2.5 seconds, before the 3 seconds one probe may take.
    static DiscoveryTimings quick() {
        DiscoveryTimings timings;
        timings.listRace = 2s;
        timings.probeRace = 2500ms;
        timings.probeConnect = 3s;
        timings.probeReceive = 3s;
        timings.retryPause = 20ms;
        timings.dns = {1s, 1s, 1s, 3s};
        timings.listLimit = {64 * 1024, 1500ms};
        return timings;
    }
    // A fresh discovery; the one made before has ended its requests.
    DomainUtil& discovery() {
        if (util) {
            EXPECT_TRUE(
                test::waitFor([&] { return util->runningRequests() == 0; }, std::chrono::seconds(20)));
        }
        // Destroys the previous object, so references returned by earlier calls are dead from here
        // on.
        util = std::make_unique<DomainUtil>(discoveryConfig(), *store.preferences, quick());
        return *util;
    }
    std::optional<std::string> cached() {
        const auto value = store.preferences->get(DomainUtil::kCachedDomainKey);
        return value ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
    }
    // Gives the text of a DomainError, or a null string if init() succeeds. Any other exception
    // passes through and fails the test. The parameter hides the member of the same name.
    QString failureOf(DomainUtil& util) {
        try {
            test::runTask(util.init());
        } catch (const DomainError& error) {
            return error.describe();
        }
        return {};
    }
    // Builds one entry per resolver: all("silent", 4) is an array of four "silent" strings.
    static Json all(const char* mode, std::size_t count) {
        return Json(std::vector<std::string>(count, mode));
    }
};

TEST_F(DiscoveryStandinTest, ARememberedBackendThatAnswersIsUsedAsItIs) {
    // The mirror is remembered, not the main backend, so finding the mirror below shows that the
    // remembered value was used.
    store.preferences->set(DomainUtil::kCachedDomainKey, mirror().toStdString());
    // No list and no resolver answers: only the remembered URL can serve.
    faults({{"lists", "dead"}, {"dns", all("silent", 4)}});
    auto& util = discovery();
    test::runTask(util.init());
    EXPECT_EQ(util.baseUrl(), mirror());
    ASSERT_TRUE(util.publicInfo());
    EXPECT_EQ(cached(), mirror().toStdString());
}

TEST_F(DiscoveryStandinTest, ProbesAndTheirFaults) {
    auto& util = discovery();
    // The first mode applies to the backend and the second to the mirror. A 204 is a success
    // status, but it carries no public information, so the candidate is refused.
    faults({{"probe", {"status-204", "ok"}}});
    EXPECT_FALSE(test::runTask(util.probeDomain(backend())));
    faults({{"reset", true}, {"probe", {"redirect", "redirect"}}});
    const auto redirected = test::runTask(util.probeDomain(backend()));
    ASSERT_TRUE(redirected);
    // The candidate as listed, not where the redirect led.
    EXPECT_EQ(redirected->url, backend());
    faults({{"reset", true}, {"probe", {"bad-email-verify", "not-json"}}});
    EXPECT_FALSE(test::runTask(util.probeDomain(backend())));
    EXPECT_FALSE(test::runTask(util.probeDomain(mirror())));
}

TEST_F(DiscoveryStandinTest, TheFirstProbeToAnswerWins) {
    auto& util = discovery();
    // The backend answers 600 ms late, so the mirror wins although it is listed second. The next
    // race swaps the modes to show that position in the list does not decide.
    faults({{"probe", {"slow", "ok"}}, {"probeDelayMs", 600}});
    EXPECT_EQ(test::runTask(util.raceDomains({backend(), mirror()}))->url, mirror());
    faults({{"reset", true}, {"probe", {"ok", "slow"}}, {"probeDelayMs", 600}});
    EXPECT_EQ(test::runTask(util.raceDomains({backend(), mirror()}))->url, backend());
}

TEST_F(DiscoveryStandinTest, ALoserStillWaitingEndsWithTheDiscovery) {
    auto& util = discovery();
    faults({{"probe", "silent"}});
    auto probing = util.probeDomain(backend());
    // Waits until the request is really under way. Otherwise the discovery could go before there
    // was anything to cancel.
    ASSERT_TRUE(test::waitFor([&] { return util.runningRequests() == 1; }, std::chrono::seconds(20)));
    ASSERT_FALSE(probing.isReady());
    // Ends as cancelled while the discovery goes, not on some later turn of
    // the loop that may never come.
    this->util.reset();
    // Checked without running the event loop in between. The local reference `util` is dangling by
    // now and must not be used.
    ASSERT_TRUE(probing.isReady());
    EXPECT_EQ(test::runTask(std::move(probing)), std::nullopt);
}

TEST_F(DiscoveryStandinTest, BootstrapListForms) {
    auto& util = discovery();
    const QString first =
        QString::fromStdString(standin().announce.at("bootstrapLists").at(0).get<std::string>());
    // No value means that the list could not be used. Two rows keep only the backend, because an
    // entry whose scheme is not accepted is dropped without losing the rest of its list.
    const std::pair<const char*, std::optional<QStringList>> table[] = {
        {"ok", QStringList{backend(), mirror()}},
        {"mixed-schemes", QStringList{backend()}},
        {"insecure", QStringList{backend()}},
        {"empty", std::nullopt},
        {"text", std::nullopt},
        {"not-json", std::nullopt},
        {"status-500", std::nullopt},
        {"dead", std::nullopt},
        // Hostile lists end at the size cap, at the deadline, or as soon as
        // the refusal is plain.
        {"endless", std::nullopt},
        {"trickle", std::nullopt},
        {"endless-500", std::nullopt},
    };
    for (const auto& [mode, urls] : table) {
        faults({{"reset", true}, {"lists", mode}});
        EXPECT_EQ(test::runTask(util.fetchFromEntrance(first)), urls) << mode;
    }
}

TEST_F(DiscoveryStandinTest, DnsServesWhenNoListAnswers) {
    // The lists accept the request but never answer, so the list race has to run out before DNS is
    // asked.
    faults({{"lists", "silent"}});
    auto& util = discovery();
    EXPECT_EQ(test::runTask(util.fetchDomainList()), (QStringList{backend(), mirror()}));
    test::runTask(util.init());
    // Both candidates are healthy and either may win the race, so the test only asks for some URL
    // and for the same one in the cache.
    EXPECT_FALSE(util.baseUrl().isEmpty());
    EXPECT_EQ(cached(), util.baseUrl().toStdString());
}

TEST_F(DiscoveryStandinTest, NoEntranceAndNoCandidate) {
    faults({{"lists", "dead"}, {"dns", all("name-error", 4)}});
    {
        auto& util = discovery();
        // The search fails before any probe, because there is no candidate. This message differs
        // from the one for candidates that all fail.
        EXPECT_EQ(failureOf(util), QStringLiteral("Exception: 域名解析失败：所有入口均不可用"));
        EXPECT_TRUE(util.baseUrl().isEmpty());
    }
    // Candidates found, none answering: the remembered value stays.
    store.preferences->set(DomainUtil::kCachedDomainKey, "http://127.0.0.1:1");
    // The reset brings the lists back, so candidates are found this time. The backend never
    // answers its probe and the mirror answers without content, so both drop out.
    faults({{"reset", true}, {"probe", {"silent", "status-204"}}});
    auto& util = discovery();
    EXPECT_EQ(failureOf(util), QStringLiteral("Exception: 域名解析失败：所有候选域名均不可用"));
    // A failed search must not overwrite or clear the remembered URL, so a later start can still
    // try it.
    EXPECT_EQ(cached(), "http://127.0.0.1:1");
    EXPECT_FALSE(util.publicInfo());
}

}  // namespace
}  // namespace brisel
