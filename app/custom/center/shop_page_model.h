#pragma once

// The shop page over its own storefront notifier (made with the page, gone
// with it, so the plans load afresh each time): the three level tabs, the
// plan cards of the selected tab with their per-day prices and gift
// ribbons, the coupon box and its states, the payment methods and the
// bottom bar's total. Paying opens the payment page in the in-app browser
// and asks for the payment status once that page has closed. The pay button
// is inert while a purchase request runs; a failed status request shows a
// message.

#include "app/custom/pages/account_pages.h"
#include "app/custom/providers/shop.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace brisel {

class ShopPageModel : public AccountPageModel {
    Q_OBJECT
    QML_ELEMENT
    // "loading", "loaded" or "error".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(int selectedTab READ selectedTab NOTIFY changed)
    // The selected tab's plans: {id, name, price, perDay, gift, selected}.
    Q_PROPERTY(QVariantList plans READ plans NOTIFY changed)
    Q_PROPERTY(QString paymentMethod READ paymentMethod NOTIFY changed)
    Q_PROPERTY(bool couponApplied READ couponApplied NOTIFY changed)
    Q_PROPERTY(QString couponHint READ couponHint NOTIFY changed)
    Q_PROPERTY(QString totalText READ totalText NOTIFY changed)
    Q_PROPERTY(QString originalText READ originalText NOTIFY changed)
    Q_PROPERTY(bool canPay READ canPay NOTIFY changed)
    Q_PROPERTY(bool paying READ paying NOTIFY changed)

  public:
    static constexpr const char* kRoute = "custom/shop";

    explicit ShopPageModel(QObject* parent = nullptr);
    ~ShopPageModel() override;

    QString phase() const;
    QString errorText() const;
    int selectedTab() const;
    QVariantList plans() const;
    QString paymentMethod() const;
    bool couponApplied() const;
    QString couponHint() const;
    QString totalText() const;
    QString originalText() const;
    bool canPay() const;
    bool paying() const { return paying_; }
    Shop* shop() const { return shop_; }

    Q_INVOKABLE void back();
    Q_INVOKABLE void selectTab(int index);
    Q_INVOKABLE void selectPlan(int index);
    Q_INVOKABLE void setPaymentMethod(const QString& code);
    // "校验" with the input's text, or "移除" while a coupon is applied.
    Q_INVOKABLE void couponAction(const QString& input);
    Q_INVOKABLE void pay();
    Q_INVOKABLE void reload();

  signals:
    void changed();
    // The coupon input is emptied (tab or plan changed).
    void clearCouponInput();
    void browserRequested(const QUrl& url);
    // The payment status was asked (tests).
    void paymentChecked(const QString& pid);

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;

  private:
    QCoro::Task<> purchase();
    QCoro::Task<> payThroughBrowser(QString url, QString pid);
    void checkPayment(const QString& pid);

    QPointer<Shop> shop_;
    bool paying_ = false;
    // Screenshots without flows.
    std::optional<ShopState> preview_;
};

}  // namespace brisel
