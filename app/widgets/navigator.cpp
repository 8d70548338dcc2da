/*
 * Keeps a stack of page handles and reports changes to it by signals. Opening a route finds its
 * page, pushes a handle and emits a request, and the caller gets a future that completes when the
 * handle finishes. A back request first takes off a back layer, then asks the page's veto; a
 * direct pop skips the veto. Both close through the navigator, which may wait for an exit hook
 * before it erases the handle and completes the future. The last remaining page cannot be popped,
 * only replaced. JavaScript callers get the futures as promises.
 */
#include "app/widgets/navigator.h"

#include "app/widgets/hosts.h"
#include "app/widgets/js_promise.h"
#include "app/widgets/scopes.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqml.h>

#include <algorithm>
#include <utility>

namespace brisel {

namespace {

// Hands a promise's outcome to C++ once, then goes.
class VetoRelay : public QObject {
    Q_OBJECT
  public:
    VetoRelay(std::function<void(bool)> settle, QString what, QObject* parent)
        : QObject(parent), settle_(std::move(settle)), what_(std::move(what)) {}
    // The value's JavaScript truthiness decides, so a promise fulfilled with undefined counts as
    // false.
    Q_INVOKABLE void settle(const QJSValue& value) { done(value.toBool()); }
    // A rejected promise is logged and reported as false: for a veto the page stays, while the
    // exit hook's caller ignores the value and closes anyway.
    Q_INVOKABLE void fail(const QJSValue& error) {
        qWarning().noquote() << "[APP]" << what_ << "failed:" << error.toString();
        done(false);
    }

  private:
    void done(bool leave) {
        // The member is emptied before the stored function runs, so a second outcome, even one
        // arriving from inside that call, does nothing.
        if (settle_) std::exchange(settle_, nullptr)(leave);
        // Deletion is deferred because a JavaScript call into this object is still on the stack.
        deleteLater();
    }
    std::function<void(bool)> settle_;
    QString what_;
};

// Calls `fn`; a promise it answers reaches `settle` when it settles, any
// other answer at once.
void callThroughPromise(QObject* owner, QJSValue fn, const QString& what, std::function<void(bool)> settle) {
    QJSValue answer = fn.call();
    // Any object with a callable `then` is treated as a promise, not just the engine's own Promise
    // type.
    if (answer.isObject() && answer.property(QStringLiteral("then")).isCallable()) {
        QJSEngine* engine = qjsEngine(owner);
        if (!engine) {
            settle(false);
            return;
        }
        // The relay is a child of the owner, so it is freed with the owner if the promise never
        // settles.
        auto* relay = new VetoRelay(std::move(settle), what, owner);
        // Keeps the garbage collector from deleting the relay while the promise is still pending.
        QQmlEngine::setObjectOwnership(relay, QQmlEngine::CppOwnership);
        QJSValue relayValue = engine->newQObject(relay);
        QJSValue then = answer.property(QStringLiteral("then"));
        // `then` needs the promise as its `this`; a native promise throws a TypeError without it.
        then.callWithInstance(answer, {relayValue.property(QStringLiteral("settle")),
                                       relayValue.property(QStringLiteral("fail"))});
        return;
    }
    if (answer.isError()) qWarning().noquote() << "[APP]" << what << "failed:" << answer.toString();
    settle(answer.toBool());
}

}  // namespace

// ---------------------------------------------------------------------------
// Route table

namespace {

// Maps route names to page URLs. Several names may share one URL, but a name should appear once:
// routeUrl() takes the first match, so a later duplicate would never be reached.
constexpr RouteEntry kRoutes[] = {
    {"widgets/gallery", "qrc:/qt/qml/Brisel/Widgets/Gallery.qml"},
    {"widgets/gallery_sheet", "qrc:/qt/qml/Brisel/Widgets/GallerySheetPage.qml"},
    {"widgets/gallery_charts", "qrc:/qt/qml/Brisel/Widgets/ChartsGallery.qml"},
    {"widgets/gallery_colors", "qrc:/qt/qml/Brisel/Widgets/ColorsGallery.qml"},
    {"widgets/gallery_rows", "qrc:/qt/qml/Brisel/Widgets/RowsGallery.qml"},
    // The account pages.
    {"custom/splash", "qrc:/qt/qml/Brisel/Custom/Pages/SplashPage.qml"},
    {"custom/home", "qrc:/qt/qml/Brisel/Custom/Center/HomePage.qml"},
    {"custom/lines", "qrc:/qt/qml/Brisel/Custom/Pages/LinesPage.qml"},
    {"custom/login", "qrc:/qt/qml/Brisel/Custom/Pages/LoginPage.qml"},
    {"custom/register", "qrc:/qt/qml/Brisel/Custom/Pages/RegisterPage.qml"},
    {"custom/forget_password", "qrc:/qt/qml/Brisel/Custom/Pages/ForgetPasswordPage.qml"},
    {"custom/change_password", "qrc:/qt/qml/Brisel/Custom/Pages/ChangePasswordPage.qml"},
    {"custom/bind_email", "qrc:/qt/qml/Brisel/Custom/Pages/BindEmailPage.qml"},
    {"custom/no_login_hint", "qrc:/qt/qml/Brisel/Custom/Pages/NoLoginHintPage.qml"},
    // The account centre: personal page and shop (the other names: screenshots
    // of the same pages in other states).
    {"custom/personal", "qrc:/qt/qml/Brisel/Custom/Center/PersonalPage.qml"},
    {"custom/personal_guest", "qrc:/qt/qml/Brisel/Custom/Center/PersonalPage.qml"},
    {"custom/personal_signed_out", "qrc:/qt/qml/Brisel/Custom/Center/PersonalPage.qml"},
    {"custom/shop", "qrc:/qt/qml/Brisel/Custom/Center/ShopPage.qml"},
    {"custom/browser", "qrc:/qt/qml/Brisel/Custom/Center/BrowserPage.qml"},
    {"custom/browser_missing", "qrc:/qt/qml/Brisel/Custom/Center/BrowserPage.qml"},
    {"custom/browser_lost", "qrc:/qt/qml/Brisel/Custom/Center/BrowserPage.qml"},
    {"custom/shop_coupon", "qrc:/qt/qml/Brisel/Custom/Center/ShopPage.qml"},
    {"custom/shop_empty", "qrc:/qt/qml/Brisel/Custom/Center/ShopPage.qml"},
    {"custom/shop_error", "qrc:/qt/qml/Brisel/Custom/Center/ShopPage.qml"},
    {"custom/home_banners", "qrc:/qt/qml/Brisel/Custom/Center/HomePage.qml"},
    {"custom/home_notice", "qrc:/qt/qml/Brisel/Custom/Center/HomePage.qml"},
    // The tools hub, about and developer views.
    {"views/tools", "qrc:/qt/qml/Brisel/Views/Tools/ToolsView.qml"},
    {"views/about", "qrc:/qt/qml/Brisel/Views/Tools/AboutView.qml"},
    {"views/developer", "qrc:/qt/qml/Brisel/Views/Tools/DeveloperView.qml"},
    // The edition's tools and about pages.
    {"custom/tools", "qrc:/qt/qml/Brisel/Custom/Pages/EditionToolsPage.qml"},
    {"custom/about", "qrc:/qt/qml/Brisel/Custom/Pages/EditionAboutPage.qml"},
    // The web directory and its category page; the other names show their states in screenshots.
    {"custom/web_navi", "qrc:/qt/qml/Brisel/Custom/Pages/WebNaviPage.qml"},
    {"custom/web_navi_loading", "qrc:/qt/qml/Brisel/Custom/Pages/WebNaviPage.qml"},
    {"custom/web_navi_failed", "qrc:/qt/qml/Brisel/Custom/Pages/WebNaviPage.qml"},
    {"custom/web_navi_more", "qrc:/qt/qml/Brisel/Custom/Pages/WebNaviMorePage.qml"},
    {"custom/web_navi_more_category", "qrc:/qt/qml/Brisel/Custom/Pages/WebNaviMorePage.qml"},
    {"custom/web_navi_more_error", "qrc:/qt/qml/Brisel/Custom/Pages/WebNaviMorePage.qml"},
    // The invitation page; the other names show its states and dialogs in screenshots.
    {"custom/share", "qrc:/qt/qml/Brisel/Custom/Pages/SharePage.qml"},
    {"custom/share_loading", "qrc:/qt/qml/Brisel/Custom/Pages/SharePage.qml"},
    {"custom/share_error", "qrc:/qt/qml/Brisel/Custom/Pages/SharePage.qml"},
    {"custom/share_no_link", "qrc:/qt/qml/Brisel/Custom/Pages/SharePage.qml"},
    {"custom/share_text", "qrc:/qt/qml/Brisel/Custom/Pages/SharePage.qml"},
    {"custom/share_poster", "qrc:/qt/qml/Brisel/Custom/Pages/SharePage.qml"},
    // The live views.
    {"dashboard", "qrc:/qt/qml/Brisel/Views/Dashboard/DashboardView.qml"},
    {"dashboard/stopped", "qrc:/qt/qml/Brisel/Views/Dashboard/DashboardView.qml"},
    {"dashboard/connecting", "qrc:/qt/qml/Brisel/Views/Dashboard/DashboardView.qml"},
    {"dashboard/failed", "qrc:/qt/qml/Brisel/Views/Dashboard/DashboardView.qml"},
    {"dashboard/timeout", "qrc:/qt/qml/Brisel/Views/Dashboard/DashboardView.qml"},
    {"dashboard/edit", "qrc:/qt/qml/Brisel/Views/Dashboard/DashboardEditShot.qml"},
    {"dashboard/add", "qrc:/qt/qml/Brisel/Views/Dashboard/DashboardAddShot.qml"},
    {"dashboard/tun_sheet", "qrc:/qt/qml/Brisel/Views/Dashboard/TunSheet.qml"},
    {"dashboard/system_proxy_sheet", "qrc:/qt/qml/Brisel/Views/Dashboard/SystemProxySheet.qml"},
    {"connections", "qrc:/qt/qml/Brisel/Views/Connection/ConnectionsView.qml"},
    {"connections/empty", "qrc:/qt/qml/Brisel/Views/Connection/ConnectionsView.qml"},
    {"connections/detail", "qrc:/qt/qml/Brisel/Views/Connection/ConnectionDetailShot.qml"},
    {"requests", "qrc:/qt/qml/Brisel/Views/Logs/RequestsView.qml"},
    {"requests/detail", "qrc:/qt/qml/Brisel/Views/Logs/RequestDetailShot.qml"},
    {"requests/empty", "qrc:/qt/qml/Brisel/Views/Logs/RequestsView.qml"},
    {"logs", "qrc:/qt/qml/Brisel/Views/Logs/LogsView.qml"},
    {"logs/empty", "qrc:/qt/qml/Brisel/Views/Logs/LogsView.qml"},
    {"config/network", "qrc:/qt/qml/Brisel/Views/Config/NetworkListView.qml"},
    // Core settings and resources.
    {"config/basic", "qrc:/qt/qml/Brisel/Views/Config/ConfigView.qml"},
    {"config/ports", "qrc:/qt/qml/Brisel/Views/Config/PortsDialogShot.qml"},
    {"config/ports_more", "qrc:/qt/qml/Brisel/Views/Config/PortsDialogMoreShot.qml"},
    {"config/user_agent", "qrc:/qt/qml/Brisel/Views/Config/UaDialogShot.qml"},
    {"config/advanced", "qrc:/qt/qml/Brisel/Views/Config/AdvancedConfigView.qml"},
    {"config/dns", "qrc:/qt/qml/Brisel/Views/Config/DnsView.qml"},
    {"config/dns_nameserver", "qrc:/qt/qml/Brisel/Views/Config/DnsListShot.qml"},
    {"config/dns_policy", "qrc:/qt/qml/Brisel/Views/Config/DnsPolicyShot.qml"},
    {"config/on_demand", "qrc:/qt/qml/Brisel/Views/Config/OnDemandView.qml"},
    {"config/on_demand_empty", "qrc:/qt/qml/Brisel/Views/Config/OnDemandView.qml"},
    {"views/resources", "qrc:/qt/qml/Brisel/Views/Resources/ResourcesView.qml"},
    // Profiles, the code editor, scripts and the script overwrite.
    {"views/profiles", "qrc:/qt/qml/Brisel/Views/Profiles/ProfilesView.qml"},
    {"views/profiles_add", "qrc:/qt/qml/Brisel/Views/Profiles/AddProfileView.qml"},
    {"views/profiles_edit", "qrc:/qt/qml/Brisel/Views/Profiles/EditProfileView.qml"},
    {"views/profiles_preview", "qrc:/qt/qml/Brisel/Views/Profiles/PreviewProfileView.qml"},
    {"views/profiles_sort", "qrc:/qt/qml/Brisel/Views/Profiles/ReorderProfilesSheet.qml"},
    {"pages/editor", "qrc:/qt/qml/Brisel/Pages/Editor/EditorPage.qml"},
    {"pages/editor_yaml", "qrc:/qt/qml/Brisel/Pages/Editor/SampleEditorPage.qml"},
    {"pages/editor_script", "qrc:/qt/qml/Brisel/Pages/Editor/SampleScriptPage.qml"},
    {"pages/editor_find", "qrc:/qt/qml/Brisel/Pages/Editor/SampleFindPage.qml"},
    {"pages/editor_loading", "qrc:/qt/qml/Brisel/Pages/Editor/SampleLoadingPage.qml"},
    {"views/scripts", "qrc:/qt/qml/Brisel/Views/Scripts/ScriptsView.qml"},
    {"features/overwrite_script", "qrc:/qt/qml/Brisel/Features/Overwrite/ScriptContentPage.qml"},
    // Rule editors.
    {"overwrite/standard", "qrc:/qt/qml/Brisel/Features/Overwrite/StandardOverwritePage.qml"},
    {"overwrite/global_rules", "qrc:/qt/qml/Brisel/Features/Overwrite/EditGlobalAddedRules.qml"},
    {"overwrite/custom_rules", "qrc:/qt/qml/Brisel/Features/Overwrite/CustomRulesView.qml"},
    {"overwrite/custom_rules_empty", "qrc:/qt/qml/Brisel/Features/Overwrite/CustomRulesView.qml"},
    {"overwrite/global_rules_empty", "qrc:/qt/qml/Brisel/Features/Overwrite/EditGlobalAddedRules.qml"},
    {"overwrite/rule_list_selected", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_dialog", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_dialog_new", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_editor", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_editor_new", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_choice_type", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_choice_target", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_choice_rule_set", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_choice_sub_rule", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_choice_target_empty", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_choice_rule_set_empty", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    {"overwrite/rule_choice_sub_rule_empty", "qrc:/qt/qml/Brisel/Features/Overwrite/RuleEditorsPreview.qml"},
    // Custom proxy groups and the overwrite view.
    {"views/overwrite", "qrc:/qt/qml/Brisel/Features/Overwrite/OverwriteView.qml"},
    {"views/overwrite_script", "qrc:/qt/qml/Brisel/Features/Overwrite/OverwriteView.qml"},
    {"views/overwrite_custom", "qrc:/qt/qml/Brisel/Features/Overwrite/OverwriteView.qml"},
    {"overwrite/custom_groups", "qrc:/qt/qml/Brisel/Features/Overwrite/CustomProxyGroupsView.qml"},
    {"overwrite/custom_groups_empty", "qrc:/qt/qml/Brisel/Features/Overwrite/CustomProxyGroupsView.qml"},
    {"overwrite/group_editor", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"overwrite/group_editor_new", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"overwrite/group_proxies", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"overwrite/group_proxies_empty", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"overwrite/group_add_proxies", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"overwrite/group_add_proxies_empty", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"overwrite/group_providers", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"overwrite/group_providers_empty", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"overwrite/group_add_providers", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"overwrite/group_add_providers_empty", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"overwrite/group_icon", "qrc:/qt/qml/Brisel/Features/Overwrite/GroupEditorsPreview.qml"},
    {"views/added_rules", "qrc:/qt/qml/Brisel/Views/AddedRules/AddedRulesView.qml"},
    {"views/added_rules_empty", "qrc:/qt/qml/Brisel/Views/AddedRules/AddedRulesView.qml"},
    // Application settings, theme, hot keys, backup and restore.
    {"views/application_setting", "qrc:/qt/qml/Brisel/Views/Application/ApplicationSettingView.qml"},
    {"views/theme", "qrc:/qt/qml/Brisel/Views/Theme/ThemeView.qml"},
    {"views/theme_rainbow", "qrc:/qt/qml/Brisel/Views/Theme/ThemeView.qml"},
    {"views/theme_monochrome", "qrc:/qt/qml/Brisel/Views/Theme/ThemeView.qml"},
    {"views/theme_delete", "qrc:/qt/qml/Brisel/Views/Theme/ThemeDeleteModeShot.qml"},
    {"views/theme_palette", "qrc:/qt/qml/Brisel/Views/Theme/PaletteDialogShot.qml"},
    {"views/hot_key", "qrc:/qt/qml/Brisel/Views/HotKeys/HotKeyView.qml"},
    {"views/hot_key_recorder", "qrc:/qt/qml/Brisel/Views/HotKeys/HotKeyRecorderShot.qml"},
    {"views/hot_key_recorder_error", "qrc:/qt/qml/Brisel/Views/HotKeys/HotKeyRecorderShot.qml"},
    {"views/backup_and_restore", "qrc:/qt/qml/Brisel/Views/Backup/BackupAndRestoreView.qml"},
    {"views/backup_and_restore_unbound", "qrc:/qt/qml/Brisel/Views/Backup/BackupAndRestoreView.qml"},
    {"views/backup_and_restore_reachable", "qrc:/qt/qml/Brisel/Views/Backup/BackupStateShot.qml"},
    {"views/backup_and_restore_running", "qrc:/qt/qml/Brisel/Views/Backup/BackupStateShot.qml"},
    {"views/webdav_form", "qrc:/qt/qml/Brisel/Views/Backup/WebDAVFormShot.qml"},
    // The proxies page: each layout, card size and icon style over a seed of
    // its own, the empty page and the two sheets.
    {"views/proxies", "qrc:/qt/qml/Brisel/Views/Proxies/ProxiesView.qml"},
    {"views/proxies_list", "qrc:/qt/qml/Brisel/Views/Proxies/ProxiesView.qml"},
    {"views/proxies_list_min", "qrc:/qt/qml/Brisel/Views/Proxies/ProxiesView.qml"},
    {"views/proxies_tab_shrink", "qrc:/qt/qml/Brisel/Views/Proxies/ProxiesView.qml"},
    {"views/proxies_tab_min", "qrc:/qt/qml/Brisel/Views/Proxies/ProxiesView.qml"},
    {"views/proxies_list_expand_none", "qrc:/qt/qml/Brisel/Views/Proxies/ProxiesView.qml"},
    {"views/proxies_list_expand_icon", "qrc:/qt/qml/Brisel/Views/Proxies/ProxiesView.qml"},
    {"views/proxies_empty", "qrc:/qt/qml/Brisel/Views/Proxies/ProxiesView.qml"},
    {"views/proxies_settings", "qrc:/qt/qml/Brisel/Views/Proxies/ProxiesSetting.qml"},
    {"views/proxies_providers", "qrc:/qt/qml/Brisel/Views/Proxies/ProvidersView.qml"},
};

}  // namespace

std::span<const RouteEntry> routeTable() { return kRoutes; }

// Scans the table for an exact, case-sensitive match. An unknown name gives an empty URL, which
// pageOf() relies on to go on to its next rule.
QUrl routeUrl(const QString& name) {
    for (const RouteEntry& e : routeTable()) {
        if (name == QLatin1String(e.name)) return QUrl(QString::fromLatin1(e.url));
    }
    return {};
}

// ---------------------------------------------------------------------------
// Page transitions

QString PageMotion::kind(bool mobile) const {
    return mobile ? QStringLiteral("sharedAxis") : QStringLiteral("fade");
}
int PageMotion::duration(bool /*mobile*/) const { return 300; }
int PageMotion::reverseDuration(bool mobile) const { return mobile ? 300 : 200; }
bool PageMotion::fillsSurface(bool mobile) const { return mobile; }

// ---------------------------------------------------------------------------
// RouteHandle

RouteHandle::RouteHandle(QString name, Closer closer, QObject* parent)
    : QObject(parent), name_(std::move(name)), closer_(std::move(closer)) {}

void RouteHandle::setImpliesBack(bool on) {
    if (on == impliesBack_) return;
    impliesBack_ = on;
    emit impliesBackChanged();
}

// Closes one thing for each call: the topmost back layer if there is one, in which case `result`
// is dropped, otherwise the route itself. The veto is not consulted here; back() asks it before
// calling this.
void RouteHandle::pop(const QVariant& result) {
    if (!open_) return;
    if (!layers_.empty()) {
        // The layer is taken off the list before its callback runs, so a callback that pops again
        // meets the next layer and not its own.
        Layer layer = std::move(layers_.back());
        layers_.pop_back();
        emit backLayersChanged();
        if (layer.onRemoved) layer.onRemoved();
        return;
    }
    if (closer_) {
        // An invalid variant becomes an empty result, which the waiting caller sees as a page
        // closed without an answer.
        closer_(result.isValid() ? RouteResult(result) : RouteResult());
    } else {
        // A route without a closer belongs to no stack that has to be kept in order, so it ends
        // directly.
        finish(result.isValid() ? RouteResult(result) : RouteResult());
    }
}

void RouteHandle::back() { back(true); }

// The navigator passes false for `closeable` when this is its only page. Layers are still taken
// off and the veto is still asked, but the route stays open whatever the answer.
void RouteHandle::back(bool closeable) {
    if (!open_) return;
    if (!layers_.empty()) {
        pop();
        return;
    }
    // One question at a time: further back requests are ignored until the pending answer arrives.
    if (asking_) return;
    if (veto_ || jsVeto_.isCallable()) {
        // Ask; only a route that is still open when the answer comes closes.
        QPointer<RouteHandle> self(this);
        auto settle = [self, closeable](bool leave) {
            if (!self) return;
            // Cleared for either answer, so that after a refusal the next back request asks again.
            self->asking_ = false;
            // `closeable` dates from when the question was asked. The stack may have shrunk since,
            // and remove() checks its size again.
            if (leave && self->open_ && closeable) self->pop();
        };
        // Must be set before the veto is called. The veto may answer at once, and settle() then
        // clears the flag; set afterwards, it would stay true and block later back requests.
        asking_ = true;
        // With both kinds of veto set, the C++ one is asked and the JavaScript one is not.
        if (veto_) {
            Future<bool> answer = veto_();
            // A failed future counts as a refusal, and the failure is tested first so that
            // result() is read only from a successful one.
            answer.onCompleted([answer, settle] { settle(!answer.isFailed() && answer.result()); });
            return;
        }
        callThroughPromise(this, jsVeto_, QStringLiteral("leave veto"), settle);
        return;
    }
    if (closeable) pop();
}

// Registers something that a back request should dismiss before the page itself, such as an open
// overlay. Ids count upwards, so an old id kept by a caller does not match a newer layer.
int RouteHandle::addBackLayer(std::function<void()> onRemoved) {
    const int id = nextLayer_++;
    layers_.push_back({id, std::move(onRemoved)});
    emit backLayersChanged();
    return id;
}

// Takes a layer away without calling its onRemoved, unlike pop(): this is for an owner that has
// already dismissed it. An id that is no longer listed is ignored, so calling this after pop() has
// removed the layer does no harm.
void RouteHandle::removeBackLayer(int id) {
    for (auto it = layers_.begin(); it != layers_.end(); ++it) {
        if (it->id == id) {
            layers_.erase(it);
            emit backLayersChanged();
            return;
        }
    }
}

void RouteHandle::setVeto(Veto veto) { veto_ = std::move(veto); }

void RouteHandle::setRevealsBelow(bool on) {
    if (on == revealsBelow_) return;
    revealsBelow_ = on;
    emit revealsBelowChanged();
}

void RouteHandle::setJsBeforePop(const QJSValue& hook) { jsBeforePop_ = hook; }

// Runs the exit hook, the C++ one in preference to the JavaScript one, and calls `done` when it
// has ended, or immediately when there is none. Once closing has begun, a further call returns
// without ever calling its own `done`.
void RouteHandle::runBeforePop(std::function<void()> done) {
    if (closing_) return;
    closing_ = true;
    emit closingChanged();
    if (beforePop_) {
        Future<bool> ended = beforePop_();
        // The outcome is not looked at: the hook can delay the close but cannot refuse it, and a
        // failed hook still lets the page go.
        ended.onCompleted([done = std::move(done)] { done(); });
        return;
    }
    if (jsBeforePop_.isCallable()) {
        // Here too the boolean is ignored, so a JavaScript hook that returns nothing or rejects
        // its promise still leads to `done`.
        callThroughPromise(this, jsBeforePop_, QStringLiteral("before-pop hook"),
                           [done = std::move(done)](bool) { done(); });
        return;
    }
    done();
}

void RouteHandle::setJsVeto(const QJSValue& veto) { jsVeto_ = veto; }

// Removes both kinds of veto for later requests. A question already asked is not withdrawn, and
// its answer still takes effect.
void RouteHandle::clearVeto() {
    veto_ = nullptr;
    jsVeto_ = QJSValue();
}

void RouteHandle::setAside(bool on) {
    if (on == aside_) return;
    aside_ = on;
    emit asideChanged();
}

// Ends the route once. Later calls return at the open_ test, so the first result is the one the
// caller receives.
void RouteHandle::finish(RouteResult result) {
    if (!open_) return;
    // Set before the future completes and closed() is emitted, so code run by either that pops
    // this route again finds it already ended.
    open_ = false;
    // Dropping the hooks releases whatever they captured, which could otherwise live as long as
    // the handle.
    jsBeforePop_ = QJSValue();
    beforePop_ = nullptr;
    // The remaining layers go without their onRemoved callbacks, because the whole page ends with
    // them.
    layers_.clear();
    // The result is delivered before closed() is emitted, so a listener to that signal finds the
    // future completed.
    completer_.complete(std::move(result));
    emit closed();
}

// ---------------------------------------------------------------------------
// Navigator

Navigator::Navigator(QObject* parent) : QObject(parent) {}

// Routes still open end without a result, so callers waiting on their futures are not left
// pending. Finishing them directly avoids the closer, and with it remove() and its exit hooks.
Navigator::~Navigator() {
    for (const auto& r : routes_) {
        if (r) r->finish(std::nullopt);
    }
}

void Navigator::setViewWidth(double width) {
    if (width == viewWidth_) return;
    viewWidth_ = width;
    emit viewWidthChanged();
}

// An installed reader overrides the width completely. Otherwise a width equal to kMobileMaxWidth
// still counts as mobile.
bool Navigator::isMobile() const {
    if (mobileReader_) return mobileReader_();
    return viewWidth_ <= kMobileMaxWidth;
}

RouteHandle* Navigator::makeRoute(const QString& name, const QString& transition) {
    // The handle starts without a closer because the closer needs a pointer to the finished
    // handle. As a child of the navigator the handle is destroyed with it, which is why the closer
    // can hold a plain `this`.
    auto* route = new RouteHandle(name, nullptr, this);
    route->setTransition(transition);
    route->setMobileLayout(isMobile());
    // A page closes through the navigator, which keeps the stack in order.
    route->setCloser([this, weak = QPointer<RouteHandle>(route)](RouteResult result) {
        if (weak) remove(weak, std::move(result));
    });
    return route;
}

// Looks in the route table first, then accepts text ending in ".qml" as a URL of its own. Thus
// "custom/shop" gives its qrc address, while "custom/unknown" gives an invalid variant, which the
// callers report as an unknown route.
QVariant Navigator::pageOf(const QString& route) const {
    const QUrl url = routeUrl(route);
    if (!url.isEmpty()) return url;
    if (route.endsWith(QLatin1String(".qml"))) return QUrl(route);
    return {};
}

// Opens a page on top of the stack. An unknown route leaves the stack untouched and returns a
// future already completed without a result, so the caller's continuation still runs.
Future<RouteResult> Navigator::pushRoute(const QString& route, const QVariantMap& properties,
                                         const QString& transition) {
    const QVariant page = pageOf(route);
    if (!page.isValid()) {
        qWarning().noquote() << "[APP] unknown route:" << route;
        return Future<RouteResult>::ready(std::nullopt);
    }
    RouteHandle* handle = makeRoute(route, transition);
    // Read before the handle joins the stack, so the first page gets false and a page pushed over
    // another gets true.
    handle->setImpliesBack(!routes_.empty());
    // The handle is on the stack before the signal goes out, so a slot that closes the page at
    // once finds it there.
    routes_.push_back(handle);
    emit pushRequested(handle, page, properties);
    emit depthChanged();
    // Still usable if a slot has just closed the route, because closed handles are freed with
    // deleteLater() and not on the spot.
    return handle->result();
}

// Makes one page the whole stack. The old pages are asked neither for their veto nor for their
// exit hook; they end without a result. An unknown route returns early and leaves the old stack in
// place.
Future<RouteResult> Navigator::openAlone(const QString& route, const QVariantMap& properties) {
    const QVariant page = pageOf(route);
    if (!page.isValid()) {
        qWarning().noquote() << "[APP] unknown route:" << route;
        return Future<RouteResult>::ready(std::nullopt);
    }
    // Moving the old handles aside first means that slots see only the new page in the stack, and
    // that a late close request from an old page finds nothing in remove().
    auto old = std::move(routes_);
    // A moved-from vector has an unspecified content, so it is emptied explicitly before reuse.
    routes_.clear();
    RouteHandle* handle = makeRoute(route);
    routes_.push_back(handle);
    emit replaceRequested(handle, page, properties);
    for (const auto& r : old) {
        if (!r) continue;
        r->finish(std::nullopt);
        // The call may come from code belonging to one of these pages, so the handles have to
        // survive until control returns to the event loop.
        r->deleteLater();
    }
    emit depthChanged();
    return handle->result();
}

// Bridges a route's future to JavaScript. The promise is never rejected: a failed future and a
// page closed without a result both resolve it with undefined. Without an engine for this object
// the returned value is itself undefined.
QJSValue Navigator::promiseOf(const Future<RouteResult>& future) {
    const JsDeferred deferred = JsDeferred::make(qjsEngine(this));
    future.onCompleted([future, deferred] {
        const RouteResult r = future.isFailed() ? std::nullopt : future.result();
        deferred.settle(r ? *r : QVariant());
    });
    return deferred.promise;
}

QJSValue Navigator::push(const QString& route, const QVariantMap& properties, const QString& transition) {
    return promiseOf(pushRoute(route, properties, transition));
}

QJSValue Navigator::replaceAll(const QString& route, const QVariantMap& properties) {
    return promiseOf(openAlone(route, properties));
}

// Opens a page from a component instead of a route name; the component's URL serves as the
// handle's name. An object that is not a component resolves the promise with undefined and changes
// nothing.
QJSValue Navigator::pushComponent(QObject* component, const QVariantMap& properties,
                                  const QString& transition) {
    auto* c = qobject_cast<QQmlComponent*>(component);
    if (!c) {
        qWarning("[APP] push: not a component");
        return promiseOf(Future<RouteResult>::ready(std::nullopt));
    }
    RouteHandle* handle = makeRoute(c->url().toString(), transition);
    handle->setImpliesBack(!routes_.empty());
    routes_.push_back(handle);
    // The page argument holds a QObject pointer here but a QUrl in pushRoute(), so receivers of
    // the signal must handle both.
    emit pushRequested(handle, QVariant::fromValue<QObject*>(c), properties);
    emit depthChanged();
    return promiseOf(handle->result());
}

// Unlike back(), this closes the top page without asking its veto; the exit hook still runs in
// remove().
void Navigator::pop(const QVariant& result) {
    if (RouteHandle* top = current(); top && routes_.size() > 1) {
        top->pop(result);
    } else if (top) {
        // The first page stays; only its back layers go.
        if (top->backLayers() > 0) top->pop();
    }
}

void Navigator::back() {
    if (RouteHandle* top = current()) top->back(routes_.size() > 1);
}

// Closes a route at any depth. One that is no longer in the stack is ignored, which makes repeated
// requests harmless. The exit hook runs only for the top page; a covered page is removed at once.
void Navigator::remove(RouteHandle* route, RouteResult result) {
    auto it = std::find(routes_.begin(), routes_.end(), route);
    if (it == routes_.end()) return;
    if (routes_.size() == 1) return;  // the first page is never popped
    const bool top = std::next(it) == routes_.end();
    // A request that arrives while the exit is running is dropped together with its result, so the
    // first request's result stands.
    if (top && route->hasBeforePop()) {
        // The page's own exit first; the route stays until it has ended.
        if (route->isClosing()) return;
        // The hook may outlast the navigator or the handle, so both are held weakly and tested
        // when it ends.
        route->runBeforePop([self = QPointer<Navigator>(this), weak = QPointer<RouteHandle>(route),
                             result = std::move(result)]() mutable {
            if (self && weak) self->removeNow(weak, std::move(result));
        });
        return;
    }
    removeNow(route, std::move(result));
}

// Takes the route off the stack for good. It repeats the checks of remove() because the stack may
// have changed while the exit hook ran: the route may be gone, be the only one left, or have
// another page above it.
void Navigator::removeNow(RouteHandle* route, RouteResult result) {
    auto it = std::find(routes_.begin(), routes_.end(), route);
    if (it == routes_.end()) return;
    if (routes_.size() == 1) return;
    const bool top = std::next(it) == routes_.end();
    // Erased before the signals, so slots and the caller's continuation already see the shorter
    // stack.
    routes_.erase(it);
    // Only a page that is on top at this moment is announced as popped; for a covered one,
    // closed() from finish() and depthChanged() are the notices.
    if (top) emit popRequested(route);
    route->finish(std::move(result));
    // This call often comes from the handle's own pop() through its closer, so deleting it here
    // would destroy an object whose method is still running.
    route->deleteLater();
    emit depthChanged();
}

QStringList Navigator::routeNames() const {
    QStringList names;
    for (const RouteEntry& e : routeTable()) names.append(QString::fromLatin1(e.name));
    return names;
}

void Navigator::attachItem(RouteHandle* route, QQuickItem* item) {
    if (!route || !item) return;
    // The `true` argument creates the attached scope if the item has none yet, so the route can be
    // set before anything has asked for it.
    auto* scope = qobject_cast<RouteScope*>(qmlAttachedPropertiesObject<RouteScope>(item, true));
    if (scope) scope->setRoute(route);
}

}  // namespace brisel

#include "navigator.moc"
