#pragma once

// Keys of the derived families that are more than one text, number or
// enumeration: an optional key (none reads from QML as null and shows as
// "null"), a pair of keys (a list of two from QML, shown "a, b"), a list of
// names, and the key of a generated colour scheme.

#include "app/models/brightness.h"
#include "app/state/family.h"

#include <QVariantList>
#include <QVariantMap>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brisel {

template <class K>
struct FamilyKey<std::optional<K>> {
    static std::optional<std::optional<K>> fromVariant(const QVariant& v) {
        if (!v.isValid() || v.isNull()) {
            return std::optional<K>();
        }
        auto key = FamilyKey<K>::fromVariant(v);
        if (!key) {
            return std::nullopt;
        }
        return std::optional<K>(std::move(*key));
    }
    static QString text(const std::optional<K>& key) {
        return key ? FamilyKey<K>::text(*key) : QStringLiteral("null");
    }
};

template <class A, class B>
struct FamilyKey<std::pair<A, B>> {
    static std::optional<std::pair<A, B>> fromVariant(const QVariant& v) {
        const QVariantList list = v.toList();
        if (list.size() != 2) {
            return std::nullopt;
        }
        auto a = FamilyKey<A>::fromVariant(list[0]);
        auto b = FamilyKey<B>::fromVariant(list[1]);
        if (!a || !b) {
            return std::nullopt;
        }
        return std::pair<A, B>(std::move(*a), std::move(*b));
    }
    static QString text(const std::pair<A, B>& key) {
        return FamilyKey<A>::text(key.first) + QStringLiteral(", ") + FamilyKey<B>::text(key.second);
    }
};

template <>
struct FamilyKey<std::vector<std::string>> {
    static std::optional<std::vector<std::string>> fromVariant(const QVariant& v) {
        if (!v.canConvert<QVariantList>()) {
            return std::nullopt;
        }
        std::vector<std::string> names;
        for (const QVariant& item : v.toList()) {
            names.push_back(item.toString().toStdString());
        }
        return names;
    }
    static QString text(const std::vector<std::string>& key) {
        QStringList parts;
        for (const auto& name : key) {
            parts << QString::fromStdString(name);
        }
        return '[' + parts.join(QStringLiteral(", ")) + ']';
    }
};

// A generated colour scheme: the brightness, the seed colour given by the
// caller (32-bit ARGB; none: chosen from the theme), and whether the
// theme's own colour is passed over.
struct ColorSchemeKey {
    Brightness brightness = Brightness::light;
    std::optional<std::uint32_t> color;
    bool ignoreConfig = false;

    auto operator<=>(const ColorSchemeKey&) const = default;
};

template <>
struct FamilyKey<ColorSchemeKey> {
    // From a brightness alone ("light") or a map {brightness, color,
    // ignoreConfig}; the colour as a number or a colour text.
    static std::optional<ColorSchemeKey> fromVariant(const QVariant& v);
    static QString text(const ColorSchemeKey& key);
};

}  // namespace brisel
