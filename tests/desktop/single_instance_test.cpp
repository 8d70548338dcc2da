/*
 * Tests the start-up of a client that may run only once per home folder, partly across real
 * processes and partly inside the test's own. The process tests start the INSTANCE_PROBE program
 * through Probe and judge it by its output and exit code; the others call the lock, the socket
 * path, the server and the hand-over directly. Each test has a temporary home of its own, and the
 * lock file and socket path derive from it, so tests do not meet each other's clients. Where a
 * socket folder would be left behind, the test removes it, because it can lie outside that home.
 */
#include "app/desktop/single_instance.h"

#include "app/desktop/link_manager.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::waitFor;

// One run of the probe program and the output it has printed so far. The lambda connected in
// start() keeps a pointer to this object, so a Probe has to stay where it was created.
struct Probe {
    QProcess process;
    QByteArray out;

    // ASSERT_TRUE leaves only this helper, not the test that called it. After a failed start the
    // test goes on and fails at its next wait for output.
    void start(const QStringList& arguments) {
        // Reading empties the process's own buffer, so the text that later searches need is kept
        // in out. The connection is made before the start so that the first output is caught too.
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { out += process.readAllStandardOutput(); });
        process.start(QStringLiteral(INSTANCE_PROBE), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    // Searches everything gathered since the start, so a text that arrived before the call counts
    // at once. The texts waited for end in a newline, which keeps a half-arrived line from
    // matching.
    bool waitForOutput(const QByteArray& text) {
        return waitFor([&] { return out.contains(text); }, std::chrono::seconds(20));
    }
    // A process that never came up is NotRunning as well, so this returns true at once for it.
    bool waitForExit() {
        return waitFor([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(20));
    }
};

// Both processes get the same home folder, which is what makes the second a later start of the
// same client. The first ends by itself after printing the link, and the last wait relies on that.
TEST(SingleInstanceTest, LaterStartHandsItsLinkToTheRunningClientAndEnds) {
    QTemporaryDir home;
    Probe first;
    first.start({home.path()});
    // Without this wait the two starts would race, and the second could become the primary one.
    ASSERT_TRUE(first.waitForOutput("primary\n"));

    Probe second;
    second.start(
        {home.path(),
         QStringLiteral("tandrel://install-config?url=https%3A%2F%2Fexample.com%2Fsub%3Ftoken%3Da+b")});
    ASSERT_TRUE(second.waitForExit());
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);

    // The query value https%3A%2F%2Fexample.com%2Fsub%3Ftoken%3Da+b is decoded on the way: the
    // escapes become colon, slashes, question mark and equals sign, and the plus becomes a space,
    // so token ends up as "a b".
    ASSERT_TRUE(first.waitForOutput("url https://example.com/sub?token=a b\n")) << first.out.constData();
    ASSERT_TRUE(first.waitForExit());
    EXPECT_EQ(first.process.exitCode(), 0);
}

// The operating system releases the lock of a killed process, while the lock file itself stays.
// The text appended below stands for what an earlier client left in it, and the size of 0 shows
// that a successful acquire empties the file.
TEST(SingleInstanceTest, LockOfAKilledClientIsTakenAndEmptied) {
    QTemporaryDir home;
    Probe first;
    first.start({home.path()});
    ASSERT_TRUE(first.waitForOutput("primary\n"));
    first.process.kill();
    ASSERT_TRUE(first.waitForExit());

    QFile stale(home.filePath(QStringLiteral("Brisel.lock")));
    ASSERT_TRUE(stale.open(QIODevice::Append));
    stale.write("left over");
    stale.close();

    SingleInstanceLock lock;
    EXPECT_EQ(lock.acquire(stale.fileName()).outcome, LockOutcome::acquired);
    EXPECT_EQ(QFileInfo(stale.fileName()).size(), 0);
    // A second lock of this process is another open file description: refused.
    SingleInstanceLock other;
    EXPECT_EQ(other.acquire(stale.fileName()).outcome, LockOutcome::heldByAnother);

    // The killed client's socket stays behind until the next start replaces it.
    const QString socket = instanceSocketPath(home.path()).path;
    QFile::remove(socket);
    QDir().rmdir(QFileInfo(socket).absolutePath());
}

// Checked through the probe, which must end with code 2 and say why, and through the lock alone,
// which must report failed and not heldByAnother. Mixing up those two outcomes would make a bad
// home folder look like a client already running.
TEST(SingleInstanceTest, UnwritableHomeIsAClearStartUpError) {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A home folder below a plain file can never be made.
    Probe probe;
    probe.start({blocker.fileName() + QStringLiteral("/home")});
    ASSERT_TRUE(probe.waitForExit());
    EXPECT_EQ(probe.process.exitCode(), 2);
    // Probe gathers standard output only, so standard error is still unread in the process at this
    // point.
    EXPECT_TRUE(probe.process.readAllStandardError().contains("cannot create the folder"));

    SingleInstanceLock lock;
    const LockResult result = lock.acquire(blocker.fileName() + QStringLiteral("/home/Brisel.lock"));
    EXPECT_EQ(result.outcome, LockOutcome::failed);
    EXPECT_FALSE(result.reason.isEmpty());
}

TEST(SingleInstanceTest, SocketFolderIsPrivateAndPerHome) {
    QTemporaryDir a;
    QTemporaryDir b;
    const InstanceSocketPath first = instanceSocketPath(a.path());
    const InstanceSocketPath second = instanceSocketPath(b.path());
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_NE(first.path, second.path);
    const QFileInfo folder(QFileInfo(first.path).absolutePath());
    // The mask keeps the six group and other bits; an empty result means that only the owner can
    // enter the folder.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    // rmdir removes a folder only when it is empty, so this cannot take away one that still holds
    // something.
    QDir().rmdir(folder.absoluteFilePath());
    QDir().rmdir(QFileInfo(second.path).absolutePath());
}

// On Linux a Unix socket address has room for 108 bytes, so a home with 100 more letters on top of
// the temporary folder's path cannot fit. The variable is put back before the first check, because
// an ASSERT that leaves the test early would otherwise keep it unset for the tests after it.
TEST(SingleInstanceTest, WithoutARuntimeFolderTheSocketLivesInTheHome) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    QTemporaryDir home;
    const InstanceSocketPath inHome = instanceSocketPath(home.path());
    // A home whose socket path would not fit a socket address is refused.
    const InstanceSocketPath tooLong = instanceSocketPath(home.filePath(QString(100, QLatin1Char('h'))));
    qputenv("XDG_RUNTIME_DIR", saved);
    ASSERT_TRUE(inHome.error.isEmpty()) << inHome.error.toStdString();
    EXPECT_TRUE(inHome.path.startsWith(QDir::cleanPath(home.path()) + QLatin1Char('/')))
        << inHome.path.toStdString();
    EXPECT_FALSE(inHome.path.startsWith(QDir::tempPath() + QStringLiteral("/BriselVPN")));
    EXPECT_TRUE(tooLong.path.isEmpty());
    EXPECT_TRUE(tooLong.error.contains(QStringLiteral("too long"))) << tooLong.error.toStdString();
}

TEST(SingleInstanceTest, TheSocketFolderGoesWithTheServer) {
    QTemporaryDir home;
    const InstanceSocketPath socketPath = instanceSocketPath(home.path());
    const QString folder = QFileInfo(socketPath.path).absolutePath();
    {
        // The inner scope destroys the server before the last check, and it is the server's end
        // that removes the folder.
        InstanceServer server;
        ASSERT_TRUE(server.listen(socketPath.path).isEmpty());
        EXPECT_TRUE(QFileInfo::exists(socketPath.path));
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// A message is a length of four bytes, lowest byte first, followed by that many bytes of JSON.
// Byte 2 set to 0x10 therefore announces 0x100000 bytes.
TEST(SingleInstanceTest, ServerDropsOversizedAndMalformedMessages) {
    QTemporaryDir home;
    const InstanceSocketPath socketPath = instanceSocketPath(home.path());
    InstanceServer server;
    ASSERT_TRUE(server.listen(socketPath.path).isEmpty());
    QSignalSpy received(&server, &InstanceServer::linksReceived);

    // Returns true once the server has reacted in either way, so the result does not tell a good
    // message from a bad one; the signal spy does that. Each call uses a connection of its own,
    // since a bad message costs the connection.
    const auto send = [&](const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(socketPath.path);
        EXPECT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        socket.flush();
        // The server answers a good message and closes on a bad one.
        return waitFor(
            [&] { return socket.state() == QLocalSocket::UnconnectedState || socket.bytesAvailable() > 0; });
    };
    QByteArray oversized(4, '\0');
    oversized[2] = 0x10;  // 1 MiB announced
    EXPECT_TRUE(send(oversized));
    // The length is made right on purpose, 2 for the two bytes of {}, so that only the content is
    // wrong: an object where a list belongs.
    QByteArray notAList = encodeInstanceMessage({});
    notAList = notAList.left(4) + QByteArray("{}");
    notAList[0] = 2;
    EXPECT_TRUE(send(notAList));
    EXPECT_TRUE(send(encodeInstanceMessage({QStringLiteral("ombrix://x")})));
    // The good message goes last, so a single signal carrying its link shows that the two before
    // it raised none.
    ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("ombrix://x")});
}

TEST(SingleInstanceTest, HandOverIsAnsweredWhileTheReceivingThreadIsBusyAndHeldUntilReceived) {
    QTemporaryDir home;
    const InstanceSocketPath socketPath = instanceSocketPath(home.path());
    LinkHandOver handOver;
    ASSERT_TRUE(handOver.listen(socketPath.path).isEmpty());
    EXPECT_TRUE(handOver.isListening());

    // This thread stays busy in the blocking hand-overs, as a starting
    // client's is in its own work: they are answered all the same.
    const QStringList first{QStringLiteral("tandrel://install-config?url=https%3A%2F%2Fa.example%2Fp")};
    const QStringList second{QStringLiteral("ombrix://one"), QStringLiteral("ombrix://two")};
    // No event loop runs on this thread between the two calls, so an answer can only come from
    // another thread.
    const HandOverResult a = handOverToRunningInstance(socketPath.path, first);
    const HandOverResult b = handOverToRunningInstance(socketPath.path, second);
    EXPECT_TRUE(a.delivered) << a.error.toStdString();
    EXPECT_TRUE(b.delivered) << b.error.toStdString();

    // Held, in their order, until someone receives them.
    ASSERT_TRUE(waitFor([&] { return handOver.held().size() == 3; }));
    QList<QStringList> received;
    // Setting the receiver hands over what is held within the call itself: one link of the first
    // start and two of the second arrive as a single list of three.
    handOver.setReceiver([&](const QStringList& links) { received.append(links); });
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.at(0), first + second);
    EXPECT_TRUE(handOver.held().isEmpty());

    // Later ones go straight to the receiver.
    const QStringList third{QStringLiteral("ombrix://three")};
    EXPECT_TRUE(handOverToRunningInstance(socketPath.path, third).delivered);
    ASSERT_TRUE(waitFor([&] { return received.size() == 2; }));
    EXPECT_EQ(received.at(1), third);
}

// The escape character in the reason is replaced by one space, so "failed", a space and the escape
// sequence come out as "failed", two spaces and "[2J".
TEST(SingleInstanceTest, ARefusingClientTellsTheLaterStartWhy) {
    QTemporaryDir home;
    const InstanceSocketPath socketPath = instanceSocketPath(home.path());
    LinkHandOver handOver;
    ASSERT_TRUE(handOver.listen(socketPath.path).isEmpty());
    const QStringList taken{QStringLiteral("ombrix://taken")};
    ASSERT_TRUE(handOverToRunningInstance(socketPath.path, taken).delivered);

    // The links taken before the refusal come back to be accounted for, and
    // no receiver gets anything after it.
    EXPECT_EQ(handOver.refuse(QStringLiteral("it failed \x1b[2J to start")), taken);
    bool received = false;
    handOver.setReceiver([&](const QStringList&) { received = true; });
    const HandOverResult refused =
        handOverToRunningInstance(socketPath.path, {QStringLiteral("ombrix://late")});
    EXPECT_FALSE(refused.delivered);
    // Shown on a terminal: the other side's control characters are blanked.
    EXPECT_EQ(refused.error, QStringLiteral("it failed  [2J to start"));
    // Lets a call that was already posted arrive. Without this, the check below would pass even if
    // a link were still on its way to the receiver.
    ASSERT_TRUE(test::drainPostedEvents());
    EXPECT_FALSE(received);
    EXPECT_TRUE(handOver.held().isEmpty());
}

TEST(SingleInstanceTest, AHandOverThatNobodyServesFailsWithAReason) {
    QTemporaryDir home;
    const InstanceSocketPath socketPath = instanceSocketPath(home.path());
    // The path is valid but nobody listens there. The 100 milliseconds bound the attempt, which
    // would otherwise go on for the default time.
    const HandOverResult result = handOverToRunningInstance(socketPath.path, {QStringLiteral("ombrix://x")},
                                                            std::chrono::milliseconds(100));
    EXPECT_FALSE(result.delivered);
    EXPECT_TRUE(result.error.contains(QStringLiteral("does not serve"))) << result.error.toStdString();
    QDir().rmdir(QFileInfo(socketPath.path).absolutePath());
}

TEST(SingleInstanceTest, MessageRoundTrip) {
    const QStringList links{QStringLiteral("tandrel://install-config?url=a"), QStringLiteral("ü \"x\"")};
    const QByteArray message = encodeInstanceMessage(links);
    // The decoder takes the body alone, so the four length bytes are cut off first. In the cases
    // below "[1]" is a list, but of a number and not of texts.
    EXPECT_EQ(decodeInstanceMessage(message.mid(4)), links);
    EXPECT_FALSE(decodeInstanceMessage("[1]").has_value());
    EXPECT_FALSE(decodeInstanceMessage("not json").has_value());
    // A link with a control character is no link.
    for (const char* link : {"tandrel://install-config?url=a\r\nb", "ombrix://x\x1b[2J", "ombrix://x\n"}) {
        EXPECT_FALSE(decodeInstanceMessage(encodeInstanceMessage({QString::fromLatin1(link)}).mid(4)))
            << link;
    }
}

}  // namespace
}  // namespace brisel
