// End to end: with the real stand-in core's mixed listener running and the
// context marked running, downloads leave through the core unless they go
// to 127.0.0.1.

#include "app/common/service_slot.h"
#include "app/net/http_client.h"
#include "app/net/network_context.h"
#include "app/net/request.h"
#include "net_standin/http_server.h"
#include "tests/core_standin/core_harness.h"
#include "tests/core_standin/loopback_servers.h"
#include "tests/net/net_test_support.h"

#include <QFile>
#include <QTemporaryDir>

namespace brisel {
namespace {

using net_standin::HttpServer;
using net_standin::Reply;
using test::Json;
using test::runTask;

// Every connection the core has carried so far: open ones and finished ones.
std::vector<Json> coreConnections(test::CoreHarness& core) {
    // Snapshot and events are joined without removing duplicates, so a connection found in both is
    // listed twice. Callers therefore check only for at least one entry or for a count that has
    // not changed.
    std::vector<Json> out;
    const Json listing = core.call("getConnections");
    for (const Json& open : listing["connections"]) {
        out.push_back(open);
    }
    for (const Json& finished : core.eventsOf("request")) {
        out.push_back(finished);
    }
    return out;
}

// Counts listed connections by destination port, which the core reports as text, hence the
// conversion before comparing.
int carriedTo(test::CoreHarness& core, std::uint16_t port) {
    int n = 0;
    for (const Json& connection : coreConnections(core)) {
        n += connection["metadata"]["destinationPort"] == std::to_string(port) ? 1 : 0;
    }
    return n;
}

TEST(ProxyEndToEnd, DownloadsGoThroughTheMixedPortExceptLoopback) {
    QTemporaryDir home;
    test::CoreHarness core;
    ASSERT_TRUE(core.startCore());
    Json init = Json::object();
    init["home-dir"] = home.path().toStdString();
    init["version"] = 10;
    ASSERT_EQ(core.call("initTandrel", init, test::kCoreStartBudget), Json(true));
    const std::uint16_t mixedPort = test::unusedPort();
    {
        // The inner scope destroys the file object, which flushes and closes it, so the whole line
        // is on disk before setupConfig is called.
        QFile config(home.filePath("config.yaml"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QByteArray("mixed-port: ") + QByteArray::number(mixedPort) + "\n");
    }
    Json setup = Json::object();
    setup["selected-map"] = Json::object();
    setup["test-url"] = "http://127.0.0.1:9/generate_204";
    ASSERT_EQ(core.call("setupConfig", setup), Json(""));
    ASSERT_EQ(core.call("startListener"), Json(true));

    HttpServer server;
    server.route("GET", "*", [](const auto&) { return Reply::text(200, "proxies: []\n"); });
    const Installed<NetworkContextStore> context;
    const InstalledHttpOverrides overrides;
    // The same port went into config.yaml, so the client is pointed at the listener the core was
    // told to open.
    setNetworkContext({.running = true, .mixedPort = mixedPort});
    Request client;

    // Both URLs reach the same server; only the spelling of the host differs, and that decides the
    // route.
    const QString byName = QStringLiteral("http://localhost:%1/by-name").arg(server.port());
    EXPECT_EQ(runTask(client.getFileResponseForUrl(byName)).data, "proxies: []\n");
    // The core's report can lag behind the finished download, so the count is polled for up to
    // three seconds.
    EXPECT_TRUE(test::waitFor([&] { return carriedTo(core, server.port()) >= 1; }, std::chrono::seconds(3)))
        << Json(coreConnections(core)).dump();

    const int before = carriedTo(core, server.port());
    const QString direct = QStringLiteral("http://127.0.0.1:%1/direct").arg(server.port());
    EXPECT_EQ(runTask(client.getFileResponseForUrl(direct)).data, "proxies: []\n");
    EXPECT_EQ(server.requests().back().path, "/direct");
    // The body is the same by either route, so only the unchanged count shows that the core was
    // bypassed.
    EXPECT_EQ(carriedTo(core, server.port()), before);

    // Stopped: the named host goes direct too.
    setNetworkContext({.running = false, .mixedPort = mixedPort});
    // Same URL as the first download and the port is still set, so the running flag alone makes
    // the difference.
    EXPECT_EQ(runTask(client.getFileResponseForUrl(byName)).data, "proxies: []\n");
    EXPECT_EQ(carriedTo(core, server.port()), before);
}

}  // namespace
}  // namespace brisel
