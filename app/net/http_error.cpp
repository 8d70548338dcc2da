/*
 * Sorts the failures of a network reply into the program's own kinds and turns those into text.
 * httpErrorKindOf() weighs the HTTP status before Qt's error code, and describe() puts a kind's
 * name in front of the error's message.
 */
#include "app/net/http_error.h"

namespace brisel {

const char* httpErrorKindName(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::connectionTimeout:
            return "connectionTimeout";
        case HttpErrorKind::sendTimeout:
            return "sendTimeout";
        case HttpErrorKind::receiveTimeout:
            return "receiveTimeout";
        case HttpErrorKind::badCertificate:
            return "badCertificate";
        case HttpErrorKind::badResponse:
            return "badResponse";
        case HttpErrorKind::cancel:
            return "cancel";
        case HttpErrorKind::connectionError:
            return "connectionError";
        case HttpErrorKind::tooLarge:
            return "tooLarge";
        case HttpErrorKind::unknown:
            return "unknown";
    }
    // Reached only by a value outside the enumeration. With no default above, a compiler can warn
    // when a new kind is left without a name.
    return "unknown";
}

QString HttpError::describe() const {
    return QStringLiteral("HttpError [%1]: %2")
        .arg(QLatin1String(httpErrorKindName(kind_)), QString::fromUtf8(what()));
}

HttpErrorKind httpErrorKindOf(QNetworkReply::NetworkError error, std::optional<int> statusCode) {
    // The status outranks Qt's code: a 404 is badResponse whatever error came with it, while a 200
    // whose connection closed midway goes on to the switch and ends as connectionError.
    if (statusCode && (*statusCode < 200 || *statusCode > 299)) {
        return HttpErrorKind::badResponse;
    }
    switch (error) {
        case QNetworkReply::OperationCanceledError:
            // Any abort() of a reply reports this code, including one made by a timer.
            return HttpErrorKind::cancel;
        case QNetworkReply::TimeoutError:
            return HttpErrorKind::receiveTimeout;
        case QNetworkReply::SslHandshakeFailedError:
            return HttpErrorKind::badCertificate;
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::BackgroundRequestNotAllowedError:
        case QNetworkReply::TooManyRedirectsError:
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
        case QNetworkReply::ProxyAuthenticationRequiredError:
        case QNetworkReply::UnknownProxyError:
            return HttpErrorKind::connectionError;
        // NoError lands here too, so a reply that succeeded with 200 would be called unknown: ask
        // only about failed ones.
        default:
            return HttpErrorKind::unknown;
    }
}

}  // namespace brisel
