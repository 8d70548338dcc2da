/*
 * Holds the working state behind the core settings pages' dialogs and lists, and carries accepted
 * results back into the shared settings cells. The constructors QML uses fetch the running
 * settings or state, which may be null; the objects then work on default values and store nothing.
 * Dialog objects copy the stored values when opened and write only on submit, apply or reset,
 * while the list models and the DNS warning also listen to cell changes. Most writes hand the cell
 * a function that changes a few fields in a copy of the whole record, so the other fields carry
 * over. In the Wi-Fi list, an edit goes to the cell first and the rows follow from the cell's
 * change signal, except for a move, which updates the rows itself.
 */
#include "app/views/config/core_settings_models.h"

#include "app/common/app_path.h"
#include "app/common/async/future.h"
#include "app/common/service_slot.h"
#include "app/common/utils.h"
#include "app/enum/enum_support.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/settings_cells.h"
#include "app/providers/transient_cells.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"
#include "app/views/config/config_view_support.h"

#include <QDir>
#include <QJSValue>

namespace brisel {

namespace {

// Turns a QML value into text while keeping "none" apart from "empty": undefined and null give
// nullopt, a non-null empty string is still a value. The callers below rely on this to tell a
// cancelled dialog from an entered text.
std::optional<QString> optionalText(const QVariant& value) {
    const QVariant v = config_view::plainValue(value);
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString();
}

// Fixes the row order of the geo list: row 0 is MMDB and row 3 is GEOSITE. The same index selects
// the entry of flags_, and the signals that cover all rows end at index 3, so the length must stay
// in step with both.
constexpr std::array<GeoResource, 4> kResources{GeoResource::MMDB, GeoResource::ASN, GeoResource::GEOIP,
                                                GeoResource::GEOSITE};

}  // namespace

// ---------------------------------------------------------------------------
// Checks

QString CoreSettingsChecks::notEmpty(const QString& text, const QString& titleKey) const {
    if (!text.isEmpty()) return {};
    return AppLocalizations::format(QStringLiteral("emptyTip"),
                                    l10n::MessageArgument(AppLocalizations::lookup(titleKey)));
}

// Read from a freshly built record, so the answer is the built-in address even when the user has
// stored another one.
QString CoreSettingsChecks::defaultTestUrl() const {
    return QString::fromStdString(AppSettingProps().testUrl);
}

// ---------------------------------------------------------------------------
// Ports

PortsForm::PortsForm(QObject* parent) : PortsForm(config_view::runningSettings(), parent) {}

// Copies the ports once as text; later changes of the cell do not reach the form. Without settings
// the record's own defaults are shown. The order mixed, port, socks, redir, tproxy must match the
// indexes submit() reads back and the label order.
PortsForm::PortsForm(SettingsCells* settings, QObject* parent) : QObject(parent), settings_(settings) {
    const PatchTandrelConfig stored =
        settings_ != nullptr ? settings_->patchTandrelConfig.value() : PatchTandrelConfig();
    texts_ = {QString::number(stored.mixedPort), QString::number(stored.port),
              QString::number(stored.socksPort), QString::number(stored.redirPort),
              QString::number(stored.tproxyPort)};
}

QStringList PortsForm::texts() const { return QStringList(texts_.begin(), texts_.end()); }

// Judges all five texts on each call and then blanks the messages that are not due yet. With only
// field 2 edited, entry 2 may carry a message and the other four stay empty until submit() sets
// checked_.
QStringList PortsForm::errors() const {
    const core_settings::PortErrors all = core_settings::portErrors(texts_);
    QStringList out;
    for (int i = 0; i < core_settings::kPortFieldCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        out.append(checked_ || edited_[at] ? all[at] : QString());
    }
    return out;
}

void PortsForm::setMore(bool more) {
    if (more == more_) return;
    more_ = more;
    emit moreChanged();
}

QStringList PortsForm::labelKeys() const {
    QStringList out;
    for (int i = 0; i < core_settings::kPortFieldCount; ++i) out.append(core_settings::portLabelKey(i));
    return out;
}

void PortsForm::edit(int field, const QString& text) {
    // The index comes from QML, so one outside the five fields is ignored before it can reach the
    // arrays.
    if (field < 0 || field >= core_settings::kPortFieldCount) return;
    const auto at = static_cast<std::size_t>(field);
    // Set even when the text is the same, because touching a field is what makes its message
    // visible.
    edited_[at] = true;
    if (texts_[at] != text) {
        texts_[at] = text;
        emit textsChanged();
    }
    // Sent without comparing texts: the edited flag alone can reveal a message. The whole list is
    // announced because the check takes all five texts together.
    emit errorsChanged();
}

// Turns on every message first, so a refused form shows what is wrong in fields that were never
// touched.
bool PortsForm::submit() {
    checked_ = true;
    const core_settings::PortErrors all = core_settings::portErrors(texts_);
    emit errorsChanged();
    if (!core_settings::portsValid(all)) {
        // Starts at 1 because field 0, the mixed port, is not one of the extra fields; an error
        // there alone leaves the view as it is. An error in field 3, for example, opens the extra
        // fields.
        for (int i = 1; i < core_settings::kPortFieldCount; ++i)
            if (!all[static_cast<std::size_t>(i)].isEmpty()) setMore(true);
        return false;
    }
    // A valid form still answers true without settings, so the dialog can close although nothing
    // is stored.
    if (settings_ == nullptr) return true;
    std::array<std::int64_t, core_settings::kPortFieldCount> ports{};
    // Runs only after the check has passed. A text that parseWhole gives no number for is stored
    // as 0, the value resetPorts() uses for a port that is off.
    for (std::size_t i = 0; i < ports.size(); ++i)
        ports[i] = core_settings::parseWhole(texts_[i]).value_or(0);
    // One update for all five ports, so listeners do not see a mix of old and new values.
    settings_->patchTandrelConfig.update([&ports](PatchTandrelConfig config) {
        config.mixedPort = ports[0];
        config.port = ports[1];
        config.socksPort = ports[2];
        config.redirPort = ports[3];
        config.tproxyPort = ports[4];
        return config;
    });
    return true;
}

// Changes the stored ports only. texts_ keeps what the form had, so a form that is already open
// does not show the reset values.
void PortsForm::resetPorts() {
    if (settings_ == nullptr) return;
    settings_->patchTandrelConfig.update([](PatchTandrelConfig config) {
        config.mixedPort = core_settings::kDefaultMixedPort;
        config.port = 0;
        config.socksPort = 0;
        config.redirPort = 0;
        config.tproxyPort = 0;
        return config;
    });
}

// ---------------------------------------------------------------------------
// User agent

UaChoice::UaChoice(QObject* parent) : UaChoice(config_view::runningSettings(), parent) {}

UaChoice::UaChoice(SettingsCells* settings, QObject* parent) : QObject(parent), settings_(settings) {
    open();
}

void UaChoice::setGroup(const QString& group) {
    if (group == group_) return;
    group_ = group;
    emit changed();
}

void UaChoice::setCustomText(const QString& text) {
    // The same text is let through once while checked_ is false, since that first call still has
    // to switch the error display on.
    if (text == customText_ && checked_) return;
    customText_ = text;
    checked_ = true;
    emit changed();
}

// Stays empty after open() until the custom text is set or a submit is tried, so a freshly opened
// dialog does not start with an error.
QString UaChoice::customError() const {
    return checked_ ? core_settings::uaCustomError(group_, customText_) : QString();
}

bool UaChoice::customSelected() const { return group_ == customSentinel(); }

// Reads two cells: the agent in use comes from the core options and the remembered custom text
// from the app settings. The custom text can therefore be offered again while a preset is in use.
// An absent agent is passed on as nullopt, not as an empty text.
void UaChoice::open() {
    std::optional<QString> stored;
    QString custom;
    if (settings_ != nullptr) {
        if (const auto& ua = settings_->patchTandrelConfig.value().globalUa)
            stored = QString::fromStdString(*ua);
        custom = QString::fromStdString(settings_->appSetting.value().customUserAgent);
    }
    const core_settings::UaOpening opening = core_settings::uaOpening(stored, custom);
    group_ = opening.group;
    customText_ = opening.customText;
    checked_ = false;
    emit changed();
}

// Builds the result without storing it; apply() does that with what the closed dialog returns. The
// invalid QVariant given for a refused text reaches QML as undefined, which apply() ignores.
QVariant UaChoice::submit() {
    if (customSelected()) {
        // Set before the text is checked, so that a refusal comes with its message in customError.
        checked_ = true;
        emit changed();
        if (!core_settings::uaCustomError(group_, customText_).isEmpty()) return {};
        return QVariantMap{{QStringLiteral("text"), customText_}, {QStringLiteral("custom"), true}};
    }
    return QVariantMap{{QStringLiteral("text"), group_}, {QStringLiteral("custom"), false}};
}

void UaChoice::apply(const QVariant& result) {
    const QVariant given = config_view::plainValue(result);
    if (settings_ == nullptr || !given.isValid() || given.isNull()) return;
    const QVariantMap map = given.toMap();
    const core_settings::UaWrite write = core_settings::uaWrite(map.value(QStringLiteral("text")).toString(),
                                                                map.value(QStringLiteral("custom")).toBool());
    // The two halves treat "absent" differently. Without a customUserAgent the remembered text is
    // left alone, but without a globalUa the stored agent is cleared, because nullopt is written
    // below.
    if (write.customUserAgent) {
        const std::string custom = write.customUserAgent->toStdString();
        settings_->appSetting.update([&custom](AppSettingProps props) {
            props.customUserAgent = custom;
            return props;
        });
    }
    const std::optional<std::string> ua =
        write.globalUa ? std::optional<std::string>(write.globalUa->toStdString()) : std::nullopt;
    settings_->patchTandrelConfig.update([&ua](PatchTandrelConfig config) {
        config.globalUa = ua;
        return config;
    });
}

// ---------------------------------------------------------------------------
// The DNS reset and warning

CoreSettingsActions::CoreSettingsActions(QObject* parent)
    : CoreSettingsActions(config_view::runningSettings(), parent) {}

CoreSettingsActions::CoreSettingsActions(SettingsCells* settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    // Returning before the connection is made keeps refresh() from running without settings, as it
    // uses the pointer unchecked. The direct call afterwards supplies the first value, since the
    // cell only reports later changes.
    if (settings_ == nullptr) return;
    connect(&settings_->patchTandrelConfig, &CellBase::changed, this, &CoreSettingsActions::refresh);
    refresh();
}

// The cell reports a change of any core option, so the flag is compared and announced only when it
// flips. With a listen address that binds all interfaces, turning allowLan on takes the flag from
// true to false.
void CoreSettingsActions::refresh() {
    const PatchTandrelConfig& config = settings_->patchTandrelConfig.value();
    const bool answers =
        !config.allowLan && core_settings::listenBindsAll(QString::fromStdString(config.dns.listen));
    if (answers != dnsAnswersNetwork_) {
        dnsAnswersNetwork_ = answers;
        emit dnsAnswersNetworkChanged();
    }
}

void CoreSettingsActions::resetDns() {
    if (settings_ == nullptr) return;
    settings_->patchTandrelConfig.update([](PatchTandrelConfig config) {
        // Replaces the DNS block with a default-built one; the other core options stay as stored.
        config.dns = Dns();
        return config;
    });
}

// ---------------------------------------------------------------------------
// Excluded Wi-Fi names

SsidListModel::SsidListModel(QObject* parent) : SsidListModel(config_view::runningSettings(), parent) {}

SsidListModel::SsidListModel(SettingsCells* settings, QObject* parent)
    : QAbstractListModel(parent), settings_(settings), selection_(watchKeyedSet(Utils().id().toStdString())) {
    // Every opening starts with nothing selected.
    selection_->set({});
    // Connected after the clearing above, so that step sends nothing from here. The cell does not
    // say which names changed, so the whole range is reported. An empty list has no valid index to
    // report, but the selected count is still announced.
    connect(selection_.get(), &CellBase::changed, this, [this] {
        if (!names_.isEmpty()) emit dataChanged(index(0), index(count() - 1), {SelectedRole});
        emit selectionChanged();
    });
    if (settings_ == nullptr) return;
    connect(&settings_->excludeSSIDs, &CellBase::changed, this, &SsidListModel::sync);
    for (const auto& name : settings_->excludeSSIDs.value()) names_.append(QString::fromStdString(name));
}

int SsidListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant SsidListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    const QString& name = names_.at(index.row());
    if (role == NameRole || role == Qt::DisplayRole) return name;
    if (role == SelectedRole) return selected().contains(name);
    return {};
}

QHash<int, QByteArray> SsidListModel::roleNames() const {
    return {{NameRole, "name"}, {SelectedRole, "selected"}};
}

int SsidListModel::selectedCount() const { return static_cast<int>(selected().size()); }

// Rebuilt from the JSON set on each call, skipping entries that are not strings.
QStringList SsidListModel::selected() const {
    QStringList out;
    for (const Json& entry : selection_->value())
        if (entry.is_string()) out.append(QString::fromStdString(entry.get<std::string>()));
    return out;
}

void SsidListModel::setSelected(const QStringList& names) {
    OrderedSet<Json> next;
    for (const QString& name : names) next.insert(Json(name.toStdString()));
    selection_->set(std::move(next));
}

// Brings the rows in line with the stored list after any change, including the ones apply() and
// removeSelected() make. After move() the lists are already equal and it stops at the comparison.
void SsidListModel::sync() {
    QStringList next;
    for (const auto& name : settings_->excludeSSIDs.value()) next.append(QString::fromStdString(name));
    if (next == names_) return;
    // Same length: a reorder or a rename in place; rows report their data.
    if (next.size() == names_.size()) {
        names_ = next;
        emit dataChanged(index(0), index(count() - 1));
        // Sent although the count is the same, because the names property uses this signal too.
        emit countChanged();
        return;
    }
    beginResetModel();
    names_ = next;
    endResetModel();
    // Names that left the list leave the selection.
    QStringList kept;
    for (const QString& name : selected())
        if (names_.contains(name)) kept.append(name);
    // kept is a filtered copy of the selection, so equal sizes mean that nothing was dropped and
    // the write, with its signals, can be skipped.
    if (kept.size() != selectedCount()) setSelected(kept);
    emit countChanged();
}

QString SsidListModel::check(const QString& text, const QVariant& own) const {
    return core_settings::ssidError(names_, text, optionalText(own));
}

// Writes only to the cell and leaves names_ to sync(), so rows and selection are adjusted in one
// place. No result from the rule means there is nothing to store.
void SsidListModel::apply(const QVariant& own, const QVariant& result) {
    if (settings_ == nullptr) return;
    const std::optional<QStringList> next =
        core_settings::ssidsAfterEdit(names_, optionalText(own), optionalText(result));
    if (!next) return;
    std::vector<std::string> stored;
    for (const QString& name : *next) stored.push_back(name.toStdString());
    settings_->excludeSSIDs.set(std::move(stored));
}

void SsidListModel::toggleSelected(const QString& name) {
    QStringList now = selected();
    if (now.contains(name))
        now.removeAll(name);
    else
        now.append(name);
    setSelected(now);
}

// Works as a switch: with names A and B and only A selected it selects both, and a second call
// clears them. An empty list starts as "not all" and ends up with an empty selection either way.
void SsidListModel::selectAll() {
    const QStringList now = selected();
    bool all = !names_.isEmpty();
    for (const QString& name : names_) all = all && now.contains(name);
    setSelected(all ? QStringList() : names_);
}

void SsidListModel::clearSelection() { setSelected({}); }

void SsidListModel::removeSelected() {
    if (settings_ == nullptr) return;
    // Taken before the selection is cleared below, as the filter needs the old names. Clearing
    // comes before the store, so sync() has no vanished names left to trim.
    const QStringList gone = selected();
    std::vector<std::string> stored;
    for (const QString& name : names_)
        if (!gone.contains(name)) stored.push_back(name.toStdString());
    setSelected({});
    settings_->excludeSSIDs.set(std::move(stored));
}

// Refuses positions outside the list and a move onto itself, which Qt's row move does not accept.
bool SsidListModel::move(int from, int to) {
    if (settings_ == nullptr || from < 0 || to < 0 || from >= count() || to >= count() || from == to)
        return false;
    QStringList next = names_;
    next.move(from, to);
    // Qt wants the row before which the item lands, counted before the move, while
    // QStringList::move takes the final position. Moving 0 to 2 therefore passes 3, and moving 2
    // to 0 passes 0.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    // The rows are updated before the cell, so sync() finds equal lists and the view sees a move,
    // not a burst of changed rows.
    names_ = next;
    endMoveRows();
    std::vector<std::string> stored;
    for (const QString& name : next) stored.push_back(name.toStdString());
    settings_->excludeSSIDs.set(std::move(stored));
    return true;
}

// ---------------------------------------------------------------------------
// Geo resources

GeoResourcesModel::GeoResourcesModel(QObject* parent) : QAbstractListModel(parent) {
    GlobalState* state = config_view::runningState();
    if (state == nullptr) return;
    settings_ = &state->container().settings();
    transient_ = &state->container().transient();
    // Kept as the basis for comparison: the cell also reports changes of unrelated core options,
    // and without it each of those would make the view read the file details again.
    shown_ = settings_->patchTandrelConfig.value().geoXUrl;
    connect(&settings_->patchTandrelConfig, &CellBase::changed, this, [this] {
        const GeoXUrl now = settings_->patchTandrelConfig.value().geoXUrl;
        if (now == shown_) return;
        shown_ = now;
        emit dataChanged(index(0), index(3), {UrlRole, DetailsRole});
    });
    watchFlags();
}

// Fetches one flag cell for each resource and holds it in flags_ for the life of the model, at the
// same index as its row.
void GeoResourcesModel::watchFlags() {
    for (std::size_t i = 0; i < kResources.size(); ++i) {
        const std::string key = geoResourceUpdatingKey(kResources[i]);
        flags_[i] = transient_->isUpdating.watch(key);
        const int row = static_cast<int>(i);
        // The file's details are read again when its update ends.
        connect(flags_[i].get(), &CellBase::changed, this, [this, row] {
            emit dataChanged(index(row), index(row), {UpdatingRole, DetailsRole});
        });
    }
}

int GeoResourcesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kResources.size());
}

// The names on disk do not follow the enumeration: MMDB is GEOIP.metadb, whereas GEOIP is
// GEOIP.dat. The final return covers a value outside the four.
QString GeoResourcesModel::fileNameOf(GeoResource resource) {
    switch (resource) {
        case GeoResource::MMDB:
            return QStringLiteral("GEOIP.metadb");
        case GeoResource::ASN:
            return QStringLiteral("ASN.mmdb");
        case GeoResource::GEOIP:
            return QStringLiteral("GEOIP.dat");
        case GeoResource::GEOSITE:
            return QStringLiteral("GEOSITE.dat");
    }
    return {};
}

QVariant GeoResourcesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const GeoResource resource = kResources[static_cast<std::size_t>(index.row())];
    switch (role) {
        case NameRole:
        case Qt::DisplayRole: {
            const std::string_view name = enumName(resource);
            // The length is passed along because a string_view need not end in a zero byte.
            return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        }
        case UrlRole: {
            const std::string* url = shown_.find(resource);
            return url != nullptr ? QString::fromStdString(*url) : QString();
        }
        case DefaultUrlRole: {
            const GeoXUrl defaults = defaultGeoXUrl();
            const std::string* url = defaults.find(resource);
            return url != nullptr ? QString::fromStdString(*url) : QString();
        }
        case DetailsRole:
            // Looked up on each request and not kept here, so a dataChanged with DetailsRole is
            // enough to make a view show the current file.
            return core_settings::fileDetailsAt(QDir(appPath().homeDirPath()).filePath(fileNameOf(resource)));
        case UpdatingRole: {
            // The entry is null when the model was built without a running state; the row then
            // counts as not updating.
            const auto& flag = flags_[static_cast<std::size_t>(index.row())];
            return flag != nullptr && flag->value();
        }
        default:
            return {};
    }
}

QHash<int, QByteArray> GeoResourcesModel::roleNames() const {
    return {{NameRole, "name"},
            {UrlRole, "url"},
            {DefaultUrlRole, "defaultUrl"},
            {DetailsRole, "details"},
            {UpdatingRole, "updating"}};
}

QString GeoResourcesModel::urlError(const QString& text) const { return core_settings::geoUrlError(text); }

// Stores through the geo resource action, not through the cell directly; shown_ and the row follow
// when the cell reports the change. No value, a bad row or the current address leaves everything
// as it is.
void GeoResourcesModel::setUrl(int row, const QVariant& url) {
    const std::optional<QString> given = optionalText(url);
    GlobalState* state = config_view::runningState();
    if (!given || state == nullptr || row < 0 || row >= rowCount()) return;
    const GeoResource resource = kResources[static_cast<std::size_t>(row)];
    if (data(index(row), UrlRole).toString() == *given) return;
    try {
        state->container().geoResourceAction().updateGeoResourceUrl(resource, *given);
    } catch (const std::exception& error) {
        MessageOptions options;
        options.title = data(index(row), NameRole).toString();
        options.cancelable = false;
        futureOf(state->showMessage(QString::fromUtf8(error.what()), options));
    }
}

// Checks the running state here because runSync() uses it without a test. The returned future is
// dropped, so the caller does not wait; progress shows through the updating flag.
void GeoResourcesModel::sync(int row) {
    if (row < 0 || row >= rowCount() || config_view::runningState() == nullptr) return;
    futureOf(runSync(kResources[static_cast<std::size_t>(row)]));
}

QCoro::Task<void> GeoResourcesModel::runSync(GeoResource resource) {
    GlobalState* state = config_view::runningState();
    StateContainer* container = &state->container();
    SafeRunOptions options;
    options.silence = false;
    options.title = AppLocalizations::lookup(QStringLiteral("tip"));
    // The lambda captures the container pointer and the resource by value, and the task stays in a
    // local until it is awaited. Nothing here reads a member of the model.
    auto run = state->safeRun(
        [container, resource] { return container->geoResourceAction().updateGeoResource(resource); },
        options);
    co_await run;
}

// Covers all four rows, 0 to 3, and names only the details role, so addresses and flags are not
// asked for again.
void GeoResourcesModel::refreshDetails() { emit dataChanged(index(0), index(3), {DetailsRole}); }

}  // namespace brisel
