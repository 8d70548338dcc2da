/*
 * Installs and removes the helper's Windows service and answers the control codes sent to it.
 * Installing checks the program, removes an existing service, waits until it is gone, prepares the
 * installation and only then creates and starts the new service; the uninstall command shares that
 * removal. Progress is found by polling: each loop queries, compares the time since its begin with
 * timing.limit and sleeps for timing.interval. The kind of a failed call decides whether it is a
 * real error or means that the wanted state is already reached.
 */
#include "helper/service_control.h"

namespace brisel::helper {

// An empty result marks an unknown code. validState relies on this, so the loops below fail on any
// state that has no word here.
std::string_view serviceStateWord(int code) {
    switch (code) {
        case 1:
            return "Stopped";
        case 2:
            return "StartPending";
        case 3:
            return "StopPending";
        case 4:
            return "Running";
        case 5:
            return "ContinuePending";
        case 6:
            return "PausePending";
        case 7:
            return "Paused";
        default:
            return {};
    }
}

namespace {

Error withStep(const ScmError& failure, std::string step) { return failure.error.context(std::move(step)); }

Error unknownState(int code) { return Error("service reported an unknown state " + std::to_string(code)); }

bool validState(int code) { return !serviceStateWord(code).empty(); }

}  // namespace

Status installService(ServiceControl& control, PollTiming timing) {
    // The program is checked before anything changes: a refused one leaves
    // an earlier installation as it was.
    Result<std::filesystem::path> self = control.executablePath();
    if (!self) return self.takeError().context("resolve helper executable path");
    if (Status safe = control.checkProgramFiles(*self); !safe) return safe;
    auto manager = control.openManager(access::managerConnect | access::managerCreateService);
    if (!manager.ok()) return withStep(manager.error(), "open Windows service manager");
    // Removal has to finish before createService, because Windows refuses a second service of the
    // same name, even while the first is only marked for deletion. On a first installation this
    // succeeds at once.
    if (Status removed = uninstallService(control, *manager.value(), timing); !removed) return removed;
    // Done before the new service starts. From here on a failure leaves the earlier service
    // already removed.
    if (Status prepared = control.prepareInstallation(); !prepared)
        return prepared.takeError().context("create helper installation secret");
    auto service = manager.value()->createService(*self);
    if (!service.ok()) return withStep(service.error(), "create helper service");
    ServiceHandle& handle = *service.value();
    if (auto started = handle.start(); !started.ok() && started.kind() != ScmErrorKind::serviceAlreadyRunning)
        return withStep(started.error(), "start helper service");

    // A successful start call only means that the start was accepted, so the state is polled until
    // the service really runs.
    const auto begin = control.now();
    for (;;) {
        auto state = handle.queryState();
        if (!state.ok()) return withStep(state.error(), "query helper service after starting");
        if (!validState(state.value()))
            return unknownState(state.value()).context("query helper service after starting");
        if (state.value() == static_cast<int>(ServiceState::running)) return success();
        // A stopped service won't come up by waiting, so this fails at once and doesn't use up the
        // limit.
        if (state.value() == static_cast<int>(ServiceState::stopped))
            return Error("helper service stopped during startup");
        // The limit is tested after the query, so even a limit of zero allows one look. With a
        // limit of 3 s, an interval of 1 s and instant calls, the state is queried at 0, 1, 2 and
        // 3 s before this fails.
        if (control.now() - begin >= timing.limit)
            return Error("timed out waiting for helper service to run from " +
                         std::string(serviceStateWord(state.value())));
        control.sleep(timing.interval);
    }
}

// Success means that the service is gone, not just that its deletion was requested. A service that
// never existed counts as success too, so the call can be repeated.
Status uninstallService(ServiceControl& control, ServiceManager& manager, PollTiming timing) {
    {
        // The handle lives only in this block. Windows keeps a deleted service until its last
        // handle is closed, so waiting for the deletion while holding it would run into the limit.
        auto service = manager.openService(access::remove | access::stop | access::queryStatus);
        if (!service.ok()) {
            if (service.kind() == ScmErrorKind::serviceDoesNotExist) return success();
            if (service.kind() == ScmErrorKind::serviceMarkedForDelete)
                return waitForServiceDeletion(control, manager, timing);
            return withStep(service.error(), "open existing helper service");
        }
        ServiceHandle& handle = *service.value();

        const auto begin = control.now();
        for (;;) {
            auto state = handle.queryState();
            if (!state.ok()) return withStep(state.error(), "query helper service before stopping");
            if (!validState(state.value()))
                return unknownState(state.value()).context("query helper service before stopping");
            const int code = state.value();
            if (code == static_cast<int>(ServiceState::stopped)) break;
            // The stop request is repeated each round until the service reports that it is
            // stopping. One that cannot accept it yet, for example while still starting, is asked
            // again after the interval.
            if (code != static_cast<int>(ServiceState::stopPending)) {
                auto stopped = handle.controlStop();
                if (stopped.ok()) {
                    if (!validState(stopped.value()))
                        return unknownState(stopped.value()).context("stop helper service");
                } else if (stopped.kind() == ScmErrorKind::serviceNotActive) {
                    // The service stopped between the query and the request, so deletion can go
                    // ahead.
                    break;
                } else if (stopped.kind() != ScmErrorKind::serviceCannotAcceptControl) {
                    return withStep(stopped.error(), "stop helper service");
                }
            }
            if (control.now() - begin >= timing.limit)
                return Error("timed out waiting for helper service to stop from " +
                             std::string(serviceStateWord(code)));
            control.sleep(timing.interval);
        }

        // If the service has meanwhile been deleted or marked by somebody else, the wait below
        // settles the outcome just the same.
        auto removed = handle.remove();
        if (!removed.ok() && removed.kind() != ScmErrorKind::serviceDoesNotExist &&
            removed.kind() != ScmErrorKind::serviceMarkedForDelete)
            return withStep(removed.error(), "delete helper service");
    }  // the service handle closes here
    return waitForServiceDeletion(control, manager, timing);
}

// Opening the service serves as the test: a successful open and the marked-for-delete failure both
// mean that it still exists, and only serviceDoesNotExist ends the wait with success.
Status waitForServiceDeletion(ServiceControl& control, ServiceManager& manager, PollTiming timing) {
    const auto begin = control.now();
    for (;;) {
        auto service = manager.openService(access::queryStatus);
        if (!service.ok()) {
            if (service.kind() == ScmErrorKind::serviceDoesNotExist) return success();
            if (service.kind() != ScmErrorKind::serviceMarkedForDelete)
                return withStep(service.error(), "check helper service deletion");
        }
        // Still there (the handle, if any, closes here).
        if (control.now() - begin >= timing.limit)
            return Error("timed out waiting for helper service deletion");
        control.sleep(timing.interval);
    }
}

Status uninstallCommand(ServiceControl& control, PollTiming timing) {
    auto manager = control.openManager(access::managerConnect);
    if (!manager.ok()) return withStep(manager.error(), "open Windows service manager");
    if (Status removed = uninstallService(control, *manager.value(), timing); !removed) return removed;
    // Comes last, so a service that could not be removed keeps its installation data.
    return control.removeInstallation();
}

// The stop callback runs before the answer is returned and gets context unchanged. Interrogate
// needs no action but must still be answered with success; any other code, such as 2 for pause,
// gets 120.
int serviceControlAnswer(unsigned control, void (*stop)(void*), void* context) {
    constexpr unsigned kStop = 1;
    constexpr unsigned kInterrogate = 4;
    constexpr int kNoError = 0;
    constexpr int kCallNotImplemented = 120;
    if (control == kStop) {
        stop(context);
        return kNoError;
    }
    if (control == kInterrogate) return kNoError;
    return kCallNotImplemented;
}

}  // namespace brisel::helper
