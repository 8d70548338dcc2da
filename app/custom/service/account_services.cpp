/*
 * Turns the endpoints and the caller's setup into the configurations of discovery and the HTTP
 * client, then builds the account objects in dependency order. The cookie jar comes first and the
 * session is built on it; the client receives the session and, through a callback, the discovery
 * object; the API catalogue sits on the client. Other code gets the whole set from the service
 * slot.
 */
#include "app/custom/service/account_services.h"

#include "app/common/service_slot.h"
#include "app/net/network_context.h"

namespace brisel {

DiscoveryConfig AccountServices::discoveryConfig(const Endpoints& endpoints) {
    DiscoveryConfig config;
    config.bootstrapLists = endpoints.accountBootstrapLists;
    config.dns.ownerName = endpoints.accountDnsName;
    for (const QString& text : endpoints.accountDnsResolvers) {
        if (auto resolver = DnsResolver::fromText(text)) {
            config.dns.resolvers.push_back(*resolver);
        }
    }
    return config;
}

AccountClientOptions AccountServices::clientOptions(AccountServicesSetup& setup, const Endpoints& endpoints,
                                                    DomainUtil& domain) {
    AccountClientOptions options = std::move(setup.client);
    options.replyKey = endpoints.accountReplyKey;
    // The client asks for the base URL through a reference to domain_, which is declared before
    // client_ and so is destroyed after it.
    options.baseUrl = [&domain] { return domain.baseUrl(); };
    // The fallback looks up networkContext() when it is called, not here.
    options.packageInfo = setup.packageInfo ? std::move(setup.packageInfo) : [] {
        return std::pair<QString, QString>{networkContext()->installedVersion(), QString()};
    };
    return options;
}

AccountServices::AccountServices(Preferences& preferences, DataProtection& protection,
                                 const Endpoints& endpoints, AccountServicesSetup setup)
    : jar_(preferences, protection),
      session_(jar_),
      domain_(discoveryConfig(endpoints), preferences, setup.discovery),
      client_(session_, clientOptions(setup, endpoints, domain_)),
      api_(client_) {}

AccountServices::~AccountServices() = default;

AccountServices& accountServices() { return ServiceSlot<AccountServices>::require("accountServices()"); }

}  // namespace brisel
