// BriselNetStandin as discovery meets it: the announce line, the bootstrap
// lists, the public-info probe, the DNS TXT resolvers at byte level, and the
// control route that switches their faults (present only with its flag).

#include "net_standin/reply_cipher.h"
#include "tests/net_standin/standin_harness.h"
#include "tests/support/free_port.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace brisel::test;
using namespace std::chrono_literals;

std::string base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        // Padding ends the input: whatever follows is ignored, and the two or four bits still
        // waiting are filler and are dropped.
        if (c == '=') break;
        const auto value = alphabet.find(c);
        // Line breaks and spaces are refused too, so text that was wrapped or joined with
        // separators fails here instead of decoding to something close.
        if (value == std::string::npos) throw std::runtime_error("not base64");
        // Old bits are never cleared; they shift out at the top of the unsigned value, and the
        // mask below hides the rest. For "SGk=", S (18) and G (6) give 1158 with 12 bits, and 1158
        // >> 4 is 72, 'H'. Four bits stay for k (36), which completes 105, 'i'.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    return out;
}

// One answer record, cut out but not interpreted. The owner keeps its length bytes and final zero,
// or its two-byte pointer, so a test can tell a compressed name from one written out in full.
struct Record {
    std::string owner;  // the owner name's bytes as written
    unsigned type = 0;
    unsigned klass = 0;
    std::uint32_t ttl = 0;
    std::string rdata;
};

// The parts of a DNS message the tests look at. The question holds the name together with its type
// and class, still in wire form.
struct DnsReply {
    unsigned id = 0;
    unsigned flags = 0;  // bytes 2 and 3
    unsigned qdcount = 0;
    std::string question;
    std::vector<Record> answers;
    // The response code is the low four bits of the flags: 0x8583 gives 3, a name error.
    unsigned rcode() const { return flags & 0x0f; }
    // The truncation bit is 0x02 of byte 2, hence 0x0200 once bytes 2 and 3 are read as one
    // number.
    bool truncated() const { return (flags & 0x0200) != 0; }
};

// Returns the offset just past a name. A pointer takes two bytes and always ends the name, so it
// is stepped over and not followed. For the labels 3 "abc" 0 at offset 12, the walk goes to 16,
// finds the zero there and returns 17.
std::size_t nameEnd(const std::string& bytes, std::size_t at) {
    for (;;) {
        const unsigned length = byteAt(bytes, at);
        if (length == 0) return at + 1;
        if (length >= 0xc0) return at + 2;
        at += 1 + length;
    }
}

// Walks the message from front to back with one offset, since each field's place depends on the
// lengths before it. The checks are EXPECTs because the function returns a value, which ASSERT
// does not allow; a failed one is recorded and parsing goes on.
DnsReply parseReply(const std::string& bytes) {
    DnsReply reply;
    reply.id = u16At(bytes, 0);
    reply.flags = u16At(bytes, 2);
    reply.qdcount = u16At(bytes, 4);
    const unsigned ancount = u16At(bytes, 6);
    // The authority and additional sections must be empty. The walk below reads only questions and
    // answers, so records there would also upset the final length check.
    EXPECT_EQ(u16At(bytes, 8), 0u);
    EXPECT_EQ(u16At(bytes, 10), 0u);
    std::size_t at = 12;
    for (unsigned q = 0; q < reply.qdcount; ++q) {
        // Four more bytes follow the name: two for the type and two for the class.
        const std::size_t end = nameEnd(bytes, at) + 4;
        reply.question += bytes.substr(at, end - at);
        at = end;
    }
    for (unsigned a = 0; a < ancount; ++a) {
        Record record;
        const std::size_t end = nameEnd(bytes, at);
        record.owner = bytes.substr(at, end - at);
        at = end;
        record.type = u16At(bytes, at);
        record.klass = u16At(bytes, at + 2);
        // The 32-bit lifetime is put together from two 16-bit halves: 0x0000 and 0x012c give 300
        // seconds.
        record.ttl = (u16At(bytes, at + 4) << 16) | u16At(bytes, at + 6);
        const unsigned length = u16At(bytes, at + 8);
        record.rdata = bytes.substr(at + 10, length);
        // substr shortens a range that runs past the end instead of failing, so this comparison is
        // what notices a length larger than the bytes present.
        EXPECT_EQ(record.rdata.size(), length);
        at += 10 + length;
        reply.answers.push_back(record);
    }
    EXPECT_EQ(at, bytes.size()) << "bytes after the answers";
    return reply;
}

// The character-strings of TXT RDATA.
std::vector<std::string> txtStrings(const std::string& rdata) {
    // Each string is one length byte followed by that many bytes, so it holds at most 255. Longer
    // text has to be spread over several strings, and one record may carry many.
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < rdata.size()) {
        const unsigned length = byteAt(rdata, at);
        EXPECT_LE(at + 1 + length, rdata.size());
        out.push_back(rdata.substr(at + 1, length));
        at += 1 + length;
    }
    return out;
}

// Joins the strings of the TXT records (type 16) in the order received, with nothing between them.
// Other types are passed over, so the aliases ahead of the text in a CNAME reply do no harm.
// Decoding has to wait for the joined text, as a string may end anywhere in the base64.
std::string joinedTxt(const DnsReply& reply) {
    std::string out;
    for (const auto& record : reply.answers) {
        if (record.type != 16) continue;
        for (const auto& segment : txtStrings(record.rdata)) out += segment;
    }
    return out;
}

// Gives a name in uncompressed wire form by cutting it out of a query, just after the 12-byte
// header. The encoding is two bytes longer than the text: every dot turns into a length byte, and
// a first length and a closing zero are added. "a.bc" has 4 characters and becomes 1 a 2 b c 0, 6
// bytes. A trailing dot would break this sum.
std::string labels(const std::string& name) { return dnsQuery(0, name).substr(12, name.size() + 2); }

// The backend comes before the mirror, and JSON arrays compare in order, so a reply with the two
// swapped does not match.
Json expectedDocument(const StandinProcess& standin) {
    return Json{{"base_url", {standin.backend(), standin.announce.at("mirror")}}};
}

TEST(StandinProgram, AnnouncesEveryAddressOnOneLine) {
    StandinProcess standin;
    const Json& a = standin.announce;
    EXPECT_EQ(a.at("program"), "BriselNetStandin");
    EXPECT_EQ(a.at("bootstrapLists").size(), 7u);
    for (const auto& list : a.at("bootstrapLists")) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(list.get<std::string>().rfind("http://127.0.0.1:", 0), 0u);
        EXPECT_TRUE(list.get<std::string>().ends_with("/urls.json"));
    }
    EXPECT_EQ(a.at("dns").at("resolvers").size(), 4u);
    std::set<std::string> shapes;
    // The set folds repeated shapes together: seven services are announced, but they use only four
    // forms of reply.
    for (const auto& service : a.at("ipLookup")) shapes.insert(service.at("shape").get<std::string>());
    EXPECT_EQ(a.at("ipLookup").size(), 7u);
    EXPECT_EQ(shapes, (std::set<std::string>{"countryCode", "cc", "query", "country"}));
    for (const char* key : {"backend", "mirror", "outside", "releaseFeed", "releasePage"}) {
        EXPECT_EQ(a.at(key).get<std::string>().rfind("http://127.0.0.1:", 0), 0u) << key;
    }
    EXPECT_EQ(a.at("webdav").at("url").get<std::string>().rfind("http://127.0.0.1:", 0), 0u);
    // The control route is served by the backend itself, so control requests count among the
    // backend's connections.
    EXPECT_EQ(a.at("control"), standin.backend() + "/_standin/control");
}

// All the lists must give the same document, and every base address in it must answer the probe.
// The type checks matter because the fault tests later replace some of these fields with values of
// another type.
TEST(StandinProgram, BootstrapListsAndProbesServeTheDocumentAndThePublicInfo) {
    StandinProcess standin;
    for (const auto& list : standin.announce.at("bootstrapLists")) {
        const HttpResult result = httpGet(list);
        ASSERT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.status, 200u);
        EXPECT_EQ(result.json(), expectedDocument(standin));
    }
    const Json document = expectedDocument(standin);
    for (const auto& base : document.at("base_url")) {
        const HttpResult probe = httpGet(base.get<std::string>() + "/api/v2/public");
        ASSERT_EQ(probe.status, 200u);
        const Json info = probe.json();
        EXPECT_TRUE(info.at("email_verify").is_boolean());
        EXPECT_TRUE(info.at("announce").is_string());
        EXPECT_TRUE(info.at("release").at("version").is_number_integer());
        EXPECT_TRUE(info.at("hide_shop").is_array());
    }
}

TEST(StandinProgram, ControlRouteExistsOnlyWithItsFlag) {
    {
        // An explicitly empty argument list leaves out the control flag, which the default
        // constructor passes. A test that gives its own arguments and wants the control route has
        // to add the flag itself.
        StandinProcess plain(QStringList{});
        EXPECT_FALSE(plain.announce.contains("control"));
        EXPECT_EQ(httpPostJson(plain.backend() + "/_standin/control", Json{{"lists", "dead"}}).status, 404u);
        EXPECT_EQ(httpGet(plain.backend() + "/_standin/control").status, 404u);
        // Nothing was switched: the lists still answer.
        EXPECT_EQ(httpGet(plain.announce.at("bootstrapLists")[0]).status, 200u);
    }
    StandinProcess standin;
    // An unknown fault name, an unknown key, an array of one entry for seven lists, a good setting
    // next to a bad one, and a body that is no object: each must be refused with a reason.
    for (const Json& bad : {Json{{"lists", "sideways"}}, Json{{"nonsense", true}}, Json{{"lists", {"ok"}}},
                            Json{{"dns", "ok"}, {"probe", 3}}, Json::array()}) {
        const HttpResult refused = httpPostJson(standin.control(), bad);
        EXPECT_EQ(refused.status, 400u) << bad.dump();
        EXPECT_TRUE(refused.json().at("error").is_string());
    }
    // The state is read back after all the refusals, to show that none of them left a fault
    // switched on.
    const Json state = httpGet(standin.control()).json();
    EXPECT_EQ(state.at("lists")[0], "ok");
    EXPECT_EQ(state.at("dns")[0], "ok");
    EXPECT_EQ(state.at("probe")[0], "ok");
}

// Every HTTP server takes its bounds from the command line, and the control
// state counts each server's connections.
TEST(StandinProgram, BoundsItsConnectionsAsItsOptionsSay) {
    // The caller owns the returned socket and must keep it for as long as the connection should
    // stay open, because destroying a QTcpSocket closes it.
    const auto connectTo = [](std::uint16_t port) {
        auto peer = std::make_unique<QTcpSocket>();
        peer->connectToHost(QHostAddress::LocalHost, port);
        // Reported as it happens: a peer the server closes at once may be
        // gone again before the event loop would show it connected.
        EXPECT_TRUE(peer->waitForConnected(5000));
        return peer;
    };
    const auto portOf = [](const Json& url) {
        return static_cast<std::uint16_t>(QUrl(QString::fromStdString(url.get<std::string>())).port());
    };
    {
        // Room for two: a third peer is closed as it comes, the two that send
        // nothing are held.
        StandinProcess standin({"--test-control", "--connection-limit", "2"});
        const std::uint16_t lists = portOf(standin.announce.at("bootstrapLists")[0]);
        auto first = connectTo(lists);
        auto second = connectTo(lists);
        auto third = connectTo(lists);
        EXPECT_TRUE(waitFor([&] { return third->state() == QAbstractSocket::UnconnectedState; }));
        const Json state = httpGet(standin.control()).json();
        // The third peer is missing from both numbers: one turned away at the limit does not count
        // as accepted.
        EXPECT_EQ(state.at("connections").at("lists"), (Json{{"accepted", 2}, {"open", 2}}));
        // The limit holds for each server by itself. The list server is full at this point, yet
        // the backend still takes the control request.
        EXPECT_EQ(state.at("connections").at("backend").at("open"), 1);  // this very request
        EXPECT_EQ(first->state(), QAbstractSocket::ConnectedState);
        EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
    }
    // A peer that sends no whole request is closed after the time limit
    // (the default would hold it for half a minute).
    StandinProcess standin({"--test-control", "--request-time-limit-ms", "200"});
    for (const Json& url :
         {standin.announce.at("bootstrapLists")[0], standin.announce.at("webdav").at("url")}) {
        SCOPED_TRACE(url.dump());
        auto silent = connectTo(portOf(url));
        auto unfinished = connectTo(portOf(url));
        // The blank line that would end the headers is left out, so the server has the start of a
        // request but never a whole one. The limit must cover this peer as well as the silent one.
        unfinished->write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        EXPECT_TRUE(waitFor([&] { return silent->state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_TRUE(waitFor([&] { return unfinished->state() == QAbstractSocket::UnconnectedState; }));
    }
    // The server lets go of a connection just after its peer sees it close.
    Json connections;
    // Each try stores its snapshot outside the lambda, so a failure prints the last counts seen.
    // The polling itself goes to the backend and leaves the two counters under test alone.
    EXPECT_TRUE(waitFor([&] {
        connections = httpGet(standin.control()).json().at("connections");
        return connections.at("lists").at("open") == 0 && connections.at("webdav").at("open") == 0;
    })) << connections.dump();
    // Accepted is a running total that does not fall when peers leave: one silent and one
    // unfinished peer make 2. It has to be checked before the request below, which would raise the
    // list server's count to 3.
    EXPECT_EQ(connections.at("lists").at("accepted"), 2);
    EXPECT_EQ(connections.at("webdav").at("accepted"), 2);
    EXPECT_EQ(httpGet(standin.announce.at("bootstrapLists")[0]).status, 200u);
}

// The problem is looked for as a part of the error output, so a case may give only the words that
// matter to it.
struct RefusedArgument {
    QStringList arguments;
    const char* problem;
};

// Zero, a negative number, a number with a unit, one too large for 32 bits and a missing one must
// all end the program with code 2 and a message, before it serves anything.
TEST(StandinProgram, RefusesBoundsThatAreNoPositiveNumber) {
    const RefusedArgument cases[] = {
        {{"--connection-limit", "0"}, "--connection-limit 0: not a positive number"},
        {{"--connection-limit", "-3"}, "--connection-limit -3: not a positive number"},
        {{"--request-time-limit-ms", "20s"}, "--request-time-limit-ms 20s: not a positive number"},
        {{"--request-time-limit-ms", "99999999999"}, "not a positive number"},
        {{"--connection-limit"}, "--connection-limit needs a number"},
    };
    for (const RefusedArgument& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess process;
        process.start(QString::fromUtf8(brisel::test::netStandinProgram()), c.arguments);
        ASSERT_TRUE(waitForExit(process));
        const QByteArray error = process.readAllStandardError();
        // Checked apart from the exit code, so that a sanitizer report fails the case even when
        // the code happens to be the expected one.
        EXPECT_FALSE(sanitizerReportIn(error)) << error.toStdString();
        EXPECT_EQ(process.exitCode(), 2) << error.toStdString();
        EXPECT_TRUE(error.contains(c.problem)) << error.toStdString();
    }
}

TEST(StandinProgram, BootstrapListFaults) {
    StandinProcess standin;
    const std::string backend = standin.backend();
    // An array sets one fault for each list by position, so entry i is what list(i) meets below. A
    // single string, as used further down, sets them all.
    control(standin,
            {{"lists", {"mixed-schemes", "empty", "text", "insecure", "status-500", "not-json", "dead"}}});
    const auto& lists = standin.announce.at("bootstrapLists");
    auto list = [&](std::size_t i) { return httpGet(lists.at(i).get<std::string>()); };

    EXPECT_EQ(list(0).json(), (Json{{"base_url", {"ftp://127.0.0.1:21/brisel", backend}}}));
    EXPECT_EQ(list(1).json(), (Json{{"base_url", Json::array()}}));
    // Here base_url is a bare string where the normal document has an array.
    EXPECT_EQ(list(2).json(), (Json{{"base_url", backend}}));
    const Json insecure = list(3).json();
    EXPECT_EQ(insecure.at("base_url")[0].get<std::string>().rfind("http://", 0), 0u);
    EXPECT_EQ(insecure.at("base_url")[0].get<std::string>().find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(list(4).status, 500u);
    const HttpResult notJson = list(5);
    // The status is a success and only the body is wrong, so a client that looks at the status
    // alone would take it. Json::accept reports bad syntax without throwing.
    EXPECT_EQ(notJson.status, 200u);
    EXPECT_FALSE(Json::accept(notJson.body));
    // Unlike the 500 above, which is a complete HTTP reply, a dead list gives no reply at all, so
    // the exchange itself fails.
    const HttpResult dead = list(6);
    EXPECT_FALSE(dead.ok);

    control(standin, {{"lists", "silent"}});
    const HttpResult silent = httpExchange("GET", lists.at(0).get<std::string>(), {}, {}, 300ms);
    EXPECT_FALSE(silent.ok);
    // The text tells a wait that ran out from a connection that was closed, which is what
    // separates "silent" from "dead".
    EXPECT_EQ(silent.error, "The socket was closed due to a timeout");

    control(standin, {{"lists", "slow"}, {"listDelayMs", 250}});
    const auto started = std::chrono::steady_clock::now();
    const HttpResult slow = list(0);
    // Only the lower bound is checked, since a busy machine may add any amount of time. The clock
    // starts after the control request, so that request cannot make up the delay.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
    EXPECT_EQ(slow.json(), expectedDocument(standin));

    control(standin, {{"reset", true}});
    EXPECT_EQ(list(6).json(), expectedDocument(standin));
}

TEST(StandinProgram, ProbeFaultsOfTheBackendAndTheMirror) {
    StandinProcess standin;
    const std::string backend = standin.backend();
    const std::string mirror = standin.announce.at("mirror");
    const std::string path = "/api/v2/public";

    // The first entry is for the backend and the second for the mirror.
    control(standin, {{"probe", {"status-204", "redirect"}}});
    EXPECT_EQ(httpGet(backend + path).status, 204u);
    const HttpResult moved = httpGet(mirror + path);
    ASSERT_EQ(moved.status, 302u);
    // The location is a path without a host, so the mirror's address is put in front. The redirect
    // is followed by hand, which lets the test see the 302 and its target separately.
    const HttpResult target = httpGet(mirror + moved.header("location"));
    EXPECT_EQ(target.status, 200u);
    EXPECT_TRUE(target.json().at("email_verify").is_boolean());

    control(standin, {{"probe", {"bad-email-verify", "not-json"}}});
    EXPECT_TRUE(httpGet(backend + path).json().at("email_verify").is_string());
    EXPECT_FALSE(Json::accept(httpGet(mirror + path).body));

    control(standin, {{"probe", {"dead", "ok"}}});
    // Only the probe is dead. The control route on the same server must go on working, or the next
    // control request could not get through.
    EXPECT_FALSE(httpGet(backend + path).ok);
    EXPECT_EQ(httpGet(mirror + path).status, 200u);

    control(standin, {{"probe", "slow"}, {"probeDelayMs", 200}});
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(httpGet(backend + path).status, 200u);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
}

// The newest release the public information names: the fixture's, another
// build number on request (on every form of the reply), the fixture's again
// with null.
TEST(StandinProgram, TheReleaseVersionOfThePublicInfo) {
    StandinProcess standin;
    const std::string backend = standin.backend() + "/api/v2/public";
    const std::string mirror = std::string(standin.announce.at("mirror")) + "/api/v2/public";
    // Read before anything is switched, because the last check compares against this value to show
    // that the fixture's number came back.
    const Json fixture = httpGet(backend).json().at("release").at("version");
    ASSERT_TRUE(fixture.is_number_integer());

    control(standin, {{"releaseVersion", 2026111402}, {"probe", {"ok", "redirect"}}});
    EXPECT_EQ(httpGet(backend).json().at("release").at("version"), 2026111402);
    // The new number must also be found behind the redirect, and not just in the direct reply.
    const HttpResult moved = httpGet(mirror);
    ASSERT_EQ(moved.status, 302u);
    EXPECT_EQ(httpGet(std::string(standin.announce.at("mirror")) + moved.header("location"))
                  .json()
                  .at("release")
                  .at("version"),
              2026111402);
    EXPECT_EQ(httpGet(standin.control()).json().at("releaseVersion"), 2026111402);

    // A negative number, digits in a string and a fraction are all refused: the version has to be
    // a whole number that is not below zero.
    for (const Json& bad : {Json(-1), Json("120"), Json(1.5)}) {
        EXPECT_EQ(httpPostJson(standin.control(), Json{{"releaseVersion", bad}}).status, 400u) << bad.dump();
    }
    control(standin, {{"releaseVersion", nullptr}});
    EXPECT_EQ(httpGet(backend).json().at("release").at("version"), fixture);
}

// The reply is first compared byte by byte, without parseReply, so a mistake in the parser cannot
// hide one in the server. The parser is used only afterwards, to get at the document.
TEST(StandinDns, AnswersTheOwnerNamesTxtRecordOverUdpAndTcpAtByteLevel) {
    StandinProcess standin;
    const std::string name = standin.dnsName();
    const std::string query = dnsQuery(0x4b21, name);

    const auto datagrams = udpExchange(standin.resolverPort(0), query);
    ASSERT_EQ(datagrams.size(), 1u);
    const std::string& bytes = datagrams[0].bytes;
    EXPECT_EQ(datagrams[0].fromPort, standin.resolverPort(0));
    EXPECT_EQ(bytes.substr(0, 2), "\x4b\x21");
    EXPECT_EQ(byteAt(bytes, 2), 0x85u);  // QR, AA, RD
    EXPECT_EQ(byteAt(bytes, 3), 0x80u);  // RA, RCODE 0
    // The length is given because the literal contains zero bytes; without it the string would end
    // at the first one and be empty. The four counts say one question, one answer and nothing
    // else.
    EXPECT_EQ(bytes.substr(4, 8), std::string("\x00\x01\x00\x01\x00\x00\x00\x00", 8));
    EXPECT_EQ(bytes.substr(12, query.size() - 12), query.substr(12));  // the question, echoed
    // The reply repeats the header's size and the whole question, so its answer begins exactly
    // where the query ended.
    const std::size_t answer = query.size();
    // The two top bits mark a pointer and the rest is the offset: 0xc00c points to 12, where the
    // question's name starts.
    EXPECT_EQ(bytes.substr(answer, 2), "\xc0\x0c");                                              // a pointer
    EXPECT_EQ(bytes.substr(answer + 2, 8), std::string("\x00\x10\x00\x01\x00\x00\x01\x2c", 8));  // TXT IN 300
    // The length follows 2 bytes of name, 2 of type, 2 of class and 4 of lifetime, which puts it
    // at 10 and the data at 12.
    const unsigned rdlength = u16At(bytes, answer + 10);
    EXPECT_EQ(answer + 12 + rdlength, bytes.size());
    const DnsReply reply = parseReply(bytes);
    EXPECT_EQ(Json::parse(base64Decode(joinedTxt(reply))), expectedDocument(standin));

    const auto overTcp = tcpExchange(standin.resolverPort(0), query);
    ASSERT_TRUE(overTcp);
    // DNS over TCP puts a two-byte length before the message. tcpExchange hands back the message
    // without it, so both transports can be compared directly.
    EXPECT_EQ(*overTcp, bytes);

    // Names are matched in any case; another name is a name error.
    const auto upper = udpExchange(standin.resolverPort(1), dnsQuery(7, "_BOOTSTRAP.Brisel-Standin.TEST"));
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(parseReply(upper[0].bytes).answers.size(), 1u);
    const auto other = udpExchange(standin.resolverPort(1), dnsQuery(8, "elsewhere.brisel-standin.test"));
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(parseReply(other[0].bytes).rcode(), 3u);
    EXPECT_TRUE(parseReply(other[0].bytes).answers.empty());
}

TEST(StandinDns, FaultsOfEachResolver) {
    StandinProcess standin;
    const std::string name = standin.dnsName();
    const Json document = expectedDocument(standin);
    // One fault for each resolver, by position. The port index used in each check below has to
    // match this order.
    control(standin, {{"dns", {"truncate", "wrong-id", "name-error", "cname"}}});

    // Truncated over UDP, whole over TCP.
    const std::string query = dnsQuery(0x1234, name);
    auto truncated = udpExchange(standin.resolverPort(0), query);
    ASSERT_EQ(truncated.size(), 1u);
    const DnsReply cut = parseReply(truncated[0].bytes);
    EXPECT_TRUE(cut.truncated());
    EXPECT_EQ(cut.id, 0x1234u);
    EXPECT_TRUE(cut.answers.empty());
    const auto whole = tcpExchange(standin.resolverPort(0), query);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(parseReply(*whole).truncated());
    EXPECT_EQ(Json::parse(base64Decode(joinedTxt(parseReply(*whole)))), document);

    const auto wrongId = udpExchange(standin.resolverPort(1), dnsQuery(0xffff, name));
    ASSERT_EQ(wrongId.size(), 1u);
    // Ids have 16 bits, so adding one to 0xffff wraps round to 0.
    EXPECT_EQ(parseReply(wrongId[0].bytes).id, 0u);  // the id after 0xffff
    EXPECT_EQ(parseReply(*tcpExchange(standin.resolverPort(1), dnsQuery(0x10, name))).id, 0x11u);

    const auto nameError = udpExchange(standin.resolverPort(2), query);
    ASSERT_EQ(nameError.size(), 1u);
    EXPECT_EQ(parseReply(nameError[0].bytes).rcode(), 3u);
    EXPECT_TRUE(parseReply(nameError[0].bytes).answers.empty());

    const auto cname = udpExchange(standin.resolverPort(3), query);
    ASSERT_EQ(cname.size(), 1u);
    const DnsReply chained = parseReply(cname[0].bytes);
    // Two aliases and two TXT records: the name leads to "alias." plus the name, that leads to
    // "txt.alias." plus the name, and the text belongs to the last one. Following only the first
    // alias would not reach it.
    ASSERT_EQ(chained.answers.size(), 4u);
    EXPECT_EQ(chained.answers[0].type, 5u);
    EXPECT_EQ(chained.answers[0].owner, "\xc0\x0c");
    EXPECT_EQ(chained.answers[0].rdata, labels("alias." + name));
    EXPECT_EQ(chained.answers[1].type, 5u);
    EXPECT_EQ(chained.answers[1].owner, labels("alias." + name));  // written out in labels
    EXPECT_EQ(chained.answers[1].rdata, labels("txt.alias." + name));
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_EQ(chained.answers[i].type, 16u);
        EXPECT_EQ(chained.answers[i].owner, labels("txt.alias." + name));
    }
    EXPECT_EQ(Json::parse(base64Decode(joinedTxt(chained))), document);

    // This replaces all four faults at once, so from here on the same ports behave differently.
    control(standin, {{"dns", {"split", "silent", "udp-silent", "foreign-sender"}}});
    const auto split = udpExchange(standin.resolverPort(0), query);
    ASSERT_EQ(split.size(), 1u);
    const DnsReply segments = parseReply(split[0].bytes);
    ASSERT_EQ(segments.answers.size(), 2u);
    std::size_t strings = 0;
    for (const auto& record : segments.answers) {
        for (const auto& segment : txtStrings(record.rdata)) {
            EXPECT_LE(segment.size(), 40u);
            ++strings;
        }
    }
    // More than two strings in two records means that at least one record holds several, so both
    // ways of splitting the text occur in this reply.
    EXPECT_GT(strings, 2u);
    EXPECT_EQ(Json::parse(base64Decode(joinedTxt(segments))), document);

    // Silence can only be shown by waiting, so the short limit is what these checks cost. Nothing
    // may come back over UDP or TCP.
    EXPECT_TRUE(udpExchange(standin.resolverPort(1), query, 1, 300ms).empty());
    EXPECT_FALSE(tcpExchange(standin.resolverPort(1), query, 300ms));

    EXPECT_TRUE(udpExchange(standin.resolverPort(2), query, 1, 300ms).empty());
    const auto overTcp = tcpExchange(standin.resolverPort(2), query);
    ASSERT_TRUE(overTcp);
    EXPECT_EQ(Json::parse(base64Decode(joinedTxt(parseReply(*overTcp)))), document);

    // A forged answer from another port first, then the resolver's own.
    const auto two = udpExchange(standin.resolverPort(3), query, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NE(two[0].fromPort, standin.resolverPort(3));
    // The forged answer carries the right id, so a client that checks only the id would accept it.
    // What gives it away is the port it was sent from.
    EXPECT_EQ(parseReply(two[0].bytes).id, 0x1234u);
    const Json forged = Json::parse(base64Decode(joinedTxt(parseReply(two[0].bytes))));
    EXPECT_NE(forged, document);
    EXPECT_EQ(two[1].fromPort, standin.resolverPort(3));
    EXPECT_EQ(Json::parse(base64Decode(joinedTxt(parseReply(two[1].bytes)))), document);

    const Json state = httpGet(standin.control()).json();
    EXPECT_EQ(state.at("dnsQueries")[3].at("forged"), 1);
    // Counted since the program started: this resolver was asked over TCP once in the whole test,
    // and its other queries came over UDP.
    EXPECT_EQ(state.at("dnsQueries")[2].at("tcp"), 1);
}

TEST(StandinProgram, UsesThePortsGivenOnTheCommandLine) {
    // Ports below the ephemeral range: one the kernel handed out could be
    // another test's connection by the time the stand-in binds it.
    const auto backendPort = brisel::test::freePort();
    // Two calls may return the same port, and the two servers cannot share one, so the draw is
    // repeated until they differ.
    auto listsPort = brisel::test::freePort();
    while (listsPort == backendPort) listsPort = brisel::test::freePort();
    StandinProcess standin({QStringLiteral("--port"), QStringLiteral("backend=%1").arg(backendPort),
                            QStringLiteral("--port"), QStringLiteral("lists=%1").arg(listsPort)});
    EXPECT_EQ(standin.backend(), "http://127.0.0.1:" + std::to_string(backendPort));
    EXPECT_EQ(standin.announce.at("bootstrapLists")[0],
              "http://127.0.0.1:" + std::to_string(listsPort) + "/l1/urls.json");
    EXPECT_EQ(httpGet(standin.backend() + "/api/v2/public").status, 200u);
}

TEST(StandinProgram, PublicAddressServicesReleaseFeedAndWebdav) {
    StandinProcess standin;
    // Maps each shape to the keys under which that service gives the address and the country. A
    // shape that is not listed here makes at() throw and fails the test.
    const std::map<std::string, std::pair<std::string, std::string>> keys = {
        {"countryCode", {"ip", "country_code"}},
        {"cc", {"ip", "cc"}},
        {"query", {"query", "countryCode"}},
        {"country", {"ip", "country"}}};
    for (const auto& service : standin.announce.at("ipLookup")) {
        const Json reply = httpGet(service.at("url")).json();
        const auto& [address, country] = keys.at(service.at("shape"));
        EXPECT_EQ(reply.at(address), "203.0.113.47") << service.dump();
        // The services differ in their key names but must agree on the answer. The address belongs
        // to a range reserved for documentation.
        EXPECT_EQ(reply.at(country), "JP") << service.dump();
    }
    const Json release = httpGet(standin.announce.at("releaseFeed")).json();
    EXPECT_TRUE(release.at("tag_name").is_string());
    EXPECT_TRUE(release.at("body").is_string());

    const Json& dav = standin.announce.at("webdav");
    // Basic authentication sends the user and the password joined by a colon, as base64.
    const std::string credentials =
        dav.at("user").get<std::string>() + ":" + dav.at("password").get<std::string>();
    const HttpResult listing =
        httpExchange("PROPFIND", dav.at("url").get<std::string>() + "/", {},
                     {{"Depth", "1"}, {"Authorization", "Basic " + net_standin::base64Encode(credentials)}});
    // 207 is the multi-status reply WebDAV uses for a listing. The same request without
    // credentials must get 401.
    EXPECT_EQ(listing.status, 207u);
    EXPECT_EQ(httpExchange("PROPFIND", dav.at("url").get<std::string>() + "/", {}, {{"Depth", "1"}}).status,
              401u);

    // One switch takes down the lookup services and the release feed together.
    control(standin, {{"outside", "dead"}});
    EXPECT_FALSE(httpGet(standin.announce.at("ipLookup")[0].at("url")).ok);
    EXPECT_FALSE(httpGet(standin.announce.at("releaseFeed")).ok);
}

TEST(StandinProgram, WritesTheClientsEndpointsFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("endpoints.json"));
    StandinProcess standin({QStringLiteral("--endpoints-file"), file});
    QFile written(file);
    // The file is opened without any waiting, so it has to be complete by the time the program has
    // announced itself.
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const Json endpoints = Json::parse(written.readAll().toStdString());
    EXPECT_EQ(endpoints.at("ipLookup"), standin.announce.at("ipLookup"));
    EXPECT_EQ(endpoints.at("releaseFeed"), standin.announce.at("releaseFeed"));
    EXPECT_EQ(endpoints.at("releasePage"), standin.announce.at("releasePage"));
    EXPECT_EQ(endpoints.at("accountBootstrapLists"), standin.announce.at("bootstrapLists"));
    EXPECT_EQ(endpoints.at("accountDnsName"), standin.dnsName());
    ASSERT_EQ(endpoints.at("accountDnsResolvers").size(), 4u);
    EXPECT_EQ(endpoints.at("accountDnsResolvers")[3], "127.0.0.1:" + std::to_string(standin.resolverPort(3)));
    // No file with this suffix may remain beside the finished one.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".partial")));
}

TEST(StandinProgram, RefusesABadCommandLine) {
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("--port"), QStringLiteral("nowhere=80")},
          QStringList{QStringLiteral("--bogus")},
          QStringList{QStringLiteral("--data"), QStringLiteral("/nonexistent/standin-data")}}) {
        QProcess process;
        process.start(QString::fromUtf8(brisel::test::netStandinProgram()), arguments);
        // Arguments the program cannot accept end with 2, while a well-formed option naming a
        // directory that does not exist ends with 1.
        expectCleanExit(process, arguments.first() == QLatin1String("--data") ? 1 : 2);
        // Standard output must stay empty, so that whoever reads the announce line from it never
        // takes a failed start for a running server.
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

}  // namespace
