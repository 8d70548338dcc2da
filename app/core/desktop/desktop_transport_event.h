#pragma once

// The typed events of the core pipe transport.

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <exception>
#include <optional>
#include <variant>

namespace brisel {

// The pipe server listens.
struct TransportReady {};

// A peer connected; `generation` counts the transport's connections from 1.
struct TransportConnected {
    std::optional<std::uint32_t> pid;
    std::int64_t generation = 0;
    friend bool operator==(const TransportConnected&, const TransportConnected&) = default;
};

// The peer of connection `generation` went away.
struct TransportDisconnected {
    std::int64_t generation = 0;
    friend bool operator==(const TransportDisconnected&, const TransportDisconnected&) = default;
};

// The transport failed with `error`.
struct TransportFailed {
    std::exception_ptr error;
    QString message;  // the error's text
};

using DesktopTransportEvent =
    std::variant<TransportReady, TransportConnected, TransportDisconnected, TransportFailed>;

}  // namespace brisel

Q_DECLARE_METATYPE(brisel::DesktopTransportEvent)
