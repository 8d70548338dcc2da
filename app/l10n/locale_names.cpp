/*
 * Derives looser forms of a locale name by plain string work and tries them against a caller's
 * test. The helpers cut the name at the separator that separatorIndex finds, and matchLocale
 * gathers their results and offers them in order until one is accepted. No state is kept, and a
 * name that does not have the expected shape passes through unchanged.
 */
#include "app/l10n/locale_names.h"

#include <array>
#include <utility>

namespace brisel::l10n {
namespace {

bool isSeparator(QChar c) { return c == u'-' || c == u'_'; }

// Index of a separator standing as the third or fourth character, or -1.
qsizetype separatorIndex(const QString& name) {
    if (name.size() > 2 && isSeparator(name[2])) {
        return 2;
    }
    if (name.size() > 3 && isSeparator(name[3])) {
        return 3;
    }
    return -1;
}

bool isLetters(QStringView text) {
    for (QChar c : text) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString canonicalizedLocale(const QString& name) {
    if (name.size() <= 4) {
        return name;
    }
    const qsizetype at = separatorIndex(name);
    if (at < 0) {
        return name;
    }
    QString rest = name.mid(at + 1);
    // Up to three characters are taken as a region and uppercased, so "en-us" gives "en_US"; a
    // longer rest such as "Hans_CN" keeps its case.
    if (rest.size() < 4) {
        rest = rest.toUpper();
    }
    return name.left(at) + u'_' + rest;
}

QString languageAndRegion(const QString& name) {
    // "zh_Hans_CN", with two-letter language and region, already has ten characters.
    if (name.size() <= 9) {
        return name;
    }
    const qsizetype at = separatorIndex(name);
    if (at < 0) {
        return name;
    }
    const QString rest = name.mid(at + 1);
    // A four-letter script subtag followed by a separator and a region.
    if (rest.size() < 6 || !isSeparator(rest[4]) || !isLetters(QStringView(rest).left(4))) {
        return name;
    }
    QString region = rest.mid(5);
    if (region.size() < 4) {
        region = region.toUpper();
    }
    return name.left(at) + u'_' + region;
}

QString shortLocale(const QString& name) {
    if (name.size() < 2) {
        return name;
    }
    const qsizetype at = separatorIndex(name);
    if (at >= 0) {
        return name.left(at).toLower();
    }
    // Without a separator, only two or three characters pass for a language code: "EN" gives "en",
    // while "fallback" stays whole.
    if (name.size() > 3) {
        return name;
    }
    return name.toLower();
}

QString deprecatedAlternate(const QString& name) {
    static const std::array<std::pair<const char16_t*, const char16_t*>, 4> twins{
        {{u"iw", u"he"}, {u"fil", u"tl"}, {u"id", u"in"}, {u"no", u"nb"}}};
    // Each pair works both ways and needs the exact code, so "iw_IL" finds no twin here;
    // matchLocale therefore also passes the short name.
    for (const auto& [a, b] : twins) {
        if (name == QStringView(a)) {
            return QString::fromUtf16(b);
        }
        if (name == QStringView(b)) {
            return QString::fromUtf16(a);
        }
    }
    return name;
}

QString matchLocale(const QString& name, const std::function<bool(const QString&)>& accepts) {
    const QString canonical = canonicalizedLocale(name);
    const QString shortName = shortLocale(name);
    // Order decides the match: with "zh_CN" accepted, "zh_Hans_CN" fails twice and succeeds on its
    // third form. Repeated forms only ask again.
    const std::array<QString, 8> candidates{
        name,
        canonical,
        languageAndRegion(name),
        shortName,
        deprecatedAlternate(name),
        deprecatedAlternate(shortName),
        deprecatedAlternate(canonical),
        QStringLiteral("fallback"),
    };
    for (const QString& candidate : candidates) {
        if (accepts(candidate)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace brisel::l10n
