// The tools hub, about and developer views' models over a seeded global
// state: the developer-mode tap rule under an injected clock, the "More"
// rows per layout, the language choice, the disclaimer's exit, the logs
// test and the clear-data question. The about view's update check asks a
// loopback release feed, its links leave only after the question, and a
// confirmed "clear data" really removes the home's data and ends the
// process; the hand-offs to the outside (browser, release page, the
// process's end, the core) are recorded.

#include "app/common/app_path.h"
#include "app/core/core_controller.h"
#include "app/core/core_handler.h"
#include "app/core/desktop/desktop_core_records.h"
#include "app/l10n/app_localizations.h"
#include "app/net/endpoints.h"
#include "app/net/network_context.h"
#include "app/net/request.h"
#include "app/prefs/preferences.h"
#include "app/store/state_container.h"
#include "app/views/tools/tools_view_models.h"
#include "net_standin/http_server.h"
#include "tests/support/build_paths.h"
#include "tests/support/scripted_dialog_host.h"
#include "tests/support/seeded_home.h"
#include "tests/support/task_await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using Clock = DeveloperTapCounter::Clock;

// Expected texts are looked up by key instead of being spelled out, so the checks compare whatever
// wording the loaded translation gives.
QString tr(const char* key) { return AppLocalizations::lookup(QString::fromLatin1(key)); }

TEST(DeveloperTaps, FiveTapsEachUnderASecondApartSwitchOn) {
    // One row is one fresh counter: the first tap lands at time zero and each gap moves the clock
    // before the next tap. The fired list is therefore one longer than gapsMs.
    struct Case {
        const char* name;
        std::vector<int> gapsMs;  // before each tap after the first
        std::vector<bool> fired;
    };
    // The bound is exclusive: gaps of 999 ms keep a run going, while 1000 ms breaks it and the
    // late tap counts as the first of a new run. In the fourth row the tap after 1500 ms is number
    // one, so only the ninth tap overall fires. Firing also resets the count, which is why ten
    // quick taps fire at the fifth and the tenth.
    const std::vector<Case> cases = {
        {"five quick", {100, 100, 100, 100}, {false, false, false, false, true}},
        {"just under a second", {999, 999, 999, 999}, {false, false, false, false, true}},
        {"four, a pause, one", {100, 100, 100, 1000}, {false, false, false, false, false}},
        {"four, a pause, five quick",
         {100, 100, 100, 1500, 100, 100, 100, 100},
         {false, false, false, false, false, false, false, false, true}},
        {"a sixth starts anew",
         {10, 10, 10, 10, 10, 10, 10, 10, 10},
         {false, false, false, false, true, false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeveloperTapCounter counter;
        Clock::time_point now{};
        // The braces make a one-element list holding the first tap's result; with parentheses the
        // value would be taken as the vector's size.
        std::vector<bool> fired{counter.tap(now)};
        for (int gap : c.gapsMs) {
            now += std::chrono::milliseconds(gap);
            fired.push_back(counter.tap(now));
        }
        EXPECT_EQ(fired, c.fired);
    }
}

TEST(ToolsRules, OnlyWebAddressesLeave) {
    for (const char* url : {"https://code.example.org/x", "http://t.example.org/"})
        EXPECT_TRUE(isWebAddress(url));
    for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.example", "https://",
                            "ftp://x.example"}) {
        EXPECT_FALSE(isWebAddress(QString::fromLatin1(url))) << url;
    }
}

// Gives each test its own seeded home and a dialog host whose answers are scripted. A test queues
// an answer with push before the action that asks, then reads the requests back from seen.
class ToolsViewsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home = std::make_unique<test::SeededHome>(brisel::test::sourcePath("/tests/fixtures/ui/default"));
        dialogs = std::make_unique<test::ScriptedDialogHost>(home->state().dialogs());
    }
    // The dialog host was built over the home's state, so it has to go first.
    void TearDown() override {
        dialogs.reset();
        home.reset();
    }
    StateContainer& container() { return home->state().container(); }
    bool developerMode() { return container().settings().appSetting.value().developerMode; }
    // The settings are stored as one value, so a change copies the whole of it, alters one field
    // and sets it back. The other settings keep what the seed gave them.
    void setDeveloperMode(bool on) {
        AppSettingProps next = container().settings().appSetting.value();
        next.developerMode = on;
        container().settings().appSetting.set(next);
    }

    std::unique_ptr<test::SeededHome> home;
    std::unique_ptr<test::ScriptedDialogHost> dialogs;
};

// Follows the tap rule through the view model: the fifth tap of an unbroken run must both store
// the mode and show the tip.
TEST_F(ToolsViewsTest, AboutTapsSwitchDeveloperModeOnWithTheTip) {
    setDeveloperMode(false);
    AboutViewModel about;
    Clock::time_point now{};
    about.setClock([&now] { return now; });
    // Takes away whatever notices the set-up left behind, so that the later comparison sees only
    // the tip.
    home->state().takeNotifiers();
    for (int i = 0; i < 4; ++i) {
        about.tapIcon();
        now += 200ms;
    }
    // The four taps fell at 0, 200, 400 and 600 ms and the clock stands at 800. Adding a second
    // puts the next tap at 1800 ms, 1200 after the last one, so it opens a new run instead of
    // completing the old one. Four more taps 300 ms apart then make five.
    now += 1s;
    about.tapIcon();
    EXPECT_FALSE(developerMode());
    for (int i = 0; i < 4; ++i) {
        now += 300ms;
        about.tapIcon();
    }
    EXPECT_TRUE(developerMode());
    EXPECT_EQ(home->state().takeNotifiers(),
              QStringList{AppLocalizations::lookup(QStringLiteral("developerModeEnableTip"))});
    // Already on: set again, told again.
    for (int i = 0; i < 5; ++i) about.tapIcon();
    // The clock stood still during these five taps; gaps of zero still count as one run, so the
    // fifth fires again and leaves exactly one new notice.
    EXPECT_TRUE(developerMode());
    EXPECT_EQ(home->state().takeNotifiers().size(), 1);
    EXPECT_FALSE(about.version().isEmpty());
}

TEST_F(ToolsViewsTest, TheDeveloperRowFollowsTheModeAndLanguageIsStored) {
    setDeveloperMode(false);
    ToolsViewModel tools;
    // The mode is changed in the container, not through the view model, so this spy shows that the
    // model follows outside changes and announces them.
    QSignalSpy changed(&tools, &ToolsViewModel::changed);
    EXPECT_FALSE(tools.developerMode());
    setDeveloperMode(true);
    EXPECT_TRUE(tools.developerMode());
    // At least one signal is asked for, because the number sent for a single change is not part of
    // the rule.
    EXPECT_GE(changed.count(), 1);

    EXPECT_EQ(tools.localeOptions().size(), 5);
    tools.setLocale(QStringLiteral("ja"));
    EXPECT_EQ(container().settings().appSetting.value().locale, std::optional<std::string>("ja"));
    EXPECT_EQ(tools.locale().toString(), QStringLiteral("ja"));
    tools.setLocale(QStringLiteral("xx"));  // not an option: nothing written
    EXPECT_EQ(container().settings().appSetting.value().locale, std::optional<std::string>("ja"));
    // A null string stands for the default choice: it clears the stored locale to nullopt, unlike
    // the unknown "xx", which leaves "ja" in place.
    tools.setLocale(QString());
    EXPECT_EQ(container().settings().appSetting.value().locale, std::nullopt);
    EXPECT_EQ(tools.localeText(QString()), AppLocalizations::lookup(QStringLiteral("defaultText")));
}

TEST_F(ToolsViewsTest, MoreRowsPerLayout) {
    auto titles = [](const QVariantList& rows) {
        QStringList out;
        for (const QVariant& row : rows) out << row.toMap().value(QStringLiteral("titleKey")).toString();
        return out;
    };
    AppSettingProps app = container().settings().appSetting.value();
    ToolsViewModel tools;
    // Each setting of openLogs is tried at both widths. At 1280 the logs flag makes no difference
    // and only resources is left; at 400 requests and connections come first, and logs is appended
    // last when it is on.
    for (const bool logs : {false, true}) {
        app.openLogs = logs;
        container().settings().appSetting.set(app);
        container().transient().viewSize.set(ViewSize{1280, 800});
        EXPECT_EQ(titles(tools.moreRows()), QStringList{QStringLiteral("resources")}) << logs;
        container().transient().viewSize.set(ViewSize{400, 800});
        QStringList mobile{QStringLiteral("requests"), QStringLiteral("connections"),
                           QStringLiteral("resources")};
        if (logs) mobile << QStringLiteral("logs");
        EXPECT_EQ(titles(tools.moreRows()), mobile) << logs;
    }
    // Relies on the state the loop ended in: narrow layout with logs on, where the rows are
    // requests, connections, resources, logs, and index 2 is resources.
    const QVariantMap resources = tools.moreRows().at(2).toMap();
    EXPECT_EQ(resources.value(QStringLiteral("route")).toString(), QStringLiteral("views/resources"));
    EXPECT_EQ(resources.value(QStringLiteral("descriptionKey")).toString(), QStringLiteral("resourcesDesc"));
}

TEST_F(ToolsViewsTest, DecliningTheDisclaimerExitsAgreeingDoesNot) {
    ToolsViewModel tools;
    int exits = 0;
    // The exit is replaced by a counter, since a real one would end the test process.
    tools.setExit([&exits] { ++exits; });
    dialogs->push(true);
    tools.disclaimer();
    ASSERT_TRUE(test::waitFor([&] { return dialogs->seen().size() == 1; }));
    // The answer is handled after the dialog has been seen, so pending events are run first;
    // otherwise an exit arriving late would slip past the check for zero.
    test::drainPostedEvents();
    EXPECT_EQ(exits, 0);
    dialogs->push(false);
    tools.disclaimer();
    ASSERT_TRUE(test::waitFor([&] { return exits == 1; }));
    // The question may not be dismissed, so it can end only in agreeing or declining.
    EXPECT_FALSE(dialogs->seen().back().dismissible);
}

TEST_F(ToolsViewsTest, TheLogsTestAddsAThousandDistinctLines) {
    DeveloperViewModel developer;
    container().transient().logs.clear();
    developer.logsTest();
    const auto lines = container().transient().logs.value();
    // Other log lines may have come in as well, so the size has only a lower bound. It must stop
    // the test here, because the unsigned subtraction below would wrap around with fewer than 1000
    // lines.
    ASSERT_GE(lines->size(), 1000u);
    QSet<QString> payloads;
    std::size_t i = lines->size() - 1000;
    // The last thousand lines must be numbered from [0] to [999] in order, each followed by a tail
    // of at least 20 characters. Only the tail goes into the set, since the numbers alone would
    // make every payload distinct.
    for (int n = 0; n < 1000; ++n, ++i) {
        const QString payload = QString::fromStdString((*lines)[i].payload);
        const QString prefix = QLatin1Char('[') + QString::number(n) + QLatin1Char(']');
        ASSERT_TRUE(payload.startsWith(prefix)) << payload.toStdString();
        EXPECT_GE(payload.size() - prefix.size(), 20);
        EXPECT_EQ((*lines)[i].logLevel, LogLevel::info);
        payloads.insert(payload.mid(prefix.size()));
    }
    // Leaves room for a few chance repeats among the tails, while a constant or short-cycled tail
    // would fail.
    EXPECT_GT(payloads.size(), 990);  // random tails
}

TEST_F(ToolsViewsTest, DecliningClearDataChangesNothing) {
    setDeveloperMode(true);
    DeveloperViewModel developer;
    QSignalSpy finished(&developer, &DeveloperViewModel::finished);
    dialogs->push(false);
    developer.clearData();
    // The call returns while the question is still open, so busy has to be true already and may
    // drop only once finished is sent.
    EXPECT_TRUE(developer.busy());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(developer.busy());
    ASSERT_EQ(dialogs->seen().size(), 1u);
    EXPECT_EQ(dialogs->seen()[0].message, AppLocalizations::lookup(QStringLiteral("confirmClearAllData")));
    EXPECT_TRUE(developerMode());
    developer.setDeveloperMode(false);
    EXPECT_FALSE(developerMode());
    EXPECT_FALSE(developer.canCrashCore());
}

// A core that clears a profile's caches when asked and closes at once; it
// records what it was asked.
class ClearingCore final : public CoreHandlerInterface, public CoreLifecycleControl {
  public:
    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                  std::optional<std::chrono::milliseconds>,
                                                  CoreResultKind) override {
        // Throwing inside a coroutine stores the error in the task, and whoever awaits it gets it.
        // A clear-data run that asked the core for anything but clearing one profile's cache would
        // therefore show up as a failure.
        if (method != CoreMethod::clearEffect || !arguments) throw std::runtime_error("not this core's call");
        cleared.push_back(arguments->get<std::int64_t>());
        co_return Json(std::string());
    }
    QCoro::Task<CoreLifecycleResult> start() override { co_return CoreLifecycleResult{}; }
    QCoro::Task<CoreLifecycleResult> restart() override { co_return CoreLifecycleResult{}; }
    // Calls are counted instead of flagged, so that closing twice on the way out is noticed too.
    QCoro::Task<CoreLifecycleResult> close() override {
        ++closed;
        co_return CoreLifecycleResult{};
    }

    std::vector<std::int64_t> cleared;
    int closed = 0;
};

// Adds recorders for what would leave the process: opened addresses, the release page, the
// process's end and a core. Set-up is replaced as a whole, because the home has to be built with
// these services in place, but the inherited tear-down still applies. It destroys the home before
// this class's members go, and the home's actions point at the controller held here.
class OutsideViewsTest : public ToolsViewsTest {
  protected:
    void SetUp() override {
        // The tag is read when a request is served, so a test can change the announced version
        // between two checks.
        feed.route("GET", "/latest", [this](const net_standin::Request&) {
            return net_standin::Reply::json(200, R"({"tag_name": ")" + tag + R"(", "body": "- faster\n"})");
        });
        // Just the release feed is redirected; the remaining addresses keep their defaults. This
        // must come after the route is set up, since the feed's base address goes into it.
        Endpoints addresses;
        addresses.releaseFeed = QString::fromStdString(feed.baseUrl() + "/latest");
        request.emplace(RequestOptions{5s, addresses});
        home = std::make_unique<test::SeededHome>(
            brisel::test::sourcePath("/tests/fixtures/ui/default"), [this](GlobalState::Services& s) {
                // Returns true as a browser that opened the page would, while the address is only
                // written down.
                s.openUrl = [this](const QUrl& url) {
                    opened << url;
                    return true;
                };
                s.container.actions.openReleasePage = [this] { ++releasePages; };
                s.container.actions.endProcess = [this] { ++ended; };
                // The same object is passed twice, as the handler that takes calls and as the
                // control that starts and closes the core.
                controller.emplace(core, appPath(), &core);
                s.container.actions.core = &*controller;
            });
        dialogs = std::make_unique<test::ScriptedDialogHost>(home->state().dialogs());
    }

    net_standin::HttpServer feed;
    std::string tag = "v999.0.0";
    // Optional because it can be built only in set-up, once the feed's address is known; likewise
    // the controller, which is made in the home's service hook.
    std::optional<Installed<Request>> request;
    ClearingCore core;
    std::optional<CoreController> controller;
    QList<QUrl> opened;
    int releasePages = 0;
    int ended = 0;
};

TEST_F(OutsideViewsTest, TheUpdateCheckShowsTheNewVersionOrTheLatestMessage) {
    struct Case {
        std::string tag;
        DialogAnswer answer;
        QString title;
        int releasePages;
    };
    // The installed version is put in the form of a release tag, so the third case offers exactly
    // what is already running and keeps working when the version changes.
    const std::string installed = "v" + networkContext()->installedVersion().toStdString();
    // Confirming a newer version opens the release page once, and dismissing the dialog opens
    // nothing. With no newer version the dialog is only a message, so even a positive answer opens
    // nothing.
    const Case cases[] = {
        {"v999.0.0", true, tr("discoverNewVersion"), 1},
        {"v999.0.0", std::nullopt, tr("discoverNewVersion"), 0},
        {installed, true, tr("checkUpdate"), 0},
    };
    AboutViewModel about;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        tag = c.tag;
        releasePages = 0;
        // The list of seen dialogs grows over all cases, so each one is measured from its own
        // starting size. Exactly one more dialog also proves that the second checkUpdate call was
        // ignored.
        const std::size_t before = dialogs->seen().size();
        dialogs->push(c.answer);
        about.checkUpdate();
        EXPECT_TRUE(about.checking());
        about.checkUpdate();  // one check at a time
        ASSERT_TRUE(test::waitFor([&] { return !about.checking() && dialogs->seen().size() == before + 1; }));
        test::drainPostedEvents();
        const DialogRequest& shown = dialogs->seen().back();
        EXPECT_EQ(shown.title, c.title);
        if (c.title == tr("checkUpdate")) {
            EXPECT_EQ(shown.message, tr("checkUpdateError"));
        } else {
            EXPECT_TRUE(shown.message.contains(QStringLiteral("v999.0.0"))) << shown.message.toStdString();
        }
        EXPECT_EQ(releasePages, c.releasePages);
    }
    // The release page goes through its own action, so the general opener for links must have
    // stayed unused.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(OutsideViewsTest, ALinkLeavesOnlyAfterTheQuestion) {
    AboutViewModel about;
    const QVariantList links = about.links();
    ASSERT_EQ(links.size(), 3);
    for (int i = 0; i < links.size(); ++i) {
        const QString url = links[i].toMap().value(QStringLiteral("url")).toString();
        SCOPED_TRACE(url.toStdString());
        EXPECT_TRUE(isWebAddress(url));
        // Emptied for each link, because the wait after the confirmed answer looks for exactly one
        // address.
        opened.clear();
        // Declined or dismissed: nothing leaves.
        for (const DialogAnswer answer : {DialogAnswer(false), DialogAnswer()}) {
            const std::size_t before = dialogs->seen().size();
            dialogs->push(answer);
            about.openLink(i);
            ASSERT_TRUE(test::waitFor([&] { return dialogs->seen().size() == before + 1; }));
            test::drainPostedEvents();
            EXPECT_EQ(dialogs->seen().back().title, tr("externalLink"));
            // The question has to show the full address, so the user can see where the link goes
            // before agreeing.
            EXPECT_TRUE(dialogs->seen().back().message.contains(url));
            EXPECT_TRUE(opened.isEmpty());
        }
        dialogs->push(true);
        about.openLink(i);
        ASSERT_TRUE(test::waitFor([&] { return opened.size() == 1; }));
        EXPECT_EQ(opened[0], QUrl(url));
    }
    // No such link: no question, nothing opened.
    const std::size_t before = dialogs->seen().size();
    // Three links have the indexes 0 to 2, so 3 is the first one past the end and -1 lies before
    // the start. The single opened address checked afterwards is the last link's, left over from
    // the loop.
    about.openLink(3);
    about.openLink(-1);
    test::drainPostedEvents();
    EXPECT_EQ(dialogs->seen().size(), before);
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(OutsideViewsTest, ConfirmedClearDataRemovesTheDataAndEndsTheProcess) {
    // Data everywhere: the seeded profiles' files, the core's
    // configuration, a backup, the stored settings and the database.
    std::vector<std::int64_t> ids;
    for (const Profile& profile : container().profiles().value()) ids.push_back(profile.id);
    ASSERT_FALSE(ids.empty());
    // Creates the parent folders first, since opening a file for writing does not. A failed
    // assertion in here leaves only this lambda, but it still marks the test as failed.
    const auto write = [](const QString& path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x: 1\n");
    };
    for (const std::int64_t id : ids) write(appPath().getProfilePath(id));
    write(appPath().configFilePath());
    write(appPath().backupFilePath());
    ASSERT_TRUE(Preferences::instance().set("kept", Json("until cleared")));
    // Checked beforehand so that the database's absence at the end really means it was removed.
    ASSERT_TRUE(QFileInfo::exists(appPath().databasePath()));

    DeveloperViewModel developer;
    QSignalSpy finished(&developer, &DeveloperViewModel::finished);
    // Every dialog is answered with yes, so an unexpected second one would not block the run but
    // would show in the count of seen dialogs.
    dialogs->setResponder([](const DialogRequest&) { return DialogAnswer(true); });
    developer.clearData();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_GE(dialogs->seen().size(), 1u);
    EXPECT_EQ(dialogs->seen()[0].message, tr("confirmClearAllData"));
    EXPECT_EQ(dialogs->seen().size(), 1u);  // nothing failed on the way

    // The order of clearing is left open, so the recorded ids are sorted. The expected ids stay in
    // the container's order, which means the seed has to list its profiles by ascending id.
    std::sort(core.cleared.begin(), core.cleared.end());
    EXPECT_EQ(core.cleared, ids);
    // SQLite may keep a write-ahead log, its shared-memory index or a rollback journal beside the
    // main file, and these hold or describe user data too.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFileInfo::exists(appPath().databasePath() + QString::fromLatin1(suffix))) << suffix;
    EXPECT_FALSE(QFileInfo::exists(appPath().profilesPath()));
    EXPECT_FALSE(QFileInfo::exists(appPath().configFilePath()));
    EXPECT_FALSE(QFileInfo::exists(appPath().backupFilePath()));
    EXPECT_EQ(Preferences::instance().get("kept"), std::nullopt);
    // Then the orderly exit: the core closed and the process ended, once.
    EXPECT_EQ(core.closed, 1);
    EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace brisel
