/*
 * Holds the form logic of a proxy group: text from the fields is cut or parsed, applied to the
 * scoped group through edit(), and announced by the cell's change signal. Status getters weigh the
 * group's members against the profile's known lists, so they are announced again when those lists
 * change too. storeItem() validates and writes a copy of the scoped group, while deleteGroup()
 * goes by origin_, the group as it was before editing.
 */
#include "app/features/overwrite/group_editor.h"

#include "app/common/async/future.h"
#include "app/common/snowflake.h"
#include "app/enum/enum.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/derived_state.h"

#include <QPointer>

namespace brisel::overwrite {

namespace {

// An absent value and an empty one look the same in the form.
QString optionalText(const std::optional<std::string>& value) {
    return QString::fromStdString(value.value_or(std::string()));
}

QString numberText(const std::optional<std::int64_t>& value) {
    return value ? QString::number(*value) : QString();
}

}  // namespace

// Separators and units may be typed freely: "5 000 ms" gives 5000. Leading zeros use up places as
// well, so "00000000012" stops after ten digits and gives 1.
std::optional<std::int64_t> parseDigits(const QString& text) {
    std::int64_t value = 0;
    int digits = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) continue;
        // Ten digits reach at most 9999999999, which fits 64 bits, so the multiplication below
        // cannot overflow.
        if (digits == 10) break;
        value = value * 10 + (c.unicode() - '0');
        ++digits;
    }
    // No digits is different from zero: "abc" gives none, "0" gives 0.
    if (digits == 0) return std::nullopt;
    return value;
}

// The initialisers depend on their order: the base reads sources.ask before sources is moved, and
// origin_ copies the group before the body moves it into the scope. markOrigin() may replace
// origin_ later.
GroupEditorSession::GroupEditorSession(Sources sources, ProxyGroup group, QObject* parent)
    : SheetSession(sources.ask ? sources.ask : clientAsk(), parent),
      sources_(std::move(sources)),
      origin_(group) {
    static const EditorScope root;
    // The fallback parent is static, so it outlives this constructor and is shared by the sessions
    // opened without a parent scope.
    scope_ =
        EditorScope::forProxyGroup(sources_.parentScope ? *sources_.parentScope : root, std::move(group));
    if (!sources_.ask) sources_.ask = clientAsk();
    if (!sources_.tell) sources_.tell = clientTell();
    connect(&groupCell(), &CellBase::changed, this, [this] {
        emit groupChanged();
        emit validityChanged();
    });
    if (sources_.date) {
        connect(sources_.date.get(), &CellBase::changed, this, &GroupEditorSession::validityChanged);
    }
}

GroupEditorSession::~GroupEditorSession() = default;

// The id -1 is what isNew(), storeItem() and deleteGroup() test to tell a group that was never
// stored.
ProxyGroup GroupEditorSession::newGroup() {
    ProxyGroup group;
    group.id = -1;
    group.type = GroupType::Selector;
    return group;
}

// The derived cell is preferred; without it the lists are worked out from the custom groups alone,
// with no configuration passed in.
CustomOverwriteDate GroupEditorSession::date() const {
    if (sources_.date) return sources_.date->value();
    return customOverwriteDateOf(std::nullopt,
                                 sources_.groups ? sources_.groups->list() : std::vector<ProxyGroup>{});
}

OrderedMap<std::string, std::string> GroupEditorSession::typeMap() const {
    // An empty map here means that no configuration has loaded yet, or that none was given.
    if (!sources_.config || !sources_.config->value().data) return {};
    const TandrelConfig& config = *sources_.config->value().data;
    // A reading without the map: built from the proxies and groups.
    return config.proxyTypeMap.empty() ? config.withBuiltProxyTypeMap().proxyTypeMap : config.proxyTypeMap;
}

std::vector<std::string> GroupEditorSession::configProviders() const {
    if (!sources_.config || !sources_.config->value().data) return {};
    return sources_.config->value().data->proxyProviders;
}

QString GroupEditorSession::name() const { return QString::fromStdString(group().name); }
QString GroupEditorSession::type() const { return QString::fromLatin1(enumName(group().type)); }

QStringList GroupEditorSession::types() {
    QStringList names;
    for (const auto name : EnumTraits<GroupType>::names) names.append(QString::fromLatin1(name));
    return names;
}

QString GroupEditorSession::icon() const { return optionalText(group().icon); }
QString GroupEditorSession::filter() const { return optionalText(group().filter); }
QString GroupEditorSession::excludeFilter() const { return optionalText(group().excludeFilter); }
QString GroupEditorSession::excludeType() const { return optionalText(group().excludeType); }
QString GroupEditorSession::expectedStatus() const { return optionalText(group().expectedStatus); }
QString GroupEditorSession::url() const { return optionalText(group().url); }
QString GroupEditorSession::maxFailedTimes() const { return numberText(group().maxFailedTimes); }
QString GroupEditorSession::interval() const { return numberText(group().interval); }

QString GroupEditorSession::proxiesStatus() const {
    const ProxyGroup current = group();
    // Validity comes before the include-all flag: a group that includes all proxies but still
    // lists one unknown name reads "invalid", not "all". An absent list is checked as an empty
    // one.
    if (!proxiesIsValid(date(), current.proxies.value_or(std::vector<std::string>{})))
        return QStringLiteral("invalid");
    return current.includeAllProxies.value_or(false) ? QStringLiteral("all") : QStringLiteral("count");
}

int GroupEditorSession::proxiesCount() const {
    return static_cast<int>(group().proxies.value_or(std::vector<std::string>{}).size());
}

QString GroupEditorSession::providersStatus() const {
    const ProxyGroup current = group();
    // The same order as in proxiesStatus(): an unknown provider outweighs the include-all flag.
    if (!useIsValid(date(), current.use.value_or(std::vector<std::string>{})))
        return QStringLiteral("invalid");
    return current.includeAllProviders.value_or(false) ? QStringLiteral("all") : QStringLiteral("count");
}

int GroupEditorSession::providersCount() const {
    return static_cast<int>(group().use.value_or(std::vector<std::string>{}).size());
}

// The change works on a copy of the group, and the returned copy becomes the cell's new value.
// Going through the cell is what makes the form hear of an edit.
void GroupEditorSession::edit(const std::function<void(ProxyGroup&)>& change) {
    groupCell().update([&change](ProxyGroup group) {
        change(group);
        return group;
    });
}

// The cut counts UTF-16 units, as in the other text setters. An empty name is accepted while
// typing and refused in storeItem().
void GroupEditorSession::setName(const QString& text) {
    edit([&](ProxyGroup& g) { g.name = text.left(64).toStdString(); });
}

void GroupEditorSession::setType(const QString& name) {
    const auto type = enumFromName<GroupType>(name.toStdString());
    if (!type) return;
    edit([&](ProxyGroup& g) { g.type = *type; });
}

void GroupEditorSession::setIcon(const QString& text) {
    edit([&](ProxyGroup& g) { g.icon = text.left(2048).toStdString(); });
}

void GroupEditorSession::toggleHidden() {
    // An absent flag counts as false, so the first toggle stores true and the second an explicit
    // false; the field does not become absent again. The other toggles work alike.
    edit([](ProxyGroup& g) { g.hidden = !g.hidden.value_or(false); });
}

void GroupEditorSession::toggleDisableUDP() {
    edit([](ProxyGroup& g) { g.disableUDP = !g.disableUDP.value_or(false); });
}

void GroupEditorSession::toggleLazy() {
    edit([](ProxyGroup& g) { g.lazy = !g.lazy.value_or(false); });
}

void GroupEditorSession::setFilter(const QString& text) {
    edit([&](ProxyGroup& g) { g.filter = text.left(1024).toStdString(); });
}

void GroupEditorSession::setExcludeFilter(const QString& text) {
    edit([&](ProxyGroup& g) { g.excludeFilter = text.left(1024).toStdString(); });
}

void GroupEditorSession::setExcludeType(const QString& text) {
    edit([&](ProxyGroup& g) { g.excludeType = text.left(64).toStdString(); });
}

void GroupEditorSession::setExpectedStatus(const QString& text) {
    edit([&](ProxyGroup& g) { g.expectedStatus = text.left(128).toStdString(); });
}

void GroupEditorSession::setUrl(const QString& text) {
    edit([&](ProxyGroup& g) { g.url = text.left(2048).toStdString(); });
}

// Text without a digit clears the field rather than setting 0, and numberText() then shows it as
// empty.
void GroupEditorSession::setMaxFailedTimes(const QString& text) {
    edit([&](ProxyGroup& g) { g.maxFailedTimes = parseDigits(text); });
}

void GroupEditorSession::setInterval(const QString& text) {
    edit([&](ProxyGroup& g) { g.interval = parseDigits(text); });
}

void GroupEditorSession::setProxies(std::vector<std::string> names) {
    edit([&](ProxyGroup& g) { g.proxies = std::move(names); });
}

void GroupEditorSession::setUse(std::vector<std::string> names) {
    edit([&](ProxyGroup& g) { g.use = std::move(names); });
}

// The listed names are left in place, so proxiesCount() is unchanged and the list is there again
// when the flag goes off.
void GroupEditorSession::toggleIncludeAllProxies() {
    edit([](ProxyGroup& g) { g.includeAllProxies = !g.includeAllProxies.value_or(false); });
}

void GroupEditorSession::toggleIncludeAllProviders() {
    edit([](ProxyGroup& g) { g.includeAllProviders = !g.includeAllProviders.value_or(false); });
}

QCoro::Task<bool> GroupEditorSession::storeItem() {
    ProxyGroup group = this->group();
    // The name is checked before an id is drawn, so a refused save uses none up.
    if (group.name.empty()) {
        co_await sources_.tell(AppLocalizations::lookup(QStringLiteral("proxyGroupNameEmpty")));
        co_return false;
    }
    if (group.id == -1) group.id = snowflake().id();
    // put() can refuse the group, which is told to the user as a duplicate name. The scoped group
    // is untouched by a refusal, so the name can be corrected and saved again.
    if (!sources_.groups || !sources_.groups->put(std::move(group))) {
        co_await sources_.tell(AppLocalizations::lookup(QStringLiteral("proxyGroupNameDuplicate")));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> GroupEditorSession::deleteGroup() {
    if (origin_.id == -1 || !sources_.groups) co_return false;
    QPointer<GroupEditorSession> self(this);
    const DialogAnswer answer =
        co_await sources_.ask(AppLocalizations::lookup(QStringLiteral("confirmDeleteProxyGroup")));
    // After the wait the session may be gone, or still alive but already closed by another way
    // out; both end the deletion, as does any answer but an explicit yes. The pointer must be
    // tested first.
    if (!self || self->closed() || answer != DialogAnswer(true)) co_return false;
    // The stored group, by the name it had when the sheet opened.
    self->sources_.groups->del(self->origin_.name);
    self->finish();
    co_return true;
}

// Starts the deletion for QML without waiting; callers that need the result await deleteGroup().
void GroupEditorSession::requestDelete() { futureOf(deleteGroup()); }

}  // namespace brisel::overwrite
