/*
 * Describes the database tables and indexes as data and derives everything else from that. The SQL
 * that creates the tables, the check of a change set before it is written and its readable text
 * all walk the same column lists, so a column is declared once. Each table or index is a static
 * object behind a function, and change sets point to their table. The last part works out which
 * further tables a delete can affect through the foreign keys, a list kept by hand beside the
 * column definitions.
 */
#include "app/database/schema.h"

#include <algorithm>

namespace brisel::db {

namespace {

// Nullable and required are separate: nullable decides whether NULL may be stored, required
// whether an insert must name the column. An integer id is neither, because SQLite assigns an
// INTEGER PRIMARY KEY itself when it is left out.
ColumnInfo integer(std::string name, std::string field, bool nullable, bool required = false) {
    return ColumnInfo{std::move(name), std::move(field), "INTEGER", nullable, required, {}, {}, false};
}

ColumnInfo text(std::string name, std::string field, bool nullable, bool required = false) {
    return ColumnInfo{std::move(name), std::move(field), "TEXT", nullable, required, {}, {}, false};
}

// Marks a column whose stored text stands for a richer value. The mark does not alter the SQL, but
// validateIntegrity passes over such columns.
ColumnInfo converted(ColumnInfo column) {
    column.converted = true;
    return column;
}

// SQLite has no boolean type, so this is an INTEGER column limited to 0 and 1. A nullable one
// still accepts NULL, because a CHECK fails only when its result is false.
ColumnInfo boolean(std::string name, std::string field, bool nullable, bool required = false,
                   std::string defaultValue = {}) {
    // The name is copied rather than moved here, since the constraint below still needs it.
    ColumnInfo column = integer(name, std::move(field), nullable, required);
    column.defaultValue = std::move(defaultValue);
    column.constraint = "CHECK (\"" + name + "\" IN (0, 1))";
    return column;
}

// Replaces any constraint the column already had, so it cannot be combined with boolean. Each use
// also needs a matching entry in widenUpdates, otherwise the cascaded deletes go unreported.
ColumnInfo references(ColumnInfo column, const std::string& table) {
    column.constraint = "REFERENCES " + table + " (id) ON DELETE CASCADE";
    return column;
}

}  // namespace

// Builds the column's part of CREATE TABLE. For no_resolve in rules it gives: "no_resolve" INTEGER
// NOT NULL DEFAULT 0 CHECK ("no_resolve" IN (0, 1)). The name is quoted because some columns, such
// as order, are SQL keywords.
std::string ColumnInfo::definition() const {
    std::string out = "\"" + name + "\" " + type + (nullable ? " NULL" : " NOT NULL");
    if (!defaultValue.empty()) {
        out += " DEFAULT " + defaultValue;
    }
    if (!constraint.empty()) {
        out += " " + constraint;
    }
    return out;
}

std::string TableInfo::createStatement() const {
    std::string out = "CREATE TABLE IF NOT EXISTS \"" + name + "\" (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += columns[i].definition();
    }
    // Starts with a comma, so a table must have at least one column for the statement to be valid.
    out += ", PRIMARY KEY (\"" + primaryKey + "\"));";
    return out;
}

// Returns a pointer into this table's own column list, or null for an unknown name. It stays
// usable as long as the table object lives and its list is not changed.
const ColumnInfo* TableInfo::column(std::string_view columnName) const {
    for (const auto& c : columns) {
        if (c.name == columnName) {
            return &c;
        }
    }
    return nullptr;
}

// The static local is built on the first call, and C++ makes that initialization thread-safe.
// Later calls return the same object, so its address can be kept. Here the order column is an
// integer position, unlike the text keys of links and proxy groups, and script_id is a plain
// number without a foreign key, so the database does not tie it to scripts.
const TableInfo& profilesTable() {
    static const TableInfo table{
        "profiles",
        "ProfilesCompanion",
        {
            integer("id", "id", false),
            text("label", "label", false, true),
            text("current_group_name", "currentGroupName", true),
            text("url", "url", false, true),
            integer("last_update_date", "lastUpdateDate", true),
            converted(text("overwrite_type", "overwriteType", false, true)),
            integer("script_id", "scriptId", true),
            integer("auto_update_duration_millis", "autoUpdateDurationMillis", false, true),
            converted(text("subscription_info", "subscriptionInfo", true)),
            boolean("auto_update", "autoUpdate", false, true),
            converted(text("selected_map", "selectedMap", false, true)),
            converted(text("unfold_set", "unfoldSet", false, true)),
            integer("order", "order", true),
        },
        "id"};
    return table;
}

const TableInfo& scriptsTable() {
    static const TableInfo table{"scripts",
                                 "ScriptsCompanion",
                                 {
                                     integer("id", "id", false),
                                     text("label", "label", false, true),
                                     integer("last_update_time", "lastUpdateTime", false, true),
                                 },
                                 "id"};
    return table;
}

// The two flags are NOT NULL yet not required, because their default of 0 fills them in when an
// insert leaves them out. The number of columns here also tells readRules where the joined order
// key stands.
const TableInfo& rulesTable() {
    static const TableInfo table{"rules",
                                 "RulesCompanion",
                                 {
                                     integer("id", "id", false),
                                     converted(text("rule_action", "ruleAction", false, true)),
                                     text("content", "content", true),
                                     text("rule_target", "ruleTarget", true),
                                     text("rule_provider", "ruleProvider", true),
                                     text("sub_rule", "subRule", true),
                                     boolean("no_resolve", "noResolve", false, false, "0"),
                                     boolean("src", "src", false, false, "0"),
                                 },
                                 "id"};
    return table;
}

// The text id is required on insert, as SQLite generates keys only for integer primary keys. A
// NULL profile_id marks a global rule, so that column must stay nullable, while every link needs a
// rule.
const TableInfo& profileRuleLinksTable() {
    static const TableInfo table{"profile_rule_mapping",
                                 "ProfileRuleLinksCompanion",
                                 {
                                     text("id", "id", false, true),
                                     references(integer("profile_id", "profileId", true), "profiles"),
                                     references(integer("rule_id", "ruleId", false, true), "rules"),
                                     converted(text("scene", "scene", true)),
                                     text("order", "order", true),
                                 },
                                 "id"};
    return table;
}

// Most settings are nullable so that "not set" stays distinct from a stored value: lazy, for
// example, can be NULL, 0 or 1. Deleting a profile cascades to its groups through profile_id.
const TableInfo& proxyGroupsTable() {
    static const TableInfo table{"proxy_groups",
                                 "ProxyGroupsCompanion",
                                 {
                                     integer("id", "id", false),
                                     references(integer("profile_id", "profileId", true), "profiles"),
                                     text("name", "name", false, true),
                                     text("type", "type", false, true),
                                     converted(text("proxies", "proxies", true)),
                                     converted(text("use", "use", true)),
                                     text("url", "url", true),
                                     integer("interval", "interval", true),
                                     integer("timeout", "timeout", true),
                                     integer("max_failed_times", "maxFailedTimes", true),
                                     boolean("lazy", "lazy", true),
                                     boolean("disable_u_d_p", "disableUDP", true),
                                     text("filter", "filter", true),
                                     text("exclude_filter", "excludeFilter", true),
                                     text("exclude_type", "excludeType", true),
                                     text("expected_status", "expectedStatus", true),
                                     boolean("include_all", "includeAll", true),
                                     boolean("include_all_proxies", "includeAllProxies", true),
                                     boolean("include_all_providers", "includeAllProviders", true),
                                     boolean("hidden", "hidden", true),
                                     text("icon", "icon", true),
                                     text("order", "order", true),
                                 },
                                 "id"};
    return table;
}

// With the address itself as primary key, there is at most one row for each address.
const TableInfo& iconRecordsTable() {
    static const TableInfo table{"icon_records",
                                 "IconRecordsCompanion",
                                 {
                                     text("url", "url", false, true),
                                     integer("last_accessed", "lastAccessed", false, true),
                                 },
                                 "url"};
    return table;
}

// Index statements carry no IF NOT EXISTS, unlike the table statements, so running one again on a
// database that has the index fails.
const IndexInfo& idxRuleTarget() {
    static const IndexInfo index{"idx_rule_target", "CREATE INDEX idx_rule_target ON rules (rule_target)"};
    return index;
}

// Profile and scene come first because the rule queries compare them for equality; within such a
// pair the entries are already sorted by order key.
const IndexInfo& idxProfileSceneOrder() {
    static const IndexInfo index{
        "idx_profile_scene_order",
        "CREATE INDEX idx_profile_scene_order ON profile_rule_mapping (profile_id, scene, \"order\")"};
    return index;
}

// Leads with profile and name, the two columns that removeByName compares.
const IndexInfo& idxProfileNameOrder() {
    static const IndexInfo index{
        "idx_profile_name_order",
        "CREATE INDEX idx_profile_name_order ON proxy_groups (profile_id, name, \"order\")"};
    return index;
}

// Sorted by time first, so the eviction of old icon records can take the oldest addresses straight
// from the index.
const IndexInfo& lastAccessedUrl() {
    static const IndexInfo index{"last_accessed_url",
                                 "CREATE INDEX last_accessed_url ON icon_records (last_accessed, url)"};
    return index;
}

// Meant to be run in this order: an index can be created only once its table exists.
std::vector<std::string> allSchemaStatements() {
    return {
        profilesTable().createStatement(),
        scriptsTable().createStatement(),
        rulesTable().createStatement(),
        profileRuleLinksTable().createStatement(),
        proxyGroupsTable().createStatement(),
        iconRecordsTable().createStatement(),
        idxRuleTarget().statement,
        idxProfileSceneOrder().statement,
        idxProfileNameOrder().statement,
        lastAccessedUrl().statement,
    };
}

// Lists the columns in table order, whatever the order of the values, so equal changes read alike.
// An empty change for icon_records gives IconRecordsCompanion(url: Value.absent(), lastAccessed:
// Value.absent(), rowid: Value.absent()).
std::string ChangeSet::text() const {
    std::string out = table->companionName + "(";
    bool first = true;
    for (const auto& column : table->columns) {
        if (!first) {
            out += ", ";
        }
        first = false;
        out += column.field + ": ";
        const auto it = std::find_if(values.begin(), values.end(),
                                     [&](const auto& entry) { return entry.first == column.name; });
        out += it == values.end() ? "Value.absent()" : "Value(" + sqlValueText(it->second) + ")";
    }
    // The second test is for profile_rule_mapping, whose key is named id but holds text.
    if (table->primaryKey != "id" || table->columns.front().type == "TEXT") {
        // Tables keyed by text also carry SQLite's hidden rowid, always absent.
        out += ", rowid: Value.absent()";
    }
    return out + ")";
}

// Collects every problem instead of stopping at the first. For scripts, an insert without label
// fails as missing and a NULL label fails as null, while an update without label passes, since an
// absent value leaves the stored one as it is.
std::vector<IntegrityFailure> validateIntegrity(const ChangeSet& change, bool isInserting) {
    std::vector<IntegrityFailure> failures;
    for (const auto& column : change.table->columns) {
        if (column.converted) {
            continue;
        }
        const auto it = std::find_if(change.values.begin(), change.values.end(),
                                     [&](const auto& entry) { return entry.first == column.name; });
        if (it != change.values.end()) {
            // std::monostate is the variant's empty state and stands for SQL NULL: the value was
            // given, but as null.
            if (!column.nullable && std::holds_alternative<std::monostate>(it->second)) {
                failures.push_back({column.field, "Null fields thus can't be stored, but null was given"});
            }
        } else if (isInserting && column.requiredOnInsert) {
            failures.push_back({column.field, "This value was required, but isn't present"});
        }
    }
    return failures;
}

// Turns the list of failures into one exception that names them all, so a caller that gets past
// this call has a change set without any.
void requireValid(const ChangeSet& change, bool isInserting) {
    const auto failures = validateIntegrity(change, isInserting);
    if (failures.empty()) {
        return;
    }
    std::string message = "Sorry, " + change.text() + " cannot be used for that because:";
    for (const auto& failure : failures) {
        message += "\n• " + failure.field + ": " + failure.message;
    }
    throw InvalidDataError(message);
}

// Adds the removals that foreign keys cause to the updates a write reported. Inserts and updates
// pass through unchanged. A removal from profiles, for instance, also yields removals from
// profile_rule_mapping and proxy_groups, though the write never named them.
TableUpdates widenUpdates(const TableUpdates& updates) {
    struct Propagation {
        const char* trigger;
        const char* result;
    };
    // One entry for each ON DELETE CASCADE in the table definitions, from the referenced table to
    // the one that holds the reference.
    static constexpr Propagation rules[] = {
        {"profiles", "profile_rule_mapping"},
        {"rules", "profile_rule_mapping"},
        {"profiles", "proxy_groups"},
    };
    std::vector<TableUpdate> work(updates.begin(), updates.end());
    TableUpdates result;
    while (!work.empty()) {
        // Copied, not referenced, because pop_back destroys the element on the next line.
        const TableUpdate update = work.back();
        work.pop_back();
        result.insert(update);
        // An unspecified change might include a delete, so it is treated like one.
        if (update.kind != UpdateKind::remove && update.kind != UpdateKind::unspecified) {
            continue;
        }
        for (const auto& rule : rules) {
            if (update.table == rule.trigger) {
                TableUpdate widened{rule.result, UpdateKind::remove};
                // Removals already in the result are not queued again, which keeps the loop finite
                // even if the entries above were to form a cycle.
                if (!result.contains(widened)) {
                    work.push_back(widened);
                }
            }
        }
    }
    return result;
}

// Drops the kind of change, so an insert and a removal on the same table leave a single name.
std::set<std::string> tableNames(const TableUpdates& updates) {
    std::set<std::string> names;
    for (const auto& update : updates) {
        names.insert(update.table);
    }
    return names;
}

}  // namespace brisel::db
