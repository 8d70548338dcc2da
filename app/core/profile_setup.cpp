/*
 * Holds three separate steps of a profile setup; they share no state and leave their order to the
 * caller. makeRealProfileState waits for the core's reading and joins it with the user's input,
 * writeConfigFile turns an exception into a returned reason, and configReplyAccepted is a plain
 * test on text.
 */
#include "app/core/profile_setup.h"

#include "app/common/private_files.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

namespace brisel {
QString writeConfigFile(const QString& path, const std::string& text) {
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFileAtomically(path, QByteArray::fromStdString(text));
    } catch (const std::exception& error) {
        return QStringLiteral("cannot write ") + path + QStringLiteral(": ") +
               QString::fromUtf8(error.what());
    }
    return {};
}

bool configReplyAccepted(const std::string& reply) {
    static constexpr std::string_view kEmptyTail = "is empty";
    // The size test comes first because a reply shorter than the 8 characters of the tail would
    // wrap the subtraction. "rules is empty" passes; "is empty now" does not.
    return reply.empty() || (reply.size() >= kEmptyTail.size() &&
                             reply.compare(reply.size() - kEmptyTail.size(), std::string::npos,
                                           kEmptyTail.data(), kEmptyTail.size()) == 0);
}

QCoro::Task<MakeRealProfileState> makeRealProfileState(CoreController& controller, const AppPath& paths,
                                                       ProfileSetupInput input) {
    // Both references must outlive this wait, as `paths` is read after it; `input` is the
    // coroutine's own copy.
    auto reading = controller.getConfig(input.profileId);
    Json raw = co_await reading;
    MakeRealProfileState state;
    state.profilesPath = paths.profilesPath().toStdString();
    state.profileId = input.profileId;
    state.rawConfig = std::move(raw);
    state.realPatchConfig = std::move(input.options);
    // Works on the options just moved in, so it has to follow that line.
    state.realPatchConfig.tun = state.realPatchConfig.tun.getRealTun(input.routeMode);
    state.overrideDns = input.overrideDns;
    state.appendSystemDns = input.appendSystemDns;
    state.proxyGroups = std::move(input.proxyGroups);
    state.rules = std::move(input.rules);
    state.addedRules = std::move(input.addedRules);
    state.defaultUA = std::move(input.defaultUA);
    co_return state;
}

}  // namespace brisel
