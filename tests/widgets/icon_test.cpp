/*
 * Follows an icon's address through TargetIcon, the image cache and the database against a
 * loopback server. Setting the source decides the path taken: placeholder, inline, refused or
 * network. A network icon is fetched into the cache, gets a local file as its source and is
 * recorded in the database, which the tests observe through the server's request count, a log line
 * and the stored rows.
 */
#include "app/common/service_slot.h"
#include "app/database/database.h"
#include "app/database/proxy_groups_dao.h"
#include "app/desktop/image_cache.h"
#include "app/widgets/target_icon.h"
#include "net_standin/http_server.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::waitFor;

// Icons over a loopback server: a PNG, an SVG and one missing file.
class IconTest : public ::testing::Test {
  protected:
    IconTest() {
        server.route("GET", "/icon.png", [](const auto&) {
            // The body only starts like a PNG; the tests look at where the picture comes from, not
            // at its pixels.
            return net_standin::Reply::text(200, "\x89PNG not really", "image/png");
        });
        server.route("GET", "/logo.svg", [](const auto&) {
            return net_standin::Reply::text(200, "<svg xmlns='http://www.w3.org/2000/svg'/>",
                                            "image/svg+xml");
        });
        ImageCache::Options o;
        o.dir = dir.filePath(QStringLiteral("cache"));
        // The test server itself listens on loopback, so the cache has to be allowed to fetch from
        // there.
        o.allowLoopback = true;
        cache = std::make_unique<Installed<ImageCache>>(o);
        database = std::make_unique<Installed<db::Database>>(
            db::Database::Options{dir.filePath(QStringLiteral("db")).toStdString()});
    }

    QString url(const char* path) const {
        return QString::fromStdString(server.baseUrl()) + QLatin1String(path);
    }
    // The query runs asynchronously, so its future is waited for before the result is read.
    std::size_t records() {
        auto f = db::Database::instance().iconRecordsDao().query("");
        EXPECT_TRUE(waitFor([&] { return f.isFinished(); }));
        return f.result().size();
    }
    int recordedLines(const QString& address) const {
        return log.count(QStringLiteral("The icon has been recorded: ") + address);
    }

    // Declared first and so removed last, after the cache and the database that keep their files
    // in it.
    QTemporaryDir dir;
    net_standin::HttpServer server;
    std::unique_ptr<Installed<ImageCache>> cache;
    std::unique_ptr<Installed<db::Database>> database;
    test::LogCapture log{test::LogCapture::Source::process};
};

TEST_F(IconTest, FirstDownloadIsStoredAndRecordedOnceThenServedFromTheCache) {
    for (const char* path : {"/icon.png", "/logo.svg"}) {
        const QString address = url(path);
        TargetIcon icon;
        icon.setSrc(address);
        EXPECT_EQ(icon.path(), "network");
        ASSERT_TRUE(waitFor([&] { return !icon.source().isEmpty(); })) << path;
        EXPECT_TRUE(icon.source().isLocalFile());
        EXPECT_EQ(icon.isSvg(), QString::fromLatin1(path).endsWith(QLatin1String(".svg")));
        ASSERT_TRUE(waitFor([&] { return recordedLines(address) == 1; }));
    }
    EXPECT_TRUE(waitFor([&] { return records() == 2; }));
    // The count is taken once both icons are done, so any request made for the second icon object
    // would raise it.
    const std::size_t requests = server.requestCount();

    TargetIcon again;
    again.setSrc(url("/icon.png"));
    ASSERT_TRUE(waitFor([&] { return !again.source().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), requests);
    EXPECT_EQ(recordedLines(url("/icon.png")), 1);
    EXPECT_EQ(records(), 2u);
}

TEST_F(IconTest, SourcesThatStartNoRequest) {
    struct Row {
        QString src;
        const char* path;
    };
    // Base64 turns four characters into three bytes, so twice kMaxInlineBytes characters decode to
    // one and a half times the limit, and the last row is refused for its size.
    const Row rows[] = {
        {QString(), "placeholder"},
        {QStringLiteral("data:image/png;base64,aGVsbG8="), "inline"},
        // An empty payload takes the network path, where its scheme is refused.
        {QStringLiteral("data:image/png;base64,"), "refused"},
        {QStringLiteral("file:///etc/passwd"), "refused"},
        {QStringLiteral("qrc:/icon.png"), "refused"},
        {QStringLiteral("ftp://127.0.0.1/icon.png"), "refused"},
        {QStringLiteral("data:image/png;base64,") +
             QString(TargetIcon::kMaxInlineBytes * 2, QLatin1Char('A')),
         "refused"},
    };
    for (const Row& r : rows) {
        TargetIcon icon;
        icon.setSrc(r.src);
        EXPECT_EQ(icon.path(), r.path) << r.src.left(40).toStdString();
        // Only an inline picture has a source at once; placeholder and refused both leave it
        // empty.
        EXPECT_EQ(icon.source().isEmpty(), QString::fromLatin1(r.path) != QLatin1String("inline"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(IconTest, AMissingFileKeepsThePlaceholderAndANewAddressClearsTheOldPicture) {
    TargetIcon icon;
    icon.setSrc(url("/icon.png"));
    ASSERT_TRUE(waitFor([&] { return !icon.source().isEmpty(); }));
    icon.setSrc(url("/missing.png"));
    EXPECT_TRUE(icon.source().isEmpty());  // cleared before the new one comes
    // One request for the first picture and one for the missing file. This shows the fetch was
    // really tried, so the empty source afterwards is not just a request that never started.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(icon.source().isEmpty());
    EXPECT_EQ(recordedLines(url("/missing.png")), 0);
}

}  // namespace
}  // namespace brisel
