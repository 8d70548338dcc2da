// The setup road joined, on the program's own wiring: a stored profile's file
// and the user's options go through the core's reading, the generation and
// config.yaml to the real stand-in core, which then serves the profile's
// groups (with the overwrite's added rule in front) and carries a request
// through its mixed listener.

#include "app/core/profile_setup.h"

#include "app/common/string_ext.h"
#include "app/services/app_services.h"
#include "tests/core/core_test_support.h"
#include "tests/core_standin/loopback_servers.h"
#include "tests/support/build_paths.h"
#include "tests/support/profile_setup_road.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;

const QString kSetupProgramDir = brisel::test::programPath("");
// Names the profile file that SetUp writes; the id one above it has no file.
constexpr std::int64_t kProfileId = 4242;

// A small stored profile: two proxies and two groups, one nested.
const char* const kProfile = R"(proxies:
  - {name: "東京 01", type: socks5, server: 127.0.0.1, port: 1}
  - {name: "b", type: http, server: 127.0.0.1, port: 2}
proxy-groups:
  - {name: "Auto", type: url-test, proxies: ["東京 01", "b"], url: "http://127.0.0.1/"}
  - {name: "Proxy", type: select, proxies: ["Auto", "東京 01", DIRECT]}
rules:
  - DOMAIN-SUFFIX,example.com,Proxy
  - MATCH,DIRECT
)";

// Each test gets its own home directory, its own services and a started, initialised core with the
// profile file already in place.
class ProfileSetupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppServicesSetup setup;
        setup.locations = AppPath::Locations{dir.filePath(QStringLiteral("home")), QDir::tempPath(),
                                             std::nullopt, kSetupProgramDir};
        setup.keyFile = dir.filePath(QStringLiteral("keys/user.key")).toStdString();
        setup.helper.port = test::unusedPort();
        setup.core.rpcTimings.defaultTimeout = test::kCoreStartBudget;
        // Has to come before appPath() and coreController() are used below, since both reach
        // objects this owner holds.
        services = std::make_unique<AppServices>(std::move(setup));
        services->ipcBridge().init(kSetupProgramDir + QStringLiteral("/") + IpcBridge::libraryFileName());

        // Opening a file for writing does not create its directory, and the home is new.
        QDir().mkpath(appPath().profilesPath());
        QFile file(appPath().getProfilePath(kProfileId));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kProfile);
        // Flushes the buffered text, so the core finds the whole profile when it reads the file.
        file.close();

        // The core must be running before a method can be invoked on it, and initTandrel tells it
        // the home directory it works in.
        await(coreController().start());
        Json init = Json::object();
        init["home-dir"] = appPath().homeDirPath().toStdString();
        init["version"] = 10;
        ASSERT_EQ(await(services->coreService().invokeMethod(CoreMethod::initTandrel, init)), Json(true));
    }

    void TearDown() override {
        // The controller belongs to the services, so the core is closed while they still exist.
        await(coreController().close());
        services.reset();
    }

    ProfileSetupInput input() const {
        ProfileSetupInput in;
        in.profileId = kProfileId;
        in.options.mixedPort = mixedPort;
        in.addedRules = {Rule::parse("DOMAIN,added.example,Auto")};
        in.defaultUA = "BriselVPN/v0.0.0";
        // The group lists "Auto" first, so finding this node as its current one later shows that
        // the selection arrived.
        in.params.selectedMap.set("Proxy", "東京 01");
        return in;
    }

    QTemporaryDir dir;
    std::unique_ptr<AppServices> services;
    // Picked once per test, so the generated configuration and the client's connection use the
    // same port.
    std::int64_t mixedPort = test::unusedPort();
};

TEST_F(ProfileSetupTest, TheCoreServesTheStoredProfileAndItsMixedListenerAnswers) {
    const RealProfile generated = await(test::setupProfile(coreController(), appPath(), input()));
    EXPECT_EQ(generated.md5, StringExtension::toMd5(generated.text));
    // The file on disk must match the returned text byte for byte, not just in meaning.
    QFile written(appPath().configFilePath());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().toStdString(), generated.text);

    const std::vector<Group> groups =
        await(coreController().getProxiesGroups("", {}, {}, ProxiesSortType::none));
    std::vector<std::string> names;
    for (const Group& group : groups) {
        names.push_back(group.name);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "Auto"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Proxy"), names.end());
    const auto proxy =
        std::find_if(groups.begin(), groups.end(), [](const Group& g) { return g.name == "Proxy"; });
    ASSERT_NE(proxy, groups.end());
    EXPECT_EQ(proxy->now, std::optional<std::string>("東京 01"));  // the selection sent with setupConfig

    // The overwrite's added rule goes in front of the profile's own.
    const auto added = generated.text.find("DOMAIN,added.example,Auto");
    ASSERT_NE(added, std::string::npos);
    EXPECT_LT(added, generated.text.find("DOMAIN-SUFFIX,example.com,Proxy"));

    ASSERT_TRUE(await(coreController().startListener()));
    // Reads byte by byte up to the blank line that ends the request head; an empty read means the
    // peer has closed, and ends the loop too.
    test::LoopbackServer web([](int fd) {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const std::string more = test::readBytes(fd, 1);
            if (more.empty()) {
                break;
            }
            head += more;
        }
        test::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    });
    test::TcpClient client(static_cast<std::uint16_t>(mixedPort));
    ASSERT_TRUE(client.connected());
    const std::string authority = "127.0.0.1:" + std::to_string(web.port());
    ASSERT_TRUE(test::sendAll(client.fd(),
                              "GET http://" + authority + "/ HTTP/1.1\r\nHost: " + authority + "\r\n\r\n"));
    EXPECT_EQ(test::readToEnd(client.fd()), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_TRUE(await(coreController().stopListener()));
}

TEST_F(ProfileSetupTest, AProfileTheCoreCannotReadFailsWithItsComplaint) {
    ProfileSetupInput missing = input();
    // Id 4243 has no file, so the setup must fail with a message, and before it writes any
    // config.yaml into the new home.
    missing.profileId = kProfileId + 1;
    EXPECT_FALSE(
        test::failureOf(test::setupProfile(coreController(), appPath(), std::move(missing))).empty());
    EXPECT_FALSE(QFile::exists(appPath().configFilePath()));
}

}  // namespace
}  // namespace brisel
