// CoreController calling every catalogued method of the stand-in core over
// the real bridge library and socket, the geo data preparation, and the
// defaults and failures for a core that does not answer.

#include "app/common/service_slot.h"
#include "app/core/core_controller.h"
#include "app/core/core_event_manager.h"
#include "tests/core/core_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/free_port.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::failureOf;
using test::LogRecorder;

// Missing parent folders are created first, and an existing file is emptied before the write. The
// ASSERT leaves only this helper when the open fails: the calling test is marked failed but runs
// on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A file that is missing or cannot be opened reads the same as an empty one, so comparing two
// reads also passes when both files are absent. Check the size or existence where that matters.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using ::brisel::test::freePort;

// The full test counts on this text: two rules, two members in group Proxy and one provider named
// extra. The provider's path is relative, and the test puts that file under the home folder.
QByteArray profileYaml(int port) {
    return QStringLiteral(R"(mixed-port: %1
mode: rule
proxies:
  - name: node-a
    type: socks5
    server: 127.0.0.1
    port: 9
proxy-providers:
  extra:
    type: file
    path: ./providers/extra.yaml
proxy-groups:
  - name: Proxy
    type: select
    proxies: [node-a, DIRECT]
rules:
  - DOMAIN,example.com,DIRECT
  - MATCH,Proxy
)")
        .arg(port)
        .toUtf8();
}

// Records the events of the core while it lives.
struct Events final : CoreEventListener {
    // Each event is kept as its kind, a space and one field, so a delay for node-a becomes "delay
    // node-a". Tests compare these texts, so a changed prefix breaks them.
    void onLog(const Log& log) override { seen.push_back("log " + log.payload); }
    void onDelay(const Delay& delay) override { seen.push_back("delay " + delay.name); }
    void onRequest(const TrackerInfo& request) override { seen.push_back("request " + request.id); }
    void onLoaded(const std::string& name) override { seen.push_back("loaded " + name); }
    void onCrash(const std::string& message) override { seen.push_back("crash " + message); }
    // Only the type and the updating flag are recorded. "done" therefore means that updating was
    // false, and says nothing about whether an error came with the event.
    void onGeoUpdate(const std::string& type, bool updating, bool,
                     const std::optional<std::string>&) override {
        seen.push_back("geo " + type + (updating ? " updating" : " done"));
    }
    // The whole text must match, not a part of it. Entries are never removed, so an event seen
    // once stays seen for the rest of the test.
    bool saw(const std::string& text) const {
        return std::find(seen.begin(), seen.end(), text) != seen.end();
    }
    std::vector<std::string> seen;
};

// Each test gets its own folder, pipe and controller. The pipe is open when the test body begins,
// but no core runs until the test calls startCore, which lets one test cover the case without a
// core.
class ControllerTest : public ::testing::Test, protected test::CoreRoadFixture {
  protected:
    // The order matters: the controller is built over paths, so paths comes first, and the
    // listener is added before the pipe opens so that no early event is missed.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // The build's program folder, with the geo data it ships.
        const QString program = brisel::test::programPath("");
        paths = std::make_unique<AppPath>(AppPath::Locations{root.filePath(QStringLiteral("home/nested")),
                                                             root.filePath(QStringLiteral("tmp")),
                                                             std::nullopt, program});
        // Only the temporary folder is made here. The home folder stays absent, since one test
        // requires that init creates it.
        QDir().mkpath(root.filePath(QStringLiteral("tmp")));
        build(*paths);
        eventManager.addListener(&events);
        openPipe();
    }

    void TearDown() override {
        // events belongs to this class and is destroyed before the event manager in the base
        // class, so it is taken off the list while both still exist.
        eventManager.removeListener(&events);
        // A core still running ends by itself once the pipe has closed.
        finish(coreExitCode);
    }

    // A test that makes the core end with another code must set this before it returns, because
    // finish compares it with the real exit code.
    int coreExitCode = 0;  // how the core ends by tear-down
    QTemporaryDir root;
    std::unique_ptr<AppPath> paths;
    Events events;
};

TEST(InitGeo, CopiesOnlyMissingFilesAndCreatesTheHomeFolder) {
    QTemporaryDir root;
    const QString assets = root.filePath(QStringLiteral("assets"));
    for (const char* name : kGeoDataFiles) {
        // Each asset holds its own name, so a file copied to the wrong target would show in the
        // comparisons below.
        writeFile(assets + "/data/" + name, QByteArray("asset ") + name);
    }
    const QString home = root.filePath(QStringLiteral("a/b/home"));
    // This also creates the home folder, so the creation of a missing home is shown by the second
    // half, where home2 does not exist beforehand.
    writeFile(home + "/GEOIP.dat", "updated by the core");
    initGeo(home, assets);
    EXPECT_EQ(readFile(home + "/GEOIP.dat"), QByteArray("updated by the core"));
    EXPECT_EQ(readFile(home + "/GEOIP.metadb"), QByteArray("asset GEOIP.metadb"));
    EXPECT_EQ(readFile(home + "/GEOSITE.dat"), QByteArray("asset GEOSITE.dat"));
    EXPECT_EQ(readFile(home + "/ASN.mmdb"), QByteArray("asset ASN.mmdb"));

    // A missing asset fails with a log line; what was copied before stays.
    QTemporaryDir other;
    // Only one asset exists here. The checks below hold only if GEOIP.metadb is copied before the
    // failure on a missing file.
    writeFile(other.filePath(QStringLiteral("assets/data/GEOIP.metadb")), "m");
    LogRecorder log;
    const QString home2 = other.filePath(QStringLiteral("home"));
    EXPECT_THROW(initGeo(home2, other.filePath(QStringLiteral("assets"))), std::exception);
    EXPECT_EQ(log.matching("Failed to initialize geo data: ", LogLevel::error).size(), 1u);
    EXPECT_TRUE(QFile::exists(home2 + "/GEOIP.metadb"));
    EXPECT_FALSE(QFile::exists(home2 + "/GEOIP.dat"));
}

// A fresh home gets the geo data the program ships, and the core
// initialises on it.
TEST_F(ControllerTest, AFreshHomeInitialisesOnTheShippedGeoData) {
    startCore();
    const QString home = paths->homeDirPath();
    // init must be what creates the folder, so it may not exist yet, even with the core already
    // running.
    ASSERT_FALSE(QFileInfo::exists(home));
    EXPECT_TRUE(await(controller->init(11), test::kCoreStartBudget));
    EXPECT_TRUE(await(controller->isInit()));
    for (const char* name : kGeoDataFiles) {
        const QByteArray shipped = readFile(brisel::test::programPath("/assets/data/") + name);
        // Without a lower bound on the size, two unreadable files would both read as empty and the
        // comparison below would pass.
        EXPECT_GT(shipped.size(), 1000) << name;
        EXPECT_EQ(readFile(home + "/" + name), shipped) << name;
    }
}

// A damaged file in the home (the copy never overwrites one) fails the
// initialisation with the core's reason.
TEST_F(ControllerTest, ADamagedGeoFileFailsTheInitialisation) {
    startCore();
    // The file must be in place before init, so that the copy finds it and leaves the damaged
    // content for the core to read.
    writeFile(paths->homeDirPath() + "/GEOSITE.dat", "damaged");
    const std::string failure = test::failureOf(controller->init(11), test::kCoreStartBudget);
    EXPECT_NE(failure.find("geo_data_error"), std::string::npos) << failure;
    EXPECT_NE(failure.find("GEOSITE.dat is damaged: "), std::string::npos) << failure;
    EXPECT_FALSE(await(controller->isInit()));
}

TEST_F(ControllerTest, EveryMethodAgainstTheStandInCore) {
    startCore();
    const QString home = paths->homeDirPath();
    // Logging is switched on before the other calls so that log events can gather for the check
    // near the end.
    controller->startLog();
    EXPECT_FALSE(await(controller->isInit()));
    EXPECT_TRUE(await(controller->init(11), test::kCoreStartBudget));
    EXPECT_TRUE(await(controller->isInit()));
    EXPECT_EQ(readFile(home + "/ASN.mmdb"), readFile(brisel::test::programPath("/assets/data/ASN.mmdb")));
    await(controller->requestGc());

    const int port = freePort();
    const QByteArray yaml = profileYaml(port);
    writeFile(paths->getProfilePath(std::int64_t{42}), yaml);
    writeFile(home + "/providers/extra.yaml", "proxies: []\n");
    // For the calls that return a verdict, an empty text means accepted and any other text is the
    // reason for refusal.
    EXPECT_EQ(await(controller->validateConfig(paths->getProfilePath(std::int64_t{42}))), "");
    EXPECT_NE(await(controller->validateConfigWithData(QStringLiteral("mode: sideways\n"))), "");
    // The check of inline data needs a temporary file, which must be gone even though the data was
    // refused.
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("tmp"))).entryList(QDir::Files), QStringList());

    const Json config = await(controller->getConfig(42));
    EXPECT_FALSE(config.contains("rule"));
    ASSERT_TRUE(config.contains("rules"));
    EXPECT_EQ(config["rules"].size(), 2u);
    EXPECT_EQ(config["mixed-port"], port);

    // The setup parameters carry only a selection and a test address, so the profile itself is
    // placed in the home folder before setup runs.
    writeFile(home + "/config.yaml", yaml);
    bool preloaded = false;
    SetupParams setup;
    setup.selectedMap.set("Proxy", "DIRECT");
    setup.testUrl = "http://127.0.0.1:9/";
    const std::string verdict = await(controller->setupConfig(setup, [&]() -> QCoro::Task<void> {
        preloaded = true;
        co_return;
    }));
    // A verdict ending in "is empty" is tolerated as well as no verdict. Any other text counts as
    // a failed setup.
    EXPECT_TRUE(verdict.empty() || verdict.ends_with("is empty")) << verdict;
    EXPECT_TRUE(preloaded);

    const ProxiesData proxies = await(controller->getProxies());
    EXPECT_TRUE(proxies.proxies.contains("node-a"));
    CoreSelectedMap selected;
    selected.set("Proxy", "node-a");
    const auto groups =
        await(controller->getProxiesGroups("http://127.0.0.1:9/", {}, selected, ProxiesSortType::none));
    const auto proxyGroup =
        std::find_if(groups.begin(), groups.end(), [](const Group& g) { return g.name == "Proxy"; });
    // This has to stop the test, because the next line dereferences the iterator.
    ASSERT_NE(proxyGroup, groups.end());
    EXPECT_EQ(proxyGroup->all.size(), 2u);
    EXPECT_EQ(await(controller->changeProxy(ChangeProxyParams{"Proxy", "node-a"})), "");
    EXPECT_NE(await(controller->changeProxy(ChangeProxyParams{"Nope", "node-a"})), "");
    EXPECT_EQ(await(controller->updateConfig(UpdateParams{}.copyWith({.mixedPort = std::int64_t{port}}))),
              "");
    // Ports end at 65535, so 70000 must come back with a reason, while the free port above is
    // accepted.
    EXPECT_NE(await(controller->updateConfig(UpdateParams{}.copyWith({.mixedPort = std::int64_t{70000}}))),
              "");

    EXPECT_TRUE(await(controller->startListener()));
    // Nothing has gone through the listener yet, and nothing here is proxied.
    EXPECT_EQ(await(controller->getTraffic(false)).speed(), Number(0));
    EXPECT_EQ(await(controller->getTotalTraffic(true)).speed(), Number(0));
    // Nothing is awaited here, as with startLog and stopLog, so the test only shows that the call
    // can be made.
    controller->resetTraffic();
    EXPECT_TRUE(await(controller->getConnections()).empty());
    await(controller->closeConnection("none"));
    await(controller->closeConnections());
    await(controller->resetConnections());
    EXPECT_TRUE(await(controller->stopListener()));

    const Delay delay = await(controller->getDelay("http://127.0.0.1:9/", "no-such-proxy"));
    EXPECT_EQ(delay.name, "no-such-proxy");
    // A failed measurement is a normal result with the value -1 and the requested name, not an
    // exception.
    EXPECT_EQ(delay.value, -1);

    const auto providers = await(controller->getExternalProviders());
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].name, "extra");
    EXPECT_TRUE(await(controller->getExternalProvider("extra")));
    EXPECT_FALSE(await(controller->getExternalProvider("missing")));
    EXPECT_EQ(await(controller->updateExternalProvider("extra")), "");
    EXPECT_EQ(await(controller->sideLoadExternalProvider("proxies: []\n", "extra")), "");
    EXPECT_NE(await(controller->updateExternalProvider("missing")), "");
    EXPECT_EQ(await(controller->updateGeoData("GEOIP")), "");
    // The completion event is separate from the reply to updateGeoData, so the test waits for it
    // instead of expecting it at once.
    EXPECT_TRUE(test::waitFor([&] { return events.saw("geo GEOIP done"); }));
    EXPECT_EQ(await(controller->clearEffect(42)), "");
    EXPECT_GT(await(controller->getMemory()), 0);
    controller->stopLog();

    ASSERT_TRUE(
        test::waitFor([&] { return events.saw("loaded extra") && events.saw("delay no-such-proxy"); }));
    EXPECT_TRUE(events.saw("geo GEOIP updating"));
    EXPECT_TRUE(std::any_of(events.seen.begin(), events.seen.end(),
                            [](const std::string& s) { return s.rfind("log ", 0) == 0; }));

    // This comes last because it ends the core process, after which no further call could be
    // answered.
    await(controller->crash());
    // The first "crash" is the recorder's prefix and the rest is the core's own message.
    ASSERT_TRUE(test::waitFor([&] { return events.saw("crash crash requested by the client"); }));
    coreExitCode = 2;
    EXPECT_TRUE(test::waitForExit(core));
}

TEST_F(ControllerTest, SetupFailsWhenPreloadFailsAfterBothFinish) {
    startCore();
    bool preloadDone = false;
    const auto failure = failureOf(controller->setupConfig(SetupParams{}, [&]() -> QCoro::Task<void> {
        // The delay exposes a setup that returns without waiting for preload: the flag would still
        // be false when it is checked.
        co_await QCoro::sleepFor(20ms);
        preloadDone = true;
        throw std::runtime_error("preload broke");
    }));
    EXPECT_EQ(failure, "preload broke");
    EXPECT_TRUE(preloadDone);
}

TEST_F(ControllerTest, NoCoreGivesDefaultsButNeverAcceptance) {
    // No core is started: every call waits 200 ms for one, then has no reply.
    EXPECT_FALSE(await(controller->isInit()));
    EXPECT_EQ(await(controller->getMemory()), 0);
    EXPECT_TRUE(await(controller->getConnections()).empty());
    EXPECT_EQ(await(controller->getProxies()), ProxiesData::empty());
    EXPECT_FALSE(await(controller->getExternalProvider("x")));
    const Delay delay = await(controller->getDelay("U", "P"));
    // The argument order differs: getDelay takes the address and then the name, while Delay starts
    // with the name. "U", "P" therefore gives name "P" and address "U".
    EXPECT_EQ(delay, (Delay{"P", "U", -1}));
    EXPECT_EQ(failureOf(controller->getConfig(1)),
              "CoreMethodException(empty_result, Core returned an empty config result, null)");
    // Where an answer means the core accepted something, no answer fails.
    EXPECT_EQ(failureOf(controller->validateConfig(QStringLiteral("/x.yaml"))),
              "CoreMethodException(empty_result, Core gave no reply to validateConfig (not connected or "
              "timed out), null)");
    EXPECT_EQ(failureOf(controller->setupConfig(SetupParams{})),
              "CoreMethodException(empty_result, Core gave no reply to setupConfig (not connected or timed "
              "out), null)");
    // The temporary file of a failed check does not stay behind.
    EXPECT_FALSE(failureOf(controller->validateConfigWithData(QStringLiteral("mode: rule\n"))).empty());
    EXPECT_EQ(QDir(root.filePath(QStringLiteral("tmp"))).entryList(QDir::Files), QStringList());
}

}  // namespace
}  // namespace brisel
