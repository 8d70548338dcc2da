#pragma once

// The failures of outgoing HTTP requests, by kind.

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace brisel {

enum class HttpErrorKind {
    connectionTimeout,  // no connection within the connect limit
    sendTimeout,        // the request body made no progress within the limit
    receiveTimeout,     // the reply made no progress within the limit (or the whole limit passed)
    badCertificate,     // TLS handshake or certificate failure
    badResponse,        // a status outside 2xx
    cancel,             // cancelled by its token
    connectionError,    // refused, reset, closed, host not found, proxy failures
    tooLarge,           // the reply's body passed the request's size cap
    unknown,
};

const char* httpErrorKindName(HttpErrorKind kind);

class HttpError : public std::runtime_error {
  public:
    HttpError(HttpErrorKind kind, const QString& message, std::optional<int> statusCode = std::nullopt,
              QList<QNetworkReply::RawHeaderPair> headers = {})
        : std::runtime_error(message.toStdString()),
          kind_(kind),
          statusCode_(statusCode),
          headers_(std::move(headers)) {}

    HttpErrorKind kind() const { return kind_; }
    std::optional<int> statusCode() const { return statusCode_; }
    const QList<QNetworkReply::RawHeaderPair>& headers() const { return headers_; }
    // "HttpError [<kind>]: <message>"
    QString describe() const;

  private:
    HttpErrorKind kind_;
    std::optional<int> statusCode_;
    QList<QNetworkReply::RawHeaderPair> headers_;
};

// The kind of a failed reply's error (the caller tells timers and tokens apart).
HttpErrorKind httpErrorKindOf(QNetworkReply::NetworkError error, std::optional<int> statusCode);

}  // namespace brisel
