// The common, store, theme and geo-resource actions: the proxy switch and
// the mode cycle, traffic figures from the stand-in core, the update check
// with a scripted dialog host and a loopback release feed, the delayed
// save, the orphan clean-up and the wipe on a real home, and geo data.

#include "app/common/debounce.h"
#include "app/core/core_event_manager.h"
#include "app/database/database.h"
#include "app/net/network_context.h"
#include "app/net/request.h"
#include "app/providers/actions/action_errors.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/geo_resource_action.h"
#include "app/providers/actions/store_action.h"
#include "app/providers/actions/theme_action.h"
#include "net_standin/http_server.h"
#include "tests/actions/core_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using net_standin::Reply;
using test::await;
using test::failureOf;
using test::waitFor;

// Creates the parent folder first, since QFile does not make missing folders. The file is closed
// when the helper returns, so a caller may change its times afterwards. A failed ASSERT leaves
// just this helper, not the test that called it.
void writeStoreFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// ---- without the core ----

TEST(CommonActionTest, TheSwitchInitialisesOnlyWhenStartingBeforeStartUpHasFinished) {
    struct Case {
        bool running;
        bool init;
        // The expected arguments as {wish, initialize}. The wish is the opposite of running, and
        // initialize is true in a single row: stopped and not yet initialised, {false, false}
        // giving {true, true}.
        std::pair<bool, bool> call;
    };
    for (const Case& c : {Case{false, false, {true, true}}, Case{false, true, {true, false}},
                          Case{true, false, {false, false}}, Case{true, true, {false, false}}}) {
        std::vector<std::pair<bool, bool>> calls;
        CommonActionContext context;
        context.isStart = [&] { return c.running; };
        context.isInit = [&] { return c.init; };
        // The coroutine writes through references to locals of this pass. That holds because it
        // finishes without suspending and the action is awaited before those locals go.
        context.setRunning = [&](bool wish, bool initialize) -> QCoro::Task<void> {
            calls.push_back({wish, initialize});
            co_return;
        };
        CommonAction action(std::move(context));
        await(action.toggleRunning());
        // Comparing the whole list also proves that one toggle makes exactly one call.
        EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{c.call})) << c.running << c.init;
    }
}

TEST(CommonActionTest, ThreeModeChangesLeadBackToRule) {
    test::HeldSettings settings;
    CommonActionContext context;
    context.settings = settings.port();
    CommonAction action(std::move(context));
    std::vector<Mode> seen;
    for (int i = 0; i < 3; ++i) {
        // Each step starts from the mode the previous pass wrote back through the settings port,
        // so the three results form a chain: global, then direct, then rule again.
        action.updateMode();
        seen.push_back(settings.config.patchTandrelConfig.mode);
    }
    EXPECT_EQ(seen, (std::vector<Mode>{Mode::global, Mode::direct, Mode::rule}));
}

class UpdateCheckTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The handler reads the tag at each request, so a test may change it after SetUp and
        // before the check runs.
        server.route("GET", "/latest", [this](const net_standin::Request&) {
            // Inside the raw string the \n pairs stay as two characters, which makes them JSON
            // escapes. The parser turns them into real line breaks in the release notes.
            return Reply::json(200, R"({"tag_name": ")" + tag + R"(", "body": "- faster\n- smaller\n"})");
        });
        Endpoints addresses;
        addresses.releaseFeed = QString::fromStdString(server.baseUrl() + "/latest");
        request = std::make_unique<Request>(RequestOptions{5s, addresses});
        // Switched on here because the automatic check sends no request while this setting is off.
        settings.config.appSettingProps.autoCheckUpdate = true;
    }

    // Replaces the action built before, so a reference from an earlier call dangles after the next
    // one. Settings, messages and counters belong to the fixture and carry over from one action to
    // the next.
    CommonAction& make() {
        CommonActionContext context;
        context.settings = settings.port();
        context.checkForUpdate = [this] { return request->checkForUpdate(); };
        // Takes the message by value so the coroutine owns its copy. The answer is read when the
        // dialog is asked for, so a test sets the choice before it awaits the check.
        context.showMessage = [this](MessageRequest message) -> QCoro::Task<DialogChoice> {
            messages.push_back(message);
            co_return choice;
        };
        context.openReleasePage = [this] { ++opened; };
        action = std::make_unique<CommonAction>(std::move(context));
        return *action;
    }

    net_standin::HttpServer server;
    std::string tag = "v999.0.0";
    std::unique_ptr<Request> request;
    test::HeldSettings settings;
    std::vector<MessageRequest> messages;
    DialogChoice choice = DialogChoice::dismissed;
    int opened = 0;
    // Declared last and so destroyed first: its callbacks reach into the request, settings and
    // counters above, which must still exist while it does.
    std::unique_ptr<CommonAction> action;
};

TEST_F(UpdateCheckTest, TheDialogsThreeOutcomes) {
    struct Case {
        DialogChoice choice;
        int opened;
        bool autoCheckAfter;
    };
    // Confirming opens the release page and keeps the check on, cancelling turns the check off for
    // good, and dismissing changes nothing, so the next start asks again.
    for (const Case& c : {Case{DialogChoice::confirmed, 1, true}, Case{DialogChoice::cancelled, 0, false},
                          Case{DialogChoice::dismissed, 0, true}}) {
        // The cancelled case leaves this setting off. Without the reset the dismissed case after
        // it would skip the check and show no message.
        settings.config.appSettingProps.autoCheckUpdate = true;
        messages.clear();
        opened = 0;
        choice = c.choice;
        await(make().autoCheckUpdate());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].title, QStringLiteral("Discover the new version"));
        EXPECT_EQ(messages[0].confirmText, QStringLiteral("Go to download"));
        EXPECT_EQ(messages[0].cancelText, std::optional<QString>(QStringLiteral("Don't remind again")));
        // The tag is followed by a space and an empty line, and each line of the notes gets a
        // space before its break: "- faster\n" becomes "- faster \n".
        EXPECT_EQ(messages[0].message, QStringLiteral("v999.0.0 \n\n- faster \n- smaller \n"));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(settings.config.appSettingProps.autoCheckUpdate, c.autoCheckAfter);
    }
}

TEST_F(UpdateCheckTest, TheInstalledVersionShowsNothingAtStartAndTheLatestFromTheAboutView) {
    // Built from the running version so that the feed offers exactly what is installed, whatever
    // version the tests are built with.
    tag = "v" + networkContext()->installedVersion().toStdString();
    CommonAction& common = make();
    await(common.autoCheckUpdate());
    EXPECT_TRUE(messages.empty());
    // One request shows that the feed was asked and its answer judged not newer. Silence alone
    // could also mean that the check was skipped.
    EXPECT_EQ(server.requestCount(), 1u);

    const auto release = await(request->checkForUpdate());
    // The second argument marks a check the user asked for. With true, a result without a newer
    // version is still reported, where the automatic check above stayed quiet.
    await(common.checkUpdateResultHandle(release, true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, QStringLiteral("Check for updates"));
    EXPECT_EQ(messages[0].message, QStringLiteral("The current application is already the latest version"));

    settings.config.appSettingProps.autoCheckUpdate = false;
    await(common.autoCheckUpdate());
    // The two requests are the first automatic check and the direct call to the feed; a third
    // would mean the setting was ignored.
    EXPECT_EQ(server.requestCount(), 2u);  // switched off: not asked
}

TEST(ThemeActionTest, TheCellsChangeAfterTheNextFrame) {
    std::vector<std::function<void()>> frames;
    std::optional<Brightness> brightness;
    std::optional<ViewSize> size;
    ThemeActionContext context;
    context.setBrightness = [&](Brightness b) { brightness = b; };
    context.setViewSize = [&](const ViewSize& s) { size = s; };
    context.platformBrightness = [] { return Brightness::dark; };
    // Holds the callbacks back instead of running them, so the test decides when the frame ends.
    context.afterFrame = [&](std::function<void()> fn) { frames.push_back(std::move(fn)); };
    ThemeAction action(std::move(context));
    action.updateBrightness();
    action.updateViewSize(ViewSize{640, 800});
    // Both cells are still empty although both updates were called: a direct write would show up
    // here.
    EXPECT_FALSE(brightness.has_value());
    EXPECT_FALSE(size.has_value());
    // Runs the callbacks in the order they were queued. None may queue another one, as growing the
    // vector would invalidate this loop's iterators.
    for (auto& frame : frames) {
        frame();
    }
    EXPECT_EQ(brightness, Brightness::dark);
    EXPECT_EQ(size, (ViewSize{640, 800}));
}

TEST(GeoResourceActionTest, AddressesAreCheckedBeforeTheyAreStored) {
    test::HeldSettings settings;
    GeoResourceActionContext context;
    context.settings = settings.port();
    GeoResourceAction action(std::move(context));
    // ftp is refused too: the download client cannot fetch it.
    for (const char* bad : {"http://", "mailto:a@b.c", "file:///tmp/x.mmdb", "gopher://h/x",
                            "ftp://mirror.example/a", "no url", ""}) {
        try {
            action.updateGeoResourceUrl(GeoResource::MMDB, QString::fromUtf8(bad));
            // Reached when no exception came. ADD_FAILURE records the accepted address and lets
            // the loop try the remaining ones.
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Invalid url");
        }
    }
    // Counts writes rather than comparing values, so an address stored first and refused
    // afterwards would be noticed too.
    EXPECT_EQ(settings.writes, 0);
    action.updateGeoResourceUrl(GeoResource::ASN, QStringLiteral("https://mirror.example/asn.mmdb"));
    const std::string* stored = settings.config.patchTandrelConfig.geoXUrl.find(GeoResource::ASN);
    // The lookup gives a null pointer for a resource without an entry, so the test must stop here
    // before it dereferences the result.
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(*stored, "https://mirror.example/asn.mmdb");
}

// ---- with the stand-in core and a real home ----

class CoreActionsTest : public test::CoreFixture {};

TEST_F(CoreActionsTest, TrafficFiguresAskForTheProxiedTrafficOnlyWhenSet) {
    test::HeldSettings settings;
    std::vector<Traffic> samples;
    std::optional<Traffic> total;
    CommonActionContext context;
    context.settings = settings.port();
    context.addTraffic = [&](const Traffic& t) { samples.push_back(t); };
    context.setTotalTraffic = [&](const Traffic& t) { total = t; };
    context.core = core.get();
    CommonAction action(std::move(context));
    for (const bool onlyProxy : {true, false}) {
        // Changed between passes on the same action, which proves that the setting is read at each
        // update and not kept from construction.
        settings.config.appSettingProps.onlyStatisticsProxy = onlyProxy;
        await(action.updateTraffic());
        // Both requests carry the setting as a bare boolean, not wrapped in an object.
        EXPECT_EQ(handler->lastArguments(CoreMethod::getTraffic), std::optional<Json>(onlyProxy));
        EXPECT_EQ(handler->lastArguments(CoreMethod::getTotalTraffic), std::optional<Json>(onlyProxy));
    }
    // Samples are appended, one for each pass, while the total is overwritten, so for the total
    // its presence is checked.
    EXPECT_EQ(samples.size(), 2u);
    EXPECT_TRUE(total.has_value());

    // A closed core: a debug line, the figures as they were.
    await(coreController().close());
    test::LogCapture log;
    // The await must return normally: the action catches the core's failure itself, so a periodic
    // caller needs no handler of its own.
    await(action.updateTraffic());
    EXPECT_EQ(samples.size(), 2u);
    EXPECT_EQ(log.count(LogLevel::debug, QStringLiteral("updateTraffic error: ")), 1);
}

// The flags as the shell keeps them: the core's geo-update events set and
// clear them; every change is noted with where it came from.
class GeoFlags final : public CoreEventListener {
  public:
    // Registers this object's address with the event manager. The destructor takes it out again,
    // and copying is deleted because a copy would not be registered but would still unregister
    // itself.
    GeoFlags() { coreEventManager().addListener(this); }
    ~GeoFlags() override { coreEventManager().removeListener(this); }
    GeoFlags(const GeoFlags&) = delete;
    GeoFlags& operator=(const GeoFlags&) = delete;

    void onLog(const Log&) override {}
    void onDelay(const Delay&) override {}
    void onRequest(const TrackerInfo&) override {}
    void onLoaded(const std::string&) override {}
    void onCrash(const std::string&) override {}
    void onGeoUpdate(const std::string& type, bool updating, bool,
                     const std::optional<std::string>&) override {
        set("event", "geo_resource_" + type, updating);
    }
    // The hook keeps a pointer to this object, so the flags must outlive the action that holds it.
    // The test declares them first for that reason.
    std::function<void(const std::string&, bool)> actionHook() {
        return [this](const std::string& key, bool updating) { set("action", key, updating); };
    }
    // A key that was never reported counts as not updating.
    bool updating(const std::string& key) const { return state.count(key) != 0 && state.at(key); }

    std::map<std::string, bool> state;
    std::vector<std::string> changes;  // "event GEOIP on", "action ASN off"

  private:
    // Cuts the prefix off for the notes: "geo_resource_GEOIP" set to true by an event becomes
    // "event GEOIP on". A key shorter than the prefix would make substr throw std::out_of_range.
    void set(const char* source, const std::string& key, bool updating) {
        state[key] = updating;
        changes.push_back(std::string(source) + " " + key.substr(std::strlen("geo_resource_")) +
                          (updating ? " on" : " off"));
    }
};

TEST_F(CoreActionsTest, GeoDataUpdatesAndTheCoresRefusal) {
    GeoFlags flags;
    GeoResourceActionContext context;
    context.core = core.get();
    context.setUpdating = flags.actionHook();
    GeoResourceAction action(std::move(context));

    // The core answers at once and reports the update as events, the last
    // one after its answer: the flag follows the events alone.
    await(action.updateGeoResource(GeoResource::GEOIP));
    // The awaited call can return before the closing event arrives, so the list is compared after
    // both events are in.
    ASSERT_TRUE(waitFor([&] { return flags.changes.size() >= 2; }));
    // No "action" entry may appear: on success the action leaves the flag to the events, otherwise
    // it could drop while the core is still working.
    EXPECT_EQ(flags.changes, (std::vector<std::string>{"event GEOIP on", "event GEOIP off"}));
    EXPECT_FALSE(flags.updating("geo_resource_GEOIP"));
    EXPECT_EQ(handler->lastArguments(CoreMethod::updateGeoData), std::optional<Json>(Json("GEOIP")));

    // A geo file the core cannot read: the update fails with the core's
    // text, no event comes, and the flag stays down.
    flags.changes.clear();
    // The outer optional says whether to step in, the inner one holds the answer. Returning
    // nullopt leaves the other methods to their ordinary answers.
    handler->answerInstead = [](CoreMethod method, int) -> std::optional<std::optional<Json>> {
        if (method == CoreMethod::updateGeoData) {
            return std::optional<Json>(Json("geo file damaged"));
        }
        return std::nullopt;
    };
    // The call itself succeeds here; it is the text in the answer that the action turns into an
    // exception with the same words.
    EXPECT_EQ(failureOf(action.updateGeoResource(GeoResource::ASN)), "geo file damaged");
    EXPECT_FALSE(flags.updating("geo_resource_ASN"));

    // The core reported a first event, then the call broke off: no last
    // event will come, and the failed call drops the flag.
    Json started = Json{{"type", "GEOSITE"}, {"updating", true}};
    coreEventManager().sendEvent(CoreEvent{CoreEventType::geoUpdate, started});
    // The flag must be seen up before the call fails, or finding it down afterwards would prove
    // nothing.
    ASSERT_TRUE(waitFor([&] { return flags.updating("geo_resource_GEOSITE"); }));
    handler->answerInstead = [](CoreMethod method, int) -> std::optional<std::optional<Json>> {
        if (method == CoreMethod::updateGeoData) {
            throw std::runtime_error("pipe closed");
        }
        return std::nullopt;
    };
    EXPECT_EQ(failureOf(action.updateGeoResource(GeoResource::GEOSITE)), "pipe closed");
    EXPECT_FALSE(flags.updating("geo_resource_GEOSITE"));
    // ASN has an "off" without an "on" before it: a failed call clears the flag without looking
    // whether it was set.
    EXPECT_EQ(flags.changes,
              (std::vector<std::string>{"action ASN off", "event GEOSITE on", "action GEOSITE off"}));
}

TEST_F(CoreActionsTest, TheDelayedSaveStoresTheLatestDocumentOnceAndRetriesARefusal) {
    test::HeldSettings settings;
    // The three saves below are requested well within this delay, so they fold into one write.
    Debouncer keyed(50ms);
    const QString file = dir.filePath(QStringLiteral("prefs/store.json"));
    QDir().mkpath(QFileInfo(file).absolutePath());
    Preferences preferences(file);
    StoreActionContext context;
    context.settings = settings.port();
    context.preferences = &preferences;
    context.debouncer = &keyed;
    StoreAction store(std::move(context));
    for (const char* url : {"http://127.0.0.1/1", "http://127.0.0.1/2", "http://127.0.0.1/3"}) {
        settings.config.appSettingProps.testUrl = url;
        store.savePreferencesDebounce();
    }
    // The file is read right after this wait, so the test relies on the tag staying pending until
    // the save has ended, not just until it starts.
    ASSERT_TRUE(waitFor([&] { return !keyed.isPending(FunctionTag::savePreferences); }));
    ASSERT_TRUE(preferences.getConfigMap().has_value());
    EXPECT_EQ(Config::fromJson(*preferences.getConfigMap()).appSettingProps.testUrl, "http://127.0.0.1/3");

    // A store that cannot write (a folder stands where its file goes): the
    // reason is logged, and the next change saves again.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + "/in-the-way"));
    test::LogCapture log;
    settings.config.appSettingProps.testUrl = "http://127.0.0.1/4";
    store.savePreferencesDebounce();
    ASSERT_TRUE(waitFor([&] { return !keyed.isPending(FunctionTag::savePreferences); }));
    EXPECT_TRUE(store.lastSaveFailure().has_value());
    EXPECT_EQ(log.count(LogLevel::warning, QStringLiteral("savePreferences failed: ")), 1);
    ASSERT_TRUE(QDir(file).removeRecursively());
    settings.config.appSettingProps.testUrl = "http://127.0.0.1/5";
    store.savePreferencesDebounce();
    ASSERT_TRUE(waitFor([&] { return !keyed.isPending(FunctionTag::savePreferences); }));
    EXPECT_FALSE(store.lastSaveFailure().has_value());
    // A fresh Preferences object reads from the path itself, so the check does not depend on
    // anything the first object may hold.
    EXPECT_EQ(Config::fromJson(*Preferences(file).getConfigMap()).appSettingProps.testUrl,
              "http://127.0.0.1/5");
}

// Orphans go; files of rows stored while the folders were read, and files
// too young to have their row yet, stay.
TEST_F(CoreActionsTest, TheCleanUpRemovesWhatNoProfileOrScriptOwns) {
    const AppPath& paths = appPath();
    const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
    // Writes first and sets the time back second, because writing would renew it. Qt changes the
    // time through an open file, hence the second opening.
    const auto writeOld = [&](const QString& path, const char* text) {
        writeStoreFile(path, text);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
    };
    writeOld(paths.getProfilePath(5), "owned");
    writeOld(paths.getProfilePath(6), "orphan");
    writeOld(paths.getProfilePath(7), "row stored during the scan");
    writeStoreFile(paths.getProfilePath(8), "just downloaded, row not yet stored");
    writeOld(paths.scriptsDirPath() + "/readme.txt", "orphan");
    writeOld(paths.getScriptPath(9), "owned");
    writeOld(paths.getScriptPath(10), "script saved during the scan");
    writeOld(paths.getProvidersRootPath() + "/5/x.yaml", "kept");
    // Counts the reads of the profile ids and is shared by both readers, so they agree on which
    // look at the database is under way.
    auto reads = std::make_shared<int>(0);
    StoreActionContext context;
    context.profileIds = [reads] {
        // The first read knows profile 5 alone and later ones also 7. File 7 survives only if the
        // ids are read again before anything is deleted.
        return ++*reads == 1 ? std::vector<std::int64_t>{5} : std::vector<std::int64_t>{5, 7};
    };
    // Follows the profile counter without raising it: script 10 appears once the profiles have
    // been read twice. The clean-up must therefore read profiles before scripts on its second
    // look, or script 10 would be lost.
    context.scriptIds = [reads]() -> QCoro::Task<std::vector<std::int64_t>> {
        co_return *reads <= 1 ? std::vector<std::int64_t>{9} : std::vector<std::int64_t>{9, 10};
    };
    StoreAction store(std::move(context));
    await(store.shakingStore());
    EXPECT_TRUE(QFileInfo::exists(paths.getProfilePath(5)));
    // Old and missing from both reads, so it goes. File 8 is missing from both as well and stays
    // for its age alone.
    EXPECT_FALSE(QFileInfo::exists(paths.getProfilePath(6)));
    EXPECT_TRUE(QFileInfo::exists(paths.getProfilePath(7)));
    EXPECT_TRUE(QFileInfo::exists(paths.getProfilePath(8)));
    EXPECT_FALSE(QFileInfo::exists(paths.scriptsDirPath() + "/readme.txt"));
    EXPECT_TRUE(QFileInfo::exists(paths.getScriptPath(9)));
    EXPECT_TRUE(QFileInfo::exists(paths.getScriptPath(10)));
    EXPECT_TRUE(QFileInfo::exists(paths.getProvidersRootPath() + "/5/x.yaml"));
}

}  // namespace
}  // namespace brisel
