#pragma once

#include "app/database/database.h"
#include "app/models/profile_config.h"

#include <QFuture>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brisel::db {

class ProxyGroupsDao {
  public:
    explicit ProxyGroupsDao(Database* database) : database_(database) {}

    // The profile's custom groups by order key (groups without one last).
    Selectable<std::vector<ProxyGroup>> query(std::int64_t profileId) const;
    Selectable<std::int64_t> count(std::int64_t profileId) const;
    // The profile's groups become exactly `groups`, in order; with no profile,
    // the whole table is replaced (groups keep their own profile).
    static void setAllWithBatch(Batch& batch, std::optional<std::int64_t> profileId,
                                std::vector<ProxyGroup> groups,
                                std::vector<std::int64_t> keepProfileIds = {});
    QFuture<std::int64_t> order(std::int64_t profileId, std::string order, ProxyGroup group) const;
    // One whole-row upsert of the group as it is (its own order key) for the profile.
    QFuture<std::int64_t> put(std::int64_t profileId, ProxyGroup group) const;
    // Deletes the profile's groups of that name.
    QFuture<int> removeByName(std::int64_t profileId, std::string name) const;
    // A renamed group in one transaction: the profile's custom rules aimed at
    // the old name and the member lists of its groups follow the new name,
    // then the group is written.
    QFuture<std::int64_t> putRenamed(std::int64_t profileId, ProxyGroup group, std::string oldName) const;

  private:
    Database* database_;
};

struct IconRecord {
    std::string url;
    std::int64_t lastAccessed = 0;  // milliseconds since the epoch
    friend bool operator==(const IconRecord&, const IconRecord&) = default;
};

// A bounded history of the icon addresses the client has shown.
class IconRecordsDao {
  public:
    static constexpr std::int64_t kDefaultLimit = 1000;
    using Clock = std::function<std::int64_t()>;  // milliseconds since the epoch

    explicit IconRecordsDao(Database* database, std::int64_t limit = kDefaultLimit, Clock clock = {});

    // Records the address as used now, then evicts the least recently used
    // records above the limit (one transaction).
    QFuture<void> put(std::string url) const;
    // Records the address only when it is not recorded yet.
    QFuture<void> putIfAbsent(std::string url) const;
    // Records whose address contains the text (a LIKE pattern), newest first.
    QFuture<std::vector<IconRecord>> query(std::string text) const;

  private:
    Database* database_;
    std::int64_t limit_;
    Clock clock_;
};

}  // namespace brisel::db
