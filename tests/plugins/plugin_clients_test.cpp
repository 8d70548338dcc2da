/*
 * Checks the client ends of the proxy and window channels without touching the desktop. A client
 * call travels through PluginChannels to the handler registered under the channel's name, here
 * mostly a recorder that stores the call and returns a fixed answer. In the other direction
 * callClient delivers a native call to WindowExtManager, which passes it on to its listeners. The
 * last test puts the real WindowExtPlugin on the channel and drives it with process signals.
 */
#include "app/plugins/plugin_clients.h"

#include "plugins/window_ext/window_ext.h"
#include "tests/common/task_util.h"

#include <gtest/gtest.h>

#include <csignal>

namespace brisel {
namespace {

struct Recorded {
    QString method;
    QVariantMap arguments;
};

// A native half that records its calls and answers with `answer`.
PluginChannels::Handler recorder(std::vector<Recorded>& calls, QVariant answer) {
    // The vector is captured by reference and must outlive the handler, while the answer is
    // copied. The captures live in the lambda object and not in the coroutine's frame, so the
    // handler must also stay alive until its task has finished.
    return [&calls, answer](const QString& method, const QVariantMap& arguments) -> QCoro::Task<QVariant> {
        calls.push_back({method, arguments});
        co_return answer;
    };
}

// Ports outside 1 to 65535 are refused before the channel is used, which is why calls is still
// empty after 0 and 65536.
TEST(ProxyPluginTest, PortRangeAndMissingAnswers) {
    PluginChannels channels;
    std::vector<Recorded> calls;
    channels.setNativeHandler(QStringLiteral("proxy"), recorder(calls, true));
    ProxyPlugin proxy(channels);
    EXPECT_FALSE(test::runTask(proxy.startProxy(0, {})));
    EXPECT_FALSE(test::runTask(proxy.startProxy(65536, {})));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(test::runTask(proxy.startProxy(65535, {QStringLiteral("localhost")})));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method, QStringLiteral("StartProxy"));
    EXPECT_EQ(calls[0].arguments.value(QStringLiteral("port")).toInt(), 65535);
    EXPECT_EQ(calls[0].arguments.value(QStringLiteral("bypassDomain")).toStringList(),
              QStringList{QStringLiteral("localhost")});

    // An invalid QVariant stands for a native half that gives no answer; the client must read it
    // as false and not as success.
    std::vector<Recorded> silent;
    channels.setNativeHandler(QStringLiteral("proxy"), recorder(silent, QVariant()));
    EXPECT_FALSE(test::runTask(proxy.startProxy(7890, {})));
    EXPECT_FALSE(test::runTask(proxy.stopProxy()));

    // With no handler registered at all the call throws, unlike the empty answer above, which only
    // gives false.
    PluginChannels empty;
    ProxyPlugin unserved(empty);
    EXPECT_THROW(test::runTask(unserved.stopProxy()), PluginChannelError);
}

// The listeners of one test share a single vector, so its contents show both who was told and in
// which order.
struct OrderListener : WindowExtListener {
    OrderListener(std::vector<int>& order, int id) : order(order), id(id) {}
    void onShouldTerminate() override { order.push_back(id); }
    std::vector<int>& order;
    int id;
};

TEST(WindowExtTest, CornerPreferenceAndCallsFromTheNativeSide) {
    PluginChannels channels;
    std::vector<Recorded> calls;
    channels.setNativeHandler(QStringLiteral("window_ext"), recorder(calls, QVariant()));
    WindowExtManager manager(channels);
    test::runTask(manager.setWindowCornerPreference(false));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].arguments, (QVariantMap{{QStringLiteral("round"), false}}));

    std::vector<int> order;
    OrderListener first(order, 1);
    OrderListener second(order, 2);
    manager.addListener(&first);
    manager.addListener(&second);
    // Another method on the same channel must not be taken for a request to terminate.
    test::runTask(channels.callClient(QStringLiteral("window_ext"), QStringLiteral("taskbarCreated")));
    EXPECT_TRUE(order.empty());
    test::runTask(channels.callClient(QStringLiteral("window_ext"), QStringLiteral("shouldTerminate")));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // order is not cleared in between, so the last call adds only the 2 of the listener that
    // remains.
    manager.removeListener(&first);
    test::runTask(channels.callClient(QStringLiteral("window_ext"), QStringLiteral("shouldTerminate")));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 2}));
}

// The default action of these three signals ends the process, so the plugin must exist before the
// first raise. The wait allows for listeners being told after raise has returned. Going through
// three signals in one process also shows that the plugin keeps working after the first.
TEST(WindowExtTest, TerminationSignalsReachTheListenersInOrder) {
    PluginChannels channels;
    WindowExtManager manager(channels);
    WindowExtPlugin plugin(channels);
    std::vector<int> order;
    OrderListener first(order, 1);
    OrderListener second(order, 2);
    manager.addListener(&first);
    manager.addListener(&second);
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        order.clear();
        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(test::waitFor([&] { return order.size() == 2; })) << signal;
        EXPECT_EQ(order, (std::vector<int>{1, 2}));
    }
}

}  // namespace
}  // namespace brisel
