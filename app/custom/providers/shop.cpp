/*
 * Holds the plan shop's state in an asynchronous cell and runs the coupon, purchase and payment
 * status requests against it. A load sorts the plans by price and picks a starting tab and plan;
 * later changes take a copy through loaded(), alter it and publish it whole through replace(). A
 * coupon's amount belongs to the plan it was checked for, so choosing a tab or plan clears it and
 * advances selection_, by which a waiting coupon check notices that its answer is stale. The
 * requests report through signals and test that the object still exists after each wait.
 */
#include "app/custom/providers/shop.h"

#include "app/net/endpoints.h"

#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace brisel {
namespace {

// Keeps the order of the stored list, so the result is cheapest first once loadedFrom has sorted
// it. A plan whose content cannot be parsed belongs to no tab.
std::vector<ShopInfo> plansOfTab(const ShopLoaded& state, int tab) {
    const std::string wanted = shop_info::classOfTab(tab);
    std::vector<ShopInfo> out;
    for (const ShopInfo& shop : state.shopInfos.list.value_or(std::vector<ShopInfo>{})) {
        const auto content = shop_info::parsedContent(shop);
        if (content && content->classLevel == wanted) {
            out.push_back(shop);
        }
    }
    return out;
}

QVariantMap planVariant(const ShopInfo& shop) {
    QVariantMap map = jsonToVariant(shop.toJson()).toMap();
    map.insert(QStringLiteral("displayName"), QString::fromStdString(shop_info::displayName(shop)));
    map.insert(QStringLiteral("extraInfo"), QString::fromStdString(shop_info::extraInfo(shop)));
    const auto content = shop_info::parsedContent(shop);
    // The key is present even without parsed content, holding an explicit null.
    map.insert(QStringLiteral("parsedContent"),
               content ? jsonToVariant(content->toJson()) : QVariant::fromValue(nullptr));
    return map;
}

QVariantList plansVariant(const std::vector<ShopInfo>& plans) {
    QVariantList out;
    for (const ShopInfo& shop : plans) {
        out.append(planVariant(shop));
    }
    return out;
}

// The reply's text under `key`; empty when absent or null.
QString replyText(const Json& reply, const char* key) {
    const Json* value = reply.is_object() ? jsonField(reply, key) : nullptr;
    return value ? jsonTextForm(*value) : QString();
}

}  // namespace

// "tabPlans" is filtered anew from the full list at each call, so it follows selectedTab without
// being stored.
QVariant shopStateVariant(const ShopState& state) {
    if (const auto* error = std::get_if<ShopError>(&state)) {
        return QVariantMap{{QStringLiteral("kind"), QStringLiteral("error")},
                           {QStringLiteral("message"), QString::fromStdString(error->message)}};
    }
    const auto& loaded = std::get<ShopLoaded>(state);
    return QVariantMap{
        {QStringLiteral("kind"), QStringLiteral("loaded")},
        {QStringLiteral("ret"), QVariant::fromValue(static_cast<qint64>(loaded.shopInfos.ret))},
        {QStringLiteral("plans"), plansVariant(loaded.shopInfos.list.value_or(std::vector<ShopInfo>{}))},
        {QStringLiteral("selectedTab"), loaded.selectedTab},
        {QStringLiteral("selectedShop"),
         loaded.selectedShop ? QVariant(planVariant(*loaded.selectedShop)) : QVariant::fromValue(nullptr)},
        {QStringLiteral("paymentMethod"), QString::fromStdString(loaded.paymentMethod)},
        {QStringLiteral("appliedCoupon"), QString::fromStdString(loaded.appliedCoupon)},
        {QStringLiteral("finalAmount"), loaded.finalAmount
                                            ? QVariant(QString::fromStdString(*loaded.finalAmount))
                                            : QVariant::fromValue(nullptr)},
        {QStringLiteral("tabPlans"), plansVariant(plansOfTab(loaded, loaded.selectedTab))},
    };
}

// The loader captures a copy of api because the base is built before api_, which then takes the
// original by move; moving it into the loader would leave api_ empty.
Shop::Shop(std::function<ApiService&()> api, QObject* parent)
    : AsyncCell<ShopState>(
          QStringLiteral("shopProvider"),
          [api]() -> QCoro::Task<ShopState> {
              // A failed load is a state of its own, not an error of the cell.
              try {
                  auto loading = api().getShop();
                  const ShopInfos reply = co_await loading;
                  co_return ShopState(loadedFrom(reply));
              } catch (const std::exception& error) {
                  co_return ShopState(ShopError{failureText(error).toStdString()});
              }
          },
          AsyncNotify::onStateChange, parent),
      api_(std::move(api)) {}

ShopLoaded Shop::loadedFrom(const ShopInfos& reply) {
    ShopLoaded state;
    std::vector<ShopInfo> plans = reply.list.value_or(std::vector<ShopInfo>{});
    // The stable sort keeps plans of equal price in the order of the reply.
    std::stable_sort(plans.begin(), plans.end(), [](const ShopInfo& a, const ShopInfo& b) {
        return shop_info::priceValue(a.price) < shop_info::priceValue(b.price);
    });
    // The list is set even when the reply had none, which lets hasClass dereference it without a
    // test.
    state.shopInfos = ShopInfos{reply.ret, std::move(plans)};
    const auto hasClass = [&](const char* level) {
        return std::any_of(state.shopInfos.list->begin(), state.shopInfos.list->end(),
                           [&](const ShopInfo& shop) {
                               const auto content = shop_info::parsedContent(shop);
                               return content && content->classLevel == level;
                           });
    };
    // The highest class with at least one plan wins: plans of classes 1 and 3 open tab 2, classes
    // 1 and 2 open tab 1. Tab 0 is the fallback, even when it has no plans.
    state.selectedTab = hasClass("3") ? 2 : hasClass("2") ? 1 : 0;
    const auto first = plansOfTab(state, state.selectedTab);
    if (!first.empty()) {
        state.selectedShop = first.front();
    }
    return state;
}

// Gives a copy, or nothing while there is no data or the load ended in ShopError. The setters rely
// on this to do nothing in those states.
std::optional<ShopLoaded> Shop::loaded() const {
    if (!value().data) {
        return std::nullopt;
    }
    if (const auto* state = std::get_if<ShopLoaded>(&*value().data)) {
        return *state;
    }
    return std::nullopt;
}

void Shop::replace(ShopLoaded next) { setData(ShopState(std::move(next))); }

std::vector<ShopInfo> Shop::getCurrentTabShops() const {
    const auto state = loaded();
    return state ? plansOfTab(*state, state->selectedTab) : std::vector<ShopInfo>{};
}

void Shop::selectTab(int tab) {
    auto state = loaded();
    if (!state) {
        return;
    }
    // Advances even when the same tab is chosen again, so a coupon check still waiting is dropped
    // then too.
    ++selection_;
    state->selectedTab = tab;
    const auto plans = plansOfTab(*state, tab);
    // A tab without plans leaves no plan selected; couponCheck and purchase then only ask the user
    // to choose one.
    state->selectedShop = plans.empty() ? std::nullopt : std::optional<ShopInfo>(plans.front());
    state->appliedCoupon.clear();
    state->finalAmount.reset();
    replace(std::move(*state));
}

void Shop::selectShop(const ShopInfo& shop) {
    auto state = loaded();
    if (!state) {
        return;
    }
    ++selection_;
    state->selectedShop = shop;
    // A kept finalAmount would make purchase send the previous plan's discounted price for this
    // one.
    state->appliedCoupon.clear();
    state->finalAmount.reset();
    replace(std::move(*state));
}

void Shop::setPaymentMethod(const QString& method) {
    auto state = loaded();
    if (!state) {
        return;
    }
    // The coupon and selection_ stay as they are, since the amount does not depend on the payment
    // method; a waiting coupon check remains good.
    state->paymentMethod = method.toStdString();
    replace(std::move(*state));
}

void Shop::removeCoupon() {
    auto state = loaded();
    if (!state) {
        return;
    }
    state->appliedCoupon.clear();
    // Without finalAmount, purchase goes back to the plan's own price.
    state->finalAmount.reset();
    replace(std::move(*state));
}

// Tries the keys in this order and takes the first whose text yields a number; a key that is
// absent or does not parse passes the turn to the next.
std::optional<double> Shop::couponAmount(const Json& reply) {
    if (!reply.is_object()) {
        return std::nullopt;
    }
    for (const char* key : {"total", "amount", "pay_amount", "final_amount"}) {
        const Json* value = jsonField(reply, key);
        if (value == nullptr) {
            continue;
        }
        std::string digits;
        // Drops currency signs and other text around the number: "¥12.50" becomes "12.50".
        for (const char c : jsonTextForm(*value).toStdString()) {
            if ((c >= '0' && c <= '9') || c == '.') {
                digits.push_back(c);
            }
        }
        if (const auto amount = shop_info::parseDecimal(digits)) {
            return amount;
        }
    }
    return std::nullopt;
}

QCoro::Task<> Shop::couponCheck(QString code) {
    const auto state = loaded();
    if (!state) {
        co_return;
    }
    if (!state->selectedShop) {
        emit showMessage(chooseFirstText());
        co_return;
    }
    if (code.isEmpty()) {
        emit showMessage(enterCouponText());
        co_return;
    }
    const ShopInfo shop = *state->selectedShop;
    // Remembered before the wait and compared after it, to tell whether the plan was changed
    // meanwhile.
    const std::uint64_t selection = selection_;
    QPointer<Shop> self(this);
    Json reply;
    try {
        auto checking = api_().couponCheck(code, shop.id);
        reply = co_await checking;
    } catch (const std::exception& error) {
        // self is tested first because selection_ is a member and must not be read once the object
        // is gone.
        if (self && selection_ == selection) {
            emit showMessage(failureText(error));
        }
        co_return;
    }
    // Gone, or the user chose another plan meanwhile: the result is dropped.
    if (!self || selection_ != selection) {
        co_return;
    }
    const QString msg = replyText(reply, "msg");
    const QString message = jsonField(reply, "msg") ? msg : couponFailedText();
    const Json* ret = jsonField(reply, "ret");
    // Only a JSON number equal to 1 counts as valid; the text "1" does not. The type test has to
    // come first, as get<double> throws on other types.
    const bool valid = ret != nullptr && ret->is_number() && ret->get<double>() == 1.0;
    // Read again after the wait: publishing the copy taken before it would undo a payment method
    // chosen in the meantime.
    auto current = loaded();
    if (valid && current) {
        const double price = shop_info::priceValue(shop.price);
        // The amount stays between zero and the plan's price: at a price of 30, a reply of 25.5
        // gives 25.5, while 45 or no amount gives 30. The inner max keeps the upper bound from
        // falling below the lower one, which std::clamp requires.
        const double amount = std::clamp(couponAmount(reply).value_or(price), 0.0, std::max(price, 0.0));
        current->appliedCoupon = code.toStdString();
        current->finalAmount = shop_info::formatAmount(amount);
        replace(std::move(*current));
    }
    emit showMessage(message);
}

QCoro::Task<> Shop::purchase() {
    const auto state = loaded();
    if (!state) {
        co_return;
    }
    if (!state->selectedShop) {
        emit showMessage(chooseFirstText());
        co_return;
    }
    // Refers into the local copy of the state, which lives in the coroutine frame, so changes to
    // the cell during the wait do not alter the order being sent.
    const ShopInfo& shop = *state->selectedShop;
    // The coupon's amount takes precedence over the plan's price. Either text is parsed and then
    // formatted again, so the request carries one number format.
    const double amount = shop_info::priceValue(state->finalAmount ? state->finalAmount : shop.price);
    const std::optional<QString> coupon =
        state->appliedCoupon.empty() ? std::nullopt
                                     : std::optional<QString>(QString::fromStdString(state->appliedCoupon));
    QPointer<Shop> self(this);
    Json reply;
    try {
        auto buying = api_().purchase(shop.id, QString::fromStdString(shop_info::formatAmount(amount)),
                                      coupon, QString::fromStdString(state->paymentMethod));
        reply = co_await buying;
    } catch (const std::exception&) {
        if (self) {
            emit showMessage(purchaseRetryText());
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    const Json* code = jsonField(reply, "code");
    // Success is code 0, accepted as a number or as the text "0".
    const bool success = code != nullptr && ((code->is_number() && code->get<double>() == 0.0) ||
                                             (code->is_string() && code->get<std::string>() == "0"));
    if (success) {
        const QString url = replyText(reply, "url");
        // No page to pay on: the page asks for the order's status at once.
        // Otherwise only a real payment page is opened, and only one the
        // session may be shown to.
        if (url.isEmpty() || isTrustedAccountUrl(QUrl(url, QUrl::StrictMode))) {
            emit openPayUrl(url, replyText(reply, "pid"));
            co_return;
        }
        emit showMessage(purchaseFailedText());
        co_return;
    }
    emit showMessage(jsonField(reply, "message") ? replyText(reply, "message") : purchaseFailedText());
}

QCoro::Task<> Shop::checkPaymentResult(QString paymentId) {
    const auto state = loaded();
    // Without a payment method or an order id there is nothing to ask about, and this ends without
    // a message.
    if (!state || state->paymentMethod.empty() || paymentId.isEmpty()) {
        co_return;
    }
    QPointer<Shop> self(this);
    Json reply;
    try {
        auto asking = api_().paymentStatus(QString::fromStdString(state->paymentMethod), paymentId);
        reply = co_await asking;
    } catch (const std::exception&) {
        if (self) {
            // A failed request has its own signal instead of a message, so the receiver can tell
            // it from an answer about the order.
            emit paymentStatusFailed();
        }
        co_return;
    }
    if (!self) {
        co_return;
    }
    // The reply is not interpreted here: its text is passed on whether or not the order is paid,
    // and the state stays unchanged.
    emit showMessage(jsonField(reply, "message") ? replyText(reply, "message") : paymentStatusFailedText());
}

}  // namespace brisel
