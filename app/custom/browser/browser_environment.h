#pragma once

// The in-app browser's environment: one web engine profile shared by every
// browser page, made at most once per run (callers that ask while it is
// being made share that one creation) with its storage and cache in the
// first user-data folder that can be made private (0700) and proven
// writable. The default candidate is "webview2" under the application-data
// folder; when it cannot be made the profile is kept off the record (no
// folder at all, never a shared temporary one). Why the last creation gave
// no environment stays readable for the browser page, which offers a retry.
//
// Nothing here links the web engine: the engine lives in the browser's own
// QML plugin (Brisel.Custom.Browser, loaded with the first browser page),
// which hands its `BrowserEngine` object to the service (setEngine). Until
// then the runtime counts as missing.

#include "app/common/async/future.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace brisel {

// A made environment: the profile and the folder it lives in (empty: off
// the record). The profile is the engine's object, opaque here.
class BrowserEnvironment {
  public:
    BrowserEnvironment(QString userDataFolder, std::unique_ptr<QObject> profile);
    // Without a profile (tests of the folders and the sharing).
    explicit BrowserEnvironment(QString userDataFolder);
    ~BrowserEnvironment();
    BrowserEnvironment(const BrowserEnvironment&) = delete;
    BrowserEnvironment& operator=(const BrowserEnvironment&) = delete;

    QString userDataFolder() const { return folder_; }
    bool offTheRecord() const { return folder_.isEmpty(); }
    // None for an environment made without a profile (tests).
    QObject* profile() const { return profile_.get(); }

  private:
    QString folder_;
    std::unique_ptr<QObject> profile_;
};
using BrowserEnvironmentPtr = std::shared_ptr<BrowserEnvironment>;

struct BrowserEnvironmentHooks {
    // The installed runtime's version, none when it is missing; a failure
    // fails the creation. Default: the engine's (setEngine), none without.
    std::function<Future<std::optional<QString>>()> runtimeVersion;
    // Makes the environment in a proven folder (empty: off the record).
    // Default: the engine's profile with its storage and cache there.
    std::function<Future<BrowserEnvironmentPtr>(const QString& folder)> createEnvironment;
    // The candidate folders, in order. Default: see above.
    std::function<QStringList()> candidates;
    // Opens a page in the system browser when it can; default: none (the
    // runtime comes with the program's packages, there is nothing to get).
    std::function<void(const QUrl&)> openDownloadPage;
    std::chrono::milliseconds runtimeTimeout{5000};
    std::chrono::milliseconds creationTimeout{10000};
    // How long a browser page waits for the engine's cookie store to
    // confirm its steps (clearing, the login cookies) before it shows an
    // error.
    std::chrono::milliseconds cookieTimeout{5000};
    // When no candidate can be used: an off-the-record environment rather
    // than none (the installed service's default).
    bool offTheRecordFallback = false;
    // Whether the engine may start in this process. Default:
    // engineMayStart with this process's user and environment.
    std::function<bool()> engineAllowed;
};

class BrowserEnvironmentService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool runtimeAvailable READ runtimeAvailable NOTIFY stateChanged)

  public:
    explicit BrowserEnvironmentService(BrowserEnvironmentHooks hooks = {}, QObject* parent = nullptr);
    ~BrowserEnvironmentService() override;

    // The environment (none when the runtime is missing or every folder
    // failed: lastError says why). Fails when the runtime query fails.
    Future<BrowserEnvironmentPtr> ensureInitialized();
    // Forgets the environment, the creation under way and the last error.
    Q_INVOKABLE void reset();
    // Nothing on this platform unless a hook is given.
    Q_INVOKABLE void openWebView2DownloadPage();

    // The engine of the browser plugin: an object with the invokable
    // methods `QString version()` and `QObject* createProfile(QString
    // folder)` (the caller owns the profile). Not owned; kept while it lives.
    void setEngine(QObject* engine);
    QObject* engine() const { return engine_; }

    std::optional<QString> lastError() const { return lastError_; }
    QString lastErrorText() const { return lastError_.value_or(QString()); }
    bool runtimeAvailable() const { return runtimeAvailable_; }
    std::chrono::milliseconds cookieTimeout() const { return hooks_.cookieTimeout; }
    bool hasEnvironment() const { return environment_ != nullptr; }

    // Tests: the two failures a browser page meets in the field, on demand.
    // With runtimeMissing every preparation finds no runtime. Switching to
    // environmentLost loses the environment in use (as a render process
    // ending abnormally does: every page showing it is told, and the
    // service forgets it), and while it stays on the profile cannot be
    // made. `none` ends the simulation; the next preparation is a real one.
    enum class SimulatedFailure { none, runtimeMissing, environmentLost };
    void simulate(SimulatedFailure failure);
    SimulatedFailure simulated() const { return simulated_; }

    static QString runtimeMissingText() { return QStringLiteral("未检测到 WebView2 运行时，请安装后重试"); }
    static QString initFailedText() { return QStringLiteral("WebView2 环境初始化失败："); }
    static QString noFolderText() { return QStringLiteral("没有可用的数据目录"); }
    static QString administratorText() {
        return QStringLiteral("以管理员（root）身份运行时无法使用内置浏览器，请在系统浏览器中打开");
    }

    // Run as root, the engine's sandbox cannot start and the engine ends
    // the whole process rather than failing, so it may start only for
    // another user or when the sandbox was switched off on purpose
    // (QTWEBENGINE_DISABLE_SANDBOX set to anything but "0", or
    // "--no-sandbox" among QTWEBENGINE_CHROMIUM_FLAGS).
    static bool engineMayStart(unsigned effectiveUser, const QString& disableSandbox,
                               const QString& chromiumFlags);

    // The default candidate: "webview2" under the application-data folder.
    static QStringList defaultCandidates();
    // The private temporary candidate: <temp>/brisel-<uid>/webview2.
    static QString privateTempCandidate();
    // Makes `folder` (and missing parents) private to this user (0700) and
    // writes, flushes and removes ".webview_probe"; under the private
    // temporary root the root is made 0700 and must be a real folder of this
    // user that nobody else may enter. Throws with the reason.
    static void prepareFolder(const QString& folder);

  signals:
    void stateChanged();
    // The environment in use was lost: the pages showing it drop it.
    void environmentLost();

  private:
    QCoro::Task<BrowserEnvironmentPtr> create(std::uint64_t generation);

    BrowserEnvironmentHooks hooks_;
    BrowserEnvironmentPtr environment_;
    std::optional<Future<BrowserEnvironmentPtr>> pending_;
    std::optional<QString> lastError_;
    bool runtimeAvailable_ = false;
    QPointer<QObject> engine_;
    // Moves on with every reset: a creation from before stores its
    // environment (as a success still counts) but touches no newer state.
    std::uint64_t generation_ = 0;
    SimulatedFailure simulated_ = SimulatedFailure::none;
};

// The installed instance (see app/common/service_slot.h).
BrowserEnvironmentService& browserEnvironment();

}  // namespace brisel
