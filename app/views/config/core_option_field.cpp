/*
 * Binds one settings field, named by a path such as "dns/enable", to a QML value that can be read,
 * written and watched. A static table maps each path to a binding: the cell that holds the field,
 * a reader, a writer and the choices of an enum. The toQml and fromQml overloads, picked by the
 * field's C++ type, do the conversion. A write does not touch value_; it sets the cell, whose
 * change signal leads to refresh, which reads the field again. An unknown path or absent settings
 * give an invalid value and refuse writes.
 */
#include "app/views/config/core_option_field.h"

#include "app/common/service_slot.h"
#include "app/enum/enum_support.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/settings_cells.h"
#include "app/store/global_state.h"
#include "app/views/config/config_view_support.h"
#include "app/views/config/rules/core_settings_rules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSValue>
#include <QRandomGenerator>

#include <array>
#include <functional>
#include <map>
#include <type_traits>

namespace brisel {

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The QML form of a field and back.
QVariant toQml(bool value) { return value; }
// std::int64_t is long on some platforms and long long on others; naming qlonglong gives QML the
// same variant type on both.
QVariant toQml(std::int64_t value) { return QVariant::fromValue<qlonglong>(value); }
QVariant toQml(const std::string& value) { return QString::fromStdString(value); }
// None is shown as an empty string, and the matching fromQml turns an empty string back into none.
QVariant toQml(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}
QVariant toQml(const std::vector<std::string>& value) {
    QStringList out;
    for (const auto& entry : value) out.append(QString::fromStdString(entry));
    return out;
}
// A list of key and value pairs rather than a QVariantMap, which would sort by key and lose the
// order of the entries.
QVariant toQml(const OrderedMap<std::string, std::string>& value) {
    QVariantList out;
    for (const auto& [key, text] : value)
        out.append(QVariantMap{{QStringLiteral("key"), QString::fromStdString(key)},
                               {QStringLiteral("value"), QString::fromStdString(text)}});
    return out;
}
// Enums cross to QML by name, the same name that enumFromName looks up on the way back.
template <BriselEnum E>
QVariant toQml(E value) {
    return qs(enumName(value));
}

// The type must match exactly: a number or a text is refused rather than converted, so 1 does not
// count as true.
bool fromQml(const QVariant& in, bool& out) {
    if (in.typeId() != QMetaType::Bool) return false;
    out = in.toBool();
    return true;
}
// Text fields hand over a string and other controls a number, so both are taken; out is written
// only on success.
bool fromQml(const QVariant& in, std::int64_t& out) {
    if (in.typeId() == QMetaType::QString) {
        const auto parsed = core_settings::parseWhole(in.toString());
        if (!parsed) return false;
        out = *parsed;
        return true;
    }
    bool ok = false;
    const double number = in.toDouble(&ok);
    // The round trip through an integer refuses fractions: 1.5 becomes 1, which no longer equals
    // 1.5, while 60.0 comes back unchanged and is stored as 60.
    if (!ok || number != static_cast<double>(static_cast<std::int64_t>(number))) return false;
    out = static_cast<std::int64_t>(number);
    return true;
}
bool fromQml(const QVariant& in, std::string& out) {
    if (in.typeId() != QMetaType::QString) return false;
    out = in.toString().toStdString();
    return true;
}
bool fromQml(const QVariant& in, std::optional<std::string>& out) {
    // An undefined or null value from QML clears the field and counts as a successful write.
    if (!in.isValid() || in.isNull()) {
        out.reset();
        return true;
    }
    if (in.typeId() != QMetaType::QString) return false;
    const QString text = in.toString();
    out = text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
    return true;
}
bool fromQml(const QVariant& in, std::vector<std::string>& out) {
    if (!in.canConvert<QVariantList>()) return false;
    std::vector<std::string> next;
    for (const QVariant& entry : in.toList()) next.push_back(entry.toString().toStdString());
    out = std::move(next);
    return true;
}
// The entries are gathered in `next` and moved over at the end, so a bad entry halfway leaves out
// as it was.
bool fromQml(const QVariant& in, OrderedMap<std::string, std::string>& out) {
    if (!in.canConvert<QVariantList>()) return false;
    OrderedMap<std::string, std::string> next;
    for (const QVariant& entry : in.toList()) {
        // The caller unwraps only the outer value; a single entry may still carry its own
        // JavaScript wrapper.
        const QVariantMap pair = config_view::plainValue(entry).toMap();
        const QString key = pair.value(QStringLiteral("key")).toString();
        // A repeated key refuses the whole list instead of letting the later entry replace the
        // earlier one. An entry that is no map has no key either and ends here.
        if (key.isEmpty() || next.contains(key.toStdString())) return false;
        next.set(key.toStdString(), pair.value(QStringLiteral("value")).toString().toStdString());
    }
    out = std::move(next);
    return true;
}
// A name that belongs to no value of the enum is refused, and out keeps its value.
template <BriselEnum E>
bool fromQml(const QVariant& in, E& out) {
    const auto value = enumFromName<E>(in.toString().toStdString());
    if (!value) return false;
    out = *value;
    return true;
}

// Empty for a type that is no enum; the constexpr test keeps enumValues from being instantiated
// for such types.
template <class T>
QStringList choicesOf() {
    QStringList out;
    if constexpr (BriselEnum<T>) {
        for (T value : enumValues<T>()) out.append(qs(enumName(value)));
    }
    return out;
}

// 128 random bits as 32 hexadecimal digits, from the system's generator.
std::string makeControllerSecret() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return bytes.toHex().toStdString();
}

}  // namespace

// What the table knows about one field. The cell getter needs no state, so a plain function
// pointer will do; read and write are std::function because most of them carry an accessor. A
// write returns false when the value does not convert, otherwise what the cell's set returns.
struct CoreOptionBinding {
    CellBase* (*cell)(SettingsCells&);
    std::function<QVariant(SettingsCells&)> read;
    std::function<bool(SettingsCells&, const QVariant&)> write;
    QStringList choices;
};

namespace {

// Builds a binding from one accessor that returns a reference to a field of whatever config it is
// given. The reference's type, stripped to T, selects the conversions and the choices at compile
// time, so a new field needs only a table row as long as its type has both overloads.
template <class Access>
CoreOptionBinding patchBinding(Access access) {
    using T = std::decay_t<decltype(access(std::declval<PatchTandrelConfig&>()))>;
    return {[](SettingsCells& s) -> CellBase* { return &s.patchTandrelConfig; },
            [access](SettingsCells& s) {
                // The accessor takes a non-const config, so even reading goes through a copy.
                PatchTandrelConfig copy = s.patchTandrelConfig.value();
                return toQml(access(copy));
            },
            [access](SettingsCells& s, const QVariant& value) {
                // The field is changed in a copy and the whole config is set at once: a refused
                // value leaves the cell alone, and the other fields keep their present values.
                PatchTandrelConfig copy = s.patchTandrelConfig.value();
                if (!fromQml(value, access(copy))) return false;
                return s.patchTandrelConfig.set(std::move(copy));
            },
            choicesOf<T>()};
}

// The same scheme over the app settings, except that the choices stay empty whatever the field's
// type.
template <class Access>
CoreOptionBinding appBinding(Access access) {
    return {[](SettingsCells& s) -> CellBase* { return &s.appSetting; },
            [access](SettingsCells& s) {
                AppSettingProps copy = s.appSetting.value();
                return toQml(access(copy));
            },
            [access](SettingsCells& s, const QVariant& value) {
                AppSettingProps copy = s.appSetting.value();
                if (!fromQml(value, access(copy))) return false;
                return s.appSetting.set(std::move(copy));
            },
            {}};
}

// The `auto&` return type matters: without it the lambda would return a copy of the field, and a
// write would have no config member to change.
#define BRISEL_PATCH(id, expr)                                                 \
    {                                                                          \
        id, patchBinding([](PatchTandrelConfig & p) -> auto& { return expr; }) \
    }
// The DNS fallback filter's rows: "dns/fallback-filter/<key>".
#define BRISEL_FILTER(key, member)                                                     \
    {                                                                                  \
        "dns/fallback-filter/" key, patchBinding([](PatchTandrelConfig & p) -> auto& { \
            FallbackFilter& filter = p.dns.fallbackFilter;                             \
            return filter.member;                                                      \
        })                                                                             \
    }
#define BRISEL_APP(id, expr)                                              \
    {                                                                     \
        id, appBinding([](AppSettingProps & a) -> auto& { return expr; }) \
    }

// Built on the first call and constant afterwards. A CoreOptionField keeps a pointer to its entry,
// which holds because the table lives as long as the program and is not changed once built.
const std::map<QString, CoreOptionBinding>& bindings() {
    static const std::map<QString, CoreOptionBinding> table = [] {
        std::map<QString, CoreOptionBinding> t{
            BRISEL_PATCH("log-level", p.logLevel),
            BRISEL_PATCH("global-ua", p.globalUa),
            BRISEL_PATCH("keep-alive-interval", p.keepAliveInterval),
            BRISEL_PATCH("mixed-port", p.mixedPort),
            BRISEL_PATCH("hosts", p.hosts),
            BRISEL_PATCH("ipv6", p.ipv6),
            BRISEL_PATCH("allow-lan", p.allowLan),
            BRISEL_PATCH("unified-delay", p.unifiedDelay),
            BRISEL_PATCH("find-process-mode", p.findProcessMode),
            BRISEL_PATCH("tcp-concurrent", p.tcpConcurrent),
            BRISEL_PATCH("geodata-loader", p.geodataLoader),
            BRISEL_PATCH("geo-auto-update", p.geoAutoUpdate),
            BRISEL_PATCH("geo-update-interval", p.geoUpdateInterval),
            BRISEL_PATCH("dns/enable", p.dns.enable),
            BRISEL_PATCH("dns/listen", p.dns.listen),
            BRISEL_PATCH("dns/use-hosts", p.dns.useHosts),
            BRISEL_PATCH("dns/use-system-hosts", p.dns.useSystemHosts),
            BRISEL_PATCH("dns/ipv6", p.dns.ipv6),
            BRISEL_PATCH("dns/respect-rules", p.dns.respectRules),
            BRISEL_PATCH("dns/prefer-h3", p.dns.preferH3),
            BRISEL_PATCH("dns/enhanced-mode", p.dns.enhancedMode),
            BRISEL_PATCH("dns/fake-ip-range", p.dns.fakeIpRange),
            BRISEL_PATCH("dns/fake-ip-filter", p.dns.fakeIpFilter),
            BRISEL_PATCH("dns/default-nameserver", p.dns.defaultNameserver),
            BRISEL_PATCH("dns/nameserver-policy", p.dns.nameserverPolicy),
            BRISEL_PATCH("dns/nameserver", p.dns.nameserver),
            BRISEL_PATCH("dns/fallback", p.dns.fallback),
            BRISEL_PATCH("dns/proxy-server-nameserver", p.dns.proxyServerNameserver),
            BRISEL_FILTER("geoip", geoip),
            BRISEL_FILTER("geoip-code", geoipCode),
            BRISEL_FILTER("geosite", geosite),
            BRISEL_FILTER("ipcidr", ipcidr),
            BRISEL_FILTER("domain", domain),
            BRISEL_APP("app/testUrl", a.testUrl),
        };
        // The rows from here on are written out by hand, because they live in another cell or do
        // more than convert one member.
        t.emplace(QStringLiteral("network/appendSystemDns"),
                  CoreOptionBinding{
                      [](SettingsCells& s) -> CellBase* { return &s.networkSetting; },
                      [](SettingsCells& s) { return QVariant(s.networkSetting.value().appendSystemDns); },
                      [](SettingsCells& s, const QVariant& value) {
                          NetworkProps copy = s.networkSetting.value();
                          if (!fromQml(value, copy.appendSystemDns)) return false;
                          return s.networkSetting.set(std::move(copy));
                      },
                      {}});
        // Opening the controller makes its secret once; the secret row shows
        // it only while the controller is open and takes no writes.
        t.emplace(
            QStringLiteral("external-controller"),
            CoreOptionBinding{
                [](SettingsCells& s) -> CellBase* { return &s.patchTandrelConfig; },
                [](SettingsCells& s) { return toQml(s.patchTandrelConfig.value().externalController); },
                [](SettingsCells& s, const QVariant& value) {
                    PatchTandrelConfig copy = s.patchTandrelConfig.value();
                    if (!fromQml(value, copy.externalController)) return false;
                    // Status and secret go into the same copy, so the cell is not set to an open
                    // controller with an empty secret. Closing leaves the secret stored, and
                    // opening again reuses it.
                    if (copy.externalController == ExternalControllerStatus::open && copy.secret.empty())
                        copy.secret = makeControllerSecret();
                    return s.patchTandrelConfig.set(std::move(copy));
                },
                choicesOf<ExternalControllerStatus>()});
        t.emplace(QStringLiteral("external-controller/secret"),
                  CoreOptionBinding{[](SettingsCells& s) -> CellBase* { return &s.patchTandrelConfig; },
                                    [](SettingsCells& s) {
                                        const PatchTandrelConfig& p = s.patchTandrelConfig.value();
                                        return QVariant(p.externalController == ExternalControllerStatus::open
                                                            ? QString::fromStdString(p.secret)
                                                            : QString());
                                    },
                                    [](SettingsCells&, const QVariant&) { return false; },
                                    {}});
        t.emplace(QStringLiteral("overrideDns"),
                  CoreOptionBinding{[](SettingsCells& s) -> CellBase* { return &s.overrideDns; },
                                    [](SettingsCells& s) { return QVariant(s.overrideDns.value()); },
                                    [](SettingsCells& s, const QVariant& value) {
                                        // This cell holds the bare bool, so there is no
                                        // surrounding struct to copy.
                                        bool next = false;
                                        if (!fromQml(value, next)) return false;
                                        return s.overrideDns.set(next);
                                    },
                                    {}});
        return t;
    }();
    return table;
}

#undef BRISEL_PATCH
#undef BRISEL_FILTER
#undef BRISEL_APP

}  // namespace

CoreOptionField::CoreOptionField(QObject* parent)
    : CoreOptionField(config_view::runningSettings(), QString(), parent) {}

// The settings may be null, as they are before the global state has its container; the pointer is
// not looked up again later. When given, they must stay alive while the field uses them.
CoreOptionField::CoreOptionField(SettingsCells* settings, const QString& field, QObject* parent)
    : QObject(parent), settings_(settings) {
    if (!field.isEmpty()) setField(field);
}

void CoreOptionField::setField(const QString& field) {
    if (field == field_) return;
    field_ = field;
    const auto& table = bindings();
    const auto it = table.find(field);
    binding_ = it != table.end() ? &it->second : nullptr;
    // The old cell is let go before the new one is connected; otherwise each change of field would
    // add another connection that calls refresh.
    QObject::disconnect(watch_);
    if (settings_ != nullptr && binding_ != nullptr)
        watch_ = connect(binding_->cell(*settings_), &CellBase::changed, this, &CoreOptionField::refresh);
    // The new name is announced first; valueChanged follows from refresh only if the value differs
    // from the previous field's.
    emit fieldChanged();
    refresh();
}

QStringList CoreOptionField::choices() const {
    return binding_ != nullptr ? binding_->choices : QStringList();
}

// Many fields share one cell, so this runs whenever any of them changes; the comparison keeps
// valueChanged quiet unless this field's value moved.
void CoreOptionField::refresh() {
    const QVariant next =
        settings_ != nullptr && binding_ != nullptr ? binding_->read(*settings_) : QVariant();
    // The type is compared too because variants of different numeric types can be equal: going
    // from a switch that is false to a number that is 0 must still be announced.
    if (next == value_ && next.typeId() == value_.typeId()) return;
    value_ = next;
    emit valueChanged();
}

bool CoreOptionField::write(const QVariant& value) {
    if (settings_ == nullptr || binding_ == nullptr) return false;
    const QVariant given = config_view::plainValue(value);
    // The core's own geo updates need a period above zero.
    if (field_ == QLatin1String("geo-update-interval")) {
        // Converted here only to test the range, as the binding converts again when it writes. 24
        // passes; 0, -1 and anything that is no whole number are refused.
        std::int64_t hours = 0;
        if (!fromQml(given, hours) || hours <= 0) return false;
    }
    return binding_->write(*settings_, given);
}

void CoreOptionField::copyValue() const {
    const QString text = value_.toString();
    // An empty value leaves the clipboard alone and shows no message. The secret row reads as
    // empty while the controller is closed, so nothing is copied then.
    if (text.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    if (GlobalState* state = ServiceSlot<GlobalState>::get())
        state->showNotifier(AppLocalizations::lookup(QStringLiteral("copySuccess")));
}

}  // namespace brisel
