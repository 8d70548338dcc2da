/*
 * Shows the rules of one source as rows with status, selection and position, and passes edits back
 * to that source. attach() gathers the application's cells and bind() connects them; a change in a
 * cell leads to refresh(), which copies the stored list into rules_, and show() turns that copy
 * into rows. Selection and deletion go through the cells, not the rows. move() alone reorders the
 * copy, so the next refresh() undoes it unless commitMove() has stored the order.
 */
#include "app/features/overwrite/rule_list_model.h"

#include "app/common/async/future.h"
#include "app/common/utils.h"
#include "app/features/overwrite/editor_session.h"
#include "app/features/overwrite/rule_dialog_model.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/derived_state.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"

#include <QPointer>

#include <algorithm>

namespace brisel::overwrite {

int rowPosition(std::size_t index, std::size_t count) {
    // With three rows the results are 0, 1 and 2; a lone row gets 3 because it is first and last
    // at once.
    if (count <= 1) return 3;
    if (index == 0) return 0;
    if (index + 1 == count) return 2;
    return 1;
}

Ask clientAsk() {
    // The lambda captures nothing and takes the message by value, so the coroutine owns all it
    // needs while it is suspended.
    return [](QString message) -> QCoro::Task<DialogAnswer> {
        co_return co_await GlobalState::instance().showMessage(std::move(message));
    };
}

Tell clientTell() {
    return [](QString message) -> QCoro::Task<void> {
        MessageOptions options;
        // The message must be confirmed; the answer carries no choice and is dropped.
        options.cancelable = false;
        co_await GlobalState::instance().showMessage(std::move(message), options);
    };
}

std::string selectionKey() { return utils().id().toStdString(); }

RuleListModel::RuleListModel(QObject* parent)
    : RecordListModel<RuleRow, std::string>([](const RuleRow& row) { return row.ruleId; }, parent) {}

RuleListModel::~RuleListModel() {
    // QObject's own destructor would disconnect only after rules_ and sources_ are gone; doing it
    // here keeps a late signal from reaching refresh() in between.
    for (const auto& c : connections_) disconnect(c);
}

RuleListModel::Sources RuleListModel::clientSources(StateContainer& container, Kind kind,
                                                    std::int64_t profileId) {
    Sources sources;
    DatabaseCells& cells = container.databaseCells();
    switch (kind) {
        case Global:
            sources.rules = cells.globalRules();
            break;
        case ProfileAdded:
            sources.rules = cells.profileAddedRules().watch(profileId);
            break;
        case ProfileCustom: {
            sources.rules = cells.profileCustomRules().watch(profileId);
            auto date = container.setupState().customOverwriteDate.watch(profileId);
            sources.dateCell = date;
            // The lambda holds the cell itself and reads it at each call, so show() gets the
            // current lists and not those from the time of binding.
            sources.date = [date] { return date->value(); };
            break;
        }
    }
    sources.selection = container.transient().items.watch(selectionKey());
    sources.ask = clientAsk();
    sources.container = &container;
    return sources;
}

void RuleListModel::bind(Kind kind, std::int64_t profileId, Sources sources) {
    // Old cells can outlive this binding, so their connections go before sources_ is replaced;
    // otherwise binding twice would refresh twice per change.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    kind_ = kind;
    profileId_ = profileId;
    sources_ = std::move(sources);
    bound_ = true;
    if (!sources_.ask) sources_.ask = clientAsk();
    if (sources_.rules) {
        connections_.push_back(
            connect(sources_.rules.get(), &CellBase::changed, this, [this] { refresh(); }));
    }
    if (sources_.selection) {
        connections_.push_back(connect(sources_.selection.get(), &CellBase::changed, this, [this] {
            // Selection is part of each row, so the rows are made again before listeners hear of
            // the change.
            refresh();
            emit selectionChanged();
        }));
    }
    if (sources_.dateCell) {
        connections_.push_back(
            connect(sources_.dateCell.get(), &CellBase::changed, this, [this] { refresh(); }));
    }
    // Done before the signals, so their handlers already see the rows of the new source.
    refresh();
    emit sourceChanged();
    emit selectionChanged();
}

void RuleListModel::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    emit sourceChanged();
    attach();
}

void RuleListModel::setProfileId(const QString& id) {
    // Text that is not a number gives 0, which attach() reads as "no profile given".
    const std::int64_t parsed = id.toLongLong();
    if (parsed == profileId_) return;
    profileId_ = parsed;
    emit sourceChanged();
    attach();
}

void RuleListModel::componentComplete() {
    complete_ = true;
    attach();
}

void RuleListModel::attach() {
    // While QML is still setting properties, setKind() and setProfileId() only store their values;
    // componentComplete() then binds once with all of them in place.
    if (!complete_) return;
    if (!GlobalState::instance().hasContainer()) return;
    StateContainer& container = GlobalState::instance().container();
    // No profile given: the current one.
    const std::int64_t id =
        profileId_ != 0 ? profileId_ : container.settings().currentProfileId.value().value_or(0);
    bind(kind_, id, clientSources(container, kind_, id));
}

std::vector<std::int64_t> RuleListModel::selection() const {
    std::vector<std::int64_t> ids;
    if (!sources_.selection) return ids;
    for (const Json& id : sources_.selection->value()) {
        // Entries that are not integers cannot be rule ids and are passed over.
        if (id.is_number_integer()) ids.push_back(id.get<std::int64_t>());
    }
    return ids;
}

void RuleListModel::setSelection(const std::vector<std::int64_t>& ids) {
    if (!sources_.selection) return;
    OrderedSet<Json> next;
    for (std::int64_t id : ids) next.insert(Json(id));
    // The rows are not redrawn here; that follows from the cell's changed signal, which bind()
    // connects to refresh().
    sources_.selection->set(std::move(next));
}

void RuleListModel::refresh() {
    rules_ = sources_.rules ? sources_.rules->list() : std::vector<Rule>{};
    show();
}

void RuleListModel::show() {
    const std::vector<std::int64_t> selected = selection();
    std::optional<CustomOverwriteDate> date;
    if (kind_ == ProfileCustom && sources_.date) date = sources_.date();
    InvalidCheck check;
    if (date) {
        // Captures the local `date` by reference, so the check must not be kept beyond this call.
        // For the other kinds it stays empty.
        check = [&date](const Rule& rule) {
            return customRuleIsInvalid(rule, date->ruleTargets, date->subRules);
        };
    }
    std::vector<RuleRow> rows;
    rows.reserve(rules_.size());
    for (std::size_t i = 0; i < rules_.size(); ++i) {
        const Rule& rule = rules_[i];
        const RuleStatus status = ruleStatusOf(rule, matchAllowed(), check);
        RuleRow row;
        row.ruleId = std::to_string(rule.id);
        row.action = std::string(enumName(rule.ruleAction));
        row.content = ruleRowContent(rule);
        row.target = ruleRowTarget(rule);
        row.status = std::string(ruleStatusName(status));
        row.invalid = status == RuleStatus::invalid;
        row.invalidMessage = row.invalid ? invalidRuleMessage(rule).toStdString() : std::string();
        // Matched by id, so a selected rule stays marked when its place in the list changes.
        row.selected = std::find(selected.begin(), selected.end(), rule.id) != selected.end();
        row.position = rowPosition(i, rules_.size());
        row.rawValue = rule.rawValue();
        rows.push_back(std::move(row));
    }
    apply(rows);
}

void RuleListModel::toggle(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rules_.size()) return;
    // The row number refers to the order on show, which may be a drag preview; the id read from it
    // holds in any order.
    setSelection(toggled(selection(), rules_[static_cast<std::size_t>(row)].id));
}

void RuleListModel::selectAll() {
    std::vector<std::int64_t> listed;
    for (const Rule& rule : rules_) listed.push_back(rule.id);
    setSelection(selectAllOf(selection(), listed));
}

void RuleListModel::clearSelection() { setSelection({}); }

bool RuleListModel::back() {
    // False tells the caller that there was nothing to clear, so it can handle the step back
    // itself.
    if (selection().empty()) return false;
    clearSelection();
    return true;
}

bool RuleListModel::move(int from, int to) {
    const int n = static_cast<int>(rules_.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return false;
    // A drag's step is shown only: the stored list stays until the drop.
    Rule moving = rules_[static_cast<std::size_t>(from)];
    rules_.erase(rules_.begin() + from);
    // `to` is the index after removal: moving 0 to 2 in A B C D leaves B C D, and inserting at 2
    // gives B C A D.
    rules_.insert(rules_.begin() + to, std::move(moving));
    show();
    return true;
}

void RuleListModel::commitMove(int from, int to) {
    // Checked against the stored list, since order() works on that and not on the preview in
    // rules_. Without a source n is 0, so the test below refuses every index and the pointer is
    // not used.
    const auto n = sources_.rules ? sources_.rules->list().size() : 0;
    if (from < 0 || to < 0 || static_cast<std::size_t>(from) >= n || static_cast<std::size_t>(to) >= n ||
        from == to) {
        // A refused drop still refreshes, which puts the rows back in their stored order.
        refresh();
        return;
    }
    sources_.rules->order(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    refresh();
}

// Starts the coroutine for callers that cannot await it; the outcome is not reported.
void RuleListModel::requestDelete() { futureOf(deleteSelected()); }

QCoro::Task<bool> RuleListModel::deleteSelected() {
    const std::vector<std::int64_t> ids = selection();
    if (ids.empty() || !sources_.rules) co_return false;
    // The list may be destroyed while the question is open, so it has to be tested before any
    // member is used again.
    QPointer<RuleListModel> self(this);
    const QString message =
        AppLocalizations::format(QStringLiteral("deleteMultipTip"),
                                 l10n::MessageArgument(AppLocalizations::lookup(QStringLiteral("rule"))));
    const DialogAnswer answer = co_await sources_.ask(message);
    // Only an explicit yes deletes; any other answer leaves rules and selection as they were.
    if (!self || answer != DialogAnswer(true)) co_return false;
    // Read again because the selection can change while the question is open: with three rules
    // selected at first and one deselected since, two are deleted.
    const std::vector<std::int64_t> now = selection();
    sources_.rules->delAll(std::set<std::int64_t>(now.begin(), now.end()));
    clearSelection();
    co_return true;
}

PendingWrite RuleListModel::put(Rule rule) {
    if (!sources_.rules) return PendingWrite::done();
    return sources_.rules->put(std::move(rule));
}

void RuleListModel::putFromDialog(RuleDialogModel* dialog) {
    if (!dialog || !dialog->result()) return;
    // Stores a copy, so the dialog keeps its result; an edited rule arrives with its original id.
    put(*dialog->result());
}

EditorSession* RuleListModel::openEditor(int row) {
    if (kind_ != ProfileCustom || !sources_.rules) return nullptr;
    // A row outside the list, such as -1, opens the editor on this initial rule instead of an
    // existing one.
    Rule rule = Rule::init();
    if (row >= 0 && static_cast<std::size_t>(row) < rules_.size())
        rule = rules_[static_cast<std::size_t>(row)];
    EditorSession::Sources sources;
    sources.profileId = profileId_;
    sources.customRules = sources_.rules;
    sources.ask = sources_.ask;
    sources.tell = clientTell();
    // Static because the session receives a pointer to it, which has to stay valid after this call
    // returns.
    static const EditorScope root;
    sources.parentScope = &root;
    // Without a container the session gets no date or config cell, so RuleChoiceModel can offer
    // just the base targets and the rule types.
    if (sources_.container) {
        sources.parentScope = &sources_.container->editorScope();
        sources.date = sources_.container->setupState().customOverwriteDate.watch(profileId_);
        sources.config = sources_.container->setupState().tandrelConfig.watch(profileId_);
    }
    // Owned by the list, so the views' garbage collector never takes it from
    // an open sheet; the sheet releases it when it closes.
    return new EditorSession(std::move(sources), std::move(rule), this);
}

QString RuleListModel::invalidMessage(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rules_.size()) return {};
    return invalidRuleMessage(rules_[static_cast<std::size_t>(row)]);
}

}  // namespace brisel::overwrite
