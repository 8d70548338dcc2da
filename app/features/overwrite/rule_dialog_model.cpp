/*
 * Holds the form for one rule and turns it into a Rule. A start call loads the fields and clears
 * the last result and errors, the setters change single fields and signal only real changes, and
 * submit() stores either a result or the errors. The action is kept as an index into offered_,
 * which is filled at construction and not changed afterwards, so the index stays valid.
 */
#include "app/features/overwrite/rule_dialog_model.h"

#include "app/common/snowflake.h"
#include "app/enum/enum.h"
#include "app/features/overwrite/rule_list_model.h"
#include "app/features/overwrite/rule_rows.h"

#include <algorithm>

namespace brisel::overwrite {

RuleDialogModel::RuleDialogModel(QObject* parent) : QObject(parent), offered_(addedRuleActions()) {
    startNew();
}

void RuleDialogModel::startNew() { start(std::nullopt); }

void RuleDialogModel::startEdit(RuleListModel* list, int row) {
    // A null list or a row out of range opens the form for a new rule, so submit() then gives a
    // fresh id instead of an existing one.
    if (!list || row < 0 || static_cast<std::size_t>(row) >= list->rules().size()) {
        startNew();
        return;
    }
    start(list->rules()[static_cast<std::size_t>(row)]);
}

void RuleDialogModel::start(const std::optional<Rule>& rule) {
    // Besides marking the form as editing, this keeps the id and order that submit() carries over.
    original_ = rule;
    result_.reset();
    contentError_.clear();
    targetError_.clear();
    if (!rule) {
        actionIndex_ = 0;
        content_.clear();
        // targets() appends MATCH after the base names, so there is a front() even if those were
        // empty.
        target_ = targets().front();
        noResolve_ = false;
        src_ = false;
    } else {
        const auto at = std::find(offered_.begin(), offered_.end(), rule->ruleAction);
        // A stored rule of a kind this dialog does not offer shows the first.
        actionIndex_ = at == offered_.end() ? 0 : static_cast<int>(at - offered_.begin());
        content_ = QString::fromStdString(rule->content.value_or(std::string()));
        target_ = QString::fromStdString(rule->ruleTarget.value_or(std::string()));
        noResolve_ = rule->noResolve;
        src_ = rule->src;
    }
    emit changed();
    emit errorsChanged();
}

QStringList RuleDialogModel::actions() const {
    QStringList out;
    for (RuleAction action : offered_) out.append(QString::fromLatin1(ruleActionValue(action)));
    return out;
}

void RuleDialogModel::setActionIndex(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= offered_.size() || index == actionIndex_) return;
    actionIndex_ = index;
    emit changed();
}

QString RuleDialogModel::actionText() const {
    return QString::fromLatin1(ruleActionValue(offered_[static_cast<std::size_t>(actionIndex_)]));
}

void RuleDialogModel::setContent(const QString& text) {
    // The field stops at 1024 characters.
    const QString limited = text.left(1024);
    if (limited == content_) return;
    content_ = limited;
    emit changed();
}

void RuleDialogModel::setTarget(const QString& text) {
    // Equal text ends here, which stops a two-way binding from sending the same change back and
    // forth.
    if (text == target_) return;
    target_ = text;
    emit changed();
}

QStringList RuleDialogModel::targets() const {
    QStringList out;
    for (const std::string& name : ruleTargetBaseTargets()) out.append(QString::fromStdString(name));
    out.append(QStringLiteral("MATCH"));
    return out;
}

void RuleDialogModel::setNoResolve(bool on) {
    if (on == noResolve_) return;
    noResolve_ = on;
    emit changed();
}

void RuleDialogModel::setSrc(bool on) {
    if (on == src_) return;
    src_ = on;
    emit changed();
}

bool RuleDialogModel::hasParams() const {
    return ruleActionHasParams(offered_[static_cast<std::size_t>(actionIndex_)]);
}

bool RuleDialogModel::submit() {
    const DialogFieldErrors errors = checkDialogFields(content_.toStdString(), target_.toStdString());
    // A field that passes gets an empty string, which removes its message from an earlier attempt.
    contentError_ = errors.content.value_or(QString());
    targetError_ = errors.target.value_or(QString());
    emit errorsChanged();
    if (!errors.ok()) {
        // Drops the result of an earlier submit, so RuleListModel::putFromDialog() cannot store it
        // after a failed check.
        result_.reset();
        return false;
    }
    Rule rule;
    // Ids are drawn after the checks, so a refused form uses none up.
    rule.id = original_ ? original_->id : snowflake().id();
    rule.ruleAction = offered_[static_cast<std::size_t>(actionIndex_)];
    rule.content = content_.toStdString();
    rule.ruleTarget = target_.toStdString();
    rule.noResolve = noResolve_;
    rule.src = src_;
    // A new rule has no order key yet.
    rule.order = original_ ? original_->order : std::nullopt;
    result_ = std::move(rule);
    return true;
}

}  // namespace brisel::overwrite
