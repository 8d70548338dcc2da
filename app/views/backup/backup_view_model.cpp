/*
 * Runs backup and restore of the application's data, to a WebDAV server or a local file, and
 * exposes the target, its connectivity and the restore strategy as properties. The four operations
 * all pass through run, which admits one at a time, shows the loading state and reports success.
 * Both restores first put an archive at the backup file path and then share restoreArchive, which
 * consumes it. Settings are read from and written to the shared cells, and listeners turn cell
 * changes into property signals. Operations are coroutines that can outlast this object, so they
 * check the shared alive_ flag before touching members after a wait.
 */
#include "app/views/backup/backup_view_model.h"

#include "app/common/app_path.h"
#include "app/common/private_files.h"
#include "app/common/utils.h"
#include "app/desktop/picker.h"
#include "app/l10n/app_localizations.h"
#include "app/store/global_state.h"
#include "app/widgets/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlEngine>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace brisel {
namespace {

SettingsCells& settingsCells() { return GlobalState::instance().container().settings(); }

QString nameText(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Null, invalid and unknown names all give no option, and the callers then start nothing.
std::optional<RestoreOption> optionOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return enumFromName<RestoreOption>(value.toString().toStdString());
}

// Copies the picked file to the working archive on a worker, a piece at a
// time (a picked file may be large). An unreadable or vanished file raises
// its error and leaves no working archive behind.
QCoro::Task<> copyPickedArchive(QString from, QString to) {
    // The worker hands a failure back as text, and the awaiting coroutine throws it again as a
    // runtime_error, so the caller sees an ordinary exception. The lambda copies both paths and
    // shares nothing with the coroutine.
    auto copying = QtConcurrent::run([from, to]() -> std::optional<QString> {
        try {
            copyFileAtomically(from, to);
            return std::nullopt;
        } catch (const std::exception& e) {
            QFile::remove(to);
            return QString::fromUtf8(e.what());
        }
    });
    const std::optional<QString> error = co_await copying;
    if (error) throw std::runtime_error(error->toStdString());
}

}  // namespace

// Tells whether restoring would point the application at a different account. Only uri and user
// count, so a different fileName alone gives false. An archive without a target gives false, and
// an archive with one gives true when none is configured now.
bool namesOtherTarget(const std::optional<DAVProps>& archived, const std::optional<DAVProps>& current) {
    if (!archived) return false;
    if (!current) return true;
    return archived->uri != current->uri || archived->user != current->user;
}

BackupViewModel::BackupViewModel(QObject* parent)
    : QObject(parent), connection_(std::make_unique<DAVConnectionController>()) {
    SettingsCells& settings = settingsCells();
    connect(connection_.get(), &DAVConnectionController::valueChanged, this,
            &BackupViewModel::connectivityChanged);
    // The lambda reaches the controller through the connection_ member, so it goes on working
    // after setClientFactory has swapped the controller.
    listen(settings.davSetting, this, [this](const std::optional<DAVProps>& props) {
        emit targetChanged();
        connection_->update(props);
    });
    listen(settings.appSetting, this, [this](const AppSettingProps&) { emit restoreStrategyChanged(); });
    // Gives the controller the target as it stands now; later changes reach it through the
    // listener above.
    connection_->update(settings.davSetting.value());
}

// Coroutines hold their own copy of the alive_ pointer, so the flag can still be read after this
// object is gone and tells them to leave its members alone.
BackupViewModel::~BackupViewModel() {
    *alive_ = false;
    connection_->dispose();
}

// The new controller knows nothing of the old one's state, so it needs its own signal connection
// and the current target. The last signal makes bindings read connectivity again, since the value
// now comes from another controller.
void BackupViewModel::setClientFactory(DAVConnectionController::Factory factory) {
    connection_->dispose();
    connection_ = std::make_unique<DAVConnectionController>(std::move(factory));
    connect(connection_.get(), &DAVConnectionController::valueChanged, this,
            &BackupViewModel::connectivityChanged);
    connection_->update(settingsCells().davSetting.value());
    emit connectivityChanged();
}

bool BackupViewModel::hasTarget() const { return settingsCells().davSetting.value().has_value(); }

QString BackupViewModel::account() const {
    const auto& props = settingsCells().davSetting.value();
    return props ? QString::fromStdString(props->user) : QString();
}

QString BackupViewModel::address() const {
    const auto& props = settingsCells().davSetting.value();
    return props ? QString::fromStdString(props->uri) : QString();
}

QString BackupViewModel::fileName() const {
    const auto& props = settingsCells().davSetting.value();
    return props ? QString::fromStdString(props->fileName) : QString();
}

// Gives 1 for reachable, 0 for not reachable and -1 while the controller has no answer. A value
// set by preview wins over the controller.
int BackupViewModel::connectivity() const {
    if (previewConnectivity_) return *previewConnectivity_;
    const auto value = connection_->value();
    return value ? (*value ? 1 : 0) : -1;
}

QString BackupViewModel::restoreStrategy() const {
    return nameText(enumName(settingsCells().appSetting.value().restoreStrategy));
}

QStringList BackupViewModel::restoreStrategies() const {
    QStringList names;
    for (const RestoreStrategy strategy : enumValues<RestoreStrategy>())
        names.push_back(nameText(enumName(strategy)));
    return names;
}

// Stops the live controller and pins the connectivity shown, so a given state can be displayed.
// Values outside the range are clamped, so 5 becomes 1. The value is stored before the signal,
// because handlers read it back through connectivity.
void BackupViewModel::preview(int connectivity, bool running) {
    connection_->dispose();
    previewConnectivity_ = std::clamp(connectivity, -1, 1);
    emit connectivityChanged();
    setRunning(running);
}

QString BackupViewModel::suggestedFileName() const { return utils().getBackupFileName(); }

// Changes the name only within an existing target; with none configured there is no record to hold
// it. The rest of the target is copied unchanged.
void BackupViewModel::setFileName(const QVariant& name) {
    if (!name.isValid() || name.isNull()) return;
    Cell<std::optional<DAVProps>>& cell = settingsCells().davSetting;
    if (!cell.value()) return;
    DAVProps next = *cell.value();
    next.fileName = name.toString().toStdString();
    cell.set(std::optional<DAVProps>(std::move(next)));
}

void BackupViewModel::setRestoreStrategy(const QVariant& strategy) {
    if (!strategy.isValid() || strategy.isNull()) return;
    const auto value = enumFromName<RestoreStrategy>(strategy.toString().toStdString());
    // A name that matches no strategy leaves the setting as it was.
    if (!value) return;
    Cell<AppSettingProps>& cell = settingsCells().appSetting;
    AppSettingProps next = cell.value();
    next.restoreStrategy = *value;
    cell.set(std::move(next));
}

// Looks for a picker in order: the one already kept, the hooked one, one hosted by the QML engine,
// then plain Qt dialogs. The hooked picker is not stored, so it is looked up again on each call,
// whereas the first picker built here is kept and from then on comes before the hook.
std::shared_ptr<Picker> BackupViewModel::picker() {
    if (picker_) return picker_;
    if (auto hooked = GlobalState::instance().container().actionHooks().picker) return hooked;
    if (QQmlEngine* engine = qmlEngine(this)) {
        picker_ = std::make_shared<Picker>(HostedFileDialogs::forEngine(engine), appPath().downloadDirPath());
        return picker_;
    }
    picker_ = std::make_shared<Picker>(std::make_shared<QtFileDialogs>(), appPath().downloadDirPath());
    return picker_;
}

void BackupViewModel::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    emit runningChanged();
}

// Wraps work in the loading state and shows the success message only when it returns true. The
// result is true or false as work answered, and empty when the run did not start or loadingRun
// gave no result. A cancelled save, for example, ends as false and shows no success message.
QCoro::Task<std::optional<bool>> BackupViewModel::run(QString title, QString success,
                                                      std::function<QCoro::Task<bool>()> work) {
    // One run at a time: the rows are disabled meanwhile, and a call that
    // comes anyway does not start.
    if (running_) co_return std::nullopt;
    setRunning(true);
    // Copied before the wait, since reading the member afterwards would itself need a living
    // object.
    auto alive = alive_;
    GlobalState& state = GlobalState::instance();
    auto running = state.loadingRun(std::move(work), LoadingTag::backup_restore, false, title);
    const SafeResult<bool> result = co_await running;
    // The view model may have been destroyed during the wait. What follows uses only the
    // coroutine's own values and the global state, so the message can still appear.
    if (*alive) setRunning(false);
    if (result && *result) {
        MessageOptions options;
        options.title = title;
        options.cancelable = false;
        state.showMessage(success, options);
    }
    co_return result ? std::optional<bool>(*result) : std::nullopt;
}

// Asks the user before a restore switches to another account; restoreArchive passes it to the
// restore action. An archive with no target, or with the same uri and user, is accepted without a
// question.
QCoro::Task<bool> BackupViewModel::confirmRestoredTarget(const Config& restored) {
    const std::optional<DAVProps> current = settingsCells().davSetting.value();
    if (!namesOtherTarget(restored.davProps, current)) co_return true;
    // Reading davProps is sound here, because namesOtherTarget returns true only when the archive
    // has a target.
    const QString target = QString::fromStdString(restored.davProps->user) + QStringLiteral(" @ ") +
                           QString::fromStdString(restored.davProps->uri);
    MessageOptions options;
    options.title = AppLocalizations().restore();
    auto asking = GlobalState::instance().showMessage(
        AppLocalizations::format(QStringLiteral("restoreOtherWebDAVTip"), target), options);
    const DialogAnswer answer = co_await asking;
    // Any answer other than true declines the restore.
    co_return answer == true;
}

// Expects the archive to be at the backup file path already. An exception is held until the file
// has been removed and then thrown again, so run still learns of the failure.
QCoro::Task<bool> BackupViewModel::restoreArchive(RestoreOption option) {
    const QString archive = appPath().backupFilePath();
    std::exception_ptr failure;
    bool restored = false;
    try {
        auto restoring =
            GlobalState::instance().container().backupAction().restore(option, &confirmRestoredTarget);
        restored = co_await restoring;
    } catch (...) {
        failure = std::current_exception();
    }
    // The working archive goes after every restore.
    QFile::remove(archive);
    if (failure) std::rethrow_exception(failure);
    co_return restored;
}

// ---- the runs

void BackupViewModel::backupOnWebDAV() { backupOnWebDAVTask(); }

QCoro::Task<std::optional<bool>> BackupViewModel::backupOnWebDAVTask() {
    // Taken before the run and kept by the lambda, so the client stays alive through the upload
    // even if the controller is replaced or the view model is destroyed. The lambda does not
    // capture this for the same reason.
    std::shared_ptr<DAVClient> client = connection_->client();
    auto running =
        run(AppLocalizations().backup(), AppLocalizations().backupSuccess(), [client]() -> QCoro::Task<bool> {
            if (!client) co_return false;
            auto building = GlobalState::instance().container().backupAction().backup();
            const QString path = co_await building;
            // An empty path means no archive was built, so there is nothing to upload or remove.
            if (path.isEmpty()) co_return false;
            std::exception_ptr failure;
            bool uploaded = false;
            try {
                auto uploading = client->backup(path);
                uploaded = co_await uploading;
            } catch (...) {
                failure = std::current_exception();
            }
            // Removes the local archive whether the upload succeeded, returned false or threw; a
            // held exception goes on only after that.
            QFile::remove(path);
            if (failure) std::rethrow_exception(failure);
            co_return uploaded;
        });
    co_return co_await running;
}

void BackupViewModel::restoreOnWebDAV(const QVariant& option) {
    if (const auto value = optionOf(option)) restoreOnWebDAVTask(*value);
}

QCoro::Task<std::optional<bool>> BackupViewModel::restoreOnWebDAVTask(RestoreOption option) {
    std::shared_ptr<DAVClient> client = connection_->client();
    auto running = run(AppLocalizations().restore(), AppLocalizations().restoreSuccess(),
                       [client, option]() -> QCoro::Task<bool> {
                           if (!client) co_return false;
                           auto downloading = client->restore();
                           if (!co_await downloading) {
                               // A failed download may leave a partial file, and restoreArchive,
                               // which normally removes it, is not reached on this path.
                               QFile::remove(appPath().backupFilePath());
                               throw std::runtime_error("the WebDAV server did not give the backup");
                           }
                           auto restoring = restoreArchive(option);
                           co_return co_await restoring;
                       });
    co_return co_await running;
}

void BackupViewModel::backupOnLocal() { backupOnLocalTask(); }

QCoro::Task<std::optional<bool>> BackupViewModel::backupOnLocalTask() {
    // The picker and the suggested name are fetched while the view model is certain to exist, so
    // the lambda needs neither of its members.
    std::shared_ptr<Picker> chooser = picker();
    const QString suggested = suggestedFileName();
    auto running = run(AppLocalizations().backup(), AppLocalizations().backupSuccess(),
                       [chooser, suggested]() -> QCoro::Task<bool> {
                           auto building = GlobalState::instance().container().backupAction().backup();
                           const QString path = co_await building;
                           if (path.isEmpty()) co_return false;
                           // The archive goes whatever the user chose.
                           auto saving = chooser->saveFileWithPath(suggested, path);
                           const std::optional<QString> chosen = co_await saving;
                           // No chosen path, as when the user cancels, counts as false and not as
                           // an error.
                           co_return chosen.has_value();
                       });
    co_return co_await running;
}

void BackupViewModel::restoreOnLocal(const QVariant& option) {
    if (const auto value = optionOf(option)) restoreOnLocalTask(*value);
}

QCoro::Task<std::optional<bool>> BackupViewModel::restoreOnLocalTask(RestoreOption option) {
    // The dialog opens before run is called, so this check keeps it from opening during another
    // operation. run checks again, because one may start while the dialog is open.
    if (running_) co_return std::nullopt;
    auto alive = alive_;
    auto picking = picker()->pickerFile();
    const std::optional<PickedFile> picked = co_await picking;
    // The view model can vanish while the dialog is open, and run is a member that uses its state,
    // so alive comes first. With no file picked, no loading state is shown.
    if (!*alive || !picked) co_return std::nullopt;
    const QString source = picked->path;
    auto running = run(AppLocalizations().restore(), AppLocalizations().restoreSuccess(),
                       [source, option]() -> QCoro::Task<bool> {
                           const QString archive = appPath().backupFilePath();
                           // Restoring works on a copy, because restoreArchive deletes its archive
                           // and the user's own file must survive. If the copy fails, the
                           // exception ends the work before any restore begins.
                           auto copying = copyPickedArchive(source, archive);
                           co_await copying;
                           auto restoring = restoreArchive(option);
                           co_return co_await restoring;
                       });
    co_return co_await running;
}

}  // namespace brisel
