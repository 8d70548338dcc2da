/*
 * Holds the rules that decide which discovered addresses and endpoint settings are accepted. The
 * first tests feed tables of text to parsing functions that need no network: single URLs,
 * bootstrap documents and public info replies. The last two check the built-in endpoints and a
 * settings file laid over them, where a bad value raises an error instead of falling back to the
 * default.
 */
#include "app/custom/service/domain_util.h"
#include "app/net/endpoints.h"
#include "tests/models_settings/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(DiscoveryRulesTest, OnlyHttpsOrLoopbackIsTrusted) {
    const std::pair<const char*, bool> table[] = {
        {"https://api.brisel.test", true},
        {"https://api.brisel.test:8443", true},
        {"HTTPS://api.brisel.test", true},
        {"http://api.brisel.test", false},
        {"http://10.0.0.1:8080", false},
        {"http://192.168.1.1", false},
        {"http://127.0.0.1:41001", true},
        {"http://127.9.9.9", true},
        {"http://localhost:8080", true},
        {"http://[::1]:8080", true},
        {"http://127.0.0.1.evil.test", false},
        {"http://localhost.evil.test", false},
        {"ftp://api.brisel.test", false},
        {"https://", false},
        {"", false},
        {"api.brisel.test", false},
    };
    for (const auto& [url, trusted] : table) {
        EXPECT_EQ(DomainUtil::isTrustedCandidate(QString::fromLatin1(url)), trusted) << url;
    }
}

TEST(DiscoveryRulesTest, BootstrapDocuments) {
    // Unusable entries are dropped one by one and the rest keep their order. When none remain, the
    // result is empty in the same way as for a malformed document. A JSON string that holds a
    // document inside it is not unwrapped.
    const std::pair<const char*, std::optional<QStringList>> table[] = {
        {R"({"base_url": ["ftp://a.test", "https://b.test"]})",
         QStringList{QStringLiteral("https://b.test")}},
        {R"({"base_url": ["http://plain.test", "http://127.0.0.1:9", "https://b.test"]})",
         QStringList{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("https://b.test")}},
        {R"({"base_url": []})", std::nullopt},
        {R"({"base_url": "https://b.test"})", std::nullopt},
        {R"({"base_url": ["http://plain.test"]})", std::nullopt},
        {R"(["https://b.test"])", std::nullopt},
        {R"("{\"base_url\": [\"https://b.test\"]}")", std::nullopt},
        {"<html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [body, urls] : table) {
        EXPECT_EQ(DomainUtil::parseBaseUrls(body), urls) << body;
    }
}

TEST(DiscoveryRulesTest, PublicInfoReplies) {
    // An array under "hide_shop" does not spoil the reply, but text in place of the boolean
    // "email_verify" does.
    EXPECT_TRUE(DomainUtil::parsePublicInfo(R"({"email_verify": true, "hide_shop": [1]})"));
    EXPECT_FALSE(DomainUtil::parsePublicInfo(R"({"email_verify": "yes"})"));
    EXPECT_FALSE(DomainUtil::parsePublicInfo("[]"));
    EXPECT_FALSE(DomainUtil::parsePublicInfo("nonsense"));
}

TEST(DiscoveryRulesTest, EndpointsFileTakesTheAccountRoad) {
    // Only the sizes of the defaults are pinned here, so replacing an entry passes while adding or
    // removing one fails.
    const Endpoints defaults = Endpoints::defaults();
    EXPECT_EQ(defaults.accountBootstrapLists.size(), 7);
    EXPECT_EQ(defaults.accountDnsResolvers.size(), 4);
    EXPECT_EQ(defaults.accountReplyKey.size(), 11);
    for (const QString& list : defaults.accountBootstrapLists) {
        EXPECT_TRUE(list.startsWith(QLatin1String("https://")) && list.endsWith(QLatin1String("/urls.json")));
    }
    for (const QString& resolver : defaults.accountDnsResolvers) {
        // The built-in resolvers must be readable by the same parser that is tested below.
        EXPECT_TRUE(DnsResolver::fromText(resolver)) << resolver.toStdString();
    }
    const auto resolver = DnsResolver::fromText(QStringLiteral("127.0.0.1:5353"));
    ASSERT_TRUE(resolver);
    EXPECT_EQ(resolver->port, 5353);
    // An IPv6 address needs brackets, because its own colons could not be told from the one before
    // the port.
    EXPECT_EQ(DnsResolver::fromText(QStringLiteral("[::1]:53")),
              (DnsResolver{QHostAddress(QStringLiteral("::1")), 53}));
    // A resolver is given by address, since finding it by name would itself need a resolver. Port
    // 0 is refused.
    EXPECT_FALSE(DnsResolver::fromText(QStringLiteral("dns.example:53")));
    EXPECT_FALSE(DnsResolver::fromText(QStringLiteral("1.2.3.4:0")));
}

TEST(DiscoveryRulesTest, EndpointsFileChecksTheAccountKeys) {
    test::TempDir dir;
    const QString path = QString::fromStdString((dir.path() / "endpoints.json").string());
    // Closing the file before it is read matters: until then the text may still sit in the write
    // buffer. The one path is written again for each case.
    const auto withFile = [&](const char* text) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        return Endpoints::fromFile(path);
    };
    // The plain http list is accepted because its host is loopback; the same scheme with another
    // host is among the bad cases below.
    const Endpoints read = withFile(R"({"accountBootstrapLists": ["http://127.0.0.1:41003/l1/urls.json"],
        "accountDnsName": "_bootstrap.brisel-standin.test", "accountDnsResolvers": ["127.0.0.1:41010"]})");
    EXPECT_EQ(read.accountBootstrapLists, QStringList{QStringLiteral("http://127.0.0.1:41003/l1/urls.json")});
    EXPECT_EQ(read.accountDnsName, QStringLiteral("_bootstrap.brisel-standin.test"));
    EXPECT_EQ(read.accountDnsResolvers, QStringList{QStringLiteral("127.0.0.1:41010")});
    // The key is not the file's to set.
    EXPECT_EQ(read.accountReplyKey, Endpoints::defaults().accountReplyKey);
    // One bad value rejects the file as a whole. The cases are plain http to a host that is not
    // loopback, an empty list, a space in the DNS name and a resolver given by name. The reply key
    // is refused outright, not silently ignored.
    for (const char* bad : {R"({"accountBootstrapLists": ["http://lists.example/urls.json"]})",
                            R"({"accountBootstrapLists": []})", R"({"accountDnsName": "a b"})",
                            R"({"accountDnsResolvers": ["dns.example"]})", R"({"accountReplyKey": "x"})"}) {
        EXPECT_THROW(withFile(bad), EndpointsError) << bad;
    }
}

}  // namespace
}  // namespace brisel
