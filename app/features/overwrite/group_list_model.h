#pragma once

// The custom proxy groups of one profile as rows, in their stored order,
// keyed by group id: icon, name, type and whether every member and provider
// is known to the profile. A drag shows its steps at once and writes one
// order key on the drop. A row (or a new group) opens in the group editor,
// whose session the list keeps until its sheet releases it.

#include "app/features/overwrite/group_editor.h"
#include "app/models/record.h"
#include "app/state/list_model.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brisel {

class StateContainer;

namespace overwrite {

struct GroupRow {
    std::string groupId;
    std::string name;
    std::string type;
    std::string icon;
    bool invalid = false;
    int position = 3;

    BRISEL_RECORD(GroupRow, (groupId), (name), (type), (icon), (invalid), (position))
};

class ProxyGroupListModel : public RecordListModel<GroupRow, std::string>, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY sourceChanged)

  public:
    explicit ProxyGroupListModel(QObject* parent = nullptr);
    ~ProxyGroupListModel() override;

    // The cells of the running client for the profile; the editor's
    // sessions take the same sources.
    static GroupEditorSession::Sources clientSources(StateContainer& container, std::int64_t profileId);
    void bind(GroupEditorSession::Sources sources);

    QString profileId() const { return QString::number(sources_.profileId); }
    void setProfileId(const QString& id);
    const std::vector<ProxyGroup>& groups() const { return groups_; }

    Q_INVOKABLE bool move(int from, int to);
    Q_INVOKABLE void commitMove(int from, int to);
    // The editor over the group of `row` (-1: a new group).
    Q_INVOKABLE brisel::overwrite::GroupEditorSession* openEditor(int row);

    void classBegin() override {}
    void componentComplete() override;

  signals:
    void sourceChanged();

  private:
    void attach();
    void refresh();
    void show();

    std::int64_t requested_ = 0;
    bool complete_ = false;
    GroupEditorSession::Sources sources_;
    std::vector<ProxyGroup> groups_;
    std::vector<QMetaObject::Connection> connections_;
};

}  // namespace overwrite
}  // namespace brisel
