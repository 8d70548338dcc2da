#pragma once

// Fractional order keys: texts that sort in list order (plain byte comparison)
// and between which a new key can always be made, so that moving or inserting
// one item rewrites only that item's key.

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

// The longest order key that is read or made. Keys grow by about one
// character for every six insertions at the same place, so real lists stay
// far below; the cap keeps a damaged or hostile key (from a restored backup)
// from costing time and memory.
inline constexpr std::size_t kMaxOrderKeyLength = 4096;

class Indexing {
  public:
    // A valid key strictly between `a` and `b`; an absent `a` is the start of
    // the list, an absent `b` its end. Throws std::invalid_argument with the
    // key's fault as the message; keys longer than kMaxOrderKeyLength are
    // refused.
    std::string generateKeyBetween(const std::optional<std::string>& a,
                                   const std::optional<std::string>& b) const;
    QString generateKeyBetween(const std::optional<QString>& a, const std::optional<QString>& b) const;

    // `count` ascending keys for a list that starts empty: "a0", "a1", ...
    std::vector<std::string> generateNKeysBetween(int count) const;
};

// The process-wide instance.
const Indexing& indexing();

}  // namespace brisel
