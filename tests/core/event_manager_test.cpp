// Reading the core's events and handing them to listeners in order.

#include "app/core/core_event_manager.h"
#include "tests/core/core_test_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::LogRecorder;

struct Recorder final : CoreEventListener {
    void onLog(const Log& log) override { seen.push_back("log " + log.payload); }
    void onDelay(const Delay& delay) override {
        seen.push_back("delay " + delay.name + " " + std::to_string(delay.value.value_or(-99)));
    }
    void onRequest(const TrackerInfo& request) override { seen.push_back("request " + request.id); }
    void onLoaded(const std::string& name) override { seen.push_back("loaded " + name); }
    void onCrash(const std::string& message) override { seen.push_back("crash " + message); }
    void onGeoUpdate(const std::string& type, bool updating, bool skipped,
                     const std::optional<std::string>& error) override {
        seen.push_back("geo " + type + " " + (updating ? "updating" : "done") + (skipped ? " skipped" : "") +
                       (error ? " error=" + *error : ""));
    }
    std::vector<std::string> seen;
};

void sendAll(CoreEventManager& manager, const char* json) {
    for (auto& event : coreEventsFromData(Json::parse(json))) {
        manager.sendEvent(std::move(event));
    }
}

TEST(CoreEvents, ReadsOneObjectOrAListSkippingNonObjects) {
    EXPECT_EQ(coreEventsFromData(Json::parse(R"({"type":"loaded","data":"p"})")).size(), 1u);
    EXPECT_EQ(
        coreEventsFromData(Json::parse(R"([{"type":"loaded"},{"type":"crash"},{"type":"log"},3])")).size(),
        3u);
    LogRecorder log;
    const auto events =
        coreEventsFromData(Json::parse(R"([{"type":"Loaded","data":"x"},{"type":"loaded","data":"y"}])"));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, Json("y"));
    EXPECT_EQ(log.matching("Unable to parse Core event: ", LogLevel::error).size(), 1u);
}

TEST(CoreEvents, DispatchesEachTypeAfterTheSendingStepInOrder) {
    CoreEventManager manager;
    Recorder listener;
    manager.addListener(&listener);
    LogRecorder log;
    sendAll(manager, R"([
        {"type":"log","data":{"LogLevel":"info","Payload":"hello"}},
        {"type":"delay","data":{"name":"P","url":"U","value":120.7}},
        {"type":"loaded","data":"provider-a"},
        {"type":"crash","data":{"not":"text"}},
        {"type":"crash","data":"core done"},
        {"type":"geoUpdate","data":{"type":"GEOIP","updating":true}},
        {"type":"geoUpdate","data":{"type":"GEOIP","updating":false,"skipped":true,"error":"offline"}},
        {"type":"geoUpdate","data":{"type":"GEOIP"}},
        {"type":"delay","data":{"url":"U"}}
    ])");
    EXPECT_TRUE(listener.seen.empty());  // nothing runs inside the sending step
    ASSERT_TRUE(test::waitFor([&] { return listener.seen.size() >= 6; }));
    EXPECT_EQ(listener.seen,
              (std::vector<std::string>{"log hello", "delay P 120", "loaded provider-a", "crash core done",
                                        "geo GEOIP updating", "geo GEOIP done skipped error=offline"}));
    const auto failures = log.matching("Unable to dispatch Core event ", LogLevel::error);
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].rfind("Unable to dispatch Core event crash: ", 0), 0u);
    EXPECT_EQ(failures[1].rfind("Unable to dispatch Core event geoUpdate: ", 0), 0u);
    EXPECT_EQ(failures[2].rfind("Unable to dispatch Core event delay: ", 0), 0u);
}

TEST(CoreEvents, EachRegistrationGetsTheEvent) {
    CoreEventManager manager;
    Recorder listener;
    manager.addListener(&listener);
    manager.addListener(&listener);
    sendAll(manager, R"({"type":"loaded","data":"a"})");
    ASSERT_TRUE(test::waitFor([&] { return listener.seen.size() == 2; }));
    manager.removeListener(&listener);
    sendAll(manager, R"({"type":"loaded","data":"b"})");
    ASSERT_TRUE(test::waitFor([&] { return listener.seen.size() == 3; }));
    EXPECT_EQ(listener.seen.back(), "loaded b");
    manager.removeListener(&listener);
    // A witness registered before the event sees it in the same dispatch; by
    // then the removed listener would have seen it too.
    Recorder witness;
    manager.addListener(&witness);
    sendAll(manager, R"({"type":"loaded","data":"c"})");
    ASSERT_TRUE(test::waitFor([&] { return !witness.seen.empty(); }));
    EXPECT_EQ(witness.seen, std::vector<std::string>{"loaded c"});
    EXPECT_EQ(listener.seen.size(), 3u);
    manager.removeListener(&witness);
}

}  // namespace
}  // namespace brisel
