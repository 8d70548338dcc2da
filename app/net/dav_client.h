#pragma once

// Carries backups to and from the user's WebDAV server: all backups live in
// the folder "BriselVPN" right under the configured address, under the file
// name the user chose.
//
// Credentials are given only when the server asks (never in the address),
// and never where Basic could carry them over plain http to a host that is
// not loopback: such a server must offer Digest only (or be reached over
// https), else the request fails with a text that says why.
// The password is never logged. A download goes to a private temporary
// file that replaces the local archive only after a complete 200 reply, so a
// failed or partial download leaves the local archive as it was.

#include "app/common/app_path.h"
#include "app/models/dav_props.h"
#include "app/net/http_client.h"

#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

namespace brisel {

// A client's time-outs and reply caps; the defaults are the program's own.
struct DavTimeouts {
    std::chrono::milliseconds connect{8000};
    std::chrono::milliseconds send{60000};
    std::chrono::milliseconds receive{60000};
    // The requests that carry no file, and their replies.
    TransferLimit reply = transfer_limits::kList;
    // The archive's upload (its time) and download.
    TransferLimit archive = transfer_limits::kArchive;
};

class DAVClient : public QObject {
    Q_OBJECT

  public:
    static constexpr const char* kFolder = "BriselVPN";

    DAVClient(DAVProps props, DavTimeouts timeouts, const AppPath* paths = nullptr);
    ~DAVClient() override;

    // True when OPTIONS on the base address answers 200; never fails.
    QCoro::Task<bool> ping();
    // Makes sure the folder exists, then uploads the file (streamed).
    QCoro::Task<bool> backup(QString localPath);
    // Makes sure the folder exists, then downloads the archive into the
    // backup file path (or `localPath`), replacing it only on success.
    QCoro::Task<bool> restore(QString localPath = {});

    // "/BriselVPN/<fileName>"
    QString backupFile() const;
    // The base address with a trailing "/".
    QUrl baseUrl() const { return base_; }

    // Whether credentials may answer a challenge from `url` that offers
    // `schemes` (lower-case names: "basic", "digest", ...).
    static bool mayAnswer(const QUrl& url, const QStringList& schemes);
    // The schemes a WWW-Authenticate value offers, lower-case, in order.
    static QStringList offeredSchemes(const QByteArray& challenge);
    static bool isLoopbackHost(const QString& host);

  private:
    QNetworkRequest makeRequest(const QUrl& url) const;
    HttpOptions options(TransferLimit limit) const;
    QCoro::Task<> ensureFolder();
    void onAuthentication(QNetworkReply* reply, QAuthenticator* authenticator);
    [[noreturn]] void rethrow(const HttpError& error) const;

    DAVProps props_;
    DavTimeouts timeouts_;
    const AppPath& paths_;
    QUrl base_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    QString refusedHost_;
};

}  // namespace brisel
