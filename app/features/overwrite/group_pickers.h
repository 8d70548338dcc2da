#pragma once

// The member and provider pickers of the proxy group editor, each a pair of
// pages over the group being edited (a GroupEditorSession):
//
// - `GroupMembersModel`: the group's members (`proxies`) or providers
//   (`use`) in their order, with the include-all switch. A remove press only
//   marks the name in the page's pending set; 450 ms after the last mark
//   (or after the row's leaving animation) every marked name leaves the
//   group in one change. A drag shows its steps and changes the group once,
//   on the drop.
// - `GroupAddModel`: what may still be added: DIRECT and REJECT, the
//   profile's other custom groups and the configuration's proxies (for
//   members), or the configuration's providers (for providers); never the
//   group itself or a current entry. Presses are batched per kind, 350 ms
//   after the last press of that kind, appended in the order pressed.
//
// Rows are keyed by generated ids, never by names: a configuration may
// repeat a name, and a proxy may bear a group's name.

#include "app/features/overwrite/group_editor.h"
#include "app/models/record.h"
#include "app/state/list_model.h"

#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brisel::overwrite {

struct PickerRow {
    std::string key;
    std::string name;
    std::string subtitle;
    std::string kind;  // add page: "targets", "groups", "proxies" or "providers"
    bool invalid = false;
    std::string invalidMessage;
    bool pending = false;
    int position = 3;

    BRISEL_RECORD(PickerRow, (key), (name), (subtitle), (kind), (invalid), (invalidMessage), (pending),
                  (position))
};

// Stable generated keys for a list of names that may repeat: a name keeps
// the key of its n-th earlier occurrence.
class RowKeys {
  public:
    std::vector<std::string> keysFor(const std::vector<std::string>& names);

  private:
    std::vector<std::pair<std::string, std::string>> previous_;
    std::uint64_t next_ = 0;
};

// The debounce of the pickers.
inline constexpr int kPendingRemoveMs = 450;
inline constexpr int kPendingAddMs = 350;

class GroupMembersModel : public RecordListModel<PickerRow, std::string> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        brisel::overwrite::GroupEditorSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY sessionChanged)
    Q_PROPERTY(bool includeAll READ includeAll NOTIFY stateChanged)

  public:
    enum Kind { Proxies, Providers };
    Q_ENUM(Kind)

    explicit GroupMembersModel(QObject* parent = nullptr);
    ~GroupMembersModel() override;

    GroupEditorSession* session() const { return session_; }
    void setSession(GroupEditorSession* session);
    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    bool includeAll() const;
    // The names in shown order.
    const std::vector<std::string>& names() const { return names_; }
    std::vector<std::string> pending() const;

    Q_INVOKABLE void remove(int row);
    // The removal debounce (again): the leaving animation has ended.
    Q_INVOKABLE void realRemove();
    Q_INVOKABLE bool move(int from, int to);
    Q_INVOKABLE void commitMove(int from, int to);
    Q_INVOKABLE void toggleIncludeAll();
    Q_INVOKABLE void showTip();

  signals:
    void sessionChanged();
    void stateChanged();

  private:
    std::vector<std::string> stored() const;
    void refresh();
    void show();
    void applyRemoval();

    QPointer<GroupEditorSession> session_;
    Kind kind_ = Proxies;
    std::shared_ptr<Cell<OrderedSet<Json>>> pending_;
    std::vector<std::string> names_;
    RowKeys keys_;
    QTimer timer_;
    std::vector<QMetaObject::Connection> connections_;
};

class GroupAddModel : public RecordListModel<PickerRow, std::string> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        brisel::overwrite::GroupEditorSession* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY sessionChanged)
    // Nothing to offer: the page shows "No data".
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)

  public:
    enum Kind { Proxies, Providers };
    Q_ENUM(Kind)

    explicit GroupAddModel(QObject* parent = nullptr);
    ~GroupAddModel() override;

    GroupEditorSession* session() const { return session_; }
    void setSession(GroupEditorSession* session);
    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    bool empty() const { return empty_; }

    Q_INVOKABLE void add(int row);
    // The section title's key of a kind.
    Q_INVOKABLE QString sectionKey(const QString& kind) const;

  signals:
    void sessionChanged();
    void stateChanged();

  private:
    struct Pending {
        std::shared_ptr<Cell<OrderedSet<Json>>> set;
        std::unique_ptr<QTimer> timer;
    };
    void attach();
    void refresh();
    void applyAdditions(const std::string& kind);

    QPointer<GroupEditorSession> session_;
    Kind kind_ = Proxies;
    std::string key_;
    std::map<std::string, Pending> pending_;
    std::vector<PickerRow> rows_;
    RowKeys keys_;
    bool empty_ = true;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace brisel::overwrite
