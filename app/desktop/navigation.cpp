/*
 * Supplies the fixed list of main pages and switches frame work off and on through one paused
 * flag. A pause request only schedules `pauseNow` with the throttler under the `renderPause` tag,
 * while a resume cancels that tag and acts at once. Both directions report through
 * `pausedChanged`, which fires only when the flag really changes.
 */
#include "app/desktop/navigation.h"

#include "app/common/common_print.h"
#include "app/common/debounce.h"

namespace brisel {

std::vector<NavigationItem> Navigation::getItems(bool hasProxies, bool openLogs) {
    using M = NavigationItemMode;
    const auto item = [](PageLabel label, const char* icon, std::optional<std::string> description,
                         const char* view, bool keep, std::vector<M> modes) {
        NavigationItem navigationItem;
        navigationItem.label = label;
        navigationItem.icon = icon;
        navigationItem.description = std::move(description);
        navigationItem.view = view;
        navigationItem.keep = keep;
        navigationItem.modes = std::move(modes);
        return navigationItem;
    };
    // A page whose flag is false stays in the list with no modes, so positions never shift:
    // `getItems(false, false)` still returns eight items, with proxies and logs belonging to no
    // mode.
    return {
        item(PageLabel::dashboard, "space_dashboard", std::nullopt, "DashboardView", false,
             {M::mobile, M::desktop}),
        item(PageLabel::proxies, "article", std::nullopt, "ProxiesView", true,
             hasProxies ? std::vector<M>{M::mobile, M::desktop} : std::vector<M>{}),
        item(PageLabel::profiles, "folder", std::nullopt, "ProfilesView", true, {M::mobile, M::desktop}),
        item(PageLabel::requests, "view_timeline", "requestsDesc", "RequestsView", true,
             {M::desktop, M::more}),
        item(PageLabel::connections, "ballot", "connectionsDesc", "ConnectionsView", true,
             {M::desktop, M::more}),
        item(PageLabel::resources, "storage", "resourcesDesc", "ResourcesView", true, {M::more}),
        item(PageLabel::logs, "adb", "logsDesc", "LogsView", true,
             openLogs ? std::vector<M>{M::desktop, M::more} : std::vector<M>{}),
        item(PageLabel::tools, "construction", std::nullopt, "ToolsView", true, {M::desktop, M::mobile}),
    };
}

Render::Render(Throttler& throttler, QObject* parent) : QObject(parent), throttler_(throttler) {}

void Render::pause() {
    throttler_.call(
        FunctionTag::renderPause, [this] { pauseNow(); }, delay_);
}

void Render::pauseNow() {
    if (paused_) {
        return;
    }
    // Set before the signal, so a slot that reads `isPaused()` sees the new value.
    paused_ = true;
    commonPrint().log(QStringLiteral("pause"));
    emit pausedChanged(true);
}

void Render::resume() {
    // Cancelled before the check below: a pause may be pending while `paused_` is still false, and
    // returning first would let it fire later.
    throttler_.cancel(FunctionTag::renderPause);
    if (!paused_) {
        return;
    }
    paused_ = false;
    // The views start again before the frame that shows them.
    emit pausedChanged(false);
    requestFrame();
    commonPrint().log(QStringLiteral("resume"));
}

void Render::requestFrame() {
    if (!window_) {
        return;
    }
    // A Qt Quick window draws and presents a frame only when marked for one
    // (its `update` slot); a bare update request would draw without showing.
    if (window_->metaObject()->indexOfMethod("update()") >= 0) {
        QMetaObject::invokeMethod(window_, "update");
    } else {
        window_->requestUpdate();
    }
}

void Render::active() {
    resume();
    // Must follow `resume()`, which would otherwise cancel the pause just requested.
    pause();
}

}  // namespace brisel
