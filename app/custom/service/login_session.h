#pragma once

// The signed-in session as the in-app browser opens the backend's pages
// with it: the backend's address and the login cookies. The shell installs
// the account layer's (`AccountLoginSession`) for the run; the browser page
// reads whichever is installed and opens pages without a session when none is.

#include "app/custom/service/account_services.h"

#include <QUrl>

#include <string>
#include <utility>
#include <vector>

namespace brisel {

struct LoginSession {
    QUrl backend;
    std::vector<std::pair<std::string, std::string>> cookies;
};

class LoginSessionSource {
  public:
    virtual ~LoginSessionSource() = default;
    // The session as it stands now (read at every preparation of a page).
    virtual LoginSession current() const = 0;
};

// The discovered backend and the cookie store's login cookies.
class AccountLoginSession final : public LoginSessionSource {
  public:
    explicit AccountLoginSession(AccountServices& account) : account_(account) {}
    LoginSession current() const override;

  private:
    AccountServices& account_;
};

}  // namespace brisel
