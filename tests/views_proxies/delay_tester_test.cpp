/*
 * Runs the delay tester against a fake core that answers each call a moment later, and checks
 * batching, failure handling and the choice of proxy and address. FakeCore::ports() supplies the
 * tester's callbacks and records in the same object what passes through them. run() drives a task
 * to its end on the event loop, and the tests then read those records. The fake must outlive the
 * tester, because the callbacks keep a pointer to it.
 */
#include "app/views/proxies/delay_tester.h"

#include "app/core/core_rpc_records.h"
#include "tests/support/test_util.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

namespace brisel {
namespace {

Proxy proxy(std::string name, std::string type = "Vmess") {
    return Proxy{std::move(name), std::move(type), {}};
}

// Answers every delay call after a turn of the event loop, counting the
// calls in flight; names listed in `failing` throw.
struct FakeCore {
    int inFlight = 0;
    int maxInFlight = 0;
    int calls = 0;
    std::vector<int> startedWhileIdle;           // calls started with nothing in flight
    std::map<std::string, std::string> failing;  // name -> code
    std::vector<Delay> written;
    int sortRaises = 0;
    std::vector<std::pair<QString, bool>> lines;

    DelayTesterPorts ports(std::vector<Group> groups = {}, SelectedMap selections = {}) {
        DelayTesterPorts p;
        p.groups = [groups] { return groups; };
        p.selections = [selections] { return selections; };
        p.realTestUrl = [](const std::optional<std::string>& given) {
            return given && !given->empty() ? *given : std::string("https://fallback.test/204");
        };
        p.getDelay = [this](std::string url, std::string name) -> QCoro::Task<Delay> {
            // Notes how many calls came before this one whenever nothing is in flight, which is
            // the moment a new batch begins.
            if (inFlight == 0) startedWhileIdle.push_back(calls);
            ++calls;
            ++inFlight;
            maxInFlight = std::max(maxInFlight, inFlight);
            QTimer timer;
            // The timer makes every call suspend. Without it each would finish before the next
            // began, and maxInFlight could not rise above 1.
            timer.setSingleShot(true);
            timer.start(1);
            co_await timer;
            // Lowered before the throw, so a failing call also counts as ended.
            --inFlight;
            if (auto code = failing.find(name); code != failing.end()) {
                throw CoreMethodException(code->second, "no answer");
            }
            co_return Delay{name, url, 42};
        };
        p.setDelay = [this](const Delay& delay) { written.push_back(delay); };
        p.addSortNum = [this] { ++sortRaises; };
        p.log = [this](const QString& line, bool warning) { lines.emplace_back(line, warning); };
        return p;
    }
};

void run(QCoro::Task<void> task) {
    bool done = false;
    // The task and the flag are parameters, not captures: parameters are kept in the coroutine's
    // frame, while the temporary lambda and its captures are gone after this statement.
    [](QCoro::Task<void> t, bool* flag) -> QCoro::Task<void> {
        co_await t;
        *flag = true;
    }(std::move(task), &done);
    ASSERT_TRUE(test::waitFor([&] { return done; }));
}

TEST(DelayTester, GroupRunsInBatchesOfFiftyThenRaisesTheSortCounterOnce) {
    FakeCore core;
    std::vector<Proxy> proxies;
    for (int i = 0; i < 120; ++i) proxies.push_back(proxy("p" + std::to_string(i)));
    DelayTester tester(core.ports());
    // 120 proxies make batches of 50, 50 and 20.
    run(tester.delayTest(proxies, std::nullopt));
    EXPECT_EQ(core.calls, 120);
    EXPECT_EQ(core.maxInFlight, 50);
    // Each batch starts only once the one before has ended: 0, 50, 100.
    EXPECT_EQ(core.startedWhileIdle, (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(core.sortRaises, 1);
    // A spinner (0) before each result.
    ASSERT_EQ(core.written.size(), 240u);
    EXPECT_EQ(core.written.front().value, std::optional<std::int64_t>(0));
    EXPECT_EQ(core.written.back().value, std::optional<std::int64_t>(42));
    EXPECT_EQ(core.written.back().url, "https://fallback.test/204");
}

TEST(DelayTester, EmptyGroupStillRaisesTheSortCounter) {
    FakeCore core;
    DelayTester tester(core.ports());
    run(tester.delayTest({}, std::nullopt));
    EXPECT_EQ(core.calls, 0);
    EXPECT_EQ(core.sortRaises, 1);
}

TEST(DelayTester, FailuresWriteMinusOneAndLogByKind) {
    FakeCore core;
    core.failing = {{"gone", "transport_disconnected"}, {"bad", "core_error"}};
    DelayTester tester(core.ports());
    run(tester.delayTest({proxy("gone"), proxy("bad"), proxy("fine")}, std::string("https://group.test/")));
    std::map<std::string, std::int64_t> last;
    // Later writes replace earlier ones, so the result wins over the spinner's 0. A missing value
    // would show as -99, which cannot be mistaken for the -1 of a failure.
    for (const Delay& d : core.written) last[d.name] = d.value.value_or(-99);
    EXPECT_EQ(last["gone"], -1);
    EXPECT_EQ(last["bad"], -1);
    EXPECT_EQ(last["fine"], 42);
    ASSERT_EQ(core.lines.size(), 2u);
    for (const auto& [line, warning] : core.lines) {
        EXPECT_TRUE(line.startsWith("Delay test failed for ")) << line.toStdString();
        // Only the core's own error is a warning; the lost connection of "gone" is logged without
        // one.
        EXPECT_EQ(warning, line.contains("bad")) << line.toStdString();
    }
}

TEST(DelayTester, NestedGroupTestsItsEndProxyUnderTheGroupsUrl) {
    Group inner;
    inner.name = "Auto";
    inner.type = GroupType::URLTest;
    inner.testUrl = "https://inner.test/204";
    inner.all = {proxy("a"), proxy("b")};
    inner.now = "b";
    Group outer;
    outer.name = "Proxy";
    outer.all = {proxy("Auto", "URLTest"), proxy("a")};
    outer.now = "Auto";
    Group empty;
    empty.name = "Empty";
    empty.type = GroupType::Selector;
    FakeCore core;
    SelectedMap selections;
    selections.set("Proxy", std::string("Auto"));
    DelayTester tester(core.ports({outer, inner, empty}, selections));
    run(tester.proxyDelayTest(proxy("Auto", "URLTest"), std::nullopt));
    ASSERT_EQ(core.written.size(), 2u);
    // "Auto" is itself a group whose current choice is "b", so "b" is tested under the inner
    // group's address. Entry 0 is the spinner, entry 1 the result.
    EXPECT_EQ(core.written[1].name, "b");
    EXPECT_EQ(core.written[1].url, "https://inner.test/204");
    // Nothing to resolve: no test.
    run(tester.proxyDelayTest(proxy(""), std::nullopt));
    // Still the one call from the test before: an empty name reaches no proxy.
    EXPECT_EQ(core.calls, 1);
}

}  // namespace
}  // namespace brisel
