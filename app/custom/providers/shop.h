#pragma once

// The storefront (`shopProvider`): an asynchronous cell whose value is
// loading while the plans load, then a ShopState. It lives as long as the
// storefront page holds it. Operations act only on a loaded state; the
// effects are signals (a short message; a payment page to open in the
// in-app browser), heard only by listeners present when they are emitted.
// Every operation that waits checks, after the wait, that the notifier
// still exists, and otherwise stops without a trace.
//
// A coupon result that arrives after the user chose another tab or plan is
// dropped. A payment address that is missing, or neither https nor loopback
// http, is never opened: the purchase-failure message shows instead. The
// amount sent with a purchase is the client's own figure; the backend
// derives the amount to charge itself.

#include "app/custom/providers/account_notifier_support.h"
#include "app/custom/service/api_service.h"
#include "app/custom/states/shop_state.h"
#include "app/state/async_cell.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace brisel {

class Shop : public AsyncCell<ShopState> {
    Q_OBJECT

  public:
    // `api` is asked at each request.
    explicit Shop(std::function<ApiService&()> api = defaultAccountApi(), QObject* parent = nullptr);

    // The loaded state; none while loading or after a failed load.
    std::optional<ShopLoaded> loaded() const;

    std::vector<ShopInfo> getCurrentTabShops() const;
    void selectTab(int tab);
    void selectShop(const ShopInfo& shop);
    void setPaymentMethod(const QString& method);
    void removeCoupon();
    QCoro::Task<> couponCheck(QString code);
    QCoro::Task<> purchase();
    QCoro::Task<> checkPaymentResult(QString paymentId);

    // The plans of a reply, sorted by price (ties keep the reply's order),
    // with the first tab and plan chosen.
    static ShopLoaded loadedFrom(const ShopInfos& reply);
    // The amount a coupon reply grants: the first of "total", "amount",
    // "pay_amount", "final_amount" present and not null whose digits and
    // points read as a number; none when no key gives one.
    static std::optional<double> couponAmount(const Json& reply);
    // Messages of the storefront.
    static QString chooseFirstText() { return QStringLiteral("请先选择商品"); }
    static QString enterCouponText() { return QStringLiteral("请输入优惠码"); }
    static QString couponFailedText() { return QStringLiteral("优惠券校验失败"); }
    static QString purchaseFailedText() { return QStringLiteral("请求支付失败"); }
    static QString purchaseRetryText() { return QStringLiteral("请求支付失败，请重试"); }
    static QString paymentStatusFailedText() { return QStringLiteral("查询支付状态失败"); }

  signals:
    void showMessage(const QString& message);
    void openPayUrl(const QString& url, const QString& pid);
    // The payment-status request failed (no message of its own).
    void paymentStatusFailed();

  private:
    void replace(ShopLoaded next);

    std::function<ApiService&()> api_;
    // Moves on with every change of tab or plan.
    std::uint64_t selection_ = 0;
};

}  // namespace brisel
