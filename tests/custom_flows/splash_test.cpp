// The start-up session against the stand-in: discovery, a stored session,
// the device login in its answers, and a page closed meanwhile.

#include "app/custom/providers/splash.h"

#include "tests/custom_flows/flows_harness.h"

#include <QSignalSpy>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// Drives a Splash over the suite's services and checks where it sends the user and what it leaves
// behind. Each test builds one with makeSplash() and sets its starting point through the cookies,
// the stored preferences and the injected faults. run() then records the signals while init() goes
// to its end; the last test awaits init() itself, since it destroys the page midway. Cookies and
// preferences live outside the Splash, so what one run stores is there for the next.
class SplashTest : public test::QuickDiscoverySuite {
  protected:
    // The context holds pointers into the account service and a reference to it, so `services`
    // must outlive the Splash. The device id is copied into its callback.
    std::unique_ptr<Splash> makeSplash(QString device) {
        auto& account = services->account();
        SplashContext context;
        context.domain = &account.domainUtil();
        context.cookieJar = &account.cookieJar();
        context.api = [&account]() -> ApiService& { return account.api(); };
        context.preferences = &Preferences::instance();
        context.deviceId = [device] { return device; };
        return std::make_unique<Splash>(std::move(context));
    }

    struct Seen {
        int home = 0;
        int login = 0;
        QStringList errors;
        std::vector<SplashState> states;
    };
    // Connects before init() starts, so signals sent before its first suspension count too. Each
    // state is read inside the signal, which keeps the intermediate phases.
    Seen run(Splash& splash) {
        Seen seen;
        QObject::connect(&splash, &Splash::navigateToHome, [&] { ++seen.home; });
        QObject::connect(&splash, &Splash::navigateToLogin, [&] { ++seen.login; });
        QObject::connect(&splash, &Splash::showInitError, [&](const QString& m) { seen.errors << m; });
        QObject::connect(&splash, &Splash::stateChanged, [&] { seen.states.push_back(splash.state()); });
        test::await(splash.init());
        return seen;
    }
};

TEST_F(SplashTest, AStoredSessionGoesHomeWithoutADeviceLogin) {
    signIn();
    auto splash = makeSplash(QStringLiteral("standin-device-0001"));
    const Seen seen = run(*splash);
    EXPECT_EQ(seen.home, 1);
    EXPECT_EQ(seen.login, 0);
    // A device login that succeeds writes this key, so its absence shows that the stored session
    // was enough.
    EXPECT_FALSE(Preferences::instance().get(Splash::kFastLoginKey).has_value());
    ASSERT_EQ(seen.states.size(), 3u);
    EXPECT_EQ(seen.states[0].phase, SplashPhase::resolvingDomain);
    EXPECT_EQ(seen.states[1].phase, SplashPhase::checkingLogin);
    EXPECT_EQ(seen.states[2], (SplashState{SplashPhase::ready, QStringLiteral("完成")}));
}

TEST_F(SplashTest, TheDeviceLoginDecidesBetweenHomeAndLogin) {
    struct Case {
        const char* device;
        bool home;
        std::optional<std::int64_t> userId;
    };
    const Case cases[] = {
        {"standin-device-0001", true, 1001},
        {"standin-device-zero", false, std::nullopt},
        {"standin-device-refused", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // Without this the first case would leak into the second: its cookies would count as a
        // stored session and lead home, and its fast login key would fail the check for an absent
        // one.
        services->account().cookieJar().deleteAll();
        Preferences::instance().remove(Splash::kFastLoginKey);
        Preferences::instance().remove(Splash::kFastLoginUserKey);
        auto splash = makeSplash(QString::fromLatin1(c.device));
        const Seen seen = run(*splash);
        EXPECT_EQ(seen.home, c.home ? 1 : 0) << c.device;
        EXPECT_EQ(seen.login, c.home ? 0 : 1) << c.device;
        EXPECT_EQ(services->account().cookieJar().isLogin(), c.home) << c.device;
        if (c.userId) {
            EXPECT_EQ(Preferences::instance().get(Splash::kFastLoginKey), Json(true)) << c.device;
            EXPECT_EQ(Preferences::instance().get(Splash::kFastLoginUserKey), Json(*c.userId)) << c.device;
        } else {
            EXPECT_FALSE(Preferences::instance().get(Splash::kFastLoginKey).has_value()) << c.device;
        }
    }
}

TEST_F(SplashTest, ADiscoveryFailureIsShownAndARetrySucceeds) {
    faults({{"lists", "dead"}, {"dns", "name-error"}, {"probe", "dead"}});
    Preferences::instance().remove(DomainUtil::kCachedDomainKey);
    auto splash = makeSplash(QStringLiteral("standin-device-0001"));
    Seen seen = run(*splash);
    ASSERT_EQ(seen.errors.size(), 1);
    EXPECT_TRUE(seen.errors[0].startsWith(QStringLiteral("域名解析失败: Exception: ")))
        << seen.errors[0].toStdString();
    // The phase ends at ready after a failure too, so ready alone does not mean success; the
    // message carries the error.
    EXPECT_EQ(splash->state().phase, SplashPhase::ready);
    EXPECT_EQ(splash->message(), seen.errors[0]);
    EXPECT_EQ(seen.home + seen.login, 0);

    // Lifts the faults and calls init() again on the same Splash, as a retry does.
    faults({{"reset", true}});
    seen = run(*splash);
    EXPECT_EQ(seen.home, 1);
}

TEST_F(SplashTest, APageClosedDuringDiscoveryHearsNothingMore) {
    auto splash = makeSplash(QStringLiteral("standin-device-0001"));
    int effects = 0;
    QObject::connect(splash.get(), &Splash::navigateToHome, [&] { ++effects; });
    QObject::connect(splash.get(), &Splash::navigateToLogin, [&] { ++effects; });
    auto running = splash->init();
    // Destroys the page while its task is still held; the await below then runs that task to its
    // end without it.
    splash.reset();
    test::await(std::move(running));
    EXPECT_EQ(effects, 0);
    // Destroying a QObject drops its connections, so the counter could not see late work; the
    // stored key would.
    EXPECT_FALSE(Preferences::instance().get(Splash::kFastLoginKey).has_value());
}

}  // namespace
}  // namespace brisel
