/*
 * Feeds the personal page from three sources: the guest flag and id in the preferences, the user
 * information held by the account flows, and the client configuration for the help tile. attach()
 * reads the first, follows the second and starts loading the third. Header and plan card are both
 * derived in rebuild(), which then emits changed(). Network work runs in coroutines that hold a
 * QPointer to the model and test it before touching the model again, since the page can close
 * while a reply is on its way.
 */
#include "app/custom/center/personal_page_model.h"

#include "app/common/service_slot.h"
#include "app/custom/center/center_support.h"
#include "app/custom/center/rules/browser_rules.h"
#include "app/custom/providers/account_forms.h"
#include "app/custom/providers/splash.h"
#include "app/custom/service/account_services.h"
#include "app/prefs/preferences.h"
#include "app/store/global_state.h"

#include <exception>

namespace brisel {

namespace {

QString text(const std::optional<std::string>& value) { return QString::fromStdString(value.value_or("")); }

}  // namespace

// rebuild() runs here so that header and card already hold the values for "no guest, no user"
// before attach() or showPreview() supplies anything.
PersonalPageModel::PersonalPageModel(QObject* parent) : AccountPageModel(parent) { rebuild(); }

PersonalPageModel::~PersonalPageModel() = default;

QString PersonalPageModel::versionLine() const {
    return QStringLiteral("当前版本: V") + buildPackageInfo().version;
}

// The order here is the order of the grid. Each action string must have its branch in
// activateTile(), or the tile does nothing when tapped.
QVariantList PersonalPageModel::tiles() const {
    const auto tile = [](const char* icon, const char* label, const char* action) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("label"), QString::fromUtf8(label)},
                           {QStringLiteral("action"), QString::fromLatin1(action)}};
    };
    QVariantList out{tile("ic_personal_rebate.png", "推荐返佣", "share"),
                     tile("ic_personal_change_password.png", "修改密码", "password")};
    // The help tile goes in third place, so the grid has eight tiles without it and nine with it,
    // and the later ones shift by one. Identify a tile by its action, not by its position.
    if (!helpSite_.isEmpty()) out << tile("ic_personal_request.png", kHelpLabel, "help");
    out << tile("ic_personal_ip.png", "IP查询", "ip")
        << tile("ic_personal_test_speed.png", "网速测试", "speed")
        << tile("ic_web_nav.png", "网址导航", "webNavi")
        << tile("ic_personal_update.png", "检查更新", "update")
        << tile("ic_personal_tools.png", "工具", "tools") << tile("ic_proxy_mode.png", "关于我们", "about");
    return out;
}

void PersonalPageModel::activateTile(const QString& action) {
    if (action == QLatin1String("share"))
        openShare();
    else if (action == QLatin1String("password"))
        changePassword();
    else if (action == QLatin1String("help"))
        openSite(0);
    else if (action == QLatin1String("ip"))
        openSite(1);
    else if (action == QLatin1String("speed"))
        openSite(2);
    else if (action == QLatin1String("webNavi"))
        openWebNavi();
    else if (action == QLatin1String("update"))
        checkUpdate();
    else if (action == QLatin1String("tools"))
        openTools();
    else if (action == QLatin1String("about"))
        openAbout();
}

void PersonalPageModel::setHelpSite(const QUrl& url, bool known) {
    // Both values are compared because tilesChanged() also announces helpSiteKnown. When the
    // configuration fails, the address stays empty but `known` goes from false to true, and the
    // page still has to hear that.
    if (helpSite_ == url && helpSiteKnown_ == known) return;
    helpSite_ = url;
    helpSiteKnown_ = known;
    emit tilesChanged();
}

QCoro::Task<> PersonalPageModel::loadHelpSite() {
    QPointer<PersonalPageModel> self(this);
    std::optional<ConfigInfo> config;
    try {
        auto asking = accountServices().api().getConfig();
        config = co_await asking;
    } catch (const std::exception&) {
        config.reset();  // no help tile
    }
    // A page closed in the meantime is left as it was. Otherwise a failed request and a
    // configuration without the entry end alike: an empty address, marked as known.
    if (!self || !self->pageOpen()) co_return;
    self->setHelpSite(center::navLink(config, QString::fromUtf8(kHelpLabel)).value_or(QUrl()));
}

void PersonalPageModel::attach(AccountFlows& flows) {
    if (Preferences* preferences = ServiceSlot<Preferences>::get()) {
        // The type is checked before get<>(), so a stored value of another type counts as "not a
        // guest" here, and as id 0 below.
        const auto guest = preferences->get(Splash::kFastLoginKey);
        isGuest_ = guest && guest->is_boolean() && guest->get<bool>();
        const auto id = preferences->get(Splash::kFastLoginUserKey);
        guestUserId_ = id && id->is_number_integer() ? id->get<std::int64_t>() : 0;
    }
    // The connection only reports later changes, so readUser() is also called directly to pick up
    // a value that is already loaded.
    connect(flows.userInfo(), &CellBase::changed, this, &PersonalPageModel::readUser);
    readUser();
    (void)loadHelpSite();
}

void PersonalPageModel::showPreview(const QVariantMap& preview) {
    isGuest_ = preview.value(QStringLiteral("guest")).toBool();
    setHelpSite(preview.value(QStringLiteral("helpSite")).toUrl());
    guestUserId_ = preview.value(QStringLiteral("guestId")).toLongLong();
    if (preview.contains(QStringLiteral("user"))) {
        const QVariantMap user = preview.value(QStringLiteral("user")).toMap();
        UserInfo info;
        if (user.contains(QStringLiteral("trueName"))) {
            info.trueName = user.value(QStringLiteral("trueName")).toString().toStdString();
        }
        info.classLevel = user.value(QStringLiteral("class")).toLongLong();
        info_ = info;
    }
    rebuild();
    // rebuild() replaces card_ as a whole, so the preview's own remaining text can only be set
    // after it, and needs a changed() of its own.
    if (info_ && preview.contains(QStringLiteral("remaining"))) {
        card_.remaining = preview.value(QStringLiteral("remaining")).toString();
        emit changed();
    }
}

void PersonalPageModel::readUser() {
    if (!flows()) return;
    const std::optional<UserInfo> current = flows()->userInfo()->current();
    // The last loaded value stays while a reload runs.
    if (current) info_ = current;
    rebuild();
}

void PersonalPageModel::rebuild() {
    header_ = center::personalHeader(isGuest_, guestUserId_, info_);
    card_ = center::planCard(info_);
    emit changed();
}

void PersonalPageModel::back() { closePage(); }

void PersonalPageModel::pillTapped() {
    // The dereference of info_ in the guest branch relies on this test.
    if (!info_ || !pageOpen()) return;
    if (isGuest_) {
        push(account_routes::kNoLoginHint, {{QStringLiteral("initEmail"), text(info_->trueName)}});
        return;
    }
    if (flows()) {
        // The flows are the parent, not this page, so the logout can finish after the page is
        // gone. An Auth still held in auth_ is reused.
        if (!auth_) auth_ = flows()->createAuth(flows());
        // Runs on without the page; the notifier goes with the flows.
        QPointer<Auth> auth = auth_;
        // The pointer is passed as a parameter, not captured: parameters are copied into the
        // coroutine's frame, while captures live in the lambda object, which is destroyed at the
        // end of this block while the logout may still be suspended.
        auto leaving = [](QPointer<Auth> a) -> QCoro::Task<> {
            if (!a) co_return;
            auto running = a->logout();
            co_await running;
            if (a) a->deleteLater();
        };
        (void)leaving(auth);
        // The coroutine deletes this Auth when the logout ends, so the model lets go of it and a
        // later tap creates a new one.
        auth_ = nullptr;
    }
    // The login page doesn't wait for the logout to finish; it opens once the coroutine above
    // first suspends.
    openAlone(account_routes::kLogin, {{QStringLiteral("showBack"), false}});
}

void PersonalPageModel::changePassword() {
    if (isGuest_) {
        showMessage(QStringLiteral("游客账号不支持修改密码，请先绑定邮箱账号"));
        return;
    }
    push(account_routes::kChangePassword);
}

void PersonalPageModel::openShop() { push(kShopRoute); }
void PersonalPageModel::openShare() { push(account_routes::kShare); }
void PersonalPageModel::openWebNavi() { push(account_routes::kWebNavi); }
void PersonalPageModel::openTools() { push(kToolsRoute); }
void PersonalPageModel::openAbout() { push(kAboutRoute); }

// activateTile() passes these same numbers. An unknown number, or 0 while there is no help site,
// does nothing.
void PersonalPageModel::openSite(int which) {
    switch (which) {
        case 0:
            if (!helpSite_.isEmpty()) center::openOutside(helpSite_);
            return;
        case 1:
            center::openOutside(QUrl(QString::fromLatin1(kIpLookupSite)));
            return;
        case 2:
            center::openOutside(QUrl(QString::fromLatin1(kSpeedTestSite)));
            return;
        default:
            return;
    }
}

void PersonalPageModel::openCustomerService() {
    if (fetchingSupport_) return;
    (void)customerService();
}

// Uses the support address already held by DomainUtil and asks the network only when that is
// empty. A failed request shows a message; an answer without an address ends silently.
QCoro::Task<> PersonalPageModel::customerService() {
    QPointer<PersonalPageModel> self(this);
    DomainUtil& domain = accountServices().domainUtil();
    QString support;
    if (domain.publicInfo() && domain.publicInfo()->support) {
        support = QString::fromStdString(*domain.publicInfo()->support);
    }
    if (support.isEmpty()) {
        fetchingSupport_ = true;
        bool failed = false;
        try {
            auto fetching = accountServices().api().getPublicInfo();
            PublicInfo info = co_await fetching;
            // Has to be read before `info` is moved from in the next statement.
            support = text(info.support);
            // Stored before the test of `self`: the answer belongs to the shared services and
            // spares the next request even if this page is gone.
            accountServices().domainUtil().setPublicInfo(std::move(info));
        } catch (const std::exception&) {
            failed = true;
        }
        if (!self) co_return;
        // Cleared on success and failure alike, before any return; left set, it would make
        // openCustomerService() ignore every later tap.
        self->fetchingSupport_ = false;
        if (failed) {
            self->showMessage(QStringLiteral("网络错误"));
            co_return;
        }
    }
    if (support.isEmpty() || !self->pageOpen()) co_return;
    const QUrl url(support);
    if (!browser::mayOpenInside(url)) co_return;
    emit self->browserRequested(url);
    self->push(account_routes::kBrowser,
               {{QStringLiteral("url"), url}, {QStringLiteral("purpose"), QStringLiteral("support")}});
}

void PersonalPageModel::checkUpdate() {
    if (checkingUpdate_) return;
    // Set before the coroutine starts, so a second tap returns above. Only finish() in
    // runUpdateCheck() clears it.
    checkingUpdate_ = true;
    emit changed();
    (void)runUpdateCheck();
}

// Unlike customerService(), this requests fresh public information every time, since a held copy
// could hide a newer version.
QCoro::Task<> PersonalPageModel::runUpdateCheck() {
    QPointer<PersonalPageModel> self(this);
    std::optional<PublicInfo> info;
    try {
        auto fetching = accountServices().api().getPublicInfo();
        info = co_await fetching;
        accountServices().domainUtil().setPublicInfo(*info);
    } catch (const std::exception&) {
        info.reset();
    }
    if (!self) co_return;
    // Each way out below has to call this once, or checkingUpdate_ stays true and no further check
    // can start. It tests `self` again because the dialog's answer may arrive after the page is
    // gone.
    auto finish = [self] {
        if (!self) return;
        self->checkingUpdate_ = false;
        emit self->changed();
        emit self->updateCheckDone();
    };
    if (!info) {
        self->showMessage(QStringLiteral("网络错误"));
        finish();
        co_return;
    }
    if (!self->pageOpen()) {
        finish();
        co_return;
    }
    if (!center::updateAvailable(info, center::buildNumber())) {
        self->showMessage(QStringLiteral("已经是最新版本了！"));
        finish();
        co_return;
    }
    MessageBoxOptions options;
    options.title = QStringLiteral("检查更新");
    options.message = center::updateText(info);
    options.confirmText = QStringLiteral("更新");
    options.cancelText = QStringLiteral("取消");
    options.dismissible = false;
    // May be empty although an update exists; confirming then just closes the dialog.
    const std::optional<QUrl> download = center::downloadTarget(info);
    if (!self->dialogs()) {
        finish();
        co_return;
    }
    Future<std::optional<bool>> answer = self->dialogs()->showMessage(options);
    // The check counts as running until the dialog is answered, so no second dialog can be opened
    // from here. A failed answer, no answer and "cancel" are treated alike, and result() is read
    // only after isFailed() has been ruled out.
    answer.onCompleted([answer, download, finish] {
        if (!answer.isFailed() && answer.result().value_or(false) && download) center::openOutside(*download);
        finish();
    });
}

}  // namespace brisel
