/*
 * Keeps two tables of handlers by channel name, one for each direction, and forwards a call to the
 * handler found. The directions differ when none is found: invoke throws, while callClient gives
 * an invalid QVariant. Either way the caller gets the outcome by awaiting the task.
 */
#include "app/plugins/plugin_channel.h"

#include "app/common/service_slot.h"

namespace brisel {

void PluginChannels::setNativeHandler(const QString& channel, Handler handler) {
    native_[channel] = std::move(handler);
}

void PluginChannels::setClientHandler(const QString& channel, Handler handler) {
    client_[channel] = std::move(handler);
}

QCoro::Task<QVariant> PluginChannels::invoke(QString channel, QString method, QVariantMap arguments) {
    const auto found = native_.find(channel);
    if (found == native_.end() || !found->second) {
        throw PluginChannelError(QStringLiteral("missingPlugin"),
                                 QStringLiteral("No plugin serves the channel \"%1\"").arg(channel));
    }
    // The copy lives in the coroutine's frame, so replacing the channel's handler during a
    // suspended call does not destroy the one running.
    const Handler handler = found->second;
    auto call = handler(method, arguments);
    co_return co_await call;
}

QCoro::Task<QVariant> PluginChannels::callClient(QString channel, QString method, QVariantMap arguments) {
    const auto found = client_.find(channel);
    // An empty function counts as no handler, as in invoke.
    if (found == client_.end() || !found->second) {
        co_return QVariant();
    }
    const Handler handler = found->second;
    auto call = handler(method, arguments);
    co_return co_await call;
}

PluginChannels& pluginChannels() { return ServiceSlot<PluginChannels>::require("pluginChannels()"); }

}  // namespace brisel
