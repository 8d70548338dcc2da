/*
 * Passes core events on to the hooks of the port, where a hook that is not set just drops its part
 * of the work. Geo updates also leave a key in `geoUpdating_` while they run, so that a crash or a
 * status other than connected can clear the flags no later event would end. The remaining methods
 * are called when the profile, the live settings or the open-logs option change.
 */
#include "app/managers/core_manager.h"

#include "app/common/async/future.h"
#include "app/common/debounce.h"
#include "app/enum/enum_support.h"
#include "app/l10n/app_localizations.h"

#include <QTimer>

namespace brisel {

// `events` may be null, and then no core event arrives. Otherwise it must outlive this object, as
// the destructor takes the listener off it.
CoreManager::CoreManager(CoreEventManager* events, CoreManagerPort port, QObject* parent)
    : QObject(parent), events_(events), port_(std::move(port)) {
    if (events_ != nullptr) {
        events_->addListener(this);
    }
}

CoreManager::~CoreManager() {
    if (events_ != nullptr) {
        events_->removeListener(this);
    }
}

void CoreManager::onLog(const Log& log) {
    if (port_.addLog) {
        port_.addLog(log);
    }
    if (log.logLevel == LogLevel::error && port_.showNotifier) {
        port_.showNotifier(QString::fromStdString(log.payload));
    }
}

void CoreManager::onDelay(const Delay& delay) {
    if (port_.setDelay) {
        port_.setDelay(delay);
    }
    // Delay results share one debounce tag, apart from that of loaded providers, and wait 5000 ms
    // unless setGroupRefreshDelay changed it.
    if (port_.updateGroupsDebounce) {
        debouncer().call(FunctionTag::updateDelay, port_.updateGroupsDebounce, groupRefreshDelay_);
    }
}

void CoreManager::onRequest(const TrackerInfo& request) {
    if (port_.addRequest) {
        port_.addRequest(request);
    }
}

void CoreManager::onLoaded(const std::string& providerName) {
    // The port and the name are passed by value, so they stay valid in the coroutine after
    // onLoaded has returned.
    auto reload = [](CoreManagerPort port, std::string name,
                     std::chrono::milliseconds delay) -> QCoro::Task<void> {
        if (port.reloadProvider) {
            co_await port.reloadProvider(name);
        }
        // Comes after the awaited reload, so the refresh is asked for once the provider has been
        // replaced; a reload that throws skips it.
        if (port.updateGroupsDebounce) {
            debouncer().call(FunctionTag::loadedProvider, port.updateGroupsDebounce, delay);
        }
    };
    futureOf(reload(port_, providerName, groupRefreshDelay_));
}

void CoreManager::onCrash(const std::string& message) {
    // A crash event means the core's session is lost, whatever the status
    // says.
    onCoreGone();
    // A crash reported when the status is no longer connected ends here, so it sets no status and
    // shows no message.
    if (!port_.coreStatus || port_.coreStatus() != CoreStatus::connected) {
        return;
    }
    if (port_.setCoreStatus) {
        port_.setCoreStatus(CoreStatus::disconnected);
    }
    if (port_.resumed && port_.resumed() && port_.showNotifier) {
        port_.showNotifier(QString::fromStdString(message));
    }
}

void CoreManager::onGeoUpdate(const std::string& type, bool updating, bool skipped,
                              const std::optional<std::string>& error) {
    std::string lower = type;
    for (char& c : lower) {
        // The cast matters: std::tolower is undefined for a negative char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // Comes before any message or flag, so an unknown type changes neither.
    const GeoResource resource = geoResourceFromJson(lower);  // throws for an unknown type
    const std::string name(enumName(resource));
    const QString shown = QString::fromStdString(name);
    const AppLocalizations texts;
    if (port_.showNotifier) {
        port_.showNotifier(updating  ? texts.geoUpdating(shown)
                           : skipped ? texts.geoSkipped(shown)
                                     : texts.geoUpdated(shown));
    }
    const std::string key = geoResourceUpdatingKey(resource);
    // The set mirrors the flags raised: a start adds the key, and the end, skipped or not, removes
    // it before the hook is told.
    if (updating) {
        geoUpdating_.insert(key);
    } else {
        geoUpdating_.erase(key);
    }
    if (port_.setUpdating) {
        port_.setUpdating(key, updating);
    }
    if (!updating && error && !error->empty() && port_.showNotifier) {
        port_.showNotifier(QString::fromStdString(*error));
    }
}

void CoreManager::onCoreGone() {
    std::set<std::string> ended;
    // Takes the keys out before any hook runs, so a hook that leads back here finds an empty set
    // and cannot disturb the loop. The set is emptied even when there is no hook to tell.
    ended.swap(geoUpdating_);
    if (!port_.setUpdating) {
        return;
    }
    for (const std::string& key : ended) {
        port_.setUpdating(key, false);
    }
}

void CoreManager::onCoreStatusChanged(CoreStatus status) {
    if (status != CoreStatus::connected) {
        onCoreGone();
    }
}

void CoreManager::onCurrentProfileChanged() {
    if (port_.fullSetup) {
        // With `this` as context, Qt drops the call if the manager is destroyed first. The hook is
        // copied into the lambda.
        QTimer::singleShot(0, this, [run = port_.fullSetup] { run(); });
    }
}

void CoreManager::onUpdateParamsChanged() {
    if (port_.updateConfigDebounce) {
        port_.updateConfigDebounce();
    }
}

void CoreManager::followUpdateParams(const CellBase& cell) {
    connect(&cell, &CellBase::changed, this, &CoreManager::onUpdateParamsChanged);
}

void CoreManager::onOpenLogsChanged(bool open) {
    if (port_.setLogStream) {
        port_.setLogStream(open);
    }
}

}  // namespace brisel
