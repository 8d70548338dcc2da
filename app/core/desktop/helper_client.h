#pragma once

// The client of the helper service's loopback HTTP API: whether the helper is
// ready to start the core (a ping carrying the expected digest of the core
// executable from the program's manifest), and starting and stopping the core
// for a pipe session through it. Requests never go through a proxy.

#include "app/enum/enum_support.h"
#include "app/enum/helper_readiness.h"
#include "app/models/record_support.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace brisel {

// A failed start or stop request.
class HelperServiceException : public std::exception {
  public:
    HelperServiceException(QString code, QString message, std::optional<Json> details = std::nullopt);

    const QString& code() const { return code_; }
    const QString& message() const { return message_; }
    const std::optional<Json>& details() const { return details_; }

    // "HelperServiceException(<code>, <message>, <details>)", absent details as "null".
    QString toString() const;
    const char* what() const noexcept override { return text_.c_str(); }

  private:
    QString code_;
    QString message_;
    std::optional<Json> details_;
    std::string text_;
};

struct HelperStartResponse {
    QString sessionId;
    std::int64_t pid = 0;
    friend bool operator==(const HelperStartResponse&, const HelperStartResponse&) = default;
};

struct HelperStopResponse {
    bool stopped = false;
    friend bool operator==(const HelperStopResponse&, const HelperStopResponse&) = default;
};

// The core manifest shipped next to the program.
class CoreManifest {
  public:
    explicit CoreManifest(QString path) : path_(std::move(path)) {}

    // "coreSha256" when it is 64 lower-case hexadecimal digits; absent for a
    // missing or unreadable file, bad JSON, or a missing or malformed member.
    std::optional<QString> readCoreSha256() const;

  private:
    QString path_;
};

struct HelperServiceClientOptions {
    static constexpr std::uint16_t kDefaultPort = 47893;

    std::uint16_t port = kDefaultPort;
    std::chrono::milliseconds connectTimeout{300};
    // The longest wait for the next bytes of a reply.
    std::chrono::milliseconds receiveTimeout{2000};
    // Empty: the program folder's manifest and helper executable (AppPath).
    QString manifestPath;
    QString helperExecutablePath;
    // The installation's secret, which start and stop send to prove this is
    // the installing user. Empty: BRISEL_HELPER_SECRET_FILE, else
    // kDefaultSecretPath.
    QString secretPath;
    static constexpr const char* kDefaultSecretPath = "/var/lib/BriselHelperService/secret";
};

class HelperServiceClient {
  public:
    explicit HelperServiceClient(HelperServiceClientOptions options = {});

    // Never fails. A non-positive `timeout` answers notReady at once; a
    // positive one bounds the whole check. Failures are logged as warnings
    // unless `logFailure` is false.
    QCoro::Task<HelperServiceReadiness> readiness(
        bool logFailure = true, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    // Fail with HelperServiceException only.
    QCoro::Task<HelperStartResponse> start(QString address, QString sessionId);
    QCoro::Task<HelperStopResponse> stop(QString sessionId);

    const HelperServiceClientOptions& options() const { return options_; }
    QString expectedHelperPath() const;
    QString secretPath() const;

    // Windows path equality: `/` and `\` alike, redundant parts removed, ASCII
    // letters without regard to case.
    static bool sameWindowsPath(const QString& a, const QString& b);

  private:
    QString readCoreSha256Once();

    HelperServiceClientOptions options_;
    std::optional<QString> cachedDigest_;
};

// The installed client (see app/common/service_slot.h).
HelperServiceClient& helperServiceClient();

}  // namespace brisel
