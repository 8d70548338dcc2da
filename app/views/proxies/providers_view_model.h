#pragma once

// The external providers sheet: the core's proxy and rule providers as two
// lists, a sync of one HTTP provider, an upload of a local file into one
// provider, and the update of all providers with one dialog of the core's
// messages. Every action ends with the debounced group refresh.
//
// An upload is written only under the home folder's provider area (the
// path is resolved with symbolic links first), and only after the core
// has accepted the bytes; a refused upload leaves the old file as it was.

#include "app/models/core_messages.h"
#include "app/state/cell.h"
#include "app/views/proxies/row_sync.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class StateContainer;
class CoreController;

class ProviderListModel : public proxies::SyncedListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
  public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        VehicleTypeRole,
        CountRole,
        UpdatedAtRole,  // milliseconds since the epoch; 0 when never updated
        SubscriptionRole,
        UpdatingRole,
        IsHttpRole,
        // The last update in words and the entry count: "3 days ago  ·  42
        // entries"; empty when never updated.
        InfoRole
    };
    ProviderListModel(std::function<bool(const std::string&)> updating, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }

    void setProviders(const std::vector<ExternalProvider>& providers);
    void updatingChanged(const std::string& name);

  signals:
    void countChanged();

  private:
    std::function<bool(const std::string&)> updating_;
    std::vector<ExternalProvider> rows_;
};

class ProvidersViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brisel::ProviderListModel* proxyProviders READ proxyProviders CONSTANT)
    Q_PROPERTY(brisel::ProviderListModel* ruleProviders READ ruleProviders CONSTANT)

  public:
    struct Ports {
        // The picked file's bytes; none when cancelled.
        std::function<QCoro::Task<std::optional<QByteArray>>()> pickFile;
        CoreController* core = nullptr;  // none: the process-wide controller
        // The folder uploads may write under (canonicalised on use).
        QString providerArea;
        // The core's working folder, against which relative paths resolve.
        QString homeDir;
    };

    explicit ProvidersViewModel(QObject* parent = nullptr);
    ProvidersViewModel(StateContainer& container, Ports ports, QObject* parent = nullptr);
    ~ProvidersViewModel() override;

    ProviderListModel* proxyProviders() { return &proxy_; }
    ProviderListModel* ruleProviders() { return &rule_; }

    Q_INVOKABLE void sync(const QString& name);
    Q_INVOKABLE void upload(const QString& name);
    Q_INVOKABLE void updateAll();

    // The same, awaitable.
    QCoro::Task<void> syncProvider(std::string name);
    QCoro::Task<void> uploadProvider(std::string name);
    QCoro::Task<void> updateAllProviders();

    // Where an upload into a provider with `path` may be written: the
    // resolved file under `area`, or none (relative paths resolve against
    // `home`; symbolic links are followed before the check, and a link to a
    // missing file is refused).
    static std::optional<QString> uploadTarget(const QString& path, const QString& home, const QString& area);

  private:
    std::optional<ExternalProvider> provider(const std::string& name) const;
    void providersChanged();
    CoreController& core() const;

    StateContainer& container_;
    Ports ports_;
    ProviderListModel proxy_;
    ProviderListModel rule_;
    std::map<std::string, std::shared_ptr<Cell<bool>>> updating_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
