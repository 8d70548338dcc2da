/*
 * Sends one account request from start to finish and turns what goes wrong into an
 * AccountRequestFailure. send fills in the address, headers and cookie, awaits the
 * redirect-following exchange, then passes the reply through decode, saveCookies, decryptReply and
 * checkBodyCode in that order, each working on what the one before left. Expiry is reported to the
 * shared AccountSession from two places: handleAuthError for failed exchanges and checkBodyCode
 * for successful ones whose body carries the code. The helpers at the top are shared by the header
 * lookups, the log steps and the login-redirect test.
 */
#include "app/custom/service/account_client.h"

#include "app/common/bounded_json.h"
#include "app/custom/service/no_cookie_jar.h"
#include "app/custom/service/rc4_service.h"
#include "app/custom/service/redirects.h"
#include "app/custom/utils/channel_util.h"
#include "app/net/http_client.h"

#include <QDebug>

#include <set>

namespace brisel {
namespace {

// Header names compare without regard to case and the first match wins. An empty value still
// counts as present; only a missing name gives nullopt.
std::optional<QByteArray> findHeader(const QList<QPair<QByteArray, QByteArray>>& headers,
                                     const QByteArray& name) {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

// Keys whose values never reach a log: passwords, codes, session and
// subscription data.
bool isSecretKey(const std::string& key) {
    // Names match exactly, including case. A new field that carries a secret must be added here,
    // since both the JSON redaction and the form log lines rely on this one set.
    static const std::set<std::string> keys{
        "password",  "passwd", "repasswd", "oldpwd",      "pwd",      "repwd",
        "emailcode", "code",   "pc_sub",   "android_sub", "sub_url",  "subscribe_url",
        "token",     "key",    "uid",      "email_code",  "device_id"};
    return keys.count(key) != 0;
}

bool isLoginRedirect(const QByteArray& location) {
    // Matches anywhere in the Location value, so relative and absolute addresses both count:
    // "/auth/login?from=x" matches, "/user/home" does not. send uses the same test to stop a
    // redirect and handleAuthError to end the session, so the two must stay in agreement.
    return location.contains("/auth/login") || location.contains("/login");
}

// The query is left out, so values passed in it do not reach log lines or describe() through this
// helper.
QString originAndRoute(const QUrl& url) { return urlOrigin(url) + url.path(); }

bool isJsonContentType(const std::optional<QByteArray>& contentType) {
    if (!contentType) {
        return false;
    }
    // Parameters after the semicolon are cut off and case is ignored: "Application/JSON;
    // charset=utf-8" becomes "application/json" and passes, as does "application/problem+json",
    // while "text/html" does not.
    const QByteArray type = contentType->split(';').value(0).trimmed().toLower();
    return type == "application/json" || type.endsWith("+json") || type == "text/json";
}

}  // namespace

std::optional<QByteArray> AccountRequest::header(const QByteArray& name) const {
    return findHeader(headers, name);
}

void AccountRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    // Replaces the first match in place and keeps the spelling of its name; only a name not found
    // is appended, so a call never adds a second entry for the same header.
    for (auto& [key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.push_back({name, value});
}

std::optional<QByteArray> AccountReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

QList<QByteArray> AccountReply::headerValues(const QByteArray& name) const {
    QList<QByteArray> out;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            // The network stack joins repeated Set-Cookie headers with line breaks.
            for (const QByteArray& part : value.split('\n')) {
                if (!part.trimmed().isEmpty()) {
                    out.push_back(part.trimmed());
                }
            }
        }
    }
    return out;
}

AccountRequestFailure::AccountRequestFailure(HttpErrorKind kind, AccountRequest request,
                                             std::optional<AccountReply> reply, QString errorValue)
    : kind_(kind),
      request_(std::move(request)),
      reply_(std::move(reply)),
      errorValue_(std::move(errorValue)) {
    // what() returns a pointer and may not throw, so the text is built once here and kept in the
    // object. It must be built in the body, after the members that describe() reads are set.
    text_ = describe().toStdString();
}

QString AccountRequestFailure::describe() const {
    // The four values go into one arg call, which fills all places in a single pass. With chained
    // calls, a percent sign followed by a digit in the route or the error value could be taken for
    // a place to fill.
    return QStringLiteral("AccountRequestFailure [%1]: %2 %3\n%4")
        .arg(QLatin1String(httpErrorKindName(kind_)), QString::fromLatin1(request_.method),
             originAndRoute(request_.url()), errorValue_);
}

AccountClient::AccountClient(AccountSession& session, AccountClientOptions options)
    : session_(session),
      options_(std::move(options)),
      manager_(createNetworkAccessManager()),
      closing_(CancelToken::create()) {
    // The manager takes ownership of the jar. Session cookies are read from and written to the
    // session's own jar by cookieFor and saveCookies instead.
    manager_->setCookieJar(new NoCookieJar(manager_.get()));
}

AccountClient::~AccountClient() {
    // Requests still running end as cancelled.
    closing_->cancel();
}

void AccountClient::attachBaseUrl(AccountRequest& request) const {
    // The address is written into the request itself, so the log lines and a later failure carry
    // the one really used. A base URL set by the caller is kept.
    if (request.baseUrl.isEmpty() && options_.baseUrl) {
        request.baseUrl = options_.baseUrl();
    }
}

void AccountClient::attachCommonHeaders(AccountRequest& request) const {
    // Without a packageInfo function both version headers are still sent, with empty values.
    const auto [versionName, versionCode] =
        options_.packageInfo ? options_.packageInfo() : std::pair<QString, QString>{};
    const std::pair<QByteArray, QByteArray> common[] = {
        {"version_name", versionName.toUtf8()},
        {"version_code", versionCode.toUtf8()},
        {"channel", QByteArray::fromStdString(ChannelUtil::getChannel())},
        {"os", "windows"},
        {"Content-Type", "application/json"},
        {"Accept", "application/json"}};
    for (const auto& [name, value] : common) {
        // A header the request already has is left alone, even when its value is empty. This is
        // why send sets the form content type before calling this step.
        if (!request.header(name)) {
            request.headers.push_back({name, value});
        }
    }
}

QString AccountClient::cookieFor(const AccountRequest& request) const {
    // The jar receives the discovered base URL next to the request's address, which may differ
    // when the caller set its own base URL.
    return session_.cookieJar().loadForRequest(request.url(),
                                               options_.baseUrl ? options_.baseUrl() : QString());
}

AccountReply AccountClient::decode(const AccountRequest& request, RedirectedResponse& response) const {
    AccountReply reply;
    reply.status = response.response.statusCode;
    reply.headers = response.response.headers;
    reply.url = response.url;
    const QByteArray& data = response.response.data;
    // Three conditions must hold before parsing: the caller wants JSON, the server declares it,
    // and the body is not blank. A blank body declared as JSON therefore arrives as text instead
    // of failing in the parser. A parse error leaves through the exception and is handled in send.
    if (request.replyType == AccountReplyType::json && isJsonContentType(reply.header("content-type")) &&
        !data.trimmed().isEmpty()) {
        reply.body =
            parseBoundedJson<Json>(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        reply.bodyIsText = false;
    } else {
        // Encrypted bodies have to take this branch, because decryptReply works only on text.
        reply.body = data.toStdString();
        reply.bodyIsText = true;
    }
    return reply;
}

void AccountClient::saveCookies(const AccountRequest& request, const AccountReply& reply) const {
    const QList<QByteArray> values = reply.headerValues("set-cookie");
    if (values.isEmpty()) {
        return;
    }
    // Cookies count only when the reply came from where the request went.
    if (!SelectiveCookieJar::sameOrigin(reply.url, request.url())) {
        return;
    }
    session_.cookieJar().saveFromResponse(reply.url, values,
                                          options_.baseUrl ? options_.baseUrl() : QString());
}

void AccountClient::decryptReply(const AccountRequest& request, AccountReply& reply) const {
    // A body that decode already parsed is passed over, so a route that matches shouldDecrypt can
    // still answer in plain JSON when it declares that content type.
    if (!RC4Service::shouldDecrypt(request.url().toString(QUrl::FullyEncoded)) || !reply.bodyIsText) {
        return;
    }
    const std::string text = reply.body.get<std::string>();
    const QString plain = RC4Service::decrypt(QByteArray::fromStdString(text), options_.replyKey);
    const QByteArray utf8 = plain.toUtf8();
    // body is assigned only once parsing has succeeded. If decryption or parsing throws, the reply
    // keeps its text and bodyIsText stays true, so the two fields still agree.
    reply.body =
        parseBoundedJson<Json>(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    reply.bodyIsText = false;
}

void AccountClient::checkBodyCode(const AccountReply& reply) const {
    // Arrays, plain values and undecrypted text have no code to look at. The check must run after
    // decryptReply, or the code of an encrypted reply would never be seen.
    if (!reply.body.is_object()) {
        return;
    }
    const auto code = reply.body.find("code");
    // Only an integer counts: {"code":401} ends the session, {"code":"401"} does not.
    if (code == reply.body.end() || !code->is_number_integer()) {
        return;
    }
    const auto value = code->get<std::int64_t>();
    if (value == 401 || value == 403) {
        session_.handleExpired();
    }
}

void AccountClient::handleAuthError(const AccountRequest&, const std::optional<AccountReply>& reply) const {
    // No reply means the exchange broke off before a status arrived, for example on a time-out.
    // That says nothing about the session, so it is kept.
    if (!reply) {
        return;
    }
    if (reply->status == 401 || reply->status == 403) {
        session_.handleExpired();
        return;
    }
    // A redirect reaches this point when it was not followed. With status 302, a Location of
    // "/auth/login" ends the session, while any other target, or none, leaves it as it is.
    if (reply->status >= 300 && reply->status <= 399) {
        if (isLoginRedirect(reply->header("location").value_or(QByteArray()))) {
            session_.handleExpired();
        }
    }
}

Json AccountClient::redacted(const Json& value) {
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            // A secret key hides its whole value, even an object or array. Other values are
            // searched further down: {"data":{"token":"a","plan":1}} becomes
            // {"data":{"token":"<hidden>","plan":1}}.
            out[it.key()] = isSecretKey(it.key()) ? Json("<hidden>") : redacted(it.value());
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json& item : value) {
            out.push_back(redacted(item));
        }
        return out;
    }
    return value;
}

// The body exists only in builds without NDEBUG; in the others the parameter is unused, hence the
// attribute.
void AccountClient::logRequest([[maybe_unused]] const AccountRequest& request) const {
#ifndef NDEBUG
    QStringList lines;
    lines << QStringLiteral("*** Request ***") << QStringLiteral("uri: ") + originAndRoute(request.url())
          << QStringLiteral("method: ") + QString::fromLatin1(request.method)
          << QStringLiteral("responseType: ") + (request.replyType == AccountReplyType::json
                                                     ? QStringLiteral("json")
                                                     : QStringLiteral("plain"))
          << QStringLiteral("followRedirects: ") +
                 (request.followRedirects ? QStringLiteral("true") : QStringLiteral("false"))
          << QStringLiteral("connectTimeout: %1 ms, sendTimeout: %2 ms, receiveTimeout: %3 ms")
                 .arg(options_.connectTimeout.count())
                 .arg(options_.sendTimeout.count())
                 .arg(options_.receiveTimeout.count());
    for (const auto& [name, value] : request.headers) {
        // The session cookie is added later, for each hop, and so is not in this list. The test
        // covers a cookie header that the caller set.
        const bool secret = name.compare("cookie", Qt::CaseInsensitive) == 0;
        lines << QString::fromLatin1(name) + QStringLiteral(": ") +
                     (secret ? QStringLiteral("<hidden>") : QString::fromUtf8(value));
    }
    if (request.jsonBody) {
        lines << QStringLiteral("data: ") + QString::fromStdString(redacted(*request.jsonBody).dump());
    } else if (request.formBody) {
        QStringList fields;
        // Form text is redacted field by field, with the key being what stands before the first
        // equals sign: "email=a&code=12" is written as "email=a&code=<hidden>".
        for (const QString& field : request.formBody->split(QLatin1Char('&'))) {
            const QString key = field.section(QLatin1Char('='), 0, 0);
            fields << (isSecretKey(key.toStdString()) ? key + QStringLiteral("=<hidden>") : field);
        }
        lines << QStringLiteral("data: ") + fields.join(QLatin1Char('&'));
    }
    const QString text = lines.join(QLatin1Char('\n'));
    if (options_.debugLog) {
        options_.debugLog(text);
    } else {
        qDebug().noquote() << text;
    }
#endif
}

// The arguments choose the form of the entry. A reply with an empty failure is a success, a reply
// with a failure text is logged as an error with its status and headers, and a null reply leaves
// only the request's address to name.
void AccountClient::logOutcome([[maybe_unused]] const AccountRequest& request,
                               [[maybe_unused]] const AccountReply* reply,
                               [[maybe_unused]] const QString& failure) const {
#ifndef NDEBUG
    QStringList lines;
    if (reply != nullptr) {
        lines << (failure.isEmpty() ? QStringLiteral("*** Response ***")
                                    : QStringLiteral("*** DioException ***"))
              << QStringLiteral("uri: ") + originAndRoute(reply->url)
              << QStringLiteral("statusCode: ") + QString::number(reply->status);
        for (const auto& [name, value] : reply->headers) {
            const bool secret = name.compare("set-cookie", Qt::CaseInsensitive) == 0;
            lines << QString::fromLatin1(name) + QStringLiteral(": ") +
                         (secret ? QStringLiteral("<hidden>") : QString::fromUtf8(value));
        }
        // Text has no keys to redact by, so only its size is written. Parsed bodies go through
        // redacted first.
        lines << (reply->bodyIsText
                      ? QStringLiteral("body: <%1 characters>").arg(reply->body.get<std::string>().size())
                      : QStringLiteral("body: ") + QString::fromStdString(redacted(reply->body).dump()));
    } else {
        lines << QStringLiteral("*** DioException ***")
              << QStringLiteral("uri: ") + originAndRoute(request.url());
    }
    if (!failure.isEmpty()) {
        lines << failure;
    }
    const QString text = lines.join(QLatin1Char('\n'));
    if (options_.debugLog) {
        options_.debugLog(text);
    } else {
        qDebug().noquote() << text;
    }
#endif
}

QCoro::Task<AccountReply> AccountClient::send(AccountRequest request) {
    // Request steps; an error in any of them fails the request.
    QString cookie;
    try {
        attachBaseUrl(request);
        // This must come before attachCommonHeaders, which would otherwise fill in
        // application/json for a form body.
        if (request.formBody && !request.header("Content-Type")) {
            request.setHeader("Content-Type", "application/x-www-form-urlencoded");
        }
        attachCommonHeaders(request);
        cookie = cookieFor(request);
    } catch (const std::exception& error) {
        throw AccountRequestFailure(HttpErrorKind::unknown, request, std::nullopt,
                                    QString::fromUtf8(error.what()));
    }
    logRequest(request);
    const QUrl url = request.url();
    // Without a discovered base URL the address is just the route, such as "/v1/userinfo", which
    // is a valid QUrl but has no host. It is refused here, before anything is sent.
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) {
        const QString value = QStringLiteral("no backend address for %1").arg(request.path);
        logOutcome(request, nullptr, value);
        throw AccountRequestFailure(HttpErrorKind::unknown, request, std::nullopt, value);
    }

    RedirectingRequest exchange;
    exchange.url = url;
    exchange.method = request.method;
    // A request that has both bodies sends the JSON one. With neither, the exchange body stays
    // empty.
    if (request.jsonBody) {
        exchange.body = QByteArray::fromStdString(request.jsonBody->dump());
    } else if (request.formBody) {
        exchange.body = request.formBody->toUtf8();
    }
    exchange.headers = request.headers;
    exchange.followRedirects = request.followRedirects;
    // A redirect to the login page means the session has ended, whether or
    // not the route follows redirects: it is not followed, and the failure
    // step below sees it.
    exchange.stopAt = [](const QByteArray& location) { return isLoginRedirect(location); };
    exchange.maxRedirects = options_.maxRedirects;
    // The session cookie goes only to the origin it was taken for, never
    // along a redirect to another one.
    exchange.prepareHop = [cookie, url](QNetworkRequest& hop, const QUrl& hopUrl) {
        if (!cookie.isEmpty() && SelectiveCookieJar::sameOrigin(hopUrl, url)) {
            hop.setRawHeader("Cookie", cookie.toUtf8());
        }
    };
    exchange.options.connectTimeout = options_.connectTimeout;
    // One idle limit serves both directions; the longer one when they differ.
    exchange.options.idleTimeout = std::max(options_.sendTimeout, options_.receiveTimeout);
    exchange.options.limit(options_.limit);
    exchange.options.cancelToken = closing_;

    std::optional<AccountReply> reply;
    try {
        // The task is held in a named variable so that it lives across the wait. exchange and
        // manager_ are passed along with it and have to stay alive just as long.
        auto sending = sendFollowingRedirects(*manager_, exchange);
        RedirectedResponse response = co_await sending;
        try {
            reply = decode(request, response);
        } catch (const std::exception& error) {
            // The body could not be decoded, so a reply is rebuilt with the raw bytes as text. The
            // caller still gets status, headers and address with the failure. The exception thrown
            // below is not an HttpError, so the outer handler does not catch it a second time.
            AccountReply raw;
            raw.status = response.response.statusCode;
            raw.headers = response.response.headers;
            raw.url = response.url;
            raw.body = response.response.data.toStdString();
            const QString value = QString::fromUtf8(error.what());
            logOutcome(request, &raw, value);
            throw AccountRequestFailure(HttpErrorKind::unknown, request, raw, value);
        }
    } catch (const HttpError& error) {
        // Some transport errors arrive with a status and some without. With one, a partial reply
        // with an empty text body is built so that handleAuthError can judge the status and
        // Location; without one, the failure carries no reply.
        std::optional<AccountReply> partial;
        if (error.statusCode()) {
            partial = AccountReply{*error.statusCode(), error.headers(), Json(""), true, url};
        }
        const QString value = QString::fromUtf8(error.what());
        logOutcome(request, partial ? &*partial : nullptr, value);
        handleAuthError(request, partial);
        throw AccountRequestFailure(error.kind(), request, partial, value);
    }

    // Only 200 to 299 goes on to the reply steps. A redirect that was not followed, such as a 302
    // to the login page, ends here as badResponse after handleAuthError has looked at its
    // Location.
    if (reply->status < 200 || reply->status > 299) {
        const QString value =
            QStringLiteral("status %1 from %2").arg(reply->status).arg(urlOrigin(reply->url));
        logOutcome(request, &*reply, value);
        handleAuthError(request, reply);
        throw AccountRequestFailure(HttpErrorKind::badResponse, request, reply, value);
    }

    // Reply steps.
    try {
        // Cookies are handed over before the body is decrypted, so they are stored even when the
        // body then turns out to be unreadable.
        saveCookies(request, *reply);
    } catch (const std::exception& error) {
        const QString value = QString::fromUtf8(error.what());
        logOutcome(request, &*reply, value);
        throw AccountRequestFailure(HttpErrorKind::unknown, request, reply, value);
    }
    try {
        decryptReply(request, *reply);
    } catch (const std::exception&) {
        // The cause is replaced by one fixed text, so callers see the same error value whether
        // decryption or parsing failed. The attached reply still holds the undecrypted text.
        logOutcome(request, &*reply, undecryptableText());
        throw AccountRequestFailure(HttpErrorKind::unknown, request, reply, undecryptableText());
    }
    // An exception raised while the session is being ended is dropped here, because the exchange
    // itself succeeded and its reply still goes to the caller.
    try {
        checkBodyCode(*reply);
    } catch (const std::exception&) {
    }
    logOutcome(request, &*reply, QString());
    co_return *reply;
}

}  // namespace brisel
