// The runner and the start as child processes: arguments, --version, exit
// statuses, and a start that fails into the initialisation error screen
// without starting the core.

#include "runner/arguments.h"
#include "tests/support/build_paths.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace brisel {
namespace {

using runner::collectArguments;
using runner::isValidUtf8;

QString programPath() { return brisel::test::programPath("/Brisel"); }

// Each row is a whole argv including the program name, which the expected list leaves out. An
// argument that is not valid UTF-8 becomes an empty string instead of being dropped, so later
// arguments keep their positions.
TEST(RunnerArguments, TableOfArguments) {
    struct Row {
        std::vector<const char*> argv;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows{
        {{"Brisel"}, {}},
        {{"Brisel", "brisel://install-config?url=https%3A%2F%2Fa"},
         {"brisel://install-config?url=https%3A%2F%2Fa"}},
        {{"Brisel", "", "x"}, {"", "x"}},
        // Not text: an empty string at its place, the neighbours unchanged.
        {{"Brisel", "a", "\xff\xfe", "b"}, {"a", "", "b"}},
        {{"Brisel", "\xed\xa0\x80"}, {""}},  // an encoded surrogate
        {{"Brisel", "\xc0\xaf"}, {""}},      // an overlong form
        {{"Brisel", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x87\xaf"},
         {"\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x87\xaf"}},
    };
    for (const Row& row : rows) {
        std::vector<char*> argv;
        // collectArguments takes char** as main does, hence the const_cast on string literals.
        // They must not be written through.
        for (const char* a : row.argv) argv.push_back(const_cast<char*>(a));
        EXPECT_EQ(collectArguments(static_cast<int>(argv.size()), argv.data()), row.expected);
    }
    // With a count of zero there is not even a program name to skip, and the null array must not
    // be read.
    EXPECT_TRUE(collectArguments(0, nullptr).empty());
    // These four bytes would decode to U+110000, the first value past the Unicode limit. In the
    // next check 0xe6 announces three bytes but only two are there.
    EXPECT_FALSE(isValidUtf8("\xf4\x90\x80\x80"));  // beyond U+10FFFF
    EXPECT_FALSE(isValidUtf8("\xe6\x97"));          // cut short
}

TEST(RunnerProgram, VersionPrintsTheBuildsVersionStrings) {
    QProcess process;
    process.start(programPath(), {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("ProductName: BriselVPN"))) << out.toStdString();
    // The version macros are string literals joined at compile time, so the test and the program
    // have to be built with the same values. The check after this one repeats them as fixed text
    // and has to change together with the release numbers.
    EXPECT_TRUE(out.contains(QStringLiteral("ProductVersion: " BRISEL_APP_VERSION "+" BRISEL_BUILD_NUMBER)))
        << out.toStdString();
    // The release's own version and build number: a build number of 0 would
    // make every published release look newer.
    EXPECT_TRUE(out.contains(QStringLiteral("ProductVersion: 1.0.0+2026111401"))) << out.toStdString();
}

TEST(RunnerProgram, MissingModuleEndsWithStatusOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("Brisel"));
    // Only the executable is copied, into an otherwise empty folder, so libapp.so is not beside
    // it. The runner must then name the library on stderr and exit normally with 1 rather than
    // crash.
    ASSERT_TRUE(QFile::copy(programPath(), copy));
    QProcess process;
    process.start(copy, {});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("libapp.so"));
}

// The program's own children (a started core would be one).
QStringList childrenOf(qint64 pid) {
    QStringList names;
    QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        // Folders in /proc that are not processes may have no stat file, and a process can end
        // between the listing and this open. Both are passed over.
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(stat.readAll());
        // The name stands in parentheses and may itself hold spaces or parentheses, so the last
        // ')' marks its end. Skipping ") " puts the state in field 0 and the parent's pid in field
        // 1: "812 (OmbrixCore) S 800 ..." splits into "S", "800" and so on, and is a child of 800.
        const qsizetype close = text.lastIndexOf(QLatin1Char(')'));
        const QStringList fields = text.mid(close + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid) {
            names << text.mid(text.indexOf(QLatin1Char('(')) + 1, close - text.indexOf(QLatin1Char('(')) - 1);
        }
    }
    return names;
}

// A fresh home and XDG folders for one client, offscreen, whose outside
// addresses are all a closed loopback port (nothing leaves the machine), or
// those of `endpoints` when set.
struct ClientHome {
    // Writes the endpoints file before any client can start. Port 1 on loopback refuses
    // connections at once, so lookups fail fast instead of waiting for a network.
    ClientHome() {
        QFile file(dir.filePath(QStringLiteral("endpoints.json")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"ipLookup": [{"url": "http://127.0.0.1:1/ip", "shape": "countryCode"}],
                "releaseFeed": "http://127.0.0.1:1/latest", "releasePage": "http://127.0.0.1:1/releases",
                "accountBootstrapLists": ["http://127.0.0.1:1/urls.json"],
                "accountDnsName": "_bootstrap.brisel.test", "accountDnsResolvers": ["127.0.0.1:1"]})");
        }
        endpoints = file.fileName();
    }
    // Removes the whole tree when it is destroyed. Tests declare the ClientHome before the Client,
    // so that the reverse order of destruction stops the process before its folders vanish.
    QTemporaryDir dir;
    QString endpoints;
    QProcessEnvironment env() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("BRISEL_ENDPOINTS"), endpoints);
        // Without this address, and with a runtime folder of its own, the client does not find the
        // session bus of the desktop on which the tests run.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        return env;
    }
};

// A client process together with everything it has printed so far. The tests follow the start by
// waiting for log markers in that output.
struct Client {
    // A failed ASSERT returns from the test early. Killing the process here keeps a client from
    // outliving its test and its home.
    ~Client() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            test::waitForExit(process);
        }
    }
    bool start(const ClientHome& home, const QStringList& arguments = {}) {
        process.setProcessEnvironment(home.env());
        // Markers may be written to either stream, so both are merged into one output.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(programPath(), arguments);
        return process.waitForStarted();
    }
    // Waits until the marker is in the collected output, the process ends or the time runs out.
    // Output is kept between calls, so a marker that came in during an earlier wait is found at
    // once, and the order of calls says nothing about the order of printing. The final contains()
    // matters because an ended process also stops the wait; that case returns false. Text printed
    // after the last wait has to be read by the caller.
    bool waitFor(const QByteArray& marker, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        return test::waitFor(
                   [&] {
                       output += process.readAll();
                       return output.contains(marker) || process.state() != QProcess::Running;
                   },
                   timeout) &&
               output.contains(marker);
    }
    QProcess process;
    QByteArray output;
};

TEST(StartProgram, TheWindowAppearsOnlyAfterAttachAndASecondStartHandsItsLinkOver) {
    ClientHome home;
    Client first;
    ASSERT_TRUE(first.start(home));
    // The second start further down must meet a client that already runs, so the first is brought
    // fully up before anything else is checked.
    ASSERT_TRUE(first.waitFor("start-up finished")) << first.output.toStdString();
    ASSERT_TRUE(first.waitFor("first frame")) << first.output.toStdString();
    // The running client is the handler of its URL schemes, so that a link
    // opened in a browser reaches it.
    ASSERT_TRUE(first.waitFor("URL schemes registered: ")) << first.output.toStdString();
    const QString entry =
        home.dir.filePath(QStringLiteral("data/applications/briselvpn-url-handler.desktop"));
    QFile handler(entry);
    ASSERT_TRUE(handler.open(QIODevice::ReadOnly)) << entry.toStdString();
    const QByteArray handlerText = handler.readAll();
    EXPECT_TRUE(handlerText.contains("MimeType=x-scheme-handler/tandrel;")) << handlerText.toStdString();
    // The handler entry must name this very executable. The path is compared in canonical form,
    // with symbolic links resolved.
    EXPECT_TRUE(handlerText.contains(QFileInfo(programPath()).canonicalFilePath().toUtf8()))
        << handlerText.toStdString();
    // Positions in the merged output stand for the order of events. A missing marker gives -1,
    // which would pass the comparison below as "earlier", so both are asserted to be present
    // first.
    const qsizetype shown = first.output.indexOf("window shown");
    const qsizetype frame = first.output.indexOf("first frame");
    ASSERT_GE(shown, 0) << first.output.toStdString();
    ASSERT_GE(frame, 0) << first.output.toStdString();
    EXPECT_LT(shown, frame) << first.output.toStdString();

    Client second;
    ASSERT_TRUE(second.start(
        home, {QStringLiteral("tandrel://install-config?url=https%3A%2F%2Fsub.example.org%2Fp")}));
    // The second process finds the first through the shared home, passes its link on and leaves
    // with status 0. The link then has to show up in the output of the first process, not in its
    // own.
    ASSERT_TRUE(test::waitForExit(second.process, std::chrono::seconds(60)));
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_TRUE(first.waitFor("onAppLink: tandrel://install-config")) << first.output.toStdString();
    // The link is logged without its address, which may carry a token.
    EXPECT_FALSE(first.output.contains("sub.example.org")) << first.output.toStdString();
    first.process.terminate();
    ASSERT_TRUE(test::waitForExit(first.process));
}

// The first start is held in its settings read (the settings file is a pipe
// this test writes only later): a link handed over meanwhile is taken at
// once and opened when the start has gone on.
TEST(StartProgram, ALinkHandedOverWhileTheFirstStartIsHeldIsOpenedOnceItGoesOn) {
    ClientHome home;
    const QString appHome = home.dir.filePath(QStringLiteral("data/Brisel/BriselVPN"));
    ASSERT_TRUE(QDir().mkpath(appHome));
    const QByteArray pipe = QFile::encodeName(appHome + QStringLiteral("/preferences.json"));
    // Opening a FIFO for reading blocks until someone opens it for writing, which stops the client
    // exactly at its settings read without any timing guess.
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    Client first;
    ASSERT_TRUE(first.start(home));
    // The pipe has its reader: the first start holds the lock and waits.
    int writer = -1;
    ASSERT_TRUE(test::waitFor(
        [&] {
            // With O_NONBLOCK, opening the write end fails as long as nobody has the read end
            // open, so the first success shows that the client has arrived at its settings.
            // O_CLOEXEC keeps the descriptor out of the second client started below.
            writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0 || first.process.state() != QProcess::Running;
        },
        std::chrono::seconds(60)));
    // The wait also ends when the client dies. A negative descriptor here tells that case from a
    // client that is waiting.
    ASSERT_GE(writer, 0) << first.output.toStdString();

    Client second;
    ASSERT_TRUE(second.start(
        home, {QStringLiteral("tandrel://install-config?url=https%3A%2F%2Fsub.example.org%2Fheld")}));
    ASSERT_TRUE(test::waitForExit(second.process, std::chrono::seconds(60)));
    second.output += second.process.readAll();
    EXPECT_EQ(second.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process.exitCode(), 0) << second.output.toStdString();
    EXPECT_FALSE(second.output.contains("handing over to it failed")) << second.output.toStdString();
    // Nothing has been written to the pipe yet, so the handover succeeded while the first client
    // was still held at its settings.
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // The start goes on with its settings, and the link reaches the root.
    const QByteArray settings = R"({"version": 1, "config": "{}"})";
    // The document is far smaller than a pipe's buffer, so a single write takes all of it even in
    // non-blocking mode. Closing the descriptor afterwards gives the reader its end of file; until
    // then a client reading to the end would stay blocked.
    EXPECT_EQ(::write(writer, settings.constData(), static_cast<size_t>(settings.size())), settings.size());
    ::close(writer);
    EXPECT_TRUE(first.waitFor("onAppLink: tandrel://install-config")) << first.output.toStdString();
    EXPECT_FALSE(first.output.contains("sub.example.org")) << first.output.toStdString();
    first.process.terminate();
    ASSERT_TRUE(test::waitForExit(first.process));
}

TEST(StartProgram, AStoredDarkThemeIsTurnedLightAndSaved) {
    ClientHome home;
    const QString appHome = home.dir.filePath(QStringLiteral("data/Brisel/BriselVPN"));
    ASSERT_TRUE(QDir().mkpath(appHome));
    QFile preferences(appHome + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
    // The value of "config" is itself JSON stored as a string, so its inner quotes are escaped
    // once more.
    preferences.write(R"({"version": 1, "config": "{\"themeProps\": {\"themeMode\": \"dark\"}}"})");
    preferences.close();
    Client client;
    ASSERT_TRUE(client.start(home));
    ASSERT_TRUE(client.waitFor("start-up finished")) << client.output.toStdString();
    // Opens the file afresh on each try, because the client saves at a time of its own. The text
    // searched for keeps the backslashes of the nested string and has no space after the colon,
    // unlike the seeded document, so it matches only what the client wrote.
    ASSERT_TRUE(test::waitFor([&] {
        QFile stored(preferences.fileName());
        return stored.open(QIODevice::ReadOnly) && stored.readAll().contains(R"(\"themeMode\":\"light\")");
    })) << client.output.toStdString();
    client.process.terminate();
    ASSERT_TRUE(test::waitForExit(client.process));
}

TEST(StartProgram, SigtermEndsTheClientInOrderWithNothingLeft) {
    ClientHome home;
    // The outside world is the stand-in: the client signs in and imports
    // before it is told to end.
    QProcess standin;
    standin.start(QString::fromUtf8(brisel::test::netStandinProgram()),
                  {QStringLiteral("--endpoints-file"), home.endpoints});
    ASSERT_TRUE(standin.waitForStarted());
    ASSERT_TRUE(test::waitFor([&] { return standin.canReadLine() || standin.state() != QProcess::Running; }));
    Client client;
    ASSERT_TRUE(client.start(home));
    ASSERT_TRUE(client.waitFor("start-up finished")) << client.output.toStdString();
    ASSERT_TRUE(client.waitFor("launch selection: ")) << client.output.toStdString();
    // Taken while the client is alive, since children of an ended process get another parent and
    // could no longer be found by its pid. The check that the core was among them comes after the
    // exit.
    const QStringList children = childrenOf(client.process.processId());
    // The orderly exit runs to its end: the core is closed, and no suspended
    // step of the exit is left behind (the leak check of the sanitizer build
    // sees every frame).
    client.process.terminate();
    ASSERT_TRUE(test::waitForExit(client.process, std::chrono::seconds(60)));
    // The messages of the exit are printed after the last waitFor, so the rest is collected before
    // the output is searched for them and for a sanitizer report.
    client.output += client.process.readAll();
    EXPECT_EQ(client.process.exitStatus(), QProcess::NormalExit) << client.output.toStdString();
    EXPECT_EQ(client.process.exitCode(), 0) << client.output.toStdString();
    EXPECT_FALSE(test::sanitizerReportIn(client.output)) << client.output.toStdString();
    EXPECT_TRUE(client.output.contains("exit")) << client.output.toStdString();
    EXPECT_TRUE(children.contains(QStringLiteral("OmbrixCore"))) << children.join(u',').toStdString();
    standin.terminate();
    test::expectCleanExit(standin);
}

// Started under umask 000 over a home an earlier version left open to all,
// the client leaves nothing another user may enter, read or write: its
// home, the database, the settings, the caches.
TEST(StartProgram, UnderUmaskZeroNothingTheClientMakesIsOpenToOthers) {
    ClientHome home;
    // The folders above the home are the user's own; the home itself is as
    // wide as an earlier version may have left it.
    const QString appHome = home.dir.filePath(QStringLiteral("data/Brisel/BriselVPN"));
    // Made one level at a time with the parent first, because mkdir does not create missing
    // parents.
    for (const char* folder : {"data", "data/Brisel", "data/Brisel/BriselVPN"}) {
        ASSERT_EQ(
            ::mkdir(QFile::encodeName(home.dir.filePath(QString::fromLatin1(folder))).constData(), 0700), 0);
    }
    // A separate chmod is needed because mkdir's mode is cut by the umask of the test process:
    // with 022, a request for 0777 would give 0755.
    ASSERT_EQ(::chmod(QFile::encodeName(appHome).constData(), 0777), 0);
    Client client;
    // Runs in the child between fork and exec, so only the client gets umask 0 and the test
    // process keeps its own. It has to be set before start().
    client.process.setChildProcessModifier([] { ::umask(0); });
    ASSERT_TRUE(client.start(home));
    ASSERT_TRUE(client.waitFor("start-up finished")) << client.output.toStdString();
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(appHome + QStringLiteral("/database.sqlite")); }))
        << client.output.toStdString();
    // The client is ended before the scan, so that no file appears, changes or vanishes while the
    // tree is walked.
    client.process.terminate();
    ASSERT_TRUE(test::waitForExit(client.process));

    QStringList open;
    for (const char* folder : {"data", "cache", "config"}) {
        // The default listing would leave out dot files and special files such as sockets; the
        // Hidden and System flags bring them in.
        QDirIterator it(home.dir.filePath(QString::fromLatin1(folder)),
                        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // lstat looks at the entry itself. Symbolic links are skipped because Linux reports
            // them as 0777 whatever they point to. The mask 077 keeps the bits of group and
            // others: 0644 leaves 044 and is listed, 0600 leaves 0 and passes.
            struct stat info {};
            if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISLNK(info.st_mode) &&
                (info.st_mode & 077) != 0) {
                open << QStringLiteral("%1 %2").arg(path).arg(info.st_mode & 0777, 0, 8);
            }
        }
    }
    EXPECT_TRUE(open.isEmpty()) << open.join(QLatin1Char('\n')).toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(appHome + QStringLiteral("/database.sqlite")).constData(), &info), 0);
    // Stricter than the scan above: the owner's own bits must be exactly read and write, with no
    // execute bit.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Three cases of precedence: a saved "ru" wins over a Japanese system, with nothing saved
// ja_JP.UTF-8 gives "ja", and de_DE.UTF-8 falls back to "en".
TEST(StartProgram, ASavedLanguageOrTheSystemsPicksTheInterfaceLanguage) {
    const struct {
        const char* saved;  // none: no saved language
        const char* system;
        const char* expected;
    } cases[] = {{"ru", "ja_JP.UTF-8", "ru"}, {nullptr, "ja_JP.UTF-8", "ja"}, {nullptr, "de_DE.UTF-8", "en"}};
    for (const auto& c : cases) {
        ClientHome home;
        if (c.saved != nullptr) {
            const QString appHome = home.dir.filePath(QStringLiteral("data/Brisel/BriselVPN"));
            ASSERT_TRUE(QDir().mkpath(appHome));
            QFile preferences(appHome + QStringLiteral("/preferences.json"));
            ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
            // The leading QByteArray makes the plus signs join bytes, as two plain char pointers
            // cannot be added. For "ru" the nested document reads {"appSettingProps": {"locale":
            // "ru"}}.
            preferences.write(
                QByteArray(R"({"version": 1, "config": "{\"appSettingProps\": {\"locale\": \")") + c.saved +
                R"(\"}}"})");
            preferences.close();
        }
        Client client;
        // Client::start() would replace the environment with that of the home, so this test sets
        // up and starts the process by hand.
        QProcessEnvironment env = home.env();
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.system));
        // LC_ALL overrides LANG and the single LC_ variables, and LANGUAGE may name a preferred
        // list on top of them. Setting the first two and removing the third keeps the machine's
        // own locale from deciding the result.
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.system));
        env.remove(QStringLiteral("LANGUAGE"));
        client.process.setProcessEnvironment(env);
        client.process.setProcessChannelMode(QProcess::MergedChannels);
        client.process.start(programPath(), {});
        ASSERT_TRUE(client.process.waitForStarted());
        ASSERT_TRUE(client.waitFor("interface language: ")) << client.output.toStdString();
        // 20 is the length of "interface language: ", so the value runs from just after the marker
        // to the end of its line.
        const qsizetype at = client.output.indexOf("interface language: ") + 20;
        const QByteArray shown = client.output.mid(at, client.output.indexOf('\n', at) - at).trimmed();
        EXPECT_EQ(shown, QByteArray(c.expected)) << (c.saved ? c.saved : "none") << " " << c.system;
        client.process.terminate();
        ASSERT_TRUE(test::waitForExit(client.process));
    }
}

TEST(StartProgram, NewerSettingsShowTheErrorScreenAndStartNoCore) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dataHome = home.filePath(QStringLiteral("data"));
    const QString appHome = dataHome + QStringLiteral("/Brisel/BriselVPN");
    ASSERT_TRUE(QDir().mkpath(appHome));
    QFile preferences(appHome + QStringLiteral("/preferences.json"));
    ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
    // The same data version 99 must reappear in the message below, which shows that the start
    // failed on this document and not for some other reason.
    preferences.write(R"({"version": 99, "config": "{}"})");
    preferences.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Used only for its endpoints file, which is removed with it, so it has to live as long as the
    // processes that read the path.
    const ClientHome loopback;
    env.insert(QStringLiteral("BRISEL_ENDPOINTS"), loopback.endpoints);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(programPath(), {});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray output;
    // Accepts an early end of the process as well, so that a crash is reported at once by the text
    // check below instead of after a full minute.
    ASSERT_TRUE(test::waitFor(
        [&] {
            output += process.readAll();
            return output.contains("start-up failed") || process.state() != QProcess::Running;
        },
        std::chrono::seconds(60)))
        << output.toStdString();
    EXPECT_TRUE(output.contains("start-up failed: Local data version 99 is newer")) << output.toStdString();
    ASSERT_TRUE(test::waitFor([&] {
        output += process.readAll();
        return output.contains("error screen is shown") || process.state() != QProcess::Running;
    }));
    EXPECT_TRUE(output.contains("error screen is shown")) << output.toStdString();
    // The error screen stays until the user closes it; nothing else runs.
    EXPECT_EQ(process.state(), QProcess::Running);
    // An empty list means that no core was started. It is read after the error screen has
    // appeared, when the failed start has run its course.
    EXPECT_TRUE(childrenOf(process.processId()).isEmpty())
        << childrenOf(process.processId()).join(u',').toStdString();
    // The settings document is left as it was.
    ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
    // Compared byte for byte, because an older program that rewrote newer data would destroy what
    // it cannot understand.
    EXPECT_EQ(preferences.readAll(), QByteArray(R"({"version": 99, "config": "{}"})"));

    // No root will open links: a later start hears so, says so and fails.
    QProcess second;
    // The same environment leads the second start to the running instance. Its channels stay
    // separate so that the complaint can be read from stderr alone.
    second.setProcessEnvironment(env);
    second.start(programPath(),
                 {QStringLiteral("tandrel://install-config?url=https%3A%2F%2Fsub.example.org%2Fp")});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(test::waitForExit(second, std::chrono::seconds(60)));
    const QByteArray complaint = second.readAllStandardError();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Status 1 sets a refused link apart from a successful handover, which ends with 0.
    EXPECT_EQ(second.exitCode(), 1) << complaint.toStdString();
    EXPECT_TRUE(
        complaint.contains("BriselVPN is already running, but handing over to it failed: the running "
                           "BriselVPN could not start and shows its error (the link was not opened)."))
        << complaint.toStdString();
    // The refused handover must not disturb the first process, whose error screen the user may
    // still be reading.
    EXPECT_EQ(process.state(), QProcess::Running);
    process.terminate();
    test::waitForExit(process);
}

}  // namespace
}  // namespace brisel
