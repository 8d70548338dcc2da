// The centre's pure rules: the notice's cleaning and style sheet, what a
// link may open, the search address, the help site from the client
// configuration, the daily notice across midnight, the
// update prompt, the exact rounding of prices, and the personal page's
// header and plan card by account kind and plan class.

#include "app/custom/center/rules/browser_rules.h"
#include "app/custom/center/rules/center_rules.h"
#include "app/custom/center/rules/notice_html.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Checks free functions of the notice, center and browser namespaces by feeding them literals and
// comparing the whole result, without account flows, a backend or an event loop. Each test builds
// its own inputs and keeps nothing afterwards, so the tests can run in any order. Most are tables
// walked by a loop that uses EXPECT and streams the row's input or name, so a failing row names
// itself and the rows after it still run. The helper here decodes UTF-8, which the Chinese texts
// need; plain ASCII goes through QLatin1String or fromLatin1 in places.
QString u(const char* text) { return QString::fromUtf8(text); }

// Output is compared exactly, white space included. A named anchor goes only when nothing but
// white space is inside, while one with an href and text stays. A paragraph holding only breaks,
// spaces or &nbsp; counts as empty. Five mixed break tags, with the spaces and newline between
// them, shrink to exactly two plain ones, and a run of two is left as it is.
TEST(NoticeHtmlTest, TheFourStepsInOrderWithoutRegardToCase) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(<a name="top"></a><p>x</p>)", "<p>x</p>"},
        {R"(<A NAME="top">  </A>text)", "text"},
        {R"(<a href="https://a.example">keep</a>)", R"(<a href="https://a.example">keep</a>)"},
        {R"(<h2><span class="x header-link y"> </span>Title</h2>)", "<h2>Title</h2>"},
        {"<p>&nbsp;</p><p>正文</p>", "<p>正文</p>"},
        {"<P> <BR/> &nbsp; </P><p>a</p>", "<p>a</p>"},
        {"<p>\xC2\xA0\xE3\x80\x80</p>b", "b"},  // no-break space and ideographic space are white space
        {"a<br><br/> <br />\n<BR>  <br>b", "a<br><br>b"},
        {"a<br><br>b", "a<br><br>b"},
        {"<p></p><p> </p>", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(notice::sanitizeHtml(u(c.in)), u(c.out)) << c.in;
    }
}

TEST(NoticeHtmlTest, NothingThatLoadsOrRunsReachesTheRenderer) {
    const QString html = u(
        R"x(<p style="color:red">a<img src="http://198.51.100.7/x.png">b</p>)x"
        R"x(<script>alert(1)</script><STYLE>p{}</STYLE><iframe src="http://x"></iframe>)x"
        R"x(<table background="http://x/bg.png"><tr><td style="background:url(http://x)">c</td></tr></table>)x"
        R"x(<link rel="stylesheet" href="http://x/s.css"><meta http-equiv="refresh">)x");
    const QString out = notice::stripRemoteContent(html);
    // Matching ignores case because the input also has an upper-case STYLE tag. The entry "alert"
    // proves that a script's body goes together with its tags. The style entry keeps its angle
    // bracket, since the paragraph's harmless style attribute is meant to survive and would
    // otherwise match.
    for (const char* gone :
         {"<img", "script", "alert", "<style", "iframe", "background", "url(", "link", "meta"}) {
        EXPECT_FALSE(out.contains(QLatin1String(gone), Qt::CaseInsensitive))
            << gone << " in " << out.toStdString();
    }
    // Removing the image joins its neighbours, so a and b become "ab", and the colour style stays.
    // The cell, whose style held a url(), loses the whole attribute instead of just that
    // declaration.
    EXPECT_TRUE(out.contains(u(R"(<p style="color:red">ab</p>)")));
    EXPECT_TRUE(out.contains(u("<td>c</td>")));
}

TEST(NoticeHtmlTest, TheDocumentCarriesTheStyleSheetAndThePlaceholder) {
    // A missing announcement gets the placeholder, but one that is cleaned down to nothing does
    // not; the two cases must stay distinct.
    EXPECT_TRUE(notice::document(QString()).contains(u("<p>暂无公告内容</p>")));
    // Every paragraph empty: nothing under the header, not the placeholder.
    const QString empty = notice::document(u("<p>&nbsp;</p><p><br></p>"));
    EXPECT_FALSE(empty.contains(u("暂无公告内容")));
    EXPECT_TRUE(empty.endsWith(u("<body></body></html>")));
    const QString css = notice::styleSheet();
    // The rules are searched as literal text, so a change of spacing in the style sheet fails
    // here. The body and heading entries stop before the closing brace and so allow further
    // declarations.
    for (const char* rule :
         {"body { margin: 0; padding: 0; color: #333333; font-size: 14px; font-weight: bold",
          "a { color: #FFB700; text-decoration: underline }", "h1 { font-size: 20px", "h6 { font-size: 13px",
          "li { margin-bottom: 4px }"}) {
        EXPECT_TRUE(css.contains(QLatin1String(rule))) << rule;
    }
}

TEST(NoticeHtmlTest, OnlyWebAddressesOpen) {
    EXPECT_EQ(notice::linkTarget(u("https://brisel.example/a?b=1")), QUrl(u("https://brisel.example/a?b=1")));
    EXPECT_TRUE(notice::linkTarget(u("HTTP://brisel.example/")));
    for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "weixin://x", "http://", "not a url",
                            "https://exa mple.com/"}) {
        EXPECT_FALSE(notice::linkTarget(u(bad))) << bad;
    }
}

TEST(CenterRulesTest, SearchAddressIsFormEncoded) {
    // A query of white space alone yields no address at all, so a caller must test the result
    // before opening it.
    EXPECT_FALSE(center::searchUrl(u("  \t ")));
    EXPECT_EQ(center::searchUrl(u("  hello world ")), QUrl(u("https://www.google.com/search?q=hello+world")));
    // A space becomes a plus sign, so a real plus must become %2B or the two could not be told
    // apart. Other characters are escaped per UTF-8 byte: é gives two escapes, and each Chinese
    // character gives three.
    EXPECT_EQ(center::formEncode(u("a&b=c+d/é 翻墙")), u("a%26b%3Dc%2Bd%2F%C3%A9+%E7%BF%BB%E5%A2%99"));
}

TEST(CenterRulesTest, TheHelpSiteIsTheConfigurationsNavigationEntry) {
    auto config = [](std::vector<NavInfo> nav) {
        ConfigInfo c;
        c.nav = std::move(nav);
        return std::optional<ConfigInfo>(c);
    };
    // A null argument leaves the field unset instead of empty, which is how the "no link" row gets
    // an entry without an address.
    auto entry = [](const char* desc, const char* link) {
        NavInfo n;
        if (desc) n.desc = desc;
        if (link) n.link = link;
        return n;
    };
    const QString faq = u("常见问题");
    struct Case {
        const char* name;
        std::optional<ConfigInfo> config;
        std::optional<QUrl> expected;
    };
    // The link is trimmed, but the description must match exactly: spaces around the address are
    // dropped, while one trailing space in the description makes the entry a stranger. When two
    // entries match, the first one wins. Plain http is accepted here, unlike for downloads.
    const Case cases[] = {
        {"no configuration", std::nullopt, std::nullopt},
        {"no navigation", ConfigInfo{}, std::nullopt},
        {"other entries only", config({entry("使用教程", "https://help.brisel.test/guide")}), std::nullopt},
        {"the entry",
         config({entry("使用教程", "https://a.test/guide"), entry("常见问题", " https://a.test/faq ")}),
         QUrl(u("https://a.test/faq"))},
        {"the first of two",
         config({entry("常见问题", "http://127.0.0.1:8/faq"), entry("常见问题", "https://b.test/")}),
         QUrl(u("http://127.0.0.1:8/faq"))},
        {"no link", config({entry("常见问题", nullptr)}), std::nullopt},
        {"a local file", config({entry("常见问题", "file:///etc/passwd")}), std::nullopt},
        {"no host", config({entry("常见问题", "https:///faq")}), std::nullopt},
        {"not an address", config({entry("常见问题", "faq page")}), std::nullopt},
        {"the description differs", config({entry("常见问题 ", "https://a.test/faq")}), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(center::navLink(c.config, faq), c.expected) << c.name;
    }
}

TEST(CenterRulesTest, TheNoticeIsDueOncePerLocalCalendarDay) {
    // The calendar date decides, not elapsed time. From 23:59:00 to 00:00:01 only 61 seconds pass
    // and the notice is due again; from 00:00:01 to noon almost twelve hours pass and it is not.
    const QDateTime lateYesterday(QDate(2026, 12, 14), QTime(23, 59), Qt::LocalTime);
    const QDateTime earlyToday(QDate(2026, 12, 15), QTime(0, 0, 1), Qt::LocalTime);
    const QDateTime noon(QDate(2026, 12, 15), QTime(12, 0), Qt::LocalTime);
    // A stored time of zero or below counts as never shown.
    EXPECT_TRUE(center::noticeDue(0, noon));
    EXPECT_TRUE(center::noticeDue(-5, noon));
    EXPECT_TRUE(center::noticeDue(lateYesterday.toMSecsSinceEpoch(), earlyToday));
    EXPECT_FALSE(center::noticeDue(earlyToday.toMSecsSinceEpoch(), noon));
    // Noon of the 16th less twelve hours plus one second is 00:00:01 on the 16th, again a new date
    // well within 24 hours.
    EXPECT_TRUE(center::noticeDue(noon.toMSecsSinceEpoch(), noon.addDays(1).addSecs(-12 * 3600 + 1)));
}

TEST(CenterRulesTest, UpdatePromptConditions) {
    // Without a version the helper leaves out the whole release, so that call covers public
    // information that offers no release.
    auto info = [](std::optional<std::int64_t> version) {
        PublicInfo p;
        if (version) p.release = ReleaseInfo{version, std::string("https://dl.example/x"), std::nullopt};
        return std::optional<PublicInfo>(p);
    };
    EXPECT_FALSE(center::updateAvailable(std::nullopt, u("1")));
    EXPECT_FALSE(center::updateAvailable(info(std::nullopt), u("1")));
    // Build text that is not a number behaves like build 0: release 0 is not newer than it,
    // release 120 is. The comparison is strict, so build 120 gets no prompt for release 120.
    EXPECT_FALSE(center::updateAvailable(info(0), u("abc")));
    EXPECT_TRUE(center::updateAvailable(info(120), u("abc")));
    EXPECT_TRUE(center::updateAvailable(info(120), u("119")));
    EXPECT_FALSE(center::updateAvailable(info(120), u("120")));
    // The helper leaves the release's third field unset, and the stock question takes its place.
    EXPECT_EQ(center::updateText(info(120)), u("发现新版本，是否更新？"));
    EXPECT_TRUE(center::downloadTarget(info(120)));
    std::optional<PublicInfo> plain = info(120);
    plain->release->download = "http://dl.example/x";
    EXPECT_FALSE(center::downloadTarget(plain));  // https only
    plain->release->download = "";
    EXPECT_FALSE(center::downloadTarget(plain));
}

// Ties are judged on the value the double really holds. 0.125 is exactly one eighth, so it is a
// true tie and moves away from zero; 2.675 is stored slightly below the tie and goes down. Scaling
// first would break this: 2.675 * 100 rounds to exactly 267.5 in double arithmetic, which would
// then give 2.68.
TEST(CenterRulesTest, RoundingIsHalfAwayFromZeroOnTheExactValue) {
    struct Case {
        double value;
        int decimals;
        const char* out;
    } cases[] = {
        {0.125, 2, "0.13"},     // an exact tie: away from zero (printf gives 0.12)
        {0.375, 2, "0.38"},     // an exact tie
        {2.675, 2, "2.67"},     // really 2.67499999...
        {1.005, 2, "1.00"},     // really 1.00499999...
        {0.25, 1, "0.3"},       // exact tie
        {-0.125, 2, "-0.13"},   //
        {-0.001, 2, "0.00"},    // no minus zero
        {9.995, 2, "9.99"},     // really 9.99499999...
        {99.996, 2, "100.00"},  // carries into a new digit
        {30, 2, "30.00"},      {0, 2, "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(center::fixedHalfAway(c.value, c.decimals), QLatin1String(c.out)) << c.value;
    }
}

TEST(CenterRulesTest, PricesAndPerDayTexts) {
    // The price is divided by the days and rounded to one decimal: 30 / 7 = 4.285… gives 4.3, and
    // 0.75 / 2 = 0.375 gives 0.4. Zero days, a zero price, a missing price and text that is not a
    // plain number, such as "1,5", give an empty string. Spaces around the number are accepted.
    struct Case {
        std::optional<std::string> price;
        std::int64_t days;
        const char* out;
    } cases[] = {
        {"30", 7, "4.3元/天"},  {"30", 31, "1.0元/天"},
        {"88", 31, "2.8元/天"}, {"0.75", 2, "0.4元/天"},
        {"30", 0, ""},          {"0", 7, ""},
        {"abc", 7, ""},         {std::nullopt, 7, ""},
        {"1,5", 3, ""},         {" 12.5 ", 5, "2.5元/天"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(center::perDayText(c.price, c.days), u(c.out)) << c.price.value_or("none");
    }
    // Unlike the per-day text, a missing or unreadable amount shows as zero here instead of an
    // empty string. 12.125 is an exact tie and goes up to 12.13.
    EXPECT_EQ(center::currencyText(std::nullopt), u("¥0.00"));
    EXPECT_EQ(center::currencyText(u("30")), u("¥30.00"));
    EXPECT_EQ(center::currencyText(u("12.125")), u("¥12.13"));
    EXPECT_EQ(center::currencyText(u("x")), u("¥0.00"));
}

TEST(PersonalRulesTest, HeaderByAccountKind) {
    // The three records walk the name's fallback: trueName first, then username, then the text for
    // an account that is not signed in.
    UserInfo mail;
    mail.trueName = "valid@brisel.test";
    UserInfo nameless;
    UserInfo onlyUser;
    onlyUser.username = "brisel-user";
    // The expected headers are filled by position, so reordering the fields of PersonalHeader
    // would shift these values, and swapped bools would still compile. The fifth value, the
    // button's text, is empty for both account kinds while there is no record.
    struct Case {
        bool guest;
        std::optional<UserInfo> info;
        center::PersonalHeader out;
    } cases[] = {
        {false, std::nullopt, {false, true, u(""), u("未登录账号"), u(""), false}},
        {true, std::nullopt, {true, true, u("游客账号"), u("未登录账号"), u(""), false}},
        {true, mail, {true, true, u("游客账号"), u("ID:1001"), u("登录"), false}},
        {false, mail, {false, false, u("邮箱账号"), u("valid@brisel.test"), u("退出登录"), true}},
        {false, onlyUser, {false, false, u("邮箱账号"), u("brisel-user"), u("退出登录"), true}},
        {false, nameless, {false, false, u("邮箱账号"), u("未登录账号"), u("退出登录"), true}},
    };
    for (const Case& c : cases) {
        // The id 1001 is passed for every row but appears only for a guest whose record is
        // present; a guest without one gets the not-signed-in text.
        EXPECT_EQ(center::personalHeader(c.guest, 1001, c.info), c.out) << c.out.name.toStdString();
    }
}

TEST(PersonalRulesTest, PlanCardByClass) {
    // An unset level stands for no user record at all, not for a record without a class. Levels of
    // zero and below are no membership, and 3 and 5 share the top title.
    struct Case {
        std::optional<std::int64_t> level;
        bool member;
        const char* title;
        const char* watermark;
        const char* renew;
    } cases[] = {
        {std::nullopt, false, "会员未开通", "", "去开通"},
        {0, false, "会员未开通", "", "去开通"},
        {1, true, "VIP", "VIP", "续费"},
        {2, true, "高级VIP", "SVIP", "续费"},
        {3, true, "超级VIP", "SSVIP", "续费"},
        {5, true, "超级VIP", "SSVIP", "续费"},
        {-1, false, "会员未开通", "", "去开通"},
    };
    for (const Case& c : cases) {
        std::optional<UserInfo> info;
        if (c.level) {
            info = UserInfo{};
            info->classLevel = *c.level;
        }
        const center::PlanCard card = center::planCard(info);
        EXPECT_EQ(card.member, c.member);
        EXPECT_EQ(card.title, u(c.title));
        EXPECT_EQ(card.watermark, u(c.watermark));
        EXPECT_EQ(card.renewText, u(c.renew));
        if (!info) {
            EXPECT_EQ(card.remaining, u("已过期"));
        }
    }
}

TEST(BrowserRulesTest, ExternalApplicationAddresses) {
    struct Case {
        const char* address;
        bool external;
    } cases[] = {
        {"", false},
        {"zorvel://close", true},
        {"zorvel://close/", false},
        {"ZORVEL://close", false},
        {"weixin://wap/pay?x", true},
        {"mqqwpa://im/chat", true},
        {"mqqapi://x", true},
        {"alipays://platformapi/startapp", true},
        {"alipay://platformapi/startapp", true},
        {"alipays:x", true},
        // Whole schemes only: other schemes and names that begin alike are none.
        {"alipayqr://x", false},
        {"alipayhk://x", false},
        {"alipay", false},
        {"alipay.example/pay", false},
        {"weixinx://x", false},
        {"Alipays://x", false},
        {"intent://pay#Intent;scheme=alipays;end", true},
        {"intent://pay#Intent;scheme=alipay;end", true},
        {"intent://pay#Intent;scheme=weixin;end", true},
        {"intent://pay#Intent;scheme=alipayqr;end", false},
        {"intent://pay#Intent;scheme=weixinx;end", false},
        {"intent://pay#Intent;package=x;subscheme=alipays;end", false},
        {"intent://pay#Intent;scheme=mqq;end", false},
        {"https://pay.example/alipay", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(browser::isExternalPayUrl(QString::fromLatin1(c.address)), c.external) << c.address;
    }
    // The payment application's own addresses (its install offer).
    const std::pair<const char*, bool> payment[] = {
        {"alipays://platformapi/startapp", true},
        {"alipay://x", true},
        {"intent://pay#Intent;scheme=alipays;end", true},
        {"alipayqr://x", false},
        {"weixin://wap/pay", false},
        {"https://alipay.example", false},
    };
    for (const auto& [address, isPayment] : payment) {
        EXPECT_EQ(browser::isPaymentAppUrl(QString::fromLatin1(address)), isPayment) << address;
    }
    // What a page may open inside from the backend's addresses.
    const std::pair<const char*, bool> inside[] = {
        {"https://a.example/x", true}, {"HTTP://a.example", true},
        {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
        {"data:text/html,x", false},   {"alipays://x", false},
        {"https:///x", false},         {"", false},
    };
    for (const auto& [address, allowed] : inside) {
        EXPECT_EQ(browser::mayOpenInside(QUrl(QString::fromLatin1(address))), allowed) << address;
    }
    EXPECT_TRUE(browser::mayHandOff(browser::Purpose::payment));
    EXPECT_TRUE(browser::mayHandOff(browser::Purpose::support));
    EXPECT_FALSE(browser::mayHandOff(browser::Purpose::other));
}

TEST(BrowserRulesTest, LoginCookiesOnlyForTheBackendsSchemeAndHost) {
    const std::vector<std::pair<std::string, std::string>> jar = {
        {"uid", "1002"}, {"email", "valid%40brisel.test"}, {"key", "k"}, {"ip", ""}, {"expire_in", "1"}};
    const QUrl loopback(QStringLiteral("http://127.0.0.1:41001"));
    const auto names = [](const std::vector<QNetworkCookie>& cookies) {
        QStringList out;
        for (const auto& c : cookies) out << QString::fromLatin1(c.name());
        return out;
    };
    // Five entries go in and four cookies come out: the empty ip is skipped, and the others keep
    // the jar's order.
    const auto given =
        browser::loginCookiesFor(QUrl(QStringLiteral("http://127.0.0.1:41001/pay/1")), loopback, jar);
    EXPECT_EQ(names(given), (QStringList{"uid", "email", "key", "expire_in"}));
    EXPECT_EQ(given.front().path(), QStringLiteral("/"));
    // Without a domain the cookie belongs to the exact host that set it and is not sent to
    // subdomains.
    EXPECT_TRUE(given.front().domain().isEmpty());
    // A Secure cookie would not belong on this plain-http address.
    EXPECT_FALSE(given.front().isSecure());
    EXPECT_TRUE(
        browser::loginCookiesFor(QUrl(QStringLiteral("http://127.0.0.2:41001/")), loopback, jar).empty());
    EXPECT_TRUE(
        browser::loginCookiesFor(QUrl(QStringLiteral("https://127.0.0.1:41001/")), loopback, jar).empty());
    // An https backend: its plain-http pages get nothing, its https pages Secure cookies.
    const QUrl secure(QStringLiteral("https://api.brisel.example"));
    EXPECT_TRUE(
        browser::loginCookiesFor(QUrl(QStringLiteral("http://api.brisel.example/x")), secure, jar).empty());
    // The upper-case host still matches, because QUrl lower-cases host names.
    const auto secured =
        browser::loginCookiesFor(QUrl(QStringLiteral("https://API.brisel.example/x")), secure, jar);
    // This must be an ASSERT: calling back() on an empty vector in the next line would be
    // undefined behaviour.
    ASSERT_EQ(secured.size(), 4u);
    EXPECT_TRUE(secured.back().isSecure());
    // A plain-http backend elsewhere than loopback: nobody gets the session.
    const QUrl plain(QStringLiteral("http://api.brisel.example"));
    // The page is on the backend's own scheme and host and still gets nothing, since the session
    // would cross the network unencrypted.
    EXPECT_TRUE(
        browser::loginCookiesFor(QUrl(QStringLiteral("http://api.brisel.example/x")), plain, jar).empty());
}

TEST(BrowserRulesTest, PopupsTitleProgressAndOutsideOpening) {
    const QUrl backend(QStringLiteral("https://api.brisel.example"));
    const QUrl own(QStringLiteral("https://api.brisel.example/user"));
    const QUrl other(QStringLiteral("https://news.example/"));
    // The backend's own pages may pop up for any purpose tried here, and a foreign host needs
    // either the payment purpose or a true fourth argument. The last argument caps them all: 4
    // passes, but 5 is refused even for the backend's own page with everything else in favour.
    EXPECT_TRUE(browser::allowPopup(own, backend, browser::Purpose::other, false, 1));
    EXPECT_TRUE(browser::allowPopup(other, backend, browser::Purpose::payment, false, 1));
    EXPECT_FALSE(browser::allowPopup(other, backend, browser::Purpose::other, false, 1));
    EXPECT_TRUE(browser::allowPopup(other, backend, browser::Purpose::other, true, 4));
    EXPECT_FALSE(browser::allowPopup(own, backend, browser::Purpose::payment, true, 5));
    EXPECT_EQ(browser::titleShown(QString()), QStringLiteral("Brisel"));
    EXPECT_EQ(browser::titleShown(QStringLiteral("支付")), QStringLiteral("支付"));
    // The bar shows strictly between 0 and 0.8: both ends hide it, as do a finished 1.0 and a
    // negative value, while 0.01 and 0.79 show it.
    for (double p : {0.0, 0.8, 1.0, -0.1}) {
        EXPECT_FALSE(browser::progressVisible(p)) << p;
    }
    for (double p : {0.01, 0.5, 0.79}) {
        EXPECT_TRUE(browser::progressVisible(p)) << p;
    }
    EXPECT_TRUE(browser::mayOpenOutside(other));
    EXPECT_FALSE(browser::mayOpenOutside(QUrl(QStringLiteral("file:///etc/passwd"))));
    // An application scheme is refused here although isExternalPayUrl accepts it; the two checks
    // are not interchangeable.
    EXPECT_FALSE(browser::mayOpenOutside(QUrl(QStringLiteral("weixin://x"))));
}

}  // namespace
}  // namespace brisel
