#include "app/store/state_container.h"

namespace brisel {

StateContainer::StateContainer(const AppState& seed, const Config& settings, db::Database& database)
    : seed_(seed), settings_(settings), database_(database) {}

StateContainer::~StateContainer() = default;

Config StateContainer::config() const { return settings_; }

void StateContainer::updateAppSetting(const std::function<AppSettingProps(const AppSettingProps&)>& update) {
    settings_.appSettingProps = update(settings_.appSettingProps);
}

bool StateContainer::init() const { return seed_.init; }

void StateContainer::setInit(bool value) { seed_.init = value; }

void StateContainer::addLog(Log log) { seed_.logs.add(std::move(log)); }

const FixedList<Log>& StateContainer::logs() const { return seed_.logs; }

}  // namespace brisel
