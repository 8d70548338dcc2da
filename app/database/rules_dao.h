#pragma once

#include "app/database/database.h"
#include "app/models/profile.h"
#include "app/models/rule.h"

#include <QFuture>

#include <optional>
#include <set>
#include <vector>

namespace brisel::db {

// Rules and the links that place them: global rules (no profile), a
// profile's added and custom rules, and global rules a profile switched off.
class RulesDao {
  public:
    explicit RulesDao(Database* database) : database_(database) {}

    // Without a profile: the global rules; with one: that profile's rules of
    // the scene. Ordered by the link's order key; each rule carries it.
    Selectable<std::vector<Rule>> query(std::optional<std::int64_t> profileId = std::nullopt,
                                        std::optional<RuleScene> scene = std::nullopt) const;
    Selectable<std::vector<Rule>> queryProfileAddedRules(std::int64_t profileId) const;
    Selectable<std::vector<Rule>> queryProfileCustomRules(std::int64_t profileId) const;
    Selectable<std::vector<Rule>> queryProfileDisabledRules(std::int64_t profileId) const;
    // What a standard overwrite of the profile applies: its own added rules,
    // then the global rules it has not switched off.
    Selectable<std::vector<Rule>> queryAddedRules(std::int64_t profileId) const;
    Selectable<std::int64_t> profileCustomRulesCount(std::int64_t profileId) const;

    // Upserts the rule and, when the rule is new, its link. Returns the link's
    // row id, or 0 when an existing rule was updated (its link stays).
    QFuture<std::int64_t> put(Rule rule, std::optional<std::int64_t> profileId = std::nullopt,
                              std::optional<RuleScene> scene = std::nullopt) const;
    QFuture<std::int64_t> putProfileAddedRule(std::int64_t profileId, Rule rule) const;
    QFuture<std::int64_t> putProfileCustomRule(std::int64_t profileId, Rule rule) const;

    QFuture<int> order(std::string order, std::int64_t ruleId,
                       std::optional<std::int64_t> profileId = std::nullopt,
                       std::optional<RuleScene> scene = std::nullopt) const;
    QFuture<int> orderGlobalRule(std::string order, std::int64_t ruleId) const;
    QFuture<int> orderProfileAddedRule(std::int64_t profileId, std::string order, std::int64_t ruleId) const;
    QFuture<int> orderProfileCustomRule(std::int64_t profileId, std::string order, std::int64_t ruleId) const;

    QFuture<void> delAll(std::set<std::int64_t> ruleIds) const;
    QFuture<std::int64_t> putDisabledLink(std::int64_t profileId, std::int64_t ruleId) const;
    QFuture<bool> delDisabledLink(std::int64_t profileId, std::int64_t ruleId) const;

    // Batch forms: the profile's custom rules become exactly `rules`, in order.
    static void setWithBatch(Batch& batch, std::vector<Rule> rules, std::int64_t profileId);
    // Restore: the rules and links become exactly those given.
    static void restoreWithBatch(Batch& batch, std::vector<Rule> rules, std::vector<ProfileRuleLink> links,
                                 std::vector<std::int64_t> keepProfileIds = {});

  private:
    Database* database_;
};

// The link re-keying of the upgrade, run inside the caller's transaction.
void resetLinkOrders(SqliteConnection& connection, TableUpdates& updates);
// Renames the target of the profile's custom rules aimed at `oldTarget`
// (added and global rules keep theirs), inside the caller's transaction.
void renameCustomRuleTargets(SqliteConnection& connection, TableUpdates& updates, std::int64_t profileId,
                             const std::string& newTarget, const std::string& oldTarget);

}  // namespace brisel::db
