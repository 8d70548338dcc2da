/*
 * Supplies the account notifiers with their default API getter and with display text for errors
 * and JSON values.
 */
#include "app/custom/providers/account_notifier_support.h"

#include "app/custom/service/account_services.h"

namespace brisel {

std::function<ApiService&()> defaultAccountApi() {
    // Resolved at each call, so the services need not be installed when the getter is made.
    return []() -> ApiService& { return accountServices().api(); };
}

QString failureText(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const AccountRequestFailure*>(&error)) {
        return failure->describe();
    }
    return QString::fromUtf8(error.what());
}

QString jsonTextForm(const Json& value) {
    // dump() would wrap a string in quotes.
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

}  // namespace brisel
