/*
 * Serves a folder over HTTP with the WebDAV methods, so a client can list, read, write and delete
 * real files in it. The constructor hands handle() to the HTTP server as its fallback, and
 * requests then pass a fixed series of gates: credentials, refused methods, path checks, the
 * read-only switch, and last the branch for the method. The setters and handle() take the same
 * mutex, so a change of settings falls between two requests and requests are worked off one at a
 * time. authorised() and challenge() read that shared state without locking, because handle()
 * already holds the mutex.
 */
#include "net_standin/webdav_server.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace net_standin {

namespace fs = std::filesystem;

namespace {

// Writes the high four bits of a byte before the low four, so 0x3f becomes "3f" and 16 bytes
// become 32 digits. Digest hashes are compared as text, so the lower-case digits matter.
std::string hex(const unsigned char* bytes, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Collects six bits per character and emits a byte whenever eight are waiting. "dTpw" has the
// values 29, 19, 41 and 48, whose 24 bits are the three bytes of "u:p".
std::string base64Decode(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    int bits = 0;
    unsigned buffer = 0;
    for (const char c : text) {
        const int v = value(c);
        // Padding signs, blanks and other characters outside the alphabet are skipped instead of
        // ending the decoding.
        if (v < 0) {
            continue;
        }
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        // After this step fewer than eight bits are pending (6, 4, 2, 0 over four characters).
        // Bits already emitted stay in the buffer, which is why the byte is masked with 0xff; a
        // remainder at the end of the text is dropped.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

// key=value and key="value" pairs of a Digest authorization.
std::map<std::string, std::string> parseParams(std::string_view text) {
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ',')) ++at;
        const std::size_t eq = text.find('=', at);
        // Text without a further '=' ends the parsing; the pairs found so far are kept.
        if (eq == std::string_view::npos) break;
        std::string key(text.substr(at, eq - at));
        while (!key.empty() && key.back() == ' ') key.pop_back();
        for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        at = eq + 1;
        std::string value;
        // A quoted value may contain commas, and a backslash makes the next character literal, so
        // a\"b inside quotes gives a"b. An unquoted value ends at the next comma and loses its
        // trailing blanks.
        if (at < text.size() && text[at] == '"') {
            ++at;
            while (at < text.size() && text[at] != '"') {
                if (text[at] == '\\' && at + 1 < text.size()) ++at;
                value += text[at++];
            }
            // Steps over the closing quote. If the quote is absent this moves past the end, which
            // the loop condition above handles.
            ++at;
        } else {
            while (at < text.size() && text[at] != ',') value += text[at++];
            while (!value.empty() && value.back() == ' ') value.pop_back();
        }
        out[key] = value;
    }
    return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// Returns nullopt for a '%' without two hex digits after it, as in "%4" or "%zz"; handle() turns
// that into a 400. A '+' stays a plus sign, since this decodes paths and not form data.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
                !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                return std::nullopt;
            }
            // The digits were tested above, so stoi cannot throw here. The loop's own increment
            // passes the '%' and the extra two pass the digits.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Covers the characters that matter in element text. Quotes are left alone, so the result is not
// meant for attribute values.
std::string xmlEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Builds one response element of a multistatus body. A folder is marked by a collection element,
// which is how clients tell it from a file; a file has an empty resourcetype and its size.
std::string propResponse(const std::string& href, const fs::path& path) {
    std::error_code ec;
    const bool folder = fs::is_directory(path, ec);
    std::string out = "<D:response><D:href>" + xmlEscape(href) + "</D:href><D:propstat><D:prop>";
    if (folder) {
        out += "<D:resourcetype><D:collection/></D:resourcetype>";
    } else {
        out += "<D:resourcetype/><D:getcontentlength>" + std::to_string(fs::file_size(path, ec)) +
               "</D:getcontentlength>";
    }
    out += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>";
    return out;
}

}  // namespace

std::string md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
    return hex(digest, size);
}

// The nonce is 16 random bytes as 32 hex digits and stays the same for the life of the object, so
// a client can keep answering the challenge it received first. The handler captures this, which
// ties the object to its address.
WebDavServer::WebDavServer(fs::path root, std::uint16_t port) : root_(std::move(root)), server_(port) {
    unsigned char random[16];
    RAND_bytes(random, sizeof(random));
    nonce_ = hex(random, sizeof(random));
    server_.fallback([this](const Request& request) { return handle(request); });
}

// The three values change under one lock, so no request is checked against a new user with an old
// password.
void WebDavServer::setCredentials(std::string user, std::string password, Auth auth) {
    std::lock_guard lock(mutex_);
    user_ = std::move(user);
    password_ = std::move(password);
    auth_ = auth;
}

void WebDavServer::setReadOnly(bool readOnly) {
    std::lock_guard lock(mutex_);
    readOnly_ = readOnly;
}

// Method names are matched exactly as the request spells them. A second call for the same method
// replaces its status.
void WebDavServer::refuse(const std::string& method, unsigned status) {
    std::lock_guard lock(mutex_);
    if (status == 0) {
        refused_.erase(method);
    } else {
        refused_[method] = status;
    }
}

// The caller must hold mutex_. The scheme in the header has to be one that auth_ offers: a Basic
// header is turned down while only Digest is on, even with the right password.
bool WebDavServer::authorised(const Request& request) const {
    if (auth_ == Auth::none) {
        return true;
    }
    const auto header = request.header("authorization");
    if (!header) {
        return false;
    }
    const bool basicOffered = auth_ == Auth::basic || auth_ == Auth::basicAndDigest;
    const bool digestOffered = auth_ == Auth::digest || auth_ == Auth::basicAndDigest;
    if (basicOffered && startsWithNoCase(*header, "basic ")) {
        // Comparing the whole "user:password" text avoids splitting it, so a colon within the
        // password does no harm.
        return base64Decode(std::string_view(*header).substr(6)) == user_ + ":" + password_;
    }
    if (digestOffered && startsWithNoCase(*header, "digest ")) {
        auto params = parseParams(std::string_view(*header).substr(7));
        // Looking up an absent parameter yields an empty string, so a header lacking one of these
        // normally fails the comparison. The uri must match the request target, which binds the
        // response to this request.
        if (params["username"] != user_ || params["realm"] != kRealm || params["nonce"] != nonce_ ||
            params["uri"] != request.target) {
            return false;
        }
        const std::string ha1 = md5Hex(user_ + ":" + kRealm + ":" + password_);
        const std::string ha2 = md5Hex(request.method + ":" + params["uri"]);
        std::string expected;
        // With qop the hash also covers the client's counter and its own nonce; without it the
        // older, shorter form applies. Both sides must join the same parts in the same order, or
        // the hashes differ.
        if (params.count("qop")) {
            expected = md5Hex(ha1 + ":" + nonce_ + ":" + params["nc"] + ":" + params["cnonce"] + ":" +
                              params["qop"] + ":" + ha2);
        } else {
            expected = md5Hex(ha1 + ":" + nonce_ + ":" + ha2);
        }
        return params["response"] == expected;
    }
    return false;
}

Reply WebDavServer::challenge() const {
    Reply reply = Reply::text(401, "authentication required");
    const std::string digest =
        std::string("Digest realm=\"") + kRealm + "\", nonce=\"" + nonce_ + "\", qop=\"auth\", algorithm=MD5";
    const std::string basic = std::string("Basic realm=\"") + kRealm + "\"";
    if (auth_ == Auth::basic || auth_ == Auth::basicAndDigest) {
        reply.withHeader("WWW-Authenticate", basic);
    }
    if (auth_ == Auth::digest || auth_ == Auth::basicAndDigest) {
        reply.withHeader("WWW-Authenticate", digest);
    }
    return reply;
}

// The lock is held until the reply is built, so file operations of two requests do not interleave.
// Refusals come before the path checks, so a refused method gets its status even for a malformed
// path.
Reply WebDavServer::handle(const Request& request) {
    std::lock_guard lock(mutex_);
    if (!authorised(request)) {
        return challenge();
    }
    if (const auto it = refused_.find(request.method); it != refused_.end()) {
        return Reply::text(it->second, "refused");
    }
    const auto decoded = percentDecode(request.path);
    if (!decoded || decoded->empty() || decoded->front() != '/' || decoded->find('\\') != std::string::npos ||
        decoded->find('\0') != std::string::npos) {
        return Reply::text(400, "bad path");
    }
    std::string relative = decoded->substr(1);
    // Checks the decoded path step by step, so "%2e%2e" counts as "..". For "a/../b" the steps are
    // "a", ".." and "b", and the second one is rejected; a name such as "a..b" passes, because a
    // step must match as a whole.
    for (std::size_t at = 0; at <= relative.size();) {
        const std::size_t end = std::min(relative.find('/', at), relative.size());
        if (relative.compare(at, end - at, "..") == 0 && end - at == 2) {
            return Reply::text(400, "bad path");
        }
        at = end + 1;
    }
    // Without this, "/a/" would have "a" itself as its parent path, and the parent checks of MKCOL
    // and PUT would look at the wrong folder.
    while (!relative.empty() && relative.back() == '/') {
        relative.pop_back();
    }
    const fs::path target = relative.empty() ? root_ : root_ / relative;
    std::error_code ec;
    const bool exists = fs::exists(target, ec);
    const bool writes = request.method == "PUT" || request.method == "MKCOL" || request.method == "DELETE";
    if (writes && readOnly_) {
        return Reply::text(403, "read-only");
    }

    if (request.method == "OPTIONS") {
        Reply reply = Reply::text(200, "");
        reply.withHeader("DAV", "1, 2").withHeader("Allow", "OPTIONS, PROPFIND, MKCOL, PUT, GET, DELETE");
        return reply;
    }
    if (request.method == "PROPFIND") {
        if (!exists) {
            return Reply::text(404, "not found");
        }
        // Anything but "0" lists one level, including "infinity" and a missing header.
        const std::string depth = request.header("depth").value_or("1");
        std::string href = *decoded;
        std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">";
        body += propResponse(href, target);
        if (depth != "0" && fs::is_directory(target, ec)) {
            // A folder asked for as "/docs" still needs the slash before its children's names: a
            // subfolder x is reported as "/docs/x/".
            if (href.back() != '/') href += '/';
            for (const auto& entry : fs::directory_iterator(target, ec)) {
                std::string child = href + entry.path().filename().string();
                if (entry.is_directory(ec)) child += '/';
                body += propResponse(child, entry.path());
            }
        }
        body += "</D:multistatus>";
        return Reply::text(207, body, "application/xml; charset=utf-8");
    }
    if (request.method == "MKCOL") {
        if (exists) {
            return Reply::text(405, "exists");
        }
        // MKCOL creates one level only; a missing parent is a 409, not a reason to create the
        // whole chain.
        if (!fs::is_directory(target.parent_path(), ec)) {
            return Reply::text(409, "no parent");
        }
        fs::create_directory(target, ec);
        return ec ? Reply::text(500, ec.message()) : Reply::text(201, "");
    }
    if (request.method == "PUT") {
        if (fs::is_directory(target, ec) || relative.empty()) {
            return Reply::text(405, "is a collection");
        }
        if (!fs::is_directory(target.parent_path(), ec)) {
            return Reply::text(409, "no parent");
        }
        // The body goes to a neighbouring file first, so a write that fails halfway leaves the
        // previous content of the target in place.
        const fs::path partial = target.string() + ".partial";
        {
            // The enclosing block closes the stream, flushing its buffer, before the rename below.
            std::ofstream out(partial, std::ios::binary | std::ios::trunc);
            out.write(request.body.data(), static_cast<std::streamsize>(request.body.size()));
            if (!out) {
                return Reply::text(500, "write failed");
            }
        }
        fs::rename(partial, target, ec);
        // Uses the state from before the write: 204 for a replaced file, 201 for a new one.
        return Reply::text(exists ? 204 : 201, "");
    }
    if (request.method == "GET" || request.method == "HEAD") {
        if (!exists) {
            return Reply::text(404, "not found");
        }
        if (fs::is_directory(target, ec)) {
            return Reply::text(405, "is a collection");
        }
        std::ifstream in(target, std::ios::binary);
        std::ostringstream content;
        // The whole file is read into memory. An empty file sets the fail bit of content, but its
        // text is still empty and the reply is a normal 200.
        content << in.rdbuf();
        return Reply::text(200, content.str(), "application/octet-stream");
    }
    if (request.method == "DELETE") {
        // A DELETE of "/" is answered like a missing path, so that request does not remove the
        // served folder. Other folders go with all they contain.
        if (!exists || relative.empty()) {
            return Reply::text(404, "not found");
        }
        fs::remove_all(target, ec);
        return ec ? Reply::text(500, ec.message()) : Reply::text(204, "");
    }
    return Reply::text(405, "method not allowed");
}

}  // namespace net_standin
