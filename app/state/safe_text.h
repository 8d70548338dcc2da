#pragma once

#include <QString>

namespace brisel {

// The text with every URL in it cut to its scheme, host and port
// ("https://example.com:443"): paths, queries and user names of subscription
// addresses carry tokens, so logs and shown errors name only the server.
QString redactUrls(const QString& text);

}  // namespace brisel
