/*
 * Builds the current profile's configuration, pushes it to the core, and keeps the listener in
 * step with the local on/off state. A setup runs as one job on the setup queue: refresh the
 * profile, settle TUN rights, build text and MD5, then push if the hash changed or the caller
 * forces it. A switch first records a new request and the local clock, then queues the listener
 * step; after each wait it checks that its request is still the current one. The two sides meet in
 * start(), which either passes the listener start into a forced push or schedules a setup once the
 * core listens.
 */
#include "app/providers/actions/setup_action.h"

#include "app/common/common_print.h"
#include "app/common/debounce.h"
#include "app/common/script/script_runner.h"
#include "app/common/service_slot.h"
#include "app/core/core_errors.h"
#include "app/core/profile_setup.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/actions/core_action.h"
#include "app/tasks/real_profile.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent>

#include <exception>
#include <stdexcept>

namespace brisel {

namespace {

// T has to be named at each call, because a default argument cannot deduce it; it also fixes the
// type that the port's answer is converted to.
template <class T, class F>
T readOr(const F& read, T fallback = T{}) {
    return read ? read() : fallback;
}

template <class F, class... Args>
void tell(const F& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

}  // namespace

// The tick is only configured here; setLocalRunning starts and stops it, so nothing is refreshed
// while the proxy is off.
SetupAction::SetupAction(CoreController& core, const AppPath& paths, SetupActionPorts ports,
                         SetupActionTimings timings, QObject* parent)
    : QObject(parent), core_(core), paths_(paths), ports_(std::move(ports)), timings_(timings) {
    runTimeTimer_.setInterval(timings_.runTimeTick);
    connect(&runTimeTimer_, &QTimer::timeout, this, [this] { refreshRunningState(); });
}

// Pending debounced calls capture this, so they are cancelled here. The slot is checked first
// because debouncer() may no longer have an instance behind it when the application shuts down.
SetupAction::~SetupAction() {
    *alive_ = false;
    if (ServiceSlot<Debouncer>::get()) {
        debouncer().cancel(FunctionTag::applyProfile);
        debouncer().cancel(FunctionTag::updateConfig);
    }
}

// ---- configuration ---------------------------------------------------------------

QCoro::Task<void> SetupAction::applyProfile(bool force, bool silence, PreloadInvoke preloadInvoke) {
    auto running = runSetup(force, silence, std::move(preloadInvoke));
    co_await running;
}

// The restart is awaited after the queued job has returned. The core restart runs its own setup
// through this same queue, so awaiting it inside the job would make that setup wait for a slot its
// own caller still holds.
QCoro::Task<void> SetupAction::runSetup(bool force, bool silence, PreloadInvoke preloadInvoke) {
    auto queued = setupScheduler_.submit<SetupTaskResult>(
        [this, force, silence, preloadInvoke]() { return setupConfig(force, silence, preloadInvoke); });
    const SetupTaskResult result = co_await queued;
    if (result == SetupTaskResult::handoffToCoreRestart) {
        auto restarting = restartCoreAfterAuthorization();
        co_await restarting;
    }
}

void SetupAction::applyProfileDebounce(bool force) {
    std::weak_ptr<bool> alive = alive_;
    debouncer().call(
        FunctionTag::applyProfile,
        [this, alive, force] {
            if (alive.expired()) return;
            auto future = futureOf(applyProfile(force, true));
            // Nobody awaits this run, so its failure is picked up here and logged. The callback
            // holds a copy of the future in order to read the error from it.
            future.onCompleted([future] {
                if (future.isFailed()) {
                    commonPrint().log(QStringLiteral("applyProfile: ") + errorText(future.error()),
                                      LogLevel::warning);
                }
            });
        },
        timings_.debounce);
}

void SetupAction::autoApplyProfile() {
    std::weak_ptr<bool> alive = alive_;
    // Passing this as the context makes Qt drop the call when the action is destroyed before the
    // event loop gets to it.
    QTimer::singleShot(0, this, [this, alive] {
        if (alive.expired()) return;
        auto future = futureOf(applyProfile());
        future.onCompleted([future] {
            if (future.isFailed()) {
                commonPrint().log(QStringLiteral("applyProfile: ") + errorText(future.error()),
                                  LogLevel::warning);
            }
        });
    });
}

// Runs as a job of the setup queue, so two setups never compare or replace lastConfigHash_ at the
// same time. What throws before the push reaches the caller; a failing push is reported here and
// still answers completed.
QCoro::Task<SetupTaskResult> SetupAction::setupConfig(bool force, bool silence, PreloadInvoke preloadInvoke) {
    std::optional<Profile> profile = readOr<std::optional<Profile>>(ports_.currentProfile);
    if (profile && ports_.refreshProfile) {
        auto refreshing = ports_.refreshProfile(*profile);
        // An empty answer keeps the profile as it was read; a refreshed one is stored and also
        // used for the rest of this setup.
        if (std::optional<Profile> refreshed = co_await refreshing) {
            tell(ports_.putProfile, *refreshed);
            profile = std::move(refreshed);
        }
    }
    commonPrint().log(QStringLiteral("setup ===> ") +
                      (profile ? QString::fromStdString(profile->realLabel()) : QStringLiteral("null")));

    PatchTandrelConfig options = readOr<PatchTandrelConfig>(ports_.coreOptions);
    const bool tunEnable = options.tun.enable;
    auto asking = requestAdmin(tunEnable);
    // False means the helper has just been made ready and the core must restart first. Nothing is
    // built or pushed in this round, and runSetup starts the restart.
    if (!co_await asking) {
        co_return SetupTaskResult::handoffToCoreRestart;
    }
    // Read again after the request, which may have changed the authorisation. With TUN wanted but
    // the state unauthorized, the configuration is built with TUN off while the user's stored
    // option stays on.
    options.tun.enable = effectiveTunEnable(tunEnable);

    const std::optional<std::int64_t> profileId = profile ? std::optional(profile->id) : std::nullopt;
    SetupState state;
    state.profileId = profileId;
    if (ports_.setupState) {
        auto reading = ports_.setupState(profileId);
        state = co_await reading;
    }
    auto building = getProfile(std::move(options), std::move(state));
    const auto [text, md5] = co_await building;

    // Before the first accepted push lastConfigHash_ is empty, which differs from every string,
    // even from the "" that getProfile answers without a profile. So the first setup pushes
    // without force; a second one with the same MD5 does not.
    if (md5 != lastConfigHash_ || force) {
        // A failing push is reported here and ends nothing else.
        if (!silence) tell(ports_.setProxiesLoading, true);
        // The exception is kept until the loading flag is cleared, so the proxies view does not
        // stay in its loading state when the push fails.
        std::exception_ptr failure;
        try {
            auto pushing = push(text, md5, std::move(preloadInvoke));
            co_await pushing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!silence) tell(ports_.setProxiesLoading, false);
        if (failure) {
            const QString reason = errorText(failure);
            commonPrint().log(QStringLiteral("setup ===> ") + reason, LogLevel::warning);
            tell(ports_.notify, reason);
        }
    }
    co_return SetupTaskResult::completed;
}

// The parameters sent to the core hold only the group choices and the test URL, not the text, so
// the file has to be written completely before the core is asked. The arguments are taken by value
// because the coroutine outlives the call that starts it.
QCoro::Task<void> SetupAction::push(std::string text, std::string md5, PreloadInvoke preloadInvoke) {
    auto writing = QtConcurrent::run(writeConfigFile, paths_.configFilePath(), std::move(text));
    // The worker answers an error text, empty on success. Throwing here keeps the core from being
    // asked to load a file that was not written.
    if (const QString failure = co_await writing; !failure.isEmpty()) {
        throw std::runtime_error(failure.toStdString());
    }
    SetupParams params;
    params.selectedMap = readOr<OrderedMap<std::string, std::string>>(ports_.selectedMap);
    params.testUrl = readOr<AppSettingProps>(ports_.appSetting).testUrl;
    auto pushing = core_.setupConfig(std::move(params), std::move(preloadInvoke));
    const std::string reply = co_await pushing;
    if (!configReplyAccepted(reply)) {
        throw ProfileSetupError(reply);
    }
    // Set only once the core has accepted, so a refused configuration is pushed again by the next
    // setup even if its text is unchanged. It comes before afterSetup, whose failure therefore
    // does not cause another push of the same text.
    lastConfigHash_ = md5;
    tell(ports_.requestIpCheck);
    if (ports_.afterSetup) {
        auto refreshing = ports_.afterSetup();
        co_await refreshing;
    }
}

// Gathers the inputs from the ports, lets makeRealProfileState read the raw configuration, runs
// the overwrite script on it if there is one, and leaves the final text and MD5 to
// makeRealProfileTask. It changes neither lastConfigHash_ nor the config file, so callers may use
// it just to look at the result.
QCoro::Task<std::pair<std::string, std::string>> SetupAction::getProfile(PatchTandrelConfig options,
                                                                         SetupState state) {
    if (!state.profileId) {
        co_return std::pair<std::string, std::string>{};
    }
    const NetworkProps network = readOr<NetworkProps>(ports_.networkSetting);
    ProfileSetupInput input;
    input.profileId = *state.profileId;
    input.options = std::move(options);
    input.routeMode = network.routeMode;
    input.overrideDns = readOr<bool>(ports_.overrideDns);
    input.appendSystemDns = network.appendSystemDns;
    input.defaultUA = readOr<std::string>(ports_.defaultUA);
    std::string script;
    // Only the parts of the selected overwrite type are handed on. Rules stored for another type
    // stay out: with standard selected, proxyGroups and rules keep their defaults even if the
    // state holds some.
    switch (state.overwriteType) {
        case OverwriteType::script:
            // A missing script and one without content both leave the text empty, which skips the
            // evaluation below and uses the raw configuration unchanged.
            if (state.script) script = state.script->content().value_or(std::string());
            break;
        case OverwriteType::standard:
            input.addedRules = std::move(state.addedRules);
            break;
        case OverwriteType::custom:
            input.proxyGroups = std::move(state.proxyGroups);
            input.rules = std::move(state.rules);
            break;
    }
    auto reading = makeRealProfileState(core_, paths_, std::move(input));
    MakeRealProfileState generation = co_await reading;
    // The script has to run between reading and generating: it changes the raw configuration, and
    // the MD5 must cover what it returned.
    if (!script.empty()) {
        auto evaluating = handleEvaluate(std::move(script), std::move(generation.rawConfig));
        generation.rawConfig = co_await evaluating;
    }
    auto generating = makeRealProfileTask(std::move(generation));
    RealProfile generated = co_await generating;
    co_return std::pair<std::string, std::string>{generated.text, generated.md5};
}

// Bypasses the setup queue and requestAdmin, so it neither waits for a running setup nor prompts
// for rights.
QCoro::Task<std::string> SetupAction::getProfileWithId(std::int64_t id) {
    std::exception_ptr failure;
    try {
        SetupState state;
        state.profileId = id;
        if (ports_.setupState) {
            auto reading = ports_.setupState(id);
            state = co_await reading;
        }
        auto building = getProfile(readOr<PatchTandrelConfig>(ports_.coreOptions), std::move(state));
        const auto generated = co_await building;
        co_return generated.first;
    } catch (...) {
        failure = std::current_exception();
    }
    tell(ports_.notify, errorText(failure));
    co_return std::string();
}

// Sends the live settings directly, outside the setup queue. Exceptions and a non-empty reply from
// the core end in the same log line and notice, so callers need not handle a failure.
QCoro::Task<void> SetupAction::updateConfig() {
    std::exception_ptr failure;
    try {
        UpdateParams params = readOr<UpdateParams>(ports_.updateParams);
        auto asking = requestAdmin(params.tun.enable);
        if (co_await asking) {
            params.tun.enable = effectiveTunEnable(params.tun.enable);
            auto sending = core_.updateConfig(std::move(params));
            const std::string reply = co_await sending;
            tell(ports_.requestIpCheck);
            // An empty reply is success; any other text is the core's reason and is thrown to join
            // the failure path below.
            if (!reply.empty()) throw std::runtime_error(reply);
        } else {
            // The restart takes the place of the update: params are not sent in this branch.
            auto restarting = restartCoreAfterAuthorization();
            co_await restarting;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString reason = errorText(failure);
        commonPrint().log(QStringLiteral("updateConfig: ") + reason, LogLevel::warning);
        tell(ports_.notify, reason);
    }
}

void SetupAction::updateConfigDebounce() {
    std::weak_ptr<bool> alive = alive_;
    debouncer().call(
        FunctionTag::updateConfig,
        [this, alive] {
            // The future can be dropped, because updateConfig reports its own failures.
            if (!alive.expired()) futureOf(updateConfig());
        },
        timings_.debounce);
}

void SetupAction::fullSetup() {
    if (!readOr<bool>(ports_.initialised)) return;
    tell(ports_.clearProfileViews);
    // Goes through the queue behind any setup already running. A failing push has been shown to
    // the user by setupConfig, so what arrives here is an earlier failure or one of the core
    // restart.
    auto future = futureOf(runSetup(true));
    future.onCompleted([future] {
        if (future.isFailed()) {
            commonPrint().log(QStringLiteral("fullSetup: ") + errorText(future.error()), LogLevel::warning);
        }
    });
}

// Changes only the client's state through the ports and pushes nothing itself. Global mode also
// selects the GLOBAL group; the other modes leave the group name as it is.
void SetupAction::changeMode(Mode mode) {
    tell(ports_.updateCoreOptions, [mode](PatchTandrelConfig options) {
        options.mode = mode;
        return options;
    });
    if (mode == Mode::global) tell(ports_.setCurrentGroupName, std::string("GLOBAL"));
}

void SetupAction::tryCheckIp() {
    if (readOr<bool>(ports_.ipCheckNeeded)) tell(ports_.requestIpCheck);
}

// ---- running -------------------------------------------------------------------

QCoro::Task<void> SetupAction::setRunning(bool localRunning, bool initialize) {
    // A plain start is ignored until start-up has finished, while a stop or an initialising start
    // always passes.
    if (localRunning && !initialize && !readOr<bool>(ports_.initialised)) co_return;
    if (!localRunning) initialize = false;
    // A new object is made even for equal values, since identity decides which request is current.
    // Of two setRunning(true) calls in a row, the first one finds itself superseded at its next
    // isCurrent check.
    auto request = std::make_shared<const RunRequest>(RunRequest{localRunning, initialize});
    // The request and the local state are set before the first co_await, so isRunning() already
    // gives the new answer while the core is still switching.
    runRequest_ = request;
    setLocalRunning(localRunning);
    // Clearing the flag makes a later initStatus cancel itself instead of starting a second time.
    if (initialize) tell(ports_.setInitStatusPending, false);
    if (localRunning) {
        auto starting = start(request);
        co_await starting;
    } else {
        auto stopping = stop(request);
        co_await stopping;
    }
}

QCoro::Task<void> SetupAction::resumeRunning() {
    auto request = std::make_shared<const RunRequest>(RunRequest{true, true});
    runRequest_ = request;
    setLocalRunning(true);
    tell(ports_.setInitStatusPending, false);
    auto starting = start(request);
    co_await starting;
}

QCoro::Task<void> SetupAction::initStatus() {
    if (!readOr<bool>(ports_.initStatusPending)) {
        commonPrint().log(QStringLiteral("init status cancel"));
        co_return;
    }
    commonPrint().log(QStringLiteral("init status"));
    // A clock that already runs counts like autoRun. Only when both are off is the configuration
    // pushed without starting the listener.
    if (!isRunning() && !readOr<AppSettingProps>(ports_.appSetting).autoRun) {
        auto applying = applyProfile(true);
        co_await applying;
        co_return;
    }
    auto starting = setRunning(true, true);
    co_await starting;
}

// An initialising start brings the listener up from within the forced push; a plain one starts the
// listener first and applies the profile after the debounce. On either path a failure or refusal
// switches the proxy off, but only while this request is current.
QCoro::Task<void> SetupAction::start(RunRequestPtr request) {
    if (request->initialize) {
        // The listener starts together with the forced push.
        auto refused = std::make_shared<bool>(false);
        // PreloadInvoke returns nothing, so a refusal comes back through the shared flag. The
        // captures live in the function object, not in the coroutine's frame, so that object must
        // outlive the task it returns.
        PreloadInvoke preload = [this, request, refused]() -> QCoro::Task<void> {
            auto starting = setCoreRunningFor(request);
            if (!co_await starting) *refused = true;
        };
        // C++ forbids co_await inside a catch block, so the exception is carried out of it before
        // the stop is awaited.
        std::exception_ptr failure;
        try {
            auto applying = applyProfile(true, false, std::move(preload));
            co_await applying;
        } catch (...) {
            failure = std::current_exception();
        }
        // After a newer request the state belongs to that one. Switching off here would undo, for
        // instance, a second start the user made while this one was waiting.
        if (!isCurrent(request)) co_return;
        if (failure) {
            // The setup failed before its push: say why, then switch off.
            reportStartFailure(failure);
            // This makes a new request of its own, which stops the clock and supersedes the failed
            // start.
            auto stopping = setRunning(false);
            co_await stopping;
        } else if (*refused) {
            reportListenerRefused();
            auto stopping = setRunning(false);
            co_await stopping;
        }
        co_return;
    }
    // A core that does not answer (held, hung, gone) fails the start like a
    // refusal: the proxy goes off, so that the desktop's proxy setting never
    // points at a port nobody listens on, and the user hears why.
    bool accepted = false;
    std::exception_ptr failure;
    try {
        auto starting = setCoreRunningFor(request);
        accepted = co_await starting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCurrent(request)) co_return;
    if (failure) {
        reportStartFailure(failure);
        auto stopping = setRunning(false);
        co_await stopping;
        co_return;
    }
    if (!accepted) {
        reportListenerRefused();
        auto stopping = setRunning(false);
        co_await stopping;
        co_return;
    }
    // The forced setup waits for the debounce, and switching off in the meantime cancels it in
    // setLocalRunning.
    applyProfileDebounce(true);
}

QCoro::Task<void> SetupAction::stop(RunRequestPtr request) {
    // The local state is off already; a core that does not answer the stop
    // is logged, and the rest of the stop still runs.
    try {
        auto stopping = setCoreRunningFor(request);
        co_await stopping;
    } catch (...) {
        commonPrint().log(QStringLiteral("stop ===> ") + errorText(std::current_exception()),
                          LogLevel::warning);
    }
    // If the proxy was switched on again while the core was stopping, the traffic figures already
    // belong to the new run and must not be cleared.
    if (!isCurrent(request)) co_return;
    resetCoreTraffic();
    tell(ports_.clearTraffic);
    tell(ports_.requestIpCheck);
}

// False has one meaning here: the core refused a start that was still wanted. Skipped steps answer
// true, so start() does not report them as a refusal.
QCoro::Task<bool> SetupAction::setCoreRunningFor(RunRequestPtr request) {
    auto queued = runningScheduler_.submit<bool>([this, request]() -> QCoro::Task<bool> {
        // Checked inside the job, because a newer request may have arrived while this one waited
        // in the queue.
        if (!isCurrent(request)) co_return true;
        // While suspended, a start leaves the listener alone but counts as accepted, so the proxy
        // stays switched on locally. A stop still goes to the core.
        if (request->localRunning && readOr<bool>(ports_.suspended)) co_return true;
        auto switching = setCoreRunning(request->localRunning);
        const bool answer = co_await switching;
        // A start passes on the core's answer; a stop answers true even when the core says false.
        co_return answer || !request->localRunning;
    });
    const bool accepted = co_await queued;
    co_return accepted;
}

QCoro::Task<bool> SetupAction::setCoreRunning(bool on) {
    if (on) {
        auto starting = core_.startListener();
        co_return co_await starting;
    }
    auto stopping = core_.stopListener();
    co_return co_await stopping;
}

void SetupAction::resetCoreTraffic() { core_.resetTraffic(); }

void SetupAction::reportStartFailure(const std::exception_ptr& failure) {
    const QString reason = errorText(failure);
    commonPrint().log(QStringLiteral("start ===> ") + reason, LogLevel::warning);
    tell(ports_.notify, reason);
}

void SetupAction::reportListenerRefused() {
    const std::int64_t port = readOr<PatchTandrelConfig>(ports_.coreOptions).mixedPort;
    commonPrint().log(QStringLiteral("the core could not listen on port %1; the proxy is off").arg(port),
                      LogLevel::warning);
    tell(ports_.notify, AppLocalizations().listenRefused(QString::number(port)));
}

void SetupAction::setLocalRunning(bool on) {
    // The timer is stopped on both paths, so switching on twice begins one fresh interval.
    runTimeTimer_.stop();
    if (on) {
        // An existing start time is kept: switching on again after 40 seconds continues at 40
        // seconds, not at zero. It has to be set before the refresh, which computes the run time
        // from it.
        if (!startTime_) startTime_ = QDateTime::currentDateTime();
        // The first tick comes only after a full interval, so the figures are refreshed at once.
        refreshRunningState();
        runTimeTimer_.start();
        return;
    }
    startTime_.reset();
    // A setup that start() scheduled must not push after the proxy has gone off. A pending
    // updateConfig is left to run.
    if (ServiceSlot<Debouncer>::get()) debouncer().cancel(FunctionTag::applyProfile);
    updateRunTime();
}

void SetupAction::refreshRunningState() {
    updateRunTime();
    tell(ports_.refreshTraffic);
}

void SetupAction::updateRunTime() {
    if (!startTime_) {
        tell(ports_.setRunTime, std::nullopt);
        return;
    }
    tell(ports_.setRunTime, QDateTime::currentMSecsSinceEpoch() - startTime_->toMSecsSinceEpoch());
}

// Asks the helper only while the state is none. An error leaves the state at unauthorized, so the
// setup goes on with TUN off and later calls do not prompt again.
QCoro::Task<bool> SetupAction::requestAdmin(bool tunEnable) {
    if (!tunEnable || readOr<TunAuthorizationState>(ports_.tunAuthorization) != TunAuthorizationState::none) {
        co_return true;
    }
    // Set first, so that an overlapping caller goes on with TUN off instead
    // of asking again.
    tell(ports_.setTunAuthorization, TunAuthorizationState::unauthorized);
    AuthorizeCode code = AuthorizeCode::error;
    if (ports_.authorizeCore) {
        auto authorizing = ports_.authorizeCore();
        code = co_await authorizing;
    }
    // The code none means the helper was ready already, so the setup can go on with TUN. The code
    // success means it was made ready just now, which needs a core restart and therefore answers
    // false.
    switch (code) {
        case AuthorizeCode::none:
            tell(ports_.setTunAuthorization, TunAuthorizationState::authorized);
            co_return true;
        case AuthorizeCode::success:
            tell(ports_.setTunAuthorization, TunAuthorizationState::authorized);
            co_return false;
        case AuthorizeCode::error:
            break;
    }
    co_return true;
}

bool SetupAction::effectiveTunEnable(bool tunEnable) const {
    return tunEnable &&
           readOr<TunAuthorizationState>(ports_.tunAuthorization) == TunAuthorizationState::authorized;
}

QCoro::Task<void> SetupAction::restartCoreAfterAuthorization() {
    // setCoreAction must have been called before the first authorisation that can end in a
    // restart.
    if (!coreAction_) throw std::logic_error("no core action to restart the core");
    std::exception_ptr failure;
    try {
        Future<Unit> restarting = coreAction_->restartCore();
        co_await restarting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Back to none, so that the next setup with TUN asks again. The rethrow leaves the
        // reporting to the caller.
        tell(ports_.setTunAuthorization, TunAuthorizationState::none);
        std::rethrow_exception(failure);
    }
}

}  // namespace brisel
