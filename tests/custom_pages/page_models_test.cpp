// The account pages' view models over the real notifiers: the stand-in
// outside world, the program's services with the stand-in core, the window's
// navigator, message bar and dialog host without a view. Each page's checks
// fire in order, one message at a time; its effects navigate or show, and
// nothing once its page has closed.

#include "app/common/crypto/data_protection.h"
#include "app/custom/pages/auth_page_models.h"
#include "app/custom/pages/lines_page_model.h"
#include "app/custom/pages/start_page_models.h"
#include "tests/custom_flows/flows_harness.h"
#include "tests/custom_flows/page_hosts.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTcpSocket>

#include <tuple>

namespace brisel {
namespace {

using namespace std::chrono_literals;

class PageModelsTest : public test::QuickDiscoverySuite, public test::AccountPageHosts {
  protected:
    void SetUp() override {
        QuickDiscoverySuite::SetUp();
        AccountFlowPorts p = ports();
        p.userInfo = nullptr;  // the owner's own cell
        p.invalidateUserInfo = nullptr;
        flows = std::make_unique<AccountFlows>(std::move(p), services->account(), Preferences::instance(),
                                               dataProtection(), [this] { return device; });
        // Long enough that nothing leaves the bar unread.
        messages.setDuration(600000);
        // The page below the one under test.
        navigator.pushRoute(QStringLiteral("custom/splash"));
    }

    void TearDown() override {
        flows.reset();
        QuickDiscoverySuite::TearDown();
    }

    // Opens a page's route and hands the model its hosts and flows.
    template <class Model>
    std::unique_ptr<Model> open(const char* route, bool initDomain = true) {
        if (initDomain) test::await(services->account().domainUtil().init());
        return openPage<Model>(route, flows.get());
    }
    static QString text(const char* t) { return QString::fromUtf8(t); }

    QString device = QStringLiteral("standin-device-refused");
    std::unique_ptr<AccountFlows> flows;
};

TEST_F(PageModelsTest, LoginChecksInOrderThenSignsInAndOpensHomeAlone) {
    auto page = open<LoginPageModel>("custom/login");
    EXPECT_TRUE(page->termsAccepted());  // the box starts ticked
    page->setTermsAccepted(false);
    page->login();
    page->setTermsAccepted(true);
    page->setEmail(QStringLiteral("   "));
    page->login();
    page->setEmail(QStringLiteral("  valid@brisel.test "));
    page->login();
    page->setPassword(QStringLiteral("Valid-2026!"));
    EXPECT_EQ(messages.pending(), 3);
    EXPECT_EQ(allMessages(),
              (QStringList{text("请先同意服务条款"), text("请输入登录邮箱账号"), text("请输入密码")}));

    shown.clear();
    page->login();
    EXPECT_TRUE(page->busy());
    page->login();  // a second tap while busy does nothing more
    ASSERT_TRUE(test::waitFor([&] { return navigator.currentName() == QStringLiteral("custom/home"); }, 20s));
    EXPECT_EQ(navigator.depth(), 1);  // alone: no way back
    EXPECT_EQ(allMessages().size(), 1);
    EXPECT_TRUE(services->account().cookieJar().isLogin());
}

TEST_F(PageModelsTest, APasswordWithBlanksIsSentAsTyped) {
    auto page = open<LoginPageModel>("custom/login");
    page->setEmail(QStringLiteral("valid@brisel.test"));
    page->setPassword(QStringLiteral(" Valid-2026! "));
    page->login();
    ASSERT_TRUE(test::waitFor([&] { return !page->busy() && !allMessages().isEmpty(); }, 20s));
    EXPECT_NE(navigator.currentName(), QStringLiteral("custom/home"));
    EXPECT_FALSE(services->account().cookieJar().isLogin());
}

TEST_F(PageModelsTest, RegistrationChecksTheCodeButtonAndSignsIn) {
    auto page = open<RegisterPageModel>("custom/register");
    ASSERT_TRUE(page->emailCheckEnabled());  // the stand-in asks for e-mail codes
    page->sendCode();
    page->setEmail(QStringLiteral(" not-an-address "));
    page->sendCode();
    EXPECT_FALSE(page->countdown()->running());
    page->setEmail(QString());
    page->submit();
    page->setEmail(QStringLiteral(" fresh@brisel.test "));
    page->submit();
    page->setCode(QStringLiteral(" 246810 "));
    page->submit();
    page->setPassword(QStringLiteral("Fresh-2026!"));
    page->submit();
    page->setConfirm(QStringLiteral("Fresh-2026! "));
    page->submit();
    EXPECT_EQ(allMessages(),
              (QStringList{text("邮箱不能为空"), text("邮箱格式不正确！"), text("邮箱不能为空"),
                           text("邮箱验证码不能为空"), text("密码不能为空"), text("确认密码不能为空"),
                           text("密码前后不一致")}));
    shown.clear();

    page->sendCode();
    EXPECT_TRUE(page->countdown()->running());  // at once, whatever the answer
    EXPECT_EQ(page->countdown()->label(), QStringLiteral("60s"));
    ASSERT_TRUE(test::waitFor([&] { return !allMessages().isEmpty(); }));
    page->setConfirm(QStringLiteral("Fresh-2026!"));
    page->setInvite(QStringLiteral("  "));
    page->submit();
    ASSERT_TRUE(test::waitFor([&] { return navigator.currentName() == QStringLiteral("custom/home"); }, 20s));
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(PageModelsTest, PasswordResetKeepsThePasswordsAsTyped) {
    auto page = open<ForgotPasswordPageModel>("custom/forget_password");
    page->submit();
    page->setEmail(QStringLiteral(" valid@brisel.test "));
    page->submit();
    page->setCode(QStringLiteral(" 246810 "));
    page->submit();
    page->setPassword(QStringLiteral("  "));
    page->submit();
    page->setConfirm(QStringLiteral(" "));
    page->submit();
    EXPECT_EQ(allMessages(),
              (QStringList{text("邮箱不能为空"), text("邮箱验证码不能为空"), text("密码不能为空"),
                           text("确认密码不能为空"), text("密码前后不一致")}));
    shown.clear();

    // The code: the countdown waits for the backend's yes.
    page->sendCode();
    EXPECT_FALSE(page->countdown()->running());
    ASSERT_TRUE(test::waitFor([&] { return page->countdown()->running(); }, 20s));

    page->setPassword(QStringLiteral(" Reset-2026! "));
    page->setConfirm(QStringLiteral(" Reset-2026! "));
    page->submit();
    ASSERT_TRUE(test::waitFor([&] { return navigator.currentName() == QStringLiteral("custom/home"); }, 20s));

    // The new password is the one typed, blanks and all.
    const auto trimmed = test::await(services->account().api().login(
        QStringLiteral("valid@brisel.test"), QStringLiteral("Reset-2026!"), QStringLiteral("pages-device")));
    EXPECT_FALSE(trimmed.isSuccess());
    const auto typed = test::await(services->account().api().login(QStringLiteral("valid@brisel.test"),
                                                                   QStringLiteral(" Reset-2026! "),
                                                                   QStringLiteral("pages-device")));
    EXPECT_TRUE(typed.isSuccess()) << typed.message();
}

TEST_F(PageModelsTest, ChangePasswordTakesTheTextsAsTypedAndClosesOnSuccess) {
    signIn();
    auto page = open<ChangePasswordPageModel>("custom/change_password");
    const int depth = navigator.depth();
    page->submit();
    page->setCurrent(QStringLiteral("Valid-2026!"));
    page->submit();
    page->setPassword(QStringLiteral("Changed-2026!"));
    page->submit();
    page->setConfirm(QStringLiteral("Changed-2026! "));
    page->submit();
    EXPECT_EQ(allMessages(), (QStringList{text("当前密码不能为空"), text("新密码不能为空"),
                                          text("确认新密码不能为空"), text("密码前后不一致")}));
    page->setConfirm(QStringLiteral("Changed-2026!"));
    page->submit();
    ASSERT_TRUE(test::waitFor([&] { return navigator.depth() == depth - 1; }, 20s));
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/splash"));
}

TEST_F(PageModelsTest, BindingAnEmailOpensTheLoginPageAlone) {
    test::await(services->account().domainUtil().init());
    ASSERT_TRUE(test::await(services->account().api().fastLogin(QStringLiteral("pages-bind-device"))));
    device = QStringLiteral("pages-bind-device");
    navigator.pushRoute(QStringLiteral("custom/no_login_hint"));
    auto page = open<BindEmailPageModel>("custom/bind_email", false);
    page->submit();
    page->setEmail(QStringLiteral(" bound-page@brisel.test "));
    page->submit();
    EXPECT_EQ(allMessages(), (QStringList{text("请输入邮箱"), text("请输入密码")}));
    page->setPassword(QStringLiteral("Bound-2026!"));
    page->submit();
    ASSERT_TRUE(
        test::waitFor([&] { return navigator.currentName() == QStringLiteral("custom/login"); }, 20s));
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(PageModelsTest, SplashShowsTheErrorDialogAndRetriesUntilLogin) {
    faults({{"lists", "dead"}, {"dns", "name-error"}, {"probe", "dead"}});
    Preferences::instance().remove(DomainUtil::kCachedDomainKey);
    auto page = open<SplashPageModel>("custom/splash", false);
    EXPECT_EQ(page->message(), text("初始化中..."));
    page->start();
    ASSERT_TRUE(test::waitFor([&] { return dialogs.active(); }, 30s));
    EXPECT_EQ(dialogs.title(), text("初始化失败"));
    EXPECT_EQ(dialogs.confirmText(), text("重试"));
    EXPECT_FALSE(dialogs.dismissible());
    EXPECT_TRUE(dialogs.message().startsWith(text("域名解析失败: ")));
    EXPECT_EQ(page->message(), dialogs.message());

    faults({{"reset", true}});
    dialogs.finish(true);
    // No stored session and a refused device login: the login page alone.
    ASSERT_TRUE(
        test::waitFor([&] { return navigator.currentName() == QStringLiteral("custom/login"); }, 30s));
    EXPECT_EQ(navigator.depth(), 1);
}

TEST_F(PageModelsTest, EffectsAfterThePageClosedChangeNothing) {
    auto page = open<LoginPageModel>("custom/login");
    navigator.pop();  // the page's route closes
    emit page->auth()->showMessage(QStringLiteral("late"));
    emit page->auth()->navigateToHome();
    EXPECT_TRUE(allMessages().isEmpty());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/splash"));

    auto splash = open<SplashPageModel>("custom/splash", false);
    navigator.pop();
    emit splash->splash()->navigateToLogin();
    emit splash->splash()->showInitError(QStringLiteral("late"));
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_FALSE(dialogs.active());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/splash"));
}

TEST_F(PageModelsTest, HomeLayoutFiguresDialogsAndResume) {
    auto page = open<HomePageModel>("custom/home");
    // No user info: the plan is not known, which is not a plan with nothing left.
    EXPECT_FALSE(page->figuresKnown());
    EXPECT_EQ(page->daysText(), QStringLiteral("--"));
    EXPECT_EQ(page->trafficText(), QStringLiteral("--"));
    page->setViewWidth(600);
    EXPECT_FALSE(page->wide());
    page->setViewWidth(601);
    EXPECT_TRUE(page->wide());

    // Two load failures in a row: one dialog; after it closes, a new one.
    emit flows->accelerate()->profileLoadFailed(QStringLiteral("one"));
    emit flows->accelerate()->profileLoadFailed(QStringLiteral("two"));
    EXPECT_EQ(dialogs.pending(), 1);
    EXPECT_EQ(dialogs.title(), text("配置加载失败"));
    dialogs.finish(true);
    ASSERT_TRUE(test::waitFor([&] { return !page->loadFailedDialogShown(); }));
    emit flows->accelerate()->profileLoadFailed(QStringLiteral("three"));
    EXPECT_EQ(dialogs.message(), QStringLiteral("three"));
    dialogs.finish(true);

    // A sign-in: the plan figures of the seeded account and its node line.
    const int depth = navigator.depth();
    Auth* auth = flows->createAuth(page.get());
    test::await(auth->login(QStringLiteral("valid@brisel.test"), QStringLiteral("Valid-2026!")));
    ASSERT_TRUE(test::waitFor([&] { return flows->accelerate()->state().didRandomSelectOnLaunch; }, 30s));
    ASSERT_TRUE(test::waitFor([&] { return page->figuresKnown(); }));
    EXPECT_TRUE(page->daysText() == text("30天") || page->daysText() == text("29天"))
        << page->daysText().toStdString();
    EXPECT_EQ(page->trafficText(), text("87.5GB"));
    page->refresh();
    EXPECT_NE(page->nodeLine(), text("未选中节点"));

    // The connect button through the setup road, and off again.
    page->connectTap();
    ASSERT_TRUE(test::waitFor([&] { return state.runTime.has_value(); }, 30s));
    // The run time shows at once; the core's listener follows once the
    // setup has reached the core, so the port is tried while events run.
    ASSERT_TRUE(test::waitFor(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(state.options.mixedPort));
            return socket.waitForConnected(200);
        },
        30s));
    page->refresh();
    EXPECT_TRUE(page->running());
    // The backend gone: the tap still switches the proxy off.
    faults({{"expireSessions", true}});
    page->connectTap();
    ASSERT_TRUE(test::waitFor([&] { return !state.runTime.has_value(); }, 30s));

    // Resume: the user info loads again.
    int loads = 0;
    QObject::connect(flows->userInfo(), &CellBase::changed, [&] {
        if (flows->userInfo()->loading()) ++loads;
    });
    page->applicationStateChanged(Qt::ApplicationInactive);
    page->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_GE(loads, 1);

    // The node button opens the lines page on top.
    faults({{"reset", true}});
    emit flows->accelerate()->openNodeSelection(QStringLiteral("BriselVPN"));
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/lines"));
    EXPECT_EQ(navigator.depth(), depth + 1);
}

TEST_F(PageModelsTest, TheConnectButtonSwitchesOffWithoutUserInfo) {
    // The proxy runs on the account's profile, while the page's flows never
    // loaded any user info (their first load found no session).
    ASSERT_TRUE(test::waitFor([&] { return !flows->userInfo()->loading(); }));
    const UserInfo info = signIn();
    test::await(accelerate->onUserInfoLoaded(info));
    ASSERT_TRUE(state.current().has_value());
    setupAction->setRunning(true);
    ASSERT_TRUE(test::waitFor([&] { return state.runTime.has_value(); }, 30s));
    ASSERT_FALSE(flows->userInfo()->current().has_value());

    auto page = open<HomePageModel>("custom/home");
    EXPECT_FALSE(page->figuresKnown());
    EXPECT_EQ(page->daysText(), QStringLiteral("--"));
    page->connectTap();
    ASSERT_TRUE(test::waitFor([&] { return !state.runTime.has_value(); }, 30s));
    // Switching on still needs the account: nothing starts.
    page->connectTap();
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_FALSE(state.runTime.has_value());
}

// After a restart the user info loads again from nothing: until it is in,
// the figures show that they load, never "0天" and "0GB"; a reload keeps
// the last figures.
TEST_F(PageModelsTest, ThePlanFiguresLoadInsteadOfShowingAFalseZero) {
    ASSERT_TRUE(test::waitFor([&] { return !flows->userInfo()->loading(); }));
    auto page = open<HomePageModel>("custom/home");
    QList<std::tuple<bool, bool, QString, QString>> shown;
    QObject::connect(page.get(), &HomePageModel::changed, [&] {
        shown.append({page->figuresKnown(), page->figuresLoading(), page->daysText(), page->trafficText()});
    });
    signIn();
    flows->userInfo()->invalidate();
    ASSERT_TRUE(test::waitFor([&] { return page->figuresLoading(); }));
    EXPECT_FALSE(page->figuresKnown());
    EXPECT_EQ(page->daysText(), QStringLiteral("--"));
    ASSERT_TRUE(test::waitFor([&] { return page->figuresKnown(); }, 20s));
    EXPECT_FALSE(page->figuresLoading());
    EXPECT_EQ(page->trafficText(), text("87.5GB"));
    const QString days = page->daysText();
    EXPECT_TRUE(days == text("30天") || days == text("29天")) << days.toStdString();

    // A reload keeps what is known.
    flows->userInfo()->invalidate();
    ASSERT_TRUE(flows->userInfo()->loading());
    EXPECT_TRUE(page->figuresKnown());
    EXPECT_FALSE(page->figuresLoading());
    EXPECT_EQ(page->daysText(), days);
    ASSERT_TRUE(test::waitFor([&] { return !flows->userInfo()->loading(); }, 20s));

    // Every state the page went through: none of them a false zero.
    ASSERT_FALSE(shown.isEmpty());
    for (const auto& [known, loading, dayText, trafficText] : shown) {
        EXPECT_NE(dayText, text("0天"));
        EXPECT_NE(trafficText, text("0GB"));
        EXPECT_EQ(known, dayText != QStringLiteral("--")) << dayText.toStdString();
        EXPECT_FALSE(known && loading);
    }
}

TEST_F(PageModelsTest, APageFindsTheFlowsTheShellRegisters) {
    // The shell hands the run's flows to the views as the singleton Account
    // of "Brisel.Account"; a page's model made by QML takes them from there.
    qmlRegisterSingletonInstance("Brisel.Account", 1, 0, "Account", flows.get());
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Brisel.Custom.Pages\nLoginPageModel {}\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* model = qobject_cast<LoginPageModel*>(object.get());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->flows(), flows.get());
    EXPECT_TRUE(model->auth());
}

TEST_F(PageModelsTest, LinesModesPulsesAndTheCloseEffect) {
    signIn();
    flows->userInfo()->invalidate();
    ASSERT_TRUE(test::waitFor([&] { return flows->accelerate()->state().didRandomSelectOnLaunch; }, 30s));
    ASSERT_FALSE(state.groups.empty());
    auto page = open<LinesPageModel>("custom/lines", false);
    ASSERT_TRUE(test::waitFor([&] { return page->nodes()->rowCount() > 0; }, 30s));

    // The first test runs silently; its pulse only while the page is shown.
    ASSERT_TRUE(test::waitFor([&] { return !page->delayTesting(); }, 30s));
    page->delayTest();
    ASSERT_TRUE(test::waitFor([&] { return page->delayTesting(); }));
    EXPECT_TRUE(page->speedPulse());
    page->setShown(false);
    EXPECT_FALSE(page->speedPulse());
    page->setShown(true);
    ASSERT_TRUE(test::waitFor([&] { return !page->delayTesting(); }, 30s));
    EXPECT_FALSE(page->speedPulse());
    EXPECT_FALSE(page->refreshPulse());
    for (const auto& row : page->nodes()->rows()) {
        EXPECT_FALSE(row.delayText.isEmpty()) << row.name.toStdString();  // a test has completed
    }

    // The mode tabs change the core's mode.
    page->setGlobalMode(true);
    ASSERT_TRUE(test::waitFor([&] { return state.options.mode == Mode::global; }));
    page->refresh();
    EXPECT_TRUE(page->globalMode());
    page->setGlobalMode(false);
    ASSERT_TRUE(test::waitFor([&] { return state.options.mode == Mode::rule; }));

    // With the mode hint open, a pick closes the hint and the lines page.
    const int depth = navigator.depth();
    page->showModeHint();
    EXPECT_TRUE(page->modeHintOpen());
    page->selectNode(page->nodes()->rows().front().name);
    ASSERT_TRUE(test::waitFor([&] { return navigator.depth() == depth - 1; }, 20s));
    EXPECT_FALSE(page->modeHintOpen());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/splash"));
}

}  // namespace
}  // namespace brisel
