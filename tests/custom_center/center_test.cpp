// The home extras, the personal page and the shop over the real account
// layer and the stand-in backend: banners from the client configuration and
// their auto-play only while shown, the daily notice across an injected
// midnight, the update prompt, the search, customer service; the personal
// page's update check, logout, a guest's pill and customer service; the
// shop's coupon, one purchase per burst of taps, the status check after the
// payment page (or at once without one) and its failure.

#include "app/custom/center/center_support.h"
#include "app/custom/center/home_extras_model.h"
#include "app/custom/center/personal_page_model.h"
#include "app/custom/center/shop_page_model.h"
#include "tests/custom_flows/flows_harness.h"
#include "tests/custom_flows/page_hosts.h"

#include <QDesktopServices>
#include <QSignalSpy>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// Catches what would go to the system browser.
class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    UrlCatcher() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~UrlCatcher() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class CenterTest : public test::FlowsSuite, public test::AccountPageHosts {
  protected:
    void SetUp() override {
        FlowsSuite::SetUp();
        // The backend offers a release newer than this build.
        faults({{"releaseVersion", thisBuild() + 1}});
        flows = makeAccountFlows([] { return QStringLiteral("standin-device-0001"); });
        messages.setDuration(600000);
        navigator.pushRoute(QStringLiteral("custom/splash"));
    }
    void TearDown() override {
        center::setClock(nullptr);
        flows.reset();
        FlowsSuite::TearDown();
    }

    template <class Model>
    std::unique_ptr<Model> open(const char* route) {
        // Found once: a second discovery would replace a test's public
        // information.
        findBackend();
        return openPage<Model>(route, flows.get());
    }
    void findBackend() {
        if (services->account().domainUtil().baseUrl().isEmpty()) {
            test::await(services->account().domainUtil().init());
        }
    }
    // The client's start-up: the device login (or the session signed in
    // before), then the user's record.
    void waitUserInfo() { ASSERT_TRUE(startUp(*flows)); }
    static Json receivedForms(const std::string& route) {
        Json out = Json::array();
        const Json state = faults(Json::object());
        for (const Json& form : state.at("receivedForms")) {
            if (form.at("route") == route) out.push_back(form);
        }
        return out;
    }
    static QString text(const char* t) { return QString::fromUtf8(t); }
    static std::int64_t thisBuild() { return center::buildNumberOf(center::buildNumber()); }
    static std::int64_t storedNoticeTime() {
        const auto value = Preferences::instance().get(HomeExtrasModel::kNoticeTimeKey);
        return value && value->is_number_integer() ? value->get<std::int64_t>() : 0;
    }

    std::unique_ptr<AccountFlows> flows;
    UrlCatcher urls;
};

TEST_F(CenterTest, BannersAdvanceAndWrapOnlyWhileShown) {
    auto home = open<HomeExtrasModel>("custom/home");
    ASSERT_TRUE(test::waitFor([&] { return home->banners().size() == 2; }, 10s));
    EXPECT_TRUE(home->banners()
                    .at(0)
                    .toMap()
                    .value(QStringLiteral("url"))
                    .toString()
                    .endsWith(QStringLiteral("/activity/winter")));
    EXPECT_FALSE(home->autoPlaying());  // not shown yet
    QSignalSpy advanced(home.get(), &HomeExtrasModel::advanceTo);
    home->setShown(true);
    EXPECT_TRUE(home->autoPlaying());
    // The real period: two ticks, then one more after the swipe.
    ASSERT_TRUE(test::waitFor([&] { return advanced.size() >= 2; }, 2 * kBannerPeriod + 10s));
    EXPECT_EQ(advanced.at(0).at(0).toInt(), 1);
    EXPECT_EQ(advanced.at(1).at(0).toInt(), 0);  // wrapped
    // Covered: no timer at all.
    home->setShown(false);
    EXPECT_FALSE(home->autoPlaying());
    advanced.clear();
    home->setShown(true);
    home->setCurrentBanner(1);  // a swipe; the next tick goes on from it
    ASSERT_TRUE(test::waitFor([&] { return !advanced.isEmpty(); }, kBannerPeriod + 10s));
    EXPECT_EQ(advanced.at(0).at(0).toInt(), 0);
    // A banner's tap opens its link in the browser page.
    QSignalSpy browser(home.get(), &HomeExtrasModel::browserRequested);
    home->openBanner(1);
    ASSERT_EQ(browser.size(), 1);
    EXPECT_TRUE(browser.at(0).at(0).toUrl().path().endsWith(QStringLiteral("/activity/invite")));
    EXPECT_TRUE(urls.opened.isEmpty());  // never handed to the system
}

TEST_F(CenterTest, TheNoticeShowsOncePerLocalDayAndTheUpdatePromptFollows) {
    QDateTime now(QDate(2026, 12, 14), QTime(23, 58), Qt::LocalTime);
    center::setClock([&now] { return now; });
    auto home = open<HomeExtrasModel>("custom/home");
    QSignalSpy prompts(home.get(), &HomeExtrasModel::updatePromptShown);
    waitUserInfo();
    ASSERT_TRUE(test::waitFor([&] { return home->noticeOpen(); }, 10s));
    // Stored before the dialog shows.
    EXPECT_EQ(storedNoticeTime(), now.toMSecsSinceEpoch());
    EXPECT_TRUE(home->noticeDocument().contains(text("香港与日本线路")));
    EXPECT_EQ(prompts.size(), 0);
    home->noticeClosed();
    ASSERT_EQ(prompts.size(), 1);  // this build < the release
    EXPECT_EQ(dialogs.title(), text("检查更新"));
    EXPECT_TRUE(dialogs.message().contains(text("新增自动选择线路")));
    dialogs.finish(true);  // "更新": the download is plain http on the stand-in, so nothing opens
    test::drainPostedEvents();
    EXPECT_TRUE(urls.opened.isEmpty());

    // The same day again (a new page): no notice, the update check still runs.
    now = now.addSecs(60);
    auto again = open<HomeExtrasModel>("custom/lines");  // the record is there: decided at once
    EXPECT_FALSE(again->noticeOpen());
    ASSERT_EQ(dialogs.pending(), 1);
    EXPECT_EQ(dialogs.title(), text("检查更新"));
    dialogs.finish(false);

    // Past midnight: shown again.
    now = QDateTime(QDate(2026, 12, 15), QTime(0, 0, 30), Qt::LocalTime);
    auto tomorrow = open<HomeExtrasModel>("custom/login");
    ASSERT_TRUE(test::waitFor([&] { return tomorrow->noticeOpen(); }, 5s));
    EXPECT_EQ(storedNoticeTime(), now.toMSecsSinceEpoch());
}

TEST_F(CenterTest, AnEmptyAnnouncementStillStoresTheTimeAndChecksAtOnce) {
    // Started first: the start-up's discovery brings the backend's own
    // information, which the test then changes.
    waitUserInfo();
    PublicInfo info = *services->account().domainUtil().publicInfo();
    info.announce = "";
    info.release->version = 100;  // not newer than this build
    services->account().domainUtil().setPublicInfo(info);
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 0), Qt::LocalTime);
    center::setClock([now] { return now; });
    auto home = open<HomeExtrasModel>("custom/home");  // the record is there: decided at once
    EXPECT_EQ(storedNoticeTime(), now.toMSecsSinceEpoch());
    EXPECT_FALSE(home->noticeOpen());
    EXPECT_EQ(dialogs.pending(), 0);  // neither notice nor update prompt
}

TEST_F(CenterTest, NoticeLinksOpenOnlyWebAddresses) {
    auto home = open<HomeExtrasModel>("custom/home");
    home->noticeLinkTapped(QStringLiteral("https://brisel.example/notice"));
    home->noticeLinkTapped(QStringLiteral("javascript:alert(1)"));
    home->noticeLinkTapped(QStringLiteral("file:///etc/passwd"));
    home->noticeLinkTapped(QString());
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://brisel.example/notice"))});
    EXPECT_EQ(allMessages(), (QStringList{text("链接格式不正确"), text("链接格式不正确")}));
    // The system cannot open it (a handler that cannot take the address).
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "refuses");
    home->noticeLinkTapped(QStringLiteral("https://brisel.example/other"));
    EXPECT_EQ(allMessages().last(), text("链接打开失败，请稍后再试"));
    EXPECT_EQ(urls.opened.size(), 1);
}

TEST_F(CenterTest, SearchNeedsTheProxyAndEncodesTheQuery) {
    auto home = open<HomeExtrasModel>("custom/home");
    QSignalSpy browser(home.get(), &HomeExtrasModel::browserRequested);
    home->search(QStringLiteral("two words"));
    EXPECT_EQ(dialogs.pending(), 1);
    EXPECT_EQ(dialogs.message(), text("请先启动VPN再访问全球互联网!!!"));
    EXPECT_EQ(dialogs.confirmText(), text("确定"));
    EXPECT_FALSE(dialogs.cancelable());
    dialogs.finish(true);
    EXPECT_TRUE(browser.isEmpty());

    state.runTime = 1;  // running
    home->search(QStringLiteral("   "));
    EXPECT_TRUE(browser.isEmpty());
    home->search(QStringLiteral("  two words "));
    ASSERT_EQ(browser.size(), 1);
    EXPECT_EQ(browser.at(0).at(0).toUrl().toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.google.com/search?q=two+words"));
}

TEST_F(CenterTest, CustomerServiceFetchesThePublicInformationWhenItLacksTheAddress) {
    findBackend();
    PublicInfo info = *services->account().domainUtil().publicInfo();
    const std::string support = *info.support;
    info.support.reset();
    services->account().domainUtil().setPublicInfo(info);
    auto home = open<HomeExtrasModel>("custom/home");
    QSignalSpy browser(home.get(), &HomeExtrasModel::browserRequested);
    home->openCustomerService();
    ASSERT_TRUE(browser.wait(5000));
    EXPECT_EQ(browser.at(0).at(0).toUrl(), QUrl(QString::fromStdString(support)));
    EXPECT_EQ(services->account().domainUtil().publicInfo()->support, support);
}

TEST_F(CenterTest, TheBackendsAddressesOpenAsWebPagesOnly) {
    findBackend();
    const PublicInfo held = *services->account().domainUtil().publicInfo();
    auto home = open<HomeExtrasModel>("custom/home");
    auto personal = open<PersonalPageModel>("custom/home");
    QSignalSpy pushed(&navigator, &Navigator::pushRequested);
    QSignalSpy fromHome(home.get(), &HomeExtrasModel::browserRequested);
    QSignalSpy fromPersonal(personal.get(), &PersonalPageModel::browserRequested);
    // A held address opens at once, without a fetch.
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://files.example/a",
                                "alipays://platformapi/startapp", "https:///no-host"}) {
        SCOPED_TRACE(address);
        PublicInfo info = held;
        info.support = address;
        services->account().domainUtil().setPublicInfo(info);
        home->openCustomerService();
        personal->openCustomerService();
        EXPECT_TRUE(fromHome.isEmpty());
        EXPECT_TRUE(fromPersonal.isEmpty());
        EXPECT_TRUE(pushed.isEmpty());
    }
    services->account().domainUtil().setPublicInfo(held);
    home->openCustomerService();
    ASSERT_EQ(fromHome.size(), 1);
    EXPECT_EQ(fromHome.at(0).at(0).toUrl(), QUrl(QString::fromStdString(*held.support)));
    EXPECT_TRUE(urls.opened.isEmpty());
}

TEST_F(CenterTest, PersonalPageUpdateCheckStatesAndAGuestsPasswordTap) {
    waitUserInfo();  // the device login: a guest
    auto page = open<PersonalPageModel>("custom/home");
    EXPECT_TRUE(page->isGuest());
    EXPECT_EQ(page->displayName(), QStringLiteral("ID:1001"));
    page->changePassword();
    EXPECT_EQ(allMessages(), QStringList{text("游客账号不支持修改密码，请先绑定邮箱账号")});
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/home"));

    QSignalSpy done(page.get(), &PersonalPageModel::updateCheckDone);
    page->checkUpdate();
    page->checkUpdate();  // refused while one runs
    ASSERT_TRUE(test::waitFor([&] { return dialogs.pending() == 1; }, 5s));
    EXPECT_TRUE(page->checkingUpdate());
    page->checkUpdate();  // still refused while the dialog is open
    EXPECT_EQ(dialogs.pending(), 1);
    dialogs.finish(false);  // the check ends with its dialog
    ASSERT_TRUE(test::waitFor([&] { return done.size() == 1; }, 5s));
    EXPECT_FALSE(page->checkingUpdate());

    faults({{"releaseVersion", thisBuild()}});  // this build is the newest
    page->checkUpdate();
    ASSERT_TRUE(test::waitFor([&] { return done.size() == 2; }, 5s));
    EXPECT_EQ(allMessages().last(), text("已经是最新版本了！"));
    EXPECT_EQ(dialogs.pending(), 0);

    faults({{"probe", "dead"}});
    page->checkUpdate();
    ASSERT_TRUE(test::waitFor([&] { return done.size() == 3; }, 20s));
    EXPECT_EQ(allMessages().last(), text("网络错误"));
}

TEST_F(CenterTest, LogoutLeavesOnlyTheLoginPage) {
    signIn();
    auto page = open<PersonalPageModel>("custom/home");
    waitUserInfo();
    EXPECT_FALSE(page->isGuest());
    EXPECT_EQ(page->pillText(), text("退出登录"));
    page->pillTapped();
    EXPECT_EQ(navigator.depth(), 1);
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/login"));
}

TEST_F(CenterTest, AGuestsPillOpensTheHintAndCustomerServiceFailureSaysSo) {
    waitUserInfo();  // the device login: a guest
    auto page = open<PersonalPageModel>("custom/home");
    ASSERT_TRUE(page->isGuest());
    EXPECT_EQ(page->pillText(), text("登录"));
    QSignalSpy pushed(&navigator, &Navigator::pushRequested);
    page->pillTapped();  // no sign-out: the guest hint on top
    ASSERT_EQ(pushed.size(), 1);
    EXPECT_EQ(navigator.currentName(), QString::fromLatin1(account_routes::kNoLoginHint));
    EXPECT_TRUE(pushed.at(0).at(2).toMap().contains(QStringLiteral("initEmail")));
    EXPECT_EQ(navigator.depth(), 3);
    navigator.current()->pop();

    // No address held and the fetch fails: "网络错误", nothing opens; the
    // entry works again afterwards.
    PublicInfo info = *services->account().domainUtil().publicInfo();
    info.support.reset();
    services->account().domainUtil().setPublicInfo(info);
    QSignalSpy browser(page.get(), &PersonalPageModel::browserRequested);
    faults({{"probe", "dead"}});
    page->openCustomerService();
    ASSERT_TRUE(test::waitFor([&] { return allMessages().contains(text("网络错误")); }, 20s));
    EXPECT_TRUE(browser.isEmpty());
    faults({{"probe", "ok"}});
    page->openCustomerService();
    ASSERT_TRUE(browser.wait(10000));
    EXPECT_EQ(navigator.currentName(), QString::fromLatin1(account_routes::kBrowser));
}

TEST_F(CenterTest, AnUpdateDialogStaysOnATapOutsideAndItsUpdateOpensOnlyAnHttpsDownload) {
    waitUserInfo();
    auto page = open<PersonalPageModel>("custom/home");
    QSignalSpy done(page.get(), &PersonalPageModel::updateCheckDone);
    page->checkUpdate();
    ASSERT_TRUE(test::waitFor([&] { return dialogs.pending() == 1; }, 5s));
    EXPECT_EQ(dialogs.title(), text("检查更新"));
    EXPECT_FALSE(dialogs.dismissible());
    dialogs.finish(true);  // "更新": the stand-in's download is plain http
    ASSERT_TRUE(test::waitFor([&] { return done.size() == 1; }, 5s));
    EXPECT_TRUE(urls.opened.isEmpty());
}

TEST_F(CenterTest, ShopCouponPayOnceAndTheStatusCheckAfterThePaymentPage) {
    signIn();
    auto shop = open<ShopPageModel>("custom/home");
    ASSERT_TRUE(test::waitFor([&] { return shop->phase() == QStringLiteral("loaded"); }, 10s));
    ASSERT_FALSE(shop->plans().isEmpty());
    EXPECT_TRUE(shop->canPay());
    QSignalSpy cleared(shop.get(), &ShopPageModel::clearCouponInput);
    shop->selectTab(0);
    EXPECT_EQ(cleared.size(), 1);
    EXPECT_EQ(shop->selectedTab(), 0);

    shop->couponAction(QStringLiteral("  AMOUNT5 "));
    ASSERT_TRUE(test::waitFor([&] { return shop->couponApplied(); }, 5s));
    EXPECT_FALSE(shop->originalText().isEmpty());
    EXPECT_NE(shop->totalText(), shop->originalText());
    EXPECT_EQ(shop->couponHint(), text("优惠券已生效，可移除后重新输入其他优惠码"));
    shop->setPaymentMethod(QStringLiteral("wechat"));
    EXPECT_TRUE(shop->couponApplied());  // a method change keeps the coupon
    shop->couponAction(QString());       // "移除"
    EXPECT_FALSE(shop->couponApplied());

    QSignalSpy browser(shop.get(), &ShopPageModel::browserRequested);
    QSignalSpy checked(shop.get(), &ShopPageModel::paymentChecked);
    shop->pay();
    shop->pay();  // a double tap
    EXPECT_TRUE(shop->paying());
    // The payment page opens; the status check follows its closing.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return navigator.current() && navigator.current()->name() == QStringLiteral("custom/browser");
        },
        10s));
    navigator.current()->pop();
    ASSERT_TRUE(!checked.isEmpty() || checked.wait(10000));
    EXPECT_EQ(browser.size(), 1);
    EXPECT_TRUE(browser.at(0).at(0).toUrl().path().startsWith(QStringLiteral("/pay/")));
    EXPECT_EQ(receivedForms("/user/payment/purchase").size(), 1u);
    ASSERT_TRUE(test::waitFor([&] { return allMessages().contains(text("订单尚未支付")); }, 5s));
    EXPECT_FALSE(shop->paying());

    // A failing status request is shown.
    faults({{"expireSessions", true}});
    shown.clear();
    shop->pay();
    ASSERT_TRUE(test::waitFor([&] { return !allMessages().isEmpty(); }, 10s));
}

TEST_F(CenterTest, APurchaseWithoutAPaymentPageChecksTheStatusAtOnce) {
    signIn();
    auto shop = open<ShopPageModel>("custom/home");
    ASSERT_TRUE(test::waitFor([&] { return shop->phase() == QStringLiteral("loaded"); }, 10s));
    faults({{"payment", "no-page"}});
    QSignalSpy browser(shop.get(), &ShopPageModel::browserRequested);
    QSignalSpy checked(shop.get(), &ShopPageModel::paymentChecked);
    shop->pay();
    ASSERT_TRUE(checked.wait(10000));
    EXPECT_FALSE(checked.at(0).at(0).toString().isEmpty());  // the reply's order
    EXPECT_TRUE(browser.isEmpty());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("custom/home"));
    ASSERT_TRUE(test::waitFor([&] { return allMessages().contains(text("订单尚未支付")); }, 5s));
    EXPECT_EQ(receivedForms("/payment/status").size(), 1u);
}

TEST_F(CenterTest, ShopErrorBodyRetryReloads) {
    int userInfoLoads = 0;
    QObject::connect(flows->userInfo(), &CellBase::changed, [&] {
        if (flows->userInfo()->loading()) ++userInfoLoads;
    });
    auto shop = open<ShopPageModel>("custom/home");  // not signed in: the plans fail
    ASSERT_TRUE(test::waitFor([&] { return shop->phase() == QStringLiteral("error"); }, 10s));
    EXPECT_FALSE(shop->errorText().isEmpty());
    // The expired session reloads the user's record once; that load's own
    // expiry does not start another.
    ASSERT_TRUE(test::waitFor([&] { return userInfoLoads == 1 && !flows->userInfo()->loading(); }, 10s));
    EXPECT_FALSE(flows->userInfo()->current().has_value());
    signIn();
    shop->reload();
    ASSERT_TRUE(test::waitFor([&] { return shop->phase() == QStringLiteral("loaded"); }, 10s));
}

}  // namespace
}  // namespace brisel

#include "center_test.moc"
