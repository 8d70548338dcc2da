#include "app/core/core_log.h"

#include <QDebug>

namespace brisel {

namespace {
std::function<void(LogLevel, const QString&)>& sink() {
    static std::function<void(LogLevel, const QString&)> instance;
    return instance;
}
}  // namespace

void coreLog(LogLevel level, const QString& text) {
    if (auto& s = sink()) {
        s(level, text);
    }
    const QString line = QStringLiteral("[APP] ") + text;
    switch (level) {
    case LogLevel::debug:
        qDebug().noquote() << line;
        break;
    case LogLevel::info:
        qInfo().noquote() << line;
        break;
    case LogLevel::warning:
        qWarning().noquote() << line;
        break;
    case LogLevel::error:
        qCritical().noquote() << line;
        break;
    case LogLevel::silent:
        break;
    }
}

void setCoreLogSinkForTesting(std::function<void(LogLevel, const QString&)> s) { sink() = std::move(s); }

}  // namespace brisel
