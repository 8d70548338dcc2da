#pragma once

// What the account pages' notifiers share: the API service they ask by
// default, and the text form of a failure they show.

#include "app/custom/service/api_service.h"

#include <QString>

#include <exception>
#include <functional>

namespace brisel {

// The installed account services' API (see accountServices()).
std::function<ApiService&()> defaultAccountApi();
// The text form of a failure: the account client's kind and error value,
// or the error's own text.
QString failureText(const std::exception& error);
// A JSON value's text form: a text as it is, anything else as JSON text.
QString jsonTextForm(const Json& value);

}  // namespace brisel
