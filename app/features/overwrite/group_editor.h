#pragma once

// One opening of the proxy group editor: the profile, the editor's own scope
// holding the group being edited, and the group as it was when the sheet
// showed. The sheet hands this object to every page it pushes (the form,
// the member and provider pickers, the icon page); every edit replaces one
// field of the scoped group, and nothing is stored before a save.
//
// Saving refuses an empty name and a name another custom group of the
// profile bears; a group never saved gets a fresh id. Leaving follows the
// sheet's way (sheet_session.h); the close button leaves at once.

#include "app/features/overwrite/rule_list_model.h"
#include "app/features/overwrite/sheet_session.h"
#include "app/models/profile_config.h"
#include "app/providers/database_cells.h"
#include "app/providers/editor_scope.h"
#include "app/providers/setup_state_cells.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace brisel {

namespace db {
class Database;
}

namespace overwrite {

// The text of a digits-only field as a number: non-digits dropped, at most
// the first ten digits read (leading zeros ignored); none when no digit is
// left.
std::optional<std::int64_t> parseDigits(const QString& text);

// The pending set of a picker page, by the page's key.
using PendingSetOf = std::function<std::shared_ptr<Cell<OrderedSet<Json>>>(const std::string& key)>;

class GroupEditorSession : public SheetSession {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by a group list")
    Q_PROPERTY(QString profileId READ profileIdText CONSTANT)
    Q_PROPERTY(bool isNew READ isNew NOTIFY groupChanged)
    Q_PROPERTY(QString name READ name NOTIFY groupChanged)
    Q_PROPERTY(QString type READ type NOTIFY groupChanged)
    Q_PROPERTY(QStringList types READ types CONSTANT)
    Q_PROPERTY(QString icon READ icon NOTIFY groupChanged)
    Q_PROPERTY(bool hidden READ hidden NOTIFY groupChanged)
    Q_PROPERTY(bool disableUDP READ disableUDP NOTIFY groupChanged)
    Q_PROPERTY(bool lazy READ lazy NOTIFY groupChanged)
    Q_PROPERTY(QString filter READ filter NOTIFY groupChanged)
    Q_PROPERTY(QString excludeFilter READ excludeFilter NOTIFY groupChanged)
    Q_PROPERTY(QString excludeType READ excludeType NOTIFY groupChanged)
    Q_PROPERTY(QString expectedStatus READ expectedStatus NOTIFY groupChanged)
    Q_PROPERTY(QString url READ url NOTIFY groupChanged)
    Q_PROPERTY(QString maxFailedTimes READ maxFailedTimes NOTIFY groupChanged)
    Q_PROPERTY(QString interval READ interval NOTIFY groupChanged)
    // The member rows' status: "invalid" (some entry unknown), "all" (the
    // include-all flag), else "count" with the number of entries.
    Q_PROPERTY(QString proxiesStatus READ proxiesStatus NOTIFY validityChanged)
    Q_PROPERTY(int proxiesCount READ proxiesCount NOTIFY groupChanged)
    Q_PROPERTY(QString providersStatus READ providersStatus NOTIFY validityChanged)
    Q_PROPERTY(int providersCount READ providersCount NOTIFY groupChanged)
    Q_PROPERTY(bool dirty READ dirty NOTIFY groupChanged)

  public:
    struct Sources {
        std::int64_t profileId = 0;
        std::shared_ptr<ProxyGroups> groups;
        std::shared_ptr<DerivedCell<CustomOverwriteDate>> date;
        std::shared_ptr<TandrelConfigCell> config;
        const EditorScope* parentScope = nullptr;
        Ask ask;
        Tell tell;
        PendingSetOf pendingSet;
        // The icon records; none: the pages list nothing.
        db::Database* database = nullptr;
    };

    GroupEditorSession(Sources sources, ProxyGroup group, QObject* parent = nullptr);
    ~GroupEditorSession() override;

    // The new-group template: id -1, no name, Selector, nothing else.
    static ProxyGroup newGroup();

    std::int64_t profileId() const { return sources_.profileId; }
    QString profileIdText() const { return QString::number(sources_.profileId); }
    ProxyGroupProvider& groupCell() const { return scope_->proxyGroupProvider(); }
    ProxyGroup group() const { return groupCell().value(); }
    const ProxyGroup& originGroup() const { return origin_; }
    const Sources& sources() const { return sources_; }
    // The profile's lists as known now.
    CustomOverwriteDate date() const;
    // The configuration's proxy and group types by name (the last loaded).
    OrderedMap<std::string, std::string> typeMap() const;
    // The configuration's provider names (the last loaded).
    std::vector<std::string> configProviders() const;

    bool isNew() const { return group().id == -1; }
    QString name() const;
    QString type() const;
    static QStringList types();
    QString icon() const;
    bool hidden() const { return group().hidden.value_or(false); }
    bool disableUDP() const { return group().disableUDP.value_or(false); }
    bool lazy() const { return group().lazy.value_or(false); }
    QString filter() const;
    QString excludeFilter() const;
    QString excludeType() const;
    QString expectedStatus() const;
    QString url() const;
    QString maxFailedTimes() const;
    QString interval() const;
    QString proxiesStatus() const;
    int proxiesCount() const;
    QString providersStatus() const;
    int providersCount() const;
    bool dirty() const override { return !(group() == origin_); }

    // Edits: each replaces one field.
    Q_INVOKABLE void setName(const QString& text);
    Q_INVOKABLE void setType(const QString& name);
    Q_INVOKABLE void setIcon(const QString& text);
    Q_INVOKABLE void toggleHidden();
    Q_INVOKABLE void toggleDisableUDP();
    Q_INVOKABLE void toggleLazy();
    Q_INVOKABLE void setFilter(const QString& text);
    Q_INVOKABLE void setExcludeFilter(const QString& text);
    Q_INVOKABLE void setExcludeType(const QString& text);
    Q_INVOKABLE void setExpectedStatus(const QString& text);
    Q_INVOKABLE void setUrl(const QString& text);
    Q_INVOKABLE void setMaxFailedTimes(const QString& text);
    Q_INVOKABLE void setInterval(const QString& text);
    void setProxies(std::vector<std::string> names);
    void setUse(std::vector<std::string> names);
    Q_INVOKABLE void toggleIncludeAllProxies();
    Q_INVOKABLE void toggleIncludeAllProviders();
    void edit(const std::function<void(ProxyGroup&)>& change);

    // The sheet has shown: the group as it is now is the origin.
    Q_INVOKABLE void markOrigin() {
        origin_ = group();
        emit groupChanged();
    }
    // (The check action and Enter in the name field save; the close button
    // of the form is closeNow, unsaved edits dropped.)
    // The Delete row of a stored group.
    Q_INVOKABLE void requestDelete();

    // The steps, for callers that wait.
    QCoro::Task<bool> storeItem() override;
    QCoro::Task<bool> deleteGroup();

  signals:
    void groupChanged();
    void validityChanged();

  private:
    Sources sources_;
    std::unique_ptr<EditorScope> scope_;
    ProxyGroup origin_;
};

}  // namespace overwrite
}  // namespace brisel
