/*
 * Shows the stored hot-key bindings as a fixed list and edits one of them at a time. Both models
 * work on the same cell of bindings: the list copies it into rows and listens for changes, while
 * the recorder reads it when an action is chosen and writes it on confirm or remove. Nothing
 * passes directly between the two. In the recorder, presses build up a set of held keys, each
 * recognised press derives a new binding from that set, and the cell stays untouched until the
 * binding is accepted.
 */
#include "app/views/hotkeys/hot_key_models.h"

#include "app/store/global_state.h"
#include "app/views/hotkeys/hot_key_recording.h"

#include <Qt>

namespace brisel {
namespace {

Cell<std::vector<HotKeyAction>>& storedBindings() {
    return GlobalState::instance().container().settings().hotKeyActions;
}

QString nameOf(HotAction action) {
    return QString::fromLatin1(enumName(action).data(), enumName(action).size());
}

}  // namespace

// ---------------------------------------------------------------------------
// HotKeyListModel

HotKeyListModel::HotKeyListModel(QObject* parent) : QAbstractListModel(parent) { attach(&storedBindings()); }

HotKeyListModel::HotKeyListModel(Cell<std::vector<HotKeyAction>>& cell, QObject* parent)
    : QAbstractListModel(parent) {
    attach(&cell);
}

// Builds the rows before listening, because onStored only updates rows that already exist. The
// number of rows is settled here, so later changes need no insert or remove signals.
void HotKeyListModel::attach(Cell<std::vector<HotKeyAction>>* cell) {
    cell_ = cell;
    for (const HotAction action : enumValues<HotAction>()) {
        rows_.push_back(hotKeyActionFor(cell->value(), action));
    }
    listen(*cell, this, [this](const std::vector<HotKeyAction>& stored) { onStored(stored); });
}

void HotKeyListModel::onStored(const std::vector<HotKeyAction>& stored) {
    for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
        HotKeyAction next = hotKeyActionFor(stored, rows_[row].action);
        // Rows whose binding is unchanged stay silent, so editing one action redraws one row.
        if (next == rows_[row]) continue;
        rows_[row] = std::move(next);
        emit dataChanged(index(row), index(row), {SubtitleRole, LabelsRole});
    }
}

void HotKeyListModel::refreshTexts() {
    // Texts are built in data() on demand, so announcing the role is enough. An empty list has no
    // valid first or last index to announce.
    if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {SubtitleRole});
}

int HotKeyListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HotKeyListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const HotKeyAction& binding = rows_[index.row()];
    switch (role) {
        case ActionRole:
            return nameOf(binding.action);
        case TitleKeyRole:
            return QStringLiteral("action_") + nameOf(binding.action);
        case Qt::DisplayRole:
        case SubtitleRole:
            return hotKeySubtitle(binding);
        case LabelsRole:
            return hotKeyLabels(binding);
        default:
            return {};
    }
}

QHash<int, QByteArray> HotKeyListModel::roleNames() const {
    return {{ActionRole, "action"},
            {TitleKeyRole, "titleKey"},
            {SubtitleRole, "subtitle"},
            {LabelsRole, "labels"}};
}

// ---------------------------------------------------------------------------
// HotKeyRecorderModel

HotKeyRecorderModel::HotKeyRecorderModel(QObject* parent) : QObject(parent), cell_(&storedBindings()) {}

// Only the address is kept, so the cell must outlive the recorder.
HotKeyRecorderModel::HotKeyRecorderModel(Cell<std::vector<HotKeyAction>>& cell, QObject* parent)
    : QObject(parent), cell_(&cell) {}

QString HotKeyRecorderModel::action() const { return nameOf(recorded_.action); }

// An unknown name leaves the recorder as it was. Otherwise held keys, the touched flag and the
// error are reset, so nothing carries over from an earlier recording.
void HotKeyRecorderModel::setAction(const QString& name) {
    const auto action = enumFromName<HotAction>(name.toStdString());
    if (!action) return;
    // The recording starts as the action's stored binding.
    HotKeyAction start = hotKeyActionFor(cell_->value(), *action);
    if (start == recorded_ && action == recorded_.action) return;
    recorded_ = std::move(start);
    pressed_.clear();
    touched_ = false;
    setError({});
    emit actionChanged();
    emit recordedChanged();
}

QString HotKeyRecorderModel::titleKey() const { return QStringLiteral("action_") + action(); }

QStringList HotKeyRecorderModel::modifierLabels() const {
    QStringList labels = hotKeyLabels(recorded_);
    // The key is the last label, so dropping it leaves the modifiers. Without a key the list is
    // already empty.
    if (!labels.isEmpty()) labels.removeLast();
    return labels;
}

QString HotKeyRecorderModel::keyLabel() const {
    return recorded_.key ? hotKeyKeyLabel(static_cast<PhysicalKey>(*recorded_.key)) : QString();
}

bool HotKeyRecorderModel::keyPressed(quint32 nativeScanCode, int qtKey) {
    const auto key = physicalKeyOfEvent(nativeScanCode, qtKey);
    // Escape closes the dialog until a key has been recorded in it.
    if (qtKey == Qt::Key_Escape && !touched_ && pressed_.empty()) return false;
    // An unrecognised key is still taken, but it changes neither the recording nor the error.
    if (!key) return true;
    touched_ = true;
    // The key joins the held set before the binding is derived. A repeat inserts nothing new and
    // normally yields an equal binding, so no signal follows.
    pressed_.insert(*key);
    HotKeyAction next = recordKeyDown(recorded_.action, *key, pressed_);
    setError({});
    if (!(next == recorded_)) {
        recorded_ = std::move(next);
        emit recordedChanged();
    }
    return true;
}

void HotKeyRecorderModel::keyReleased(quint32 nativeScanCode, int qtKey) {
    // Only the held set shrinks; the recorded binding stays, so the user can let go before
    // confirming.
    if (const auto key = physicalKeyOfEvent(nativeScanCode, qtKey)) pressed_.erase(*key);
}

bool HotKeyRecorderModel::confirm() {
    const std::vector<HotKeyAction> stored = cell_->value();
    if (const auto problem = hotKeyProblem(recorded_, stored)) {
        setError(*problem);
        return false;
    }
    cell_->set(withHotKey(stored, recorded_));
    return true;
}

// Needs no check, since clearing a binding cannot conflict.
void HotKeyRecorderModel::remove() { cell_->set(withHotKey(cell_->value(), HotKeyAction(recorded_.action))); }

void HotKeyRecorderModel::setError(const QString& text) {
    if (text == error_) return;
    error_ = text;
    emit errorChanged();
}

}  // namespace brisel
