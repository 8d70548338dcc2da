// The WebDAV client against the loopback WebDAV server.

#include "app/net/dav_client.h"

#include "net_standin/webdav_server.h"
#include "tests/net/net_test_support.h"
#include "tests/support/standin_requests.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using net_standin::WebDavServer;
using test::runTask;

// A file that cannot be opened reads as empty, so a comparison with non-empty content also fails
// when the file is missing.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function that returns void, and it leaves this helper alone: after a failed
// open the caller carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Two temporary folders keep the sides apart: home holds the local files, and remote is the folder
// the loopback server works on. Tests can therefore check an upload on disk without going through
// the client.
class DavClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid() && remote.isValid());
        paths = std::make_unique<AppPath>(
            AppPath::Locations{home.path(), QDir::tempPath(), std::nullopt, home.path()});
        // The size is 3 * 1048576 + 17 = 3145745 bytes, no multiple of a usual buffer size, so a
        // transfer that loses its partial last block fails the comparison. Random bytes also
        // include zeros and values that are not valid text.
        archive.resize(3 * 1024 * 1024 + 17);
        for (auto& byte : archive) {
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        local = home.filePath(QStringLiteral("picked.zip"));
        writeFile(local, archive);
    }

    // An empty uri stands for the server's address with a trailing slash. The default password is
    // the one the tests give to setCredentials. The paths stay owned by the fixture.
    std::unique_ptr<DAVClient> client(const std::string& password = "secret", std::string uri = {}) {
        if (uri.empty()) {
            uri = dav.baseUrl() + "/";
        }
        return std::make_unique<DAVClient>(DAVProps(uri, "user", password, "backup.zip"), DavTimeouts{},
                                           paths.get());
    }

    QString remoteArchive() const { return remote.filePath(QStringLiteral("BriselVPN/backup.zip")); }

    QTemporaryDir home;
    QTemporaryDir remote;
    // Declared after remote because its initializer reads that folder's path. Members go in
    // reverse order, so the server is gone before its folder is removed.
    WebDavServer dav{remote.path().toStdString()};
    std::unique_ptr<AppPath> paths;
    QByteArray archive;
    QString local;
};

TEST_F(DavClientTest, BackupAndRestoreRoundTripByteIdentical) {
    dav.setCredentials("user", "secret", WebDavServer::Auth::digest);
    auto davClient = client();
    EXPECT_EQ(davClient->backupFile(), "/BriselVPN/backup.zip");
    EXPECT_TRUE(runTask(davClient->ping()));
    // The upload has to come before the restore, which downloads what this call stored.
    EXPECT_TRUE(runTask(davClient->backup(local)));
    EXPECT_EQ(readFile(remoteArchive()), archive);
    EXPECT_TRUE(runTask(davClient->restore()));
    // The restore writes to the application's own backup path, not to the picked file, so equal
    // bytes here prove the download and not a leftover of the source.
    EXPECT_EQ(readFile(paths->backupFilePath()), archive);
    // No partial download may stay behind. The Hidden flag makes files with a leading dot count
    // too.
    EXPECT_TRUE(QDir(paths->privateTempDirPath()).isEmpty(QDir::Files | QDir::Hidden));

    // Digest was used, and the password never travelled readable.
    for (const auto& request : dav.http().requests()) {
        const auto authorization = request.header("authorization");
        // Digest begins with a challenge from the server, so a request may lack this header and is
        // then skipped. Calling rfind with position 0 tests for a prefix.
        if (authorization) {
            EXPECT_EQ(authorization->rfind("Digest ", 0), 0u);
            EXPECT_EQ(authorization->find("secret"), std::string::npos);
        }
        EXPECT_EQ(request.header("content-type"), std::optional<std::string>("text/xml"));
        EXPECT_EQ(request.header("accept-charset"), std::optional<std::string>("utf-8"));
    }
}

TEST_F(DavClientTest, AnAddressWithoutTrailingSlashWorksTheSame) {
    auto davClient = client("secret", dav.baseUrl());
    EXPECT_TRUE(runTask(davClient->ping()));
    EXPECT_TRUE(runTask(davClient->backup(local)));
    EXPECT_EQ(readFile(remoteArchive()), archive);
}

TEST_F(DavClientTest, AnExistingFolderAnswers405AndTheUploadProceeds) {
    // Made directly on the server's disk, so the client's own MKCOL meets a folder that is already
    // there.
    QDir(remote.path()).mkdir(QStringLiteral("BriselVPN"));
    auto davClient = client();
    EXPECT_TRUE(runTask(davClient->backup(local)));
    const auto seen = dav.http().requests();
    ASSERT_FALSE(seen.empty());
    // The folder is requested first even though it exists; its 405 must not stop the upload that
    // follows.
    EXPECT_EQ(seen.front().method, "MKCOL");
    EXPECT_EQ(readFile(remoteArchive()), archive);
}

TEST_F(DavClientTest, ARefusedFolderFailsBeforeAnyTransfer) {
    dav.refuse("MKCOL", 403);
    auto davClient = client();
    // Round 0 uploads and round 1 downloads. Both have to report the 403 of the folder request.
    for (int round = 0; round < 2; ++round) {
        try {
            if (round == 0) {
                runTask(davClient->backup(local));
            } else {
                runTask(davClient->restore());
            }
            ADD_FAILURE() << "no failure";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.statusCode(), 403);
        }
    }
    for (const auto& request : dav.http().requests()) {
        EXPECT_TRUE(request.method == "MKCOL") << request.method;
    }
    // The failed restore must not have created a local archive either.
    EXPECT_FALSE(QFile::exists(paths->backupFilePath()));
}

TEST_F(DavClientTest, AWrongPasswordFailsThePingAndTheBackup) {
    dav.setCredentials("user", "secret", WebDavServer::Auth::basicAndDigest);
    auto davClient = client("wrong");
    // The same rejected login shows in two ways: ping turns it into false, while backup throws an
    // HttpError with the status.
    EXPECT_FALSE(runTask(davClient->ping()));
    try {
        runTask(davClient->backup(local));
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.statusCode(), 401);
    }
    EXPECT_FALSE(QFile::exists(remoteArchive()));
}

TEST_F(DavClientTest, AMissingRemoteArchiveLeavesTheLocalOneAsItWas) {
    // An archive is planted first, so a restore that truncates or removes it before the download
    // has succeeded is caught.
    writeFile(paths->backupFilePath(), "the old archive");
    auto davClient = client();
    try {
        runTask(davClient->restore());
        ADD_FAILURE() << "no failure";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpErrorKind::badResponse);
        EXPECT_EQ(error.statusCode(), 404);
    }
    EXPECT_EQ(readFile(paths->backupFilePath()), "the old archive");
    EXPECT_TRUE(QDir(paths->privateTempDirPath()).isEmpty(QDir::Files | QDir::Hidden));
}

TEST_F(DavClientTest, ABrokenDownloadLeavesTheLocalArchive) {
    writeFile(paths->backupFilePath(), "the old archive");
    auto davClient = client();
    // A working backup first creates the remote folder and archive; without it the restore could
    // fail for another reason than the cut body.
    ASSERT_TRUE(runTask(davClient->backup(local)));
    // The reply says 200 and carries the full archive, but is cut at 100000 of 3145745 bytes. The
    // status cannot give the failure away, so the client must notice that the body is incomplete.
    dav.http().route("GET", "/BriselVPN/backup.zip", [&](const auto&) {
        net_standin::Reply reply = net_standin::Reply::text(
            200, std::string(archive.constData(), static_cast<std::size_t>(archive.size())));
        reply.cutAfter = 100000;
        return reply;
    });
    EXPECT_ANY_THROW(runTask(davClient->restore()));
    EXPECT_EQ(readFile(paths->backupFilePath()), "the old archive");
    EXPECT_TRUE(QDir(paths->privateTempDirPath()).isEmpty(QDir::Files | QDir::Hidden));
}

// One row gives the hostile reply, the time allowed for the exchange and the failure it must end
// in.
struct HostileCase {
    const char* name;
    const char* method;  // the request that meets the hostile reply
    unsigned status;
    std::size_t chunk;
    std::chrono::milliseconds pause;
    // The exchange's whole time: short only where the deadline is what ends
    // it, so a busy machine cannot make a capped case end by its deadline.
    std::chrono::milliseconds deadline;
    HttpErrorKind kind;
};

// A server that streams without end, trickles, or refuses with an endless
// body: every exchange ends at its cap or its deadline, the refused body is
// dropped, and the local archive is left as it was with no partial file.
TEST_F(DavClientTest, HostileRepliesEndAtTheirCapOrDeadline) {
    // The endless archive comes in 16 KiB chunks against a 256 KiB cap, so the 17th chunk passes
    // it long before 60 s. The trickle sends one byte per 20 ms, about 30 bytes in 600 ms, and
    // meets the deadline instead. The refused row streams like the first, but its status 500
    // decides the kind.
    const HostileCase cases[] = {
        {"endless", "GET", 200, 16 * 1024, 1ms, 60s, HttpErrorKind::tooLarge},
        {"refused", "GET", 500, 16 * 1024, 1ms, 60s, HttpErrorKind::badResponse},
        {"trickled", "GET", 200, 1, 20ms, 600ms, HttpErrorKind::receiveTimeout},
        {"checked", "OPTIONS", 200, 16 * 1024, 1ms, 60s, HttpErrorKind::tooLarge},
    };
    writeFile(paths->backupFilePath(), "the old archive");
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        DavTimeouts limits;
        limits.reply = {32 * 1024, c.deadline};
        limits.archive = {256 * 1024, c.deadline};
        // A file name per case gives it a path of its own, so a route left from an earlier case
        // cannot answer here.
        const std::string file = std::string(c.name) + ".zip";
        const std::string path = "/BriselVPN/" + file;
        // Taken before the exchange and handed to the wait below, which then judges this case's
        // requests and not those of earlier rows.
        const std::size_t first = dav.http().requestCount();
        // The row is captured by value because the server keeps the handler after this loop
        // variable and the table are gone.
        dav.http().route(c.method, path, [c](const auto&) {
            net_standin::Reply reply = net_standin::Reply::text(c.status, std::string(c.chunk, 'z'));
            reply.chunkSize = c.chunk;
            reply.endless = true;
            reply.sliceDelay = c.pause;
            return reply;
        });
        DAVClient davClient(DAVProps(dav.baseUrl() + "/", "user", "secret", file), limits, paths.get());
        try {
            runTask(davClient.restore());
            ADD_FAILURE() << "no failure";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            if (c.kind == HttpErrorKind::tooLarge) {
                EXPECT_TRUE(QString::fromUtf8(error.what()).contains("larger than")) << error.what();
            }
        }
        EXPECT_EQ(readFile(paths->backupFilePath()), "the old archive");
        EXPECT_TRUE(QDir(paths->privateTempDirPath()).isEmpty(QDir::Files | QDir::Hidden));
        // The client hung up rather than reading on.
        EXPECT_TRUE(test::waitForRequests(
            dav.http(),
            [&](const auto& requests) {
                return std::any_of(requests.begin(), requests.end(), [&](const net_standin::Request& r) {
                    return r.method == c.method && r.path == path && r.peerClosed;
                });
            },
            first));
    }
    // A check answered without end fails the ping, which never throws.
    dav.http().route("OPTIONS", "/", [](const auto&) {
        net_standin::Reply reply = net_standin::Reply::text(200, std::string(16 * 1024, 'z'));
        reply.chunkSize = 16 * 1024;
        reply.endless = true;
        reply.sliceDelay = 1ms;
        return reply;
    });
    DavTimeouts limits;
    limits.reply = {32 * 1024, 60s};
    DAVClient davClient(DAVProps(dav.baseUrl(), "user", "secret", "backup.zip"), limits, paths.get());
    // The third 16 KiB chunk passes the 32 KiB reply cap, and the failure must come back as false.
    EXPECT_FALSE(runTask(davClient.ping()));
}

struct PlainHttpCase {
    const char* url;
    QStringList schemes;
    bool answers;
};

TEST(DavPlainHttp, BasicIsNeverSentInClearToAHostThatIsNotLoopback) {
    const PlainHttpCase cases[] = {
        {"http://dav.example.com/", {"basic"}, false},
        {"http://192.168.1.5/", {"basic"}, false},
        {"http://dav.example.com/", {"digest", "basic"}, false},  // Qt may still answer with Basic
        {"http://dav.example.com/", {"digest"}, true},
        {"https://dav.example.com/", {"basic"}, true},
        {"http://127.0.0.1:8080/", {"basic"}, true},
        {"http://127.8.9.1/", {"basic"}, true},
        {"http://localhost/", {"basic"}, true},
        {"http://[::1]/", {"basic"}, true},
        {"http://localhost.example.com/", {"basic"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DAVClient::mayAnswer(QUrl(QString::fromLatin1(c.url)), c.schemes), c.answers) << c.url;
    }
    // A newline separates two challenges, while the commas inside one separate its parameters.
    // Names come back in lower case and in the order offered.
    EXPECT_EQ(DAVClient::offeredSchemes("Digest realm=\"x\", nonce=\"y\", qop=\"auth\"\nBasic realm=\"x\""),
              (QStringList{"digest", "basic"}));
    // The comma sits inside a quoted realm; splitting there would report a second scheme that was
    // never offered.
    EXPECT_EQ(DAVClient::offeredSchemes("Basic realm=\"a, b\""), QStringList{"basic"});
}

}  // namespace
}  // namespace brisel
