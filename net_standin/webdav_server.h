// A small real WebDAV server over a folder, on top of HttpServer: OPTIONS,
// PROPFIND (depth 0 and 1), MKCOL, PUT, GET and DELETE, with optional Basic
// and Digest (MD5, qop "auth") authentication and switches that make it
// read-only or refuse single methods.
//
//   net_standin::WebDavServer dav(folder);          // serves folder at "/"
//   dav.setCredentials("user", "secret", net_standin::WebDavServer::Auth::digest);
//   dav.refuse("MKCOL", 403);
//   dav.baseUrl();                                  // "http://127.0.0.1:<port>"
//
// Paths are percent-decoded; a path with a ".." step, a backslash or a NUL
// is refused with 400, so nothing outside the folder is ever touched.
#pragma once

#include "net_standin/http_server.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace net_standin {

class WebDavServer {
  public:
    enum class Auth {
        none,
        basic,           // offers Basic only
        digest,          // offers Digest only
        basicAndDigest,  // offers both, Basic first
    };

    // Serves on `port` of 127.0.0.1 (0: a port the system chooses).
    explicit WebDavServer(std::filesystem::path root, std::uint16_t port = 0);

    std::uint16_t port() const { return server_.port(); }
    std::string baseUrl() const { return server_.baseUrl(); }
    HttpServer& http() { return server_; }
    const std::filesystem::path& root() const { return root_; }

    // Every request then needs these credentials; a missing or wrong one gets
    // 401 with the challenges of `auth`.
    void setCredentials(std::string user, std::string password, Auth auth);
    // PUT, MKCOL and DELETE answer 403.
    void setReadOnly(bool readOnly);
    // `method` answers `status` (0 removes the refusal).
    void refuse(const std::string& method, unsigned status);

    static constexpr const char* kRealm = "net_standin";

  private:
    Reply handle(const Request& request);
    bool authorised(const Request& request) const;
    Reply challenge() const;

    std::filesystem::path root_;
    mutable std::mutex mutex_;
    std::string user_;
    std::string password_;
    Auth auth_ = Auth::none;
    bool readOnly_ = false;
    std::map<std::string, unsigned> refused_;
    std::string nonce_;
    HttpServer server_;
};

// MD5 of `text` as 32 lower-case hex digits (Digest authentication).
std::string md5Hex(const std::string& text);

}  // namespace net_standin
