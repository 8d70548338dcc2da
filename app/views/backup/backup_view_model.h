#pragma once

// The backup and restore page: the WebDAV target with its reachability, the
// file name on the server, the four runs (to and from WebDAV, to and from a
// local file) and the restore strategy. Runs go through the global state's
// loading run under the backup tag; while one runs, no other starts. A
// restore of everything whose archive names another WebDAV target asks
// first; the working archive goes after every restore.

#include "app/enum/enum.h"
#include "app/models/settings.h"
#include "app/views/backup/dav_connection.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace brisel {

class Picker;

// Whether restoring `archived` would put another WebDAV target in place of
// `current` (an archive without one changes nothing to ask about).
bool namesOtherTarget(const std::optional<DAVProps>& archived, const std::optional<DAVProps>& current);

class BackupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasTarget READ hasTarget NOTIFY targetChanged)
    Q_PROPERTY(QString account READ account NOTIFY targetChanged)
    Q_PROPERTY(QString address READ address NOTIFY targetChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY targetChanged)
    // -1 while a check runs, 1 reachable, 0 not (or no target).
    Q_PROPERTY(int connectivity READ connectivity NOTIFY connectivityChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QString restoreStrategy READ restoreStrategy NOTIFY restoreStrategyChanged)
    Q_PROPERTY(QStringList restoreStrategies READ restoreStrategies CONSTANT)
    Q_PROPERTY(QString suggestedFileName READ suggestedFileName CONSTANT)

  public:
    explicit BackupViewModel(QObject* parent = nullptr);
    ~BackupViewModel() override;

    // Tests: the pickers and the WebDAV clients to use.
    void setPicker(std::shared_ptr<Picker> picker) { picker_ = std::move(picker); }
    DAVConnectionController& connection() { return *connection_; }
    void setClientFactory(DAVConnectionController::Factory factory);

    bool hasTarget() const;
    QString account() const;
    QString address() const;
    QString fileName() const;
    int connectivity() const;
    bool running() const { return running_; }
    QString restoreStrategy() const;
    QStringList restoreStrategies() const;
    QString suggestedFileName() const;

    // Shows a reachability (-1, 0, 1) and a running run without a server:
    // the screenshot catalogue's states.
    Q_INVOKABLE void preview(int connectivity, bool running);

    // A returned name (undefined: nothing) replaces the file name.
    Q_INVOKABLE void setFileName(const QVariant& name);
    // A returned strategy (undefined: nothing) is stored.
    Q_INVOKABLE void setRestoreStrategy(const QVariant& strategy);

    Q_INVOKABLE void backupOnWebDAV();
    // option: "all" or "onlyProfiles"; undefined: nothing.
    Q_INVOKABLE void restoreOnWebDAV(const QVariant& option);
    Q_INVOKABLE void backupOnLocal();
    Q_INVOKABLE void restoreOnLocal(const QVariant& option);

    // The runs: true or false as they ended, none when one was running
    // already, the run failed (its error shown) or it did not start.
    QCoro::Task<std::optional<bool>> backupOnWebDAVTask();
    QCoro::Task<std::optional<bool>> restoreOnWebDAVTask(RestoreOption option);
    QCoro::Task<std::optional<bool>> backupOnLocalTask();
    QCoro::Task<std::optional<bool>> restoreOnLocalTask(RestoreOption option);

  signals:
    void targetChanged();
    void connectivityChanged();
    void runningChanged();
    void restoreStrategyChanged();

  private:
    std::shared_ptr<Picker> picker();
    void setRunning(bool running);
    // Runs `work` as a loading run titled `title`; shows `success` when it
    // yields true.
    QCoro::Task<std::optional<bool>> run(QString title, QString success,
                                         std::function<QCoro::Task<bool>()> work);
    // Asks before a restore of everything brings another WebDAV target.
    static QCoro::Task<bool> confirmRestoredTarget(const Config& restored);
    static QCoro::Task<bool> restoreArchive(RestoreOption option);

    std::unique_ptr<DAVConnectionController> connection_;
    std::shared_ptr<Picker> picker_;
    bool running_ = false;
    std::optional<int> previewConnectivity_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
