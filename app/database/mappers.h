#pragma once

// Between stored rows and the client's records. Rows are read by column
// position from statements that select the table's columns in table order
// (see selectColumns); records become change sets with every column given.

#include "app/database/schema.h"
#include "app/database/sqlite_connection.h"
#include "app/models/profile.h"
#include "app/models/profile_config.h"
#include "app/models/rule.h"
#include "app/models/script.h"

#include <string>

namespace brisel::db {

// "t"."a", "t"."b", ... for every column of the table, in table order.
std::string selectColumns(const TableInfo& table, const std::string& alias = {});

// Readers take the statement and the index of the table's first column.
Profile readProfile(const Statement& row, int first = 0);
Script readScript(const Statement& row, int first = 0);
Rule readRule(const Statement& row, int first, const std::optional<std::string>& order);
ProfileRuleLink readLink(const Statement& row, int first = 0);
ProxyGroup readProxyGroup(const Statement& row, int first = 0);

ChangeSet toChangeSet(const Profile& profile,
                      std::optional<std::optional<std::int64_t>> order = std::nullopt);
ChangeSet toChangeSet(const Script& script);
ChangeSet toChangeSet(const Rule& rule);
ChangeSet toChangeSet(const ProfileRuleLink& link, const std::optional<std::string>& order = std::nullopt);
ChangeSet toChangeSet(const ProxyGroup& group, std::optional<std::int64_t> profileId,
                      const std::optional<std::string>& order = std::nullopt);

// An order key column (null when absent); a key longer than any order key
// can be fails the read.
std::optional<std::string> readOrderKey(const Statement& row, int column);
// Bind a whole row as parameters 1..n in table order, for a RowUpserter of
// the table: the same values as toChangeSet, without the change set. The
// record's texts are bound without copying, so the record must outlive the
// statement's run.
void bindRow(Statement& statement, const Rule& rule);
void bindRow(Statement& statement, const ProfileRuleLink& link, const std::optional<std::string>& order);

// Whole seconds since the epoch for a date-time column (fraction dropped).
std::int64_t toStoredSeconds(const DateTime& time);
// Throws std::out_of_range when the seconds do not fit in microseconds.
DateTime fromStoredSeconds(std::int64_t seconds);

}  // namespace brisel::db
