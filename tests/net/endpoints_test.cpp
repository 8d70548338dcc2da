/*
 * Checks how the addresses of outside services are chosen: built-in defaults, replaced key by key
 * from a JSON file that the command line or an environment variable may name. The tests write such
 * files to a temporary folder and load them with fromFile or forStart. A file that cannot be used
 * must raise EndpointsError instead of falling back to the defaults.
 */
#include "app/net/endpoints.h"

#include "tests/net/net_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace brisel {
namespace {

// The file name is fixed, so a second call with the same folder replaces the text; load a file
// before writing the next.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("endpoints.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
    return path;
}

TEST(Endpoints, DefaultsHoldSevenServicesInTheFourShapes) {
    const Endpoints defaults = Endpoints::defaults();
    ASSERT_EQ(defaults.ipLookup.size(), 7u);
    int https = 0;
    std::map<IpReplyShape, int> shapes;
    for (const auto& service : defaults.ipLookup) {
        https += service.url.startsWith("https://") ? 1 : 0;
        ++shapes[service.shape];
    }
    EXPECT_EQ(https, 6);
    // The map's operator[] gives 0 for a shape that never occurred, so a missing one fails the
    // comparison. The counts add up to the seven services: 3 + 2 + 1 + 1.
    EXPECT_EQ(shapes[IpReplyShape::countryCode], 3);
    EXPECT_EQ(shapes[IpReplyShape::cc], 2);
    EXPECT_EQ(shapes[IpReplyShape::query], 1);
    EXPECT_EQ(shapes[IpReplyShape::country], 1);
    EXPECT_TRUE(defaults.releaseFeed.startsWith("https://"));
}

TEST(Endpoints, AFileReplacesWhatItNames) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, R"({"ipLookup": [{"url": "http://127.0.0.1:1/ip", "shape": "query"}],
                                            "releaseFeed": "http://127.0.0.1:1/latest"})");
    const Endpoints loaded = Endpoints::fromFile(path);
    ASSERT_EQ(loaded.ipLookup.size(), 1u);
    EXPECT_EQ(loaded.ipLookup[0], (IpLookupService{"http://127.0.0.1:1/ip", IpReplyShape::query}));
    EXPECT_EQ(loaded.releaseFeed, "http://127.0.0.1:1/latest");
    // The file leaves this key out, so the default must survive.
    EXPECT_EQ(loaded.releasePage, Endpoints::defaults().releasePage);

    EXPECT_EQ(Endpoints::fileFromStart({"Brisel", "--endpoints", path}), path);
    EXPECT_EQ(Endpoints::fileFromStart({"Brisel", "--endpoints=" + path}), path);
    qputenv("BRISEL_ENDPOINTS", path.toUtf8());
    EXPECT_EQ(Endpoints::fileFromStart({"Brisel"}), path);
    EXPECT_EQ(Endpoints::forStart({"Brisel"}), loaded);
    // The environment belongs to the whole process, so the variable has to go before the next
    // check and before other tests.
    qunsetenv("BRISEL_ENDPOINTS");
    EXPECT_EQ(Endpoints::fileFromStart({"Brisel"}), std::nullopt);
    // A flag without its value is an error, not a request for the defaults.
    EXPECT_THROW(Endpoints::fileFromStart({"Brisel", "--endpoints"}), EndpointsError);
}

TEST(Endpoints, AMalformedFileNamesTheFileAndTheKey) {
    // The key is the place the message must point to: an element with a missing field is named by
    // its index, a bad value by index and field. An unknown key is refused as well, which catches
    // misspellings.
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {R"({"releaseFeed": 5})", "releaseFeed"},
        {R"({"releasePage": "ftp://x/"})", "releasePage"},
        {R"({"ipLookup": []})", "ipLookup"},
        {R"({"ipLookup": [{"url": "http://a/"}]})", "ipLookup[0]"},
        {R"({"ipLookup": [{"url": "http://a/", "shape": "square"}]})", "ipLookup[0].shape"},
        {R"({"ipLookup": [{"url": "nothing", "shape": "cc"}]})", "ipLookup[0].url"},
        {R"({"releasFeed": "http://a/"})", "releasFeed"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = writeFile(dir, c.text);
        try {
            Endpoints::fromFile(path);
            ADD_FAILURE() << c.text;
        } catch (const EndpointsError& error) {
            const QString message = QString::fromUtf8(error.what());
            EXPECT_TRUE(message.contains(path)) << error.what();
            // The quotes belong to the match: "ipLookup" in quotes is not found in a message about
            // "ipLookup[0]".
            EXPECT_TRUE(message.contains(QStringLiteral("\"%1\"").arg(c.key))) << error.what();
        }
    }
    const QString notJson = writeFile(dir, "{nope");
    // The brackets are balanced, so depth is the one thing wrong with this text.
    const QString nested =
        writeFile(dir, "{\"releaseFeed\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}");
    try {
        Endpoints::fromFile(nested);
        ADD_FAILURE() << "a file nested 100,000 levels deep was read";
    } catch (const EndpointsError& error) {
        EXPECT_NE(std::string(error.what()).find("nests deeper"), std::string::npos) << error.what();
    }
    EXPECT_THROW(Endpoints::fromFile(notJson), EndpointsError);
    EXPECT_THROW(Endpoints::fromFile(dir.filePath("absent.json")), EndpointsError);
}

}  // namespace
}  // namespace brisel
