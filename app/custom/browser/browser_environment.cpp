/*
 * Finds a folder that only this user can enter, has a browser profile made in it and shares the
 * result. ensureInitialized answers from environment_ or pending_, else starts create, which
 * queries the runtime, asks whether the engine may start, then takes the candidates in turn
 * through prepareFolder and the createEnvironment hook. A wait in create can outlast a reset or
 * the service itself, so the coroutine carries the generation it began with and checks it before
 * settling. With the default hooks, setEngine has to come first, or the runtime query answers
 * none.
 */
#include "app/custom/browser/browser_environment.h"

#include "app/common/private_files.h"
#include "app/common/service_slot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QStandardPaths>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace brisel {
namespace {

// Stays empty when the system names no location; joining "webview2" to an empty base would give a
// path relative to the working directory.
QString subfolder(QStandardPaths::StandardLocation location) {
    const QString base = QStandardPaths::writableLocation(location);
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("webview2"));
}

// A failure's text ends the error view's Chinese sentence ("WebView2 环境初始化失败："
// and the reason), so the reasons are written in Chinese as well; only the
// system's own words for an errno stay as the system gives them.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(what.toStdString()); }

// Must run before another call can change errno. The three-argument arg fills its places in one
// pass, so a path that itself contains "%3" comes through unchanged.
QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The private root must be a folder (not a link) of this user that only
// this user may enter; it is made so when missing.
void ensurePrivateRoot(const QString& root) {
    const QByteArray path = QFile::encodeName(root);
    // EEXIST passes because the checks below judge whatever already stands there. mkdir makes one
    // level only, so the parent must exist.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        fail(systemError(QStringLiteral("无法创建"), root));
    }
    struct stat info {};
    // lstat describes a link itself rather than its target, so a link to a folder fails the
    // S_ISDIR test.
    if (::lstat(path.constData(), &info) != 0) {
        fail(systemError(QStringLiteral("无法读取"), root));
    }
    if (!S_ISDIR(info.st_mode)) {
        fail(QStringLiteral("%1 不是文件夹").arg(root));
    }
    if (info.st_uid != ::geteuid()) {
        fail(QStringLiteral("%1 属于其他用户").arg(root));
    }
    // An open root is refused, not repaired: 0755 & 077 leaves 055 and throws, 0700 leaves 0 and
    // passes.
    if ((info.st_mode & 077) != 0) {
        fail(QStringLiteral("%1 对其他用户开放").arg(root));
    }
}

// Tries a real write, since owner and mode bits say nothing about a full or read-only disk. A
// probe left from an earlier run is truncated and used again.
void writeProbe(const QString& folder) {
    const QString probe = QDir(folder).filePath(QStringLiteral(".webview_probe"));
    const QByteArray path = QFile::encodeName(probe);
    // O_NOFOLLOW makes the open fail when the probe's name is a link, so no file elsewhere gets
    // truncated.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        fail(systemError(QStringLiteral("无法写入"), probe));
    }
    // A short write counts as a failure. fsync runs only after both bytes went out and brings up
    // disk errors that could otherwise surface later.
    const bool written = ::write(fd, "ok", 2) == 2 && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    errno = savedErrno;
    if (!written) {
        ::unlink(path.constData());
        fail(systemError(QStringLiteral("无法写入"), probe));
    }
    if (::unlink(path.constData()) != 0) {
        fail(systemError(QStringLiteral("无法删除"), probe));
    }
}

// A profile made by the engine object (see setEngine).
Future<BrowserEnvironmentPtr> engineEnvironment(QObject* engine, const QString& folder) {
    if (!engine) {
        return Future<BrowserEnvironmentPtr>::failed(
            std::make_exception_ptr(std::runtime_error("浏览器引擎未加载")));
    }
    QObject* profile = nullptr;
    // The method is looked up by name at run time, so an engine without a matching createProfile
    // shows only as a false return. The direct call ends before this goes on, which lets it hand
    // back a value.
    if (!QMetaObject::invokeMethod(engine, "createProfile", Qt::DirectConnection,
                                   Q_RETURN_ARG(QObject*, profile), Q_ARG(QString, folder)) ||
        !profile) {
        return Future<BrowserEnvironmentPtr>::failed(
            std::make_exception_ptr(std::runtime_error("浏览器引擎未能创建配置")));
    }
    // From here the environment owns the profile. The future is complete on return, so
    // creationTimeout cannot cut this default maker short; it matters for hooks that answer later.
    return Future<BrowserEnvironmentPtr>::ready(
        std::make_shared<BrowserEnvironment>(folder, std::unique_ptr<QObject>(profile)));
}

}  // namespace

BrowserEnvironment::BrowserEnvironment(QString userDataFolder, std::unique_ptr<QObject> profile)
    : folder_(std::move(userDataFolder)), profile_(std::move(profile)) {}

BrowserEnvironment::BrowserEnvironment(QString userDataFolder) : folder_(std::move(userDataFolder)) {}

// The profile is deleted here, when the last BrowserEnvironmentPtr lets go.
BrowserEnvironment::~BrowserEnvironment() = default;

// The user id keeps users of one temporary folder apart: with /tmp and id 1000 this is
// /tmp/brisel-1000/webview2.
QString BrowserEnvironmentService::privateTempCandidate() {
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("brisel-%1/webview2").arg(static_cast<qulonglong>(::geteuid())));
}

QStringList BrowserEnvironmentService::defaultCandidates() {
    QStringList out;
    if (const QString folder = subfolder(QStandardPaths::AppDataLocation); !folder.isEmpty()) {
        out << folder;
    }
    return out;
}

void BrowserEnvironmentService::prepareFolder(const QString& folder) {
    // Both paths are cleaned so that a doubled or trailing slash does not hide a match with the
    // private candidate and skip the check of its root.
    const QString clean = QDir::cleanPath(folder);
    const QString privateFolder = QDir::cleanPath(privateTempCandidate());
    if (clean == privateFolder) {
        ensurePrivateRoot(QFileInfo(privateFolder).path());
    }
    ensurePrivateFolder(clean);
    const QByteArray path = QFile::encodeName(clean);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        fail(QStringLiteral("%1 不是文件夹").arg(clean));
    }
    if (info.st_uid != ::geteuid()) {
        fail(QStringLiteral("%1 属于其他用户").arg(clean));
    }
    // Unlike the temporary root, an open folder of this user is repaired: 0755 becomes 0700, and
    // only a failing chmod throws.
    if ((info.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) {
        fail(systemError(QStringLiteral("无法设为私有"), clean));
    }
    // Comes last, so nothing is written before type, owner and mode have passed.
    writeProbe(clean);
}

BrowserEnvironmentService::BrowserEnvironmentService(BrowserEnvironmentHooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)) {
    // Only hooks left empty get a default. The engine lambdas read engine_ when called, so an
    // engine set after construction is still found.
    if (!hooks_.runtimeVersion) {
        hooks_.runtimeVersion = [this] {
            QString version;
            if (!engine_ || !QMetaObject::invokeMethod(engine_, "version", Qt::DirectConnection,
                                                       Q_RETURN_ARG(QString, version))) {
                return Future<std::optional<QString>>::ready(std::nullopt);
            }
            return Future<std::optional<QString>>::ready(std::optional<QString>(version));
        };
    }
    if (!hooks_.createEnvironment) {
        hooks_.createEnvironment = [this](const QString& folder) {
            return engineEnvironment(engine_, folder);
        };
    }
    if (!hooks_.candidates) {
        hooks_.candidates = defaultCandidates;
    }
    if (!hooks_.engineAllowed) {
        // The environment variables are read at each call, not once at construction.
        hooks_.engineAllowed = [] {
            return engineMayStart(::geteuid(), qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX"),
                                  qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"));
        };
    }
}

bool BrowserEnvironmentService::engineMayStart(unsigned effectiveUser, const QString& disableSandbox,
                                               const QString& chromiumFlags) {
    if (effectiveUser != 0) return true;
    const QString off = disableSandbox.trimmed();
    // An unset, blank or "0" value leaves the sandbox on, and the flags then decide.
    if (!off.isEmpty() && off != QLatin1String("0")) return true;
    // Compares whole words: "--foo --no-sandbox" matches, "--no-sandbox-x" does not.
    return chromiumFlags.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("--no-sandbox"));
}

BrowserEnvironmentService::~BrowserEnvironmentService() = default;

Future<BrowserEnvironmentPtr> BrowserEnvironmentService::ensureInitialized() {
    if (environment_) {
        return Future<BrowserEnvironmentPtr>::ready(environment_);
    }
    // Callers that arrive during a creation get the same future, so one creation serves them all.
    if (pending_) {
        return *pending_;
    }
    // create runs at once up to its first real wait and may already have cleared pending_. Storing
    // a finished future afterwards would hand its old outcome to every retry.
    auto future = futureOf(create(generation_));
    // A creation that ended at once (nothing to wait for) is not pending.
    if (!future.isCompleted()) {
        pending_ = future;
    }
    return future;
}

void BrowserEnvironmentService::reset() {
    // Does not stop a running creation; the new number only keeps it from settling state that is
    // no longer its own. Its callers still get an answer.
    ++generation_;
    // Drops the service's share only; pages holding the pointer keep the environment alive.
    environment_.reset();
    pending_.reset();
    lastError_.reset();
    runtimeAvailable_ = false;
    emit stateChanged();
}

void BrowserEnvironmentService::openWebView2DownloadPage() {
    if (hooks_.openDownloadPage) {
        hooks_.openDownloadPage(QUrl(QStringLiteral("https://doc.qt.io/qt-6/qtwebengine-index.html")));
    }
}

// An environment already made stays in use; a new engine is asked at the next creation.
void BrowserEnvironmentService::setEngine(QObject* engine) { engine_ = engine; }

void BrowserEnvironmentService::simulate(SimulatedFailure failure) {
    // Set before the signals below, so a listener that asks for an environment at once already
    // meets the simulated failure.
    simulated_ = failure;
    if (failure == SimulatedFailure::environmentLost && (environment_ || pending_)) {
        // The state is cleared before environmentLost goes out, so a page reacting to it cannot be
        // handed the lost environment again.
        reset();
        emit environmentLost();
    }
}

QCoro::Task<BrowserEnvironmentPtr> BrowserEnvironmentService::create(std::uint64_t generation) {
    // Turns null when the service is destroyed during a wait; members may be touched only after
    // checking it.
    QPointer<BrowserEnvironmentService> self(this);
    // Touches this service only while it lives and no reset came between.
    const auto current = [&] { return self && generation_ == generation; };
    // Each ends the pending creation: with an error, with none, or keeping
    // the last one. (Three small lambdas rather than one taking an optional:
    // GCC 12's optimiser reads a disengaged optional passed inside this
    // coroutine as uninitialised memory.)
    const auto finish = [&] {
        // Cleared before the signal, so a listener that retries starts a new creation instead of
        // joining this one.
        pending_.reset();
        emit stateChanged();
    };
    const auto settleWith = [&](const QString& error) {
        if (current()) {
            lastError_ = error;
            finish();
        }
    };
    const auto settleClean = [&] {
        if (current()) {
            lastError_.reset();
            finish();
        }
    };
    const auto settleKeeping = [&] {
        if (current()) finish();
    };
    runtimeAvailable_ = false;
    // The simulated answer takes the query's place, so it runs through the same handling as a real
    // missing runtime.
    const Future<std::optional<QString>> query = simulated_ == SimulatedFailure::runtimeMissing
                                                     ? Future<std::optional<QString>>::ready(std::nullopt)
                                                     : hooks_.runtimeVersion();
    const bool answered = co_await waitFor(query, hooks_.runtimeTimeout);
    // After a reset or the service's end, the old callers get no environment and no error is
    // recorded.
    if (!current()) {
        co_return BrowserEnvironmentPtr();
    }
    // A timeout or a failed query reaches callers as a failed future, while lastError_ keeps its
    // earlier value; a missing runtime instead gives a null environment and a recorded text.
    if (!answered) {
        settleKeeping();
        throw std::runtime_error("浏览器运行时未及时响应");
    }
    if (query.isFailed()) {
        settleKeeping();
        std::rethrow_exception(query.error());
    }
    if (!query.result()) {
        runtimeAvailable_ = false;
        settleWith(runtimeMissingText());
        co_return BrowserEnvironmentPtr();
    }
    runtimeAvailable_ = true;
    // Announced before the folder work, so listeners see the runtime as available while the
    // creation goes on.
    emit stateChanged();
    if (!hooks_.engineAllowed()) {
        qWarning("[APP] the in-app browser stays off: running as root with the web engine's sandbox on");
        settleWith(administratorText());
        co_return BrowserEnvironmentPtr();
    }
    if (simulated_ == SimulatedFailure::environmentLost) {
        settleWith(initFailedText() + QStringLiteral("浏览器配置不可用"));
        co_return BrowserEnvironmentPtr();
    }

    // Local copies, so the loop body reads nothing from hooks_ after a wait, when the service may
    // be gone.
    const auto make = hooks_.createEnvironment;
    const auto timeout = hooks_.creationTimeout;
    std::optional<QString> folderError;
    // The list is taken once. A folder that throws, fails or times out only passes the turn to the
    // next.
    for (const QString& folder : hooks_.candidates()) {
        QString failure;
        try {
            prepareFolder(folder);
            const Future<BrowserEnvironmentPtr> made = make(folder);
            const bool done = co_await waitFor(made, timeout);
            if (!done) {
                failure = QStringLiteral("在 %1 创建环境超时").arg(folder);
            } else if (made.isFailed()) {
                try {
                    // Rethrowing is how the text is got out of a stored exception.
                    std::rethrow_exception(made.error());
                } catch (const std::exception& error) {
                    failure = QString::fromUtf8(error.what());
                }
            } else {
                BrowserEnvironmentPtr environment = made.result();
                // The caller receives the environment even when the service is gone; only the
                // storing depends on it.
                if (self) {
                    // A success stores its environment even after a reset.
                    if (environment) {
                        environment_ = environment;
                    }
                    settleClean();
                }
                co_return environment;
            }
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // Tests only that the service lives, not the generation, so a creation overtaken by a
        // reset still goes on to the remaining folders.
        if (!self) {
            co_return BrowserEnvironmentPtr();
        }
        // Overwritten by each failing folder, so the last one's reason is what gets shown.
        folderError = failure;
    }
    if (hooks_.offTheRecordFallback) {
        // No private folder: a profile that keeps nothing on disk.
        QString failure;
        try {
            // No prepareFolder here, as there is no folder to prove.
            const Future<BrowserEnvironmentPtr> made = make(QString());
            // A timeout, a failure and a null result all fall through quietly, so the message
            // below still names the last folder's reason.
            if (co_await waitFor(made, timeout) && !made.isFailed() && made.result()) {
                BrowserEnvironmentPtr environment = made.result();
                if (self) {
                    environment_ = environment;
                    settleClean();
                }
                co_return environment;
            }
        } catch (const std::exception&) {
        }
        if (!self) {
            co_return BrowserEnvironmentPtr();
        }
    }
    // With no candidates, folderError was never set and the text reads "WebView2
    // 环境初始化失败：没有可用的数据目录".
    settleWith(initFailedText() + folderError.value_or(noFolderText()));
    co_return BrowserEnvironmentPtr();
}

BrowserEnvironmentService& browserEnvironment() {
    return ServiceSlot<BrowserEnvironmentService>::require("browserEnvironment()");
}

}  // namespace brisel
