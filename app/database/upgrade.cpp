#include "app/database/upgrade.h"

#include "app/common/common_print.h"
#include "app/database/rules_dao.h"
#include "app/database/schema.h"
#include "app/enum/enum.h"
#include "app/models/rule.h"

#include <exception>
#include <set>
#include <string>
#include <vector>

namespace brisel::db {

namespace {

// Version 1 kept each rule as one text in the column "value"; the rule moves
// to separate columns, parsed by the rule grammar.
void migrateRules(SqliteConnection& connection) {
    std::set<std::string> columns;
    {
        auto info = connection.prepare("PRAGMA table_info(rules)");
        while (info.step()) {
            columns.insert(info.text(1));
        }
    }
    if (columns.empty()) {
        connection.exec(rulesTable().createStatement());
        return;
    }
    if (columns.contains("rule_action")) {
        return;
    }
    // An empty-text default, written so that SQLite reads it as a string
    // literal whatever its double-quote setting.
    connection.exec("ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT ''");
    connection.exec("ALTER TABLE rules ADD COLUMN content TEXT");
    connection.exec("ALTER TABLE rules ADD COLUMN rule_target TEXT");
    connection.exec("ALTER TABLE rules ADD COLUMN rule_provider TEXT");
    connection.exec("ALTER TABLE rules ADD COLUMN sub_rule TEXT");
    connection.exec("ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0");
    connection.exec("ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0");

    // A rule whose text cannot be read is left out, with a log line naming
    // it, rather than failing the whole upgrade at every start: the row and
    // its links go, every other rule moves over.
    std::vector<Rule> parsed;
    std::vector<std::int64_t> unreadable;
    {
        auto select = connection.prepare("SELECT id, value FROM rules");
        while (select.step()) {
            const std::int64_t id = select.int64(0);
            const std::string text = select.text(1);
            try {
                parsed.push_back(Rule::parse(text, id));
            } catch (const std::exception& error) {
                unreadable.push_back(id);
                constexpr std::size_t kShown = 200;
                const std::string shown = text.size() > kShown ? text.substr(0, kShown) + "..." : text;
                commonPrint().log(
                    QStringLiteral("Upgrade: skipped stored rule %1 \"%2\", which cannot be read: %3")
                        .arg(id)
                        .arg(QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())),
                             QString::fromUtf8(error.what())),
                    LogLevel::warning);
            }
        }
    }
    {
        auto removeRule = connection.prepare("DELETE FROM rules WHERE id = ?");
        auto removeLinks = connection.prepare("DELETE FROM profile_rule_mapping WHERE rule_id = ?");
        for (const std::int64_t id : unreadable) {
            removeRule.reset();
            removeRule.bind(1, id).exec();
            removeLinks.reset();
            removeLinks.bind(1, id).exec();
        }
    }
    auto update = connection.prepare(
        "UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, rule_provider = ?, sub_rule = ?, "
        "no_resolve = ?, src = ? WHERE id = ?");
    for (const auto& rule : parsed) {
        update.reset();
        update.bind(1, std::string(enumName(rule.ruleAction)))
            .bind(2, rule.content)
            .bind(3, rule.ruleTarget)
            .bind(4, rule.ruleProvider)
            .bind(5, rule.subRule)
            .bind(6, std::int64_t{rule.noResolve ? 1 : 0})
            .bind(7, std::int64_t{rule.src ? 1 : 0})
            .bind(8, rule.id);
        update.exec();
    }
    connection.exec("ALTER TABLE rules DROP COLUMN value");
    connection.exec(idxRuleTarget().statement);
}

}  // namespace

void upgradeFromVersion1(SqliteConnection& connection) {
    connection.exec(proxyGroupsTable().createStatement());
    connection.exec(iconRecordsTable().createStatement());
    TableUpdates ignored;
    resetLinkOrders(connection, ignored);
    migrateRules(connection);
}

}  // namespace brisel::db
