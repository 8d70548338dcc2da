#pragma once

// The account layer's process-wide parts, made together over the
// preferences, the data protection and the account part of the endpoints:
// the session cookie store, the session (expiry hooks, re-login dialog),
// discovery, the account HTTP client and the API catalogue. The owner of the
// process-wide services installs it; code reaches it through
// accountServices().

#include "app/common/crypto/data_protection.h"
#include "app/custom/service/account_client.h"
#include "app/custom/service/account_session.h"
#include "app/custom/service/api_service.h"
#include "app/custom/service/domain_util.h"
#include "app/custom/service/selective_cookie_jar.h"
#include "app/net/endpoints.h"
#include "app/prefs/preferences.h"

#include <functional>
#include <memory>
#include <utility>

namespace brisel {

struct AccountServicesSetup {
    DiscoveryTimings discovery{};
    // The client's time-outs; its base URL, key and package come from here.
    AccountClientOptions client{};
    // version_name and version_code; the installed version and an empty
    // build number when unset.
    std::function<std::pair<QString, QString>()> packageInfo;
};

class AccountServices {
  public:
    AccountServices(Preferences& preferences, DataProtection& protection, const Endpoints& endpoints,
                    AccountServicesSetup setup = {});
    ~AccountServices();
    AccountServices(const AccountServices&) = delete;
    AccountServices& operator=(const AccountServices&) = delete;

    SelectiveCookieJar& cookieJar() { return jar_; }
    AccountSession& session() { return session_; }
    DomainUtil& domainUtil() { return domain_; }
    AccountClient& client() { return client_; }
    ApiService& api() { return api_; }

    // Discovery's configuration from the endpoints (resolvers that do not
    // read are left out).
    static DiscoveryConfig discoveryConfig(const Endpoints& endpoints);

  private:
    static AccountClientOptions clientOptions(AccountServicesSetup& setup, const Endpoints& endpoints,
                                              DomainUtil& domain);

    SelectiveCookieJar jar_;
    AccountSession session_;
    DomainUtil domain_;
    AccountClient client_;
    ApiService api_;
};

// The installed instance (see app/common/service_slot.h).
AccountServices& accountServices();

}  // namespace brisel
