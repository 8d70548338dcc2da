/*
 * Turns typed requests into calls on the core's handler and turns the JSON replies back into typed
 * values. Nearly every request passes through call(), which names the method, the arguments and
 * the kind of result expected; callText and callBool sit on top of it for plain text and yes/no
 * answers. An empty optional means the core gave no reply, and each method settles what that
 * becomes: a default value, an empty optional or a CoreMethodException. Starting, restarting and
 * closing the core go to a separate lifecycle object instead of the handler. init must fill the
 * home folder with the geo data files before it sends its request.
 */
#include "app/core/core_controller.h"

#include "app/common/async/future.h"
#include "app/common/private_files.h"
#include "app/common/service_slot.h"
#include "app/common/tasks/task.h"
#include "app/core/core_errors.h"
#include "app/core/core_log.h"
#include "app/tasks/proxy_groups.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

namespace brisel {

namespace {

// Used where a missing reply must be an error, since an empty string could pass for a real answer
// from the core.
std::string noReplyText(CoreMethod method) {
    return "Core gave no reply to " + std::string(coreMethodWireName(method)) +
           " (not connected or timed out)";
}

// Reads the whole source into memory, then writes it in one go. Throws std::runtime_error naming
// the path on any failure.
void copyAsset(const QString& source, const QString& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + source.toStdString() + ": " +
                                 in.errorString().toStdString());
    }
    // readAll has no failure result of its own: after a read error it returns what it got so far.
    // The error check below keeps a shortened file from being copied as if complete.
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        throw std::runtime_error("cannot read " + source.toStdString() + ": " +
                                 in.errorString().toStdString());
    }
    // QSaveFile writes to a temporary file and renames it on commit, so the target is either
    // absent or complete. initGeo relies on this, as it takes an existing file as done. A short
    // write stops the condition before commit, and the destructor then discards the temporary
    // file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        throw std::runtime_error("cannot write " + target.toStdString() + ": " +
                                 out.errorString().toStdString());
    }
}

// Items that are not objects are skipped, so [{..}, 3, {..}] gives two records, in their order in
// the list.
template <class T>
std::vector<T> readObjectItems(const Json& list) {
    std::vector<T> out;
    for (const auto& item : list) {
        if (item.is_object()) {
            out.push_back(T::fromJson(item));
        }
    }
    return out;
}

}  // namespace

// Copies only the files the home folder lacks and never replaces one already there. If a copy
// fails halfway, the files before it stay, and the next run goes on with the rest. The failure is
// logged here and then thrown again so that init fails too.
void initGeo(const QString& homeDir, const QString& assetsDir) {
    try {
        ensurePrivateFolder(homeDir);
        const QDir home(homeDir);
        const QDir assets(QDir(assetsDir).filePath(QStringLiteral("data")));
        for (const char* name : kGeoDataFiles) {
            const QString file = QString::fromLatin1(name);
            const QString target = home.filePath(file);
            if (QFileInfo::exists(target)) {
                continue;
            }
            copyAsset(assets.filePath(file), target);
        }
    } catch (const std::exception& e) {
        coreLog(LogLevel::error,
                QStringLiteral("Failed to initialize geo data: ") + QString::fromUtf8(e.what()));
        throw;
    }
}

CoreController::CoreController(CoreHandlerInterface& handler, const AppPath& paths,
                               CoreLifecycleControl* lifecycle, Timeouts timeouts)
    : handler_(handler), paths_(paths), lifecycle_(lifecycle), timeouts_(timeouts) {}

// The lifecycle pointer may be null. As start, restart and close are plain functions and not
// coroutines, the CoreStateError then leaves the call itself rather than the task they return.
CoreLifecycleControl& CoreController::lifecycle() {
    if (lifecycle_ == nullptr) {
        throw CoreStateError(QStringLiteral("Core lifecycle is not available"));
    }
    return *lifecycle_;
}

QCoro::Task<CoreLifecycleResult> CoreController::start() { return lifecycle().start(); }
QCoro::Task<CoreLifecycleResult> CoreController::restart() { return lifecycle().restart(); }
QCoro::Task<CoreLifecycleResult> CoreController::close() { return lifecycle().close(); }

QCoro::Task<std::optional<Json>> CoreController::call(CoreMethod method, std::optional<Json> arguments,
                                                      CoreResultKind expect,
                                                      std::optional<std::chrono::milliseconds> timeout) {
    return handler_.invokeMethod(method, std::move(arguments), timeout, expect);
}

// No reply and an empty text both come out as "". Methods that must tell them apart,
// validateConfig and setupConfig, use call() directly.
QCoro::Task<std::string> CoreController::callText(CoreMethod method, std::optional<Json> arguments) {
    const auto result = co_await call(method, std::move(arguments), CoreResultKind::text);
    co_return result ? result->get<std::string>() : std::string();
}

// No reply counts as false, so a false answer may mean a refusal or a core that never answered.
QCoro::Task<bool> CoreController::callBool(CoreMethod method, std::optional<Json> arguments) {
    const auto result = co_await call(method, std::move(arguments), CoreResultKind::boolean);
    co_return result ? result->get<bool>() : false;
}

// If the geo files cannot be put in place, the exception ends the task before anything is sent to
// the core.
QCoro::Task<bool> CoreController::init(std::int64_t version) {
    initGeo(paths_.homeDirPath(), paths_.assetsDirPath());
    const InitParams params{paths_.homeDirPath().toStdString(), version};
    auto task = callBool(CoreMethod::initTandrel, params.toJson());
    co_return co_await task;
}

QCoro::Task<bool> CoreController::isInit() { return callBool(CoreMethod::getIsInit); }

// The boolean answer is dropped, as it is in closeConnections, resetConnections, closeConnection
// and crash: completion says that the call ended, not that the core agreed. Exceptions still reach
// the awaiting caller.
QCoro::Task<void> CoreController::requestGc() {
    auto task = callBool(CoreMethod::forceGc);
    co_await task;
}

QCoro::Task<std::string> CoreController::validateConfig(QString path) {
    const auto result =
        co_await call(CoreMethod::validateConfig, Json(path.toStdString()), CoreResultKind::text);
    if (!result) {
        throw CoreMethodException("empty_result", noReplyText(CoreMethod::validateConfig));
    }
    co_return result->get<std::string>();
}

QCoro::Task<std::string> CoreController::validateConfigWithData(QString data) {
    const QString path = paths_.tempFilePath();
    // Only this user may read it: it lies in the private temporary folder
    // and is created exclusively with mode 0600.
    writePrivateFile(path, data.toUtf8());
    // The file holds a whole profile (credentials included): it goes away
    // whatever the outcome.
    std::exception_ptr failure;
    std::string verdict;
    try {
        // The core receives the path, not the content, so the file has to stay until the reply is
        // in. The failure is held back so that the removal below runs on both outcomes.
        verdict = co_await validateConfig(path);
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(path);
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return verdict;
}

QCoro::Task<std::string> CoreController::updateConfig(UpdateParams params) {
    return callText(CoreMethod::updateConfig, params.toJson());
}

QCoro::Task<Json> CoreController::getConfig(std::int64_t profileId) {
    auto result = co_await call(CoreMethod::getConfig, Json(paths_.getProfilePath(profileId).toStdString()),
                                CoreResultKind::object);
    if (!result) {
        throw CoreMethodException("empty_result", "Core returned an empty config result");
    }
    // The reply's values move over, in order, "rule" renamed "rules" (which
    // takes the place of a "rules" already there, or goes last): copying
    // them would copy every proxy and rule of the profile.
    Json config = Json::object();
    auto& fields = config.get_ref<Json::object_t&>();
    // Room for one more than the reply has, because "rules" is appended when the reply has neither
    // "rule" nor "rules".
    fields.reserve(result->size() + 1);
    Json rules;
    for (auto& [key, value] : result->get_ref<Json::object_t&>()) {
        if (key == "rule") {
            rules = std::move(value);
        } else {
            // Appends straight to the underlying vector, without the search for an equal key that
            // a normal insert makes. This holds because the keys come from an object and are
            // already unique.
            fields.emplace_back(key, std::move(value));
        }
    }
    // For {"port", "rule": A, "rules": B} the loop leaves port and B, and this line puts A where B
    // stood. For {"rule": A, "port"} the result is port, then rules. Without a "rule", the value
    // stored is null.
    config["rules"] = std::move(rules);
    co_return config;
}

// No reply gives the empty set of proxies, so getProxiesGroups then computes its groups from no
// proxies rather than failing.
QCoro::Task<ProxiesData> CoreController::getProxies() {
    const auto result = co_await call(CoreMethod::getProxies, std::nullopt, CoreResultKind::object);
    co_return result ? ProxiesData::fromJson(*result) : ProxiesData::empty();
}

QCoro::Task<std::vector<Group>> CoreController::getProxiesGroups(std::string defaultTestUrl,
                                                                 CoreDelayMap delayMap,
                                                                 CoreSelectedMap selectedMap,
                                                                 ProxiesSortType sortType) {
    ComputeGroupsState state;
    // The parameters are taken by value because they are used after this wait, when the caller's
    // own variables may be gone. They move into the state that the group computation then owns.
    auto snapshot = getProxies();
    state.proxiesData = co_await snapshot;
    state.sortType = sortType;
    state.delayMap = std::move(delayMap);
    state.selectedMap = std::move(selectedMap);
    state.defaultTestUrl = std::move(defaultTestUrl);
    auto groups = toGroupsTask(std::move(state));
    co_return co_await groups;
}

QCoro::Task<std::string> CoreController::changeProxy(ChangeProxyParams params) {
    return callText(CoreMethod::changeProxy, params.toJson());
}

// Without a reply the counters are those of a default Traffic; getTotalTraffic does the same.
QCoro::Task<Traffic> CoreController::getTraffic(bool onlyStatisticsProxy) {
    const auto result =
        co_await call(CoreMethod::getTraffic, Json(onlyStatisticsProxy), CoreResultKind::object);
    co_return result ? Traffic::fromJson(*result) : Traffic{};
}

QCoro::Task<Traffic> CoreController::getTotalTraffic(bool onlyStatisticsProxy) {
    const auto result =
        co_await call(CoreMethod::getTotalTraffic, Json(onlyStatisticsProxy), CoreResultKind::object);
    co_return result ? Traffic::fromJson(*result) : Traffic{};
}

// The returned future is dropped: the caller is not told when, or whether, the reset took place.
// startLog and stopLog work the same way.
void CoreController::resetTraffic() {
    futureOf(call(CoreMethod::resetTraffic, std::nullopt, CoreResultKind::any));
}

// Two limits apply: the "timeout" argument is sent to the core for the test itself, while
// timeouts_.delayTest bounds the wait for the reply. The name and the address are copied into the
// arguments, so both are still there for the result without a reply.
QCoro::Task<Delay> CoreController::getDelay(std::string testUrl, std::string proxyName) {
    Json arguments = Json::object();
    arguments["proxy-name"] = proxyName;
    arguments["timeout"] = 5000;
    arguments["test-url"] = testUrl;
    const auto result = co_await call(CoreMethod::asyncTestDelay, std::move(arguments),
                                      CoreResultKind::object, timeouts_.delayTest);
    if (!result) {
        // A delay of -1 stands for no reply, still tied to the proxy and address asked for.
        co_return Delay{proxyName, testUrl, -1};
    }
    co_return Delay::fromJson(*result);
}

// A missing "connections", or one that is not an array, gives an empty list instead of an error.
std::vector<TrackerInfo> readConnections(const Json& result) {
    auto list = result.find("connections");
    if (list == result.end() || !list->is_array()) {
        return {};
    }
    return readObjectItems<TrackerInfo>(*list);
}

QCoro::Task<std::vector<TrackerInfo>> CoreController::getConnections() {
    return getConnections([](std::vector<TrackerInfo> list) { return list; });
}

QCoro::Task<void> CoreController::closeConnections() {
    auto task = callBool(CoreMethod::closeConnections);
    co_await task;
}
QCoro::Task<void> CoreController::resetConnections() {
    auto task = callBool(CoreMethod::resetConnections);
    co_await task;
}
QCoro::Task<void> CoreController::closeConnection(std::string id) {
    auto task = callBool(CoreMethod::closeConnection, Json(id));
    co_await task;
}

// No reply looks the same as a core without providers: an empty list. getExternalProvider keeps
// the difference by answering an empty optional.
QCoro::Task<std::vector<ExternalProvider>> CoreController::getExternalProviders() {
    const auto result = co_await call(CoreMethod::getExternalProviders, std::nullopt, CoreResultKind::list);
    co_return result ? readObjectItems<ExternalProvider>(*result) : std::vector<ExternalProvider>{};
}

QCoro::Task<std::optional<ExternalProvider>> CoreController::getExternalProvider(std::string name) {
    const auto result = co_await call(CoreMethod::getExternalProvider, Json(name), CoreResultKind::object);
    if (!result) {
        co_return std::nullopt;
    }
    co_return ExternalProvider::fromJson(*result);
}

QCoro::Task<std::string> CoreController::updateGeoData(std::string name) {
    return callText(CoreMethod::updateGeoData, Json(name));
}

QCoro::Task<std::string> CoreController::updateExternalProvider(std::string name) {
    return callText(CoreMethod::updateExternalProvider, Json(name));
}

QCoro::Task<std::string> CoreController::sideLoadExternalProvider(std::string data,
                                                                  std::string providerName) {
    Json arguments = Json::object();
    arguments["providerName"] = providerName;
    arguments["data"] = data;
    return callText(CoreMethod::sideLoadExternalProvider, std::move(arguments));
}

void CoreController::startLog() { futureOf(call(CoreMethod::startLog, std::nullopt, CoreResultKind::any)); }
void CoreController::stopLog() { futureOf(call(CoreMethod::stopLog, std::nullopt, CoreResultKind::any)); }

QCoro::Task<bool> CoreController::startListener() { return callBool(CoreMethod::startListener); }
QCoro::Task<bool> CoreController::stopListener() { return callBool(CoreMethod::stopListener); }

QCoro::Task<std::int64_t> CoreController::getMemory() {
    const auto result = co_await call(CoreMethod::getMemory, std::nullopt, CoreResultKind::integer);
    co_return result ? result->get<std::int64_t>() : 0;
}

QCoro::Task<void> CoreController::crash() {
    auto task = callBool(CoreMethod::crash);
    co_await task;
}

// Sends the setup to the core, runs preloadInvoke alongside it, and ends only when both have. When
// both fail, the setup's exception is the one thrown; when the setup merely got no reply and the
// preload failed, the preload's exception comes first.
QCoro::Task<std::string> CoreController::setupConfig(SetupParams params,
                                                     std::function<QCoro::Task<void>()> preloadInvoke) {
    auto setup = futureOf(call(CoreMethod::setupConfig, params.toJson(), CoreResultKind::text));
    std::optional<Future<Unit>> preload;
    if (preloadInvoke) {
        try {
            preload = futureOf(preloadInvoke());
        } catch (...) {
            // preloadInvoke may throw before it returns a task. Keeping that as a failed future
            // lets the setup call still be waited for below.
            preload = Future<Unit>::failed(std::current_exception());
        }
    }
    // Wait for both before reading either outcome.
    try {
        // Outcomes are ignored at this point, since leaving on the first failure would abandon the
        // other operation while it still runs. The result() calls below throw the stored
        // exceptions.
        co_await setup;
    } catch (...) {
    }
    if (preload) {
        try {
            co_await *preload;
        } catch (...) {
        }
    }
    const auto result = setup.result();  // throws the call's failure
    if (preload) {
        preload->result();
    }
    // Checked last, so an empty text from the core is returned as it is and only a missing reply
    // becomes an error.
    if (!result) {
        throw CoreMethodException("empty_result", noReplyText(CoreMethod::setupConfig));
    }
    co_return result->get<std::string>();
}

QCoro::Task<std::string> CoreController::clearEffect(std::int64_t profileId) {
    return callText(CoreMethod::clearEffect, Json(profileId));
}

CoreController& coreController() { return ServiceSlot<CoreController>::require("coreController()"); }

}  // namespace brisel
