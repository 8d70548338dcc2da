#pragma once

// The WebDAV backup target of the settings document. The password is held
// and written in clear: the stored document seals it (settings_secrets.h).

#include "app/models/record.h"

#include <string>
#include <utility>

namespace brisel {

class DAVProps {
  public:
    std::string uri;
    std::string user;
    std::string password;
    std::string fileName = "backup.zip";

    DAVProps() = default;
    DAVProps(std::string uri, std::string user, std::string password = "",
             std::string fileName = "backup.zip")
        : uri(std::move(uri)),
          user(std::move(user)),
          password(std::move(password)),
          fileName(std::move(fileName)) {}

    // "uri" and "user" are required texts; a missing "password" is empty and
    // a missing "fileName" is "backup.zip".
    BRISEL_RECORD_FIELDS(DAVProps, (uri, "uri", required), (user, "user", required), (password), (fileName))
    static DAVProps fromJson(const Json& json) { return readRecord<DAVProps>(json, "davProps"); }
    Json toJson() const { return writeRecord(*this); }

    // Never shows the password.
    std::string toString() const {
        return "DAVProps(uri: " + uri + ", user: " + user + ", password: ***, fileName: " + fileName + ")";
    }
};

}  // namespace brisel
