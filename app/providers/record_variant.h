#pragma once

// The QML form of records that have a field list but no JSON reader (view
// states, tuples): a map of each field's name to its value's QML form.

#include "app/models/record.h"
#include "app/state/json_variant.h"

#include <type_traits>
#include <utility>

namespace brisel {

template <class T>
concept RecordWithoutJson = ListedRecord<T> && !requires {
    T::fromJson(std::declval<const Json&>());
};

template <class T>
struct VariantOf<T, std::enable_if_t<RecordWithoutJson<T>>> {
    static QVariant make(const T& record) {
        QVariantMap out;
        forEachField<T>(
            [&](const auto& f) { out.insert(QString::fromUtf8(f.name), toVariant(record.*f.member)); });
        return out;
    }
};

}  // namespace brisel
