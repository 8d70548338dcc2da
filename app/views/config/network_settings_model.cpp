/*
 * Presents the system proxy, bypass list, TUN and VPN options as properties, reading each value
 * straight from the settings cells. A setter changes one field in a copy of the cell's record and
 * hands it back, and the cell's change signal then becomes the notification for QML. The only
 * state kept here is the last seen TUN pair, which filters the many unrelated changes of the core
 * options. Without settings the getters fall back to fixed or default values and the setters do
 * nothing.
 */
#include "app/views/config/network_settings_model.h"

#include "app/common/service_slot.h"
#include "app/enum/enum_support.h"
#include "app/providers/settings_cells.h"
#include "app/store/global_state.h"
#include "app/views/config/config_view_support.h"

namespace brisel {

namespace {

// Builds the text from pointer and length, since the string_view need not be zero-terminated.
QString nameText(TunStack stack) {
    const std::string_view name = enumName(stack);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

NetworkSettingsModel::NetworkSettingsModel(QObject* parent)
    : NetworkSettingsModel(config_view::runningSettings(), parent) {}

NetworkSettingsModel::NetworkSettingsModel(SettingsCells* settings, QObject* parent)
    : QObject(parent), settings_(settings) {
    if (settings_ == nullptr) return;
    // The signal is tied to the whole record, so a change of one of its fields announces all
    // properties that use it.
    connect(&settings_->networkSetting, &CellBase::changed, this, &NetworkSettingsModel::networkChanged);
    connect(&settings_->vpnSetting, &CellBase::changed, this, &NetworkSettingsModel::vpnChanged);
    // Only the TUN rows follow the core options, and only their two fields.
    lastTun_ = {tunEnable(), tunStack()};
    connect(&settings_->patchTandrelConfig, &CellBase::changed, this, [this] {
        std::pair<bool, QString> now{tunEnable(), tunStack()};
        // A new mixed port, for example, changes the cell but not this pair, so nothing is sent;
        // switching the stack from gvisor to mixed is.
        if (now == lastTun_) return;
        // Stored before the signal, so a handler that changes the TUN options again is compared
        // with the new pair.
        lastTun_ = std::move(now);
        emit tunChanged();
    });
}

bool NetworkSettingsModel::systemProxy() const {
    return settings_ != nullptr ? settings_->networkSetting.value().systemProxy : NetworkProps{}.systemProxy;
}

void NetworkSettingsModel::setSystemProxy(bool on) {
    if (settings_ == nullptr) return;
    settings_->networkSetting.update([on](NetworkProps props) {
        props.systemProxy = on;
        return props;
    });
}

// Keeps the stored order. Without settings the list is empty, not the record's default list.
QStringList NetworkSettingsModel::bypassDomain() const {
    QStringList out;
    if (settings_ == nullptr) return out;
    for (const auto& entry : settings_->networkSetting.value().bypassDomain)
        out.append(QString::fromStdString(entry));
    return out;
}

// Replaces the whole list, so an empty one removes all entries.
void NetworkSettingsModel::setBypassDomain(const QStringList& list) {
    if (settings_ == nullptr) return;
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(list.size()));
    for (const QString& entry : list) entries.push_back(entry.toStdString());
    settings_->networkSetting.update([&entries](NetworkProps props) {
        props.bypassDomain = entries;
        return props;
    });
}

// Answers false without settings, whatever the record's own default is.
bool NetworkSettingsModel::tunEnable() const {
    return settings_ != nullptr && settings_->patchTandrelConfig.value().tun.enable;
}

void NetworkSettingsModel::setTunEnable(bool on) {
    if (settings_ == nullptr) return;
    settings_->patchTandrelConfig.update([on](PatchTandrelConfig config) {
        config.tun.enable = on;
        return config;
    });
}

QString NetworkSettingsModel::tunStack() const {
    return nameText(settings_ != nullptr ? settings_->patchTandrelConfig.value().tun.stack : Tun{}.stack);
}

// Takes the enumeration name that tunStack() gives out. An unknown name leaves the stored stack in
// place.
void NetworkSettingsModel::setTunStack(const QString& stack) {
    if (settings_ == nullptr) return;
    const auto value = enumFromName<TunStack>(stack.toStdString());
    if (!value) return;
    settings_->patchTandrelConfig.update([value](PatchTandrelConfig config) {
        config.tun.stack = *value;
        return config;
    });
}

// The offered order is written out here, so a stack added to the enumeration appears only once it
// is listed.
QStringList NetworkSettingsModel::tunStacks() const {
    return {nameText(TunStack::gvisor), nameText(TunStack::system), nameText(TunStack::mixed)};
}

bool NetworkSettingsModel::vpnEnable() const {
    return settings_ != nullptr ? settings_->vpnSetting.value().enable : VpnProps{}.enable;
}

void NetworkSettingsModel::setVpnEnable(bool on) {
    if (settings_ == nullptr) return;
    settings_->vpnSetting.update([on](VpnProps props) {
        props.enable = on;
        return props;
    });
}

// Separate from systemProxy(): this flag lives in the VPN record, and changing one does not touch
// the other.
bool NetworkSettingsModel::vpnSystemProxy() const {
    return settings_ != nullptr ? settings_->vpnSetting.value().systemProxy : VpnProps{}.systemProxy;
}

void NetworkSettingsModel::setVpnSystemProxy(bool on) {
    if (settings_ == nullptr) return;
    settings_->vpnSetting.update([on](VpnProps props) {
        props.systemProxy = on;
        return props;
    });
}

}  // namespace brisel
