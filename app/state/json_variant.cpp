/*
 * Converts a JSON tree to variants by recursion: arrays and objects convert each child, and
 * scalars map to one Qt type, except integers, which become text once their magnitude passes
 * kSafeInteger.
 */
#include "app/state/json_variant.h"

#include <QVariantList>
#include <QVariantMap>

namespace brisel {

namespace {
// The largest integer a JavaScript number holds exactly.
constexpr std::int64_t kSafeInteger = (std::int64_t{1} << 53) - 1;
}  // namespace

QVariant jsonToVariant(const Json& json) {
    switch (json.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            // A variant holding nullptr reads as null in QML, where an empty variant would read as
            // undefined.
            return QVariant::fromValue(nullptr);
        case Json::value_t::boolean:
            return json.get<bool>();
        case Json::value_t::number_integer: {
            const auto value = json.get<std::int64_t>();
            // Both signs are checked: 9007199254740991 stays a number, while 9007199254740992 and
            // -9007199254740992 become text.
            if (value > kSafeInteger || value < -kSafeInteger) {
                return QString::number(value);
            }
            return static_cast<qint64>(value);
        }
        case Json::value_t::number_unsigned: {
            const auto value = json.get<std::uint64_t>();
            // The limit is cast so that the comparison is unsigned; what passes fits the qint64
            // below, while 18446744073709551615 becomes text.
            if (value > static_cast<std::uint64_t>(kSafeInteger)) {
                return QString::number(value);
            }
            return static_cast<qint64>(value);
        }
        case Json::value_t::number_float:
            return json.get<double>();
        case Json::value_t::string:
            return QString::fromStdString(json.get_ref<const std::string&>());
        case Json::value_t::binary:
            return QByteArray(reinterpret_cast<const char*>(json.get_binary().data()),
                              static_cast<qsizetype>(json.get_binary().size()));
        case Json::value_t::array: {
            QVariantList list;
            list.reserve(static_cast<qsizetype>(json.size()));
            for (const auto& item : json) {
                list.push_back(jsonToVariant(item));
            }
            return list;
        }
        case Json::value_t::object: {
            QVariantMap map;
            for (auto it = json.begin(); it != json.end(); ++it) {
                map.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
            }
            return map;
        }
    }
    // Reached only if the type is none of the enumerators above.
    return {};
}

}  // namespace brisel
