// The derived cells over real settings, transient and database cells (a
// SQLite file in a temporary folder): which cells a change reaches, the
// inputs of a setup by overwrite type, the parsed configuration's life, the
// proxies view's groups and walks, the tray, hot keys, colour seeds and the
// editors' scopes.

#include "app/common/service_slot.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/providers/derived_state.h"
#include "app/providers/editor_scope.h"
#include "app/providers/proxies_state_cells.h"
#include "app/providers/setup_state_cells.h"
#include "app/providers/view_state_cells.h"
#include "tests/support/task_await.h"
#include "tests/support/test_util.h"

#include <QCoro/QCoroFuture>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brisel {
namespace {

// Stacks real cells on an empty database, changes a source cell and reads or spies on the cells
// derived from it. Settings, transient and database cells are the sources; the setup cells build
// on them, the proxies cells on the setup cells, and the view cells on all of these. A change to a
// setting or a transient cell can be checked at once, but a database write returns through a
// worker and posted events, so tests that count signals after one first let it settle. Keyed cells
// come from watch(), and the returned handle keeps the member alive. The editor scope test at the
// end needs none of this.
Group group(std::string name, std::vector<std::string> members, std::string now = {},
            std::optional<std::string> testUrl = std::nullopt, bool hidden = false) {
    Group g;
    g.name = std::move(name);
    for (auto& member : members) {
        Proxy proxy;
        proxy.name = std::move(member);
        proxy.type = "Socks5";
        g.all.push_back(std::move(proxy));
    }
    g.now = std::move(now);
    g.testUrl = std::move(testUrl);
    g.hidden = hidden;
    return g;
}

// Everything else keeps its default, including the standard overwrite type that the setup test
// expects for profile 1.
Profile profile(std::int64_t id, std::string label) {
    Profile p;
    p.id = id;
    p.label = std::move(label);
    return p;
}

// Holds just the names the editor checks look up: the proxy node-a and the proxy provider pp. No
// rule provider, group or rule is defined.
Json configReply() {
    return Json::parse(R"({"proxies":[{"name":"node-a","type":"Socks5"}],"proxy-groups":[],"rules":[],
        "proxy-providers":{"pp":{}},"rule-providers":{},"sub-rules":{}})");
}

// The members are public because the row lambdas reach them through a DerivedCells reference,
// which protected access from a test's subclass would not allow.
class DerivedCells : public ::testing::Test {
  public:
    void SetUp() override { build(); }
    void TearDown() override { close(); }

    // Each object is constructed from the ones above it, so the order is fixed and close() undoes
    // it backwards. The table test calls this again for every row, so it has to set up everything
    // afresh.
    void build() {
        home = std::make_unique<QTemporaryDir>();
        database.emplace(db::Database::Options{home->path().toStdString(), false});
        settings = std::make_unique<SettingsCells>(Config{});
        transient = std::make_unique<TransientCells>(AppState::initial(Brightness::light, 10));
        cells = std::make_unique<DatabaseCells>(**database);
        SetupStateHooks hooks;
        // Takes the core's place and counts the requests for a configuration. As this is a
        // coroutine, the exception is kept in the task and reaches whoever awaits it, just as a
        // failed call to the core would.
        hooks.getConfig = [this](std::int64_t) -> QCoro::Task<Json> {
            ++configCalls;
            if (configFails) throw std::runtime_error("no core");
            co_return configReply();
        };
        setup = std::make_unique<SetupStateCells>(*settings, *transient, *cells, **database, hooks);
        proxies = std::make_unique<ProxiesStateCells>(*settings, *transient, *setup);
        AppearanceSeeds seeds;
        // Only the accent is given. Without a palette colour the accent is the last resort, which
        // the colour tests rely on.
        seeds.accent = QColor::fromRgba(kAccent);
        view = std::make_unique<ViewStateCells>(*settings, *transient, cells->profiles(), *setup, *proxies,
                                                seeds);
    }

    // Takes the stack down from the top, so no cell outlives the ones it was built from. Resetting
    // an empty pointer does nothing, so a second call without a build in between does no harm.
    void close() {
        view.reset();
        proxies.reset();
        setup.reset();
        // A read that returns nothing of interest waits for the work already queued on the worker;
        // the drain then delivers the results while the database cells still exist to receive
        // them.
        if (database) {
            test::finish((*database)->read<int>([](db::SqliteConnection&) { return 0; }));
            test::drainPostedEvents();
        }
        cells.reset();
        // The close is awaited before the object goes, and the folder that holds the SQLite file
        // is removed last of all.
        if (database) test::finish((*database)->close());
        database.reset();
        transient.reset();
        settings.reset();
        home.reset();
    }

    // Two profiles, the first current with a choice; the core's groups; the
    // proxy running on the Wi-Fi network "home".
    void fill() {
        // The stored choice agrees with the group's current proxy node-a, so rows that move one of
        // the two to node-b change exactly one thing.
        Profile first = profile(1, "first");
        first.selectedMap.set("Proxy", "node-a");
        EXPECT_NO_THROW(test::await(writeProfiles({first, profile(2, "second")})));
        settings->currentProfileId.set(1);
        transient->groups.set({group("Proxy", {"node-a", "node-b"}, "node-a"), group("GLOBAL", {"Proxy"})});
        transient->runTime.set(5);
        transient->currentSSID.set("home");
    }

    // Wraps the pending write in a task that test::await can run. The list is taken by value so
    // that the coroutine's frame owns it while it is suspended.
    QCoro::Task<void> writeProfiles(std::vector<Profile> list) {
        auto write = cells->profiles().setAndReorder(std::move(list));
        co_await write;
    }

    // For writes whose effects are checked right afterwards: waits for the commit, then for every
    // watch that re-reads because of it. The write is passed as a parameter, so the coroutine owns
    // it.
    void settle(PendingWrite write) {
        EXPECT_NO_THROW(
            test::await([](PendingWrite w) -> QCoro::Task<void> { co_await w; }(std::move(write))));
        quiesce();
    }

    // Waits until the database has nothing left to tell: a committed write
    // posts its table names, the watches then re-read on the database's one
    // worker, and their results come back as posted events. Two rounds of
    // "deliver what is posted, then wait for the worker" see all of that.
    void quiesce() {
        for (int round = 0; round < 2; ++round) {
            test::drainPostedEvents();
            // The result does not matter. The single worker gets to this read after the earlier
            // ones, so its end means that theirs have ended too.
            test::finish((*database)->read<int>([](db::SqliteConnection&) { return 0; }));
        }
        // Delivers the results of the reads that the second round waited for.
        test::drainPostedEvents();
    }

    static constexpr QRgb kAccent = 0xFF00897B;
    std::unique_ptr<QTemporaryDir> home;
    std::optional<Installed<db::Database>> database;
    std::unique_ptr<SettingsCells> settings;
    std::unique_ptr<TransientCells> transient;
    std::unique_ptr<DatabaseCells> cells;
    std::unique_ptr<SetupStateCells> setup;
    std::unique_ptr<ProxiesStateCells> proxies;
    std::unique_ptr<ViewStateCells> view;
    // Not reset by build(). Each test has a fixture object of its own, so the count starts at 0
    // there.
    int configCalls = 0;
    // Looked at on each call, so a test can switch between failing and answering without a
    // rebuild.
    bool configFails = false;
};

// ---- which cells a change reaches ----------------------------------------------

TEST_F(DerivedCells, ChangesReachOnlyTheCellsThatWatchWhatChanged) {
    // The set must match exactly: a cell that stays silent although it should signal fails the
    // row, and so does one that signals without need. An empty set means that none of the watched
    // cells may signal.
    struct Row {
        const char* name;
        std::function<void(DerivedCells&)> change;
        std::set<std::string> reached;
    };
    const std::vector<Row> rows = {
        {"a test URL",
         [](DerivedCells& t) {
             // The test URL does feed the delay cells, but those are not among the cells watched
             // here.
             t.settings->appSetting.update([](auto a) {
                 a.testUrl = "http://x/";
                 return a;
             });
         },
         {}},
        {"the route mode alone",
         [](DerivedCells& t) {
             // The same settings cell also holds the system proxy switch and the bypass list. The
             // empty set shows that cells reading those fields stay silent when only a
             // neighbouring field changes.
             t.settings->networkSetting.update([](auto n) {
                 n.routeMode = RouteMode::bypassPrivate;
                 return n;
             });
         },
         {}},
        {"the log level",
         [](DerivedCells& t) {
             t.settings->patchTandrelConfig.update([](auto o) {
                 o.logLevel = LogLevel::debug;
                 return o;
             });
         },
         {"updateParams"}},
        {"the mixed port",
         [](DerivedCells& t) {
             // Reaches proxyState because that state carries the port.
             t.settings->patchTandrelConfig.update([](auto o) {
                 o.mixedPort = 7777;
                 return o;
             });
         },
         {"updateParams", "proxyState", "trayState"}},
        {"the system proxy switch",
         [](DerivedCells& t) {
             t.settings->networkSetting.update([](auto n) {
                 n.systemProxy = false;
                 return n;
             });
         },
         {"proxyState", "trayState"}},
        {"the bypass list",
         [](DerivedCells& t) {
             t.settings->networkSetting.update([](auto n) {
                 n.bypassDomain = {"x"};
                 return n;
             });
         },
         {"proxyState"}},
        {"the outbound mode",
         [](DerivedCells& t) {
             // Direct mode shows no groups, so the list goes from one group to none.
             t.settings->patchTandrelConfig.update([](auto o) {
                 o.mode = Mode::direct;
                 return o;
             });
         },
         {"updateParams", "trayState", "currentGroups"}},
        {"the current network excluded",
         [](DerivedCells& t) { t.settings->excludeSSIDs.set({"home"}); },
         {"suspend", "proxyState"}},
        {"another profile",
         [](DerivedCells& t) {
             // Profile 2 is not the current one. Its new label makes the whole way through the
             // database and back, yet no watched cell may signal.
             t.settle(t.cells->profiles().updateProfile(
                 2, [](const Profile& p) { return p.copyWith({.label = std::string("renamed")}); }));
         },
         {}},
        {"the current profile's choice",
         [](DerivedCells& t) {
             // A choice stored in the current profile, unlike the core's own selection in a later
             // row, does reach the selected map and the tray.
             t.settle(t.cells->profiles().updateProfile(1, [](const Profile& p) {
                 auto c = p;
                 c.selectedMap.set("Proxy", "node-b");
                 return c;
             }));
         },
         {"currentProfile", "selectedMap", "trayState"}},
        {"a current id no profile has",
         [](DerivedCells& t) { t.settings->currentProfileId.set(99); },
         {"currentProfile", "selectedMap", "trayState"}},
        {"the proxy switched off",
         [](DerivedCells& t) { t.transient->runTime.set(std::nullopt); },
         {"isStart", "proxyState", "trayState"}},
        {"the core's selection alone",
         [](DerivedCells& t) {
             // The members are those of fill(); only the group's current proxy moves from node-a
             // to node-b. The current groups leave that field out of what they report, so they
             // stay silent.
             t.transient->groups.set(
                 {group("Proxy", {"node-a", "node-b"}, "node-b"), group("GLOBAL", {"Proxy"})});
         },
         {}},
        {"the check counter", [](DerivedCells& t) { t.transient->checkIpNum.add(); }, {"checkIp"}},
        {"the network card removed",
         [](DerivedCells& t) {
             // The default widgets include network detection. Dropping it changes the dashboard,
             // and also the check trigger, which depends on that card.
             t.settings->appSetting.update([](auto a) {
                 a.dashboardWidgets = {DashboardWidget::networkSpeed};
                 return a;
             });
         },
         {"dashboard", "checkIp"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fill();
        // Lets the writes of fill() run out before any spy exists, or their late signals would be
        // counted for the row.
        quiesce();
        // Built anew for each row, since the pointers lead into objects that build() replaces. The
        // common base class lets one kind of spy serve cells of different value types.
        const std::map<std::string, const CellBase*> watched = {
            {"currentProfile", &setup->currentProfile},
            {"updateParams", &setup->updateParams},
            {"isStart", &setup->isStart},
            {"suspend", &setup->suspend},
            {"proxyState", &setup->proxyState},
            {"trayState", &view->trayState},
            {"checkIp", &view->checkIp},
            {"dashboard", &view->dashboardState},
            {"currentGroups", &proxies->currentGroupsState},
            {"selectedMap", &proxies->selectedMap}};
        std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
        for (const auto& [name, cell] : watched) {
            spies[name] = std::make_unique<QSignalSpy>(cell, &CellBase::changed);
        }
        row.change(*this);
        std::set<std::string> reached;
        for (const auto& [name, spy] : spies) {
            // A cell may depend on several inputs that one change touches, but it still has to
            // signal once and not once per input.
            EXPECT_LE(spy->count(), 1) << name;
            if (spy->count() > 0) reached.insert(name);
        }
        EXPECT_EQ(reached, row.reached);
        // The spies go while the cells they are connected to still exist.
        spies.clear();
        // A fresh stack for the next row, so that no setting or stored profile carries over.
        close();
        build();
    }
}

TEST_F(DerivedCells, RunningSuspendedAndTheSystemProxy) {
    fill();
    // fill() has put the proxy on the network "home", so excluding that name suspends it at once
    // without stopping it.
    settings->excludeSSIDs.set({"home"});
    EXPECT_TRUE(setup->isStart.value());
    EXPECT_TRUE(setup->suspend.value());
    // On only when running and not suspended: true and not true gives false here, and true and not
    // false gives true once the network is gone.
    EXPECT_FALSE(setup->proxyState.value().isStart);
    EXPECT_TRUE(view->trayState.value().isStart);  // the tray's switch stays on
    // An unknown network matches no entry of the excluded list.
    transient->currentSSID.set(std::nullopt);
    EXPECT_FALSE(setup->suspend.value());
    EXPECT_TRUE(setup->proxyState.value().isStart);
    EXPECT_EQ(setup->proxyState.value().port, settings->patchTandrelConfig.value().mixedPort);
    // With no current profile the dependent cells fall back to empty values instead of keeping
    // those of the last profile.
    settings->currentProfileId.set(std::nullopt);
    EXPECT_FALSE(setup->currentProfile.value());
    EXPECT_TRUE(proxies->selectedMap.value().empty());
    EXPECT_FALSE(proxies->proxiesTabState.value().currentGroupName);
}

// ---- inputs of a setup ---------------------------------------------------------

TEST_F(DerivedCells, SetupStateByOverwriteType) {
    db::Database& db = **database;
    // One rule for each place a rule can be stored: for all profiles, added to profile 1, and
    // custom to profile 2. The content of each names its place, so the rows show which places were
    // read.
    Rule global = Rule::parse("DOMAIN,global.example,DIRECT");
    Rule added = Rule::parse("DOMAIN,added.example,DIRECT");
    Rule custom = Rule::parse("DOMAIN,custom.example,REJECT");
    ASSERT_TRUE(test::finish(db.rulesDao().put(global)));
    ASSERT_TRUE(test::finish(db.rulesDao().putProfileAddedRule(1, added)));
    ASSERT_TRUE(test::finish(db.rulesDao().putProfileCustomRule(2, custom)));
    ProxyGroup customGroup;
    customGroup.name = "mine";
    ASSERT_TRUE(test::finish(db.proxyGroupsDao().put(2, customGroup)));
    Script script = Script::create("s");
    ASSERT_TRUE(test::finish(db.scriptsDao().put(script)));

    Profile standard = profile(1, "standard");
    // Minus two million microseconds is -2000 milliseconds, the unit the setup state carries. The
    // negative value also covers a date before the epoch.
    standard.lastUpdateDate = DateTime::fromMicrosecondsSinceEpoch(-2000000, true);
    Profile customProfile = profile(2, "custom");
    customProfile.overwriteType = OverwriteType::custom;
    Profile scripted = profile(3, "script");
    scripted.overwriteType = OverwriteType::script;
    scripted.scriptId = script.id;
    // Two ways for a script to be absent: no id at all, and an id that no stored script has. Both
    // profiles must still load, just without a script.
    Profile noScriptId = profile(4, "no script id");
    noScriptId.overwriteType = OverwriteType::script;
    Profile missingScript = profile(5, "missing script");
    missingScript.overwriteType = OverwriteType::script;
    missingScript.scriptId = script.id + 1;
    EXPECT_NO_THROW(
        test::await(writeProfiles({standard, customProfile, scripted, noScriptId, missingScript})));
    // Set once for all rows, because the DNS override does not depend on the profile and must show
    // up even when there is none.
    settings->overrideDns.set(true);

    struct Row {
        std::optional<std::int64_t> id;
        OverwriteType type;
        std::vector<std::string> addedRules, rules, groups;
        bool script;
        std::optional<std::int64_t> lastUpdate;
    };
    // The standard type takes the profile's added rules ahead of the global ones. The custom type
    // takes only its own rules and groups, and the script type neither. No id and the unknown id
    // 99 both end in the standard type with empty lists.
    const std::vector<Row> rows = {
        {std::nullopt, OverwriteType::standard, {}, {}, {}, false, std::nullopt},
        {1, OverwriteType::standard, {"added.example", "global.example"}, {}, {}, false, -2000},
        {2, OverwriteType::custom, {}, {"custom.example"}, {"mine"}, false, std::nullopt},
        {3, OverwriteType::script, {}, {}, {}, true, std::nullopt},
        {4, OverwriteType::script, {}, {}, {}, false, std::nullopt},
        {5, OverwriteType::script, {}, {}, {}, false, std::nullopt},
        {99, OverwriteType::standard, {}, {}, {}, false, std::nullopt},
    };
    // A rule without content becomes an empty string, which shows up as a mismatch in the
    // comparison instead of throwing.
    auto contents = [](const std::vector<Rule>& rules) {
        std::vector<std::string> out;
        for (const auto& r : rules) out.push_back(r.content.value_or(""));
        return out;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id ? std::to_string(*row.id) : "none");
        // A single read with no handle kept. The id comes back as it was asked for, even when no
        // profile has it.
        const SetupState state = test::await(setup->readSetupState(row.id));
        EXPECT_EQ(state.profileId, row.id);
        EXPECT_EQ(state.overwriteType, row.type);
        EXPECT_EQ(contents(state.addedRules), row.addedRules);
        EXPECT_EQ(contents(state.rules), row.rules);
        std::vector<std::string> groups;
        for (const auto& g : state.proxyGroups) groups.push_back(g.name);
        EXPECT_EQ(groups, row.groups);
        EXPECT_EQ(state.script.has_value(), row.script);
        EXPECT_EQ(state.profileLastUpdateDate, row.lastUpdate);
        EXPECT_TRUE(state.overrideDns);
        EXPECT_EQ(state.dns, settings->patchTandrelConfig.value().dns);
    }
}

TEST_F(DerivedCells, SetupStateLoadsAgainOnlyForWhatItWatches) {
    fill();
    // The handle must be held for the whole test, since the member lives only while something
    // watches it. Loading is asynchronous, so data arrives some time after the watch.
    auto member = setup->setupState.watch(1);
    ASSERT_TRUE(test::waitFor([&] { return member->value().hasData(); }));
    // Connected after the first load, whose own signals would spoil the count of zero below.
    QSignalSpy spy(member.get(), &CellBase::changed);
    // The profile's choice and an unwatched setting: nothing.
    settle(cells->profiles().updateProfile(1, [](const Profile& p) {
        auto c = p;
        c.selectedMap.set("Proxy", "node-b");
        return c;
    }));
    settings->appSetting.update([](auto a) {
        a.testUrl = "http://y/";
        return a;
    });
    // Zero means something only because settle() has already delivered all that the write set off.
    EXPECT_EQ(spy.count(), 0);
    // The DNS override: loads again and carries it.
    settings->overrideDns.set(true);
    // Waits for the new value itself: the member had data before the change, so having data proves
    // nothing.
    ASSERT_TRUE(
        test::waitFor([&] { return member->value().hasData() && member->value().data->overrideDns; }));
    // The overwrite type: loads again.
    settle(cells->profiles().updateProfile(
        1, [](const Profile& p) { return p.copyWith({.overwriteType = OverwriteType::custom}); }));
    ASSERT_TRUE(test::waitFor([&] {
        return member->value().hasData() && member->value().data->overwriteType == OverwriteType::custom;
    }));
}

// ---- the parsed configuration and the custom editor's lists -----------------------

TEST_F(DerivedCells, ParsedConfigurationOncePerLifeAndEditorValidity) {
    // Starts with a failing core. The three cells below all need the configuration of profile 1
    // and share one attempt to get it.
    configFails = true;
    auto target = setup->customOverwriteTargetIsValid.watch({1, std::string("DIRECT")});
    auto node = setup->customOverwriteTargetIsValid.watch({1, std::string("node-a")});
    auto noTarget = setup->customOverwriteTargetIsValid.watch({1, std::nullopt});
    // The failure arrives through a task, so it has to be waited for. The member exists because
    // the three cells read it.
    ASSERT_TRUE(test::waitFor([&] { return setup->tandrelConfig.peek(1)->value().hasError(); }));
    // DIRECT is built in and needs no configuration; node-a can only be found in one; a missing
    // target is not valid in either case.
    EXPECT_TRUE(target->value());  // before any configuration
    EXPECT_FALSE(node->value());
    EXPECT_FALSE(noTarget->value());
    EXPECT_EQ(configCalls, 1);
    // Every reader gone: the next reader parses again.
    target.reset();
    node.reset();
    noTarget.reset();
    // The failed result must not outlive its last reader, otherwise the next one would be given
    // the old error instead of a new attempt.
    EXPECT_EQ(setup->tandrelConfig.liveCount(), 0u);
    configFails = false;
    // Mixes a proxy from the configuration with a built-in name; both have to be accepted.
    auto proxiesValid = setup->customOverwriteProxiesIsValid.watch({1, {"node-a", "REJECT"}});
    auto useValid = setup->customOverwriteUseIsValid.watch({1, {"pp"}});
    // One unknown name is enough to make the whole list invalid: pp exists, qq does not.
    auto useInvalid = setup->customOverwriteUseIsValid.watch({1, {"pp", "qq"}});
    ASSERT_TRUE(test::waitFor([&] { return proxiesValid->value(); }));
    EXPECT_TRUE(useValid->value());
    EXPECT_FALSE(useInvalid->value());
    // One failed attempt before and one successful parse now, shared by the three new cells.
    EXPECT_EQ(configCalls, 2);
    // Joins the member that the cells above keep alive, so it gets the finished parse and the
    // count stays at 2.
    const TandrelConfig config = test::await(settledValue(setup->tandrelConfig.watch(1)));
    EXPECT_EQ(config.proxies.size(), 1u);
    EXPECT_EQ(configCalls, 2);  // the living member's parse
    ProxyGroup empty;
    // A group without members passes; the copy that names an unknown proxy must not.
    empty.name = "empty";
    ProxyGroup bad = empty;
    bad.proxies = std::vector<std::string>{"nowhere"};
    // Groups are keyed by their JSON text.
    EXPECT_TRUE(setup->customOverwriteGroupIsValid.watch({1, empty.toJson().dump()})->value());
    EXPECT_FALSE(setup->customOverwriteGroupIsValid.watch({1, bad.toJson().dump()})->value());
}

// ---- the proxies view ----------------------------------------------------------------

TEST_F(DerivedCells, GroupsByModeAndSearch) {
    // The mixed case in Node-A tests the search, and its place as current proxy tests that the
    // view leaves that field out.
    transient->groups.set({group("Proxy", {"Node-A", "other"}, "Node-A"),
                           group("Hidden", {"h"}, "", {}, true), group("GLOBAL", {"Proxy"})});
    struct Row {
        Mode mode;
        std::string search;
        std::vector<std::string> groups;
    };
    // Rule mode drops hidden groups and GLOBAL, global mode shows all, direct mode none. The
    // search looks at member names and ignores case: "prox" finds GLOBAL, whose member is Proxy,
    // but not the group Proxy itself, whose members are Node-A and other. A space is not trimmed
    // away, so it matches nothing.
    const std::vector<Row> rows = {
        {Mode::rule, "", {"Proxy"}},     {Mode::global, "", {"Proxy", "Hidden", "GLOBAL"}},
        {Mode::direct, "", {}},          {Mode::direct, "node", {}},
        {Mode::rule, "NODE", {"Proxy"}}, {Mode::global, "prox", {"GLOBAL"}},
        {Mode::rule, " ", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(enumText(row.mode)) + " '" + row.search + "'");
        settings->patchTandrelConfig.update([&](auto o) {
            o.mode = row.mode;
            return o;
        });
        // The search text is the key, so each text has a member of its own, which then follows the
        // mode.
        auto filtered = proxies->filterGroupsState.watch(row.search);
        std::vector<std::string> names;
        for (const auto& g : filtered->value().value) {
            names.push_back(g.name);
            // The current proxy is blank in the groups and their members, so a new selection by
            // the core does not make the whole list look changed. An unset field counts as blank.
            for (const auto& p : g.all) EXPECT_EQ(p.now.value_or(""), "");
            EXPECT_EQ(g.now.value_or(""), "");
        }
        EXPECT_EQ(names, row.groups);
    }
}

TEST_F(DerivedCells, SelectionWalksDelaysAndDescriptions) {
    // A -> B -> node (B's URL), C <-> D in a circle, E a URL test group.
    Group a = group("A", {"B"}, "", std::string("http://a/"));
    // The groups have no current proxy from the core, apart from E, so the walks follow the
    // profile's choices.
    a.type = GroupType::Selector;
    Group b = group("B", {"node"}, "");
    Group c = group("C", {"D"}, "", std::string("http://c/"));
    Group d = group("D", {"C"}, "", std::string("http://d/"));
    Group e = group("E", {"node", "x"}, "x");
    e.type = GroupType::URLTest;
    transient->groups.set({a, b, c, d, e});
    Profile p = profile(1, "p");
    p.selectedMap.set("A", "B");
    p.selectedMap.set("B", "node");
    p.selectedMap.set("C", "D");
    p.selectedMap.set("D", "C");
    // Deliberately different from x, the core's current proxy for E, to show which of the two
    // wins.
    p.selectedMap.set("E", "node");
    EXPECT_NO_THROW(test::await(writeProfiles({p})));
    settings->currentProfileId.set(1);
    settings->appSetting.update([](auto s) {
        // The spaces must be trimmed, because the delays below are stored under the bare address.
        s.testUrl = " http://fallback/ ";
        return s;
    });
    // Only the fallback address and D's address have delays. A lookup under the address of A or C
    // would find nothing, so a wrong address cannot pass unnoticed.
    DelayMap delays;
    OrderedMap<std::string, std::optional<std::int64_t>> fallback;
    fallback.set("node", 42);
    delays.set("http://fallback/", fallback);
    OrderedMap<std::string, std::optional<std::int64_t>> atD;
    atD.set("C", 7);
    delays.set("http://d/", atD);
    transient->delayDataSource.set(delays);

    // From A to B to node, where the walk ends because no group has that name.
    EXPECT_EQ(proxies->realSelectedProxyState.watch("A")->value().proxyName, "node");
    // The last group passed (B) has no URL: the fallback applies, not A's.
    EXPECT_EQ(proxies->delay.watch({"A", std::nullopt})->value(), 42);
    // The circle ends where it comes back, with the URL of the last group.
    const SelectedProxyState circle = proxies->realSelectedProxyState.watch("C")->value();
    EXPECT_EQ(circle.proxyName, "C");
    EXPECT_EQ(circle.testUrl, std::optional<std::string>("http://d/"));
    // The walk goes from C to D and back to C, so the delay is looked up for C under D's address,
    // which holds 7.
    EXPECT_EQ(proxies->delay.watch({"C", std::nullopt})->value(), 7);
    // In a URL test group the core's pick x counts, not the profile's node.
    EXPECT_EQ(proxies->selectedProxyName.watch("E")->value(), std::optional<std::string>("x"));
    EXPECT_EQ(proxies->selectedProxyName.watch("nothing")->value(), std::nullopt);
    // A name that is a group gets the end of its walk added in brackets; Z is no group and keeps
    // its bare type.
    EXPECT_EQ(proxies->proxyDesc.watch({"A", "Selector"})->value(), "Selector(node)");
    EXPECT_EQ(proxies->proxyDesc.watch({"Z", "Selector"})->value(), "Selector");
    // An address of spaces only counts as none, so the trimmed one from the settings is used.
    EXPECT_EQ(proxies->realTestUrl.watch(std::string("  "))->value(), "http://fallback/");
}

// ---- tray, hot keys, colours, check trigger, navigation ------------------------------

TEST_F(DerivedCells, HotKeysTakeTheFirstBinding) {
    // Two bindings for one action: the one listed first, with key 4, is taken.
    settings->hotKeyActions.set({HotKeyAction(HotAction::mode, 4), HotKeyAction(HotAction::mode, 5)});
    EXPECT_EQ(view->getHotKeyAction.watch(HotAction::mode)->value().key, 4);
    // An action without a binding still gives a usable value: the action itself, with no key and
    // no modifiers.
    const HotKeyAction unbound = view->getHotKeyAction.watch(HotAction::tun)->value();
    EXPECT_EQ(unbound.action, HotAction::tun);
    EXPECT_FALSE(unbound.key);
    EXPECT_TRUE(unbound.modifiers.empty());
}

TEST_F(DerivedCells, ColourSeedPrecedence) {
    const std::uint32_t given = 0xFF3F51B5;
    const std::int64_t theme = 0xFFE91E63;
    struct Row {
        std::optional<std::uint32_t> color;
        bool ignoreConfig;
        std::optional<std::int64_t> themeColor;
        QRgb seed;
    };
    // The colour asked for wins, then the theme's own colour unless the caller ignores the
    // settings, then the accent.
    const std::vector<Row> rows = {
        {given, false, theme, given},
        {std::nullopt, false, theme, static_cast<QRgb>(theme)},
        {std::nullopt, true, theme, kAccent},  // no platform palette: the accent
        {std::nullopt, false, std::nullopt, kAccent},
    };
    for (const Row& row : rows) {
        settings->themeSetting.update([&](auto t) {
            t.primaryColor = row.themeColor;
            return t;
        });
        // The settings are changed before the watch, so the scheme is worked out for this row's
        // theme colour. The handle keeps it alive for the check.
        auto scheme = view->genColorScheme.watch({Brightness::dark, row.color, row.ignoreConfig});
        EXPECT_EQ(scheme->value(), colorSchemeOf(QColor::fromRgba(row.seed), Brightness::dark,
                                                 settings->themeSetting.value().schemeVariant));
    }
    // The last row left no theme colour, so this is the accent's scheme; it must still be marked
    // as dark.
    EXPECT_TRUE(view->genColorScheme.watch({Brightness::dark, std::nullopt, false})->value().dark);
}

// Each of the nine variants of the theme settings reaches the scheme, and the
// platform palette's colour (the desktop's highlight) comes before the accent.
TEST_F(DerivedCells, ColourSchemeFollowsTheVariantAndThePlatformColour) {
    // One member for the whole loop. The variant is not part of its key, so the value has to
    // follow the settings.
    auto scheme = view->genColorScheme.watch({Brightness::light, std::nullopt, true});
    std::set<QRgb> primaries;
    // Turns the position in the name table into the variant, which needs the variants to be
    // numbered from 0 without gaps.
    for (std::size_t i = 0; i < EnumTraits<SchemeVariant>::names.size(); ++i) {
        const auto variant = static_cast<SchemeVariant>(i);
        settings->themeSetting.update([&](auto t) {
            t.schemeVariant = variant;
            return t;
        });
        EXPECT_EQ(scheme->value(), colorSchemeOf(QColor::fromRgba(kAccent), Brightness::light, variant));
        primaries.insert(scheme->value().primary.rgba());
    }
    // Asks for five different primaries only, as some variants may share one.
    EXPECT_GE(primaries.size(), 5u);  // a chromatic seed: the variants differ

    AppearanceSeeds seeds;
    seeds.accent = QColor::fromRgba(kAccent);
    seeds.palettePrimary = QColor(0x35, 0x84, 0xE4);
    // A second set of view cells over the same sources, differing only in the palette colour. The
    // settings' colour is ignored here too, so only the palette and the accent are left to choose
    // from.
    ViewStateCells platform(*settings, *transient, cells->profiles(), *setup, *proxies, seeds);
    const SchemeVariant variant = settings->themeSetting.value().schemeVariant;
    EXPECT_EQ(platform.genColorScheme.watch({Brightness::dark, std::nullopt, true})->value(),
              colorSchemeOf(*seeds.palettePrimary, Brightness::dark, variant));
}

TEST_F(DerivedCells, IpCheckTriggerAndNavigation) {
    // Connected before the card is removed and put back, so that both changes are counted.
    QSignalSpy checks(&view->checkIp, &CellBase::changed);
    settings->appSetting.update([](auto a) {
        a.dashboardWidgets = {DashboardWidget::networkSpeed};
        return a;
    });
    settings->appSetting.update([](auto a) {
        a.dashboardWidgets = {DashboardWidget::networkSpeed, DashboardWidget::networkDetection};
        return a;
    });
    EXPECT_EQ(checks.count(), 2);
    EXPECT_TRUE(view->checkIp.value().c);

    // If the entry were missing altogether, the default item would be returned, and its empty
    // modes read as not shown.
    auto proxiesItem = [&] {
        for (const auto& item : view->navigationItemsState.value().value) {
            if (item.label == PageLabel::proxies) return item;
        }
        return NavigationItem{};
    };
    EXPECT_TRUE(proxiesItem().modes.empty());  // before start-up, no profile
    EXPECT_NO_THROW(test::await(writeProfiles({profile(1, "p")})));
    // Before start-up has finished, having a profile is enough to show the page.
    EXPECT_FALSE(proxiesItem().modes.empty());
    // From here on the groups of the current mode decide. The group Proxy exists, but direct mode
    // shows none, so the entry disappears although there is a profile.
    transient->init.set(true);
    settings->patchTandrelConfig.update([](auto o) {
        o.mode = Mode::direct;
        return o;
    });
    transient->groups.set({group("Proxy", {"n"})});
    EXPECT_TRUE(proxiesItem().modes.empty());  // direct: no groups shown
    auto tools = [&] {
        std::vector<PageLabel> labels;
        for (const auto& item : view->moreToolsSelectorState.value().navigationItems)
            labels.push_back(item.label);
        return labels;
    };
    // The comparison is exact: with this window size only the resources page is left for the tools
    // list.
    transient->viewSize.set(ViewSize{1200, 800});
    EXPECT_EQ(tools(), std::vector<PageLabel>{PageLabel::resources});
}

// ---- editors' scopes -------------------------------------------------------------------

TEST(EditorScopes, RecordsLiveInTheirScopeOnly) {
    // The root scope holds no record. The inner catch compares the message and throws again, so
    // that the outer macro can still check the type.
    EditorScope root;
    EXPECT_THROW(
        {
            try {
                root.proxyGroupProvider();
            } catch (const EditorScopeError& e) {
                EXPECT_STREQ(e.what(), "Initialization proxyGroupProvider error");
                throw;
            }
        },
        EditorScopeError);
    EXPECT_THROW(
        {
            try {
                root.ruleProvider();
            } catch (const EditorScopeError& e) {
                EXPECT_STREQ(e.what(), "Initialization RuleProvider error");
                throw;
            }
        },
        EditorScopeError);
    ProxyGroup edited;
    edited.name = "g";
    auto groupScope = EditorScope::forProxyGroup(root, edited);
    // The rule's scope is a child of the group's scope, which is how it can reach the group record
    // below.
    auto ruleScope = EditorScope::forRule(*groupScope, Rule::parse("MATCH,DIRECT"));
    QSignalSpy spy(&ruleScope->proxyGroupProvider(), &CellBase::changed);
    // Writing back an equal value is no change, so nothing may be signalled.
    ruleScope->proxyGroupProvider().update([](ProxyGroup g) { return g; });
    EXPECT_EQ(spy.count(), 0);
    // Changed through the group's scope but seen by a spy attached through the rule's scope: both
    // lead to the same cell, not to copies.
    groupScope->proxyGroupProvider().update([](ProxyGroup g) {
        g.name = "h";
        return g;
    });
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(ruleScope->ruleProvider().value().ruleTarget, std::optional<std::string>("DIRECT"));
    // The lookup goes from a scope to its parents and not down to its children, so the group's
    // scope cannot see the rule.
    EXPECT_THROW(groupScope->ruleProvider(), EditorScopeError);
}

}  // namespace
}  // namespace brisel
