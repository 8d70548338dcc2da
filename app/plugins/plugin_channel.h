#pragma once

// Named method channels between the client and its native plugins, in one
// process: a native half registers a handler for its channel; the client
// calls a method with an argument map and awaits the result; the native side
// calls the client back through the client's handler of the same channel.

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <stdexcept>

namespace brisel {

// A failure raised by a channel: no native half, or the half's own error.
class PluginChannelError : public std::runtime_error {
  public:
    PluginChannelError(QString code, const QString& message)
        : std::runtime_error(message.toStdString()), code_(std::move(code)) {}
    const QString& code() const { return code_; }

  private:
    QString code_;
};

class PluginChannels {
  public:
    // Answers one call: a result (an invalid QVariant is "no answer") or a
    // thrown PluginChannelError.
    using Handler = std::function<QCoro::Task<QVariant>(const QString& method, const QVariantMap& arguments)>;

    // The native half of `channel`; replaces an earlier one.
    void setNativeHandler(const QString& channel, Handler handler);
    // The client's handler of calls coming from the native side.
    void setClientHandler(const QString& channel, Handler handler);

    // Client -> native. Throws PluginChannelError("missingPlugin") when no
    // native half serves the channel.
    QCoro::Task<QVariant> invoke(QString channel, QString method, QVariantMap arguments = {});
    // Native -> client; a call nobody handles is dropped.
    QCoro::Task<QVariant> callClient(QString channel, QString method, QVariantMap arguments = {});

  private:
    std::map<QString, Handler> native_;
    std::map<QString, Handler> client_;
};

// The installed channels (see app/common/service_slot.h).
PluginChannels& pluginChannels();

}  // namespace brisel
