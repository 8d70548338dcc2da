#pragma once

#include <QString>

#include <functional>

namespace brisel::l10n {

// Locale-name forms used to match a name such as "zh_Hans_CN" or "en-us" to a
// catalogue or a plural rule. Names are plain text; nothing here consults the
// system.

// "en-us" -> "en_US"; names of four characters or fewer are their own form.
QString canonicalizedLocale(const QString& name);

// "zh_Hans_CN" -> "zh_CN"; names of nine characters or fewer are their own form.
QString languageAndRegion(const QString& name);

// "ja_JP" -> "ja".
QString shortLocale(const QString& name);

// The deprecated/preferred twin of a language code ("iw" <-> "he", ...), or
// the name itself.
QString deprecatedAlternate(const QString& name);

// Tries the forms of `name` in a fixed order (the name, canonical, language and
// region, language only, alternates, then "fallback") and returns the first
// that `accepts` takes; an empty string when none does.
QString matchLocale(const QString& name, const std::function<bool(const QString&)>& accepts);

}  // namespace brisel::l10n
