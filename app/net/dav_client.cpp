/*
 * Moves one backup archive between a local file and a WebDAV folder with MKCOL, OPTIONS, PUT and
 * GET, all sent through httpSend() on one network manager. Each public operation first clears
 * refusedHost_; onAuthentication() sets it when it withholds the credentials from a challenge, and
 * rethrow() reads it to explain the 401 that follows. As that note belongs to the client and not
 * to a request, run one operation at a time. The tasks use members after they resume, so the
 * client must outlive them.
 */
#include "app/net/dav_client.h"

#include "app/common/private_files.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace brisel {

// The client keeps a reference, not a copy, so an AppPath passed in must outlive it. Null selects
// appPath().
DAVClient::DAVClient(DAVProps props, DavTimeouts timeouts, const AppPath* paths)
    : props_(std::move(props)),
      timeouts_(timeouts),
      paths_(paths ? *paths : appPath()),
      manager_(createNetworkAccessManager()) {
    QString uri = QString::fromStdString(props_.uri);
    if (!uri.endsWith(QLatin1Char('/'))) {
        uri += QLatin1Char('/');
    }
    base_ = QUrl(uri);
    // Qt reads the authenticator as soon as the signal returns, so the slot must run directly; a
    // queued connection would answer too late.
    connect(manager_.get(), &QNetworkAccessManager::authenticationRequired, this,
            &DAVClient::onAuthentication);
}

DAVClient::~DAVClient() = default;

// The leading slash is for display as a path; backup() and restore() drop it with mid(1), since
// base_ already ends in one.
QString DAVClient::backupFile() const {
    return QStringLiteral("/") + QLatin1String(kFolder) + QLatin1Char('/') +
           QString::fromStdString(props_.fileName);
}

bool DAVClient::isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Example: Digest realm="x", qop="auth", then a line break and Basic realm="y", gives "digest",
// "basic"; qop is passed over because "=" follows it.
QStringList DAVClient::offeredSchemes(const QByteArray& challenge) {
    // A scheme begins the value or follows a comma or a line break, and is
    // followed by a blank or the end (not by "=", which makes it a parameter).
    const QRegularExpression scheme(
        QStringLiteral(R"((?:^|[,\n])\s*([A-Za-z][A-Za-z0-9_-]*)(?=\s|,|$)(?!\s*=))"));
    QStringList out;
    auto it = scheme.globalMatch(QString::fromLatin1(challenge));
    while (it.hasNext()) {
        const QString name = it.next().captured(1).toLower();
        if (!out.contains(name)) {
            out.push_back(name);
        }
    }
    return out;
}

bool DAVClient::mayAnswer(const QUrl& url, const QStringList& schemes) {
    if (url.scheme() == QLatin1String("https") || isLoopbackHost(url.host())) {
        return true;
    }
    // Which scheme Qt answers with depends on the order of the challenges
    // (it may pick Basic though Digest is offered too): over plain http to
    // another host, only a server that does not offer Basic gets an answer.
    return !schemes.isEmpty() && !schemes.contains(QLatin1String("basic"));
}

void DAVClient::onAuthentication(QNetworkReply* reply, QAuthenticator* authenticator) {
    // One answer per request: a second challenge means the credentials were wrong.
    if (reply->property("brisel.davAnswered").toBool()) {
        return;
    }
    // Set before the decision below, so a request that was refused an answer is not considered
    // again either. The mark sits on the reply, so every request starts without one.
    reply->setProperty("brisel.davAnswered", true);
    QByteArray challenge;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        if (name.compare("www-authenticate", Qt::CaseInsensitive) == 0) {
            // The line break keeps several headers apart, so that offeredSchemes() sees the start
            // of each.
            challenge += value + '\n';
        }
    }
    if (!mayAnswer(reply->url(), offeredSchemes(challenge))) {
        // Returning with the authenticator untouched lets the request end as a 401, which
        // rethrow() then explains with this host.
        refusedHost_ = reply->url().host();
        return;
    }
    authenticator->setUser(QString::fromStdString(props_.user));
    authenticator->setPassword(QString::fromStdString(props_.password));
}

QNetworkRequest DAVClient::makeRequest(const QUrl& url) const {
    QNetworkRequest request(url);
    request.setRawHeader("accept-charset", "utf-8");
    request.setRawHeader("Content-Type", "text/xml");
    return request;
}

HttpOptions DAVClient::options(TransferLimit limit) const {
    HttpOptions options;
    options.limit(limit);
    options.connectTimeout = timeouts_.connect;
    // httpSend() has a single idle timer for both directions, so it gets the longer of the two
    // limits.
    options.idleTimeout = std::max(timeouts_.send, timeouts_.receive);
    return options;
}

// Only a 401 after withheld credentials gets the new text; a 401 for a wrong password, or another
// failure, passes on unchanged.
void DAVClient::rethrow(const HttpError& error) const {
    if (!refusedHost_.isEmpty() && error.statusCode() == 401) {
        throw HttpError(
            HttpErrorKind::badResponse,
            QStringLiteral("The WebDAV server %1 offers Basic authentication over plain http, which would "
                           "send the password readable; use an https address or a server that offers "
                           "only Digest authentication")
                .arg(refusedHost_),
            401, error.headers());
    }
    throw error;
}

QCoro::Task<bool> DAVClient::ping() {
    try {
        refusedHost_.clear();
        auto sending = httpSend(*manager_, makeRequest(base_), "OPTIONS", {}, options(timeouts_.reply));
        const HttpResponse response = co_await sending;
        // Stricter than success in general: a 204 also gives false.
        co_return response.statusCode == 200;
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<> DAVClient::ensureFolder() {
    HttpOptions folderOptions = options(timeouts_.reply);
    // 201 means the folder was made, 405 that something already exists at that address. A 409, the
    // answer when the parent is missing, fails, so the configured base address must exist
    // beforehand.
    folderOptions.acceptStatus = [](int status) { return status == 201 || status == 405; };
    const QUrl folder(base_.toString() + QLatin1String(kFolder) + QLatin1Char('/'));
    try {
        auto sending = httpSend(*manager_, makeRequest(folder), "MKCOL", {}, folderOptions);
        co_await sending;
    } catch (const HttpError& error) {
        rethrow(error);
    }
}

QCoro::Task<bool> DAVClient::backup(QString localPath) {
    refusedHost_.clear();
    // The folder comes first because a PUT into a missing collection is refused. It stays outside
    // the try block since ensureFolder() does its own rethrow().
    auto folder = ensureFolder();
    co_await folder;
    const QUrl target(base_.toString() + backupFile().mid(1));
    try {
        auto checking = httpSend(*manager_, makeRequest(target), "OPTIONS", {}, options(timeouts_.reply));
        co_await checking;
        // The request body points to this file, so it must stay open in this scope until the PUT
        // has ended.
        QFile file(localPath);
        if (!file.open(QIODevice::ReadOnly)) {
            throw HttpError(HttpErrorKind::unknown,
                            QStringLiteral("cannot read %1: %2").arg(localPath, file.errorString()));
        }
        QNetworkRequest request = makeRequest(target);
        request.setHeader(QNetworkRequest::ContentLengthHeader, file.size());
        // The upload may take the archive's time; the reply is a short one.
        HttpOptions putOptions = options({timeouts_.reply.maxBytes, timeouts_.archive.deadline});
        putOptions.acceptStatus = [](int status) { return status == 200 || status == 201 || status == 204; };
        auto sending = httpSend(*manager_, request, "PUT", HttpBody{{}, &file}, putOptions);
        co_await sending;
    } catch (const HttpError& error) {
        // rethrow() does not return, so the task yields true or throws; it never yields false.
        rethrow(error);
    }
    co_return true;
}

QCoro::Task<bool> DAVClient::restore(QString localPath) {
    if (localPath.isEmpty()) {
        localPath = paths_.backupFilePath();
    }
    refusedHost_.clear();
    auto folder = ensureFolder();
    co_await folder;
    const QUrl source(base_.toString() + backupFile().mid(1));
    // rename() cannot cross file systems, so the temporary path must share one with localPath;
    // otherwise the restore fails and the old archive stays.
    const QString temporary = paths_.tempFilePath();
    try {
        auto checking = httpSend(*manager_, makeRequest(source), "OPTIONS", {}, options(timeouts_.reply));
        co_await checking;
        const int fd = createPrivateFile(temporary);
        QFile sink;
        // With AutoCloseHandle the sink owns the descriptor once open() succeeds; after a failed
        // open() it is still ours to close.
        if (!sink.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw HttpError(HttpErrorKind::unknown, QStringLiteral("cannot write %1").arg(temporary));
        }
        HttpOptions getOptions = options(timeouts_.archive);
        getOptions.sink = &sink;
        // A 206 carries only a part and a 204 nothing, so neither may replace the archive.
        getOptions.acceptStatus = [](int status) { return status == 200; };
        auto sending = httpSend(*manager_, makeRequest(source), "GET", {}, getOptions);
        co_await sending;
        // Qt's buffer goes to the descriptor first, then fsync() puts it on disk. Renaming before
        // that could leave an incomplete archive under the final name after a crash.
        if (!sink.flush() || ::fsync(sink.handle()) != 0) {
            throw HttpError(HttpErrorKind::unknown, QStringLiteral("cannot write %1").arg(temporary));
        }
        sink.close();
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(localPath).constData()) !=
            0) {
            throw HttpError(HttpErrorKind::unknown,
                            QStringLiteral("cannot replace %1: %2")
                                .arg(localPath, QString::fromLocal8Bit(std::strerror(errno))));
        }
    } catch (const HttpError& error) {
        // Unwinding has already destroyed the sink, so the file is closed by now.
        QFile::remove(temporary);
        rethrow(error);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    co_return true;
}

}  // namespace brisel
