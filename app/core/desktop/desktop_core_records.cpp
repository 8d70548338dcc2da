/*
 * Makes the text forms of the records: a session id from 16 random bytes, and a failure's one-line
 * description, built in its constructor and kept for what(). It also holds the shared idle state.
 */
#include "app/core/desktop/desktop_core_records.h"

#include "app/core/core_errors.h"

#include <QRandomGenerator>

namespace brisel {

QString coreSessionIdFromBytes(const std::array<std::uint8_t, 16>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString out;
    out.reserve(32);
    for (std::uint8_t b : bytes) {
        // High half first: 0x0A gives "0a", so leading zeros stay and 16 bytes give 32 digits.
        out.append(QLatin1Char(kDigits[b >> 4]));
        out.append(QLatin1Char(kDigits[b & 0x0F]));
    }
    return out;
}

QString createCoreSessionId() {
    std::array<std::uint8_t, 16> bytes{};
    auto* source = QRandomGenerator::system();
    for (auto& b : bytes) {
        // The bound is exclusive: draws run from 0 to 255 and fit the byte.
        b = static_cast<std::uint8_t>(source->bounded(256));
    }
    return coreSessionIdFromBytes(bytes);
}

std::shared_ptr<const DesktopCoreIdle> DesktopCoreIdle::instance() {
    static const auto idle = std::make_shared<const DesktopCoreIdle>();
    return idle;
}

DesktopCoreFailure::DesktopCoreFailure(QString code, DesktopCorePhase phase, std::int64_t revision,
                                       std::optional<QString> session, std::optional<CoreProcessOwner> owner,
                                       std::optional<std::int64_t> pid,
                                       std::optional<std::int64_t> generation, std::exception_ptr cause)
    : code_(std::move(code)),
      phase_(phase),
      revision_(revision),
      session_(std::move(session)),
      owner_(owner),
      pid_(pid),
      generation_(generation),
      cause_(std::move(cause)) {
    // Runs after the other fields are set, since toString() reads them; what() then only hands out
    // a pointer.
    text_ = toString().toStdString();
}

QString DesktopCoreFailure::toString() const {
    const QString null = QStringLiteral("null");
    const auto num = [&](const std::optional<std::int64_t>& v) { return v ? QString::number(*v) : null; };
    // One arg() call fills the places in a single pass, so a "%1" inside the cause's text stays as
    // it is.
    return QStringLiteral(
               "DesktopCoreFailure(%1, %2, revision: %3, session: %4, owner: %5, pid: %6, generation: %7, "
               "cause: %8)")
        .arg(code_, QString::fromStdString(enumDebugString(phase_)), QString::number(revision_),
             session_ ? *session_ : null, owner_ ? QString::fromStdString(enumDebugString(*owner_)) : null,
             num(pid_), num(generation_), cause_ ? errorText(cause_) : null);
}

}  // namespace brisel
