#pragma once

// The account HTTP client: every call of the account backend goes through
// it. Its steps, in order:
//
// request  base URL (the discovered one when the request has none), the
//          client's headers (version_name, version_code, channel, os; a
//          header the caller set stays), the session cookie (the cookie jar
//          decides; dropped on a redirect to another origin);
// exchange one manager of the HTTP factory, so the process's proxy rules
//          apply; its own cookie jar stores and sends nothing; time-outs per
//          phase (connect, send, receive); redirects followed unless the
//          request turns that off;
// reply    session cookies handed to the jar, encrypted bodies decrypted,
//          a body code 401/403 ends the session (the reply still reaches
//          the caller);
// failure  a status 401/403, or a redirect to a login page (never followed,
//          also on routes that follow redirects), ends the session; then the
//          failure reaches the caller.
//
// In debug builds a logging step writes each exchange to the debug output
// without passwords, codes, cookies or subscription addresses; release builds
// log no bodies. Failures are AccountRequestFailure: kind, request, reply
// (when there was one) and an error value; describe() names the kind on its
// first line and gives the error value on the second.

#include "app/custom/service/account_session.h"
#include "app/custom/service/redirects.h"
#include "app/models/record_support.h"
#include "app/net/http_error.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace brisel {

class CancelToken;

enum class AccountReplyType {
    json,  // a body with a JSON content type arrives decoded, any other as text
    plain  // always text
};

struct AccountRequest {
    QByteArray method = "GET";
    // A route relative to the base URL ("/v1/userinfo"), with its query.
    QString path;
    // Empty: the discovered base URL at the time of sending.
    QString baseUrl;
    std::optional<Json> jsonBody;
    // Form text, sent as it is with the form content type.
    std::optional<QString> formBody;
    QList<QPair<QByteArray, QByteArray>> headers;
    AccountReplyType replyType = AccountReplyType::json;
    bool followRedirects = true;

    QUrl url() const { return QUrl(baseUrl + path); }
    std::optional<QByteArray> header(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value);
};

struct AccountReply {
    int status = 0;
    QList<QNetworkReply::RawHeaderPair> headers;
    // The decoded JSON value, or a JSON text holding the body as text.
    Json body;
    bool bodyIsText = true;
    QUrl url;  // where the reply came from (after redirects)

    std::optional<QByteArray> header(const QByteArray& name) const;
    // Every value of a header (a repeated Set-Cookie comes as several).
    QList<QByteArray> headerValues(const QByteArray& name) const;
};

class AccountRequestFailure : public std::exception {
  public:
    AccountRequestFailure(HttpErrorKind kind, AccountRequest request, std::optional<AccountReply> reply,
                          QString errorValue);

    HttpErrorKind kind() const { return kind_; }
    const AccountRequest& request() const { return request_; }
    const std::optional<AccountReply>& reply() const { return reply_; }
    const QString& errorValue() const { return errorValue_; }
    // "AccountRequestFailure [<kind>]: <method> <origin><route>" and, on the
    // second line, the error value.
    QString describe() const;
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    HttpErrorKind kind_;
    AccountRequest request_;
    std::optional<AccountReply> reply_;
    QString errorValue_;
    std::string text_;
};

struct AccountClientOptions {
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds sendTimeout{30000};
    std::chrono::milliseconds receiveTimeout{30000};
    // Each exchange whole, redirects aside.
    TransferLimit limit = transfer_limits::kApi;
    int maxRedirects = 5;
    // The reply key (never logged).
    QByteArray replyKey;
    // The discovered base URL at the time of a request.
    std::function<QString()> baseUrl;
    // version_name and version_code; empty until the package is known.
    std::function<std::pair<QString, QString>()> packageInfo;
    // Where the debug builds' logging step writes; qDebug() when unset.
    std::function<void(const QString&)> debugLog;
};

class AccountClient {
  public:
    AccountClient(AccountSession& session, AccountClientOptions options);
    ~AccountClient();
    AccountClient(const AccountClient&) = delete;
    AccountClient& operator=(const AccountClient&) = delete;

    // Runs the steps above. Throws AccountRequestFailure.
    QCoro::Task<AccountReply> send(AccountRequest request);

    const AccountClientOptions& options() const { return options_; }

    // The value of the error for replies that cannot be decrypted or read.
    static QString undecryptableText() { return QStringLiteral("接口返回值解析失败"); }
    // Text the logging step writes for a JSON value, with secrets left out.
    static Json redacted(const Json& value);

  private:
    void attachBaseUrl(AccountRequest& request) const;
    void attachCommonHeaders(AccountRequest& request) const;
    QString cookieFor(const AccountRequest& request) const;
    AccountReply decode(const AccountRequest& request, RedirectedResponse& response) const;
    void saveCookies(const AccountRequest& request, const AccountReply& reply) const;
    void decryptReply(const AccountRequest& request, AccountReply& reply) const;
    void checkBodyCode(const AccountReply& reply) const;
    void handleAuthError(const AccountRequest& request, const std::optional<AccountReply>& reply) const;
    void logRequest(const AccountRequest& request) const;
    void logOutcome(const AccountRequest& request, const AccountReply* reply, const QString& failure) const;

    AccountSession& session_;
    AccountClientOptions options_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::shared_ptr<CancelToken> closing_;
};

}  // namespace brisel
