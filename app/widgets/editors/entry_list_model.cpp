/*
 * Holds the rows of a list or map editor and reports each change to the view. Entries come in
 * through open(), which keeps a second copy for modified() and reset(), and leave through
 * result(). Selection changes take a detour: methods write the shared cell through setSelection(),
 * and followSelection() copies the cell back into selection_ and signals the rows that differ.
 * Changes to the rows end in changed(), which signals the count and the modified flag.
 */
#include "app/widgets/editors/entry_list_model.h"

#include "app/common/collection_ext.h"
#include "app/common/utils.h"
#include "app/widgets/rows/item_rules.h"

#include <QJSValue>
#include <QQmlEngine>

#include <algorithm>
#include <utility>

namespace brisel {

namespace {

// A pair from {key, value} or [key, value].
bool readPair(const QVariant& item, QString& key, QString& value) {
    // Pairs made in script may arrive wrapped in a QJSValue, so they are unwrapped before the type
    // is tested. A map needs "key", while a missing "value" reads as empty; a list needs exactly
    // two elements. The outputs are written only when the answer is true.
    QVariant v = item;
    if (v.canConvert<QJSValue>()) v = v.value<QJSValue>().toVariant();
    if (v.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = v.toMap();
        if (!map.contains(QStringLiteral("key"))) return false;
        key = map.value(QStringLiteral("key")).toString();
        value = map.value(QStringLiteral("value")).toString();
        return true;
    }
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList) {
        const QVariantList list = v.toList();
        if (list.size() != 2) return false;
        key = list.at(0).toString();
        value = list.at(1).toString();
        return true;
    }
    return false;
}

}  // namespace

// The cell is looked up by pageId_, so pageId_ must stay declared before selectionCell_: members
// are initialised in declaration order.
EntryListModel::EntryListModel(QObject* parent)
    : QAbstractListModel(parent),
      pageId_(Utils().id()),
      selectionCell_(watchKeyedSet(pageId_.toStdString())) {
    connect(selectionCell_.get(), &CellBase::changed, this, &EntryListModel::followSelection);
    // Whatever the cell holds when the page opens is not this page's.
    selectionCell_->set({});
    followSelection();
}

// The cell is shared and may outlive the model. The base class would drop the connection only
// after the members here are gone, so it is cut first.
EntryListModel::~EntryListModel() {
    // The page closes: its selection goes with the last handle.
    disconnect(selectionCell_.get(), nullptr, this, nullptr);
}

void EntryListModel::setIsMap(bool on) {
    if (on == isMap_) return;
    // Rows already loaded are not converted, so the kind has to be set before open().
    isMap_ = on;
    emit isMapChanged();
}

bool EntryListModel::modified() const {
    if (rows_.size() != origin_.size()) return true;
    for (size_t i = 0; i < rows_.size(); ++i) {
        // Maps compare ids, so a pair edited back to its old text still counts as modified. Lists
        // compare texts, so swapping two equal texts does not. Order counts in both.
        if (isMap_ ? rows_[i].id != origin_[i].id : rows_[i].key != origin_[i].key) return true;
    }
    return false;
}

int EntryListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const EditorEntry& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
        case KeyRole:
            return row.key;
        case RowIdRole:
            return row.id;
        case ValueRole:
            return row.value;
        case SelectedRole:
            return selection_.contains(row.id);
        case PositionRole:
            // Depends on the row's index and on the count, which is why adding, removing and
            // moving rows call positionsChanged().
            return static_cast<int>(itemPosition(index.row(), count()));
        default:
            return {};
    }
}

QHash<int, QByteArray> EntryListModel::roleNames() const {
    return {{RowIdRole, "rowId"},
            {KeyRole, "key"},
            {ValueRole, "value"},
            {SelectedRole, "selected"},
            {PositionRole, "position"}};
}

EditorEntry EntryListModel::make(QString key, QString value) {
    // The counter never goes back, not even in open() or reset(), so an id is not reused within
    // one model. Opening three texts in a new model gives row1, row2 and row3.
    return EditorEntry{QStringLiteral("row%1").arg(nextId_++), std::move(key), std::move(value)};
}

void EntryListModel::open(const QVariantList& entries) {
    std::vector<EditorEntry> rows;
    rows.reserve(static_cast<size_t>(entries.size()));
    for (const QVariant& item : entries) {
        QString key, value;
        if (isMap_) {
            if (!readPair(item, key, value)) {
                qWarning().noquote() << "[APP] editor: an entry that is not a pair was left out";
                continue;
            }
        } else {
            key = item.toString();
        }
        rows.push_back(make(std::move(key), std::move(value)));
    }
    beginResetModel();
    rows_ = rows;
    // Both copies carry the same ids, so a map reads as unmodified right after opening.
    origin_ = std::move(rows);
    endResetModel();
    setSelection({});
    changed(true);
}

QVariantList EntryListModel::result() const {
    QVariantList out;
    out.reserve(static_cast<qsizetype>(rows_.size()));
    for (const EditorEntry& row : rows_) {
        if (isMap_) {
            out.push_back(
                QVariantMap{{QStringLiteral("key"), row.key}, {QStringLiteral("value"), row.value}});
        } else {
            out.push_back(row.key);
        }
    }
    return out;
}

QStringList EntryListModel::texts() const {
    QStringList out;
    for (const EditorEntry& row : rows_) out.push_back(row.key);
    return out;
}

int EntryListModel::indexOfId(const QString& id) const {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

void EntryListModel::setSelection(const QSet<QString>& selection) {
    // In row order, so the cell reads like the list.
    OrderedSet<Json> next;
    // Ids without a row drop out here, so rows_ must already be up to date when this is called.
    for (const EditorEntry& row : rows_) {
        if (selection.contains(row.id)) next.insert(Json(row.id.toStdString()));
    }
    selectionCell_->set(std::move(next));
}

void EntryListModel::followSelection() {
    QSet<QString> now;
    for (const Json& id : selectionCell_->value()) {
        if (id.is_string()) now.insert(QString::fromStdString(id.get<std::string>()));
    }
    if (now == selection_) return;
    // selection_ is replaced before any signal goes out, because views answer dataChanged by
    // calling data(), which reads it. The old set is kept to find the rows whose state flipped.
    const QSet<QString> before = std::exchange(selection_, std::move(now));
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QString& id = rows_[i].id;
        if (before.contains(id) != selection_.contains(id)) {
            const QModelIndex at = index(static_cast<int>(i));
            emit dataChanged(at, at, {SelectedRole});
        }
    }
    emit selectionChanged();
}

void EntryListModel::toggleSelected(const QString& id) {
    if (indexOfId(id) < 0) return;
    QSet<QString> next = selection_;
    SetExt::addOrRemove(next, id);
    setSelection(next);
}

void EntryListModel::selectAll() {
    QSet<QString> all;
    for (const EditorEntry& row : rows_) all.insert(row.id);
    // Tests for a superset. With no rows the empty set is contained in any selection, so the
    // result is an empty selection.
    setSelection(selection_.contains(all) ? QSet<QString>() : all);
}

void EntryListModel::clearSelection() { setSelection({}); }

void EntryListModel::removeSelected() {
    // From the end, so the indices of the rows still to go stay valid.
    for (int i = count() - 1; i >= 0; --i) {
        // selection_ must not change during this loop, so it is cleared only after the last row
        // has gone.
        if (!selection_.contains(rows_[static_cast<size_t>(i)].id)) continue;
        beginRemoveRows({}, i, i);
        rows_.erase(rows_.begin() + i);
        endRemoveRows();
    }
    setSelection({});
    positionsChanged();
    changed(true);
}

void EntryListModel::reset() {
    beginResetModel();
    // The original ids come back too, which makes modified() false again for maps.
    rows_ = origin_;
    endResetModel();
    setSelection({});
    changed(true);
}

bool EntryListModel::move(int from, int to) {
    if (from < 0 || to < 0 || from >= count() || to >= count()) return false;
    if (from == to) return true;
    // Qt counts the destination before the row is taken out, so a move down needs one more. Moving
    // 1 to 3 in a, b, c, d announces 4; the erase leaves a, c, d and the insert at 3 gives a, c,
    // d, b.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    EditorEntry row = std::move(rows_[static_cast<size_t>(from)]);
    rows_.erase(rows_.begin() + from);
    rows_.insert(rows_.begin() + to, std::move(row));
    endMoveRows();
    positionsChanged();
    changed(false);
    return true;
}

void EntryListModel::apply(const QString& id, const QVariant& result) {
    QVariant v = result;
    if (v.canConvert<QJSValue>()) v = v.value<QJSValue>().toVariant();
    // A script's undefined or null ends up here, and the rows stay as they are.
    if (!v.isValid() || v.isNull()) return;
    QString key, value;
    if (isMap_) {
        if (!readPair(v, key, value)) return;
    } else {
        key = v.toString();
    }
    // A new entry goes to the end.
    if (id.isEmpty()) {
        const int at = count();
        beginInsertRows({}, at, at);
        rows_.push_back(make(std::move(key), std::move(value)));
        endInsertRows();
        positionsChanged();
        changed(true);
        return;
    }
    const int at = indexOfId(id);
    if (at < 0) return;
    EditorEntry& row = rows_[static_cast<size_t>(at)];
    const bool wasSelected = selection_.contains(row.id);
    QSet<QString> selection = selection_;
    if (isMap_) {
        // A new pair: it no longer counts as the pair the page opened with.
        const QString newId = make({}, {}).id;
        if (wasSelected) {
            selection.remove(row.id);
            selection.insert(newId);
        }
        // The new id must be in the row before setSelection() runs below, as that keeps only ids
        // found in rows_. A selected pair thus stays selected under its new id.
        row.id = newId;
    }
    row.key = std::move(key);
    row.value = std::move(value);
    const QModelIndex i = index(at);
    emit dataChanged(i, i);
    if (selection != selection_) setSelection(selection);
    changed(false);
}

UniqueValidator* EntryListModel::uniqueValidator(const QString& id) {
    std::optional<QString> own;
    // An empty or unknown id leaves `own` absent, which makes this the check for a new entry.
    if (const int at = indexOfId(id); at >= 0) own = rows_[static_cast<size_t>(at)].key;
    // Deleted later rather than now, since script may still be using the old one during this call.
    // The new one gets a snapshot of the texts, so later changes to the rows do not reach it.
    if (validator_) validator_->deleteLater();
    validator_ =
        new UniqueValidator(texts(), own, isMap_ ? QStringLiteral("key") : QStringLiteral("value"), this);
    // Keeps the QML engine's garbage collector from deleting an object the model owns.
    QQmlEngine::setObjectOwnership(validator_, QQmlEngine::CppOwnership);
    return validator_;
}

bool EntryListModel::back() {
    if (selection_.isEmpty()) return false;
    setSelection({});
    return true;
}

void EntryListModel::positionsChanged() {
    if (rows_.empty()) return;
    // The whole range is announced, since one change can alter the position of neighbouring rows
    // as well.
    emit dataChanged(index(0), index(count() - 1), {PositionRole});
}

void EntryListModel::changed(bool countChanged) {
    // The parameter hides the signal of the same name, hence `this->`.
    if (countChanged) emit this->countChanged();
    const bool now = modified();
    // modifiedChanged goes out only when the answer flips, not on each edit.
    if (now != lastModified_) {
        lastModified_ = now;
        emit modifiedChanged();
    }
}

}  // namespace brisel
