/*
 * Switches two of the global state's cells for the tests: the loading flag, watched on first use,
 * and the providers list, saved before it is first emptied.
 */
#include "tests/views_proxies/support/proxies_probe.h"

#include "app/store/global_state.h"
#include "app/store/state_container.h"

namespace brisel::test {

ProxiesProbe::ProxiesProbe(QObject* parent) : QObject(parent) {}

std::optional<std::vector<ExternalProvider>>& ProxiesProbe::seeded() {
    static std::optional<std::vector<ExternalProvider>> providers;
    return providers;
}

void ProxiesProbe::setLoading(bool loading) {
    if (!loading_)
        loading_ = GlobalState::instance().container().transient().loading.watch(LoadingTag::proxies);
    if (loading) {
        loading_->start();
    } else {
        loading_->stop();
    }
}

void ProxiesProbe::setProvidersReported(bool reported) {
    auto& providers = GlobalState::instance().container().transient().providers;
    // Saved once, before the first set below, so repeated calls never save an emptied list.
    if (!seeded()) seeded() = providers.value();
    providers.set(reported ? *seeded() : std::vector<ExternalProvider>{});
}

}  // namespace brisel::test
