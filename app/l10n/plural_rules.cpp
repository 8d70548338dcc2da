/*
 * Sorts a count into a plural category by the rule of a language. pluralCategory reduces the
 * locale name to a code in the rule table, with ruleFor as the test, and then hands the count to
 * the function for that rule. Both counting functions pass it through wholeNumber first, so sign
 * and fraction are settled in one place.
 */
#include "app/l10n/plural_rules.h"

#include "app/l10n/locale_names.h"

#include <array>
#include <cmath>
#include <utility>

namespace brisel::l10n {
namespace {

enum class Rule { English, NoForms, Russian };

// Integer part of a count, when it has no fraction digits.
std::optional<double> wholeNumber(double count) {
    // The sign is dropped, so -1 is treated as 1. Infinity equals its own floor, so only the
    // isfinite test turns it away.
    const double magnitude = std::fabs(count);
    if (!std::isfinite(magnitude) || std::floor(magnitude) != magnitude) {
        return std::nullopt;
    }
    return magnitude;
}

PluralCategory english(double count) {
    const auto i = wholeNumber(count);
    return i && *i == 1 ? PluralCategory::One : PluralCategory::Other;
}

PluralCategory russian(double count) {
    const auto whole = wholeNumber(count);
    if (!whole) {
        return PluralCategory::Other;
    }
    // The last digit decides unless the last two fall in the teens: 21 gives 1 and 21, so One; 11
    // gives 1 and 11, so Many; 23 is Few, 13 is Many. 0 and 5 match neither test and are Many too.
    const double mod10 = std::fmod(*whole, 10.0);
    const double mod100 = std::fmod(*whole, 100.0);
    if (mod10 == 1 && mod100 != 11) {
        return PluralCategory::One;
    }
    if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14)) {
        return PluralCategory::Few;
    }
    return PluralCategory::Many;
}

std::optional<Rule> ruleFor(const QString& name) {
    static const std::array<std::pair<const char16_t*, Rule>, 4> rules{
        {{u"en", Rule::English}, {u"ja", Rule::NoForms}, {u"ru", Rule::Russian}, {u"zh", Rule::NoForms}}};
    for (const auto& [code, rule] : rules) {
        if (name == QStringView(code)) {
            return rule;
        }
    }
    return std::nullopt;
}

}  // namespace

QString pluralCategoryName(PluralCategory category) {
    switch (category) {
        case PluralCategory::Zero:
            return QStringLiteral("zero");
        case PluralCategory::One:
            return QStringLiteral("one");
        case PluralCategory::Two:
            return QStringLiteral("two");
        case PluralCategory::Few:
            return QStringLiteral("few");
        case PluralCategory::Many:
            return QStringLiteral("many");
        case PluralCategory::Other:
            return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

// Searches through pluralCategoryName, so both directions share one spelling. The match is exact
// and case-sensitive; a new category must be added to this list as well.
std::optional<PluralCategory> pluralCategoryFromName(const QString& name) {
    for (auto category : {PluralCategory::Zero, PluralCategory::One, PluralCategory::Two, PluralCategory::Few,
                          PluralCategory::Many, PluralCategory::Other}) {
        if (pluralCategoryName(category) == name) {
            return category;
        }
    }
    return std::nullopt;
}

PluralCategory pluralCategory(const QString& localeName, double count) {
    const QString matched =
        matchLocale(localeName, [](const QString& candidate) { return ruleFor(candidate).has_value(); });
    // matchLocale yields a name, not a rule, hence the second ruleFor.
    const auto rule = ruleFor(matched);
    if (!rule) {
        return PluralCategory::Other;
    }
    switch (*rule) {
        case Rule::English:
            return english(count);
        case Rule::Russian:
            return russian(count);
        case Rule::NoForms:
            return PluralCategory::Other;
    }
    return PluralCategory::Other;
}

}  // namespace brisel::l10n
