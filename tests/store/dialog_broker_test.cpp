/*
 * Exercises a DialogBroker as requests are opened, answered, dismissed, stacked and read by views,
 * then checks how addresses inside text are shortened. A broker test opens requests on a fresh
 * broker, and the answer comes either from a direct call with the request's id or from a
 * ScriptedDialogHost that takes its answers from a list. Results are read after waitFor has seen
 * the future complete or the result arrive, because the asking side is a coroutine that has to
 * resume first.
 */
#include "app/state/dialog_broker.h"

#include "app/state/safe_text.h"
#include "tests/common/task_util.h"
#include "tests/support/scripted_dialog_host.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace brisel {
namespace {

DialogRequest question(bool dismissible = true) {
    DialogRequest request;
    request.title = QStringLiteral("Title");
    // The newline and the less-than sign are here on purpose: plainToRich turns the text into "a
    // &lt; b<br>next", which the map test below expects.
    request.message = DialogRequest::plainToRich(QStringLiteral("a < b\nnext"));
    request.buttons = {{QStringLiteral("No"), false}, {QStringLiteral("Yes"), true}};
    request.dismissible = dismissible;
    return request;
}

TEST(DialogBrokerTest, TheAnswerOfThePresenterResumesTheAskingCoroutine) {
    struct Case {
        QVariant given;
        DialogAnswer expected;
    };
    // Three outcomes have to stay apart: an invalid QVariant becomes nullopt, which is a dismissal
    // and not the same as the answer false.
    const Case cases[] = {{QVariant(true), true}, {QVariant(false), false}, {QVariant(), std::nullopt}};
    for (const Case& c : cases) {
        DialogBroker broker;
        QSignalSpy requested(&broker, &DialogBroker::requested);
        Future<DialogAnswer> answer = broker.open(question());
        ASSERT_EQ(requested.count(), 1);
        // value() gives a copy, so the id can still be used for the second answer after the
        // request has left pending().
        const auto request = requested.at(0).at(0).value<DialogRequest>();
        EXPECT_EQ(broker.pending().size(), 1u);
        EXPECT_FALSE(answer.isCompleted());
        EXPECT_TRUE(broker.answer(request.id, c.given));
        EXPECT_TRUE(test::waitFor([&] { return answer.isCompleted(); }));
        EXPECT_EQ(answer.result(), c.expected);
        EXPECT_TRUE(broker.pending().empty());
        // A second answer to the same request is ignored.
        EXPECT_FALSE(broker.answer(request.id, QVariant(true)));
    }
}

TEST(DialogBrokerTest, ADialogThatIsNotDismissibleRefusesADismissal) {
    DialogBroker broker;
    test::ScriptedDialogHost host(broker);
    Future<DialogAnswer> answer = broker.open(question(false));
    // The host has no scripted answers, so it records the request and leaves it open for the test
    // to act on.
    const int id = host.seen().at(0).id;
    EXPECT_FALSE(broker.dismiss(id));
    EXPECT_EQ(broker.pending().size(), 1u);
    EXPECT_TRUE(broker.answer(id, QVariant(false)));
    EXPECT_TRUE(test::waitFor([&] { return answer.isCompleted(); }));
    EXPECT_EQ(answer.result(), false);
}

TEST(DialogBrokerTest, TheViewsReadTheRequestAsAMap) {
    DialogBroker broker;
    broker.open(question());
    const QVariantList pending = broker.property("pending").toList();
    ASSERT_EQ(pending.size(), 1);
    const QVariantMap shown = pending.at(0).toMap();
    EXPECT_EQ(shown.value("kind").toString(), "message");
    EXPECT_EQ(shown.value("title").toString(), "Title");
    EXPECT_EQ(shown.value("message").toString(), "a &lt; b<br>next");
    const QVariantList buttons = shown.value("buttons").toList();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons.at(1).toMap().value("text").toString(), "Yes");
    EXPECT_EQ(buttons.at(1).toMap().value("value").toBool(), true);
    EXPECT_TRUE(shown.value("dismissible").toBool());
    EXPECT_TRUE(shown.value("blur").toBool());
}

TEST(DialogBrokerTest, StackedRequestsAreAnsweredEachInTurnByTheScriptedHost) {
    DialogBroker broker;
    // Answers are used in the order of opening. A nullopt in the list dismisses the request,
    // unlike an empty list, which leaves it open.
    test::ScriptedDialogHost host(broker, {true, std::nullopt});
    Future<DialogAnswer> first = broker.open(question());
    Future<DialogAnswer> second = broker.open(question());
    EXPECT_TRUE(test::waitFor([&] { return first.isCompleted() && second.isCompleted(); }));
    EXPECT_EQ(first.result(), true);
    EXPECT_EQ(second.result(), std::nullopt);
    EXPECT_EQ(host.seen().size(), 2u);
    EXPECT_NE(host.seen().at(0).id, host.seen().at(1).id);
}

// The outer optional tells whether the coroutine has resumed, the inner one holds the answer, so a
// dismissal is a set outer value containing nullopt. The result must outlive the coroutine.
QCoro::Task<> askInto(DialogBroker* broker, std::optional<DialogAnswer>* result) {
    auto asking = broker->ask(question());
    *result = co_await asking;
}

TEST(DialogBrokerTest, ARequestStillOpenWhenTheBrokerGoesEndsDismissed) {
    std::optional<DialogAnswer> result;
    {
        // The broker dies at the end of this block with its question open, while the result lives
        // outside, so the resumed coroutine still has a place to write.
        DialogBroker broker;
        askInto(&broker, &result);
    }
    EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
}

// User info, path and query are dropped, and http and https gain their default port (80 or 443)
// when none is written, while ftp gets none. Punctuation after an address stays.
TEST(SafeTextTest, UrlsAreCutToSchemeHostAndPort) {
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"download failed: https://sub.example.com/api/v1/client?token=secret",
         "download failed: https://sub.example.com:443"},
        {"at http://user:pw@10.0.0.1:8080/x/y.", "at http://10.0.0.1:8080."},
        {"(see https://[::1]:9090/a?b=c), then", "(see https://[::1]:9090), then"},
        {"two: http://a.test/p and ftp://b.test/q", "two: http://a.test:80 and ftp://b.test"},
        {"no address here", "no address here"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redactUrls(c.text), c.expected) << c.text.toStdString();
    }
}

}  // namespace
}  // namespace brisel
