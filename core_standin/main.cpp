// OmbrixCore (stand-in): started with the pipe name as its only argument; it
// connects to the pipe, answers the client's methods and ends when the pipe
// closes.
#include "core_standin/core_link.h"
#include "core_standin/method_catalogue.h"
#include "ipc_bridge/native/pipe_wire.h"

#include <boost/asio/io_context.hpp>

#include <csignal>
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
