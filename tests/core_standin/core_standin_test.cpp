/*
 * Drives a real OmbrixCore process over its pipe and checks what it answers, which events it sends
 * and how its proxy port treats real sockets. Most tests use a fixture that starts a new core with
 * an empty home folder; init() and then setup() bring it to a running configuration, and tests of
 * earlier states leave them out. Answers come back from harness.call(), while events arrive on
 * their own and are awaited with waitFor(). The back pressure test does without the harness and
 * speaks the pipe's framing itself, because it must decide when replies are read.
 */
#include "ipc_bridge/native/ipc_bridge_api.h"
#include "ipc_bridge/native/pipe_wire.h"
#include "tests/core_standin/core_harness.h"
#include "tests/core_standin/loopback_servers.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace brisel::test {
namespace {

const QString kAwkward = brisel::test::sourcePath("/tests/fixtures/profiles/awkward.yaml");
const QString kGeoAssets = brisel::test::programPath("/assets/data/");

// Replaces the whole content of the file. The data is flushed when `file` goes out of scope, so
// the core can read it as soon as this returns. A failed assertion leaves only this helper, not
// the calling test.
void writeFile(const QString& path, const std::string& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(text));
}

// Uses EXPECT because a fatal assertion needs a function that returns void; a file that does not
// open is reported and read as an empty text.
std::string readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll().toStdString();
}

// Gives every test its own core process and home folder. Members are destroyed in reverse order,
// so `harness` ends the core before `home` removes the folder it works in; keep them declared this
// way round.
class CoreStandinTest : public ::testing::Test {
  protected:
    // The core is only started here, not initialised, so that tests can look at it in that state
    // too.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(harness.startCore());
    }

    // Initialises the core in the temporary home folder.
    void init() {
        Json params = Json::object();
        params["home-dir"] = home.path().toStdString();
        params["version"] = 10;
        // A missing reply or an error object reaches this line as null, which differs from true,
        // so those fail here as well.
        ASSERT_EQ(harness.call("initTandrel", params, kCoreStartBudget), Json(true));
    }

    // Writes config.yaml and applies it.
    void setup(const std::string& yaml, const Json& selected = Json::object()) {
        writeFile(home.filePath("config.yaml"), yaml);
        Json params = Json::object();
        params["selected-map"] = selected;
        params["test-url"] = "http://127.0.0.1:9/generate_204";
        // An empty text means success; otherwise the result is the complaint itself.
        ASSERT_EQ(harness.call("setupConfig", params), Json(""));
    }

    // Takes a new snapshot on each call, so a selection changed just before is seen. An unknown
    // name gives null.
    Json group(const std::string& name) { return harness.call("getProxies")["proxies"][name]; }

    QTemporaryDir home;
    CoreHarness harness;
};

TEST_F(CoreStandinTest, ConnectsWithItsOwnProcessIdAndAnswersRequests) {
    // The left side is the id the bridge reports for the process at the other end of the pipe, the
    // right side the one QProcess started.
    EXPECT_EQ(harness.connectedPid, std::optional<quint32>(static_cast<quint32>(harness.core.processId())));

    auto reply = harness.request("getIsInit");
    ASSERT_TRUE(reply.has_value());
    // Comparing the raw text also fixes the key order. The id is "1" because this is the first
    // request of this harness, so no other request may be put before it.
    EXPECT_EQ(reply->dump(), R"({"id":"1","result":false})");
    init();
    EXPECT_EQ(harness.call("getIsInit"), Json(true));
    EXPECT_GT(harness.call("getMemory").get<long long>(), 0);

    // Methods outside the catalogue, and the client's own callback name, are
    // refused with an error object.
    for (const char* method : {"noSuchMethod", "message"}) {
        // request() is used instead of call(), which would turn the error object into a plain
        // null.
        auto refused = harness.request(method);
        ASSERT_TRUE(refused.has_value());
        ASSERT_TRUE(refused->contains("error")) << refused->dump();
        EXPECT_TRUE((*refused)["error"]["code"].is_string());
        EXPECT_TRUE((*refused)["error"]["message"].is_string());
        EXPECT_FALSE(refused->contains("result"));
    }
    // Arguments of the wrong shape are refused too, not guessed at.
    auto bad = harness.request("changeProxy", "Proxy");
    ASSERT_TRUE(bad.has_value());
    // changeProxy takes an object with "group-name" and "proxy-name"; here it gets a bare text.
    EXPECT_EQ((*bad)["error"]["code"], "invalid_arguments");
}

struct ValidationCase {
    const char* label;
    std::string yaml;
    std::string complaint;  // empty: valid; else the start of the complaint
};

const std::string kProxies = "proxies:\n  - {name: a, type: ss, server: 1.2.3.4, port: 443}\n";

// The cases that start with kProxies have a valid proxy "a", so the complaint can only be about
// what is appended. "name used twice" goes on with the same YAML list, so its indentation has to
// match that of kProxies. The nesting case opens 300 lists where 256 levels are allowed.
const std::vector<ValidationCase> kValidationCases = {
    ValidationCase{"empty file", "", ""},
    ValidationCase{"yaml syntax", "proxies: [a, b\n", "YAML error at line "},
    ValidationCase{"not a map", "- 1\n- 2\n", "the configuration must be a map"},
    ValidationCase{"nested too deeply", "x: " + std::string(300, '[') + std::string(300, ']') + "\n",
                   "YAML nests deeper than 256 levels"},
    ValidationCase{"proxy without server", "proxies:\n  - {name: a, type: ss, port: 1}\n",
                   "proxy \"a\": missing \"server\""},
    ValidationCase{"port out of range", "proxies:\n  - {name: a, type: ss, server: h, port: 70000}\n",
                   "proxy \"a\": \"port\" must be a port number"},
    ValidationCase{"name used twice", kProxies + "  - {name: a, type: ss, server: h, port: 1}\n",
                   "proxy \"a\": the name is used twice"},
    ValidationCase{"unknown group type",
                   kProxies + "proxy-groups:\n  - {name: G, type: round-robin, proxies: [a]}\n",
                   "proxy group \"G\": unknown type \"round-robin\""},
    ValidationCase{"unknown group member",
                   kProxies + "proxy-groups:\n  - {name: G, type: select, proxies: [b]}\n",
                   "proxy group \"G\": unknown member \"b\""},
    ValidationCase{"unknown rule target", kProxies + "rules:\n  - DOMAIN,example.com,nowhere\n",
                   "rule 1 \"DOMAIN,example.com,nowhere\": unknown target \"nowhere\""},
    ValidationCase{"unknown rule provider", kProxies + "rules:\n  - RULE-SET,ads,REJECT\n",
                   "rule 1 \"RULE-SET,ads,REJECT\": unknown rule provider \"ads\""},
    ValidationCase{"bad mixed port", "mixed-port: -1\n", "mixed-port: \"mixed-port\" must be a port number"},
    ValidationCase{
        "generated group with every key",
        kProxies +
            "proxy-groups:\n  - profileId: 1\n    id: 2\n    name: G\n    type: select\n    proxies: [a]\n"
            "    use: null\n    interval: null\n    url: null\n    hidden: null\n    icon: null\n"
            "rules:\n  - \"MATCH,G\"\n",
        ""}};

TEST_F(CoreStandinTest, ValidatesConfigurationsWithAComplaintOrNothing) {
    for (const auto& c : kValidationCases) {
        SCOPED_TRACE(c.label);
        const QString path = home.filePath("profile.yaml");
        writeFile(path, c.yaml);
        const Json answer = harness.call("validateConfig", path.toStdString());
        // Checked first because get<std::string>() throws on a value that is not a text.
        ASSERT_TRUE(answer.is_string()) << answer.dump();
        const std::string text = answer.get<std::string>();
        if (c.complaint.empty()) {
            EXPECT_EQ(text, "");
        } else {
            // rfind() with position 0 can only match at the very start, so this is a "starts with"
            // test. The rest of the complaint, such as the line number of a YAML error, is left
            // open.
            EXPECT_EQ(text.rfind(c.complaint, 0), 0u) << text;
        }
    }
}

TEST_F(CoreStandinTest, ValidatesTheAwkwardProfileAndComplainsAboutAMissingFile) {
    EXPECT_EQ(harness.call("validateConfig", kAwkward.toStdString()), Json(""));
    const std::string missing = home.filePath("nope.yaml").toStdString();
    // Here an unreadable file is an ordinary result holding a complaint, whereas getConfig answers
    // the same situation with an error object.
    EXPECT_EQ(harness.call("validateConfig", missing), Json("cannot read " + missing));
}

TEST_F(CoreStandinTest, ReadsTheAwkwardProfileAsJsonWithItsRulesUnderRule) {
    const Json config = harness.call("getConfig", kAwkward.toStdString());
    ASSERT_TRUE(config.is_object()) << config.dump();
    EXPECT_FALSE(config.contains("rules"));
    ASSERT_TRUE(config["rule"].is_array());
    // The commas inside the brackets belong to the rule, so a logical rule has to come through as
    // one undivided text.
    EXPECT_EQ(config["rule"][3], "AND,((DOMAIN,a.example.com),(NETWORK,UDP)),REJECT");
    EXPECT_EQ(config["rule"].size(), 12u);
    // Quoted scalars stay texts, plain ones take their type.
    const Json& proxies = config["proxies"];
    EXPECT_EQ(proxies[0]["name"], "🇭🇰 香港 01 | IPLC");
    EXPECT_EQ(proxies[1]["name"], "quote \" and back\\slash");
    EXPECT_EQ(proxies[1]["sni"], "true");
    EXPECT_EQ(proxies[2]["name"], " leading blank");
    EXPECT_EQ(proxies[3]["name"], "123");
    EXPECT_EQ(proxies[0]["port"], 443);
    EXPECT_EQ(config["allow-lan"], false);
    // A single port becomes a number, but a range such as 8080-8880 is no number and stays a text,
    // so the list holds both kinds.
    EXPECT_EQ(config["sniffer"]["sniff"]["HTTP"]["ports"], Json::parse(R"([80, "8080-8880"])"));
    EXPECT_EQ(config["proxy-providers"]["remote"]["url"], "https://sub.example.org/list?token=abc&flag=1");

    auto missing = harness.request("getConfig", home.filePath("nope.yaml").toStdString());
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ((*missing)["error"]["code"], "config_error");
}

TEST_F(CoreStandinTest, ServesTheGroupsOfTheAwkwardProfile) {
    // Before initialisation there is no home folder to read from.
    EXPECT_EQ(harness.call("setupConfig", Json::object()), Json("Core is not initialised"));
    init();
    // The first entry must take effect, as the "now" of Proxy shows below. The second names a
    // group the profile does not have, and setupConfig still has to succeed.
    setup(readFile(kAwkward), Json{{"Proxy", "123"}, {"Unknown", "x"}});

    const Json snapshot = harness.call("getProxies");
    // The order is part of the check: the built-in DIRECT and REJECT, then the proxies, then the
    // groups, and GLOBAL at the end. GLOBAL has 12 members, which is this list of 13 without
    // itself.
    const Json expectedAll =
        Json::array({"DIRECT", "REJECT", "🇭🇰 香港 01 | IPLC", "quote \" and back\\slash", " leading blank",
                     "123", "multi line", "Proxy", "Auto", "Fallback", "Balance", "Chain", "GLOBAL"});
    EXPECT_EQ(snapshot["all"], expectedAll);
    const Json& proxies = snapshot["proxies"];
    EXPECT_EQ(proxies["123"]["type"], "Socks5");
    EXPECT_EQ(proxies["🇭🇰 香港 01 | IPLC"]["type"], "Shadowsocks");

    struct GroupCase {
        const char* name;
        const char* type;
        std::size_t members;
        const char* now;
    };
    // Proxy shows the member given to setup(), and GLOBAL, which got none, stands at DIRECT. An
    // empty "now" is expected for the load balancing and relay groups and for Auto, which has no
    // members here.
    for (const auto& c :
         {GroupCase{"Proxy", "Selector", 6, "123"}, GroupCase{"Auto", "URLTest", 0, ""},
          GroupCase{"Fallback", "Fallback", 2, "Auto"}, GroupCase{"Balance", "LoadBalance", 2, ""},
          GroupCase{"Chain", "Relay", 2, ""}, GroupCase{"GLOBAL", "Selector", 12, "DIRECT"}}) {
        const Json& g = proxies[c.name];
        EXPECT_EQ(g["type"], c.type) << c.name;
        EXPECT_EQ(g["all"].size(), c.members) << c.name;
        EXPECT_EQ(g["now"], c.now) << c.name;
    }
    EXPECT_EQ(proxies["Fallback"]["testUrl"], "http://127.0.0.1:9/generate_204");

    // Selections change and stay; a member outside the group is refused.
    EXPECT_EQ(harness.call("changeProxy", Json{{"group-name", "Proxy"}, {"proxy-name", " leading blank"}}),
              Json(""));
    EXPECT_EQ(group("Proxy")["now"], " leading blank");
    // A refused selection is a text in the result, not an error object. The two refusals differ:
    // this one is about the member, the next about the type of the group.
    EXPECT_EQ(harness.call("changeProxy", Json{{"group-name", "Proxy"}, {"proxy-name", "nope"}}),
              Json("proxy nope is not in group Proxy"));
    EXPECT_EQ(harness.call("changeProxy", Json{{"group-name", "Balance"}, {"proxy-name", "123"}}),
              Json("group Balance does not take a selection"));
    EXPECT_EQ(group("Proxy")["now"], " leading blank");

    // Providers, and the loaded event of an update.
    const Json providers = harness.call("getExternalProviders");
    // Asserted because the lines below index the list up to 2; indexing a const Json past its end
    // is undefined.
    ASSERT_EQ(providers.size(), 3u);
    EXPECT_EQ(providers[0]["name"], "remote");
    EXPECT_EQ(providers[0]["type"], "Proxy");
    EXPECT_EQ(providers[0]["vehicle-type"], "HTTP");
    EXPECT_EQ(providers[1]["path"], "./local.yaml");
    EXPECT_EQ(providers[2]["type"], "Rule");
    EXPECT_EQ(harness.call("getExternalProvider", "ads")["name"], "ads");
    EXPECT_TRUE(harness.call("getExternalProvider", "nope").is_null());
    // Forgets what arrived during setup, so that the check for "loaded" further down sees only the
    // updates made from here on.
    harness.events.clear();
    // Only 127.0.0.1 is fetched from; a file provider is read again.
    EXPECT_NE(harness.call("updateExternalProvider", "remote").get<std::string>().find("127.0.0.1"),
              std::string::npos);
    // The provider's path is "./local.yaml", which the core resolves against the home folder. The
    // file holds one proxy, hence the count of 1 after the update.
    writeFile(home.filePath("local.yaml"),
              "proxies:\n  - {name: x, type: socks5, server: 127.0.0.1, port: 1}\n");
    EXPECT_EQ(harness.call("updateExternalProvider", "local"), Json(""));
    EXPECT_EQ(harness.call("getExternalProvider", "local")["count"], 1);
    EXPECT_EQ(harness.call("updateExternalProvider", "nope"), Json("provider nope not found"));
    ASSERT_TRUE(waitFor([&] { return !harness.eventsOf("loaded").empty(); }));
    // The whole list is compared, so the refused updates of "remote" and "nope" must not have
    // reported a load before this one.
    EXPECT_EQ(harness.eventsOf("loaded"), std::vector<Json>{Json("local")});

    // A failed setup leaves the running configuration as it was.
    writeFile(home.filePath("config.yaml"), "proxies: 7\n");
    // Calls the core directly, as setup() would assert that the configuration is accepted.
    EXPECT_EQ(harness.call("setupConfig", Json::object()), Json("\"proxies\" must be a list"));
    EXPECT_EQ(group("Proxy")["now"], " leading blank");
}

TEST_F(CoreStandinTest, TestsDelaysWithATcpConnect) {
    // The handler does nothing, since a delay needs only the connection and no data.
    LoopbackServer open([](int) {});
    const std::uint16_t closed = unusedPort();
    init();
    // "down" stands first in the group and "up" is selected, so a positive delay for G can only
    // come from following the selection and not from taking the first member.
    setup(
        "proxies:\n"
        "  - {name: up, type: socks5, server: 127.0.0.1, port: " +
            std::to_string(open.port()) +
            "}\n"
            "  - {name: down, type: socks5, server: 127.0.0.1, port: " +
            std::to_string(closed) +
            "}\n"
            "proxy-groups:\n"
            "  - {name: G, type: select, proxies: [down, up]}\n",
        Json{{"G", "up"}});

    // Names under .invalid never resolve, so a positive value cannot come from fetching the test
    // address; it is only handed back in the answer.
    const auto delay = [&](const std::string& name) {
        Json params = Json::object();
        params["proxy-name"] = name;
        params["timeout"] = 5000;
        params["test-url"] = "http://example.invalid/";
        return harness.call("asyncTestDelay", params);
    };
    const Json up = delay("up");
    EXPECT_EQ(up["name"], "up");
    EXPECT_EQ(up["url"], "http://example.invalid/");
    EXPECT_GT(up["value"].get<int>(), 0);
    EXPECT_EQ(delay("down")["value"], -1);
    EXPECT_EQ(delay("nobody")["value"], -1);
    EXPECT_EQ(delay("REJECT")["value"], -1);
    // A group is measured through the member it has selected.
    EXPECT_GT(delay("G")["value"].get<int>(), 0);
    // One event for each of the five calls above: up, down, nobody, REJECT and G. They come in
    // that order, which makes index 1 the one for "down".
    ASSERT_TRUE(waitFor([&] { return harness.eventsOf("delay").size() >= 5; }));
    // Objects of ordered_json are equal only if their keys are in the same order too, so the
    // expected keys must stand as the core writes them. The same holds for the other whole objects
    // compared in these tests.
    EXPECT_EQ(harness.eventsOf("delay")[1],
              Json({{"name", "down"}, {"url", "http://example.invalid/"}, {"value", -1}}));
}

// Adds a running mixed port to the base fixture. The configuration has neither proxies nor rules,
// so connections leave through DIRECT, and echoServer gives them a target that sends back what it
// receives.
class MixedListenerTest : public CoreStandinTest {
  protected:
    void SetUp() override {
        CoreStandinTest::SetUp();
        init();
        port = unusedPort();
        setup("mixed-port: " + std::to_string(port) + "\n");
        ASSERT_EQ(harness.call("startListener"), Json(true));
    }

    std::uint16_t port = 0;
    LoopbackServer echoServer{[](int fd) { echo(fd); }};
};

TEST_F(MixedListenerTest, CarriesAnHttpConnectTunnel) {
    TcpClient client(port);
    ASSERT_TRUE(client.connected());
    const std::string target = "127.0.0.1:" + std::to_string(echoServer.port());
    ASSERT_TRUE(sendAll(client.fd(), "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n"));
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    // Reads exactly the length of the answer, so that no byte of the tunnel itself is swallowed.
    EXPECT_EQ(readBytes(client.fd(), established.size()), established);
    ASSERT_TRUE(sendAll(client.fd(), "through the tunnel"));
    EXPECT_EQ(readBytes(client.fd(), 18), "through the tunnel");

    // The open tunnel is one connection; closing it ends the tunnel and
    // reports the finished request.
    const Json connections = harness.call("getConnections")["connections"];
    // connections[0] is only valid if there is an entry, so the test has to stop here otherwise.
    ASSERT_EQ(connections.size(), 1u);
    const Json& connection = connections[0];
    EXPECT_EQ(connection["metadata"]["destinationIP"], "127.0.0.1");
    EXPECT_EQ(connection["metadata"]["destinationPort"], std::to_string(echoServer.port()));
    EXPECT_EQ(connection["chains"], Json::array({"DIRECT"}));
    // "through the tunnel" is 18 bytes long. The CONNECT head is not part of the count; the echo
    // makes the download 18 as well.
    EXPECT_EQ(connection["upload"], 18);
    EXPECT_EQ(harness.call("closeConnection", connection["id"]), Json(true));
    // An empty text means that the connection ended without any further byte reaching the client.
    EXPECT_EQ(readToEnd(client.fd()), "");
    ASSERT_TRUE(waitFor([&] { return !harness.eventsOf("request").empty(); }));
    EXPECT_EQ(harness.eventsOf("request")[0]["id"], connection["id"]);
    EXPECT_EQ(harness.eventsOf("request")[0]["download"], 18);

    // The argument chooses what is counted: the bytes of this DIRECT tunnel show up with false and
    // not with true.
    const Json total = harness.call("getTotalTraffic", false);
    EXPECT_EQ(total, Json({{"up", 18}, {"down", 18}}));
    EXPECT_EQ(harness.call("getTotalTraffic", true), Json({{"up", 0}, {"down", 0}}));
    // The id is no longer known once its connection has been closed, so a second close answers
    // false.
    EXPECT_EQ(harness.call("closeConnection", connection["id"]), Json(false));

    // Speeds count what went through since the previous sample.
    const Json speed = harness.call("getTraffic", false);
    EXPECT_GT(speed["up"].get<long long>(), 0);
    EXPECT_GT(speed["down"].get<long long>(), 0);
    // Each call starts a new interval, and nothing has passed since the call before.
    EXPECT_EQ(harness.call("getTraffic", false), Json({{"up", 0}, {"down", 0}}));
    EXPECT_EQ(harness.call("resetTraffic"), Json(true));
    EXPECT_EQ(harness.call("getTotalTraffic", false), Json({{"up", 0}, {"down", 0}}));
}

TEST_F(MixedListenerTest, CarriesSocks5ConnectByAddressAndByName) {
    struct Socks5Case {
        const char* label;
        std::string address;  // address type and address bytes
    };
    for (const auto& c : {Socks5Case{"IPv4", std::string("\x01\x7f\x00\x00\x01", 5)},
                          Socks5Case{"name", std::string("\x03\x09localhost", 11)}}) {
        TcpClient client(port);
        ASSERT_TRUE(client.connected()) << c.label;
        // The greeting offers one method, 0 for no authentication; the answer has to pick it
        // before the request may follow.
        ASSERT_TRUE(sendAll(client.fd(), std::string("\x05\x01\x00", 3)));
        EXPECT_EQ(readBytes(client.fd(), 2), std::string("\x05\x00", 2)) << c.label;
        std::string request("\x05\x01\x00", 3);
        request += c.address;
        // The port goes out with its high byte first: 40000 is 0x9C40 and is sent as 9C 40.
        request += static_cast<char>(echoServer.port() >> 8);
        request += static_cast<char>(echoServer.port() & 0xFF);
        ASSERT_TRUE(sendAll(client.fd(), request));
        // Ten bytes are version, status, a reserved byte, the address type, four address bytes and
        // two for the port. The same form is expected when the target was given by name. Byte 1 is
        // the status, with 0 for success.
        const std::string answer = readBytes(client.fd(), 10);
        ASSERT_EQ(answer.size(), 10u) << c.label;
        EXPECT_EQ(answer[1], '\x00') << c.label;
        ASSERT_TRUE(sendAll(client.fd(), "socks"));
        EXPECT_EQ(readBytes(client.fd(), 5), "socks") << c.label;
    }

    // A command other than CONNECT is refused with "command not supported".
    TcpClient client(port);
    ASSERT_TRUE(sendAll(client.fd(), std::string("\x05\x01\x00", 3)));
    EXPECT_EQ(readBytes(client.fd(), 2), std::string("\x05\x00", 2));
    ASSERT_TRUE(sendAll(client.fd(), std::string("\x05\x03\x00\x01\x7f\x00\x00\x01\x00\x50", 10)));
    EXPECT_EQ(readBytes(client.fd(), 2), std::string("\x05\x07", 2));
}

TEST_F(MixedListenerTest, ForwardsAPlainHttpRequestInOriginForm) {
    std::mutex lock;
    std::string seen;
    LoopbackServer web([&](int fd) {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            // Reading single bytes stops right after the blank line, without waiting for data the
            // request does not have. An empty read has to leave the loop, or it would go round
            // forever.
            const std::string more = readBytes(fd, 1);
            if (more.empty()) {
                break;
            }
            head += more;
        }
        {
            // Stored before the reply is sent, so a client that has read the reply finds `seen`
            // filled in. The lock covers handler and test using the text at the same time.
            std::lock_guard guard(lock);
            seen = head;
        }
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    });
    TcpClient client(port);
    const std::string authority = "127.0.0.1:" + std::to_string(web.port());
    ASSERT_TRUE(sendAll(client.fd(), "GET http://" + authority + "/hello?x=1 HTTP/1.1\r\nHost: " + authority +
                                         "\r\nProxy-Connection: keep-alive\r\nAccept: */*\r\n\r\n"));
    EXPECT_EQ(readToEnd(client.fd()), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    std::lock_guard guard(lock);
    EXPECT_EQ(seen, "GET /hello?x=1 HTTP/1.1\r\nHost: " + authority +
                        "\r\nAccept: */*\r\nConnection: close\r\n\r\n");
}

TEST_F(MixedListenerTest, StopsListeningAndLogsWhileLogging) {
    // Logging has to be on before the listener stops, or the first of the two expected lines would
    // be missing.
    EXPECT_EQ(harness.call("startLog"), Json(true));
    EXPECT_EQ(harness.call("stopListener"), Json(true));
    TcpClient refused(port);
    EXPECT_FALSE(refused.connected());
    EXPECT_EQ(harness.call("startListener"), Json(true));
    TcpClient accepted(port);
    EXPECT_TRUE(accepted.connected());
    ASSERT_TRUE(waitFor([&] { return harness.eventsOf("log").size() >= 2; }));
    const auto logs = harness.eventsOf("log");
    EXPECT_EQ(logs[0], Json({{"LogLevel", "info"}, {"Payload", "Mixed(http+socks) proxy stopped"}}));
    EXPECT_EQ(logs[1]["Payload"], "Mixed(http+socks) proxy listening at: 127.0.0.1:" + std::to_string(port));
}

TEST_F(MixedListenerTest, MovesToANewMixedPortAndClosesAllConnections) {
    TcpClient tunnel(port);
    const std::string target = "127.0.0.1:" + std::to_string(echoServer.port());
    // No Host header this time: the target in the request line is enough for a tunnel.
    ASSERT_TRUE(sendAll(tunnel.fd(), "CONNECT " + target + " HTTP/1.1\r\n\r\n"));
    // 39 is the length of the whole answer including its blank line.
    EXPECT_EQ(readBytes(tunnel.fd(), 39), "HTTP/1.1 200 Connection established\r\n\r\n");

    const std::uint16_t moved = unusedPort();
    EXPECT_EQ(harness.call("updateConfig", Json{{"mixed-port", moved}}), Json(""));
    // The temporary client is closed again at the end of the statement and sends nothing, so it
    // leaves no entry among the connections checked below.
    EXPECT_TRUE(TcpClient(moved).connected());
    EXPECT_FALSE(TcpClient(port).connected());
    // Moving the listener drops what it carried.
    EXPECT_EQ(readToEnd(tunnel.fd()), "");
    EXPECT_EQ(harness.call("getConnections")["connections"], Json::array());
    // Succeeds although no connection is left to close.
    EXPECT_EQ(harness.call("closeConnections"), Json(true));

    // With a tunnel open on the new port, closing the pipe still ends the
    // core cleanly.
    TcpClient open(moved);
    ASSERT_TRUE(sendAll(open.fd(), "CONNECT " + target + " HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(readBytes(open.fd(), 39), "HTTP/1.1 200 Connection established\r\n\r\n");
    harness.bridge.stopServer();
    ASSERT_TRUE(waitForExit(harness.core));
    EXPECT_EQ(harness.core.exitCode(), 0);
    EXPECT_EQ(readToEnd(open.fd()), "");
}

TEST_F(CoreStandinTest, ReportsGeoUpdatesAsEvents) {
    init();
    // The files are placed after init() on purpose, because initTandrel refuses a home folder with
    // a damaged geo file. GEOIP.dat is intact, GEOSITE.dat is not geo data, and ASN.mmdb is left
    // out.
    ASSERT_TRUE(QFile::copy(kGeoAssets + "GEOIP.dat", home.filePath("GEOIP.dat")));
    writeFile(home.filePath("GEOSITE.dat"), "geo");
    // An empty answer only says that the resource name is known; how the check went is told by the
    // events. Names are matched with their case, so "geoip" is refused.
    EXPECT_EQ(harness.call("updateGeoData", "GEOIP"), Json(""));
    EXPECT_EQ(harness.call("updateGeoData", "GEOSITE"), Json(""));
    EXPECT_EQ(harness.call("updateGeoData", "ASN"), Json(""));
    EXPECT_EQ(harness.call("updateGeoData", "geoip"), Json("unknown geo resource geoip"));
    // Each of the three accepted requests sends one event at its start and one at its end. Indexes
    // 0 and 1 belong to GEOIP, 2 and 3 to GEOSITE, 4 and 5 to ASN.
    ASSERT_TRUE(waitFor([&] { return harness.eventsOf("geoUpdate").size() >= 6; }));
    const auto updates = harness.eventsOf("geoUpdate");
    EXPECT_EQ(updates[0], Json({{"type", "GEOIP"}, {"updating", true}}));
    EXPECT_EQ(updates[1], Json({{"type", "GEOIP"}, {"updating", false}, {"skipped", true}}));
    EXPECT_EQ(updates[3]["type"], "GEOSITE");
    EXPECT_TRUE(updates[3]["error"].get<std::string>().starts_with("GEOSITE.dat is damaged: ")) << updates[3];
    EXPECT_EQ(updates[5]["updating"], false);
    EXPECT_EQ(updates[5]["error"], "ASN.mmdb is missing from the home folder");
}

TEST_F(CoreStandinTest, OpensTheShippedGeoDataAtInitialisation) {
    for (const char* name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"}) {
        // The files must be in the home folder before init(), which is when the core opens them.
        ASSERT_TRUE(QFile::copy(kGeoAssets + name, home.filePath(name))) << name;
    }
    // Logging works before initialisation and has to be on by then, as the awaited line is written
    // while the geo data is opened.
    harness.call("startLog");
    init();
    EXPECT_EQ(harness.call("getIsInit"), Json(true));
    ASSERT_TRUE(waitFor([&] {
        for (const auto& log : harness.eventsOf("log")) {
            if (log["Payload"].get<std::string>().starts_with("geo data: GEOIP.metadb (GeoLite2-Country)")) {
                return true;
            }
        }
        return false;
    }));
}

// Each file damaged on its own: the core refuses to initialise and names the
// file and its fault.
TEST_F(CoreStandinTest, RefusesToInitialiseWithADamagedGeoFile) {
    const auto truncated = [](QByteArray bytes) { return bytes.left(bytes.size() / 2); };
    const auto text = [](const QByteArray&) { return QByteArray("not geo data\n"); };
    const auto empty = [](const QByteArray&) { return QByteArray(); };
    // Overwrites the first 64 bytes, where a MaxMind database keeps its search tree, and leaves
    // the file size as it was. Thus the damage shows only in the content, unlike with the
    // truncated file.
    const auto treeOverwritten = [](QByteArray bytes) {
        return bytes.replace(0, 64, QByteArray(64, '\xFF'));
    };
    struct Case {
        const char* file;
        const char* damage;
        std::function<QByteArray(QByteArray)> apply;
    };
    // One core goes through all the cases. That works because a refused initialisation leaves it
    // uninitialised, which the last check of the loop confirms each time.
    const std::vector<Case> cases = {
        {"GEOIP.metadb", "truncated", truncated},
        {"GEOIP.metadb", "search tree overwritten", treeOverwritten},
        {"ASN.mmdb", "text", text},
        {"ASN.mmdb", "empty", empty},
        {"GEOIP.dat", "truncated", truncated},
        {"GEOIP.dat", "text", text},
        {"GEOSITE.dat", "truncated", truncated},
        {"GEOSITE.dat", "empty", empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.damage);
        // A new folder for each case holds just the one damaged file, so the complaint cannot be
        // about a leftover of an earlier case.
        QTemporaryDir damagedHome;
        QFile asset(kGeoAssets + c.file);
        ASSERT_TRUE(asset.open(QIODevice::ReadOnly));
        writeFile(damagedHome.filePath(c.file), c.apply(asset.readAll()).toStdString());
        Json params = Json::object();
        params["home-dir"] = damagedHome.path().toStdString();
        params["version"] = 10;
        // Sent with request() since the error object is what counts here; init() would expect
        // success.
        const auto reply = harness.request("initTandrel", params);
        ASSERT_TRUE(reply.has_value());
        ASSERT_TRUE(reply->contains("error")) << *reply;
        EXPECT_EQ((*reply)["error"]["code"], "geo_data_error");
        EXPECT_TRUE((*reply)["error"]["message"].get<std::string>().starts_with(std::string(c.file) +
                                                                                " is damaged: "))
            << *reply;
        EXPECT_EQ(harness.call("getIsInit"), Json(false));
    }
}

TEST_F(CoreStandinTest, ExitsWhenThePipeCloses) {
    harness.bridge.stopServer();
    ASSERT_TRUE(waitForExit(harness.core));
    // Checked along with the exit code because QProcess gives a meaningful code only for a normal
    // exit.
    EXPECT_EQ(harness.core.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(harness.core.exitCode(), 0);
}

TEST_F(CoreStandinTest, CrashesOnRequestAfterReportingIt) {
    // The answer has to arrive before the process ends. The harness also notes the request, so
    // that its destructor expects status 2 instead of 0.
    EXPECT_EQ(harness.call("crash"), Json(true));
    ASSERT_TRUE(waitForExit(harness.core));
    EXPECT_EQ(harness.core.exitCode(), 2);
    ASSERT_TRUE(waitFor([&] { return harness.disconnected; }));
    EXPECT_EQ(harness.eventsOf("crash"), std::vector<Json>{Json("crash requested by the client")});
}

TEST_F(CoreStandinTest, RefusesDeeplyNestedMessagesAndGoesOn) {
    const std::string deep(100'000, '[');
    // Three places for the nesting: the message as a whole, its id, and the arguments of an
    // otherwise valid call.
    for (const std::string& text :
         {deep + std::string(100'000, ']'), R"({"id":)" + deep + std::string(100'000, ']') + "}",
          R"({"id":"x","method":"getIsInit","arguments":)" + deep + std::string(100'000, ']') + "}"}) {
        // Sent past request(), which would wait for an answer. A reply to the message with id "x"
        // would not be mistaken for the one below, which is matched by its own id.
        harness.bridge.send(QByteArray::fromStdString(text));
    }
    const auto reply = harness.request("getIsInit");
    ASSERT_TRUE(reply.has_value());
    // False is the proper answer of a core that was never initialised, so it still handles
    // requests normally after the three messages.
    EXPECT_EQ((*reply)["result"], Json(false));
    EXPECT_EQ(harness.core.state(), QProcess::Running);
}

// The client's end of a pipe as a bare socket, so the test decides when the
// core's replies are read.
struct RawFrame {
    static std::string of(const std::string& message) {
        const auto bytes = ipc::encodeMessage(message.data(), message.size());
        return std::string(bytes.begin(), bytes.end());
    }
};

// Listens under the pipe's name and takes a single connection. It has to exist before the core is
// started, or the core would find nothing to connect to. Check listening() first, then call
// accept(); peer() is -1 until that has succeeded.
class BarePipe {
  public:
    explicit BarePipe(const std::string& pipeName) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string name = ipc::abstractSocketName(pipeName);
        std::memcpy(address.sun_path, name.data(), name.size());
        // Each byte within this length counts as part of an abstract socket name, zeros included.
        // Passing the size of the whole structure would therefore bind a different name.
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        listening_ = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
                     ::listen(listener_, 1) == 0;
    }
    ~BarePipe() {
        ::close(peer_);
        ::close(listener_);
    }
    bool listening() const { return listening_; }
    bool accept() {
        pollfd pfd{listener_, POLLIN, 0};
        // Waits at most 20 seconds, so a core that never connects fails the test instead of
        // hanging it.
        if (::poll(&pfd, 1, 20000) != 1) {
            return false;
        }
        // The peer must not block: a full pipe has to show up as EAGAIN in the test, not as a
        // send() that never returns.
        peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        return peer_ >= 0;
    }
    int peer() const { return peer_; }

  private:
    int listener_ = -1;
    int peer_ = -1;
    bool listening_ = false;
};

TEST(CoreStandinBackPressureTest, StopsReadingRequestsWhileItsRepliesAreNotRead) {
    const QString pipeName = freshPipeName();
    BarePipe pipe(pipeName.toStdString());
    ASSERT_TRUE(pipe.listening());
    QProcess core;
    // Passes the core's error output on to that of the test, as no harness looks after this
    // process.
    core.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    core.start(brisel::test::programPath("/OmbrixCore"), {pipeName});
    ASSERT_TRUE(pipe.accept());

    // Requests go out without a reply being read, until the writes stall:
    // the core stops reading once its unsent replies pass the bound, so the
    // pipe fills up. (A core that read on would take every request and keep
    // the replies in memory.)
    constexpr std::size_t kLimit = 2'000'000;
    // Bytes the socket has not taken yet. A send may stop in the middle of a frame, and the rest
    // has to go out before anything else, or the core would lose the frame boundaries.
    std::string pending;
    std::size_t written = 0;  // whole requests handed to the socket
    std::size_t next = 0;
    bool stalled = false;
    while (next < kLimit) {
        if (pending.empty()) {
            // Requests are queued 256 at a time and `next` counts them when queued, not when sent.
            // Without a stall it would reach 2,000,128, the first multiple of 256 that is not
            // below the limit.
            for (int i = 0; i < 256; ++i, ++next) {
                pending += RawFrame::of(R"({"id":")" + std::to_string(next) +
                                        R"(","method":"getIsInit","arguments":null})");
            }
        }
        // MSG_NOSIGNAL turns a closed peer into an error that the assertion below reports;
        // otherwise SIGPIPE would end the test program.
        const ssize_t n = ::send(pipe.peer(), pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n > 0) {
            pending.erase(0, static_cast<std::size_t>(n));
            if (pending.empty()) {
                // Moves on only when a batch has gone out completely, so a partly sent batch is
                // not counted.
                written = next;
            }
            continue;
        }
        ASSERT_TRUE(n < 0 && errno == EAGAIN) << std::strerror(errno);
        pollfd pfd{pipe.peer(), POLLOUT, 0};
        // A full pipe alone proves nothing, as the core may just be slower than the test. Only a
        // whole second without room for more counts as a stall.
        if (::poll(&pfd, 1, 1000) == 0) {
            stalled = true;
            break;
        }
    }
    ASSERT_TRUE(stalled) << "the core took " << next << " requests without its replies being read";
    EXPECT_LT(written, kLimit);

    // Reading the replies lets the core go on: every request is answered.
    std::size_t replies = 0;
    std::string received;
    // Includes the batch that was under way at the stall; the loop below sends what is left of it.
    const std::size_t expected = next;
    char buffer[65536];
    while (replies < expected) {
        // A send that takes nothing is no failure here: the bytes stay in `pending` and the next
        // round tries again.
        if (!pending.empty()) {
            const ssize_t n = ::send(pipe.peer(), pending.data(), pending.size(), MSG_NOSIGNAL);
            if (n > 0) {
                pending.erase(0, static_cast<std::size_t>(n));
            }
        }
        // Room for writing is asked for only while something is left to send. Otherwise an idle,
        // writable socket would make poll() return at once and the loop would spin.
        pollfd pfd{pipe.peer(), static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
        ASSERT_EQ(::poll(&pfd, 1, 20000), 1) << replies << " of " << expected << " replies";
        if ((pfd.revents & POLLIN) == 0) {
            continue;
        }
        const ssize_t n = ::recv(pipe.peer(), buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        received.append(buffer, static_cast<std::size_t>(n));
        std::size_t pos = 0;
        // One read can hold many frames and end inside one. Whole frames are counted here, and an
        // incomplete tail stays in `received` until more bytes come.
        while (received.size() - pos >= 4) {
            const auto* p = reinterpret_cast<const unsigned char*>(received.data() + pos);
            // The length has its lowest byte first: 05 01 00 00 is 5 + 256 = 261, so that frame
            // takes 265 bytes. The top byte is widened before the shift, as a value from 0x80 up
            // would not fit a signed int.
            const std::size_t length =
                p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::size_t>(p[3]) << 24);
            // The loop condition guarantees at least 4 bytes, so this subtraction cannot wrap
            // around.
            if (received.size() - pos - 4 < length) {
                break;
            }
            ++replies;
            pos += 4 + length;
        }
        received.erase(0, pos);
    }
    // The last read may hold more frames than needed, so this also catches surplus replies.
    EXPECT_EQ(replies, expected);
    ::shutdown(pipe.peer(), SHUT_RDWR);
    // The shutdown looks like a closed pipe to the core, which then has to end by itself. The wait
    // matters because destroying a QProcess kills a process that still runs.
    ASSERT_TRUE(waitFor([&] { return core.state() == QProcess::NotRunning; }));
}

}  // namespace
}  // namespace brisel::test

namespace brisel::test {
namespace {

// Serves one provider document over HTTP, counting the fetches.
struct ProviderServer {
    // The handler keeps a pointer to this object, which must therefore stay where it is. `fetches`
    // is declared before `server` so that it exists before the handler can run and outlives the
    // server.
    explicit ProviderServer(std::string body)
        : server([this, body](int fd) {
              std::string request;
              while (request.find("\r\n\r\n") == std::string::npos) {
                  const std::string more = readBytes(fd, 1);
                  // A connection that ends before its request is complete is not counted as a
                  // fetch.
                  if (more.empty()) return;
                  request += more;
              }
              // Counted before the reply is sent, so by the time the core has the document, the
              // test reads the new number without waiting.
              ++fetches;
              sendAll(fd, "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                              body);
          }) {}
    std::atomic<int> fetches{0};
    LoopbackServer server;
};

TEST_F(CoreStandinTest, ProvidersAreFetchedCountedUpdatedAndSideLoaded) {
    ProviderServer served(
        "proxies:\n  - {name: p1, type: socks5, server: 127.0.0.1, port: 1}\n"
        "  - {name: p2, type: http, server: 127.0.0.1, port: 2}\n");
    const std::string url = "http://127.0.0.1:" + std::to_string(served.server.port()) + "/p.yaml";
    // Has to exist before setup(), which loads the providers; the three payload lines are the
    // count expected for "list".
    writeFile(home.filePath("rules.yaml"), "payload:\n  - example.com\n  - example.org\n  - example.net\n");
    init();
    setup(
        "proxies:\n  - {name: a, type: socks5, server: 127.0.0.1, port: 1}\n"
        "proxy-providers:\n  net: {type: http, url: \"" +
        url +
        "\", path: ./cache/net.yaml}\n"
        "rule-providers:\n  list: {type: file, behavior: domain, path: ./rules.yaml}\n"
        "proxy-groups:\n  - {name: P, type: select, proxies: [a], use: [net]}\nrules:\n  - MATCH,P\n");
    EXPECT_EQ(served.fetches.load(), 1);
    EXPECT_EQ(harness.call("getExternalProvider", "net")["count"], 2);
    EXPECT_EQ(harness.call("getExternalProvider", "list")["count"], 3);
    // The test never creates the "cache" folder, so the core has to make it when it stores the
    // fetched document.
    EXPECT_TRUE(QFileInfo::exists(home.filePath("cache/net.yaml")));

    // Side-loading content that does not parse is refused and changes nothing.
    for (const char* bad : {"proxies: 7\n", "not: [valid\n", "proxies:\n  - {server: x}\n"}) {
        // The three texts fail in different ways: a wrong type for "proxies", broken YAML, and a
        // proxy without a name.
        const Json answer =
            harness.call("sideLoadExternalProvider", Json{{"providerName", "net"}, {"data", bad}});
        EXPECT_NE(answer, Json("")) << bad;
    }
    EXPECT_EQ(harness.call("getExternalProvider", "net")["count"], 2);
    EXPECT_EQ(
        harness.call("sideLoadExternalProvider",
                     Json{{"providerName", "net"}, {"data", "proxies:\n  - {name: z, type: direct}\n"}}),
        Json(""));
    EXPECT_EQ(harness.call("getExternalProvider", "net")["count"], 1);

    // An update fetches again.
    EXPECT_EQ(harness.call("updateExternalProvider", "net"), Json(""));
    EXPECT_EQ(served.fetches.load(), 2);
    // Back from 1 to 2: the fetched document replaces the side-loaded one. The two fetches are
    // those of setup and of this update, so side-loading caused none.
    EXPECT_EQ(harness.call("getExternalProvider", "net")["count"], 2);
}

}  // namespace
}  // namespace brisel::test
