#pragma once

// The outside addresses the client asks: the seven public IP-lookup services
// (each with the shape of its reply), the release feed and the release page,
// and the account backend's road: the bootstrap lists, the DNS owner name and
// resolvers of its TXT records, and the key of its encrypted replies.
// Built-in defaults come from the build; a JSON file named by
// `--endpoints <file>` or the environment variable BRISEL_ENDPOINTS replaces
// any of them but the key at start (tests and the offline run point them at
// loopback):
//
//   {"ipLookup": [{"url": "http://127.0.0.1:8080/ip", "shape": "countryCode"}, ...],
//    "releaseFeed": "http://127.0.0.1:8080/latest",
//    "releasePage": "http://127.0.0.1:8080/releases",
//    "accountBootstrapLists": ["http://127.0.0.1:8081/a/urls.json", ...],
//    "accountDnsName": "_bootstrap.brisel.test",
//    "accountDnsResolvers": ["127.0.0.1:5353", ...]}
//
// Bootstrap lists must be https, except on loopback hosts. The reply key
// comes from the build only (a release build sets its own); it is never
// logged. It is obfuscation: TLS with verified certificates is what protects
// the replies.

#include "app/models/core_data.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <vector>

namespace brisel {

// The four reply shapes of the lookup services, each with its reader.
enum class IpReplyShape { countryCode, cc, query, country };

struct IpLookupService {
    QString url;
    IpReplyShape shape = IpReplyShape::countryCode;

    // The service's reader; throws FormatError("invalid json").
    IpInfo read(const Json& body) const;
    bool operator==(const IpLookupService&) const = default;
};

// A malformed endpoints file; the message names the file and the key.
class EndpointsError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Endpoints {
    std::vector<IpLookupService> ipLookup;
    QString releaseFeed;
    QString releasePage;
    QStringList accountBootstrapLists;
    QString accountDnsName;
    QStringList accountDnsResolvers;  // "address" or "address:port" (IPv6 in brackets)
    QByteArray accountReplyKey;

    static Endpoints defaults();
    // The defaults with what the file gives; throws EndpointsError.
    static Endpoints fromFile(const QString& path, const Endpoints& base = defaults());
    // The file named by "--endpoints <file>" (or "--endpoints=<file>") among
    // `arguments`, else by BRISEL_ENDPOINTS, else none.
    static std::optional<QString> fileFromStart(const QStringList& arguments);
    // defaults() or fromFile() of the start's file.
    static Endpoints forStart(const QStringList& arguments);

    bool operator==(const Endpoints&) const = default;
};

std::optional<IpReplyShape> ipReplyShapeFromText(const QString& text);

// Whether `url` may carry account traffic: https, or http to a loopback host
// (127.0.0.0/8, ::1, "localhost").
bool isTrustedAccountUrl(const QUrl& url);
bool isLoopbackHost(const QString& host);

}  // namespace brisel
