/*
 * Runs GlobalState's helpers for guarded work, messages, links, notifiers and the user agent
 * without a platform behind them. Services records what the state asks of the outside, and a
 * ScriptedDialogHost plays the user by answering the dialogs in the order they open. Most tests
 * run a coroutine to its end with runTask, then compare its result with the recorded calls, the
 * notifiers and the dialogs seen. The outside object and the state are declared before the host,
 * which works on the state's dialogs.
 */
#include "app/store/global_state.h"
#include "tests/common/task_util.h"
#include "tests/support/scripted_dialog_host.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace brisel {
namespace {

// The functions made here capture this, so a Services object must stay in place and outlive the
// GlobalState built from it. That is why the tests declare it first.
struct Services {
    std::vector<QUrl> opened;
    std::vector<std::pair<LoadingTag, bool>> loading;
    QString globalUa;

    GlobalState::Services make() {
        GlobalState::Services services;
        services.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        services.setLoading = [this](LoadingTag tag, bool on) { loading.emplace_back(tag, on); };
        services.globalUa = [this] { return globalUa; };
        return services;
    }
};

// The co_return after the throw is never reached, but it makes this function a coroutine, so the
// error travels in the task and appears when the task is awaited. The text is taken by value to
// live in the coroutine frame.
QCoro::Task<int> failing(QString text) {
    throw std::runtime_error(text.toStdString());
    co_return 0;
}

QCoro::Task<int> succeeding(int value) { co_return value; }

TEST(GlobalStateServicesTest, SafeRunShowsTheErrorAsANotifierAndReturnsNone) {
    Services outside;
    GlobalState state(outside.make());
    std::vector<QString> calls;
    SafeRunOptions options;
    // Both hooks are recorded in one list, which proves the order and shows that onEnd runs after
    // a failure too.
    options.onStart = [&] { calls.push_back("start"); };
    options.onEnd = [&] { calls.push_back("end"); };
    const SafeResult<int> result = test::runTask(
        state.safeRun([] { return failing("fetch https://host.test:8443/sub?token=abc failed"); }, options));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(state.notifiers(), QStringList{"fetch https://host.test:8443 failed"});
    EXPECT_EQ(calls, (std::vector<QString>{"start", "end"}));
    EXPECT_TRUE(state.dialogs().pending().empty());

    // A success must leave the notifiers alone: the count is still 1, from the failure above.
    const SafeResult<int> ok = test::runTask(state.safeRun([] { return succeeding(7); }, options));
    EXPECT_EQ(ok, 7);
    EXPECT_EQ(state.notifiers().size(), 1);
}

TEST(GlobalStateServicesTest, SafeRunWithoutSilenceOpensAMessageBoxTitledTipWithoutWaiting) {
    GlobalState state;
    // Without scripted answers the box stays open, so safeRun could not return here if it waited
    // for an answer.
    test::ScriptedDialogHost host(state.dialogs());
    SafeRunOptions options;
    options.silence = false;
    const SafeResult<int> result =
        test::runTask(state.safeRun([] { return failing("bad <b>input</b>"); }, options));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(state.notifiers().isEmpty());
    ASSERT_EQ(host.seen().size(), 1u);
    EXPECT_EQ(host.seen().at(0).title, "tip");
    EXPECT_EQ(host.seen().at(0).message, "bad &lt;b&gt;input&lt;/b&gt;");
    // The box is still open: safeRun did not wait for it.
    EXPECT_EQ(state.dialogs().pending().size(), 1u);
    // Dismissing closes the box, and draining the events lets what was waiting on it finish before
    // the host and the state are destroyed.
    EXPECT_TRUE(state.dialogs().dismiss(host.seen().at(0).id));
    EXPECT_TRUE(test::drainPostedEvents());
}

TEST(GlobalStateServicesTest, LoadingRunSwitchesTheFlagOnlyWithATagAndReportsInABoxByDefault) {
    Services outside;
    GlobalState state(outside.make());
    // The nullopt dismisses the error box of the untagged run, which is why pending() becomes
    // empty without a call from the test.
    test::ScriptedDialogHost host(state.dialogs(), {std::nullopt});

    const SafeResult<int> untagged =
        test::runTask(state.loadingRun([] { return failing("broken"); }, std::nullopt));
    EXPECT_EQ(untagged, std::nullopt);
    EXPECT_TRUE(outside.loading.empty());
    ASSERT_EQ(host.seen().size(), 1u);
    EXPECT_EQ(host.seen().at(0).message, "broken");
    EXPECT_TRUE(test::waitFor([&] { return state.dialogs().pending().empty(); }));
    EXPECT_TRUE(test::drainPostedEvents());

    // With a tag the flag goes on before the work and off after it, giving exactly the pairs true
    // and false for profiles.
    const SafeResult<int> tagged = test::runTask(state.loadingRun(
        [] { return succeeding(3); }, LoadingTag::profiles, false, QStringLiteral("Add Profile")));
    EXPECT_EQ(tagged, 3);
    EXPECT_EQ(outside.loading, (std::vector<std::pair<LoadingTag, bool>>{{LoadingTag::profiles, true},
                                                                         {LoadingTag::profiles, false}}));
}

TEST(GlobalStateServicesTest, ShowMessageButtonsAndAnswers) {
    GlobalState state;
    // The first message is dismissed and the second confirmed, so the two calls return nullopt and
    // true.
    test::ScriptedDialogHost host(state.dialogs(), {std::nullopt, true});
    MessageOptions options;
    // This removes the Cancel button only. The dialog can still be dismissed, which is a separate
    // option.
    options.cancelable = false;
    EXPECT_EQ(test::runTask(state.showMessage("text", options)), std::nullopt);
    ASSERT_EQ(host.seen().size(), 1u);
    ASSERT_EQ(host.seen().at(0).buttons.size(), 1u);
    EXPECT_EQ(host.seen().at(0).buttons.at(0), (DialogButton{"Confirm", true}));
    EXPECT_TRUE(host.seen().at(0).dismissible);

    // Resetting the options brings the Cancel button back, so the second message has two buttons
    // while its dismissible flag is off.
    options = {};
    options.title = QStringLiteral("Title");
    options.dismissible = false;
    EXPECT_EQ(test::runTask(state.showMessage("text", options)), true);
    const DialogRequest& second = host.seen().at(1);
    EXPECT_EQ(second.title, "Title");
    EXPECT_FALSE(second.dismissible);
    EXPECT_EQ(second.buttons, (std::vector<DialogButton>{{"Cancel", false}, {"Confirm", true}}));
}

// The question is shown for each address, yet opening needs both the answer true and an accepted
// scheme: a confirmed file address stays closed, while https and mailto are handed to openUrl.
TEST(GlobalStateServicesTest, OpenUrlOpensOnlyAConfirmedWebLink) {
    const struct {
        QString url;
        DialogAnswer answer;
        bool opened;
    } cases[] = {
        {"https://example.com/page", true, true},   {"https://example.com/page", std::nullopt, false},
        {"https://example.com/page", false, false}, {"file:///etc/passwd", true, false},
        {"mailto:help@example.com", true, true},
    };
    for (const auto& c : cases) {
        Services outside;
        GlobalState state(outside.make());
        test::ScriptedDialogHost host(state.dialogs(), {c.answer});
        test::runTask(state.openUrl(c.url));
        ASSERT_EQ(host.seen().size(), 1u);
        EXPECT_EQ(host.seen().at(0).title, "External link");
        EXPECT_EQ(host.seen().at(0).message, c.url.toHtmlEscaped());
        EXPECT_EQ(host.seen().at(0).buttons.back(), (DialogButton{"Go", true}));
        EXPECT_EQ(outside.opened.size(), c.opened ? 1u : 0u) << c.url.toStdString();
        if (c.opened) {
            EXPECT_EQ(outside.opened.at(0), QUrl(c.url));
        }
    }
}

TEST(GlobalStateServicesTest, AnEmptyNotifierShowsNothing) {
    GlobalState state;
    QStringList sunk;
    state.showNotifier(QString());
    EXPECT_TRUE(state.notifiers().isEmpty());
    // Once a sink is set, a text goes to it instead of the notifier list, so the list stays empty
    // after "hello".
    state.setNotifierSink([&](const QString& text) { sunk.append(text); });
    state.showNotifier("hello");
    EXPECT_EQ(sunk, QStringList{"hello"});
    EXPECT_TRUE(state.notifiers().isEmpty());
}

TEST(GlobalStateServicesTest, TheUserAgentIsTheTrimmedSettingOrTheDefault) {
    Services outside;
    GlobalState state(outside.make());
    const QString fallback = "BriselVPN/v" + state.packageInfo().version + " tandrel-verge Platform/windows";
    for (const auto& [setting, expected] : std::vector<std::pair<QString, QString>>{
             {"", fallback}, {"   ", fallback}, {"  curl/8 ", "curl/8"}}) {
        // The setting changes under a living state, so ua() has to read it at the call. Three
        // spaces trim to nothing and give the default, while "  curl/8 " becomes "curl/8".
        outside.globalUa = setting;
        EXPECT_EQ(state.ua(), expected);
    }
    EXPECT_FALSE(state.canCrashCore());
}

TEST(GlobalStateServicesTest, TheDisclaimerIsNotDismissibleAndCountsOnlyAgree) {
    GlobalState state;
    // The same dialog is asked twice: Exit gives false and Agree gives true.
    test::ScriptedDialogHost host(state.dialogs(), {false, true});
    EXPECT_FALSE(test::runTask(state.showDisclaimer()));
    EXPECT_TRUE(test::runTask(state.showDisclaimer()));
    const DialogRequest& shown = host.seen().at(0);
    EXPECT_EQ(shown.kind, DialogKind::disclaimer);
    EXPECT_EQ(shown.title, "Disclaimer");
    EXPECT_FALSE(shown.dismissible);
    EXPECT_EQ(shown.buttons, (std::vector<DialogButton>{{"Exit", false}, {"Agree", true}}));
}

TEST(GlobalStateServicesTest, UpdatingMessagesAreListedOneRowEach) {
    GlobalState state;
    test::ScriptedDialogHost host(state.dialogs(), {true});
    // Row texts have their addresses shortened as well: the path and query of the first go and
    // port 443 is added, while "404" passes unchanged.
    std::vector<UpdatingMessage> messages{{"A", "timeout at https://a.test/x?k=1"}, {"B", "404"}};
    EXPECT_EQ(test::runTask(state.showAllUpdatingMessagesDialog(messages)), true);
    const DialogRequest& shown = host.seen().at(0);
    EXPECT_EQ(shown.kind, DialogKind::list);
    EXPECT_EQ(shown.rows, (std::vector<DialogRow>{{"A", "timeout at https://a.test:443"}, {"B", "404"}}));
    EXPECT_EQ(shown.buttons, (std::vector<DialogButton>{{"Confirm", true}}));
}

}  // namespace
}  // namespace brisel
