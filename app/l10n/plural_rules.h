#pragma once

#include <QString>

#include <optional>

namespace brisel::l10n {

// CLDR plural categories.
enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// The CLDR name of a category ("one", "few", ...).
QString pluralCategoryName(PluralCategory category);
std::optional<PluralCategory> pluralCategoryFromName(const QString& name);

// The CLDR category of `count` under the plural rule of `localeName`, matched
// to a rule by the locale-name chain. Rules are carried for the interface
// languages (en, ja, ru, zh); a locale without a rule puts every count in
// Other.
PluralCategory pluralCategory(const QString& localeName, double count);

}  // namespace brisel::l10n
