#pragma once

// The form in which QML sees a cell's value: the value's JSON (the record's
// own writer) turned into QVariant maps, lists and scalars. Object keys keep
// the writer's order in the map's iteration only as far as QVariantMap allows
// (it sorts by key); QML reads them by name. Integers beyond 2^53 travel as
// decimal text so that 64-bit ids stay exact in JavaScript.

#include "app/models/record.h"
#include "app/models/record_support.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace brisel {

QVariant jsonToVariant(const Json& json);

// VariantOf<T>::make(value): the QML form of a value. Specialise it for a
// value type that has no JSON codec.
template <class T, class = void>
struct VariantOf {
    static QVariant make(const T& value) { return jsonToVariant(JsonCodec<T>::write(value)); }
};

template <>
struct VariantOf<bool> {
    static QVariant make(bool value) { return value; }
};

template <class T>
struct VariantOf<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static QVariant make(T value) {
        if constexpr (std::is_integral_v<T>) {
            return jsonToVariant(Json(static_cast<std::int64_t>(value)));
        } else {
            return static_cast<double>(value);
        }
    }
};

template <>
struct VariantOf<std::string> {
    static QVariant make(const std::string& value) { return QString::fromStdString(value); }
};

template <>
struct VariantOf<QString> {
    static QVariant make(const QString& value) { return value; }
};

template <class T>
struct VariantOf<std::optional<T>> {
    static QVariant make(const std::optional<T>& value) {
        return value ? VariantOf<T>::make(*value) : QVariant::fromValue(nullptr);
    }
};

template <class T>
struct VariantOf<std::vector<T>> {
    static QVariant make(const std::vector<T>& value) {
        QVariantList out;
        out.reserve(static_cast<qsizetype>(value.size()));
        for (const auto& item : value) {
            out.push_back(VariantOf<T>::make(item));
        }
        return out;
    }
};

template <class T>
struct VariantOf<OrderedSet<T>> {
    static QVariant make(const OrderedSet<T>& value) {
        QVariantList out;
        for (const auto& item : value) {
            out.push_back(VariantOf<T>::make(item));
        }
        return out;
    }
};

// Shared objects (bounded buffers) by what they point at.
template <class T>
struct VariantOf<std::shared_ptr<T>> {
    static QVariant make(const std::shared_ptr<T>& value) {
        return value ? VariantOf<std::remove_const_t<T>>::make(*value) : QVariant::fromValue(nullptr);
    }
};

template <class T>
QVariant toVariant(const T& value) {
    return VariantOf<T>::make(value);
}

}  // namespace brisel
