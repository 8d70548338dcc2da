// The storefront, the invitation data and the web directory against the
// stand-in's account backend: plans, coupons in each amount form, purchases
// as the backend received them, the payment page and its status, every
// loose form of the invitation reply, and the promotions.

#include "app/custom/providers/navi.h"
#include "app/custom/providers/share.h"
#include "app/custom/providers/shop.h"
#include "tests/common/task_util.h"
#include "tests/custom/custom_test_support.h"
#include "tests/custom_standin/custom_standin_support.h"

#include <QFile>

namespace brisel {
namespace {

class StorefrontStandinTest : public test::StandinSuite {
  protected:
    test::AccountStore store;
    SelectiveCookieJar jar{*store.preferences, store.protection};
    AccountSession session{jar};
    AccountClient client{session, options()};
    ApiService api{client};
    // Counts how often a provider asks for the API, so a test can show that it never did.
    int apiReads = 0;
    std::function<ApiService&()> apiOf = [this]() -> ApiService& {
        ++apiReads;
        return api;
    };

    AccountClientOptions options() {
        AccountClientOptions out;
        out.replyKey = "BriselDev01";
        out.baseUrl = [] { return backend(); };
        out.debugLog = [](const QString&) {};
        return out;
    }
    void signIn() {
        const auto reply = test::runTask(api.login(QStringLiteral("valid@brisel.test"),
                                                   QStringLiteral("Valid-2026!"), QStringLiteral("d")));
        ASSERT_TRUE(reply.isSuccess()) << reply.message();
    }
    static Json receivedForms(const std::string& route) {
        Json out = Json::array();
        const Json state = test::control(standin(), Json::object());
        for (const Json& form : state.at("receivedForms")) {
            if (form.at("route") == route) out.push_back(form);
        }
        return out;
    }
    // A load that failed counts as loaded too: its error is held in the data, so callers must
    // check which state they got. The assertions leave only this helper, not the test.
    template <class Cell>
    static void waitLoaded(Cell& cell) {
        ASSERT_TRUE(test::waitFor([&] { return !cell.loading(); }));
        ASSERT_TRUE(cell.value().data);
    }
};

// Collects what the shop asks the page to do. The connections capture `this`, so the object must
// stay where it is for as long as the shop may emit.
struct Effects {
    QStringList messages;
    std::vector<std::pair<QString, QString>> payments;
    explicit Effects(Shop& shop) {
        QObject::connect(&shop, &Shop::showMessage, [this](const QString& text) { messages << text; });
        QObject::connect(&shop, &Shop::openPayUrl,
                         [this](const QString& url, const QString& pid) { payments.emplace_back(url, pid); });
    }
};

ShopInfo planWithId(const Shop& shop, std::int64_t id) {
    // The local copy keeps the plan list alive during the loop; iterating straight over the
    // temporary would leave the range dangling.
    const std::optional<ShopLoaded> state = shop.loaded();
    for (const ShopInfo& plan : state.value().shopInfos.list.value()) {
        if (plan.id == id) return plan;
    }
    // An unknown id throws and fails the test, so no caller goes on with an empty plan.
    throw std::runtime_error("no plan " + std::to_string(id));
}

TEST_F(StorefrontStandinTest, PlansLoadSortedAndOpenOnTheHighestTier) {
    signIn();
    Shop shop(apiOf);
    EXPECT_TRUE(shop.loading());
    waitLoaded(shop);
    const auto state = shop.loaded();
    ASSERT_TRUE(state);
    const auto& plans = state->shopInfos.list.value();
    ASSERT_EQ(plans.size(), 10u);
    // Compares neighbours by their numeric price. Equal prices are allowed.
    for (std::size_t i = 1; i < plans.size(); ++i) {
        EXPECT_LE(shop_info::priceValue(plans[i - 1].price), shop_info::priceValue(plans[i].price));
    }
    // The shop opens on the highest tier with a plan already chosen, before any call to
    // selectTab().
    EXPECT_EQ(state->selectedTab, 2);
    EXPECT_EQ(state->selectedShop->id, 32);
    EXPECT_EQ(shop_info::displayName(*state->selectedShop), "SVIP周卡");
    EXPECT_EQ(shop.getCurrentTabShops().size(), 3u);

    // Changing the tab also changes the chosen plan, so a plan from another tab can't stay
    // selected.
    shop.selectTab(1);
    EXPECT_EQ(shop.loaded()->selectedShop->id, 23);  // the cheapest VIP plan
    EXPECT_EQ(shop.getCurrentTabShops().size(), 3u);
    // Three plans in each of the three tabs make nine of the ten loaded. The tenth is the top-up
    // plan.
    shop.selectTab(0);
    // The top-up plan has empty content: listed in no tab.
    EXPECT_EQ(shop.getCurrentTabShops().size(), 3u);
    // The number is kept as given and not brought into range, even though no tab has it.
    shop.selectTab(7);
    EXPECT_EQ(shop.loaded()->selectedTab, 7);
    EXPECT_EQ(shop.getCurrentTabShops().size(), 3u);  // any other tab lists tier "1"

    // QML's form: the state with each plan's derived names.
    const QVariantMap view = shop.variant().toMap();
    EXPECT_EQ(view.value(QStringLiteral("kind")), QStringLiteral("loaded"));
    // Tab 7 is still selected, so the list has the same three plans as above.
    EXPECT_EQ(view.value(QStringLiteral("tabPlans")).toList().size(), 3);

    // Without a session the load fails with the failure's text.
    faults({{"expireSessions", true}});
    // A new shop is needed, because the first one keeps the plans it has already loaded.
    Shop refused(apiOf);
    waitLoaded(refused);
    const auto* error = std::get_if<ShopError>(&*refused.value().data);
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find("401"), std::string::npos) << error->message;
}

TEST_F(StorefrontStandinTest, CouponsInEveryAmountForm) {
    signIn();
    Shop shop(apiOf);
    waitLoaded(shop);
    Effects effects(shop);
    // All amounts in the table start from this plan's 45.00: nine tenths are 40.50, 5 off is 40.00
    // and eight tenths are 36.00.
    shop.selectShop(planWithId(shop, 31));  // 45.00
    struct Case {
        const char* code;
        std::optional<std::string> finalAmount;  // none: not applied
        const char* message;
    };
    // Two rows end at 45.00, where the coupon is applied but takes nothing off. That differs from
    // no amount at all, where it is not applied. RETTEXT is one of those, although its message
    // says that the code can be used.
    const Case cases[] = {
        {"TOTAL90", "40.50", "优惠码可用，九折"},      {"AMOUNT5", "40.00", "优惠码可用，立减5元"},
        {"PAY80", "36.00", "优惠码可用，八折"},        {"FINAL3", "42.00", "优惠码可用，立减3元"},
        {"FALLTHROUGH", "43.00", "优惠码可用"},        {"NOAMOUNT", "45.00", "优惠码可用"},
        {"OVERPRICE", "45.00", "优惠码可用"},          {"RETTEXT", std::nullopt, "优惠码可用"},
        {"EXPIRED2025", std::nullopt, "优惠码已过期"}, {"VIPHALF", std::nullopt, "此优惠码不适用于该商品"},
        {"NOSUCHCODE", std::nullopt, "优惠码无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Clears the result of the previous row, so a refused code can't pass or fail on a coupon
        // left behind.
        shop.removeCoupon();
        effects.messages.clear();
        test::runTask(shop.couponCheck(QString::fromLatin1(c.code)));
        // The whole list is compared, so each check must show exactly one message.
        EXPECT_EQ(effects.messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(shop.loaded()->finalAmount, c.finalAmount);
        EXPECT_EQ(shop.loaded()->appliedCoupon, c.finalAmount ? c.code : "");
    }

    // The payment method keeps the coupon; a change of plan drops it.
    test::runTask(shop.couponCheck(QStringLiteral("TOTAL90")));
    shop.setPaymentMethod(QStringLiteral("wechat"));
    EXPECT_EQ(shop.loaded()->finalAmount, "40.50");
    // The coupon was checked against plan 31 and its price, so its amount would be wrong for plan
    // 21.
    shop.selectShop(planWithId(shop, 21));
    EXPECT_FALSE(shop.loaded()->finalAmount);
    EXPECT_TRUE(shop.loaded()->appliedCoupon.empty());

    // Empty code, and a code that would add a parameter: one value on
    // arrival.
    effects.messages.clear();
    test::runTask(shop.couponCheck(QString()));
    EXPECT_EQ(effects.messages, QStringList{Shop::enterCouponText()});
    // The code contains & and =. Sent without escaping, it would split into further form fields
    // and could replace the coupon or the plan.
    test::runTask(shop.couponCheck(QStringLiteral("X&shop=21&coupon=VIPHALF=1")));
    const Json forms = receivedForms("/user/coupon_check");
    const Json& last = forms.back().at("fields");
    EXPECT_EQ(last.at("coupon"), "X&shop=21&coupon=VIPHALF=1");
    EXPECT_EQ(last.at("shop"), "21");
    // Just the coupon and the plan: nothing from inside the code has become a field of its own.
    EXPECT_EQ(last.size(), 2u);
    EXPECT_EQ(effects.messages.back(), QStringLiteral("优惠码无效"));
}

TEST_F(StorefrontStandinTest, ACouponResultForAPlanNoLongerChosenIsDropped) {
    signIn();
    Shop shop(apiOf);
    waitLoaded(shop);
    Effects effects(shop);
    shop.selectShop(planWithId(shop, 31));
    // The check is started but not awaited, so the plan changes while the answer is still
    // outstanding.
    auto checking = shop.couponCheck(QStringLiteral("TOTAL90"));
    shop.selectShop(planWithId(shop, 33));
    // The late answer belongs to plan 31. Applying it would give plan 33 a discount computed from
    // another price, so neither an amount nor a message may appear.
    test::runTask(std::move(checking));
    EXPECT_TRUE(effects.messages.isEmpty());
    EXPECT_FALSE(shop.loaded()->finalAmount);
    EXPECT_EQ(shop.loaded()->selectedShop->id, 33);
}

TEST_F(StorefrontStandinTest, APurchaseOpensThePaymentPageAndItsStatusIsAskedOnce) {
    signIn();
    Shop shop(apiOf);
    waitLoaded(shop);
    Effects effects(shop);
    shop.selectShop(planWithId(shop, 31));
    test::runTask(shop.couponCheck(QStringLiteral("TOTAL90")));
    test::runTask(shop.purchase());
    // If no payment page was opened, the messages shown by the shop are printed, which usually
    // tell why.
    ASSERT_EQ(effects.payments.size(), 1u) << effects.messages.join(u'|').toStdString();
    const auto [url, pid] = effects.payments[0];
    EXPECT_TRUE(url.startsWith(backend() + QStringLiteral("/pay/") + pid)) << url.toStdString();
    Json purchases = receivedForms("/user/payment/purchase");
    ASSERT_EQ(purchases.size(), 1u);
    EXPECT_EQ(purchases[0].at("query").at("type"), "alipay");
    // Compares the whole form, so an extra field would fail as well. The discounted 40.50 is sent,
    // not the list price of 45.00.
    EXPECT_EQ(purchases[0].at("fields"),
              (Json{{"amount", "40.50"}, {"coupon", "TOTAL90"}, {"shopid", "31"}}));

    // The payment page is the stand-in's; the status is asked once.
    const auto page = test::httpGet(url.toStdString());
    EXPECT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find("收银台"), std::string::npos);
    effects.messages.clear();
    // The order is not yet paid. The shop reports that and stops, and the single status request
    // below shows that it does not poll.
    test::runTask(shop.checkPaymentResult(pid));
    EXPECT_EQ(effects.messages, QStringList{QStringLiteral("订单尚未支付")});
    const Json statuses = receivedForms("/payment/status");
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(statuses[0].at("query"), (Json{{"pid", pid.toStdString()}, {"type", "alipay"}}));
    // The query string is cut off first; otherwise "/confirm" would land behind the question mark
    // and not in the path.
    const auto confirm = test::httpExchange(
        "POST", (url.section(u'?', 0, 0) + QStringLiteral("/confirm")).toStdString(), {}, {});
    EXPECT_EQ(confirm.status, 200u);
    test::runTask(shop.checkPaymentResult(pid));
    EXPECT_EQ(effects.messages.back(), QStringLiteral("支付成功"));
    // No payment id: nothing is sent or shown.
    test::runTask(shop.checkPaymentResult(QString()));
    // Still the two requests from before and after the confirmation, so the empty id sent nothing.
    EXPECT_EQ(receivedForms("/payment/status").size(), 2u);
    EXPECT_EQ(effects.messages.size(), 2);

    // Without a coupon only the plan and its price go; the other provider
    // writes its success code as text.
    shop.selectShop(planWithId(shop, 21));
    shop.setPaymentMethod(QStringLiteral("wechat"));
    test::runTask(shop.purchase());
    ASSERT_EQ(effects.payments.size(), 2u);
    purchases = receivedForms("/user/payment/purchase");
    EXPECT_EQ(purchases.back().at("fields"), (Json{{"amount", "25.00"}, {"shopid", "21"}}));
    EXPECT_EQ(purchases.back().at("query").at("type"), "wechat");

    // A refused purchase shows the backend's message.
    shop.setPaymentMethod(QStringLiteral("card&type=alipay"));
    test::runTask(shop.purchase());
    EXPECT_EQ(effects.messages.back(), QStringLiteral("不支持的支付方式"));
    EXPECT_EQ(receivedForms("/user/payment/purchase").back().at("query").at("type"), "card&type=alipay");
}

// ---- invitation -----------------------------------------------------------------

TEST_F(StorefrontStandinTest, EveryLooseInvitationFormIsReadOrFailsWithOneText) {
    signIn();
    struct Case {
        const char* form;
        // None also stands in rows that load properly but hold no readable code, so `failed` is
        // what tells a failed load apart.
        std::optional<std::string> code;  // none with `failed`
        double sum = 0;
        std::int64_t invites = 0;
        bool failed = false;
    };
    // A part that can't be read falls back to zero or to no code, and the rest of the reply is
    // kept. Only a reply that is not a JSON object, as in the last two rows, fails as a whole.
    const Case cases[] = {
        {"canonical", "LX2026", 36.5, 2},
        {"code-text", "LX2026", 0, 0},
        {"code-number", "880088", 0, 0},
        {"code-list", std::nullopt, 0, 0},
        {"inner-code-number", "4242", 0, 0},
        {"paybacks-list", "LX2026", 8, 2},
        {"paybacks-data-not-list", "LX2026", 0, 0},
        {"sum-text", "LX2026", 12.5, 1},
        {"sum-unreadable", "LX2026", 0, 0},
        {"sum-bool", "LX2026", 0, 0},
        {"total-unreadable", "LX2026", 3, 1},
        {"message-number", "LX2026", 0, 0},
        {"no-paybacks", "LX2026", 0, 0},
        {"json-list", std::nullopt, 0, 0, true},
        {"html", std::nullopt, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        faults({{"inviteForm", c.form}});
        // Built after the fault is set, because construction already sends the request.
        Share share(apiOf);
        waitLoaded(share);
        const ShareState& state = *share.value().data;
        if (c.failed) {
            ASSERT_TRUE(std::holds_alternative<ShareError>(state));
            // The page gets one fixed text whatever went wrong, not the parser's own message.
            EXPECT_EQ(std::get<ShareError>(state).message, Share::failedText().toStdString());
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ShareLoaded>(state));
        const InviteInfo& info = std::get<ShareLoaded>(state).inviteInfo;
        // The code can be missing at two levels, with no code object or with an object without a
        // code. Both are compared as none.
        EXPECT_EQ(info.code ? info.code->code : std::nullopt, c.code);
        // Exact comparison works here because sums such as 36.5, 12.5 and 8 have exact binary
        // forms.
        EXPECT_EQ(info.paybacksSum, c.sum);
        EXPECT_EQ(invite_info::inviteNum(info), c.invites);
    }

    // A reload follows the backend; an ended session (a redirect the route
    // does not follow) is the failure text.
    faults({{"inviteForm", "canonical"}});
    Share share(apiOf);
    waitLoaded(share);
    // The sum is 36.5, and the whole-number form gives 36.
    EXPECT_EQ(invite_info::inviteMoneyInt(std::get<ShareLoaded>(*share.value().data).inviteInfo), 36);
    faults({{"inviteForm", "sum-text"}});
    share.refresh();
    // Loading has to be true as soon as refresh() returns. Otherwise waitLoaded() would return at
    // once and the old data would be read.
    EXPECT_TRUE(share.loading());
    waitLoaded(share);
    EXPECT_EQ(std::get<ShareLoaded>(*share.value().data).inviteInfo.paybacksSum, 12.5);
    faults({{"expireSessions", true}});
    share.refresh();
    waitLoaded(share);
    EXPECT_TRUE(std::holds_alternative<ShareError>(*share.value().data));
    // The redirect did more than fail the load: it also signed the jar out.
    EXPECT_FALSE(jar.isLogin());
}

// ---- web directory --------------------------------------------------------------

QByteArray bundledDocument() {
    QFile file(QStringLiteral(BRISEL_WEB_NAVI_DOCUMENT));
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST_F(StorefrontStandinTest, TheBundledDirectoryWithTheBackendsPromotions) {
    // Parsed separately from the provider, as the reference for the comparisons below.
    const WebNaviBean bundled = WebNaviBean::fromJson(Json::parse(bundledDocument().toStdString()));
    ASSERT_TRUE(bundled.hotList && bundled.classList && bundled.classAppList);
    EXPECT_EQ(bundled.classList->size(), bundled.classAppList->size());
    struct Case {
        const char* mode;
        std::size_t promoted;
    };
    // Only "ok" adds entries. A promotion reply that is empty or can't be used leaves the bundled
    // directory as it is and is not an error.
    for (const Case& c :
         {Case{"ok", 2}, Case{"empty", 0}, Case{"mixed", 0}, Case{"no-data", 0}, Case{"not-list", 0}}) {
        SCOPED_TRACE(c.mode);
        faults({{"promotion", c.mode}});
        Navi navi(apiOf, [] { return bundledDocument(); });
        waitLoaded(navi);
        const auto* loaded = std::get_if<NaviLoaded>(&*navi.value().data);
        ASSERT_TRUE(loaded);
        const auto& hot = loaded->webNavi.hotList.value();
        // Fatal, because the comparison further down walks this list by the bundled list's length
        // and would run past the end of a shorter one.
        ASSERT_EQ(hot.size(), bundled.hotList->size() + c.promoted);
        if (c.promoted) {
            // Promotions go in front of the bundled entries, so the first of the two is at index
            // 0.
            EXPECT_EQ(hot[0].name, "冬季特惠");
            EXPECT_EQ(hot[0].content, "冬季特惠");
            EXPECT_TRUE(hot[0].url->starts_with("http://127.0.0.1:"));
        }
        // With two promotions the bundled entries start at index 2. They must follow complete and
        // in their old order.
        EXPECT_TRUE(std::equal(bundled.hotList->begin(), bundled.hotList->end(), hot.begin() + c.promoted));
        EXPECT_EQ(loaded->webNavi.classList, bundled.classList);
    }

    // A document that does not read: the error, and no promotions asked for.
    apiReads = 0;
    // The bracket closes wrongly, so this is not JSON and the parse itself fails.
    Navi broken(apiOf, [] { return QByteArray("{\"class_list\": [}"); });
    waitLoaded(broken);
    EXPECT_TRUE(std::holds_alternative<NaviError>(*broken.value().data));
    // The document is read before the API is asked for, so a broken one costs no request.
    EXPECT_EQ(apiReads, 0);
    // The return type is written out because a lambda that only throws would be deduced to return
    // void. The text of the exception becomes the error's message unchanged.
    Navi missing(apiOf, []() -> QByteArray { throw std::runtime_error("cannot read web_navi.json"); });
    waitLoaded(missing);
    EXPECT_EQ(std::get<NaviError>(*missing.value().data).message, "cannot read web_navi.json");
}

}  // namespace
}  // namespace brisel
