/*
 * Takes a fresh copy of address and cookies per call, so a returned session does not follow later
 * changes.
 */
#include "app/custom/service/login_session.h"

namespace brisel {

LoginSession AccountLoginSession::current() const {
    LoginSession out{.backend = QUrl(account_.domainUtil().baseUrl()), .cookies = {}};
    for (const auto& [name, value] : account_.cookieJar().getLocalCookies()) {
        out.cookies.emplace_back(name, value);
    }
    return out;
}

}  // namespace brisel
