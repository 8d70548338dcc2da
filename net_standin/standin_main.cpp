// BriselNetStandin: the stand-in outside world on 127.0.0.1 for tests and the
// offline run. Usage and the announce line: README.md.

#include "net_standin/reply_cipher.h"
#include "net_standin/standin.h"

#include <sys/prctl.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#ifndef BRISEL_NET_STANDIN_DATA_DIR
// Used when the build does not define the folder. Being relative, it is looked up from the working
// directory; --data overrides it.
#define BRISEL_NET_STANDIN_DATA_DIR "data"
#endif

namespace {

constexpr const char* kUsage =
    "usage: BriselNetStandin [--data <folder>] [--reply-key <key>] [--test-control]\n"
    "                        [--port <server>=<port>]... [--dns-name <name>]\n"
    "                        [--webdav-root <folder>] [--webdav-user <name>] [--webdav-password <text>]\n"
    "                        [--endpoints-file <file>]\n"
    "                        [--connection-limit <count>] [--request-time-limit-ms <ms>]\n"
    "  servers: backend, mirror, lists, outside, webdav, dns (the first of four ports)\n"
    "Prints one JSON line with the addresses once everything listens; runs until SIGTERM or SIGINT.\n";

int usage(const std::string& problem) {
    std::cerr << "BriselNetStandin: " << problem << "\n" << kUsage;
    return 2;
}

// A decimal number from 1 to 1,000,000,000 and nothing else, or none.
std::optional<unsigned long> positiveNumber(const std::string& text) {
    // std::stoul alone would accept leading spaces, a sign or trailing text, so anything but
    // digits is refused first. Ten digits are allowed because the upper limit has ten:
    // "1000000001" passes here and fails the range test below, while "007" gives 7.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const unsigned long number = std::stoul(text);
    if (number == 0 || number > 1000000000ul) return std::nullopt;
    return number;
}

// The client's endpoints file pointing at this stand-in, written whole or not at all.
void writeEndpoints(const std::string& path, const net_standin::Json& announcement) {
    // Takes the announcement's values under the names the client's file uses; at() throws when one
    // is missing, before anything is written.
    net_standin::Json out = net_standin::Json::object();
    out["ipLookup"] = announcement.at("ipLookup");
    out["releaseFeed"] = announcement.at("releaseFeed");
    out["releasePage"] = announcement.at("releasePage");
    out["accountBootstrapLists"] = announcement.at("bootstrapLists");
    out["accountDnsName"] = announcement.at("dns").at("name");
    net_standin::Json resolvers = net_standin::Json::array();
    for (const auto& resolver : announcement.at("dns").at("resolvers")) {
        resolvers.push_back(resolver.at("address").get<std::string>() + ":" +
                            std::to_string(resolver.at("port").get<int>()));
    }
    out["accountDnsResolvers"] = std::move(resolvers);
    // The partial file sits beside the target, so the rename stays within one file system and
    // replaces an earlier file in one step. A reader sees the old content or the new, not half of
    // it.
    const std::string partial = path + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file << out.dump(2) << "\n";
        // Flushed explicitly because a write error found only when the stream closes would go
        // unnoticed. The inner block closes the file before it is renamed.
        if (!file.flush()) throw std::runtime_error("cannot write " + partial);
    }
    std::filesystem::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
    net_standin::StandinOptions options;
    std::string endpointsFile;
    options.dataDir = BRISEL_NET_STANDIN_DATA_DIR;
    options.replyKey = std::string(net_standin::kDevelopmentReplyKey);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option. It gives false when the command line ends there; a value that
        // begins with dashes is taken as it is.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (argument == "--help" || argument == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (argument == "--test-control") {
            options.testControl = true;
        } else if (argument == "--data") {
            if (!value(text)) return usage("--data needs a folder");
            options.dataDir = text;
        } else if (argument == "--reply-key") {
            if (!value(text) || text.empty()) return usage("--reply-key needs a key");
            options.replyKey = text;
        } else if (argument == "--dns-name") {
            if (!value(text) || text.empty()) return usage("--dns-name needs a name");
            options.dnsName = text;
        } else if (argument == "--webdav-root") {
            if (!value(text) || text.empty()) return usage("--webdav-root needs a folder");
            options.webdavRoot = text;
        } else if (argument == "--webdav-user") {
            // Written straight into the options, and an empty name or password is accepted, unlike
            // the options that also test for empty text.
            if (!value(options.webdavUser)) return usage("--webdav-user needs a name");
        } else if (argument == "--webdav-password") {
            if (!value(options.webdavPassword)) return usage("--webdav-password needs a text");
        } else if (argument == "--endpoints-file") {
            if (!value(endpointsFile) || endpointsFile.empty()) return usage("--endpoints-file needs a file");
        } else if (argument == "--connection-limit" || argument == "--request-time-limit-ms") {
            if (!value(text)) return usage(std::string(argument) + " needs a number");
            const auto number = positiveNumber(text);
            if (!number) return usage(std::string(argument) + " " + text + ": not a positive number");
            if (argument == "--connection-limit") {
                options.connectionLimit = static_cast<std::size_t>(*number);
            } else {
                options.requestTimeLimit = std::chrono::milliseconds(*number);
            }
        } else if (argument == "--port") {
            if (!value(text)) return usage("--port needs <server>=<port>");
            const auto eq = text.find('=');
            const std::string name = text.substr(0, eq);
            // The same names that Standin looks up with portOf. A misspelt one is refused here,
            // since a lookup would ignore it and let the system choose the port.
            static const char* const known[] = {"backend", "mirror", "lists", "outside", "webdav", "dns"};
            bool isKnown = false;
            for (const char* entry : known) isKnown = isKnown || name == entry;
            unsigned long port = 0;
            try {
                std::size_t used = 0;
                const std::string number = eq == std::string::npos ? std::string() : text.substr(eq + 1);
                // Any failure ends as port 0, which is refused below. Without "=", the number is
                // empty and stoul throws; "80x" stops after 2 of 3 characters; "-1" wraps to a
                // huge value that fails the upper limit.
                port = std::stoul(number, &used);
                if (used != number.size()) port = 0;
            } catch (const std::exception&) {
                port = 0;
            }
            // dns names the first of four consecutive ports, so 65532 is the highest that fits:
            // the last resolver then gets 65535.
            if (!isKnown || port == 0 || port > 65535 || (name == "dns" && port > 65532)) {
                return usage("--port " + text + ": not a server name and port");
            }
            options.ports[name] = static_cast<std::uint16_t>(port);
        } else {
            return usage("unknown argument " + std::string(argument));
        }
    }

    // The signals are taken by sigwait below; every thread inherits the mask.
    sigset_t stopSignals;
    // Has to come before the Standin is built, because threads take the mask of the thread that
    // starts them. One left unblocked could take the signal with its default action and end the
    // process without cleaning up. A signal that comes during startup stays pending until sigwait.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A stand-in whose parent is gone has nobody left to serve.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);

    int status = 0;
    try {
        net_standin::Standin standin(std::move(options));
        // Written before the announce line, so a parent that waits for the line finds the file
        // already in place.
        if (!endpointsFile.empty()) {
            writeEndpoints(endpointsFile, standin.announcement());
        }
        // std::endl also flushes; into a pipe, the line could otherwise stay in the buffer while
        // the program waits below.
        std::cout << standin.announcement().dump() << std::endl;
        int signal = 0;
        // SIGTERM, SIGINT and SIGHUP, and the SIGTERM sent when the parent dies, all end the wait
        // in the same way, with status 0.
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& error) {
        std::cerr << "BriselNetStandin: " << error.what() << "\n";
        status = 1;
    }
    return status;
}
