/*
 * Covers the path of a link from the command line to the listener that receives its address.
 * linksFromArguments picks the links out of the arguments, LinkManager holds or delivers them, and
 * installConfigUrl extracts the address. redactLink gives the form of a link that leaves the
 * address out. Links with control characters are dropped, whether these are raw or
 * percent-encoded.
 */
#include "app/desktop/link_manager.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(LinkManagerTest, InstallConfigAddressTable) {
    struct Case {
        const char* link;
        std::optional<QString> address;
    };
    // A present but empty url gives an empty address, while a missing url or another host gives
    // none. Values are decoded as form data, so the plus in "a+b" becomes a blank. The encoded
    // control characters include delete (%7F) and the two-byte %C2%85.
    const Case cases[] = {
        {"tandrel://install-config?url=https%3A%2F%2Fa.example%2Fs%3Fk%3D1",
         QStringLiteral("https://a.example/s?k=1")},
        {"ombrix://install-config?name=x&url=http://b.example/a+b", QStringLiteral("http://b.example/a b")},
        {"tandrelmeta://install-config?url=", QString()},
        {"tandrel://install-config", std::nullopt},
        {"tandrel://install-config?name=x", std::nullopt},
        {"tandrel://other?url=https%3A%2F%2Fa.example", std::nullopt},
        // Control characters, escaped in the value or raw in the link.
        {"tandrel://install-config?url=https%3A%2F%2Fa.example%2Fs%0D%0AX-Forged%3A%201", std::nullopt},
        {"tandrel://install-config?url=https%3A%2F%2Fa.example%2F%1B%5B2J", std::nullopt},
        {"tandrel://install-config?url=https%3A%2F%2Fa.example%2F%00", std::nullopt},
        {"tandrel://install-config?url=https%3A%2F%2Fa.example%2F%7F", std::nullopt},
        {"tandrel://install-config?url=https%3A%2F%2Fa.example%2F%C2%85", std::nullopt},
        {"tandrel://install-config?url=https://a.example/s\r\n", std::nullopt},
        {"tandrel://install-config?url=https://a.example/\t", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(installConfigUrl(QString::fromUtf8(c.link)), c.address) << c.link;
    }
}

TEST(LinkManagerTest, LogFormLeavesTheAddressOut) {
    EXPECT_EQ(
        redactLink(QStringLiteral("tandrel://install-config?url=https%3A%2F%2Fs.example%2Ftoken&name=n")),
        QStringLiteral("tandrel://install-config?url=&name=n"));
    EXPECT_EQ(redactLink(QStringLiteral("ombrix://other")), QStringLiteral("ombrix://other"));
}

TEST(LinkManagerTest, HeldUntilListeningThenDeliveredOnceToTheLatestListener) {
    LinkManager manager;
    QStringList first;
    QStringList second;
    // Nobody listens yet, so the link is kept and handed over as soon as the first listener is
    // set.
    manager.deliver(QStringLiteral("tandrel://install-config?url=https%3A%2F%2Fearly.example"));
    EXPECT_FALSE(manager.isListening());
    manager.initAppLinksListen([&](const QString& url) { first.append(url); });
    EXPECT_EQ(first, QStringList{QStringLiteral("https://early.example")});

    // The new listener replaces the old one and does not get the early link again. Of the five
    // links that follow, just the first arrives: the others carry a file address, another host, an
    // encoded line break and a raw escape character.
    manager.initAppLinksListen([&](const QString& url) { second.append(url); });
    manager.deliver(QStringLiteral("ombrix://install-config?url=http%3A%2F%2Flate.example"));
    manager.deliver(QStringLiteral("ombrix://install-config?url=file%3A%2F%2F%2Fetc%2Fpasswd"));
    manager.deliver(QStringLiteral("ombrix://something-else?url=http%3A%2F%2Fx.example"));
    manager.deliver(QStringLiteral("ombrix://install-config?url=http%3A%2F%2Fcr.example%2F%0D%0Ax"));
    manager.deliver(QStringLiteral("ombrix://install-config?url=http%3A%2F%2Fesc.example%2F\x1b[2J"));
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(second, QStringList{QStringLiteral("http://late.example")});

    manager.destroy();
    // After destroy the former listener must not be called any more.
    manager.deliver(QStringLiteral("ombrix://install-config?url=http%3A%2F%2Fheld.example"));
    EXPECT_EQ(second.size(), 1);
}

TEST(LinkManagerTest, LinksAmongArguments) {
    EXPECT_EQ(linksFromArguments(
                  {QStringLiteral("--silent"), QStringLiteral("tandrel://install-config?url=x"),
                   QStringLiteral("https://x.example"), QStringLiteral("OMBRIX://a"),
                   QStringLiteral("tandrel://install-config?url=y\r\nz"), QStringLiteral("ombrix://b\x1b")}),
              (QStringList{QStringLiteral("tandrel://install-config?url=x"), QStringLiteral("OMBRIX://a")}));
}

}  // namespace
}  // namespace brisel
