// The managers of the application root over plain hooks: what each event
// turns into, in what order, and the bounds the client adds (a bounded
// message queue, system-proxy updates one at a time, hot-key passes that
// never overlap).

#include "app/common/async/future.h"
#include "app/managers/app_state_manager.h"
#include "app/managers/application_root.h"
#include "app/managers/client_shell.h"
#include "app/managers/connectivity_manager.h"
#include "app/managers/core_manager.h"
#include "app/managers/hot_key_manager.h"
#include "app/managers/proxy_manager.h"
#include "app/managers/status_manager.h"
#include "app/managers/theme_manager.h"
#include "app/managers/window_manager.h"
#include "app/providers/actions/action_wiring.h"
#include "app/providers/actions/theme_action.h"
#include "app/providers/transient_cells.h"
#include "tests/support/test_util.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace brisel {
namespace {

// A wait that completes on a later turn of the event loop.
QCoro::Task<void> later(std::chrono::milliseconds delay) {
    Completer<Unit> done;
    // The timer's lambda holds its own copy of the completer, and completing the copy wakes the
    // await below. The timer therefore needs no reference into the coroutine.
    QTimer::singleShot(delay, [done] { done.complete(Unit{}); });
    co_await done.future();
}

// ---- message queue ----

TEST(StatusManager, MessagesShowOneAfterAnotherAndDismissalShowsTheNextAtOnce) {
    StatusManager status;
    status.setDuration(80ms);
    std::vector<QString> shown;
    QObject::connect(&status, &StatusManager::currentChanged, [&] {
        // The signal can also report that nothing is shown any more. Such changes are skipped, so
        // the list holds each text in the order it appeared.
        if (status.shown()) shown.push_back(QString::fromStdString(status.shown()->text));
    });
    status.message(QStringLiteral("one"));
    status.message(QStringLiteral("two"));
    status.message(QStringLiteral("three"));
    EXPECT_EQ(status.current().value(QStringLiteral("text")).toString(), QStringLiteral("one"));
    // The message on show does not count as waiting: three were sent, one is shown and two wait.
    EXPECT_EQ(status.waiting(), 2);
    // Swiping the first away shows the second at once.
    status.cancelMessage(QString::fromStdString(status.shown()->id));
    EXPECT_EQ(status.shown()->text, "two");
    // The rest time out in order.
    ASSERT_TRUE(test::waitFor([&] { return !status.shown() && status.waiting() == 0; }));
    EXPECT_EQ(shown,
              (std::vector<QString>{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
    // A dismissal just as the timer ran out removes nothing twice.
    status.message(QStringLiteral("four"));
    // The id is kept because the message is gone after the first call. The second call uses an id
    // that no longer exists and must do nothing; removing whatever is shown at that moment would
    // lose the next message.
    const QString id = QString::fromStdString(status.shown()->id);
    status.cancelMessage(id);
    status.cancelMessage(id);
    EXPECT_FALSE(status.shown().has_value());
    status.message(QString());
    EXPECT_FALSE(status.shown().has_value());
}

TEST(StatusManager, ABurstQueuesEachTextOnceAndAtMostTheLimit) {
    StatusManager status;
    // Long enough that no message times out during the test, so the counts below change only
    // through the calls made here.
    status.setDuration(10s);
    status.setMaxWaiting(3);
    status.message(QStringLiteral("shown"));
    // Fifty equal texts leave one waiting entry, because a text that already waits is not queued
    // again.
    for (int i = 0; i < 50; ++i) status.message(QStringLiteral("core error"));
    EXPECT_EQ(status.waiting(), 1);
    // "core error" already waits, so errors 0 and 1 fill the three places. From error 2 on, each
    // new text pushes out the oldest: first "core error", then errors 0 to 6. Errors 7, 8 and 9
    // remain.
    for (int i = 0; i < 10; ++i) status.message(QStringLiteral("error %1").arg(i));
    EXPECT_EQ(status.waiting(), 3);
    // The newest stay; the oldest waiting ones were dropped.
    status.cancelMessage(QString::fromStdString(status.shown()->id));
    EXPECT_EQ(status.shown()->text, "error 7");
}

TEST(StatusManager, ActionRunsAfterTheMessageGoes) {
    StatusManager status;
    bool ran = false;
    MessageAction undo;
    undo.label = "Undo";
    undo.onPressed = Callback<>([&] {
        ran = true;
        // By the time the action runs its message is already gone, so an action that sends a
        // message of its own finds the place free.
        EXPECT_FALSE(status.shown().has_value());
    });
    status.message(QStringLiteral("with action"), undo);
    EXPECT_EQ(status.current().value(QStringLiteral("actionLabel")).toString(), QStringLiteral("Undo"));
    status.runAction(QString::fromStdString(status.shown()->id));
    EXPECT_TRUE(ran);
}

// ---- system proxy ----

struct ProxyCalls {
    std::vector<QString> calls;
    // Calls that have begun and not yet ended. Each hook waits between raising and lowering the
    // count, so a second call started in that time would push maxActive to 2.
    int active = 0;
    int maxActive = 0;
    // The hooks keep a pointer to this recorder, so it has to outlive the manager and stay where
    // it is; the test declares it first for that reason.
    ProxyManagerPort port() {
        ProxyManagerPort port;
        port.startProxy = [this](int p, QStringList bypass) -> QCoro::Task<bool> {
            ++active;
            maxActive = std::max(maxActive, active);
            co_await later(20ms);
            calls.push_back(QStringLiteral("start %1 %2").arg(p).arg(bypass.join(u',')));
            --active;
            co_return p > 0 && p < 65536;
        };
        port.stopProxy = [this]() -> QCoro::Task<bool> {
            ++active;
            maxActive = std::max(maxActive, active);
            co_await later(20ms);
            calls.push_back(QStringLiteral("stop"));
            --active;
            co_return true;
        };
        return port;
    }
};

ProxyState proxyState(bool isStart, bool systemProxy, std::int64_t port = 7890) {
    ProxyState state;
    state.isStart = isStart;
    state.systemProxy = systemProxy;
    state.port = port;
    // This list reaches startProxy as its bypass argument, which is why the recorded calls end in
    // localhost.
    state.bassDomain = {"localhost"};
    return state;
}

TEST(ProxyManager, UpdatesRunInOrderNeverTwoAtOnce) {
    ProxyCalls calls;
    ProxyManager manager(calls.port());
    // The proxy is started only when isStart and systemProxy are both true; with either one false
    // the update is a stop. All four updates are queued before the event loop turns, so they would
    // overlap if the manager did not chain them.
    manager.scheduleUpdate(proxyState(false, true));  // at start: cleared once
    manager.scheduleUpdate(proxyState(true, true));
    manager.scheduleUpdate(proxyState(true, false));  // option off while running
    // Port 0 is handed on unchanged, and the hook answers false for it. The manager still becomes
    // idle.
    manager.scheduleUpdate(proxyState(true, true, 0));
    auto idle = manager.idle();
    ASSERT_TRUE(test::waitFor([&] { return idle.isCompleted(); }));
    EXPECT_EQ(calls.calls,
              (std::vector<QString>{QStringLiteral("stop"), QStringLiteral("start 7890 localhost"),
                                    QStringLiteral("stop"), QStringLiteral("start 0 localhost")}));
    EXPECT_EQ(calls.maxActive, 1);
}

TEST(ProxyManager, AFailingUpdateIsLoggedAndTheChainGoesOn) {
    std::vector<QString> calls;
    ProxyManagerPort port;
    port.startProxy = [&](int, QStringList) -> QCoro::Task<bool> {
        calls.push_back(QStringLiteral("start"));
        throw std::runtime_error("no desktop");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself and not be held in the returned task until it is awaited.
        co_return true;
    };
    port.stopProxy = [&]() -> QCoro::Task<bool> {
        calls.push_back(QStringLiteral("stop"));
        co_return true;
    };
    ProxyManager manager(port);
    manager.scheduleUpdate(proxyState(true, true));
    // Queued behind the update that throws: its stop is recorded only if the failure does not
    // break the chain.
    manager.scheduleUpdate(proxyState(false, true));
    auto idle = manager.idle();
    ASSERT_TRUE(test::waitFor([&] { return idle.isCompleted(); }));
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("start"), QStringLiteral("stop")}));
}

// ---- hot keys ----

class RecordingBackend : public HotKeyBackend {
  public:
    // Empties the registrations but leaves ids alone, so the tests can compare the ids of one pass
    // with those of the next.
    QCoro::Task<void> unregisterAll() override {
        ++active;
        maxActive = std::max(maxActive, active);
        co_await later(delay);
        registered.clear();
        --active;
    }
    QCoro::Task<bool> registerKey(QString id, PhysicalKey key, std::set<KeyboardModifier> modifiers,
                                  std::function<void()> onKeyDown) override {
        ++active;
        maxActive = std::max(maxActive, active - 1 + 1);
        co_await later(delay);
        ids.push_back(id);
        // The callback is kept with its key so that a test can call press() in place of a real key
        // press.
        registered.push_back({key, modifiers, std::move(onKeyDown)});
        --active;
        co_return true;
    }
    struct Entry {
        PhysicalKey key;
        std::set<KeyboardModifier> modifiers;
        std::function<void()> press;
    };
    std::vector<Entry> registered;
    // Grows over all passes and is never cleared: with two bindings, entries 0 and 1 belong to the
    // first pass and 2 and 3 to the second.
    std::vector<QString> ids;
    // How long each backend call takes. A test raises it to leave more time in which passes could
    // overlap.
    std::chrono::milliseconds delay{5};
    int active = 0;
    int maxActive = 0;
};

TEST(HotKeyManager, OnlyBindingsWithAKeyAndAModifierAreRegisteredAndRunTheirAction) {
    RecordingBackend backend;
    std::vector<HotAction> ran;
    HotKeyManager manager(backend, [&](HotAction action) { ran.push_back(action); });
    manager.setBindings({
        HotKeyAction(HotAction::start, hid::keyboard(0x04),
                     {KeyboardModifier::control, KeyboardModifier::alt}),
        HotKeyAction(HotAction::view, hid::keyboard(0x05)),                      // a key, no modifier
        HotKeyAction(HotAction::mode, std::nullopt, {KeyboardModifier::shift}),  // modifiers, no key
        HotKeyAction(HotAction::tun, hid::keyboard(0x06), {KeyboardModifier::meta}),
    });
    auto idle = manager.idle();
    ASSERT_TRUE(test::waitFor([&] { return idle.isCompleted(); }));
    // Of the four bindings only start and tun have both a key and a modifier. They are registered
    // in list order, so index 0 is start and index 1 is tun.
    ASSERT_EQ(backend.registered.size(), 2u);
    EXPECT_EQ(backend.registered[0].key, hid::keyboard(0x04));
    EXPECT_EQ(backend.registered[0].modifiers,
              (std::set<KeyboardModifier>{KeyboardModifier::alt, KeyboardModifier::control}));
    // Pressed in the reverse of the registration order, so the result shows that each callback
    // runs its own action.
    backend.registered[1].press();
    backend.registered[0].press();
    EXPECT_EQ(ran, (std::vector<HotAction>{HotAction::tun, HotAction::start}));

    // Changing one binding registers all again under new ids.
    const std::vector<QString> before = backend.ids;
    manager.setBindings({
        HotKeyAction(HotAction::start, hid::keyboard(0x07), {KeyboardModifier::control}),
        HotKeyAction(HotAction::tun, hid::keyboard(0x06), {KeyboardModifier::meta}),
    });
    idle = manager.idle();
    ASSERT_TRUE(test::waitFor([&] { return idle.isCompleted(); }));
    ASSERT_EQ(backend.registered.size(), 2u);
    EXPECT_NE(backend.ids[2], before[0]);
    // The tun binding is the same in both lists and still gets a new id, because a pass drops all
    // registrations and makes them afresh.
    EXPECT_NE(backend.ids[3], before[1]);
    // The same list again changes nothing.
    const int passes = manager.passes();
    manager.setBindings({
        HotKeyAction(HotAction::start, hid::keyboard(0x07), {KeyboardModifier::control}),
        HotKeyAction(HotAction::tun, hid::keyboard(0x06), {KeyboardModifier::meta}),
    });
    // Lists are compared by content: an equal list built anew starts no pass, so the registered
    // keys are not dropped for nothing.
    EXPECT_EQ(manager.passes(), passes);
}

TEST(HotKeyManager, PassesNeverOverlapAndTheNewestListWins) {
    RecordingBackend backend;
    backend.delay = 30ms;
    HotKeyManager manager(backend, [](HotAction) {});
    // The first list starts a pass that is still waiting in the backend when the others arrive.
    // Each later list replaces the one waiting before it, so only the fifth is left, with the key
    // 0x04 + 4 = 0x08.
    for (int i = 0; i < 5; ++i) {
        manager.setBindings(
            {HotKeyAction(HotAction::start, hid::keyboard(0x04 + i), {KeyboardModifier::control})});
    }
    auto idle = manager.idle();
    ASSERT_TRUE(test::waitFor([&] { return idle.isCompleted(); }));
    // The first pass, then only the newest waiting list.
    EXPECT_EQ(manager.passes(), 2);
    ASSERT_EQ(backend.registered.size(), 1u);
    EXPECT_EQ(backend.registered[0].key, hid::keyboard(0x08));
    EXPECT_LE(backend.maxActive, 1);
}

TEST(HotKeyManager, KeysymsOfTheKeyTable) {
    // For Latin letters and digits an X11 keysym equals the character code. A letter key gives the
    // lower-case letter, the one it types without Shift.
    EXPECT_EQ(keysymOf(hid::keyboard(0x04)), std::optional<std::uint32_t>('a'));
    EXPECT_EQ(keysymOf(hid::keyboard(0x1e)), std::optional<std::uint32_t>('1'));
    EXPECT_EQ(keysymOf(hid::keyboard(0x3a)), std::optional<std::uint32_t>(0xffbe));  // F1
    // A key outside the table gives no value at all, so the caller can tell it from a real keysym
    // and leave the binding out.
    EXPECT_EQ(keysymOf(0x00FF0000u), std::nullopt);
}

// ---- core events ----

struct CoreRecorder {
    std::vector<std::string> logs;
    std::vector<QString> notifiers;
    // Holds the last value set for each key. Tests clear it before a step, so that afterwards it
    // contains just what that step wrote.
    std::map<std::string, bool> updating;
    CoreStatus status = CoreStatus::connected;
    bool resumed = true;
    int groupRefreshes = 0;
    // Hooks over this recorder's own fields. A test changes status or resumed directly and the
    // manager sees the new value at its next question.
    CoreManagerPort port() {
        CoreManagerPort port;
        port.addLog = [this](const Log& log) { logs.push_back(log.payload); };
        port.showNotifier = [this](const QString& text) { notifiers.push_back(text); };
        port.coreStatus = [this] { return status; };
        port.setCoreStatus = [this](CoreStatus next) { status = next; };
        port.resumed = [this] { return resumed; };
        port.setUpdating = [this](const std::string& key, bool value) { updating[key] = value; };
        port.setDelay = [](const Delay&) {};
        port.updateGroupsDebounce = [this] { ++groupRefreshes; };
        return port;
    }
};

Log logOf(LogLevel level, std::string payload) {
    Log log;
    log.logLevel = level;
    log.payload = std::move(payload);
    return log;
}

TEST(CoreManager, EventTable) {
    CoreRecorder recorder;
    // No core is attached; the test calls the event methods itself.
    CoreManager manager(nullptr, recorder.port());
    manager.setGroupRefreshDelay(30ms);
    manager.onLog(logOf(LogLevel::error, "dial failed"));
    manager.onLog(logOf(LogLevel::info, "started"));
    EXPECT_EQ(recorder.logs, (std::vector<std::string>{"dial failed", "started"}));
    // Both lines reach the log, but only the one at error level is also shown to the user.
    EXPECT_EQ(recorder.notifiers, (std::vector<QString>{QStringLiteral("dial failed")}));

    recorder.notifiers.clear();
    manager.onGeoUpdate("GeoIP", false, false, std::string("checksum mismatch"));
    // A failed update is announced twice: first the usual closing message for the resource, then
    // the text of the error.
    ASSERT_EQ(recorder.notifiers.size(), 2u);
    EXPECT_TRUE(recorder.notifiers[0].contains(QStringLiteral("GEOIP")))
        << recorder.notifiers[0].toStdString();
    EXPECT_TRUE(recorder.notifiers[0].contains(QStringLiteral("updated")));
    EXPECT_EQ(recorder.notifiers[1], QStringLiteral("checksum mismatch"));
    // The reported name is brought to one spelling before the key is built: GeoIP ends up under
    // GEOIP, and geo-site further down under GEOSITE without its hyphen.
    EXPECT_EQ(recorder.updating["geo_resource_GEOIP"], false);
    recorder.notifiers.clear();
    manager.onGeoUpdate("geo-site", true, false, std::nullopt);
    EXPECT_TRUE(recorder.notifiers.at(0).startsWith(QStringLiteral("Updating")));
    EXPECT_EQ(recorder.updating["geo_resource_GEOSITE"], true);
    // The second flag marks an update that found nothing newer, which changes the closing text.
    // The list still holds the message for geo-site, so this one is at index 1.
    manager.onGeoUpdate("mmdb", false, true, std::string());
    EXPECT_TRUE(recorder.notifiers.at(1).contains(QStringLiteral("up to date")));
    // An unknown resource name is an error and not ignored, so a caller that passes on names from
    // elsewhere has to expect the exception.
    EXPECT_THROW(manager.onGeoUpdate("unknown", false, false, std::nullopt), std::exception);

    // A crash while connected: disconnected, and shown only in the foreground.
    recorder.notifiers.clear();
    recorder.resumed = false;
    manager.onCrash("core exited");
    // The status changes in the background too; only the message is held back.
    EXPECT_EQ(recorder.status, CoreStatus::disconnected);
    EXPECT_TRUE(recorder.notifiers.empty());
    manager.onCrash("again");  // not connected: nothing
    EXPECT_TRUE(recorder.notifiers.empty());
    // The first crash set the status to disconnected, and a crash is acted on only while
    // connected, so the test puts it back by hand.
    recorder.status = CoreStatus::connected;
    recorder.resumed = true;
    manager.onCrash("core exited");
    EXPECT_EQ(recorder.notifiers, (std::vector<QString>{QStringLiteral("core exited")}));

    // A burst of delays ends in one group refresh.
    for (int i = 0; i < 20; ++i) manager.onDelay(Delay{"node", "http://t", i});
    // The twenty calls run without a turn of the event loop between them, so the 30 ms timer
    // cannot fire until all of them are in.
    ASSERT_TRUE(test::waitFor([&] { return recorder.groupRefreshes == 1; }));
}

// A core that goes away ends the geo updates it reported and never ended;
// an update that ended, and a status that stays connected, are left alone.
TEST(CoreManager, ACoreThatGoesAwayEndsTheGeoUpdatesItReported) {
    // One way for the manager to learn that its core is gone. All of them must have the same
    // effect on open updates.
    struct Case {
        const char* name;
        std::function<void(CoreManager&)> goAway;
    };
    const std::vector<Case> cases = {
        {"crash event", [](CoreManager& m) { m.onCrash("core done"); }},
        {"restarting", [](CoreManager& m) { m.onCoreStatusChanged(CoreStatus::connecting); }},
        {"stopped", [](CoreManager& m) { m.onCoreStatusChanged(CoreStatus::disconnected); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreRecorder recorder;
        CoreManager manager(nullptr, recorder.port());
        manager.onGeoUpdate("GEOIP", true, false, std::nullopt);
        manager.onGeoUpdate("ASN", true, false, std::nullopt);
        // ASN has begun and ended, so it is no longer open; GEOIP has only begun. Just GEOIP may
        // be touched when the core goes.
        manager.onGeoUpdate("ASN", false, true, std::nullopt);
        manager.onCoreStatusChanged(CoreStatus::connected);
        EXPECT_TRUE(recorder.updating["geo_resource_GEOIP"]);
        recorder.updating.clear();
        c.goAway(manager);
        // The whole map is compared, not just one key, so a needless write for ASN would fail the
        // test as well.
        EXPECT_EQ(recorder.updating, (std::map<std::string, bool>{{"geo_resource_GEOIP", false}}));
        // Each is ended once.
        recorder.updating.clear();
        // The open updates were forgotten when they were ended, so a second notice, such as a
        // status change after a crash event, finds nothing to do.
        manager.onCoreGone();
        EXPECT_TRUE(recorder.updating.empty());
    }
}

TEST(CoreManager, ANewCurrentProfileRunsOneFullSetupAfterTheFrame) {
    int setups = 0;
    CoreManagerPort port;
    port.fullSetup = [&] { ++setups; };
    CoreManager manager(nullptr, port);
    manager.onCurrentProfileChanged();
    // Nothing runs inside the call itself; the setup comes on a later turn of the event loop, here
    // during the wait below.
    EXPECT_EQ(setups, 0);
    ASSERT_TRUE(test::waitFor([&] { return setups == 1; }));
}

// ---- lifecycle and suspend ----

TEST(AppStateManager, AnExcludedNetworkPausesTheListenersOnlyWhileRunning) {
    bool running = true;
    std::vector<QString> calls;
    AppStateManagerPort port;
    port.isStart = [&] { return running; };
    port.stopListener = [&] { calls.push_back(QStringLiteral("stop")); };
    port.startListener = [&] { calls.push_back(QStringLiteral("start")); };
    port.incrementCheckIpNum = [&] { calls.push_back(QStringLiteral("checkIp")); };
    AppStateManager manager(port);
    manager.setSuspendDelay(30ms);
    manager.onSuspendChanged(true);
    // The stop waits for the suspend delay, so nothing has been called yet when onSuspendChanged
    // returns.
    EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(test::waitFor([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("stop"), QStringLiteral("checkIp")}));
    // The hook reads this variable by reference, so from here on the manager is told that nothing
    // runs. Leaving the excluded network must then not start a listener.
    running = false;
    manager.onSuspendChanged(false);
    // A call that must not come cannot be waited for. The test lets 80 ms pass, well over the 30
    // ms delay, and then counts again.
    QTest::qWait(80);
    EXPECT_EQ(calls.size(), 2u);
}

TEST(AppStateManager, TheSystemsLightOrDarkLookReachesTheBrightnessCell) {
    // The cell and the theme action as the container makes them.
    TransientCells cells(AppState::initial(Brightness::light, 10));
    ThemeAction theme(themeContextOf(cells));
    AppStateManagerPort port;
    port.updateBrightness = [&theme] { theme.updateBrightness(); };
    AppStateManager manager(port);
    manager.followPlatform(*qGuiApp);
    // The palette belongs to the whole application. It is put back at the end so that later tests
    // do not inherit the light one set last.
    const QPalette before = QGuiApplication::palette();
    struct Case {
        QColor window;
        Brightness expected;
    };
    // Dark comes first because the cell starts out light: a light palette would match at once and
    // show nothing.
    for (const Case& c : {Case{QColor(0x1c, 0x1b, 0x1f), Brightness::dark},
                          Case{QColor(0xfe, 0xfb, 0xff), Brightness::light}}) {
        // The constructor derives a full set of colours from this one; the window colour is then
        // set to the exact value, so it does not depend on that derivation.
        QPalette palette(c.window);
        palette.setColor(QPalette::Window, c.window);
        QGuiApplication::setPalette(palette);
        EXPECT_TRUE(test::waitFor([&] { return cells.systemBrightness.value() == c.expected; }))
            << enumText(c.expected);
    }
    QGuiApplication::setPalette(before);
}

// Back in the foreground: the permissions are checked again before the
// rendering resumes and the address check is asked for; a step away from
// the foreground runs none of it.
TEST(AppStateManager, AReturnToTheForegroundChecksPermissionsThenResumes) {
    std::vector<QString> calls;
    AppStateManagerPort port;
    port.checkPermissions = [&] { calls.push_back(QStringLiteral("permissions")); };
    port.renderResume = [&] { calls.push_back(QStringLiteral("resume")); };
    port.tryCheckIp = [&] { calls.push_back(QStringLiteral("checkIp")); };
    AppStateManager manager(port);
    manager.onLifecycleChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(calls.empty());
    manager.onLifecycleChanged(Qt::ApplicationActive);
    ASSERT_TRUE(test::waitFor([&] { return calls.size() == 3; }));
    // Comparing the whole list checks the order and also that nothing was called twice.
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("permissions"), QStringLiteral("resume"),
                                           QStringLiteral("checkIp")}));
}

// ---- connectivity and the root ----

TEST(Connectivity, AReportWithoutWifiClearsTheNameBeforeTheRootReacts) {
    std::vector<QString> order;
    ConnectivityManagerPort port;
    port.getSsid = [&]() -> QCoro::Task<QString> {
        order.push_back(QStringLiteral("ask"));
        // The name takes a while to arrive, as from a real service, so the test can see what
        // happens in between.
        co_await later(10ms);
        co_return QStringLiteral("home");
    };
    port.setCurrentSsid = [&](std::optional<std::string> ssid) {
        order.push_back(QStringLiteral("ssid ") + QString::fromStdString(ssid.value_or("none")));
    };
    port.onConnectivityChanged = [&](const std::vector<ConnectionKind>&) {
        order.push_back(QStringLiteral("root"));
    };
    ConnectivityManager manager(port);
    manager.onReport({ConnectionKind::ethernet});
    // Without Wi-Fi both steps are done before onReport returns, the name first, so the root never
    // reacts while the old network's name is still set.
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("ssid none"), QStringLiteral("root")}));
    order.clear();
    manager.onReport({ConnectionKind::wifi});
    ASSERT_TRUE(test::waitFor([&] { return order.size() == 3; }));
    // With Wi-Fi the question is sent, the root reacts, and the name follows once it is known.
    // Code run by the root cannot count on the new name yet.
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("ask"), QStringLiteral("root"),
                                           QStringLiteral("ssid home")}));
}

TEST(ApplicationRoot, ConnectivityTable) {
    int checks = 0;
    int localIp = 0;
    ApplicationRootPort port;
    port.incrementCheckIpNum = [&] { ++checks; };
    port.updateLocalIp = [&] { ++localIp; };
    ApplicationRoot root(port);
    struct Row {
        std::vector<ConnectionKind> kinds;
        // The total after this report and not the number it adds, so the rows depend on their
        // order and share one root.
        int checksAfter;
    };
    // A check is asked for when a report agrees with the one before it on whether there is a VPN.
    // The first report is measured against none, so plain Wi-Fi already counts.
    const std::vector<Row> rows{
        {{ConnectionKind::wifi}, 1},
        {{ConnectionKind::ethernet}, 2},                       // Wi-Fi to Ethernet, no VPN: a check
        {{ConnectionKind::ethernet, ConnectionKind::vpn}, 2},  // a VPN appears: none
        {{ConnectionKind::wifi, ConnectionKind::vpn}, 3},      // still a VPN: a check
        {{ConnectionKind::wifi}, 3},                           // the VPN goes: none
    };
    for (const Row& row : rows) {
        root.onConnectivityChanged(row.kinds);
        EXPECT_EQ(checks, row.checksAfter);
    }
    // The local address is refreshed on every report, also on the two that ask for no check: five
    // rows, five updates.
    EXPECT_EQ(localIp, 5);
}

TEST(ApplicationRoot, StartAttachesThenArmsTheTimerWhosePassesNeverOverlap) {
    std::vector<QString> order;
    ApplicationRootPort port;
    port.keepLightTheme = [&] { order.push_back(QStringLiteral("light")); };
    port.hasNavigator = [] { return true; };
    port.attach = [&]() -> QCoro::Task<void> {
        co_await later(10ms);
        order.push_back(QStringLiteral("attach"));
    };
    int running = 0;
    int maxRunning = 0;
    port.autoUpdateProfiles = [&]() -> QCoro::Task<void> {
        maxRunning = std::max(maxRunning, ++running);
        co_await later(30ms);
        --running;
        order.push_back(QStringLiteral("pass"));
    };
    port.listenLinks = [&](std::function<void(const QString&)>) { order.push_back(QStringLiteral("links")); };
    ApplicationRoot root(port);
    // Shorter than the 30 ms a pass takes, so the timer is due again while a pass still runs. If
    // the passes could overlap, maxRunning would reach 2.
    root.setAutoUpdateInterval(20ms);
    auto start = futureOf(root.start());
    // attach is still waiting at this point; arming the timer now could start a pass before the
    // application is attached.
    EXPECT_FALSE(root.timerArmed());
    ASSERT_TRUE(test::waitFor([&] { return start.isCompleted(); }));
    EXPECT_TRUE(root.timerArmed());
    ASSERT_TRUE(test::waitFor([&] { return root.passes() >= 3; }));
    EXPECT_EQ(maxRunning, 1);
    ASSERT_GE(order.size(), 3u);
    // Only the first three entries are fixed. The number of passes after them depends on timing.
    EXPECT_EQ(
        std::vector<QString>(order.begin(), order.begin() + 3),
        (std::vector<QString>{QStringLiteral("light"), QStringLiteral("attach"), QStringLiteral("links")}));
}

TEST(ApplicationRoot, WithoutANavigatorTheStartFailsWithAStatus) {
    std::optional<int> status;
    bool attached = false;
    ApplicationRootPort port;
    port.hasNavigator = [] { return false; };
    port.exit = [&](int code) { status = code; };
    port.attach = [&]() -> QCoro::Task<void> {
        attached = true;
        co_return;
    };
    ApplicationRoot root(port);
    auto start = futureOf(root.start());
    // The start completes in this case too, so whoever awaits it is not left hanging; the failure
    // is told through the exit hook with status 1.
    ASSERT_TRUE(test::waitFor([&] { return start.isCompleted(); }));
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(attached);
    EXPECT_FALSE(root.timerArmed());
}

TEST(ApplicationRoot, OnlyWebLinksAskAndOnlyAConfirmationAddsTheProfile) {
    std::vector<QString> asked;
    std::vector<QString> added;
    // Read by the hook through a reference, so changing it here changes what the next dialog
    // answers.
    DialogAnswer answer = true;
    ApplicationRootPort port;
    port.confirm = [&](QString message, QString title) -> QCoro::Task<DialogAnswer> {
        asked.push_back(message);
        EXPECT_EQ(title, QStringLiteral("Add Profile"));
        co_return answer;
    };
    port.addProfileFromUrl = [&](QString url) -> QCoro::Task<void> {
        added.push_back(url);
        co_return;
    };
    ApplicationRoot root(port);
    root.onLink(QStringLiteral("file:///etc/passwd"));
    root.onLink(QStringLiteral("javascript:alert(1)"));
    // Links of other schemes are dropped before the question, so the user is not even asked about
    // them.
    EXPECT_TRUE(asked.empty());
    root.onLink(QStringLiteral("https://sub.example.org/p?token=<b>x</b>"));
    ASSERT_TRUE(test::waitFor([&] { return added.size() == 1; }));
    ASSERT_EQ(asked.size(), 1u);
    // The host first, bold; the link escaped and underlined.
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("<b><big>sub.example.org</big></b><br>")))
        << asked[0].toStdString();
    EXPECT_TRUE(
        asked[0].contains(QStringLiteral("<u>https://sub.example.org/p?token=&lt;b&gt;x&lt;/b&gt;</u>")));
    EXPECT_TRUE(asked[0].contains(QStringLiteral("Do you want to pass")));
    answer = std::nullopt;
    root.onLink(QStringLiteral("http://a.example/x"));
    answer = false;
    root.onLink(QStringLiteral("http://b.example/x"));
    // Leaves time for a wrong addition to show up before the count is checked.
    QTest::qWait(30);
    EXPECT_EQ(added.size(), 1u);
    // Two more questions were asked but nothing was added: a dialog closed without an answer
    // counts as a no, just like false.
    EXPECT_EQ(asked.size(), 3u);
}

// ---- theme and window ----

TEST(ThemeManager, TextScale) {
    struct Row {
        TextScale setting;
        double platform;
        double expected;
    };
    // The user's setting applies when its flag is on, otherwise the platform's value does. Either
    // is held between 0.8 and 1.4: a setting of 2.0 gives 1.4 and 0.5 gives 0.8, while a platform
    // value of 1.25 passes unchanged.
    const std::vector<Row> rows{{{true, 2.0}, 1.0, 1.4},
                                {{true, 0.5}, 1.0, 0.8},
                                {{true, 1.1}, 1.0, 1.1},
                                {{false, 2.0}, 1.25, 1.25},
                                {{false, 1.0}, 3.0, 1.4}};
    for (const Row& row : rows) EXPECT_DOUBLE_EQ(effectiveTextScale(row.setting, row.platform), row.expected);
}

TEST(WindowManager, GeometryPauseAndLogOnDebounce) {
    WindowProps props{800, 600, 10.0, 20.0};
    std::vector<QString> calls;
    WindowManagerPort port;
    // The manager hands over a change and not finished values. It is applied to the current
    // properties, so a move leaves the size alone and a resize leaves the position alone.
    port.updateWindowProps = [&](const std::function<WindowProps(WindowProps)>& change) {
        props = change(props);
    };
    port.savePreferencesDebounce = [&] { calls.push_back(QStringLiteral("save")); };
    port.renderPause = [&] { calls.push_back(QStringLiteral("pause")); };
    port.renderResume = [&] { calls.push_back(QStringLiteral("resume")); };
    std::vector<bool> launches;
    port.applyAutoLaunch = [&](bool on) { launches.push_back(on); };
    WindowManager manager(nullptr, port);
    manager.onWindowMoved(QPoint(111, 222));
    EXPECT_EQ(props.left, 111.0);
    EXPECT_EQ(props.top, 222.0);
    EXPECT_EQ(props.width, 800.0);
    manager.onWindowResized(QSize(700, 900));
    EXPECT_EQ(props.width, 700.0);
    EXPECT_EQ(props.height, 900.0);
    EXPECT_EQ(props.left, 111.0);
    manager.onWindowMinimize();
    manager.onWindowRestore();
    manager.onWindowFocus();
    // Restore and focus both resume, so renderResume runs twice in a row here and has to bear
    // being called while already rendering.
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("save"), QStringLiteral("pause"),
                                           QStringLiteral("resume"), QStringLiteral("resume")}));
    manager.onAutoLaunchChanged(true);
    manager.onAutoLaunchChanged(false);
    ASSERT_TRUE(test::waitFor([&] { return !launches.empty(); }));
    QTest::qWait(50);
    // Both changes came within one turn of the event loop, and only the last is applied. The extra
    // 50 ms would let a late second call show itself.
    EXPECT_EQ(launches, (std::vector<bool>{false}));
}

TEST(WindowHeader, PinAndMaximiseFollowTheWindow) {
    QWindow window;
    window.resize(400, 300);
    window.show();
    std::vector<bool> corners;
    WindowHeaderModel::Port port;
    port.setCornerPreference = [&](bool round) { corners.push_back(round); };
    WindowHeaderModel header(&window, port);
    EXPECT_FALSE(header.pinned());
    header.togglePin();
    EXPECT_TRUE(header.pinned());
    header.togglePin();
    EXPECT_FALSE(header.pinned());
    header.toggleMaximized();
    EXPECT_TRUE(header.maximized());
    header.toggleMaximized();
    EXPECT_FALSE(header.maximized());
    // Maximising asks for square corners and restoring for round ones. Pinning asks for neither,
    // so the list has two entries.
    EXPECT_EQ(corners, (std::vector<bool>{false, true}));
}

// ---- the first screens' node flags ----

TEST(NodeFlag, FromAnEmojiAPrefixOrALatinName) {
    // Builds a flag from two upper-case ASCII letters. 0x1F1E6 is the regional indicator for A, so
    // J, nine letters on, is 0x1F1EF and P is 0x1F1F5; the two together display as the flag of
    // Japan.
    const auto flag = [](const char* iso) {
        const char32_t pair[2] = {0x1F1E6 + static_cast<char32_t>(iso[0] - 'A'),
                                  0x1F1E6 + static_cast<char32_t>(iso[1] - 'A')};
        return QString::fromUcs4(pair, 2);
    };
    // The place may be given as a flag, a Chinese name, an English name or a country code. A name
    // that states no place, such as DIRECT, gives empty text and not some default flag.
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {flag("JP") + QStringLiteral(" Tokyo"), flag("JP")},
        {QStringLiteral("香港 体验01"), flag("HK")},
        {QStringLiteral("日本 体验02"), flag("JP")},
        {QStringLiteral("Japan 03"), flag("JP")},
        {QStringLiteral("US West"), flag("US")},
        {QStringLiteral("自动选择"), QString()},
        {QStringLiteral("DIRECT"), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nodeFlag(c.name), c.expected) << c.name.toStdString();
    }
}

}  // namespace
}  // namespace brisel
