/*
 * Builds the rows of one choice page from the session's rule and its source cells, and writes a
 * chosen row back to the session. A change of session, page, rule or source leads to rebuild(),
 * which compares the output of build() with the rows on show and either updates them in place or
 * resets the model. choose() does not touch the check marks: they move when the session reports
 * ruleChanged and the rows are built again.
 */
#include "app/features/overwrite/rule_choice_model.h"

#include "app/enum/enum.h"
#include "app/l10n/app_localizations.h"

namespace brisel::overwrite {

namespace {

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Marks the places of the rows from `first` on as one group.
void placeGroup(std::vector<ChoiceRow>& rows, std::size_t first) {
    // `first` must not exceed rows.size(), since the subtraction is unsigned. An empty group gives
    // 0 and the loop does nothing.
    const std::size_t count = rows.size() - first;
    for (std::size_t i = first; i < rows.size(); ++i) {
        const std::size_t at = i - first;
        // 3 is a lone row, 0 the first, 1 a middle one and 2 the last. Under a header at row 0,
        // two choices have first = 1 and count = 2, and get 0 and 2.
        rows[i].position = count == 1 ? 3 : at == 0 ? 0 : at + 1 == count ? 2 : 1;
    }
}

}  // namespace

RuleChoiceModel::RuleChoiceModel(QObject* parent) : QAbstractListModel(parent) {}

void RuleChoiceModel::setSession(EditorSession* session) {
    if (session == session_) return;
    // The old session and its cells may live on, and would go on rebuilding this model if their
    // connections were kept.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    session_ = session;
    // A null session leaves no connections, and the rebuild below then empties the list.
    if (session_) {
        connections_.push_back(connect(session_, &EditorSession::ruleChanged, this, [this] { rebuild(); }));
        const auto& sources = session_->sources();
        if (sources.date) {
            connections_.push_back(
                connect(sources.date.get(), &CellBase::changed, this, [this] { rebuild(); }));
        }
        if (sources.config) {
            connections_.push_back(
                connect(sources.config.get(), &CellBase::changed, this, [this] { rebuild(); }));
        }
    }
    // Sent before the rebuild, so a handler of this signal still sees the previous rows.
    emit sessionChanged();
    rebuild();
}

void RuleChoiceModel::setPage(Page page) {
    if (page == page_) return;
    page_ = page;
    // The page and both text keys share this notify signal, so it also stands for a change of
    // page.
    emit sessionChanged();
    rebuild();
}

QString RuleChoiceModel::titleKey() const {
    switch (page_) {
        case Type:
            return QStringLiteral("proxyType");
        case Target:
            return QStringLiteral("splitStrategy");
        case RuleSet:
            return QStringLiteral("ruleSet");
        case SubRule:
            return QStringLiteral("subRule");
    }
    return {};
}

QString RuleChoiceModel::emptyKey() const {
    if (page_ == RuleSet) return QStringLiteral("proxyProvidersEmpty");
    if (page_ == SubRule) return QStringLiteral("subRuleEmpty");
    return {};
}

int RuleChoiceModel::choiceCount() const {
    int n = 0;
    for (const ChoiceRow& row : rows_) n += row.header ? 0 : 1;
    return n;
}

std::vector<ChoiceRow> RuleChoiceModel::build() const {
    std::vector<ChoiceRow> rows;
    if (!session_) return rows;
    const Rule rule = session_->rule();
    const auto& sources = session_->sources();
    auto header = [&rows](const char* key) {
        ChoiceRow row;
        row.header = true;
        row.title = AppLocalizations::lookup(QString::fromLatin1(key));
        rows.push_back(std::move(row));
    };
    auto choice = [&rows](QString title, QString subtitle, bool checked) {
        // The subtitle is for display only; choose() hands `value` to the session, and for these
        // rows that equals the title.
        ChoiceRow row;
        // Copied before the next line moves `title` away; in the other order the value could be
        // left empty.
        row.value = title;
        row.title = std::move(title);
        row.subtitle = std::move(subtitle);
        row.checked = checked;
        rows.push_back(std::move(row));
    };
    // The configuration last read, also while it loads again or failed.
    std::optional<TandrelConfig> config;
    // Copied, so the names used below do not depend on the cell keeping its value.
    if (sources.config && sources.config->value().data) config = *sources.config->value().data;
    switch (page_) {
        case Type:
            for (RuleAction action : enumValues<RuleAction>()) {
                choice(qs(enumName(action)), AppLocalizations::lookup(qs(ruleActionDescKey(action))),
                       action == rule.ruleAction);
            }
            placeGroup(rows, 0);
            break;
        case Target: {
            const QString target = QString::fromStdString(rule.ruleTarget.value_or(std::string()));
            // Kept apart from the text because a missing target becomes an empty string above,
            // which would otherwise check an entry whose name is empty.
            const bool hasTarget = rule.ruleTarget.has_value();
            header("basicStrategy");
            // Taken after the header is pushed, so that positions count the choices alone.
            std::size_t first = rows.size();
            for (const std::string& name : ruleTargetBaseTargets()) {
                choice(QString::fromStdString(name), {}, hasTarget && target == QString::fromStdString(name));
            }
            placeGroup(rows, first);
            // Without a date source both lists are empty, and the two headers below stand alone.
            const CustomOverwriteDate date = sources.date ? sources.date->value() : CustomOverwriteDate{};
            header("ruleTarget");
            first = rows.size();
            for (const ProxyGroup& group : date.proxyGroups) {
                const QString name = QString::fromStdString(group.name);
                // Compared by name alone, so a group and a proxy that share the target's name are
                // both checked.
                choice(name, qs(enumName(group.type)), hasTarget && target == name);
            }
            if (rows.size() > first) placeGroup(rows, first);
            header("proxies");
            first = rows.size();
            for (const Proxy& proxy : date.proxies) {
                const QString name = QString::fromStdString(proxy.name);
                choice(name, QString::fromStdString(proxy.type), hasTarget && target == name);
            }
            if (rows.size() > first) placeGroup(rows, first);
            break;
        }
        case RuleSet:
        case SubRule: {
            const bool sets = page_ == RuleSet;
            const auto& current = sets ? rule.ruleProvider : rule.subRule;
            // With no configuration read yet the page has no rows at all.
            if (config) {
                for (const std::string& name : sets ? config->ruleProviders : config->subRules) {
                    choice(QString::fromStdString(name), {}, current && *current == name);
                }
            }
            if (!rows.empty()) placeGroup(rows, 0);
            break;
        }
    }
    return rows;
}

void RuleChoiceModel::rebuild() {
    std::vector<ChoiceRow> next = build();
    // Same rows in the same places: only the marks and texts change, so the
    // keys stay and the view keeps its rows.
    bool sameShape = next.size() == rows_.size();
    // Equal sizes are established first, which keeps rows_[i] in range; the loop stops at the
    // first row that differs.
    for (std::size_t i = 0; sameShape && i < next.size(); ++i) {
        sameShape = next[i].header == rows_[i].header && next[i].value == rows_[i].value &&
                    next[i].title == rows_[i].title;
    }
    if (sameShape) {
        for (std::size_t i = 0; i < next.size(); ++i) {
            // The key is carried over before the row is overwritten, and `differs` is worked out
            // while the old row is still there. rowsChanged is not sent on this path, as the count
            // stays the same.
            next[i].key = rows_[i].key;
            const bool differs = next[i].checked != rows_[i].checked ||
                                 next[i].subtitle != rows_[i].subtitle ||
                                 next[i].position != rows_[i].position;
            rows_[i] = next[i];
            if (differs) {
                const QModelIndex at = index(static_cast<int>(i));
                // Sent without a role list, which tells views that any role of the row may have
                // changed.
                emit dataChanged(at, at);
            }
        }
        return;
    }
    // The counter runs on across resets: if three rows had keys 1 to 3, two rows built next get 4
    // and 5, so a view cannot take a new row for an old one.
    for (ChoiceRow& row : next) row.key = QString::number(nextKey_++);
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
    emit rowsChanged();
}

// A header gives an empty string too, as its value is not set.
QString RuleChoiceModel::valueAt(int row) const {
    if (row < 0 || row >= count()) return {};
    return rows_[static_cast<std::size_t>(row)].value;
}

void RuleChoiceModel::choose(int row) {
    if (!session_ || row < 0 || row >= count() || rows_[static_cast<std::size_t>(row)].header) return;
    // Held as a copy because a session setter that brings ruleChanged leads to rebuild(), which
    // may replace rows_ during the call.
    const QString value = rows_[static_cast<std::size_t>(row)].value;
    switch (page_) {
        case Type:
            // The Type rows carry the enum name as their value, so that is the form the session
            // receives here.
            session_->setAction(value);
            break;
        case Target:
            session_->setRuleTarget(value);
            break;
        case RuleSet:
            session_->setRuleProvider(value);
            break;
        case SubRule:
            session_->setSubRule(value);
            break;
    }
}

int RuleChoiceModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant RuleChoiceModel::data(const QModelIndex& index, int role) const {
    // Turns away invalid indexes, rows out of range and indexes with a parent, so the access below
    // needs no check of its own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ChoiceRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case KeyRole:
            return row.key;
        case HeaderRole:
            return row.header;
        case Qt::DisplayRole:
        case TitleRole:
            return row.title;
        case SubtitleRole:
            return row.subtitle;
        case ValueRole:
            return row.value;
        case CheckedRole:
            return row.checked;
        case PositionRole:
            return row.position;
        default:
            return {};
    }
}

QHash<int, QByteArray> RuleChoiceModel::roleNames() const {
    // Replaces the default names, so delegates reach the text as "title"; Qt::DisplayRole is
    // answered in data() but has no name here.
    return {{KeyRole, "key"},           {HeaderRole, "header"}, {TitleRole, "title"},
            {SubtitleRole, "subtitle"}, {ValueRole, "value"},   {CheckedRole, "checked"},
            {PositionRole, "position"}};
}

}  // namespace brisel::overwrite
