/*
 * Joins the global rules with the ids that one profile has switched off, giving a row for each
 * rule. bind() listens to both cells, and a change in either rebuilds the rows through refresh().
 * Switching a row writes to the disabled ids and leaves the rows alone; they follow when that cell
 * reports its change. Binding to the application's cells waits until the QML component is complete
 * and a container exists.
 */
#include "app/features/overwrite/global_rule_switches_model.h"

#include "app/features/overwrite/rule_list_model.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"

#include <algorithm>

namespace brisel::overwrite {

GlobalRuleSwitchesModel::GlobalRuleSwitchesModel(QObject* parent)
    : RecordListModel<RuleSwitchRow, std::string>([](const RuleSwitchRow& row) { return row.ruleId; },
                                                  parent) {}

void GlobalRuleSwitchesModel::bind(std::int64_t profileId, std::shared_ptr<RuleList> globalRules,
                                   std::shared_ptr<ProfileDisabledRuleIds> disabled) {
    // Without this, a model bound a second time would still refresh on changes of the previous
    // profile's cells.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    profileId_ = profileId;
    globalRules_ = std::move(globalRules);
    disabled_ = std::move(disabled);
    connections_.push_back(connect(globalRules_.get(), &CellBase::changed, this, [this] { refresh(); }));
    connections_.push_back(connect(disabled_.get(), &CellBase::changed, this, [this] { refresh(); }));
    refresh();
    emit sourceChanged();
}

void GlobalRuleSwitchesModel::setProfileId(const QString& id) {
    // Text that is no number, such as "abc", parses to 0, which attach() reads as the current
    // profile.
    const std::int64_t parsed = id.toLongLong();
    if (parsed == profileId_ && globalRules_) return;
    profileId_ = parsed;
    attach();
}

void GlobalRuleSwitchesModel::componentComplete() {
    complete_ = true;
    attach();
}

void GlobalRuleSwitchesModel::attach() {
    if (!complete_ || !GlobalState::instance().hasContainer()) {
        emit sourceChanged();
        return;
    }
    StateContainer& container = GlobalState::instance().container();
    // No profile given: the current one.
    const std::int64_t id =
        profileId_ != 0 ? profileId_ : container.settings().currentProfileId.value().value_or(0);
    DatabaseCells& cells = container.databaseCells();
    // bind() stores the resolved id, so profileId() then names the actual profile instead of 0.
    // The current profile is read once here; a later change of it is not followed by this binding.
    bind(id, cells.globalRules(), cells.profileDisabledRuleIds().watch(id));
}

void GlobalRuleSwitchesModel::refresh() {
    // This copy must match the rows one for one, since setEnabled() and toggle() turn a row number
    // into a rule id through it.
    rules_ = globalRules_ ? globalRules_->list() : std::vector<Rule>{};
    const std::vector<std::int64_t> off = disabled_ ? disabled_->list() : std::vector<std::int64_t>{};
    std::vector<RuleSwitchRow> rows;
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        RuleSwitchRow row;
        row.ruleId = std::to_string(rules_[i].id);
        row.rawValue = rules_[i].rawValue();
        // With rules 5, 7, 9 and disabled ids {7}, the rows come out on, off, on.
        row.enabled = std::find(off.begin(), off.end(), rules_[i].id) == off.end();
        row.position = rowPosition(i, rules_.size());
        rows.push_back(std::move(row));
    }
    apply(rows);
}

void GlobalRuleSwitchesModel::setEnabled(int row, bool on) {
    // The sign is tested before the cast; a negative row would otherwise turn into a huge index.
    if (!disabled_ || row < 0 || static_cast<std::size_t>(row) >= rules_.size()) return;
    const std::int64_t id = rules_[static_cast<std::size_t>(row)].id;
    if (on) {
        disabled_->del(id);
    } else {
        disabled_->put(id);
    }
}

void GlobalRuleSwitchesModel::toggle(int row) {
    if (!disabled_ || row < 0 || static_cast<std::size_t>(row) >= rules_.size()) return;
    const std::vector<std::int64_t> off = disabled_->list();
    const bool enabled =
        std::find(off.begin(), off.end(), rules_[static_cast<std::size_t>(row)].id) == off.end();
    setEnabled(row, !enabled);
}

}  // namespace brisel::overwrite
