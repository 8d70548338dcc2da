#include "app/core/profile_setup.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent>

namespace brisel {
namespace {

// Replaces the file's content through a temporary file in the same folder,
// creating the folder when missing; answers the reason of a failure, else "".
QString writeWhole(const QString& path, const std::string& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) ||
        !file.commit()) {
        return QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
    }
    return {};
}

bool accepted(const std::string& reply) {
    static constexpr std::string_view kEmptyTail = "is empty";
    return reply.empty() || (reply.size() >= kEmptyTail.size() &&
                             reply.compare(reply.size() - kEmptyTail.size(), std::string::npos,
                                           kEmptyTail.data(), kEmptyTail.size()) == 0);
}

}  // namespace

QCoro::Task<MakeRealProfileState> makeRealProfileState(CoreController& controller, const AppPath& paths,
                                                       ProfileSetupInput input) {
    auto reading = controller.getConfig(input.profileId);
    Json raw = co_await reading;
    MakeRealProfileState state;
    state.profilesPath = paths.profilesPath().toStdString();
    state.profileId = input.profileId;
    state.rawConfig = std::move(raw);
    state.realPatchConfig = std::move(input.options);
    state.realPatchConfig.tun = state.realPatchConfig.tun.getRealTun(input.routeMode);
    state.overrideDns = input.overrideDns;
    state.appendSystemDns = input.appendSystemDns;
    state.proxyGroups = std::move(input.proxyGroups);
    state.rules = std::move(input.rules);
    state.addedRules = std::move(input.addedRules);
    state.defaultUA = std::move(input.defaultUA);
    co_return state;
}

QCoro::Task<RealProfile> setupProfile(CoreController& controller, const AppPath& paths,
                                      ProfileSetupInput input) {
    SetupParams params = input.params;
    auto building = makeRealProfileState(controller, paths, std::move(input));
    MakeRealProfileState state = co_await building;
    auto generating = makeRealProfileTask(std::move(state));
    RealProfile generated = co_await generating;
    auto writing = QtConcurrent::run(writeWhole, paths.configFilePath(), generated.text);
    if (const QString failure = co_await writing; !failure.isEmpty()) {
        throw std::runtime_error(failure.toStdString());
    }
    auto pushing = controller.setupConfig(std::move(params));
    const std::string reply = co_await pushing;
    if (!accepted(reply)) {
        throw ProfileSetupError(reply);
    }
    co_return generated;
}

}  // namespace brisel
