/*
 * Converts rows of the profile, script, rule, link and proxy group tables to records and back. The
 * readers take a column offset and read by position from there, through helpers that throw on a
 * NULL where a value is required, an overlong text, a date out of range or an unknown enum name.
 * The toChangeSet overloads go the other way, naming the columns and turning empty optionals into
 * SQL NULL, while the bindRow overloads bind the same values by parameter number. Positions,
 * column names and parameter numbers therefore have to change together when a table changes.
 */
#include "app/database/mappers.h"

#include "app/common/bounded_json.h"
#include "app/common/indexing.h"
#include "app/database/converters.h"
#include "app/enum/enum.h"

#include <chrono>
#include <limits>
#include <stdexcept>

namespace brisel::db {

namespace {

// The longest texts read back. A restored backup is outside input: a value
// far beyond any real one (a label of hundreds of megabytes) is refused
// before it is copied, with the column and the length as the fault.
constexpr std::size_t kMaxNameBytes = 64 * 1024;            // labels, names, targets, patterns
constexpr std::size_t kMaxLongTextBytes = 1024 * 1024;      // URLs (data URLs too), rule contents
constexpr std::size_t kMaxEncodedBytes = 16 * 1024 * 1024;  // lists, maps and records as JSON

// The limit counts bytes, not characters, and is inclusive: with a limit of 65,536 a value of that
// size is read and one of 65,537 throws. NULL is not tested here; optText and requiredText do that
// before they call it.
std::string cappedText(const Statement& row, int column, std::size_t limit) {
    const std::size_t bytes = row.bytes(column);
    if (bytes > limit) {
        throw std::runtime_error("stored " + row.columnName(column) + " is too long: " +
                                 std::to_string(bytes) + " bytes, at most " + std::to_string(limit));
    }
    return row.text(column);
}

// Keeps NULL apart from an empty text: NULL gives std::nullopt, a stored empty string gives an
// optional holding one. The default limit suits short texts, so a column with URLs, rule contents
// or JSON needs a larger one passed in, or its long values fail the read.
std::optional<std::string> optText(const Statement& row, int column, std::size_t limit = kMaxNameBytes) {
    return row.isNull(column) ? std::nullopt : std::optional<std::string>(cappedText(row, column, limit));
}

std::optional<std::int64_t> optInt(const Statement& row, int column) {
    return row.isNull(column) ? std::nullopt : std::optional<std::int64_t>(row.int64(column));
}

// Three states: NULL is std::nullopt, 0 is false and any other integer is true. Writing goes
// through sql, which gives 1 or 0, so a stored 5 becomes 1 after a read and a write.
std::optional<bool> optBool(const Statement& row, int column) {
    return row.isNull(column) ? std::nullopt : std::optional<bool>(row.int64(column) != 0);
}

// A NULL fails the read with the column named, rather than passing on as an empty text that a
// later write would store as if it were real.
std::string requiredText(const Statement& row, int column, std::size_t limit = kMaxNameBytes) {
    if (row.isNull(column)) {
        throw std::runtime_error("stored NULL in the NOT NULL column " + row.columnName(column));
    }
    return cappedText(row, column, limit);
}

std::int64_t requiredInt(const Statement& row, int column) {
    if (row.isNull(column)) {
        throw std::runtime_error("stored NULL in the NOT NULL column " + row.columnName(column));
    }
    return row.int64(column);
}

// Dates are whole seconds since the epoch; a date holds the years 1 to 9999.
constexpr std::int64_t kMinStoredSeconds = -62'135'596'800;  // 0001-01-01T00:00:00Z
constexpr std::int64_t kMaxStoredSeconds = 253'402'300'799;  // 9999-12-31T23:59:59Z

// Applies the calendar range, both ends included, before converting. The upper end times 1,000,000
// is about 2.5e17, which fits in 64 bits, so the overflow check in fromStoredSeconds cannot fire
// for dates that come this way. A count of milliseconds such as 1,700,000,000,000 lies above the
// range and throws. The column index serves only the message; the caller has already read the
// value.
DateTime storedDate(const Statement& row, int column, std::int64_t seconds) {
    if (seconds < kMinStoredSeconds || seconds > kMaxStoredSeconds) {
        throw std::runtime_error("stored " + row.columnName(column) +
                                 " is out of range: " + std::to_string(seconds) + " seconds since 1970");
    }
    return fromStoredSeconds(seconds);
}

// Durations are stored in milliseconds and held in microseconds.
std::chrono::milliseconds storedMillis(const Statement& row, int column) {
    const std::int64_t millis = requiredInt(row, column);
    // Going to microseconds multiplies by 1,000, so the largest count that fits is
    // 9,223,372,036,854,775 on either side of zero. A larger one would overflow in the caller's
    // conversion, after this function has returned, so it has to be refused here.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 1000;
    if (millis > kLimit || millis < -kLimit) {
        throw std::runtime_error("stored " + row.columnName(column) +
                                 " is out of range: " + std::to_string(millis) + " milliseconds");
    }
    return std::chrono::milliseconds(millis);
}

// Throws on an unknown name instead of choosing a default. The names that enumName writes have to
// stay readable here: after a value is renamed, rows holding the former name fail to load unless
// enumFromName still accepts it.
template <class E>
E storedEnum(const std::string& name) {
    const auto value = enumFromName<E>(name);
    if (!value) {
        throw std::runtime_error(std::string("stored ") + std::string(EnumTraits<E>::typeName) +
                                 " is not a known name: " + name);
    }
    return *value;
}

// These plain overloads have to stand before the optional template below, because its inner call
// to sql finds only what is declared by then for integers, bools and strings. Pass texts as
// std::string: a string literal would convert to bool first and be stored as 1.
SqlValue sql(std::int64_t value) { return value; }
SqlValue sql(bool value) { return std::int64_t{value ? 1 : 0}; }
SqlValue sql(const std::string& value) { return value; }
// Unwraps the optional and lets the overload for the inner type choose the SQL form: an optional
// holding false gives 0, while an empty one gives a default SqlValue, which is NULL.
template <class T>
SqlValue sql(const std::optional<T>& value) {
    return value ? sql(*value) : SqlValue{};
}

}  // namespace

// Builds the column list on which the readers' positions depend. An alias has to be the one the
// query uses in its FROM clause; without one the table's own name is the prefix. The quotes are
// needed because a column named order is also an SQL keyword.
std::string selectColumns(const TableInfo& table, const std::string& alias) {
    const std::string prefix = "\"" + (alias.empty() ? table.name : alias) + "\".";
    std::string out;
    for (const auto& column : table.columns) {
        if (!out.empty()) {
            out += ", ";
        }
        out += prefix + "\"" + column.name + "\"";
    }
    return out;
}

// Worked through, -1,500,000 microseconds gives -(2,499,999 / 1,000,000) = -2, where plain
// division would give -1, and 1,500,000 gives 1. Both move to the earlier second.
std::int64_t toStoredSeconds(const DateTime& time) {
    const std::int64_t micros = time.microsecondsSinceEpoch();
    // Floor division: a time before the epoch still drops its fraction downwards.
    return micros >= 0 ? micros / 1'000'000 : -((-micros + 999'999) / 1'000'000);
}

// Seconds beyond 9,223,372,036,854 on either side of zero throw instead of wrapping. This is far
// wider than the range storedDate allows, so a direct caller gets no check against the years 1 to
// 9999.
DateTime fromStoredSeconds(std::int64_t seconds) {
    std::int64_t micros = 0;
    if (__builtin_mul_overflow(seconds, std::int64_t{1'000'000}, &micros)) {
        throw std::out_of_range("date out of range: " + std::to_string(seconds) + " seconds since 1970");
    }
    return DateTime::fromMicrosecondsSinceEpoch(micros, false);
}

std::optional<std::string> readOrderKey(const Statement& row, int column) {
    return optText(row, column, kMaxOrderKeyLength);
}

// The positions follow the order in which toChangeSet lists the profile's columns. NULL is
// accepted for the group name, update date, script, subscription info and order, and leaves the
// field unset; in the other columns it throws.
Profile readProfile(const Statement& row, int f) {
    Profile profile;
    profile.id = requiredInt(row, f + 0);
    profile.label = requiredText(row, f + 1);
    profile.currentGroupName = optText(row, f + 2);
    profile.url = requiredText(row, f + 3, kMaxLongTextBytes);
    if (const auto seconds = optInt(row, f + 4)) {
        profile.lastUpdateDate = storedDate(row, f + 4, *seconds);
    }
    profile.overwriteType = storedEnum<OverwriteType>(requiredText(row, f + 5));
    profile.scriptId = optInt(row, f + 6);
    profile.autoUpdateDuration = storedMillis(row, f + 7);
    if (const auto info = optText(row, f + 8, kMaxEncodedBytes)) {
        Json json;
        // Only a parse failure is reworded as a std::runtime_error like the other read faults.
        // SubscriptionInfo::fromJson runs outside the try, so whatever it throws leaves
        // readProfile unchanged.
        try {
            json = parseBoundedJson<Json>(*info);
        } catch (const Json::parse_error& error) {
            throw std::runtime_error(std::string("stored subscription info is not JSON: ") + error.what());
        }
        profile.subscriptionInfo = SubscriptionInfo::fromJson(json);
    }
    profile.autoUpdate = requiredInt(row, f + 9) != 0;
    profile.selectedMap = decodeStringMap(requiredText(row, f + 10, kMaxEncodedBytes));
    profile.unfoldSet = decodeStringSet(requiredText(row, f + 11, kMaxEncodedBytes));
    profile.order = optInt(row, f + 12);
    return profile;
}

Script readScript(const Statement& row, int f) {
    Script script;
    script.id = requiredInt(row, f + 0);
    script.label = requiredText(row, f + 1);
    script.lastUpdateTime = storedDate(row, f + 2, requiredInt(row, f + 2));
    return script;
}

// The order is not read from the rule's own columns. It is stored with the link between a profile
// and a rule, so the caller reads it there and hands it in.
Rule readRule(const Statement& row, int f, const std::optional<std::string>& order) {
    Rule rule;
    rule.id = requiredInt(row, f + 0);
    rule.ruleAction = storedEnum<RuleAction>(requiredText(row, f + 1));
    rule.content = optText(row, f + 2, kMaxLongTextBytes);
    rule.ruleTarget = optText(row, f + 3);
    rule.ruleProvider = optText(row, f + 4);
    rule.subRule = optText(row, f + 5);
    rule.noResolve = requiredInt(row, f + 6) != 0;
    rule.src = requiredInt(row, f + 7) != 0;
    rule.order = order;
    return rule;
}

ProfileRuleLink readLink(const Statement& row, int f) {
    ProfileRuleLink link;
    // Column f + 0 is the stored key; it follows from the other three fields.
    link.profileId = optInt(row, f + 1);
    link.ruleId = requiredInt(row, f + 2);
    // NULL means that the link has no scene. storedEnum runs only on a name that is present, so an
    // unknown scene still throws instead of turning into none.
    if (const auto scene = optText(row, f + 3)) {
        link.scene = storedEnum<RuleScene>(*scene);
    }
    link.order = readOrderKey(row, f + 4);
    return link;
}

// For the lists and flags, NULL means unset, which differs from an empty list or false;
// toChangeSet keeps the two apart when it writes the group back.
ProxyGroup readProxyGroup(const Statement& row, int f) {
    ProxyGroup group;
    group.id = requiredInt(row, f + 0);
    group.profileId = optInt(row, f + 1);
    group.name = requiredText(row, f + 2);
    group.type = parseGroupType(requiredText(row, f + 3));
    if (const auto proxies = optText(row, f + 4, kMaxEncodedBytes)) {
        group.proxies = decodeStringList(*proxies);
    }
    if (const auto use = optText(row, f + 5, kMaxEncodedBytes)) {
        group.use = decodeStringList(*use);
    }
    group.url = optText(row, f + 6, kMaxLongTextBytes);
    group.interval = optInt(row, f + 7);
    group.timeout = optInt(row, f + 8);
    group.maxFailedTimes = optInt(row, f + 9);
    group.lazy = optBool(row, f + 10);
    group.disableUDP = optBool(row, f + 11);
    group.filter = optText(row, f + 12);
    group.excludeFilter = optText(row, f + 13);
    group.excludeType = optText(row, f + 14);
    group.expectedStatus = optText(row, f + 15);
    group.includeAll = optBool(row, f + 16);
    group.includeAllProxies = optBool(row, f + 17);
    group.includeAllProviders = optBool(row, f + 18);
    group.hidden = optBool(row, f + 19);
    group.icon = optText(row, f + 20, kMaxLongTextBytes);
    group.order = readOrderKey(row, f + 21);
    return group;
}

// The doubled optional separates two cases. Without an argument the profile's own order is
// written; with one, the argument replaces it, even when its inner optional is empty, which stores
// NULL.
ChangeSet toChangeSet(const Profile& profile, std::optional<std::optional<std::int64_t>> order) {
    // The cast cuts toward zero, so 1,500 microseconds is stored as 1 millisecond and reads back
    // as 1,000 microseconds.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(profile.autoUpdateDuration).count();
    return {&profilesTable(),
            {
                {"id", sql(profile.id)},
                {"label", sql(profile.label)},
                {"current_group_name", sql(profile.currentGroupName)},
                {"url", sql(profile.url)},
                {"last_update_date",
                 profile.lastUpdateDate ? SqlValue{toStoredSeconds(*profile.lastUpdateDate)} : SqlValue{}},
                {"overwrite_type", std::string(enumName(profile.overwriteType))},
                {"script_id", sql(profile.scriptId)},
                {"auto_update_duration_millis", std::int64_t{millis}},
                {"subscription_info",
                 profile.subscriptionInfo ? SqlValue{profile.subscriptionInfo->toJson().dump()} : SqlValue{}},
                {"auto_update", sql(profile.autoUpdate)},
                {"selected_map", encodeStringMap(profile.selectedMap)},
                {"unfold_set", encodeStringSet(profile.unfoldSet)},
                {"order", sql(order ? *order : profile.order)},
            }};
}

ChangeSet toChangeSet(const Script& script) {
    return {&scriptsTable(),
            {
                {"id", sql(script.id)},
                {"label", sql(script.label)},
                {"last_update_time", std::int64_t{toStoredSeconds(script.lastUpdateTime)}},
            }};
}

// rule.order is not among the columns, so saving a rule this way does not save a change of its
// order; that takes a write of its link.
ChangeSet toChangeSet(const Rule& rule) {
    return {&rulesTable(),
            {
                {"id", sql(rule.id)},
                {"rule_action", std::string(enumName(rule.ruleAction))},
                {"content", sql(rule.content)},
                {"rule_target", sql(rule.ruleTarget)},
                {"rule_provider", sql(rule.ruleProvider)},
                {"sub_rule", sql(rule.subRule)},
                {"no_resolve", sql(rule.noResolve)},
                {"src", sql(rule.src)},
            }};
}

// An order argument wins over link.order, but an empty one cannot clear it: the link's own order
// is then written.
ChangeSet toChangeSet(const ProfileRuleLink& link, const std::optional<std::string>& order) {
    return {&profileRuleLinksTable(),
            {
                {"id", link.key()},
                {"profile_id", sql(link.profileId)},
                {"rule_id", sql(link.ruleId)},
                {"scene", link.scene ? SqlValue{std::string(enumName(*link.scene))} : SqlValue{}},
                {"order", sql(order ? order : link.order)},
            }};
}

// Parameters count from 1 while readRule counts from f + 0, so content is column f + 2 there and
// parameter 3 here. A column added to the table needs its number here too, or the later values
// land in the wrong columns.
void bindRow(Statement& statement, const Rule& rule) {
    statement.bind(1, rule.id);
    statement.bindStatic(2, enumName(rule.ruleAction));
    statement.bindStatic(3, rule.content);
    statement.bindStatic(4, rule.ruleTarget);
    statement.bindStatic(5, rule.ruleProvider);
    statement.bindStatic(6, rule.subRule);
    statement.bind(7, std::int64_t{rule.noResolve ? 1 : 0});
    statement.bind(8, std::int64_t{rule.src ? 1 : 0});
}

void bindRow(Statement& statement, const ProfileRuleLink& link, const std::optional<std::string>& order) {
    statement.bind(1, link.key());
    statement.bind(2, link.profileId);
    statement.bind(3, link.ruleId);
    if (link.scene) {
        statement.bindStatic(4, enumName(*link.scene));
    } else {
        // SQLite keeps bindings when a statement is reset, so without an explicit NULL a statement
        // reused for several links could store the previous link's scene.
        statement.bindNull(4);
    }
    // Copied: callers pass keys made for the call.
    statement.bind(5, order ? order : link.order);
}

// The two fallbacks run in opposite directions. A profileId in the group wins and the argument
// only fills a gap, while an order argument wins over group.order. With 4 in the group and 9 as
// the argument, the row gets profile 4; with neither set it gets NULL.
ChangeSet toChangeSet(const ProxyGroup& group, std::optional<std::int64_t> profileId,
                      const std::optional<std::string>& order) {
    return {&proxyGroupsTable(),
            {
                {"id", sql(group.id)},
                {"profile_id", sql(group.profileId ? group.profileId : profileId)},
                {"name", sql(group.name)},
                {"type", std::string(groupTypeValue(group.type))},
                {"proxies", group.proxies ? SqlValue{encodeStringList(*group.proxies)} : SqlValue{}},
                {"use", group.use ? SqlValue{encodeStringList(*group.use)} : SqlValue{}},
                {"url", sql(group.url)},
                {"interval", sql(group.interval)},
                {"timeout", sql(group.timeout)},
                {"max_failed_times", sql(group.maxFailedTimes)},
                {"lazy", sql(group.lazy)},
                {"disable_u_d_p", sql(group.disableUDP)},
                {"filter", sql(group.filter)},
                {"exclude_filter", sql(group.excludeFilter)},
                {"exclude_type", sql(group.excludeType)},
                {"expected_status", sql(group.expectedStatus)},
                {"include_all", sql(group.includeAll)},
                {"include_all_proxies", sql(group.includeAllProxies)},
                {"include_all_providers", sql(group.includeAllProviders)},
                {"hidden", sql(group.hidden)},
                {"icon", sql(group.icon)},
                {"order", sql(order ? order : group.order)},
            }};
}

}  // namespace brisel::db
