/*
 * Setters hand a small change to edit(), which updates the one scoped rule cell; the cell's change
 * signal then announces both the rule and the validity of its target. Getters read the cell afresh
 * on each call, so no second copy of the form's values can fall out of step. origin_ is kept
 * beside the cell for dirty() and for deletion. Saving and deleting are coroutines, because they
 * may have to wait for a message or a confirmation before they go on.
 */
#include "app/features/overwrite/editor_session.h"

#include "app/common/async/future.h"
#include "app/common/snowflake.h"
#include "app/enum/enum.h"
#include "app/features/overwrite/rule_rows.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/derived_state.h"

namespace brisel::overwrite {

namespace {

QString qs(const std::optional<std::string>& value) {
    return QString::fromStdString(value.value_or(std::string()));
}

}  // namespace

// The base is built first and reads sources.ask, so sources may be moved only afterwards. For the
// same reason origin_ copies the rule before the body moves it into the scope.
EditorSession::EditorSession(Sources sources, Rule rule, QObject* parent)
    : SheetSession(sources.ask ? sources.ask : clientAsk(), parent),
      sources_(std::move(sources)),
      origin_(rule) {
    static const EditorScope root;
    scope_ = EditorScope::forRule(sources_.parentScope ? *sources_.parentScope : root, std::move(rule));
    if (!sources_.ask) sources_.ask = clientAsk();
    if (!sources_.tell) sources_.tell = clientTell();
    connect(&ruleCell(), &CellBase::changed, this, [this] {
        emit ruleChanged();
        emit validityChanged();
    });
    // Validity depends on the profile's known targets as well as on the rule, so a change in those
    // lists must announce it even when nothing was edited.
    if (sources_.date) {
        connect(sources_.date.get(), &CellBase::changed, this, &EditorSession::validityChanged);
    }
}

EditorSession::~EditorSession() = default;

QString EditorSession::action() const { return QString::fromLatin1(enumName(rule().ruleAction)); }
QString EditorSession::content() const { return qs(rule().content); }
QString EditorSession::ruleTarget() const { return qs(rule().ruleTarget); }
QString EditorSession::ruleProvider() const { return qs(rule().ruleProvider); }
QString EditorSession::subRule() const { return qs(rule().subRule); }
bool EditorSession::hasParams() const { return ruleActionHasParams(rule().ruleAction); }

// A SUB_RULE shows both its content and the sub-rule row, while a RULE_SET shows the provider row
// in place of content.
bool EditorSession::showsContent() const {
    const RuleAction action = rule().ruleAction;
    return action != RuleAction::MATCH && action != RuleAction::RULE_SET;
}

bool EditorSession::showsRuleSet() const { return rule().ruleAction == RuleAction::RULE_SET; }
bool EditorSession::showsSubRule() const { return rule().ruleAction == RuleAction::SUB_RULE; }

// Without a date cell just the base targets are known, so a target is checked against those names
// alone.
bool EditorSession::targetValid() const {
    CustomOverwriteDate date;
    if (sources_.date) {
        date = sources_.date->value();
    } else {
        for (const std::string& name : ruleTargetBaseTargets()) date.ruleTargets.insert(name);
    }
    return targetIsValid(date, rule().ruleTarget);
}

QString EditorSession::invalidTargetMessage() const {
    return AppLocalizations::format(QStringLiteral("invalidPolicy"), l10n::MessageArgument(ruleTarget()));
}

bool EditorSession::dirty() const { return !(rule() == origin_); }

void EditorSession::edit(const std::function<void(Rule&)>& change) {
    ruleCell().update([&change](Rule rule) {
        change(rule);
        return rule;
    });
}

// An unknown name leaves the rule as it was. A known one changes the action alone: content typed
// earlier stays in the rule when RULE_SET hides its row, and shows again after switching back.
void EditorSession::setAction(const QString& name) {
    const auto action = enumFromName<RuleAction>(name.toStdString());
    if (!action) return;
    edit([&](Rule& rule) { rule.ruleAction = *action; });
}

void EditorSession::setContent(const QString& text) {
    // The limit counts UTF-16 units, not stored bytes: 1024 letters "é" pass uncut and become 2048
    // bytes of UTF-8.
    edit([&](Rule& rule) { rule.content = text.left(1024).toStdString(); });
}

void EditorSession::setRuleTarget(const QString& name) {
    edit([&](Rule& rule) { rule.ruleTarget = name.toStdString(); });
}

void EditorSession::setRuleProvider(const QString& name) {
    edit([&](Rule& rule) { rule.ruleProvider = name.toStdString(); });
}

void EditorSession::setSubRule(const QString& name) {
    edit([&](Rule& rule) { rule.subRule = name.toStdString(); });
}

void EditorSession::setNoResolve(bool on) {
    edit([&](Rule& rule) { rule.noResolve = on; });
}

void EditorSession::setSrc(bool on) {
    edit([&](Rule& rule) { rule.src = on; });
}

QCoro::Task<bool> EditorSession::storeItem() {
    Rule rule = this->rule();
    if (const auto error = customRuleSaveError(rule)) {
        co_await sources_.tell(*error);
        co_return false;
    }
    // -1 marks a rule never stored. The fresh id goes on this local copy, not on the scoped rule.
    if (rule.id == -1) {
        rule.id = snowflake().id();
    }
    if (sources_.customRules) {
        sources_.customRules->put(std::move(rule));
    }
    co_return true;
}

QCoro::Task<bool> EditorSession::deleteRule() {
    const Rule current = rule();
    if (current.id == -1 || !sources_.customRules) co_return false;
    // The session can be destroyed while the question is open, so it is watched here and tested
    // before any member is touched again.
    QPointer<EditorSession> self(this);
    const QString message = AppLocalizations::format(
        QStringLiteral("deleteTip"), l10n::MessageArgument(AppLocalizations::lookup(QStringLiteral("rule"))));
    const DialogAnswer answer = co_await sources_.ask(message);
    if (!self || answer != DialogAnswer(true)) co_return false;
    self->sources_.customRules->delAll({origin_.id});
    self->finish();
    co_return true;
}

void EditorSession::requestDelete() { futureOf(deleteRule()); }

void EditorSession::showInvalidTarget() { futureOf(sources_.ask(invalidTargetMessage())); }

}  // namespace brisel::overwrite
