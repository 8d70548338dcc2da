// The stand-in outside world of BriselNetStandin, on 127.0.0.1 only: the
// account backend (and a mirror of it), the seven bootstrap lists, four DNS
// TXT resolvers, the public-address services with the release feed, a WebDAV
// folder and the node listeners the subscriptions point at. Everything is
// made and started by the constructor and stopped by the destructor; the
// data comes from the fixture files of a folder (net_standin/data/).
// README.md describes the program, its announce line and the control route.
#pragma once

#include "net_standin/faults.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace net_standin {

struct StandinOptions {
    std::filesystem::path dataDir;
    std::string replyKey;  // the key of the encrypted replies
    bool testControl = false;
    // Fixed ports by server name ("backend", "mirror", "lists", "outside",
    // "webdav", "dns": the first of four consecutive resolver ports); the
    // system chooses the others.
    std::map<std::string, std::uint16_t> ports;
    // The WebDAV folder; empty: a fresh temporary folder, removed at the end.
    std::filesystem::path webdavRoot;
    std::string webdavUser = "brisel";
    std::string webdavPassword = "standin-dav";
    // The owner name of the TXT records.
    std::string dnsName = "_bootstrap.brisel-standin.test";
    // Every HTTP server's bounds: the connections it holds at once (one more
    // is closed as it comes) and how long a connection may take to send one
    // whole request or wait idle for the next one.
    std::size_t connectionLimit = 128;
    std::chrono::milliseconds requestTimeLimit{30000};
};

// A fixture that cannot be read or an option that cannot be used.
class StandinError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Standin {
  public:
    // Throws StandinError (or std::runtime_error when a port cannot be had).
    explicit Standin(StandinOptions options);
    ~Standin();
    Standin(const Standin&) = delete;
    Standin& operator=(const Standin&) = delete;

    // The announce line's document (README.md).
    Json announcement() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace net_standin
