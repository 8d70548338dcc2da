#pragma once

// The hot-key page's models: the five action rows over the stored bindings,
// and the recorder dialog's state.

#include "app/common/keyboard_keys.h"
#include "app/models/hot_key_action.h"
#include "app/state/cell.h"

#include <QAbstractListModel>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <set>
#include <vector>

namespace brisel {

// One row per action, in declaration order, each following only its own
// action's binding (the first stored entry of that action).
class HotKeyListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

  public:
    enum Role { ActionRole = Qt::UserRole + 1, TitleKeyRole, SubtitleRole, LabelsRole };

    // Over the running client's stored bindings.
    explicit HotKeyListModel(QObject* parent = nullptr);
    HotKeyListModel(Cell<std::vector<HotKeyAction>>& cell, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The subtitles again (after a change of language).
    Q_INVOKABLE void refreshTexts();

  private:
    void attach(Cell<std::vector<HotKeyAction>>* cell);
    void onStored(const std::vector<HotKeyAction>& stored);

    Cell<std::vector<HotKeyAction>>* cell_ = nullptr;
    std::vector<HotKeyAction> rows_;
};

// The recorder: key presses and releases from the dialog (with their native
// scan codes) change the recorded binding; `confirm` checks and stores it,
// `remove` stores the action without a key. The dialog stays open while a
// confirmation is refused, showing `error`.
class HotKeyRecorderModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The action's name ("start", "view", ...); set once by the dialog.
    Q_PROPERTY(QString action READ action WRITE setAction NOTIFY actionChanged)
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY actionChanged)
    // The recorded binding's key labels: the modifiers, then the key.
    Q_PROPERTY(QStringList modifierLabels READ modifierLabels NOTIFY recordedChanged)
    Q_PROPERTY(QString keyLabel READ keyLabel NOTIFY recordedChanged)
    Q_PROPERTY(bool hasKey READ hasKey NOTIFY recordedChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

  public:
    explicit HotKeyRecorderModel(QObject* parent = nullptr);
    HotKeyRecorderModel(Cell<std::vector<HotKeyAction>>& cell, QObject* parent = nullptr);

    QString action() const;
    void setAction(const QString& name);
    QString titleKey() const;
    QStringList modifierLabels() const;
    QString keyLabel() const;
    bool hasKey() const { return recorded_.key.has_value(); }
    QString error() const { return error_; }
    const HotKeyAction& recorded() const { return recorded_; }

    // A key went down (or repeats). Answers whether the recorder took it:
    // Escape while nothing is recorded or held is left to the dialog, which
    // closes.
    Q_INVOKABLE bool keyPressed(quint32 nativeScanCode, int qtKey);
    Q_INVOKABLE void keyReleased(quint32 nativeScanCode, int qtKey);
    // Whether no key is held (Return alone then confirms the dialog).
    Q_INVOKABLE bool nothingHeld() const { return pressed_.empty(); }
    // The window lost the keyboard: nothing is held any more.
    Q_INVOKABLE void releaseAll() { pressed_.clear(); }
    // Stores the recording; false (with `error` set) when it cannot be.
    Q_INVOKABLE bool confirm();
    // Stores the action's entry without a key.
    Q_INVOKABLE void remove();

  signals:
    void actionChanged();
    void recordedChanged();
    void errorChanged();

  private:
    void setError(const QString& text);

    Cell<std::vector<HotKeyAction>>* cell_ = nullptr;
    HotKeyAction recorded_{HotAction::start};
    std::set<PhysicalKey> pressed_;
    bool touched_ = false;  // a key was recorded since the dialog opened
    QString error_;
};

}  // namespace brisel
