// Starting and stopping the core through the real program: verification,
// replacement, sessions, termination and the core's output log.

#include "tests/helper/helper_harness.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <functional>

namespace brisel::helper {
namespace {

using namespace test;

// Two valid session IDs that are easy to tell apart in a failure message.
const std::string kFirst = "11111111111111111111111111111111";
const std::string kSecond = "22222222222222222222222222222222";
const std::string& kPipeHex = defaultPipeHex();

// Each test works on one running helper and its own core folder. The helpers below build the exact
// reply texts, since bodies are compared as strings.
class HelperCore : public ::testing::Test {
  protected:
    // A fatal assertion here keeps the test body from running, so the tests can use the helper
    // without checking it for null.
    void SetUp() override {
        helper = HelperProcess::start({testProgramDir() / "BriselHelperService", folder.path(), {}, {}});
        ASSERT_TRUE(helper);
    }

    // Starts a core for the session and returns its process id.
    pid_t startCore(const std::string& sessionId) {
        const HttpReply reply = helper->postJson("/start", startBody(sessionId, kPipeHex));
        EXPECT_EQ(reply.status, 200u) << reply.body;
        // Only the part up to the process id can be compared, because the id differs on each run.
        EXPECT_EQ(reply.body.rfind(R"({"sessionId":")" + sessionId + R"(","pid":)", 0), 0u) << reply.body;
        // A field that is not a number makes stoul throw, which fails the test instead of passing
        // on a false process id.
        const pid_t pid = static_cast<pid_t>(std::stoul(jsonField(reply.body, "pid")));
        EXPECT_GT(pid, 0);
        // The core has run its start-up once it leaves its marker.
        EXPECT_TRUE(eventually(
            [&] { return std::filesystem::exists(folder.path() / ("started-" + std::to_string(pid))); }));
        return pid;
    }

    HttpReply stopCore(const std::string& sessionId) {
        return helper->postJson("/stop", stopBody(sessionId));
    }

    std::string stopped(const std::string& sessionId) {
        return R"({"sessionId":")" + sessionId + R"(","stopped":true})";
    }
    std::string refused(const std::string& sessionId, const std::string& reason) {
        return R"({"sessionId":")" + sessionId + R"(","stopped":false,"reason":")" + reason + R"("})";
    }

    // Declared before the helper and so destroyed after it: the process object goes first, while
    // its folder still exists.
    CoreFolder folder;
    std::unique_ptr<HelperProcess> helper;
};

TEST_F(HelperCore, LaunchesTheVerifiedCoreWithTheAddressInItsFolder) {
    const pid_t pid = startCore(kFirst);
    EXPECT_TRUE(processAlive(pid));
    std::ifstream marker(folder.path() / ("started-" + std::to_string(pid)));
    // The marker holds the argument on its first line and the argument count on its second, so a
    // surplus argument would show.
    std::string argument, count;
    std::getline(marker, argument);
    std::getline(marker, count);
    EXPECT_EQ(argument, pipeAddress(kPipeHex));
    EXPECT_EQ(count, "1");
    // The link in /proc gives the resolved path, so the folder has to be resolved as well.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd"),
              std::filesystem::canonical(folder.path()));

    // A stop for another session is refused with 409 and leaves the core running. Asking twice
    // shows that the refusal changes nothing.
    EXPECT_EQ(stopCore(kSecond).body, refused(kSecond, "sessionMismatch"));
    EXPECT_EQ(stopCore(kSecond).status, 409u);
    EXPECT_TRUE(processAlive(pid));
    const HttpReply reply = stopCore(kFirst);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, stopped(kFirst));
    EXPECT_FALSE(processAlive(pid));
    // The session is forgotten after a successful stop, so repeating it reports notRunning.
    EXPECT_EQ(stopCore(kFirst).body, refused(kFirst, "notRunning"));
}

TEST_F(HelperCore, ASecondStartReplacesTheFirstCore) {
    const pid_t first = startCore(kFirst);
    const pid_t second = startCore(kSecond);
    // Checked without waiting: the old core must be gone by the time the second start is answered.
    // Its session goes with it, hence the 409 for stopping it.
    EXPECT_FALSE(processAlive(first));
    EXPECT_TRUE(processAlive(second));
    EXPECT_EQ(stopCore(kFirst).status, 409u);
    EXPECT_EQ(stopCore(kSecond).body, stopped(kSecond));
    EXPECT_FALSE(processAlive(second));
}

TEST_F(HelperCore, RefusesATamperedCore) {
    const pid_t first = startCore(kFirst);
    // The running file cannot be written; a changed copy takes its place.
    const auto changed = folder.path() / "changed";
    std::filesystem::copy_file(folder.core(), changed);
    {
        // The block closes the stream, so the added byte is written before the file is renamed
        // into place.
        std::ofstream out(changed, std::ios::app | std::ios::binary);
        out << '\0';
    }
    // Renaming replaces the name only; the running core keeps the old file.
    std::filesystem::rename(changed, folder.core());
    const HttpReply reply = helper->postJson("/start", startBody(kSecond, kPipeHex));
    EXPECT_EQ(reply.status, 409u);
    EXPECT_EQ(reply.body, R"({"code":"coreVerificationFailed","message":"Core executable SHA256 mismatch"})");
    // The refused start has still ended the previous core, and the next line shows that its
    // session is cleared too.
    EXPECT_FALSE(processAlive(first));
    EXPECT_EQ(stopCore(kFirst).body, refused(kFirst, "notRunning"));
}

TEST_F(HelperCore, RefusesACoreThatIsNotARegularFileOrTooLarge) {
    const pid_t first = startCore(kFirst);
    struct Case {
        std::string label;
        // Puts the unsuitable object at the core's path, which the loop has emptied just before.
        std::function<void()> place;
        std::string message;
        bool pingRefused;  // the ping only opens the file
    };
    const std::string notRegular = "Core executable is not a regular file";
    const Case cases[] = {
        // A FIFO would block whoever opens it for reading.
        {"fifo", [&] { ASSERT_EQ(::mkfifo(folder.core().c_str(), 0755), 0); }, notRegular, true},
        // A device never ends.
        {"device link", [&] { std::filesystem::create_symlink("/dev/zero", folder.core()); }, notRegular,
         true},
        {"folder", [&] { std::filesystem::create_directory(folder.core()); }, notRegular, true},
        // Sparse: refused by its size, without being read.
        {"too large",
         [&] {
             std::ofstream(folder.core()).close();
             // 256 << 20 is 268435456, the largest size allowed, so one byte more is the smallest
             // file that must be refused.
             std::filesystem::resize_file(folder.core(), (256ull << 20) + 1);
         },
         "Core executable is larger than 268435456 bytes", false},
    };
    const std::string self =
        std::filesystem::weakly_canonical(testProgramDir() / "BriselHelperService").string();
    for (const Case& c : cases) {
        // Handles whatever the previous case left there: a pipe, a folder or a link. For the link
        // it removes the link itself and not the device behind it.
        std::filesystem::remove_all(folder.core());
        c.place();
        HttpReply reply = helper->get("/ping?coreSha256=" + testCoreDigest());
        EXPECT_EQ(reply.status, c.pingRefused ? 409u : 200u) << c.label;
        EXPECT_EQ(reply.body, c.pingRefused ? c.message : self) << c.label;
        reply = helper->postJson("/start", startBody(kSecond, kPipeHex));
        EXPECT_EQ(reply.status, 409u) << c.label;
        EXPECT_EQ(reply.body, R"({"code":"coreVerificationFailed","message":")" + c.message + R"("})")
            << c.label;
    }
    EXPECT_FALSE(processAlive(first));
    EXPECT_TRUE(helper->children().empty());
}

TEST_F(HelperCore, ReportsAMissingOrUnlaunchableCore) {
    // The file stays readable but loses its execute permission, so it passes verification and
    // fails only at the launch. That is why the status is 500 here and 409 for the missing file
    // below.
    std::filesystem::permissions(folder.core(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    HttpReply reply = helper->postJson("/start", startBody(kFirst, kPipeHex));
    EXPECT_EQ(reply.status, 500u);
    // The raw string needs the delimiter j because its text contains a closing parenthesis
    // followed by a quote.
    EXPECT_EQ(reply.body, R"j({"code":"processLaunchFailed","message":"Permission denied (os error 13)"})j");
    EXPECT_EQ(helper->get("/logs").body, "Permission denied (os error 13)");
    // A failed launch must not leave a session behind.
    EXPECT_EQ(stopCore(kFirst).body, refused(kFirst, "notRunning"));

    std::filesystem::remove(folder.core());
    reply = helper->postJson("/start", startBody(kFirst, kPipeHex));
    EXPECT_EQ(reply.status, 409u);
    EXPECT_EQ(reply.body,
              R"j({"code":"coreVerificationFailed","message":"No such file or directory (os error 2)"})j");
}

TEST_F(HelperCore, ACoreThatIgnoresTerminationFailsTheStopOnce) {
    // Written before the start, so the mode is in place when the core comes up.
    folder.write("core_mode", "ignore-term\n");
    const pid_t pid = startCore(kFirst);
    HttpReply reply = stopCore(kFirst);
    EXPECT_EQ(reply.status, 500u);
    EXPECT_EQ(reply.body, R"({"code":"coreStopFailed","message":"Core did not exit after termination"})");
    EXPECT_EQ(helper->get("/logs").body,
              "Helper could not stop the managed Core: Core did not exit after termination");
    // The record is kept: another session is still refused, and the next
    // stop finds the core ended.
    EXPECT_EQ(stopCore(kSecond).status, 409u);
    reply = stopCore(kFirst);
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, stopped(kFirst));
    EXPECT_FALSE(processAlive(pid));
}

TEST_F(HelperCore, ACoreThatEndedByItselfStopsAtOnce) {
    folder.write("core_mode", "exit\n");
    const pid_t pid = startCore(kFirst);
    // Collected as soon as it ends: no zombie waits for the next request.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }));
    // The ended core still holds its session: a foreign stop is a mismatch, and the right one
    // reports stopped instead of notRunning.
    EXPECT_EQ(stopCore(kSecond).status, 409u);
    EXPECT_EQ(stopCore(kFirst).body, stopped(kFirst));
}

TEST_F(HelperCore, CollectsTheLastHundredLinesOfCoreOutput) {
    std::string output;
    for (int i = 0; i < 150; ++i) output += "line " + std::to_string(i) + "\n";
    folder.write("core_stderr.bin", output);
    startCore(kFirst);
    std::string expected;
    // Of the 150 lines, 0 to 49 are dropped and 50 to 149 remain, which makes 100. The newline
    // goes in front of each line but the first.
    for (int i = 50; i < 150; ++i) expected += (i > 50 ? "\n" : "") + ("line " + std::to_string(i));
    // The output reaches the log independently of the requests, so the test asks until the text is
    // complete.
    EXPECT_TRUE(eventually([&] { return helper->get("/logs").body == expected; }))
        << helper->get("/logs").body;
}

TEST_F(HelperCore, KeepsReadingPastBadBytesAndCutsOverlongLines) {
    // The carriage return is dropped, the bad byte becomes the replacement character, and 20000
    // characters are cut to 16384 with the rest discarded instead of starting a new line. The
    // final c has no newline and counts once the output ends, which is why the core is told to
    // exit.
    folder.write("core_stderr.bin", "a\r\nb\nbad\xFF\n" + std::string(20000, 'x') + "\nc");
    folder.write("core_mode", "exit\n");
    startCore(kFirst);
    const std::string expected = "a\nb\nbad\xEF\xBF\xBD\n" + std::string(16 * 1024, 'x') + "\nc";
    EXPECT_TRUE(eventually([&] { return helper->get("/logs").body == expected; }));
}

TEST_F(HelperCore, ShutdownAnswersTheRequestInFlightFirst) {
    folder.write("core_mode", "ignore-term\n");
    const pid_t pid = startCore(kFirst);
    // A stop that will take the whole termination wait.
    namespace net = boost::asio;
    // A raw socket lets the test send the request and go on to signal the helper before the reply
    // is there.
    net::io_context ioc;
    net::ip::tcp::socket socket(ioc);
    socket.connect({net::ip::make_address_v4("127.0.0.1"), helper->port()});
    const std::string body = stopBody(kFirst);
    net::write(socket,
               net::buffer("POST /stop HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(helper->port()) +
                           "\r\n" + kSecretHeaderName + ": " + helper->secret() +
                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body));
    // The core has been asked to end: the request is being handled.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(folder.path() / "term-received"); }));
    ::kill(helper->pid(), SIGTERM);

    std::string reply;
    boost::system::error_code ec;
    char buffer[4096];
    // Reads until the service closes the connection, so the whole reply is at hand for the checks.
    while (!ec) {
        const std::size_t n = socket.read_some(net::buffer(buffer), ec);
        reply.append(buffer, n);
    }
    EXPECT_EQ(reply.rfind("HTTP/1.1 500 Internal Server Error\r\n", 0), 0u) << reply;
    // The request did not ask for this; the service announces the close because it is shutting
    // down.
    EXPECT_NE(reply.find("Connection: close\r\n"), std::string::npos) << reply;
    EXPECT_NE(reply.find(R"j({"code":"coreStopFailed","message":"Core did not exit after termination"})j"),
              std::string::npos);
    // The late answer does not spoil the shutdown: the helper still ends with status 0, and the
    // stubborn core is gone afterwards.
    EXPECT_EQ(helper->stop(), 0);
    EXPECT_FALSE(processAlive(pid));
}

TEST_F(HelperCore, ShutdownEndsTheCore) {
    const pid_t pid = startCore(kFirst);
    // The exit status is known only after the helper has ended, so the core can be checked without
    // waiting.
    EXPECT_EQ(helper->stop(), 0);
    EXPECT_FALSE(processAlive(pid));
}

}  // namespace
}  // namespace brisel::helper
