/*
 * Feeds the node list and the page's flags from one of two sources: the live node selection made
 * in attach(), or the map given to showPreview(). User actions go to the selection, and its
 * stateChanged signal leads back to refresh(), which rebuilds the rows and reads the mode again.
 * The rows pass through NodeRowsModel::setRows(), which decides how much the view has to redo. The
 * page's own properties share the one changed() signal.
 */
#include "app/custom/pages/lines_page_model.h"

#include "app/custom/pages/account_page_rules.h"
#include "app/custom/utils/node_rules.h"
#include "app/state/cell.h"

#include <QTimer>

namespace brisel {

int NodeRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NodeRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case NameRole:
        case Qt::DisplayRole:
            return row.name;
        case FlagRole:
            return row.flag;
        case SelectedRole:
            return row.selected;
        case DelayTextRole:
            return row.delayText;
        case DelayColorRole:
            return row.delayColor;
        case FlagNameRole:
            // Reverse lookup from asset to prefix: the first table entry with the row's asset
            // wins, and a flag outside the table gives an empty string.
            for (const auto& [prefix, asset] : NodeCountryHelper::flagTable()) {
                if (row.flag == QString::fromStdString(asset)) return QString::fromStdString(prefix);
            }
            return QString();
        default:
            return {};
    }
}

QHash<int, QByteArray> NodeRowsModel::roleNames() const {
    return {{NameRole, "name"},
            {FlagRole, "flag"},
            {SelectedRole, "selected"},
            {DelayTextRole, "delayText"},
            {DelayColorRole, "delayColor"},
            {FlagNameRole, "flagName"}};
}

void NodeRowsModel::setRows(std::vector<Row> rows) {
    // A different row count resets the whole model, which makes views rebuild their delegates.
    // With an equal count only the rows that differ are replaced: three nodes with one new delay
    // give a single dataChanged. A reordering of the same nodes therefore shows as changed rows,
    // not as moves.
    if (rows.size() != rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i]) continue;
        rows_[i] = std::move(rows[i]);
        const QModelIndex at = index(static_cast<int>(i));
        emit dataChanged(at, at);
    }
}

LinesPageModel::LinesPageModel(QObject* parent) : AccountPageModel(parent), nodes_(this) {}

// The selection decides once it exists; the preview flags count only without one.
bool LinesPageModel::refreshing() const {
    return selection_ ? selection_->isRefreshing() : previewRefreshing_;
}

bool LinesPageModel::delayTesting() const { return selection_ && selection_->isDelayTesting(); }

bool LinesPageModel::autoSelect() const { return selection_ ? selection_->isAutoSelect() : previewAuto_; }

void LinesPageModel::showPreview(const QVariantMap& preview) {
    AccountPageModel::showPreview(preview);
    previewAuto_ = preview.value(QStringLiteral("autoSelect")).toBool();
    previewRefreshing_ = preview.value(QStringLiteral("refreshing")).toBool();
    globalMode_ = preview.value(QStringLiteral("global")).toBool();
    modeHintOpen_ = preview.value(QStringLiteral("modeHint")).toBool();
    const bool tested = preview.value(QStringLiteral("tested")).toBool();
    const QString selected = preview.value(QStringLiteral("selected")).toString();
    std::vector<NodeRowsModel::Row> rows;
    for (const QVariant& item : preview.value(QStringLiteral("nodes")).toList()) {
        const QVariantMap node = item.toMap();
        NodeRowsModel::Row row;
        row.name = node.value(QStringLiteral("name")).toString();
        row.flag = QString::fromStdString(NodeCountryHelper::getFlagAsset(row.name.toStdString()));
        // Automatic mode marks no row, even when a name matches, so previewAuto_ has to be read
        // before this loop.
        row.selected = !previewAuto_ && row.name == selected;
        // A missing key becomes nullopt and not 0, since toLongLong() alone would turn an absent
        // delay into a measured zero.
        const auto number = [&](const char* key) -> std::optional<std::int64_t> {
            const QVariant v = node.value(QString::fromLatin1(key));
            return v.isValid() ? std::optional(v.toLongLong()) : std::nullopt;
        };
        const DelayLabel label = delayLabel(number("shown"), tested, number("measured"));
        row.delayText = label.text;
        row.delayColor = label.color;
        rows.push_back(std::move(row));
    }
    nodes_.setRows(std::move(rows));
    emit changed();
}

void LinesPageModel::setShown(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    emit changed();
}

void LinesPageModel::setWatch(const QList<QObject*>& cells) {
    // Without this, a cell dropped from the list would go on triggering refresh(). Only the stored
    // connections are cut, so the links to the selection made in attach() stay.
    for (const auto& c : watchConnections_) disconnect(c);
    watchConnections_.clear();
    watch_ = cells;
    for (QObject* cell : cells) {
        // Entries that are null or not a CellBase fail the cast; they stay in watch_ but trigger
        // nothing.
        if (auto* c = qobject_cast<CellBase*>(cell)) {
            watchConnections_ << connect(c, &CellBase::changed, this, &LinesPageModel::refresh);
        }
    }
    // Picks up the cells' current state at once, and its changed() also announces the new watch
    // list.
    refresh();
}

void LinesPageModel::attach(AccountFlows& flows) {
    selection_ = flows.createNodeSelection(this);
    // refresh() reads the whole state each time, so it does not matter which part of it changed.
    connect(selection_, &NodeSelection::stateChanged, this, &LinesPageModel::refresh);
    connect(selection_, &NodeSelection::showMessage, this,
            [this](const QString& text) { showMessage(text); });
    connect(selection_, &NodeSelection::closePage, this, [this] {
        // The page may be closed by other means during the 250 ms, hence the second look at
        // pageOpen(). With this as the context object, the timer call is dropped if the model is
        // destroyed first.
        QTimer::singleShot(kCloseDelayMs, this, [this] {
            if (!pageOpen()) return;
            closeModeHint();
            closePage();
        });
    });
    refresh();
}

void LinesPageModel::refresh() {
    // Without a selection the rows stay as showPreview() left them; the mode is still read and
    // changed() still emitted.
    if (selection_) {
        const NodeSelectionState& s = selection_->state();
        std::vector<NodeRowsModel::Row> rows;
        for (const Proxy& node : selection_->filteredNodes()) {
            NodeRowsModel::Row row;
            row.name = QString::fromStdString(node.name);
            row.flag = QString::fromStdString(NodeCountryHelper::getFlagAsset(node.name));
            // Nodes are matched by name, here and in both delay maps, so two nodes with the same
            // name would share the mark and the delays.
            row.selected = !s.isAutoSelect && node.name == s.selectedProxyName;
            std::optional<std::int64_t> shown;
            std::optional<std::int64_t> measured;
            // find() gives a null pointer for a node without an entry, which leaves the optional
            // empty and keeps "no value" apart from a delay of 0.
            if (const auto* v = s.displayDelayMap.find(node.name)) shown = *v;
            if (const auto* v = s.delayMap.find(node.name)) measured = *v;
            const DelayLabel label = delayLabel(shown, s.isSpeedTestDone, measured);
            row.delayText = label.text;
            row.delayColor = label.color;
            rows.push_back(std::move(row));
        }
        nodes_.setRows(std::move(rows));
    }
    // The mode port is optional; when it is not set, globalMode_ keeps its last value.
    if (AccountFlows* f = flows(); f && f->ports()->mode) globalMode_ = f->ports()->mode() == Mode::global;
    emit changed();
}

void LinesPageModel::setGlobalMode(bool global) {
    if (selection_) selection_->setGlobalMode(global);
    // The argument is not stored: the tabs follow the mode read back from the port, so they show
    // what is in force and not what was asked for.
    refresh();
}

void LinesPageModel::refreshNodes() {
    // A disabled button ignores taps while the notifier is busy.
    if (selection_ && !refreshing() && !delayTesting()) selection_->startRefresh();
}

void LinesPageModel::delayTest() {
    if (selection_) selection_->startDelayTest();
}

void LinesPageModel::selectNode(const QString& name) {
    if (selection_) selection_->pick(name);
}

// Ignored while a refresh runs; a running delay test does not block it.
void LinesPageModel::selectAutoMode() {
    if (selection_ && !refreshing()) selection_->pickAuto();
}

void LinesPageModel::showModeHint() {
    // Opens only on an open page, whereas closeModeHint() has no such condition and can also run
    // while the page is closing.
    if (modeHintOpen_ || !pageOpen()) return;
    modeHintOpen_ = true;
    emit changed();
}

void LinesPageModel::closeModeHint() {
    if (!modeHintOpen_) return;
    modeHintOpen_ = false;
    emit changed();
}

}  // namespace brisel
