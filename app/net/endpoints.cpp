/*
 * Settles at start which outside addresses the program uses. forStart() looks for a file named on
 * the command line or in the environment; without one, defaults() cuts up the texts set by the
 * build, and with one, fromFile() lays its values over a copy of a base set. Each value from the
 * file goes through a check that returns it or throws EndpointsError, so a bad file yields no
 * half-changed set. The remaining functions choose the reader for a lookup reply and decide which
 * addresses may carry account traffic.
 */
#include "app/net/endpoints.h"

#include "app/common/bounded_json.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

namespace brisel {
namespace {

// Never returns, so code after a failed check may rely on what was checked.
[[noreturn]] void fail(const QString& path, const QString& key, const QString& problem) {
    // arg() with three texts fills all places in one pass, so a "%1" inside the path or the key
    // stays plain text.
    throw EndpointsError(
        QStringLiteral("Endpoints file %1: key \"%2\": %3").arg(path, key, problem).toStdString());
}

QString addressAt(const Json& value, const QString& path, const QString& key) {
    // The type is tested first because get() on another type would throw the JSON library's own
    // error instead of EndpointsError.
    if (!value.is_string()) {
        fail(path, key, QStringLiteral("must be a text"));
    }
    const QString text = QString::fromStdString(value.get<std::string>());
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty()) {
        fail(path, key, QStringLiteral("must be an http or https address"));
    }
    return text;
}

QStringList bootstrapListsAt(const Json& value, const QString& path, const QString& key) {
    // An empty list is refused: a file can replace the bootstrap lists but not switch them off.
    if (!value.is_array() || value.empty()) {
        fail(path, key, QStringLiteral("must be a list of addresses"));
    }
    QStringList out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const QString itemKey = QStringLiteral("%1[%2]").arg(key).arg(i);
        const QString address = addressAt(value[i], path, itemKey);
        if (!isTrustedAccountUrl(QUrl(address))) {
            fail(path, itemKey, QStringLiteral("must be https (http only on loopback)"));
        }
        out.push_back(address);
    }
    return out;
}

bool isResolverText(const QString& text) {
    QString host = text;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return false;
        }
        // Taken before host is cut down to the part between the brackets, which drops the port.
        const QString rest = host.mid(close + 1);
        host = host.mid(1, close - 1);
        if (!rest.isEmpty()) {
            bool ok = false;
            // Text after the bracket that lacks the colon, as in "[::1]53", leaves ok false and is
            // refused.
            const uint port = rest.startsWith(QLatin1Char(':')) ? rest.mid(1).toUInt(&ok) : 0;
            if (!ok || port == 0 || port > 65535) {
                return false;
            }
        }
    } else if (host.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        // A colon with nothing after it fails here, because toUInt() rejects an empty text.
        const uint port = host.section(QLatin1Char(':'), 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            return false;
        }
        host = host.section(QLatin1Char(':'), 0, 0);
    }
    // Host names and an empty text give a null address, so only numeric addresses pass.
    return !QHostAddress(host).isNull();
}

QStringList resolversAt(const Json& value, const QString& path, const QString& key) {
    if (!value.is_array() || value.empty()) {
        fail(path, key, QStringLiteral("must be a list of resolvers"));
    }
    QStringList out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const QString itemKey = QStringLiteral("%1[%2]").arg(key).arg(i);
        if (!value[i].is_string() || !isResolverText(QString::fromStdString(value[i].get<std::string>()))) {
            fail(path, itemKey, QStringLiteral("must be an IP address with an optional port"));
        }
        out.push_back(QString::fromStdString(value[i].get<std::string>()));
    }
    return out;
}

QString dnsNameAt(const Json& value, const QString& path, const QString& key) {
    if (!value.is_string()) {
        fail(path, key, QStringLiteral("must be a text"));
    }
    const QString name = QString::fromStdString(value.get<std::string>());
    // Labels of 1 to 63 characters joined by dots, with an optional final dot. Underscores are
    // allowed for names such as "_bootstrap.brisel.test"; an empty text and "a..b" fail.
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z0-9_-]{1,63}\\.)*[A-Za-z0-9_-]{1,63}\\.?$"));
    if (!pattern.match(name).hasMatch()) {
        fail(path, key, QStringLiteral("must be a DNS name"));
    }
    return name;
}

}  // namespace

// DAVClient has its own function with the same test, so a change to what counts as loopback
// concerns both.
bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isTrustedAccountUrl(const QUrl& url) {
    // The https branch below looks at the scheme alone, so an address without a host must be
    // turned away here.
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

IpInfo IpLookupService::read(const Json& body) const {
    // There is no default case, so compilers that check enum switches can point out a shape added
    // without a reader.
    switch (shape) {
        case IpReplyShape::countryCode:
            return IpInfo::fromCountryCodeJson(body);
        case IpReplyShape::cc:
            return IpInfo::fromCcJson(body);
        case IpReplyShape::query:
            return IpInfo::fromQueryJson(body);
        case IpReplyShape::country:
            return IpInfo::fromCountryJson(body);
    }
    // Reached only if shape holds a value outside the enumerators; it then reads as the field's
    // default shape.
    return IpInfo::fromCountryCodeJson(body);
}

// The match is exact, including case. Callers decide what an unknown name means: defaults() falls
// back to countryCode, fromFile() refuses the file.
std::optional<IpReplyShape> ipReplyShapeFromText(const QString& text) {
    if (text == QLatin1String("countryCode")) return IpReplyShape::countryCode;
    if (text == QLatin1String("cc")) return IpReplyShape::cc;
    if (text == QLatin1String("query")) return IpReplyShape::query;
    if (text == QLatin1String("country")) return IpReplyShape::country;
    return std::nullopt;
}

Endpoints Endpoints::defaults() {
    Endpoints out;
    const QStringList lines =
        QStringLiteral(BRISEL_IP_LOOKUP_SERVICES).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        out.ipLookup.push_back(
            {line.mid(bar + 1), ipReplyShapeFromText(line.left(bar)).value_or(IpReplyShape::countryCode)});
    }
    out.releaseFeed = QStringLiteral(BRISEL_RELEASE_FEED);
    out.releasePage = QStringLiteral(BRISEL_RELEASE_PAGE);
    out.accountBootstrapLists =
        QStringLiteral(BRISEL_ACCOUNT_BOOTSTRAP_LISTS).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    out.accountDnsName = QStringLiteral(BRISEL_ACCOUNT_DNS_NAME);
    out.accountDnsResolvers =
        QStringLiteral(BRISEL_ACCOUNT_DNS_RESOLVERS).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    out.accountReplyKey = QByteArrayLiteral(BRISEL_ACCOUNT_REPLY_KEY);
    return out;
}

Endpoints Endpoints::fromFile(const QString& path, const Endpoints& base) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EndpointsError(QStringLiteral("Endpoints file %1 cannot be read: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
    }
    Json document;
    try {
        const QByteArray text = file.readAll();
        document =
            parseBoundedJson<Json>(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    } catch (const std::exception& error) {
        throw EndpointsError(QStringLiteral("Endpoints file %1 is not JSON: %2")
                                 .arg(path, QString::fromUtf8(error.what()))
                                 .toStdString());
    }
    // A list or a bare text is valid JSON too, but has no keys to go through.
    if (!document.is_object()) {
        throw EndpointsError(
            QStringLiteral("Endpoints file %1 must hold a JSON object").arg(path).toStdString());
    }
    // Keys absent from the file keep the base's values; the work is done on a copy, so base itself
    // stays as it was.
    Endpoints out = base;
    for (const auto& [key, value] : document.items()) {
        const QString name = QString::fromStdString(key);
        if (key == "ipLookup") {
            if (!value.is_array() || value.empty()) {
                fail(path, name, QStringLiteral("must be a list of services"));
            }
            // The file's list replaces the base's as a whole; without this the new services would
            // be added behind the old ones.
            out.ipLookup.clear();
            for (std::size_t i = 0; i < value.size(); ++i) {
                const QString itemKey = QStringLiteral("ipLookup[%1]").arg(i);
                const Json& item = value[i];
                // The order matters: contains() must confirm both keys before item[...] is used,
                // as reading an absent key of a const object is undefined.
                if (!item.is_object() || !item.contains("url") || !item.contains("shape")) {
                    fail(path, itemKey, QStringLiteral("must be an object with \"url\" and \"shape\""));
                }
                const Json& shapeValue = item["shape"];
                // A shape that is not a text ends up as nullopt, so it gets the same message as an
                // unknown name.
                const auto shape =
                    shapeValue.is_string()
                        ? ipReplyShapeFromText(QString::fromStdString(shapeValue.get<std::string>()))
                        : std::nullopt;
                if (!shape) {
                    fail(path, itemKey + QStringLiteral(".shape"),
                         QStringLiteral("must be one of countryCode, cc, query, country"));
                }
                out.ipLookup.push_back(
                    {addressAt(item["url"], path, itemKey + QStringLiteral(".url")), *shape});
            }
        } else if (key == "releaseFeed") {
            out.releaseFeed = addressAt(value, path, name);
        } else if (key == "releasePage") {
            out.releasePage = addressAt(value, path, name);
        } else if (key == "accountBootstrapLists") {
            out.accountBootstrapLists = bootstrapListsAt(value, path, name);
        } else if (key == "accountDnsName") {
            out.accountDnsName = dnsNameAt(value, path, name);
        } else if (key == "accountDnsResolvers") {
            out.accountDnsResolvers = resolversAt(value, path, name);
        } else {
            // A misspelt key such as "releasefeed" stops the start instead of silently leaving the
            // default in force.
            fail(path, name, QStringLiteral("is not a known endpoint"));
        }
    }
    return out;
}

// The first matching argument wins, and an argument wins over the environment.
std::optional<QString> Endpoints::fileFromStart(const QStringList& arguments) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--endpoints")) {
            if (i + 1 >= arguments.size()) {
                throw EndpointsError("--endpoints needs a file");
            }
            return arguments[i + 1];
        }
        if (arguments[i].startsWith(QLatin1String("--endpoints="))) {
            // 12 is the length of "--endpoints=". With nothing after it, the result is an empty
            // file name, not "none", so fromFile() then fails to open it; an empty environment
            // variable counts as unset.
            return arguments[i].mid(12);
        }
    }
    const QString fromEnvironment = qEnvironmentVariable("BRISEL_ENDPOINTS");
    if (!fromEnvironment.isEmpty()) {
        return fromEnvironment;
    }
    return std::nullopt;
}

Endpoints Endpoints::forStart(const QStringList& arguments) {
    const auto file = fileFromStart(arguments);
    // A named file that is unreadable or malformed throws to the caller; the defaults do not step
    // in for it.
    return file ? fromFile(*file) : defaults();
}

}  // namespace brisel
