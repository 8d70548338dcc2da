// The storefront's payment effect against a scripted backend: only a real
// payment page (https, or http on loopback) is opened; a success without
// an address is handed on empty, another address shows the
// purchase-failure message. A notifier that goes while its
// request runs leaves no trace.

#include "app/custom/providers/shop.h"
#include "net_standin/http_server.h"
#include "tests/common/task_util.h"
#include "tests/custom/custom_test_support.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using net_standin::HttpServer;
using net_standin::Reply;

// Backend, session and API for one test. Declaration order matters, because jar, session, client
// and api are each made from members above them. A Shop's callback and slots point into the
// fixture, so the Shop has to be destroyed first; declaring it after the fixture does that.
struct ShopFixture {
    test::AccountStore store;
    SelectiveCookieJar jar{*store.preferences, store.protection};
    AccountSession session{jar};
    HttpServer server;
    AccountClient client{session, options()};
    ApiService api{client};
    QStringList messages;
    QStringList payments;

    // The shop route's reply; set before the notifier is made.
    std::string shopBody = R"({"ret":1,"list":[{"id":5,"name":"5:VIP月付","price":"9.90",
        "content":"{\"class\":\"2\",\"class_expire\":\"30\"}"}]})";
    std::chrono::milliseconds shopDelay{0};

    ShopFixture() {
        // The handler reads shopBody and shopDelay when a request comes, so changes made after
        // construction count for the next Shop.
        server.route("GET", "/user/shop",
                     [this](const auto&) { return Reply::json(200, shopBody).after(shopDelay); });
    }
    AccountClientOptions options() {
        AccountClientOptions out;
        out.baseUrl = [this] { return QString::fromStdString(server.baseUrl()); };
        out.debugLog = [](const QString&) {};
        return out;
    }
    // Makes a notifier and returns it once its first load has ended, in plans or in an error. The
    // slots are connected before the wait, so a message shown during the load is recorded.
    std::unique_ptr<Shop> shop() {
        auto made = std::make_unique<Shop>([this]() -> ApiService& { return api; });
        QObject::connect(made.get(), &Shop::showMessage, [this](const QString& text) { messages << text; });
        QObject::connect(made.get(), &Shop::openPayUrl,
                         [this](const QString& url, const QString&) { payments << url; });
        EXPECT_TRUE(test::waitFor([&] { return !made->loading(); }));
        return made;
    }
};

TEST(ShopNotifierTest, OnlyARealPaymentPageIsOpened) {
    struct Case {
        const char* reply;
        const char* opened;  // none: the message instead
        const char* message;
    };
    // A code of 0, "0" or 0.0 counts as success. On a failing code the backend's message is shown
    // if there is one, otherwise a fixed text. The javascript row uses the delimiter j because its
    // text contains )" and would end a plain raw string early.
    const Case cases[] = {
        {R"({"code":0,"url":"https://pay.example.test/p/1","pid":1})", "https://pay.example.test/p/1",
         nullptr},
        {R"({"code":"0","url":"http://127.0.0.1:9/p/2","pid":"2"})", "http://127.0.0.1:9/p/2", nullptr},
        // No address: handed on empty, the page checks the status at once.
        {R"({"code":0,"pid":3})", "", nullptr},
        {R"({"code":0,"url":"","pid":3})", "", nullptr},
        {R"j({"code":0,"url":"javascript:alert(document.cookie)"})j", nullptr, "请求支付失败"},
        {R"({"code":0,"url":"file:///etc/passwd"})", nullptr, "请求支付失败"},
        {R"({"code":0,"url":"http://pay.example.test/p/4"})", nullptr, "请求支付失败"},
        {R"({"code":1,"message":"库存不足"})", nullptr, "库存不足"},
        {R"({"code":"1"})", nullptr, "请求支付失败"},
        {R"({"code":0.0,"url":"https://pay.example.test/p/5"})", "https://pay.example.test/p/5", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ShopFixture f;
        const std::string body = c.reply;
        f.server.route("POST", "/user/payment/purchase",
                       [body](const auto&) { return Reply::json(200, body); });
        auto shop = f.shop();
        test::runTask(shop->purchase());
        // Compares the number of signals too: an empty address leaves a list with one empty
        // string, not an empty list.
        EXPECT_EQ(f.payments, c.opened ? QStringList{QString::fromLatin1(c.opened)} : QStringList{});
        EXPECT_EQ(f.messages, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
    }
}

TEST(ShopNotifierTest, FailuresAndAGoneNotifier) {
    ShopFixture f;
    f.server.route("POST", "/user/payment/purchase", [](const auto&) { return Reply::json(500, "{}"); });
    f.server.route("POST", "/payment/status", [](const auto&) { return Reply::json(500, "{}"); });
    auto shop = f.shop();
    test::runTask(shop->purchase());
    // An HTTP error gives the retry text, whereas a readable reply with a failing code gives the
    // backend's message or purchaseFailedText().
    EXPECT_EQ(f.messages, QStringList{Shop::purchaseRetryText()});
    // A failed status query shows nothing.
    test::runTask(shop->checkPaymentResult(QStringLiteral("7")));
    EXPECT_EQ(f.messages.size(), 1);

    // Gone while the reply is on its way: nothing is shown, nothing breaks.
    f.server.route("POST", "/user/coupon_check",
                   [](const auto&) { return Reply::json(200, R"({"ret":1})"); });
    // Kept in a variable so that the notifier can be destroyed before the task is run to its end.
    // The task then has to finish without its notifier, and the unchanged count shows that no
    // message came.
    auto checking = shop->couponCheck(QStringLiteral("C"));
    shop.reset();
    test::runTask(std::move(checking));
    EXPECT_EQ(f.messages.size(), 1);

    // Before the plans have loaded, operations do nothing.
    f.shopBody = R"({"ret":1,"list":[]})";
    // Long enough for the calls below to run while the plans are still on their way.
    f.shopDelay = std::chrono::milliseconds(400);
    // Made directly, since shop() would wait for the load to end.
    Shop loading([&f]() -> ApiService& { return f.api; });
    test::runTask(loading.purchase());
    test::runTask(loading.couponCheck(QStringLiteral("C")));
    loading.selectTab(1);
    EXPECT_TRUE(loading.loading());
    EXPECT_TRUE(loading.getCurrentTabShops().empty());
    EXPECT_TRUE(test::waitFor([&] { return !loading.loading(); }));
    EXPECT_EQ(f.messages.size(), 1);
}

TEST(ShopNotifierTest, NoPlanToChooseAPlanWithoutPriceAndAPlanListThatDoesNotRead) {
    {
        ShopFixture f;
        // The list loads, but a plan with empty content is not selected, so both operations stop
        // at the missing choice.
        f.shopBody = R"({"ret":1,"list":[{"id":9,"content":""}]})";
        auto shop = f.shop();
        EXPECT_EQ(shop->loaded()->selectedTab, 0);
        EXPECT_FALSE(shop->loaded()->selectedShop);
        test::runTask(shop->couponCheck(QStringLiteral("TOTAL90")));
        test::runTask(shop->purchase());
        EXPECT_EQ(f.messages, (QStringList{Shop::chooseFirstText(), Shop::chooseFirstText()}));
        // The one request is the plan list: both calls stopped before sending anything.
        EXPECT_TRUE(f.server.requests().size() == 1u);
    }
    {
        ShopFixture f;
        // Plan 7 is listed second yet gets selected: its missing price counts as 0, which is below
        // 9.00.
        f.shopBody = R"({"ret":1,"list":[{"id":8,"price":"9.00",
            "content":"{\"class\":\"1\"}"},{"id":7,"content":"{\"class\":\"1\"}"}]})";
        f.server.route("POST", "/user/payment/purchase",
                       [](const auto&) { return Reply::json(200, R"({"code":1})"); });
        auto shop = f.shop();
        ASSERT_EQ(shop->loaded()->selectedShop->id, 7);  // no price: costs 0
        test::runTask(shop->purchase());
        EXPECT_EQ(f.server.requests().back().body, "shopid=7&amount=0.00");
        EXPECT_EQ(f.server.requests().back().target, "/user/payment/purchase?type=alipay");
        EXPECT_EQ(f.messages, QStringList{Shop::purchaseFailedText()});
    }
    {
        ShopFixture f;
        // A price given as a number instead of a string makes the whole list unreadable.
        f.shopBody = R"({"ret":1,"list":[{"id":1,"price":15,"content":""}]})";
        auto shop = f.shop();
        ASSERT_TRUE(shop->value().data);
        // The loaded data is a variant, and get_if gives null unless it holds the error. The
        // ASSERT before it guards the dereference of the optional.
        const auto* error = std::get_if<ShopError>(&*shop->value().data);
        ASSERT_TRUE(error);
        EXPECT_NE(error->message.find("price"), std::string::npos) << error->message;
        EXPECT_FALSE(shop->loaded());
    }
}

}  // namespace
}  // namespace brisel
