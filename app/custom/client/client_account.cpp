/*
 * Connects the account flows to the application's state container and to QML.
 * containerAccountPorts() wraps the container's stores and actions in a struct of callbacks, so
 * the flows reach them through these ports. makeClientAccountFlows() builds the flows on those
 * ports, and registerAccountQmlType() then offers the finished object to QML as a singleton. The
 * callbacks hold the container's address, so the container has to outlive the flows and every copy
 * of the ports.
 */
#include "app/custom/client/client_account.h"

#include "app/common/async/future.h"
#include "app/common/crypto/data_protection.h"
#include "app/core/core_controller.h"
#include "app/profile_io/profile_files.h"
#include "app/store/state_container.h"

#include <QQmlEngine>

namespace brisel {

namespace {

// The actions' controller: the container's own where it has one.
CoreController& coreOf(StateContainer& container) {
    // The first hook that is set wins: the action hooks, then the setup hooks, then the shared
    // controller. Using another controller here than the actions do would send delay tests to a
    // different core.
    if (container.actionHooks().core != nullptr) {
        return *container.actionHooks().core;
    }
    if (container.setupRoadHooks().core != nullptr) {
        return *container.setupRoadHooks().core;
    }
    return coreController();
}

}  // namespace

AccountFlowPorts containerAccountPorts(StateContainer& container) {
    // The lambdas capture this plain pointer by value. Capturing the reference parameter's name by
    // copy would try to copy the container itself.
    StateContainer* c = &container;
    AccountFlowPorts p;
    // Like the other reading ports, this looks the value up on each call, so the flows see later
    // changes and not a snapshot from when the ports were made.
    p.profiles = [c] { return c->profiles().value(); };
    p.currentProfile = [c] { return c->currentProfile(); };
    p.groups = [c] { return c->transient().groups.value(); };
    p.isStart = [c] { return c->isStart(); };
    p.delayData = [c] { return c->transient().delayDataSource.value(); };
    p.delayEntry = [c](const std::string& url,
                       const std::string& name) -> std::optional<std::optional<std::int64_t>> {
        const DelayMap& delays = c->transient().delayDataSource.value();
        const auto* inner = delays.find(url);
        const auto* value = inner ? inner->find(name) : nullptr;
        return value ? std::optional(*value) : std::nullopt;
    };
    p.mode = [c] { return c->settings().patchTandrelConfig.value().mode; };
    p.download = [c](Profile profile) {
        // The hook is checked at each download, so a replacement set after the ports were built
        // still takes effect; without one the shared instance is used.
        ProfileFiles& files =
            c->actionHooks().files != nullptr ? *c->actionHooks().files : ProfileFiles::instance();
        return files.update(std::move(profile));
    };
    p.addProfile = [c](const Profile& profile) { c->profilesAction().putProfile(profile); };
    // Unlike addProfile, which goes through the profiles action, this writes directly into the
    // profile store.
    p.storeProfile = [c](const Profile& profile) { c->profiles().put(profile); };
    p.setCurrentProfileId = [c](std::int64_t id) { c->settings().currentProfileId.set(id); };
    p.applyProfileSilently = [c] { return c->setupAction().applyProfile(false, true); };
    p.updateCurrentSelectedMap = [c](const std::string& group, const std::string& proxy) {
        c->profilesAction().updateCurrentSelectedMap(group, proxy);
    };
    p.updateCurrentGroupName = [c](const std::string& group) {
        c->proxiesAction().updateCurrentGroupName(group);
    };
    p.setRunning = [c](bool running) {
        // Through the actions' hook, so a switch the shell wraps is the same
        // switch as the tray's and the hot keys'.
        if (c->actionHooks().setRunning) {
            // The resulting future is not kept, so the port returns without reporting whether the
            // switch succeeded. Callers that need the outcome have to watch the running state.
            futureOf(c->actionHooks().setRunning(running, false));
        } else {
            futureOf(c->setupAction().setRunning(running));
        }
    };
    // The controller is looked up per call, for the same reason as the download hook.
    p.getDelay = [c](std::string url, std::string name) { return coreOf(*c).getDelay(url, name); };
    p.setDelay = [c](const Delay& delay) { c->proxiesAction().setDelay(delay); };
    p.changeProxy = [c](std::string group, std::string proxy) {
        return c->proxiesAction().changeProxy(std::move(group), std::move(proxy));
    };
    p.updateGroupsDebounce = [c] { c->proxiesAction().updateGroupsDebounce(); };
    p.changeMode = [c](Mode mode) { c->setupAction().changeMode(mode); };
    return p;
}

std::unique_ptr<AccountFlows> makeClientAccountFlows(StateContainer& container, AccountServices& account,
                                                     QObject* parent) {
    // Preferences and data protection come from shared instances, whereas the account services are
    // the caller's own.
    return std::make_unique<AccountFlows>(containerAccountPorts(container), account, Preferences::instance(),
                                          dataProtection(), nullptr, parent);
}

// Call this before loading QML that imports Brisel.Account. The uncreatable types let QML know the
// objects it receives from the singleton, and an attempt to create one there fails with the reason
// text. The singleton is the given object itself, not a copy: it must not be null, has to outlive
// the QML engine, and can serve only one engine.
void registerAccountQmlType(AccountFlows* flows) {
    const QString reason = QStringLiteral("made through Account");
    qmlRegisterUncreatableType<Accelerate>("Brisel.Account", 1, 0, "Accelerate", reason);
    qmlRegisterUncreatableType<AutoSelectMode>("Brisel.Account", 1, 0, "AutoSelectMode", reason);
    qmlRegisterUncreatableType<AccountForm>("Brisel.Account", 1, 0, "AccountForm", reason);
    qmlRegisterUncreatableType<Splash>("Brisel.Account", 1, 0, "Splash", reason);
    qmlRegisterUncreatableType<Auth>("Brisel.Account", 1, 0, "Auth", reason);
    qmlRegisterUncreatableType<BindEmail>("Brisel.Account", 1, 0, "BindEmail", reason);
    qmlRegisterUncreatableType<ForgotPassword>("Brisel.Account", 1, 0, "ForgotPassword", reason);
    qmlRegisterUncreatableType<ChangePassword>("Brisel.Account", 1, 0, "ChangePassword", reason);
    qmlRegisterUncreatableType<NodeSelection>("Brisel.Account", 1, 0, "NodeSelection", reason);
    qmlRegisterSingletonInstance<AccountFlows>("Brisel.Account", 1, 0, "Account", flows);
}

}  // namespace brisel
