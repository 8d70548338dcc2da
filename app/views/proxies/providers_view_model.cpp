/*
 * Turns the store's provider list into two list models, split by provider type, and runs the sync,
 * upload and update-all actions as coroutines. A change of the store's list leads to
 * providersChanged, which refills both models; a flag cell per provider name drives their updating
 * role, so progress shows without a refill. The steps of an action are free coroutines that get
 * what they need as copies or pointers and do not read the view model. Sync and upload steps
 * report failure by throwing, the update of the whole list by returned strings, so one failure
 * does not stop the rest.
 */
#include "app/views/proxies/providers_view_model.h"

#include "app/common/app_path.h"
#include "app/common/async/future.h"
#include "app/common/date_ext.h"
#include "app/common/private_files.h"
#include "app/core/core_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QVariantMap>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace brisel {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A failure whose text is shown as it is.
class ProviderError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::string text(const QString& key) { return AppLocalizations::lookup(key).toStdString(); }

// The "... ago" texts of the current language.
struct AgoTexts {
    static QString count(const char* key, int n) {
        return AppLocalizations::format(QString::fromLatin1(key), static_cast<qint64>(n));
    }
    QString yearsAgo(int n) const { return count("yearsAgo", n); }
    QString monthsAgo(int n) const { return count("monthsAgo", n); }
    QString daysAgo(int n) const { return count("daysAgo", n); }
    QString hoursAgo(int n) const { return count("hoursAgo", n); }
    QString minutesAgo(int n) const { return count("minutesAgo", n); }
    QString justNow() const { return AppLocalizations::lookup(QStringLiteral("justNow")); }
};

// A zero or negative time counts as never updated and gives an empty string, so the entry count is
// dropped as well. A zero count leaves just the time.
QString infoOf(const ExternalProvider& provider) {
    const std::int64_t at = provider.updateAt.millisecondsSinceEpoch();
    if (at <= 0) return {};
    QString info = DateTimeExtension::getLastUpdateTimeDesc(QDateTime::fromMSecsSinceEpoch(at), AgoTexts{});
    if (provider.count != 0) {
        info += QStringLiteral("  \u00B7  ") +
                AppLocalizations::format(QStringLiteral("entriesCount"), static_cast<qint64>(provider.count));
    }
    return info;
}

}  // namespace

// ---------------------------------------------------------------------------
// ProviderListModel

ProviderListModel::ProviderListModel(std::function<bool(const std::string&)> updating, QObject* parent)
    : SyncedListModel(parent), updating_(std::move(updating)) {}

int ProviderListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> ProviderListModel::roleNames() const {
    return {{NameRole, "name"},
            {VehicleTypeRole, "vehicleType"},
            {CountRole, "entryCount"},
            {UpdatedAtRole, "updatedAt"},
            {SubscriptionRole, "subscription"},
            {UpdatingRole, "updating"},
            {IsHttpRole, "isHttp"},
            {InfoRole, "info"}};
}

QVariant ProviderListModel::data(const QModelIndex& index, int role) const {
    // Rejects an index that is invalid, out of range or has a parent, so the row access below
    // needs no bounds check of its own.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const ExternalProvider& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case NameRole:
            return qs(row.name);
        case VehicleTypeRole:
            return qs(row.vehicleType);
        case CountRole:
            return static_cast<qint64>(row.count);
        case UpdatedAtRole:
            return static_cast<qint64>(std::max<std::int64_t>(0, row.updateAt.millisecondsSinceEpoch()));
        case SubscriptionRole:
            // An invalid QVariant reaches QML as undefined, which tells a provider without
            // subscription data from one whose numbers are 0.
            if (!row.subscriptionInfo) return {};
            return QVariantMap{
                {QStringLiteral("upload"), static_cast<qint64>(row.subscriptionInfo->upload)},
                {QStringLiteral("download"), static_cast<qint64>(row.subscriptionInfo->download)},
                {QStringLiteral("total"), static_cast<qint64>(row.subscriptionInfo->total)},
                {QStringLiteral("expire"), static_cast<qint64>(row.subscriptionInfo->expire)}};
        case UpdatingRole:
            // The flag lives outside the row, so it is asked for on each read; without a callback
            // the role is false.
            return updating_ ? updating_(row.name) : false;
        case IsHttpRole:
            return row.vehicleType == "HTTP";
        case InfoRole:
            return infoOf(row);
        default:
            return {};
    }
}

// The name serves as the row key and whole-value equality as the comparison. dataChanged goes out
// without a role list, which Qt reads as every role, because a changed provider may differ in any
// field. countChanged depends on the size alone, so swapping one provider for another does not
// emit it.
void ProviderListModel::setProviders(const std::vector<ExternalProvider>& providers) {
    const int before = count();
    proxies::syncRows(
        rows_, providers, [](const ExternalProvider& p) { return p.name; },
        [](const ExternalProvider& a, const ExternalProvider& b) { return a == b; },
        rowSignals([this](int row) { emit dataChanged(index(row), index(row)); }));
    if (before != count()) emit countChanged();
}

// Announces the flag by hand, since it is not part of rows_ and setProviders cannot notice its
// change. A name that is not in this list does nothing, which lets the caller notify both lists.
void ProviderListModel::updatingChanged(const std::string& name) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].name == name)
            emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)), {UpdatingRole});
    }
}

// ---------------------------------------------------------------------------
// ProvidersViewModel

namespace {

// Coroutines take their inputs by value: the callers' lambdas may be gone
// while they wait.
QCoro::Task<void> syncSteps(StateContainer* container, ExternalProvider provider) {
    auto updating = container->proxiesAction().updateProvider(std::move(provider));
    const std::string message = co_await updating;
    // The action reports failure as a non-empty text; the exception carries it out to safeRun.
    if (!message.empty()) throw ProviderError(message);
}

// Picks, checks, loads into the core, writes the file, then reads the provider back. The path and
// encoding checks come before the core call, so a refusal there changes neither the core nor the
// file.
QCoro::Task<void> uploadSteps(StateContainer* container, ProvidersViewModel::Ports ports,
                              CoreController* core, ExternalProvider provider) {
    auto picking = ports.pickFile();
    const std::optional<QByteArray> bytes = co_await picking;
    // A cancelled pick and a provider without a path both end here without an error.
    if (!bytes || !provider.path) co_return;
    const std::optional<QString> target = ProvidersViewModel::uploadTarget(
        QString::fromStdString(*provider.path), ports.homeDir, ports.providerArea);
    if (!target) throw ProviderError(text(QStringLiteral("providerPathOutsideTip")));
    // Stateless makes a sequence cut off at the end of the input count as an error instead of
    // waiting for more bytes: a file ending in the lone byte 0xC3 is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(*bytes);
    if (decoder.hasError()) throw ProviderError(text(QStringLiteral("notUtf8Tip")));
    // The core first: a refused upload leaves the file as it was.
    auto loading = core->sideLoadExternalProvider(decoded.toStdString(), provider.name);
    const std::string message = co_await loading;
    if (!message.empty()) throw ProviderError(message);
    try {
        // uploadTarget accepts a path that does not exist yet, so the folder is seen to first. The
        // picked bytes are written, not the decoded text, which keeps the file identical to the
        // picked one.
        ensurePrivateFolder(QFileInfo(*target).absolutePath());
        writeFileAtomically(*target, *bytes);
    } catch (const FileWriteError& error) {
        throw ProviderError(error.what());
    }
    // The store still holds the provider as it was before the upload, so the new state is fetched
    // from the core.
    auto reading = core->getExternalProvider(provider.name);
    const std::optional<ExternalProvider> fresh = co_await reading;
    container->transient().providers.setProvider(fresh);
}

// Gives an empty string for success and the message otherwise. Exceptions end here, so the loop in
// updateAllProviders can await the tasks one by one without losing the later outcomes.
QCoro::Task<std::string> updateOne(StateContainer* container, ExternalProvider provider) {
    try {
        auto updating = container->proxiesAction().updateProvider(std::move(provider));
        co_return co_await updating;
    } catch (const std::exception& error) {
        co_return std::string(error.what());
    } catch (...) {
        co_return std::string("unknown error");
    }
}

}  // namespace

ProvidersViewModel::ProvidersViewModel(QObject* parent)
    : ProvidersViewModel(GlobalState::instance().container(), Ports{}, parent) {}

// The two callbacks read updating_, which is declared after the lists and so is built later; this
// works because the list constructor stores its callback without calling it. A name with no flag
// counts as not updating.
ProvidersViewModel::ProvidersViewModel(StateContainer& container, Ports ports, QObject* parent)
    : QObject(parent),
      container_(container),
      ports_(std::move(ports)),
      proxy_([this](const std::string& name) {
          auto at = updating_.find(name);
          return at != updating_.end() && at->second->value();
      }),
      rule_([this](const std::string& name) {
          auto at = updating_.find(name);
          return at != updating_.end() && at->second->value();
      }) {
    if (ports_.homeDir.isEmpty()) ports_.homeDir = appPath().homeDirPath();
    if (ports_.providerArea.isEmpty())
        ports_.providerArea = QDir(appPath().profilesPath()).filePath("providers");
    if (!ports_.pickFile) {
        StateContainer* c = &container_;
        // Captures the container and not this, so the copy of the ports held by a running upload
        // does not depend on the view model. A missing picker, a cancelled pick and a file without
        // bytes all give nullopt.
        ports_.pickFile = [c]() -> QCoro::Task<std::optional<QByteArray>> {
            std::shared_ptr<Picker> picker = c->actionHooks().picker;
            if (!picker) co_return std::nullopt;
            auto picking = picker->pickerFile(true);
            const std::optional<PickedFile> picked = co_await picking;
            if (!picked || !picked->bytes) co_return std::nullopt;
            co_return *picked->bytes;
        };
    }
    connect(&container_.transient().providers, &CellBase::changed, this,
            &ProvidersViewModel::providersChanged);
    // The connection covers later changes, so the first fill is done by hand.
    providersChanged();
}

ProvidersViewModel::~ProvidersViewModel() { *alive_ = false; }

CoreController& ProvidersViewModel::core() const { return ports_.core ? *ports_.core : coreController(); }

void ProvidersViewModel::providersChanged() {
    std::vector<ExternalProvider> proxies;
    std::vector<ExternalProvider> rules;
    for (const ExternalProvider& provider : container_.transient().providers.value()) {
        if (provider.type == "Proxy") proxies.push_back(provider);
        if (provider.type == "Rule") rules.push_back(provider);
        // One watch per name for the life of the view model: an entry stays when its provider
        // leaves, so a returning one is not connected twice. A provider named ads has the key
        // provider_ads. The handler notifies both lists because the flag is tied to a name, not to
        // a type.
        if (!updating_.count(provider.name)) {
            auto flag = container_.transient().isUpdating.watch("provider_" + provider.name);
            const std::string name = provider.name;
            connect(flag.get(), &CellBase::changed, this, [this, name] {
                proxy_.updatingChanged(name);
                rule_.updatingChanged(name);
            });
            updating_.emplace(name, std::move(flag));
        }
    }
    // Comes after the loop, so the flags of new providers exist when a view reads the inserted
    // rows.
    proxy_.setProviders(proxies);
    rule_.setProviders(rules);
}

// Returns a copy, which a waiting coroutine can keep while the store's list changes.
std::optional<ExternalProvider> ProvidersViewModel::provider(const std::string& name) const {
    for (const ExternalProvider& p : container_.transient().providers.value()) {
        if (p.name == name) return p;
    }
    return std::nullopt;
}

std::optional<QString> ProvidersViewModel::uploadTarget(const QString& path, const QString& home,
                                                        const QString& area) {
    namespace fs = std::filesystem;
    if (path.trimmed().isEmpty()) return std::nullopt;
    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::path(area.toStdString()), error);
    if (error) return std::nullopt;
    fs::path given(path.toStdString());
    if (given.is_relative()) given = fs::path(home.toStdString()) / given;
    // Symbolic links of every existing part, the file's own included.
    const fs::path resolved = fs::weakly_canonical(given, error);
    if (error) return std::nullopt;
    // A link left after resolving is one whose target is missing: writing
    // through it would create that target, wherever it points.
    if (fs::is_symlink(fs::symlink_status(resolved, error))) return std::nullopt;
    // Compares whole path components, not characters. With the area /h/providers, the path
    // /h/providers/a.yaml passes, while /h/providers-old/a.yaml differs at the area's last
    // component and is refused. The second test refuses the area folder itself.
    const auto mismatch = std::mismatch(root.begin(), root.end(), resolved.begin(), resolved.end());
    if (mismatch.first != root.end() || mismatch.second == resolved.end()) return std::nullopt;
    return QString::fromStdString(resolved.string());
}

void ProvidersViewModel::sync(const QString& name) { futureOf(syncProvider(name.toStdString())); }
void ProvidersViewModel::upload(const QString& name) { futureOf(uploadProvider(name.toStdString())); }
void ProvidersViewModel::updateAll() { futureOf(updateAllProviders()); }

// An unknown name or a provider that is not HTTP skips the update but still asks for the group
// refresh. The container is taken into a local so the code after the wait does not go through
// this.
QCoro::Task<void> ProvidersViewModel::syncProvider(std::string name) {
    StateContainer* container = &container_;
    const std::optional<ExternalProvider> found = provider(name);
    if (found && found->vehicleType == "HTTP") {
        SafeRunOptions options;
        options.silence = false;
        // Awaited as a named task: GCC 12 mishandles temporaries inside co_await.
        auto run = GlobalState::instance().safeRun(
            [container, found] { return syncSteps(container, *found); }, options);
        co_await run;
    }
    container->proxiesAction().updateGroupsDebounce();
}

QCoro::Task<void> ProvidersViewModel::uploadProvider(std::string name) {
    StateContainer* container = &container_;
    const std::optional<ExternalProvider> found = provider(name);
    if (found) {
        auto run = GlobalState::instance().safeRun([container, ports = ports_, core = &core(), found] {
            return uploadSteps(container, ports, core, *found);
        });
        co_await run;
    }
    container->proxiesAction().updateGroupsDebounce();
}

QCoro::Task<void> ProvidersViewModel::updateAllProviders() {
    StateContainer* container = &container_;
    // A snapshot: the store's list may change during the updates, and providers[i] must go on
    // naming the provider of running[i].
    const std::vector<ExternalProvider> providers = container->transient().providers.value();
    // Every provider at once; each outcome on its own.
    std::vector<QCoro::Task<std::string>> running;
    running.reserve(providers.size());
    for (const ExternalProvider& p : providers) running.push_back(updateOne(container, p));
    std::vector<UpdatingMessage> messages;
    // The tasks already run when this loop starts, so awaiting them in order takes about as long
    // as the slowest, and the messages keep the provider order.
    for (std::size_t i = 0; i < running.size(); ++i) {
        std::string message = co_await running[i];  // a named task each
        if (!message.empty()) messages.push_back(UpdatingMessage{providers[i].name, std::move(message)});
    }
    container->proxiesAction().updateGroupsDebounce();
    if (!messages.empty())
        futureOf(GlobalState::instance().showAllUpdatingMessagesDialog(std::move(messages)));
}

}  // namespace brisel
