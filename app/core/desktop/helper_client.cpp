/*
 * Talks to the helper service over HTTP on the loopback address, with a small client of its own on
 * QTcpSocket. A request is built by requestBytes, exchanged by send on a connection used once, and
 * cut out of the received bytes by parseReply. On top of that, readiness() pings the helper and
 * reduces the outcome to a state, while start() and stop() post JSON with the installation's
 * secret and check that the answer fits the session asked for. Failures of start() and stop()
 * leave as HelperServiceException, whatever went wrong below; readiness() logs an exchange failure
 * and reports notReady.
 */
#include "app/core/desktop/helper_client.h"

#include "app/common/app_path.h"
#include "app/common/async/future.h"
#include "app/common/bounded_json.h"
#include "app/common/service_slot.h"
#include "app/core/core_errors.h"
#include "app/core/core_log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>

namespace brisel {

namespace {

using namespace std::chrono_literals;

// Compared as text with the protocol header of the ping reply, so the helper must send exactly
// this string.
const QString kProtocolVersion = QStringLiteral("6");
const QByteArray kSecretHeader = QByteArrayLiteral("x-ombrix-helper-secret");

// A failed exchange with the helper: the connection could not be made or
// broke off, a time-out or the deadline passed, or the reply was not HTTP.
class HelperHttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct HttpReply {
    int status = 0;
    std::map<QByteArray, QByteArray> headers;  // lower-case names; the last value of a repeated one
    QByteArray body;

    // `name` must be lower-case, as parseReply stores the names that way.
    std::optional<QByteArray> header(const char* name) const {
        auto it = headers.find(QByteArray(name));
        if (it == headers.end()) {
            return std::nullopt;
        }
        return it->second;
    }
};

// The body as JSON: its decoded value when it is JSON, else the text itself.
Json decodedBody(const QByteArray& body) {
    // A plain text reply is no error here: it comes back as a JSON string, which callers tell
    // apart with is_object() or is_string().
    const Json parsed = parseBoundedJsonOrDiscarded<Json>(body.begin(), body.end());
    if (!parsed.is_discarded()) {
        return parsed;
    }
    return Json(body.toStdString());
}

// A status other than 2xx, with the decoded body.
class HelperStatusError : public std::runtime_error {
  public:
    // The base class is initialised before the members, so the message is built from `body` before
    // it is moved into body_. A text body goes in without JSON quotes, as in "Helper answered HTTP
    // 503: busy".
    HelperStatusError(int status, Json body)
        : std::runtime_error("Helper answered HTTP " + std::to_string(status) + ": " +
                             (body.is_string() ? body.get<std::string>() : body.dump())),
          status_(status),
          body_(std::move(body)) {}
    int status() const { return status_; }
    const Json& body() const { return body_; }

  private:
    int status_;
    Json body_;
};

// Parses a complete reply out of `data`; absent while more bytes are needed.
// `ended`: the peer has closed, so a body without a length ends here.
std::optional<HttpReply> parseReply(const QByteArray& data, bool ended) {
    // The empty line ends the headers. Until it has arrived nothing is parsed, and the caller
    // comes back with more bytes.
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        if (ended) {
            throw HelperHttpError("Helper closed the connection before a complete reply");
        }
        return std::nullopt;
    }
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes off
    // below.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    HttpReply reply;
    // "HTTP/1.1 200 OK" splits into three parts and gives status 200; the reason text is not
    // needed, so two parts are enough.
    const QList<QByteArray> statusParts = lines.value(0).trimmed().split(' ');
    bool ok = false;
    if (statusParts.size() >= 2 && statusParts[0].startsWith("HTTP/1.")) {
        reply.status = statusParts[1].toInt(&ok);
    }
    // `ok` is still false when the line did not look like a status line, so this one test covers a
    // wrong shape, a non-number and a number out of range.
    if (!ok || reply.status < 100 || reply.status > 999) {
        throw HelperHttpError("Helper sent a malformed status line");
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Refuses a line without a colon (-1) as well as one with an empty name (0).
        if (colon <= 0) {
            throw HelperHttpError("Helper sent a malformed header line");
        }
        reply.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    // Skips the four bytes of the empty line; what follows is the body as far as it has arrived.
    const QByteArray rest = data.mid(headerEnd + 4);
    // Looked at before the content length, so a reply with both headers is read as chunked.
    if (reply.header("transfer-encoding").value_or(QByteArray()).toLower().contains("chunked")) {
        // No state is kept between calls: the chunks are decoded again from the first one each
        // time more bytes arrive.
        qsizetype pos = 0;
        QByteArray body;
        while (true) {
            const qsizetype lineEnd = rest.indexOf("\r\n", pos);
            if (lineEnd < 0) {
                break;
            }
            // The size is hexadecimal and may be followed by an extension after a semicolon, which
            // is dropped: "1a;x=1" means 26 bytes.
            const QByteArray sizeText = rest.mid(pos, lineEnd - pos).split(';').value(0).trimmed();
            const qlonglong size = sizeText.toLongLong(&ok, 16);
            if (!ok || size < 0) {
                throw HelperHttpError("Helper sent a malformed chunk");
            }
            // The zero chunk ends the body; trailer lines after it are not waited for or read.
            if (size == 0) {
                reply.body = body;
                return reply;
            }
            // The whole chunk and its closing line break must be there. For "5\r\nhello\r\n" at
            // pos 0, lineEnd is 1, so 1 + 2 + 5 + 2 = 10 bytes are needed; the data starts at 3
            // and the next size line at 10.
            if (rest.size() < lineEnd + 2 + size + 2) {
                break;
            }
            body.append(rest.mid(lineEnd + 2, size));
            pos = lineEnd + 2 + size + 2;
        }
        // The loop is left by a break only when bytes are missing, which after the peer's close
        // can no longer be made good.
        if (ended) {
            throw HelperHttpError("Helper closed the connection inside a chunked reply");
        }
        return std::nullopt;
    }
    if (const auto length = reply.header("content-length")) {
        const qlonglong expected = length->toLongLong(&ok);
        if (!ok || expected < 0) {
            throw HelperHttpError("Helper sent a malformed content length");
        }
        // Bytes beyond the announced length are cut off. With a length of 0 the reply is complete
        // as soon as its headers are.
        if (rest.size() >= expected) {
            reply.body = rest.left(expected);
            return reply;
        }
        if (ended) {
            throw HelperHttpError("Helper closed the connection before the end of the reply");
        }
        return std::nullopt;
    }
    // With neither chunks nor a length, only the peer's close marks the end of the body, so the
    // reply stays incomplete until then.
    if (!ended) {
        return std::nullopt;
    }
    reply.body = rest;
    return reply;
}

// The bytes of one request to the helper at 127.0.0.1:`port`.
QByteArray requestBytes(std::uint16_t port, const QByteArray& method, const QByteArray& target,
                        const std::optional<Json>& body,
                        const std::optional<QByteArray>& secret = std::nullopt) {
    // "Connection: close" asks the helper to hang up after its reply, which suits one request per
    // connection and ends a body sent without a length.
    QByteArray bytes = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                       "\r\nConnection: close\r\n";
    // Without a secret the request still goes out, just without this header.
    if (secret) {
        bytes += kSecretHeader + ": " + *secret + "\r\n";
    }
    if (body) {
        const QByteArray text = QByteArray::fromStdString(body->dump());
        // The length counts the bytes of the UTF-8 text, not its characters. Each branch ends with
        // the empty line that closes the headers, so no header may be added after them.
        bytes += "Content-Type: application/json\r\nAccept: application/json\r\nContent-Length: " +
                 QByteArray::number(text.size()) + "\r\n\r\n" + text;
    } else {
        bytes += "Accept: text/plain, */*\r\n\r\n";
    }
    return bytes;
}

// One request on a fresh direct connection to 127.0.0.1:`port`. `cancel`
// ends the exchange with `cancelReason`. Anything but 2xx fails with
// HelperStatusError unless `acceptAnyStatus`.
// (Parameters are plain values: GCC 12 mishandles aggregate coroutine
// parameters.)
QCoro::Task<HttpReply> send(std::uint16_t port, std::chrono::milliseconds connectTimeout,
                            std::chrono::milliseconds receiveTimeout, QByteArray request,
                            bool acceptAnyStatus, Future<Unit> cancel, QString cancelReason) {
    // Owned by the coroutine's frame, so the socket goes away on return and on each throw below.
    auto socket = std::make_unique<QTcpSocket>();
    // Keeps an application-wide proxy setting from being applied to this loopback connection.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Every socket signal completes the current completer; the loops below
    // re-check the socket and arm a new one before each wait.
    auto signal = std::make_shared<Completer<Unit>>();
    // The lambda shares the pointer, not the completer's value, so assigning a new Completer
    // through `signal` is seen by the slots connected here.
    const auto poke = [signal] { signal->complete(Unit{}); };
    QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(), poke);
    QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), poke);
    QObject::connect(socket.get(), &QTcpSocket::disconnected, socket.get(), poke);
    QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(), poke);
    QObject::connect(socket.get(), &QTcpSocket::stateChanged, socket.get(), poke);

    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // Fixed once for the whole connection attempt: a wake-up by a mere state change goes round the
    // loop with the time that is left, not with a fresh time-out.
    const QDeadlineTimer connectDeadline(connectTimeout);
    while (socket->state() != QAbstractSocket::ConnectedState) {
        // Checked before each wait, so an attempt that has already failed is reported at once
        // instead of running into the time-out.
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            throw HelperHttpError("Helper connection failed: " + socket->errorString().toStdString());
        }
        *signal = Completer<Unit>();
        // The result is 0 for a socket signal, 1 for `cancel` and negative when the time ran out.
        const int index = co_await whenAny(std::chrono::milliseconds(connectDeadline.remainingTime()),
                                           signal->future(), cancel);
        if (index == 1) {
            throw HelperHttpError(cancelReason.toStdString());
        }
        // The state is read once more because the connection may have been made just as the time
        // ran out; the loop then ends normally.
        if (index < 0 && socket->state() != QAbstractSocket::ConnectedState) {
            throw HelperHttpError("Helper connection timed out after " +
                                  std::to_string(connectTimeout.count()) + " ms");
        }
    }
    socket->write(request);

    QByteArray received;
    std::optional<HttpReply> reply;
    while (!reply) {
        received += socket->readAll();
        const bool ended = socket->state() == QAbstractSocket::UnconnectedState;
        // Once `ended` is true, parseReply either returns a reply or throws, so the loop does not
        // wait on a closed socket.
        reply = parseReply(received, ended);
        if (reply) {
            break;
        }
        *signal = Completer<Unit>();
        // Unlike the connection deadline, this time starts again with each wait: it limits the
        // silence between two signals, not the whole reply. A limit on the total has to come
        // through `cancel`.
        const int index = co_await whenAny(receiveTimeout, signal->future(), cancel);
        if (index == 1) {
            throw HelperHttpError(cancelReason.toStdString());
        }
        // Bytes that came in together with the time-out are still read in the next round.
        if (index < 0 && socket->bytesAvailable() == 0) {
            throw HelperHttpError("Helper reply timed out after " + std::to_string(receiveTimeout.count()) +
                                  " ms");
        }
    }
    // Callers that pass acceptAnyStatus read the status themselves, as readiness() does for 409.
    if (!acceptAnyStatus && (reply->status < 200 || reply->status > 299)) {
        throw HelperStatusError(reply->status, decodedBody(reply->body));
    }
    co_return HttpReply(*reply);
}

// The installation's secret: 64 lower-case hex digits in a file only the
// installing user can read. Absent when this user cannot read it; the
// helper then refuses the request.
std::optional<QByteArray> readSecret(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        coreLog(LogLevel::warning, QStringLiteral("Helper secret is not readable: ") + file.errorString());
        return std::nullopt;
    }
    // 128 bytes leave room for the 64 digits and surrounding white space, such as a final line
    // break, which is trimmed; a longer file is not read to its end.
    const QByteArray secret = file.read(128).trimmed();
    const bool wellFormed = secret.size() == 64 && std::all_of(secret.begin(), secret.end(), [](char c) {
                                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                            });
    // A malformed secret is treated like an unreadable one: it is logged without its content, and
    // the request goes out without the header.
    if (!wellFormed) {
        coreLog(LogLevel::warning, QStringLiteral("Helper secret is malformed"));
        return std::nullopt;
    }
    return secret;
}

// Used with length 32 for session ids and 64 for SHA-256 digests. Upper-case digits do not pass.
bool isLowerHex(const QString& text, qsizetype length) {
    if (text.size() != length) {
        return false;
    }
    for (QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')))) {
            return false;
        }
    }
    return true;
}

// Takes the form that createCoreSessionId produces. start() and stop() call it before anything
// else, so a bad id causes no request.
void validateSessionId(const QString& sessionId) {
    if (!isLowerHex(sessionId, 32)) {
        throw HelperServiceException(QStringLiteral("invalidSessionId"),
                                     QStringLiteral("Core session ID must be 128-bit lowercase hexadecimal"));
    }
}

// The body of a 200 reply as an object (start, stop).
Json responseObject(const HttpReply& reply, const QString& operation) {
    const Json body = decodedBody(reply.body);
    // send() has already turned other than 2xx into an exception for these callers, so the status
    // refused further down is another 2xx, such as 204.
    if (reply.status == 200) {
        if (body.is_object()) {
            return body;
        }
        throw HelperServiceException(QStringLiteral("invalidResponse"),
                                     QStringLiteral("Helper returned an invalid %1 response").arg(operation),
                                     body);
    }
    throw HelperServiceException(
        QStringLiteral("unexpectedStatus"),
        QStringLiteral("Helper %1 returned HTTP %2").arg(operation).arg(reply.status), body);
}

// A non-2xx reply: the helper's own {"code", "message"[, "details"]} when the
// body holds one, else a transport error.
HelperServiceException mapStatusError(const HelperStatusError& error, const QString& operation) {
    const Json& body = error.body();
    // Both fields must be strings. {"code": "busy", "message": "Try later"} becomes an exception
    // with code "busy" and that message; a body with only one of them takes the transport error
    // below.
    if (body.is_object() && body.contains("code") && body["code"].is_string() && body.contains("message") &&
        body["message"].is_string()) {
        std::optional<Json> details;
        // A null "details" counts as absent.
        if (body.contains("details") && !body["details"].is_null()) {
            details = body["details"];
        }
        return HelperServiceException(QString::fromStdString(body["code"].get<std::string>()),
                                      QString::fromStdString(body["message"].get<std::string>()), details);
    }
    // The reply is not lost: what() holds the status and the body's text, and goes along as the
    // details.
    return HelperServiceException(QStringLiteral("transportError"),
                                  QStringLiteral("Helper %1 request failed").arg(operation),
                                  Json(error.what()));
}

// A missing header reads "null", which cannot equal the protocol version and shows up plainly in
// the log lines.
QString headerText(const std::optional<QByteArray>& value) {
    return value ? QString::fromUtf8(*value) : QStringLiteral("null");
}

}  // namespace

HelperServiceException::HelperServiceException(QString code, QString message, std::optional<Json> details)
    : code_(std::move(code)), message_(std::move(message)), details_(std::move(details)) {
    // Built here, after the fields it reads, so that the text is ready for the exception's
    // lifetime.
    text_ = toString().toStdString();
}

QString HelperServiceException::toString() const {
    QString details = QStringLiteral("null");
    if (details_) {
        // A string is shown bare; dump() would put it in quotes and escape it.
        details = details_->is_string() ? QString::fromStdString(details_->get<std::string>())
                                        : QString::fromStdString(details_->dump());
    }
    return QStringLiteral("HelperServiceException(%1, %2, %3)").arg(code_, message_, details);
}

// Absent for each way the manifest can be unusable: not readable, not UTF-8, not a JSON object, or
// without a well-formed "coreSha256".
std::optional<QString> CoreManifest::readCoreSha256() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    // Stateless makes a sequence cut off at the end of the data count as an error too. The
    // decoding happens when the QString is made, so hasError() must be asked after that.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    const std::string utf8Text = text.toStdString();
    const Json json = parseBoundedJsonOrDiscarded<Json>(utf8Text.begin(), utf8Text.end());
    if (json.is_discarded() || !json.is_object() || !json.contains("coreSha256") ||
        !json["coreSha256"].is_string()) {
        return std::nullopt;
    }
    const QString digest = QString::fromStdString(json["coreSha256"].get<std::string>());
    // The digest must be in lower case already; an upper-case one is refused, not converted.
    if (!isLowerHex(digest, 64)) {
        return std::nullopt;
    }
    return digest;
}

HelperServiceClient::HelperServiceClient(HelperServiceClientOptions options) : options_(std::move(options)) {}

QString HelperServiceClient::secretPath() const {
    // An explicit option wins over the environment variable, and that over the built-in path. The
    // choice is made again on each call.
    if (!options_.secretPath.isEmpty()) {
        return options_.secretPath;
    }
    const QString fromEnvironment = qEnvironmentVariable("BRISEL_HELPER_SECRET_FILE");
    return fromEnvironment.isEmpty() ? QString::fromLatin1(HelperServiceClientOptions::kDefaultSecretPath)
                                     : fromEnvironment;
}

QString HelperServiceClient::expectedHelperPath() const {
    return options_.helperExecutablePath.isEmpty() ? appPath().helperPath() : options_.helperExecutablePath;
}

bool HelperServiceClient::sameWindowsPath(const QString& a, const QString& b) {
    const auto normal = [](QString path) {
        // Slashes are unified first, because cleanPath takes a backslash for a separator only on
        // Windows.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        path = QDir::cleanPath(path);
        // Only ASCII letters fold; other letters compare as they are.
        for (QChar& c : path) {
            if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
                c = QChar(c.unicode() + ('a' - 'A'));
            }
        }
        return path;
    };
    // "C:\Apps\.\Helper.EXE" and "c:/apps/helper.exe" both become "c:/apps/helper.exe" and match.
    // Only the text is compared; links are not resolved.
    return normal(a) == normal(b);
}

QString HelperServiceClient::readCoreSha256Once() {
    // Once a digest has been read, it is answered from here and a later change of the manifest is
    // not noticed.
    if (cachedDigest_) {
        return *cachedDigest_;
    }
    const QString path = options_.manifestPath.isEmpty() ? appPath().manifestPath() : options_.manifestPath;
    QString digest;
    try {
        digest = CoreManifest(path).readCoreSha256().value_or(QString());
    } catch (...) {
        digest.clear();
    }
    // Only a success is kept, so a manifest that is missing now is looked for again on the next
    // call.
    if (!digest.isEmpty()) {
        cachedDigest_ = digest;
    }
    return digest;
}

QCoro::Task<HelperServiceReadiness> HelperServiceClient::readiness(
    bool logFailure, std::optional<std::chrono::milliseconds> timeout) {
    // No time left means no attempt: neither the manifest nor the helper is touched, and nothing
    // is logged.
    if (timeout && timeout->count() <= 0) {
        co_return HelperServiceReadiness::notReady;
    }
    const auto log = [logFailure](const QString& line) {
        if (logFailure) {
            coreLog(LogLevel::warning, line);
        }
    };
    // Completed by the timer and passed to send() as its cancel future, so `timeout` bounds the
    // whole ping, connection and reply together. Without a `timeout` it is never completed and
    // only the client's own time-outs apply.
    Completer<Unit> deadline;
    int timer = 0;
    if (timeout) {
        timer =
            async_detail::TimerHub::forThread().schedule(*timeout, [deadline] { deadline.complete(Unit{}); });
    }
    // Cancels the timer on each way out, including the early returns below; the id stays 0 when no
    // timer was set.
    struct TimerGuard {
        int id;
        ~TimerGuard() { async_detail::TimerHub::forThread().cancel(id); }
    } guard{timer};

    // Read before the ping because the digest is part of the question put to the helper; without
    // one there is nothing to ask.
    const QString digest = readCoreSha256Once();
    if (digest.isEmpty()) {
        log(QStringLiteral("Core manifest is missing or invalid"));
        co_return HelperServiceReadiness::manifestMissing;
    }

    HttpReply reply;
    try {
        // Any status is accepted because a 409 carries the reason for the refusal, which is logged
        // below. The ping goes out without the secret.
        reply = co_await send(
            options_.port, options_.connectTimeout, options_.receiveTimeout,
            requestBytes(options_.port, "GET", "/ping?coreSha256=" + QUrl::toPercentEncoding(digest),
                         std::nullopt),
            /*acceptAnyStatus=*/true, deadline.future(), QStringLiteral("helper ping deadline exceeded"));
    } catch (const std::exception& e) {
        // A refused connection, a time-out, the deadline and a malformed reply all end here and
        // differ only in the logged text.
        log(QStringLiteral("helper ping failed: ") + QString::fromUtf8(e.what()));
        co_return HelperServiceReadiness::notReady;
    }

    const QString header = headerText(reply.header("x-ombrix-helper-protocol"));
    if (reply.status == 200) {
        // The body of a good reply is the helper's own executable path as plain text, so broken
        // UTF-8 makes it unusable.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString body = utf8(reply.body);
        if (utf8.hasError()) {
            log(QStringLiteral("helper ping returned invalid response"));
            co_return HelperServiceReadiness::notReady;
        }
        if (header != kProtocolVersion) {
            log(QStringLiteral("helper protocol mismatch: ") + header);
            co_return HelperServiceReadiness::notReady;
        }
        // Another copy of the helper may speak the same protocol and know the same core; only the
        // one at the expected path counts as ready.
        if (!sameWindowsPath(body.trimmed(), expectedHelperPath())) {
            log(QStringLiteral("helper executable path mismatch"));
            co_return HelperServiceReadiness::notReady;
        }
        co_return HelperServiceReadiness::ready;
    }
    if (reply.status == 409) {
        const Json body = decodedBody(reply.body);
        // The three cases differ only in what is logged. The protocol header tells a conflict
        // reported by a matching helper from one that some other program may have sent.
        if (body.is_object() && body.contains("code") && body["code"] == "coreSha256Mismatch") {
            log(QStringLiteral("Helper Core SHA256 mismatch"));
        } else if (header == kProtocolVersion) {
            log(QStringLiteral("helper could not access the Core executable"));
        } else {
            log(QStringLiteral("helper returned an unrecognized conflict (protocol %1)").arg(header));
        }
        co_return HelperServiceReadiness::notReady;
    }
    log(QStringLiteral("helper ping returned HTTP %1 (protocol %2)").arg(reply.status).arg(header));
    co_return HelperServiceReadiness::notReady;
}

QCoro::Task<HelperStartResponse> HelperServiceClient::start(QString address, QString sessionId) {
    validateSessionId(sessionId);
    const QString operation = QStringLiteral("start");
    // The handlers only store the failure, and the one throw at the end sends it on, so callers
    // have a single exception type to deal with.
    std::optional<HelperServiceException> failure;
    try {
        Json body = Json::object();
        body["address"] = address.toStdString();
        body["sessionId"] = sessionId.toStdString();
        // The secret file is read anew for each request. The empty future and reason mean that a
        // start cannot be cancelled from outside; the connect and receive time-outs still hold.
        const HttpReply reply =
            co_await send(options_.port, options_.connectTimeout, options_.receiveTimeout,
                          requestBytes(options_.port, "POST", "/start", body, readSecret(secretPath())),
                          false, Future<Unit>(), QString());
        const Json answer = responseObject(reply, operation);
        const auto id = answer.find("sessionId");
        const auto pid = answer.find("pid");
        // The answer must repeat the session id and give a positive integer pid. A pid of 0 or
        // "412" as a string makes the answer invalid even though the status was 200.
        if (id != answer.end() && id->is_string() && id->get<std::string>() == sessionId.toStdString() &&
            pid != answer.end() && pid->is_number_integer() && pid->get<std::int64_t>() > 0) {
            co_return HelperStartResponse{sessionId, pid->get<std::int64_t>()};
        }
        failure.emplace(QStringLiteral("invalidResponse"),
                        QStringLiteral("Helper returned an invalid start response"));
    } catch (const HelperServiceException& e) {
        // Comes from responseObject and keeps its own code. The specific handlers must stand
        // before the one for std::exception, which would otherwise catch the status and HTTP
        // errors too.
        failure = e;
    } catch (const HelperStatusError& e) {
        failure = mapStatusError(e, operation);
    } catch (const HelperHttpError& e) {
        failure.emplace(QStringLiteral("transportError"), QStringLiteral("Helper start request failed"),
                        Json(e.what()));
    } catch (const std::exception& e) {
        failure.emplace(QStringLiteral("transportError"),
                        QStringLiteral("Unable to start Core through Helper"), Json(e.what()));
    } catch (...) {
        failure.emplace(QStringLiteral("transportError"),
                        QStringLiteral("Unable to start Core through Helper"), Json("unknown error"));
    }
    throw *failure;
}

QCoro::Task<HelperStopResponse> HelperServiceClient::stop(QString sessionId) {
    validateSessionId(sessionId);
    const QString operation = QStringLiteral("stop");
    std::optional<HelperServiceException> failure;
    try {
        Json body = Json::object();
        body["sessionId"] = sessionId.toStdString();
        const HttpReply reply =
            co_await send(options_.port, options_.connectTimeout, options_.receiveTimeout,
                          requestBytes(options_.port, "POST", "/stop", body, readSecret(secretPath())), false,
                          Future<Unit>(), QString());
        const Json answer = responseObject(reply, operation);
        const auto id = answer.find("sessionId");
        const auto stopped = answer.find("stopped");
        const auto reason = answer.find("reason");
        // A null reason and a missing one mean the same.
        const bool noReason = reason == answer.end() || reason->is_null();
        if (id != answer.end() && id->is_string() && id->get<std::string>() == sessionId.toStdString() &&
            stopped != answer.end() && stopped->is_boolean()) {
            // Two answers are accepted: stopped true without a reason, and stopped false with the
            // reason "notRunning". The second is a normal result, not a failure. Mixed forms, such
            // as true with a reason, fall through to invalidResponse.
            if (stopped->get<bool>() && noReason) {
                co_return HelperStopResponse{true};
            }
            if (!stopped->get<bool>() && !noReason && *reason == "notRunning") {
                co_return HelperStopResponse{false};
            }
        }
        failure.emplace(QStringLiteral("invalidResponse"),
                        QStringLiteral("Helper returned an invalid stop response"));
    } catch (const HelperServiceException& e) {
        failure = e;
    } catch (const HelperStatusError& e) {
        const Json& body = e.body();
        // A 409 with a "reason" is the helper's refusal: the reason becomes the exception's code,
        // and the whole body its details. This goes before a "code" in the same body; a 409
        // without a reason is mapped like other statuses.
        if (e.status() == 409 && body.is_object() && body.contains("reason") && body["reason"].is_string()) {
            failure.emplace(QString::fromStdString(body["reason"].get<std::string>()),
                            QStringLiteral("Helper refused to stop the requested Core session"), body);
        } else {
            failure = mapStatusError(e, operation);
        }
    } catch (const HelperHttpError& e) {
        failure.emplace(QStringLiteral("transportError"), QStringLiteral("Helper stop request failed"),
                        Json(e.what()));
    } catch (const std::exception& e) {
        failure.emplace(QStringLiteral("transportError"),
                        QStringLiteral("Unable to stop Core through Helper"), Json(e.what()));
    } catch (...) {
        failure.emplace(QStringLiteral("transportError"),
                        QStringLiteral("Unable to stop Core through Helper"), Json("unknown error"));
    }
    // Reached only with `failure` set: the accepted answers have returned, and each other path
    // fills it.
    throw *failure;
}

HelperServiceClient& helperServiceClient() {
    return ServiceSlot<HelperServiceClient>::require("helperServiceClient()");
}

}  // namespace brisel
