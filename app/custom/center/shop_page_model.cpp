/*
 * Presents the state of a Shop notifier to QML and passes the page's actions back to it. Once
 * attach() has made the notifier, the getters read its current value; before that they read
 * preview_, and with neither they fall back to defaults. The getters cache nothing, so a change
 * reaches the view only through the changed() signal. A payment runs from pay() to purchase() on
 * the notifier, whose openPayUrl signal starts payThroughBrowser(), which ends by asking for the
 * payment status. Both coroutines can outlive the page and check a guarded pointer after waiting.
 */
#include "app/custom/center/shop_page_model.h"

#include "app/custom/center/center_support.h"
#include "app/custom/models/shop_info.h"
#include "app/custom/providers/account_notifier_support.h"

#include <QDebug>
#include <QJsonDocument>

namespace brisel {

namespace {

// Null while there is no state and when the state is a ShopError. The pointer leads into the
// caller's optional, so callers keep that in a local variable for as long as they use the result.
const ShopLoaded* loadedOf(const std::optional<ShopState>& state) {
    return state ? std::get_if<ShopLoaded>(&*state) : nullptr;
}

}  // namespace

ShopPageModel::ShopPageModel(QObject* parent) : AccountPageModel(parent) {}

ShopPageModel::~ShopPageModel() = default;

void ShopPageModel::attach(AccountFlows&) {
    // The page is the notifier's parent, so both go together. From here on the getters ignore
    // preview_, even while the notifier has no data yet, which is why changed() is emitted at the
    // end.
    shop_ = new Shop(defaultAccountApi(), this);
    connect(shop_, &CellBase::changed, this, &ShopPageModel::changed);
    connect(shop_, &Shop::showMessage, this, [this](const QString& text) { showMessage(text); });
    connect(shop_, &Shop::openPayUrl, this,
            [this](const QString& url, const QString& pid) { (void)payThroughBrowser(url, pid); });
    connect(shop_, &Shop::paymentStatusFailed, this,
            [this] { showMessage(Shop::paymentStatusFailedText()); });
    emit changed();
}

void ShopPageModel::showPreview(const QVariantMap& preview) {
    // An "error" key wins over everything else in the map, and the shop data is then not read.
    if (preview.contains(QStringLiteral("error"))) {
        preview_ = ShopState(ShopError{preview.value(QStringLiteral("error")).toString().toStdString()});
        emit changed();
        return;
    }
    // The map is turned into JSON text because ShopInfos::fromJson() works on parsed JSON, not on
    // Qt variants.
    const QByteArray reply =
        QJsonDocument::fromVariant(preview.value(QStringLiteral("shop"))).toJson(QJsonDocument::Compact);
    try {
        ShopLoaded loaded = Shop::loadedFrom(ShopInfos::fromJson(Json::parse(reply.toStdString())));
        if (preview.contains(QStringLiteral("tab"))) {
            const int tab = preview.value(QStringLiteral("tab")).toInt();
            loaded.selectedTab = tab;
            // The selection made by loadedFrom() may belong to another tab, so it is dropped and
            // the first plan whose class fits the new tab is taken. If none fits, nothing stays
            // selected and canPay() is false.
            loaded.selectedShop.reset();
            for (const ShopInfo& plan : loaded.shopInfos.list.value_or(std::vector<ShopInfo>{})) {
                const auto content = shop_info::parsedContent(plan);
                if (content && content->classLevel == shop_info::classOfTab(tab)) {
                    loaded.selectedShop = plan;
                    break;
                }
            }
        }
        // Without a "coupon" key this stores an empty string, which couponApplied() reads as no
        // coupon.
        loaded.appliedCoupon = preview.value(QStringLiteral("coupon")).toString().toStdString();
        if (preview.contains(QStringLiteral("finalAmount"))) {
            loaded.finalAmount = preview.value(QStringLiteral("finalAmount")).toString().toStdString();
        }
        if (preview.contains(QStringLiteral("method"))) {
            loaded.paymentMethod = preview.value(QStringLiteral("method")).toString().toStdString();
        }
        preview_ = ShopState(std::move(loaded));
    } catch (const std::exception& e) {
        // A map that cannot be parsed leaves preview_ as it was, so a page that had no preview
        // stays in the "loading" phase.
        qWarning().noquote() << "[APP] shop preview:" << e.what();
    }
    emit changed();
}

QString ShopPageModel::phase() const {
    if (shop_) {
        const auto& state = shop_->value();
        // Data is looked at before the error flag, so a notifier that holds both still shows its
        // data. An error can also arrive as data, in the form of a ShopError.
        if (state.data)
            return std::holds_alternative<ShopLoaded>(*state.data) ? QStringLiteral("loaded")
                                                                   : QStringLiteral("error");
        if (state.hasError()) return QStringLiteral("error");
        return QStringLiteral("loading");
    }
    if (preview_) {
        return std::holds_alternative<ShopLoaded>(*preview_) ? QStringLiteral("loaded")
                                                             : QStringLiteral("error");
    }
    return QStringLiteral("loading");
}

QString ShopPageModel::errorText() const {
    std::optional<ShopState> state = shop_ ? shop_->value().data : preview_;
    if (state) {
        if (const auto* error = std::get_if<ShopError>(&*state))
            return QString::fromStdString(error->message);
        return {};
    }
    // Reached only without data: this error comes from the notifier itself and gets a prefix,
    // while a ShopError message above is shown unchanged.
    if (shop_ && shop_->value().hasError()) return QStringLiteral("加载失败: ") + shop_->value().error;
    return {};
}

int ShopPageModel::selectedTab() const {
    const std::optional<ShopState> state = shop_ ? shop_->value().data : preview_;
    const ShopLoaded* loaded = loadedOf(state);
    return loaded ? loaded->selectedTab : 0;
}

QVariantList ShopPageModel::plans() const {
    const std::optional<ShopState> state = shop_ ? shop_->value().data : preview_;
    const ShopLoaded* loaded = loadedOf(state);
    if (!loaded) return {};
    QVariantList out;
    const std::string wanted = shop_info::classOfTab(loaded->selectedTab);
    for (const ShopInfo& plan : loaded->shopInfos.list.value_or(std::vector<ShopInfo>{})) {
        const auto content = shop_info::parsedContent(plan);
        // Plans whose content cannot be parsed are left out, since neither their class nor their
        // length is known.
        if (!content || content->classLevel != wanted) continue;
        // A missing price is shown as "0", but perDayText() gets the original optional and returns
        // an empty text for it.
        const QString price = plan.price ? QString::fromStdString(*plan.price) : QStringLiteral("0");
        out.append(QVariantMap{
            {QStringLiteral("id"), QVariant::fromValue(static_cast<qint64>(plan.id))},
            {QStringLiteral("name"), QString::fromStdString(shop_info::displayName(plan))},
            {QStringLiteral("price"), price},
            {QStringLiteral("perDay"), center::perDayText(plan.price, content->classExpire)},
            {QStringLiteral("gift"), QString::fromStdString(shop_info::extraInfo(plan)).trimmed()},
            {QStringLiteral("selected"), loaded->selectedShop && loaded->selectedShop->id == plan.id},
        });
    }
    return out;
}

QString ShopPageModel::paymentMethod() const {
    const std::optional<ShopState> state = shop_ ? shop_->value().data : preview_;
    const ShopLoaded* loaded = loadedOf(state);
    return loaded ? QString::fromStdString(loaded->paymentMethod) : QStringLiteral("alipay");
}

bool ShopPageModel::couponApplied() const {
    const std::optional<ShopState> state = shop_ ? shop_->value().data : preview_;
    const ShopLoaded* loaded = loadedOf(state);
    return loaded && !loaded->appliedCoupon.empty();
}

QString ShopPageModel::couponHint() const {
    return couponApplied() ? QStringLiteral("优惠券已生效，可移除后重新输入其他优惠码")
                           : QStringLiteral("输入优惠码，享受会员专属优惠");
}

QString ShopPageModel::totalText() const {
    const std::optional<ShopState> state = shop_ ? shop_->value().data : preview_;
    const ShopLoaded* loaded = loadedOf(state);
    // The final amount takes precedence over the plan's own price. With neither an amount nor a
    // selected plan the total reads "¥0.00".
    if (loaded && loaded->finalAmount)
        return center::currencyText(QString::fromStdString(*loaded->finalAmount));
    if (loaded && loaded->selectedShop) {
        const auto& price = loaded->selectedShop->price;
        return center::currencyText(price ? std::optional<QString>(QString::fromStdString(*price))
                                          : std::nullopt);
    }
    return center::currencyText(std::nullopt);
}

QString ShopPageModel::originalText() const {
    const std::optional<ShopState> state = shop_ ? shop_->value().data : preview_;
    const ShopLoaded* loaded = loadedOf(state);
    // The plan's own price is given only while a coupon is applied, next to the total from
    // totalText(); otherwise the text is empty.
    if (!loaded || loaded->appliedCoupon.empty() || !loaded->selectedShop) return {};
    const auto& price = loaded->selectedShop->price;
    return center::currencyText(price ? std::optional<QString>(QString::fromStdString(*price))
                                      : std::nullopt);
}

bool ShopPageModel::canPay() const {
    const std::optional<ShopState> state = shop_ ? shop_->value().data : preview_;
    const ShopLoaded* loaded = loadedOf(state);
    return loaded && loaded->selectedShop && !paying_;
}

void ShopPageModel::back() { closePage(); }

void ShopPageModel::selectTab(int index) {
    if (!shop_ || index < 0 || index > 2) return;
    shop_->selectTab(index);
    emit clearCouponInput();
}

void ShopPageModel::selectPlan(int index) {
    if (!shop_) return;
    // The index comes from the view, which counts the rows of plans(). It names the right plan
    // only as long as getCurrentTabShops() keeps the same plans in the same order, so a filter
    // changed in one place must be changed in the other.
    const std::vector<ShopInfo> plans = shop_->getCurrentTabShops();
    if (index < 0 || index >= static_cast<int>(plans.size())) return;
    shop_->selectShop(plans[static_cast<std::size_t>(index)]);
    emit clearCouponInput();
}

void ShopPageModel::setPaymentMethod(const QString& code) {
    if (!shop_ || (code != QLatin1String("alipay") && code != QLatin1String("wechat"))) return;
    shop_->setPaymentMethod(code);
}

void ShopPageModel::couponAction(const QString& input) {
    if (!shop_) return;
    // With a coupon applied the same action removes it and the input text is ignored.
    if (couponApplied()) {
        shop_->removeCoupon();
        return;
    }
    (void)shop_->couponCheck(input.trimmed());
}

void ShopPageModel::pay() {
    // canPay() is false while paying_ is set, so a second press during a running request does
    // nothing.
    if (!shop_ || !canPay()) return;
    (void)purchase();
}

QCoro::Task<> ShopPageModel::purchase() {
    QPointer<ShopPageModel> self(this);
    QPointer<Shop> shop = shop_;
    // Set before changed() is emitted, so that the view reads the pay button as disabled right
    // away.
    paying_ = true;
    emit changed();
    auto buying = shop->purchase();
    co_await buying;
    // The page may have been destroyed during the wait. Its members must not be touched before
    // this check, and afterwards they are reached through `self`.
    if (!self) co_return;
    self->paying_ = false;
    emit self->changed();
}

// Both strings are taken by value because the coroutine goes on after the signal that started it
// has returned; references to the signal's arguments could dangle by then.
QCoro::Task<> ShopPageModel::payThroughBrowser(QString url, QString pid) {
    QPointer<ShopPageModel> self(this);
    if (!pageOpen()) co_return;
    // An empty address skips the browser and goes straight to the status check.
    if (!url.isEmpty()) {
        emit browserRequested(QUrl(url));
        const QString route = QString::fromLatin1(account_routes::kBrowser);
        // With a navigator and a known browser route, the coroutine waits until that page closes
        // before asking for the status. Otherwise the route is only pushed and the status is asked
        // at once.
        if (navigator() && !routeUrl(route).isEmpty()) {
            Future<RouteResult> closed = navigator()->pushRoute(
                route,
                {{QStringLiteral("url"), QUrl(url)}, {QStringLiteral("purpose"), QStringLiteral("payment")}});
            co_await closed;
            // The wait lasts as long as the user keeps the browser open, so the shop page may be
            // gone or closed by now, and then no status is asked.
            if (!self || !self->pageOpen()) co_return;
        } else {
            push(account_routes::kBrowser, {{QStringLiteral("url"), QUrl(url)},
                                            {QStringLiteral("purpose"), QStringLiteral("payment")}});
        }
    }
    self->checkPayment(pid);
}

void ShopPageModel::checkPayment(const QString& pid) {
    if (!shop_) return;
    emit paymentChecked(pid);
    (void)shop_->checkPaymentResult(pid);
}

void ShopPageModel::reload() {
    if (shop_) shop_->invalidate();
}

}  // namespace brisel
