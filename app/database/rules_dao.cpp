/*
 * Keeps rules in one table and their placement in another: a link row ties a rule to a profile or
 * to none, names its scene and holds its order key. Reads join the two tables, so a rule appears
 * through its links and not by its mere presence. Single edits run as their own database write,
 * whereas replacing a profile's rules or restoring everything is added to a caller's Batch. In
 * those bulk steps the sequence matters, because links refer to rules and rules without links are
 * swept away. The two free functions at the end work on a connection that the caller already
 * holds.
 */
#include "app/database/rules_dao.h"

#include "app/common/indexing.h"
#include "app/database/dao_support.h"
#include "app/database/mappers.h"
#include "app/database/profiles_dao.h"
#include "app/enum/enum.h"

#include <algorithm>

namespace brisel::db {

namespace {

// Joined reads depend on both tables: rule text comes from one, scene and order from the other.
const std::set<std::string> kRuleTables = {"rules", "profile_rule_mapping"};

// "scene IS NULL" or "scene = 'added'" (names are fixed words, never input).
std::string sceneTest(std::optional<RuleScene> scene,
                      const std::string& column = "profile_rule_mapping.scene") {
    // In SQL a comparison with NULL is never true, so a missing scene needs IS NULL instead of an
    // equality test.
    return scene ? column + " = '" + std::string(enumName(*scene)) + "'" : column + " IS NULL";
}

// Expects rows in the layout of joinedSelect: the columns of rulesTable, then the link's order
// key. The expected count only reserves memory, and a wrong value does not change the result.
std::vector<Rule> readRules(Statement& statement, std::size_t expected = 0) {
    std::vector<Rule> rules;
    rules.reserve(expected);
    // The index just past the rule columns. The table has eight of them, at 0 to 7, so the order
    // key is read at 8 and follows along if a column is added.
    const int orderColumn = static_cast<int>(rulesTable().columns.size());
    while (statement.step()) {
        rules.push_back(readRule(statement, 0, readOrderKey(statement, orderColumn)));
    }
    return rules;
}

// Whole-row writes of many rules: one prepared statement for all of them.
void putRuleRows(SqliteConnection& connection, TableUpdates& updates, const std::vector<Rule>& rules) {
    RowUpserter ruleRows(connection, updates, rulesTable());
    for (const auto& rule : rules) {
        ruleRows.putBound([&](Statement& row) { bindRow(row, rule); });
    }
}

// The inner join returns a rule once per matching link and leaves out rules without links. Both
// tables have an id column, so conditions appended by callers should name the table as well.
std::string joinedSelect() {
    return "SELECT " + selectColumns(rulesTable()) +
           ", profile_rule_mapping.\"order\" FROM rules INNER JOIN profile_rule_mapping ON "
           "profile_rule_mapping.rule_id = rules.id";
}

}  // namespace

Selectable<std::vector<Rule>> RulesDao::query(std::optional<std::int64_t> profileId,
                                              std::optional<RuleScene> scene) const {
    return {database_, kRuleTables, [profileId, scene](SqliteConnection& connection) {
                // The scene plays no part without a profile: a link with no profile marks a global
                // rule whatever its scene.
                const std::string where =
                    profileId ? " WHERE profile_rule_mapping.profile_id = ? AND " + sceneTest(scene)
                              : std::string(" WHERE profile_rule_mapping.profile_id IS NULL");
                // The number of links (read from the index alone) sizes the
                // result once instead of growing it row by row.
                auto count = connection.prepare("SELECT COUNT(*) FROM profile_rule_mapping" + where);
                auto statement =
                    connection.prepare(joinedSelect() + where + " ORDER BY profile_rule_mapping.\"order\"");
                // Both statements share the same condition and so need the same binding. The
                // global form has no placeholder, so nothing may be bound to it.
                if (profileId) {
                    count.bind(1, *profileId);
                    statement.bind(1, *profileId);
                }
                // The clamp keeps a negative number from turning into a huge size in the unsigned
                // cast.
                const auto links = count.step() ? count.int64(0) : 0;
                return readRules(statement, static_cast<std::size_t>(std::max<std::int64_t>(links, 0)));
            }};
}

Selectable<std::vector<Rule>> RulesDao::queryProfileAddedRules(std::int64_t profileId) const {
    return query(profileId, RuleScene::added);
}

Selectable<std::vector<Rule>> RulesDao::queryProfileCustomRules(std::int64_t profileId) const {
    return query(profileId, RuleScene::custom);
}

Selectable<std::vector<Rule>> RulesDao::queryProfileDisabledRules(std::int64_t profileId) const {
    return query(profileId, RuleScene::disabled);
}

// Joins the global rules with the profile's added ones and drops every rule id for which this
// profile has a disabled link. If profile 5 added A, the global rules are B and C, and 5 has
// disabled C, the result is A, B. The CASE yields NULL for the profile's own links and 1 for
// global ones, and since SQLite sorts NULL first, the profile's rules lead.
Selectable<std::vector<Rule>> RulesDao::queryAddedRules(std::int64_t profileId) const {
    return {
        database_, kRuleTables, [profileId](SqliteConnection& connection) {
            auto statement = connection.prepare(
                joinedSelect() +
                " WHERE (profile_rule_mapping.profile_id IS NULL OR (profile_rule_mapping.profile_id = ?1 "
                "AND " +
                sceneTest(RuleScene::added) +
                ")) AND profile_rule_mapping.rule_id NOT IN (SELECT rule_id FROM profile_rule_mapping AS d "
                "WHERE d.profile_id = ?1 AND " +
                sceneTest(RuleScene::disabled, "d.scene") +
                ") ORDER BY CASE WHEN profile_rule_mapping.profile_id IS NULL THEN 1 END, "
                "profile_rule_mapping.\"order\"");
            // The placeholder is numbered ?1 in both places, so one binding covers the outer
            // condition and the subquery.
            statement.bind(1, profileId);
            return readRules(statement);
        }};
}

Selectable<std::int64_t> RulesDao::profileCustomRulesCount(std::int64_t profileId) const {
    return {database_, kRuleTables, [profileId](SqliteConnection& connection) {
                auto statement = connection.prepare(
                    "SELECT COUNT(*) FROM rules INNER JOIN profile_rule_mapping ON "
                    "profile_rule_mapping.rule_id = "
                    "rules.id WHERE profile_rule_mapping.profile_id = ? AND " +
                    sceneTest(RuleScene::custom));
                statement.bind(1, profileId);
                return statement.step() ? statement.int64(0) : std::int64_t{0};
            }};
}

// The link is built from rule.id and not from the row id of the upsert, so the caller must give a
// new rule its id beforehand.
QFuture<std::int64_t> RulesDao::put(Rule rule, std::optional<std::int64_t> profileId,
                                    std::optional<RuleScene> scene) const {
    return database_->write<std::int64_t>(
        [rule = std::move(rule), profileId, scene](SqliteConnection& connection, TableUpdates& updates) {
            // The rule goes in before its link because the link's rule_id refers to the rules
            // table. The result also tells a new rule from an edited one.
            const UpsertResult result = upsert(connection, updates, toChangeSet(rule));
            if (!result.inserted) {
                // An edit of an existing rule: its link and order stay as they are.
                return std::int64_t{0};
            }
            ProfileRuleLink link;
            link.profileId = profileId;
            link.ruleId = rule.id;
            link.scene = scene;
            link.order = rule.order;
            return upsert(connection, updates, toChangeSet(link)).rowId;
        });
}

QFuture<std::int64_t> RulesDao::putProfileAddedRule(std::int64_t profileId, Rule rule) const {
    return put(std::move(rule), profileId, RuleScene::added);
}

QFuture<std::int64_t> RulesDao::putProfileCustomRule(std::int64_t profileId, Rule rule) const {
    return put(std::move(rule), profileId, RuleScene::custom);
}

// Changes the order key on the link, not on the rule, so the same rule can stand at different
// places in different profiles. Without a profile and scene the condition becomes "profile_id IS
// NULL AND scene IS NULL", which selects global links stored without a scene.
QFuture<int> RulesDao::order(std::string order, std::int64_t ruleId, std::optional<std::int64_t> profileId,
                             std::optional<RuleScene> scene) const {
    return database_->write<int>([order = std::move(order), ruleId, profileId, scene](
                                     SqliteConnection& connection, TableUpdates& updates) {
        std::string sql = "UPDATE profile_rule_mapping SET \"order\" = ?1 WHERE rule_id = ?2 AND ";
        sql += profileId ? "profile_id = ?3" : "profile_id IS NULL";
        sql += " AND " + sceneTest(scene, "scene");
        std::vector<SqlValue> arguments{order, ruleId};
        // Placeholder ?3 is in the text only when a profile is given, so the argument list has to
        // grow under the same condition.
        if (profileId) {
            arguments.emplace_back(*profileId);
        }
        return updateWhere(connection, updates, profileRuleLinksTable(), sql, arguments);
    });
}

QFuture<int> RulesDao::orderGlobalRule(std::string order, std::int64_t ruleId) const {
    // The parameter named order hides the method of that name, hence the explicit this.
    return this->order(std::move(order), ruleId);
}

QFuture<int> RulesDao::orderProfileAddedRule(std::int64_t profileId, std::string order,
                                             std::int64_t ruleId) const {
    return this->order(std::move(order), ruleId, profileId, RuleScene::added);
}

QFuture<int> RulesDao::orderProfileCustomRule(std::int64_t profileId, std::string order,
                                              std::int64_t ruleId) const {
    return this->order(std::move(order), ruleId, profileId, RuleScene::custom);
}

// Deletes only from rules; the schema declares ON DELETE CASCADE on the links' rule_id, so links
// are not deleted by hand here.
QFuture<void> RulesDao::delAll(std::set<std::int64_t> ruleIds) const {
    return database_->write<void>(
        [ruleIds = std::move(ruleIds)](SqliteConnection& connection, TableUpdates& updates) {
            if (ruleIds.empty()) {
                return;
            }
            removeWhere(connection, updates, rulesTable(), "id IN (SELECT value FROM json_each(?))",
                        {jsonIdList({ruleIds.begin(), ruleIds.end()})});
        });
}

// Switching a global rule off adds a link for this profile and leaves the rule and its global link
// alone. The link gets no order key, as it only serves to exclude the rule in queryAddedRules.
QFuture<std::int64_t> RulesDao::putDisabledLink(std::int64_t profileId, std::int64_t ruleId) const {
    return database_->write<std::int64_t>(
        [profileId, ruleId](SqliteConnection& connection, TableUpdates& updates) {
            ProfileRuleLink link;
            link.profileId = profileId;
            link.ruleId = ruleId;
            link.scene = RuleScene::disabled;
            return upsert(connection, updates, toChangeSet(link)).rowId;
        });
}

// Rebuilds the link with the same profile, rule and scene as putDisabledLink, because the row is
// found by the key derived from them. Both methods must keep setting the same fields. The result
// is false when there was no such link.
QFuture<bool> RulesDao::delDisabledLink(std::int64_t profileId, std::int64_t ruleId) const {
    return database_->write<bool>([profileId, ruleId](SqliteConnection& connection, TableUpdates& updates) {
        ProfileRuleLink link;
        link.profileId = profileId;
        link.ruleId = ruleId;
        link.scene = RuleScene::disabled;
        return removeWhere(connection, updates, profileRuleLinksTable(), "id = ?", {link.key()}) > 0;
    });
}

void RulesDao::setWithBatch(Batch& batch, std::vector<Rule> rules, std::int64_t profileId) {
    batch.add([rules = std::move(rules), profileId](SqliteConnection& connection, TableUpdates& updates) {
        // Rules first, since the links written below refer to them.
        putRuleRows(connection, updates, rules);
        // The scene test limits this to custom links, so the profile's added rules and its
        // disabled marks survive.
        removeWhere(connection, updates, profileRuleLinksTable(),
                    "profile_id = ? AND " + sceneTest(RuleScene::custom, "scene"), {profileId});
        const auto keys = indexing().generateNKeysBetween(static_cast<int>(rules.size()));
        RowUpserter linkRows(connection, updates, profileRuleLinksTable());
        // One link object is reused: profile and scene stay fixed, only the rule id changes per
        // row, and the order key is passed separately.
        ProfileRuleLink link;
        link.profileId = profileId;
        link.scene = RuleScene::custom;
        for (std::size_t i = 0; i < rules.size(); ++i) {
            link.ruleId = rules[i].id;
            linkRows.putBound([&](Statement& row) { bindRow(row, link, keys[i]); });
        }
        // This sweep must stay last. Before the new links exist, it would delete the rules just
        // written. It covers the whole table, so a rule dropped from this profile remains if
        // another link still refers to it.
        removeWhere(connection, updates, rulesTable(),
                    "id NOT IN (SELECT rule_id FROM profile_rule_mapping)");
    });
}

void RulesDao::restoreWithBatch(Batch& batch, std::vector<Rule> rules, std::vector<ProfileRuleLink> links,
                                std::vector<std::int64_t> keepProfileIds) {
    batch.add([rules = std::move(rules), links = std::move(links), keep = std::move(keepProfileIds)](
                  SqliteConnection& connection, TableUpdates& updates) {
        // Used by both deletes below, so that the rules and the links of the kept profiles are
        // spared by the same list.
        const std::string kept = jsonIdList(keep);
        std::vector<std::int64_t> ruleIds;
        ruleIds.reserve(rules.size());
        for (const auto& rule : rules) {
            ruleIds.push_back(rule.id);
        }
        // Writes the given rules first and deletes the others afterwards, instead of emptying the
        // table, because a deleted rule would take the links of kept profiles with it.
        putRuleRows(connection, updates, rules);
        // Rules that a kept local profile still links to stay.
        removeWhere(connection, updates, rulesTable(),
                    "id NOT IN (SELECT value FROM json_each(?1)) AND id NOT IN (SELECT rule_id FROM "
                    "profile_rule_mapping WHERE profile_id IN (SELECT value FROM json_each(?2)))",
                    {jsonIdList(ruleIds), kept});
        // Fresh keys follow the list order over all links together. Keys the links carried are
        // replaced, so the caller must pass the links already sorted.
        const auto keys = indexing().generateNKeysBetween(static_cast<int>(links.size()));
        std::vector<std::string> linkKeys;
        linkKeys.reserve(links.size());
        RowUpserter linkRows(connection, updates, profileRuleLinksTable());
        for (std::size_t i = 0; i < links.size(); ++i) {
            linkKeys.push_back(links[i].key());
            linkRows.putBound([&](Statement& row) { bindRow(row, links[i], keys[i]); });
        }
        // NULL NOT IN a non-empty list is not true, so global links need the explicit IS NULL test
        // to be deleted. With profile 7 kept, a stored link of 7 stays even if it was not given,
        // while an ungiven global link goes.
        removeWhere(
            connection, updates, profileRuleLinksTable(),
            "id NOT IN (SELECT value FROM json_each(?1)) AND (profile_id IS NULL OR profile_id NOT IN "
            "(SELECT value FROM json_each(?2)))",
            {jsonTextList(linkKeys), kept});
    });
}

// Gives each link a new ascending key while reading the old keys in descending order, so the order
// inside a scene is turned round: links with old keys a, b, c end up as c, b, a. Equal keys are
// settled by id, which makes the result repeatable.
void resetLinkOrders(SqliteConnection& connection, TableUpdates& updates) {
    auto select =
        connection.prepare("SELECT " + selectColumns(profileRuleLinksTable()) +
                           " FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC");
    // The links are read in full before the first write, so rewriting the order column cannot
    // disturb the sorted read.
    std::vector<ProfileRuleLink> links;
    while (select.step()) {
        links.push_back(readLink(select));
    }
    const auto keys = indexing().generateNKeysBetween(static_cast<int>(links.size()));
    RowUpserter linkRows(connection, updates, profileRuleLinksTable());
    for (std::size_t i = 0; i < links.size(); ++i) {
        linkRows.putBound([&](Statement& row) { bindRow(row, links[i], keys[i]); });
    }
}

// Compares the whole target text, so a rule aimed at a longer name that merely contains the old
// one is untouched, as are rules with no target.
void renameCustomRuleTargets(SqliteConnection& connection, TableUpdates& updates, std::int64_t profileId,
                             const std::string& newTarget, const std::string& oldTarget) {
    updateWhere(connection, updates, rulesTable(),
                "UPDATE rules SET rule_target = ?1 WHERE rule_target = ?2 AND id IN (SELECT rule_id FROM "
                "profile_rule_mapping WHERE profile_id = ?3 AND " +
                    sceneTest(RuleScene::custom, "scene") + ")",
                {newTarget, oldTarget, profileId});
}

}  // namespace brisel::db
