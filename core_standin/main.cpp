// OmbrixCore (stand-in): started with the pipe name as its only argument; it
// connects to the pipe, answers the client's methods and ends when the pipe
// closes.
#include "core_standin/core_link.h"
#include "core_standin/method_catalogue.h"
#include "ipc_bridge/native/pipe_wire.h"

#include <boost/asio/io_context.hpp>

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: OmbrixCore <pipe name>\n";
        return 2;
    }
    const std::string pipeName = argv[1];
    if (!brisel::ipc::isValidPipeName(pipeName)) {
        std::cerr << "OmbrixCore: invalid pipe name " << pipeName << "\n";
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);

    boost::asio::io_context io;
    int status = 0;
    std::unique_ptr<ombrix::MethodCatalogue> catalogue;
    ombrix::CoreLink link(
        io, [&](std::string message) { catalogue->handle(message); },
        [&] {
            catalogue->shutdown();
            io.stop();
        });
    catalogue = std::make_unique<ombrix::MethodCatalogue>(
        io,
        [&](std::string message, std::function<void()> written) {
            link.send(std::move(message), std::move(written));
        },
        [&](int exitStatus) {
            status = exitStatus;
            link.close();
        });
    // Tests running side by side give each stand-in a starting port of its
    // own; the listener would otherwise open the shared default before the
    // first configuration arrives.
    if (const char* wanted = std::getenv("BRISEL_STANDIN_MIXED_PORT")) {
        int port = 0;
        const char* end = wanted + std::strlen(wanted);
        const auto [at, error] = std::from_chars(wanted, end, port);
        if (error != std::errc() || at != end || port < 1 || port > 65535) {
            std::cerr << "OmbrixCore: BRISEL_STANDIN_MIXED_PORT is not a port: " << wanted << "\n";
            return 2;
        }
        catalogue->setInitialMixedPort(port);
    }
    // A test of a core lost in the middle of a geo update holds that file's
    // update open.
    if (const char* held = std::getenv("BRISEL_STANDIN_HOLD_GEO_UPDATE")) {
        catalogue->setHeldGeoUpdate(held);
    }
    try {
        link.connect(pipeName);
    } catch (const std::exception& error) {
        std::cerr << "OmbrixCore: cannot connect to " << pipeName << ": " << error.what() << "\n";
        return 1;
    }
    std::cerr << "OmbrixCore: connected to " << pipeName << "\n";
    link.start();
    io.run();
    std::cerr << "OmbrixCore: pipe closed, exiting\n";
    return status;
}
