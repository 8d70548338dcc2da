/*
 * Keeps the account's subscription profile in step with each loaded user record and answers the
 * connect and node buttons. A record enters through follow, gets its session check in
 * onUserInfoLoaded, waits its turn in updateProfile and is imported in updateProfileBody, which
 * then starts the launch-time node choice. The sync steps share the session fields across waits,
 * so they carry a copy of the alive flag and the generation number and compare them before storing
 * results; resetSession raises the number and so retires older work. The buttons bypass this queue
 * and read the ports at the moment of the tap.
 */
#include "app/custom/providers/accelerate.h"

#include "app/custom/providers/profile_sync.h"
#include "app/custom/utils/node_auto_select.h"
#include "app/custom/utils/node_rules.h"
#include "app/net/http_error.h"
#include "app/state/safe_text.h"

#include <QDebug>
#include <qcoro/qcorotimer.h>

#include <exception>

namespace brisel {

namespace {

// An exception_ptr shows its type only by being rethrown. The pointer must not be null, so
// updateProfile tests it before calling this.
bool isDropped(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SyncDroppedError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// The ports move into one shared constant object that coroutines and helpers can keep beyond this
// object. The preferences and the selection mode are plain references and must outlive it.
Accelerate::Accelerate(AccountFlowPorts ports, Preferences& preferences, AutoSelectMode& autoSelect,
                       QObject* parent)
    : QObject(parent),
      ports_(std::make_shared<const AccountFlowPorts>(std::move(ports))),
      preferences_(preferences),
      autoSelect_(autoSelect) {}

// Suspended coroutines hold their own copy of the flag's pointer, so they can still read false
// after this object is gone and stop before touching a member.
Accelerate::~Accelerate() {
    *alive_ = false;
    // The hook captures this, so it must not stay registered after destruction. The session is
    // null when follow was never called.
    if (session_) {
        session_->removeExpiryHook(sessionHook_);
    }
}

void Accelerate::follow(UserInfoProvider& userInfo, AccountSession& session) {
    session_ = &session;
    sessionHook_ = session.addExpiryHook([this] { sessionEnded(); });
    const auto handOver = [this, &userInfo] {
        // Only a load that succeeded: a failed one keeps the previous
        // user's record, which must not start a sync again.
        if (userInfo.value().kind != AsyncState<UserInfo>::Kind::data) {
            return;
        }
        const auto current = userInfo.current();
        // An equal record is not handed over twice. sessionEnded clears the remembered one, so the
        // same account syncs again after a new login.
        if (!current || current == lastHanded_) {
            return;
        }
        // Remembered before the coroutine starts, because a QCoro task runs at once up to its
        // first wait and a change signalled meanwhile must already find the record noted.
        lastHanded_ = current;
        // The object and the record are parameters, not captures: parameters live in the
        // coroutine's frame, while captures would die with the temporary lambda at the first wait.
        // The dropped task keeps running, so failures have to be caught inside it.
        [](Accelerate* self, UserInfo info) -> QCoro::Task<void> {
            try {
                co_await self->onUserInfoLoaded(std::move(info));
            } catch (const std::exception& e) {
                qWarning().noquote() << "the subscription sync failed:" << e.what();
            }
        }(this, *current);
    };
    connect(&userInfo, &CellBase::changed, this, handOver);
    // A record that loaded before the connection was made sends no further signal, so it is picked
    // up here.
    handOver();
}

// Setting an equal state emits nothing, so bindings are not re-evaluated without a change.
void Accelerate::setState(AccelerateState next) {
    if (next == state_) {
        return;
    }
    state_ = next;
    emit stateChanged();
}

// Joins level, expiry and traffic total with bars: level 2 with no expiry starts with "2||". Other
// fields of the record take no part, so a change in them alone does not count as a changed plan.
std::string Accelerate::subscriptionSign(const UserInfo& info) {
    // No traffic record signs as an allowance of none.
    const TrafficInfo traffic = info.trafficInfo.value_or(TrafficInfo{});
    return std::to_string(info.classLevel) + "|" + info.classExpire.value_or("") + "|" +
           std::to_string(traffic.total);
}

namespace {

QString networkMessage() { return QStringLiteral("网络连接超时，请检查网络后重试"); }
QString invalidLinkMessage() { return QStringLiteral("配置链接无效，请联系客服"); }
QString expiredLinkMessage() { return QStringLiteral("配置链接已过期，请重新登录"); }
QString otherMessage() { return QStringLiteral("配置加载失败，请重启App或联系客服"); }

}  // namespace

// The pointer form of dynamic_cast gives null instead of throwing for a failure that is not an
// HTTP error; such a failure is judged by its text in the other overload.
QString Accelerate::errorMessage(const std::exception& error) {
    const auto* http = dynamic_cast<const HttpError*>(&error);
    if (http == nullptr) {
        return errorMessage(QString::fromUtf8(error.what()));
    }
    switch (http->kind()) {
        case HttpErrorKind::connectionTimeout:
        case HttpErrorKind::sendTimeout:
        case HttpErrorKind::receiveTimeout:
        case HttpErrorKind::connectionError:
            // Refused, reset, unreachable, a name that does not resolve.
            return networkMessage();
        case HttpErrorKind::badResponse: {
            // A response error without a status counts as 0 and ends, like a 500, in the general
            // message.
            const int status = http->statusCode().value_or(0);
            if (status == 404) {
                return invalidLinkMessage();
            }
            if (status == 401 || status == 403) {
                return expiredLinkMessage();
            }
            return otherMessage();
        }
        case HttpErrorKind::badCertificate:
        case HttpErrorKind::cancel:
        case HttpErrorKind::tooLarge:
        case HttpErrorKind::unknown:
            return otherMessage();
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return otherMessage();
}

// The text is lowered first, so case does not matter, and the first match wins: "Socket closed,
// 404" gives the network message, not the invalid link one.
QString Accelerate::errorMessage(const QString& errorText) {
    const QString text = errorText.toLower();
    if (text.contains(QLatin1String("timeout")) || text.contains(QLatin1String("socket"))) {
        return networkMessage();
    }
    if (text.contains(QLatin1String("404")) || text.contains(QLatin1String("not found"))) {
        return invalidLinkMessage();
    }
    if (text.contains(QLatin1String("403")) || text.contains(QLatin1String("unauthorized"))) {
        return expiredLinkMessage();
    }
    return otherMessage();
}

// The last handed record is cleared here and not in resetSession, because onUserInfoLoaded also
// calls resetSession, for a record that follow has just noted.
void Accelerate::sessionEnded() {
    resetSession();
    lastHanded_.reset();
}

void Accelerate::resetSession() {
    ++generation_;
    hasLastUserId_ = false;
    lastUserId_.reset();
    lastSyncedUrl_.reset();
    isAutoSelecting_ = false;
    hasSyncedThisSession_ = false;
    placeholderRefreshed_ = false;
    // The new session starts with a finished queue, so its first update does not wait for a body
    // of the old session that may still be downloading.
    updateChain_ = Future<Unit>::ready(Unit{});
    setState(AccelerateState{});
}

QCoro::Task<void> Accelerate::onUserInfoLoaded(UserInfo userInfo) {
    // The separate flag is needed because the id itself may be absent: without it, a first record
    // with no id would look like the same user as before. Two such records in a row share one
    // session.
    if (!hasLastUserId_ || userInfo.userId != lastUserId_) {
        resetSession();
        hasLastUserId_ = true;
        lastUserId_ = userInfo.userId;
    }
    if (userInfo.defaultProxy && !userInfo.defaultProxy->empty()) {
        AppUtil::setDefaultGroupName(*userInfo.defaultProxy);
    }
    // An expired plan or a missing address leaves the queue and the existing profile untouched.
    if (user_info::isExpired(userInfo) || !userInfo.pcSub || userInfo.pcSub->empty()) {
        co_return;
    }
    // Copied out before the record is moved, since the order in which call arguments are evaluated
    // is not fixed.
    const std::string url = *userInfo.pcSub;
    co_await updateProfile(std::move(userInfo), url);
}

QCoro::Task<void> Accelerate::updateProfile(UserInfo userInfo, std::string url) {
    // Each call takes the current tail of the queue and puts its own future there before its first
    // wait. With calls A, B and C, B waits for A and C waits for B, whatever their downloads take.
    const Future<Unit> previous = updateChain_;
    Completer<Unit> done;
    updateChain_ = done.future();
    // Read when the update is queued, not when it runs, so an update that waited through a reset
    // carries the old number and is recognised as stale.
    const std::uint64_t generation = generation_;
    auto alive = alive_;
    co_await previous;
    if (!*alive) {
        // The future must be completed on every way out, or the next update in the queue would
        // wait forever.
        done.complete(Unit{});
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await updateProfileBody(std::move(userInfo), std::move(url), generation);
    } catch (...) {
        failure = std::current_exception();
    }
    // The next update is released before the failure travels on to the caller. A dropped sync is
    // the normal end of an older session and is not passed on.
    done.complete(Unit{});
    if (failure && !isDropped(failure)) {
        std::rethrow_exception(failure);
    }
}

std::optional<Profile> Accelerate::accountProfile(const std::string& url) const {
    const auto profiles = ports_->profiles ? ports_->profiles() : std::vector<Profile>{};
    // The remembered id counts only while a profile with that id exists; after a deletion the
    // search goes on with the current profile's address.
    if (const auto stored = preferences_.get(kAccountProfileKey); stored && stored->is_number_integer()) {
        if (auto found = getProfile(profiles, stored->get<std::int64_t>())) {
            return found;
        }
    }
    // A profile that already holds this address (an earlier run, before the
    // id was remembered) is taken as the account's.
    if (auto current = ports_->currentProfile(); current && current->url == url) {
        return current;
    }
    return std::nullopt;
}

bool Accelerate::isSubscriptionChanged(const UserInfo& info) const {
    const auto stored = preferences_.get(kSignKey);
    // A missing or non-text entry reads as empty, which never equals a signature because that
    // holds two bars; the plan then counts as changed.
    const std::string sign = stored && stored->is_string() ? stored->get<std::string>() : std::string();
    return sign != subscriptionSign(info);
}

// Called only after an import that is still valid, so a failed one leaves the old signature and
// the next record handed over tries again.
void Accelerate::saveSubscriptionSign(const UserInfo& info) {
    hasSyncedThisSession_ = true;
    preferences_.set(kSignKey, subscriptionSign(info));
}

std::optional<QString> Accelerate::forceRefreshReason(const std::optional<Profile>& profile,
                                                      const UserInfo& info) const {
    if (!hasSyncedThisSession_) {
        return QStringLiteral("冷启动首次更新");
    }
    if (isSubscriptionChanged(info)) {
        return QStringLiteral("套餐信息已变化");
    }
    // Zero stands for no known expiry and never forces a refresh. The clock is in milliseconds and
    // the expiry in seconds: an expiry of 1000 at clock 1001000 compares with 1001 and counts as
    // passed.
    const std::int64_t expire = profile && profile->subscriptionInfo ? profile->subscriptionInfo->expire : 0;
    if (!user_info::isExpired(info) && user_info::hasTraffic(info) && expire > 0 &&
        expire < nowMsOf(*ports_) / 1000) {
        return QStringLiteral("本地配置已过期但账号套餐有效");
    }
    return std::nullopt;
}

QCoro::Task<void> Accelerate::updateProfileBody(UserInfo userInfo, std::string url,
                                                std::uint64_t generation) {
    if (url.empty()) {
        co_return;
    }
    if (!ProfileSync::isValidUrl(url)) {
        qInfo() << "the subscription address is not https; it is ignored";
        co_return;
    }
    auto alive = alive_;
    // The alive flag is tested first, so the generation is not read from a destroyed object.
    const auto stillValid = [this, alive, generation] { return *alive && generation_ == generation; };
    const auto target = accountProfile(url);
    const auto current = ports_->currentProfile();
    const bool urlDiffers = !target || target->url != url;
    const bool changed = isSubscriptionChanged(userInfo);
    const auto force = forceRefreshReason(target, userInfo);
    // Also true when either profile is absent, so the comparison of ids never reads an empty
    // optional.
    const bool notCurrent = !current || !target || current->id != target->id;
    if (!target || urlDiffers || !hasSyncedThisSession_ || changed || force || notCurrent) {
        if (force) {
            qInfo().noquote() << "subscription import:" << *force;
        }
        try {
            const Profile stored =
                co_await ProfileSync::importOrUpdate(ports_, target, url, true, stillValid);
            // Checked again after the wait, before the profile id, address and signature of an
            // older session could overwrite those of the new one.
            if (!stillValid()) {
                throw SyncDroppedError();
            }
            preferences_.set(kAccountProfileKey, stored.id);
            lastSyncedUrl_ = url;
            saveSubscriptionSign(userInfo);
            co_await tryAutoSelectOnLaunch();
            if (!stillValid()) {
                throw SyncDroppedError();
            }
            co_await refreshIfPlaceholderProfile(userInfo, url, generation);
        } catch (const SyncDroppedError&) {
            throw;
        } catch (const std::exception& e) {
            if (stillValid()) {
                // The user sees the kind of failure; the log keeps its cause
                // (addresses cut to their server: they carry the token).
                qWarning().noquote() << "subscription import failed:"
                                     << redactUrls(QString::fromUtf8(e.what()));
                emit profileLoadFailed(errorMessage(e));
            }
        }
        co_return;
    }
    co_await tryAutoSelectOnLaunch();
}

QCoro::Task<void> Accelerate::refreshIfPlaceholderProfile(UserInfo userInfo, std::string url,
                                                          std::uint64_t generation) {
    // Runs at most once per session, and only for a plan that should have nodes to offer.
    if (placeholderRefreshed_ || user_info::isExpired(userInfo) || !user_info::hasTraffic(userInfo)) {
        co_return;
    }
    const auto group = AppUtil::resolveDefaultProxyGroup(ports_->groups(), userInfo);
    const std::size_t visible = group ? NodeAutoSelect::visibleMembers(*group).size() : 0;
    // Exactly one visible node under a valid plan is taken as a placeholder list. None, or two and
    // more, leaves the import as it is.
    if (visible != 1) {
        co_return;
    }
    placeholderRefreshed_ = true;
    auto alive = alive_;
    const auto stillValid = [this, alive, generation] { return *alive && generation_ == generation; };
    try {
        const auto target = accountProfile(url);
        if (!target) {
            co_return;
        }
        co_await ProfileSync::importOrUpdate(ports_, target, url, true, stillValid);
        if (!stillValid()) {
            co_return;
        }
        saveSubscriptionSign(userInfo);
        // The earlier launch choice may have marked itself done, which would make the next call
        // return at once. Clearing the mark and the retry count lets a node be chosen from the new
        // list.
        setState(state_.copyWith(false, 0));
        co_await tryAutoSelectOnLaunch();
    } catch (const std::exception& e) {
        qInfo().noquote() << "placeholder re-import failed:" << e.what();
    }
}

std::optional<std::string> Accelerate::currentSelectedNodeName() const {
    return AppUtil::resolveSelectedNodeName(ports_->groups(), currentSelectedMap(*ports_),
                                            ports_->userInfo ? ports_->userInfo() : std::nullopt);
}

// The result is empty both when no group resolves and when the test chooses no node; the connect
// tap answers both with the same alert.
QCoro::Task<std::optional<std::string>> Accelerate::ensureAutoSelectedNode(std::optional<UserInfo> userInfo) {
    const auto group = AppUtil::resolveDefaultProxyGroup(ports_->groups(), userInfo);
    if (!group) {
        co_return std::nullopt;
    }
    const auto chosen = co_await NodeAutoSelect::autoSelectNode(ports_, *group);
    co_return chosen ? std::optional(chosen->name) : std::nullopt;
}

QCoro::Task<void> Accelerate::syncSelectedNodeToCore(std::optional<UserInfo> userInfo, std::string name) {
    if (!AppUtil::isSelectableNodeName(name)) {
        co_return;
    }
    const auto group = AppUtil::resolveDefaultProxyGroup(ports_->groups(), userInfo);
    if (!group) {
        co_return;
    }
    co_await NodeAutoSelect::applyNodeSelection(ports_, *group, name);
}

std::optional<UserInfo> Accelerate::readyAccount() {
    auto userInfo = ports_->userInfo();
    if (!userInfo) {
        return std::nullopt;
    }
    // The order decides which single message appears: an expired plan with no traffic left gets
    // only the expiry dialog. With no user info loaded, nothing is shown.
    if (user_info::isExpired(*userInfo)) {
        emit showRenewDialog(QString::fromUtf8(kExpiredText));
        return std::nullopt;
    }
    if (!user_info::hasTraffic(*userInfo)) {
        emit showRenewDialog(QString::fromUtf8(kNoTrafficText));
        return std::nullopt;
    }
    if (!ports_->currentProfile()) {
        emit showAlert(QString::fromUtf8(kAlertTitle), QString::fromUtf8(kNoProfileText));
        return std::nullopt;
    }
    return userInfo;
}

QCoro::Task<void> Accelerate::handleConnectTap(bool running) {
    // A running proxy is switched off whatever the account's state, so the
    // user can always disconnect, also before the backend has answered.
    if (running) {
        ports_->setRunning(false);
        co_return;
    }
    const auto userInfo = readyAccount();
    if (!userInfo) {
        co_return;
    }
    auto alive = alive_;
    std::optional<std::string> name = currentSelectedNodeName();
    // A usable selection is kept; the delay test runs only when there is none and automatic
    // selection is on.
    if (!AppUtil::isSelectableNodeName(name) && autoSelect_.enabled()) {
        name = co_await ensureAutoSelectedNode(userInfo);
        if (!*alive) {
            co_return;
        }
    }
    if (AppUtil::isSelectableNodeName(name)) {
        co_await syncSelectedNodeToCore(userInfo, *name);
        if (!*alive) {
            co_return;
        }
        // The proxy starts only after the selection call has finished, so the node is passed on
        // before traffic begins.
        ports_->setRunning(true);
    } else {
        emit showAlert(QString::fromUtf8(kAlertTitle), QString::fromUtf8(kNoNodeText));
    }
}

QCoro::Task<void> Accelerate::handleNodeSelectionTap() {
    const auto userInfo = readyAccount();
    if (!userInfo) {
        co_return;
    }
    const auto group = AppUtil::resolveDefaultProxyGroup(ports_->groups(), userInfo);
    if (group && !group->all.empty()) {
        emit openNodeSelection(QString::fromStdString(group->name));
    } else {
        emit showAlert(QString::fromUtf8(kAlertTitle), QString::fromUtf8(kEmptyGroupText));
    }
}

QCoro::Task<void> Accelerate::tryAutoSelectOnLaunch() {
    const AccelerateState cur = state_;
    if (cur.didRandomSelectOnLaunch || isAutoSelecting_) {
        co_return;
    }
    if (!autoSelect_.enabled()) {
        // Marked as done even though nothing was chosen, so switching automatic selection on later
        // does not start a launch choice in this session.
        setState(cur.copyWith(true, cur.randomSelectRetryCount));
        co_return;
    }
    const auto userInfo = ports_->userInfo ? ports_->userInfo() : std::nullopt;
    const auto name = currentSelectedNodeName();
    // A running proxy with a real node keeps it, so the live connection is not moved to another
    // one.
    if (ports_->isStart() && AppUtil::isSelectableNodeName(name)) {
        setState(cur.copyWith(true, cur.randomSelectRetryCount));
        co_return;
    }
    // Set before the first wait, so a second call arriving during the delay test or the pause
    // returns at once.
    isAutoSelecting_ = true;
    auto alive = alive_;
    const std::uint64_t generation = generation_;
    // Only this session's selection may touch the session's fields.
    const auto clear = [this, alive, generation] {
        if (*alive && generation_ == generation) {
            isAutoSelecting_ = false;
        }
    };
    try {
        const auto group = AppUtil::resolveDefaultProxyGroup(ports_->groups(), userInfo);
        if (group && !NodeAutoSelect::visibleMembers(*group).empty()) {
            co_await NodeAutoSelect::autoSelectNode(ports_, *group);
            if (!*alive || generation_ != generation) {
                co_return;
            }
            setState(cur.copyWith(true, 0));
            clear();
            co_return;
        }
        // The count goes from 0 to 5: looks at 0 to 4 each add one and pause, and the sixth look,
        // at 5, gives up and marks the choice as done.
        if (cur.randomSelectRetryCount >= 5) {
            setState(cur.copyWith(true, cur.randomSelectRetryCount));
            clear();
            co_return;
        }
        setState(cur.copyWith(false, cur.randomSelectRetryCount + 1));
        co_await QCoro::sleepFor(ports_->groupsRetryDelay);
        if (!*alive || generation_ != generation) {
            co_return;
        }
        // The flag must be down before the repeated call, which would otherwise take this run for
        // another one in progress and return.
        clear();
        co_await tryAutoSelectOnLaunch();
        clear();
    } catch (...) {
        // Without this a failed test would leave the flag up and block every later choice of the
        // session.
        clear();
        throw;
    }
}

void Accelerate::connectTap(bool running) {
    // Nothing awaits this task, so its exceptions are logged here or would be lost.
    [](Accelerate* self, bool running) -> QCoro::Task<void> {
        try {
            co_await self->handleConnectTap(running);
        } catch (const std::exception& e) {
            qWarning().noquote() << "connect failed:" << e.what();
        }
    }(this, running);
}

void Accelerate::nodeSelectionTap() {
    [](Accelerate* self) -> QCoro::Task<void> {
        try {
            co_await self->handleNodeSelectionTap();
        } catch (const std::exception& e) {
            qWarning().noquote() << "node selection failed:" << e.what();
        }
    }(this);
}

}  // namespace brisel
