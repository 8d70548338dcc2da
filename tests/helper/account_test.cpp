// Only the installing user drives the helper, and the core runs as that user
// with nothing but the network capabilities: a second, unprivileged user
// installs the helper here, and callers with and without its secret try it.

#include "helper/installation.h"
#include "tests/helper/helper_harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace brisel::helper {
namespace {

using namespace test;

const std::string kSession = "0123456789abcdef0123456789abcdef";
// Missing and wrong secrets are expected to give this same body, so a caller cannot tell the two
// apart.
const std::string kForbidden = R"({"code":"forbidden","message":"Helper secret missing or wrong"})";

// The user ids and capability sets from /proc/<pid>/status.
std::map<std::string, std::string> processStatus(pid_t pid) {
    // If the process is gone the file does not open and the map stays empty. The tests then read
    // empty strings through operator[] and fail on the comparison.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::map<std::string, std::string> fields;
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // Only leading blanks go. The tabs between several values stay, so "Uid" reads as four ids
        // with tabs between them. For a blank value the search gives npos and the whole text is
        // erased.
        value.erase(0, value.find_first_not_of(" \t"));
        fields[line.substr(0, colon)] = value;
    }
    return fields;
}

// An unprivileged account: nobody, or one made for the tests.
std::optional<passwd> unprivilegedUser() {
    // The first round looks for an existing account and creates one if there is none, and the
    // second round looks again. The result of useradd can be ignored because that second lookup
    // decides.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (const char* name : {"nobody", "brisel-helper-test"}) {
            // An account with user id 0 is passed over, since the tests need a user with fewer
            // rights than root. The struct is returned by value, but its strings still belong to
            // getpwnam, so callers should use only the ids.
            if (passwd* user = ::getpwnam(name); user && user->pw_uid != 0) return *user;
        }
        if (attempt == 0)
            (void)runProgram("/usr/sbin/useradd", {"--system", "--no-create-home", "brisel-helper-test"});
    }
    return std::nullopt;
}

class HelperAccount : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: the helper switches the core to another user";
        auto user = unprivilegedUser();
        ASSERT_TRUE(user) << "no unprivileged account";
        uid = user->pw_uid;
        gid = user->pw_gid;
        // The user's own program folder.
        for (const auto& path : {folder.path(), folder.core(), folder.path() / "manifest.json"})
            ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
        // A file only root may read.
        rootOnly = installation.path() / "root-only";
        // Created by root and then cut down to owner access, so the installing user cannot open
        // it. The temporary stream is closed at the end of this statement, before the mode
        // changes.
        std::ofstream(rootOnly) << "secret of root";
        std::filesystem::permissions(
            rootOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // Hands the core the path of the root-only file. The later wait for "probe: Permission
        // denied" in the logs depends on it.
        folder.write("core_probe", rootOnly.string() + "\n");
        secretFile = installation.path() / "secret";
        // The secret has to exist before the helper starts, because the helper is given this path
        // through its environment.
        ASSERT_TRUE(writeInstallationSecret(secretFile, uid));
        helper = HelperProcess::start({testProgramDir() / "BriselHelperService",
                                       folder.path(),
                                       {{"BRISEL_HELPER_SECRET_FILE", secretFile.string()}},
                                       {}});
        ASSERT_TRUE(helper);
        ASSERT_EQ(helper->secret().size(), 64u);
    }

    // withSecret sends the helper's real secret, while headers may carry another one under the
    // same name. Keeping them apart lets a test send none, a wrong one, or both at once.
    HttpReply post(const std::string& target, const std::string& body, HttpRequest::Headers headers,
                   bool withSecret) {
        headers.emplace_back("Content-Type", "application/json");
        return helper->request({"POST", target, body, std::move(headers), true, withSecret});
    }

    uid_t uid = 0;
    gid_t gid = 0;
    CoreFolder folder;
    TempDir installation;
    std::filesystem::path rootOnly;
    std::filesystem::path secretFile;
    // Declared last so that it is destroyed first, while the folders and the secret file still
    // exist.
    std::unique_ptr<HelperProcess> helper;
};

TEST_F(HelperAccount, TheSecretFileBelongsToTheInstallingUserAlone) {
    struct stat info {};
    ASSERT_EQ(::stat(secretFile.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, uid);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the file must
    // be readable by its owner and carry no other permission.
    EXPECT_EQ(info.st_mode & 07777, 0400u);
    Result<Installation> read = readInstallation(secretFile);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->account.uid, uid);
    EXPECT_EQ(read->account.gid, gid);
    EXPECT_EQ(read->secret, helper->secret());
    // A fresh installation draws a new secret.
    ASSERT_TRUE(writeInstallationSecret(secretFile, uid));
    // The file now has to differ from the secret the running helper was started with.
    EXPECT_NE(readInstallation(secretFile)->secret, helper->secret());
}

TEST_F(HelperAccount, OnlyTheSecretStartsAndTheCoreRunsAsTheUser) {
    const std::string body = startBody(kSession, defaultPipeHex());
    // Another user's pipe: this process (root) serves defaultPipeHex().
    const std::string userHex = randomPipeHex();
    // Served under the installing user's id. It must stay in scope until the accepted start
    // further down, which uses the same pipe.
    PipeListener userPipe(userHex, uid);
    const std::string userBody = startBody(kSession, userHex);
    // As long as a real secret, so it is refused for its content and not for its length.
    const std::string wrong(64, 'a');

    struct Case {
        std::string label;
        HttpRequest::Headers headers;
        bool withSecret;
        std::string body;
        unsigned status;
        std::string reply;
    };
    // The first four cases use the user's own pipe, which leaves the secret as the only ground for
    // refusal. The last two send the right secret, which leaves the pipe.
    const Case refused[] = {
        {"no secret", {}, false, userBody, 403, kForbidden},
        {"wrong secret", {{kSecretHeaderName, wrong}}, false, userBody, 403, kForbidden},
        {"secret in upper case",
         {{kSecretHeaderName,
           [&] {
               // The secret is compared as exact text, so the same letters in another case must
               // not pass.
               std::string upper = helper->secret();
               for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
               return upper;
           }()}},
         false,
         userBody,
         403,
         kForbidden},
        {"a wrong secret beside the right one",
         {{kSecretHeaderName, wrong}},
         true,
         userBody,
         403,
         kForbidden},
        {"a pipe served by another user",
         {},
         true,
         body,
         403,
         R"({"code":"forbidden","message":"Core pipe is not served by the installing user"})"},
        {"a pipe nobody serves",
         {},
         true,
         startBody(kSession, randomPipeHex()),
         403,
         R"({"code":"forbidden","message":"Core pipe is not served by the installing user"})"},
    };
    for (const Case& c : refused) {
        const HttpReply reply = post("/start", c.body, c.headers, c.withSecret);
        EXPECT_EQ(reply.status, c.status) << c.label;
        EXPECT_EQ(reply.body, c.reply) << c.label;
        EXPECT_EQ(reply.header("content-type"), "application/json") << c.label;
        // A refusal has to come before any core is launched, not after one was started and stopped
        // again.
        EXPECT_TRUE(helper->children().empty()) << c.label;
    }
    const std::string logs = helper->get("/logs").body;
    EXPECT_NE(logs.find("Helper refused /start: missing or wrong secret"), std::string::npos) << logs;
    // The log names the refusal but must never contain the secret itself.
    EXPECT_EQ(logs.find(helper->secret()), std::string::npos);

    // The right secret, the user's own pipe.
    const HttpReply started = post("/start", userBody, {}, true);
    ASSERT_EQ(started.status, 200u) << started.body;
    const pid_t pid = static_cast<pid_t>(std::stoul(jsonField(started.body, "pid")));
    // Waits for the marker file named after the pid, so that /proc is read once the core itself is
    // running and not while the helper is still setting the process up.
    ASSERT_TRUE(eventually(
        [&] { return std::filesystem::exists(folder.path() / ("started-" + std::to_string(pid))); }));
    auto status = processStatus(pid);
    const std::string id = std::to_string(uid);
    const std::string group = std::to_string(gid);
    // The four fields are the real, effective, saved and filesystem ids. A saved id left at root
    // would let the core switch back.
    EXPECT_EQ(status["Uid"], id + "\t" + id + "\t" + id + "\t" + id);
    EXPECT_EQ(status["Gid"], group + "\t" + group + "\t" + group + "\t" + group);
    // CAP_NET_BIND_SERVICE, CAP_NET_ADMIN and CAP_NET_RAW, nothing else.
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapBnd", "CapAmb"})
        EXPECT_EQ(status[set], "0000000000003400") << set;
    // With this flag set, running a setuid program gives the core no extra rights.
    EXPECT_EQ(status["NoNewPrivs"], "1");
    // It cannot read what the user cannot.
    EXPECT_TRUE(eventually([&] {
        // Polled, because the core's output may reach the log some time after its marker file
        // appears.
        return helper->get("/logs").body.find("probe: Permission denied") != std::string::npos;
    })) << helper->get("/logs").body;

    // Without the secret nothing stops it, and the logs stay closed.
    EXPECT_EQ(post("/stop", stopBody(kSession), {}, false).body, kForbidden);
    EXPECT_EQ(helper->request({"GET", "/logs", "", {}, true, false}).status, 403u);
    EXPECT_EQ(helper->request({"GET", "/logs", "", {{kSecretHeaderName, wrong}}, true, false}).body,
              kForbidden);
    // The refused /stop must have had no effect on the running core.
    EXPECT_TRUE(processAlive(pid));
    // The ping stays open to everybody.
    EXPECT_EQ(helper->request({"GET", "/ping?coreSha256=" + testCoreDigest(), "", {}, true, false}).status,
              200u);

    const HttpReply stopped = post("/stop", stopBody(kSession), {}, true);
    EXPECT_EQ(stopped.body, R"({"sessionId":")" + kSession + R"(","stopped":true})");
    // Checked without waiting, so /stop may answer only after the process has ended.
    EXPECT_FALSE(processAlive(pid));
}

TEST_F(HelperAccount, WithoutAnInstallationNobodyIsLetIn) {
    // Ends the helper from SetUp before a second one is started on the same program folder.
    helper.reset();
    TempDir empty;
    helper = HelperProcess::start({testProgramDir() / "BriselHelperService",
                                   folder.path(),
                                   {{"BRISEL_HELPER_SECRET_FILE", (empty.path() / "missing").string()}},
                                   {}});
    ASSERT_TRUE(helper);
    const std::string userHex = randomPipeHex();
    // The pipe is a valid one of the installing user, so the refusals below can come only from the
    // missing installation.
    PipeListener userPipe(userHex, uid);
    // The first round sends no secret header and the second sends one of the usual length. Without
    // an installation there is nothing to match, so both must be refused alike.
    for (const std::string& secret : {std::string(), std::string(64, '0')}) {
        HttpRequest::Headers headers{{"Content-Type", "application/json"}};
        if (!secret.empty()) headers.emplace_back(kSecretHeaderName, secret);
        const HttpReply reply =
            helper->request({"POST", "/start", startBody(kSession, userHex), headers, true, false});
        EXPECT_EQ(reply.status, 403u);
        EXPECT_EQ(reply.body, kForbidden);
    }
    EXPECT_TRUE(helper->children().empty());
    // The ping still answers, which shows that the helper is up and that the 403 replies were its
    // decision.
    EXPECT_EQ(helper->get("/ping?coreSha256=" + testCoreDigest()).status, 200u);
}

}  // namespace
}  // namespace brisel::helper
