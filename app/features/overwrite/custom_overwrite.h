#pragma once

// The custom overwrite block of a profile (`CustomOverwriteModel`): the
// numbers of custom groups and rules (-1 while a count loads), and the quick
// fill offered when the profile's configuration has groups or rules that the
// custom lists lack, which after a confirmation replaces both lists by the
// configuration's in one transaction. While it lives it keeps the profile's
// group, rule and editor-list cells loaded, so the list pages open on data.
//
// The overwrite view of a profile (`OverwriteViewModel`): the stored type
// (standard when none), stored at once on a card press; the parsed
// configuration kept loaded while the view is open; when the view goes, the
// current profile is applied again after the next frame, whatever changed.

#include "app/features/overwrite/rule_list_model.h"
#include "app/models/profile_config.h"
#include "app/providers/database_cells.h"
#include "app/providers/setup_state_cells.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace brisel {

namespace db {
class Database;
}

namespace overwrite {

class CustomOverwriteModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Empty: the current profile.
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY sourceChanged)
    Q_PROPERTY(int groupsCount READ groupsCount NOTIFY countsChanged)
    Q_PROPERTY(int rulesCount READ rulesCount NOTIFY countsChanged)
    Q_PROPERTY(bool showBanner READ showBanner NOTIFY countsChanged)

  public:
    struct Sources {
        std::int64_t profileId = 0;
        std::shared_ptr<DatabaseCountCell> groupsCount;
        std::shared_ptr<DatabaseCountCell> rulesCount;
        std::shared_ptr<TandrelConfigCell> config;
        // Held only, so that the list pages open on loaded data.
        std::vector<std::shared_ptr<CellBase>> keep;
        db::Database* database = nullptr;
        Ask ask;
    };

    explicit CustomOverwriteModel(QObject* parent = nullptr);
    ~CustomOverwriteModel() override;

    static Sources clientSources(StateContainer& container, std::int64_t profileId);
    void bind(Sources sources);

    QString profileId() const { return QString::number(sources_.profileId); }
    void setProfileId(const QString& id);
    int groupsCount() const;
    int rulesCount() const;
    bool showBanner() const;

    Q_INVOKABLE void quickFill();
    // Asks, waits for the configuration, writes; true when written.
    QCoro::Task<bool> fill();

  signals:
    void sourceChanged();
    void countsChanged();

  private:
    Sources sources_;
    std::vector<QMetaObject::Connection> connections_;
};

class OverwriteViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString profileId READ profileId WRITE setProfileId NOTIFY sourceChanged)
    // "standard", "script" or "custom".
    Q_PROPERTY(QString type READ type NOTIFY typeChanged)

  public:
    struct Sources {
        std::int64_t profileId = 0;
        Profiles* profiles = nullptr;
        std::shared_ptr<CellBase> typeCell;
        std::function<OverwriteType()> type;
        std::shared_ptr<TandrelConfigCell> config;
        // Runs once when the view goes.
        std::function<void()> onClose;
    };

    explicit OverwriteViewModel(QObject* parent = nullptr);
    // Applies the current profile again (once).
    ~OverwriteViewModel() override;

    static Sources clientSources(StateContainer& container, std::int64_t profileId);
    void bind(Sources sources);

    QString profileId() const { return QString::number(sources_.profileId); }
    void setProfileId(const QString& id);
    QString type() const;

    Q_INVOKABLE void setType(const QString& type);

  signals:
    void sourceChanged();
    void typeChanged();

  private:
    Sources sources_;
    bool bound_ = false;
    QMetaObject::Connection connection_;
};

}  // namespace overwrite
}  // namespace brisel
