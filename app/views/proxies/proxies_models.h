#pragma once

// The list models of the proxies page, all over one lookup of what a card
// shows beyond its member (selection, fixed choice, description, delay):
// - ProxyGroupsModel: the shown groups (after the outbound mode and the
//   search), one row each;
// - ProxyMembersModel: one group's members, the cells of a tab's grid;
// - ProxyListRowsModel: the list layout flattened, a header row per shown
//   group and, for an unfolded group, rows of exactly `columns` members.
// A delay or a selection changes data of the rows that show it, never the
// rows themselves; a new group list changes only the rows that differ.

#include "app/enum/enum.h"
#include "app/models/core_data.h"
#include "app/models/selected_proxy_state.h"
#include "app/tasks/proxy_groups.h"
#include "app/views/proxies/row_sync.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace brisel {

// What the cards read besides their member; the view model fills the
// sources and drops the caches when groups or selections change.
class ProxiesLookup {
  public:
    struct Sources {
        std::function<const std::vector<Group>&()> groups;  // the core's, with selections
        std::function<const SelectedMap&()> selections;
        std::function<const DelayMap&()> delays;
        std::function<std::string(const std::optional<std::string>&)> realTestUrl;
    };
    explicit ProxiesLookup(Sources sources) : sources_(std::move(sources)) {}

    // The name the group stands for (its effective selection).
    std::optional<std::string> selectedName(const std::string& group) const;
    // The user's fixed choice in the group.
    std::optional<std::string> fixedName(const std::string& group) const;
    std::string desc(const Proxy& proxy) const;
    // The proxy the selections finally reach from `name` (cached).
    const SelectedProxyState& resolved(const std::string& name) const;
    std::optional<std::int64_t> delay(const std::string& name,
                                      const std::optional<std::string>& testUrl) const;
    // The card's fields: name, type, desc, delay (null: untested), selected, fixed.
    QVariantMap card(const std::string& group, GroupType type, const Proxy& proxy,
                     const std::optional<std::string>& testUrl) const;

    void dropCaches() const;

  private:
    Sources sources_;
    mutable std::unordered_map<std::string, SelectedProxyState> resolved_;
};

// Names of the proxies whose delay changed (the end proxies of chains).
using ChangedNames = std::unordered_set<std::string>;

class ProxyGroupsModel : public proxies::SyncedListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
  public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        TypeRole,
        IconRole,
        TestUrlRole,
        MemberCountRole,
        SelectedNameRole
    };
    struct Row {
        std::string name;
        GroupType type = GroupType::Selector;
        std::string icon;
        std::optional<std::string> testUrl;
        std::vector<Proxy> members;
        friend bool operator==(const Row&, const Row&) = default;
    };

    ProxyGroupsModel(const ProxiesLookup& lookup, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    void setGroups(const std::vector<Group>& groups);
    // Whether the rows stand for exactly `groups`: names, types, icons,
    // test URLs and members.
    bool shows(const std::vector<Group>& groups) const;
    void selectionsChanged();
    const std::vector<Row>& rows() const { return rows_; }
    int indexOf(const std::string& name) const;

  signals:
    void countChanged();

  private:
    const ProxiesLookup& lookup_;
    std::vector<Row> rows_;
};

class ProxyMembersModel : public proxies::SyncedListModel {
    Q_OBJECT
    Q_PROPERTY(QString groupName READ groupName CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
  public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        TypeRole,
        DescRole,
        DelayRole,
        SelectedRole,
        FixedRole,
        GroupTypeRole,
        TestUrlRole
    };

    ProxyMembersModel(const ProxiesLookup& lookup, std::string group, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    QString groupName() const { return QString::fromStdString(group_); }
    int count() const { return static_cast<int>(members_.size()); }

    void setGroup(GroupType type, const std::optional<std::string>& testUrl,
                  const std::vector<Proxy>& members);
    void delaysChanged(const ChangedNames& names);
    void selectionsChanged();
    const std::vector<Proxy>& members() const { return members_; }
    GroupType type() const { return type_; }
    const std::optional<std::string>& testUrl() const { return testUrl_; }

  signals:
    void countChanged();

  private:
    const ProxiesLookup& lookup_;
    std::string group_;
    GroupType type_ = GroupType::Selector;
    std::optional<std::string> testUrl_;
    std::vector<Proxy> members_;
};

class ProxyListRowsModel : public proxies::SyncedListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
  public:
    enum Role {
        HeaderRole = Qt::UserRole + 1,
        GroupNameRole,
        GroupTypeRole,
        GroupIconRole,
        UnfoldedRole,
        SelectedNameRole,
        CardsRole,
        GroupIndexRole,
        FirstRole
    };
    struct Row {
        bool header = true;
        std::string group;
        int groupIndex = 0;
        GroupType type = GroupType::Selector;
        std::string icon;
        std::optional<std::string> testUrl;
        bool unfolded = false;
        int first = 0;               // cards: the first member's index in its group
        std::vector<Proxy> members;  // cards: this row's members
        friend bool operator==(const Row&, const Row&) = default;
    };

    explicit ProxyListRowsModel(const ProxiesLookup& lookup, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    // The rows for the shown groups, the unfolded set and the columns.
    static std::vector<Row> rowsOf(const std::vector<ProxyGroupsModel::Row>& groups,
                                   const std::function<bool(const std::string&)>& unfolded, int columns);
    void setRows(std::vector<Row> rows);
    void delaysChanged(const ChangedNames& names);
    void selectionsChanged();
    const std::vector<Row>& rows() const { return rows_; }
    // The header row of the group; -1 when it is not shown.
    Q_INVOKABLE int headerRow(const QString& group) const;

  signals:
    void countChanged();

  private:
    const ProxiesLookup& lookup_;
    std::vector<Row> rows_;
};

// The tab layout's live pages: the current group's and its neighbours', by
// group name. A page keeps its row while it stays live, so a search that
// removes tabs or a tab switch builds only the pages that became live. A
// page that stops being live stays, hidden, until the frame under way has
// ended, so the keystroke or tap that dropped it does not wait for its
// cards to go.
class ProxyTabPagesModel : public proxies::SyncedListModel {
    Q_OBJECT
    // The item that shows the pages; its window's frames time the drops.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
  public:
    enum Role { NameRole = Qt::UserRole + 1, CurrentRole };
    struct Row {
        std::string name;
        bool current = false;
        friend bool operator==(const Row&, const Row&) = default;
    };

    using SyncedListModel::SyncedListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The pages around `current` (none when it is outside `names`).
    void setPages(const std::vector<std::string>& names, int current);
    // Every row, the pages on their way out included.
    const std::vector<Row>& rows() const { return rows_; }
    // The live pages alone.
    const std::vector<Row>& livePages() const { return live_; }

    QQuickItem* view() const { return view_; }
    void setView(QQuickItem* view);

  signals:
    void viewChanged();

  private:
    void sync(const std::vector<Row>& next);
    // Drops the pages that are no longer live after the frame under way, or
    // at once without a shown window.
    void dropAfterFrame();

    std::vector<Row> rows_;
    std::vector<Row> live_;
    QPointer<QQuickItem> view_;
    bool dropping_ = false;
};

}  // namespace brisel
