/*
 * Drives the navigator and the sheet, scaffold, dialog and message bar states without a view, with
 * the tests doing what a view would do. A push or a request returns a future, and the tests check
 * both when it completes and with what: a value, or nothing when the route or dialog went without
 * one. Some steps finish within the call and are checked straight away, while others go through
 * the event loop and are awaited with waitFor. Where a test must stop halfway, it holds a
 * Completer and decides itself when the answer comes.
 */
#include "app/theme/motion.h"
#include "app/widgets/hosts.h"
#include "app/widgets/navigation/container_transform.h"
#include "app/widgets/navigator.h"
#include "app/widgets/scaffold_state.h"
#include "tests/support/test_util.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::waitFor;

// A navigator with a first page and one pushed page.
struct TwoPages {
    // Must stay the first member: the initialisers of the two futures below already push onto it.
    Navigator nav;
    Future<RouteResult> first = nav.pushRoute(QStringLiteral("widgets/gallery"));
    Future<RouteResult> second = nav.pushRoute(QStringLiteral("widgets/gallery_sheet"));
    // Asks the navigator each time, because the top route changes with every push and pop.
    RouteHandle* top() const { return nav.current(); }
};

// The value given to pop reaches the future of the page that goes, not that of the page below it.
TEST(Navigator, PushPopCompletesWithTheResult) {
    TwoPages p;
    ASSERT_EQ(p.nav.depth(), 2);
    EXPECT_TRUE(p.top()->impliesBack());
    p.nav.pop(QStringLiteral("picked"));
    ASSERT_TRUE(p.second.isCompleted());
    EXPECT_EQ(p.second.result(), RouteResult(QStringLiteral("picked")));
    EXPECT_EQ(p.nav.depth(), 1);
    // The first page stays.
    p.nav.back();
    // With one page left, neither the back above nor this pop may remove it, so its future stays
    // open too.
    p.nav.pop();
    EXPECT_EQ(p.nav.depth(), 1);
    EXPECT_FALSE(p.first.isCompleted());
}

// Each layout's page transition: a horizontal shared axis over the
// surface colour in the mobile layout, a fade on the desktop, with their
// reverse durations.
TEST(Navigator, PageTransitionOfEachLayout) {
    struct Row {
        bool mobile;
        const char* kind;
        int reverseDuration;
        bool fillsSurface;
    };
    const Row rows[] = {{true, "sharedAxis", 300, true}, {false, "fade", 200, false}};
    for (const Row& r : rows) {
        const PageMotion motion;
        EXPECT_EQ(motion.kind(r.mobile), QLatin1String(r.kind)) << r.mobile;
        EXPECT_EQ(motion.reverseDuration(r.mobile), r.reverseDuration) << r.mobile;
        EXPECT_EQ(motion.fillsSurface(r.mobile), r.fillsSurface) << r.mobile;
        // The forward duration only has to be positive; the reverse one is fixed to the
        // millisecond by the table.
        EXPECT_GT(motion.duration(r.mobile), 0) << r.mobile;
    }
}

// A push takes the layout of the moment: the global state's flag where a
// reader is installed, else the view's width.
TEST(Navigator, APushTakesTheLayoutOfItsMoment) {
    Navigator nav;
    nav.setViewWidth(1280);
    nav.pushRoute(QStringLiteral("widgets/gallery"));
    nav.pushRoute(QStringLiteral("widgets/gallery_sheet"));
    EXPECT_FALSE(nav.current()->mobileLayout());
    nav.setViewWidth(360);
    nav.pushRoute(QStringLiteral("widgets/gallery_rows"));
    EXPECT_TRUE(nav.current()->mobileLayout());
    // The width is still 360 at the next push, so a desktop layout there shows that the reader
    // outranks the width. The last push turns both round: flag true, width 1280, mobile layout.
    bool mobileFlag = false;
    nav.setMobileReader([&] { return mobileFlag; });
    nav.pushRoute(QStringLiteral("widgets/gallery_colors"));
    EXPECT_FALSE(nav.current()->mobileLayout());
    mobileFlag = true;
    nav.setViewWidth(1280);
    nav.pushRoute(QStringLiteral("widgets/gallery_charts"));
    EXPECT_TRUE(nav.current()->mobileLayout());
}

// A pop of a route with a before-pop hook waits for the hook (the page's
// exit animation); the view is told to remove the page only then, and the
// result follows. A replaced stack runs no hook.
TEST(Navigator, APopWaitsForTheBeforePopHook) {
    Navigator nav;
    nav.pushRoute(QStringLiteral("widgets/gallery"));
    QSignalSpy pushes(&nav, &Navigator::pushRequested);
    QSignalSpy pops(&nav, &Navigator::popRequested);
    const auto opened = nav.pushRoute(QStringLiteral("widgets/gallery_sheet"), {}, QStringLiteral("overlay"));
    ASSERT_EQ(pushes.count(), 1);
    RouteHandle* route = nav.current();
    EXPECT_EQ(route->transition(), QStringLiteral("overlay"));
    // Held by the test so that the pop can be stopped midway, as if the exit animation were still
    // running.
    Completer<bool> exit;
    int hooks = 0;
    route->setBeforePop([&] {
        ++hooks;
        return exit.future();
    });
    nav.pop(QStringLiteral("picked"));
    EXPECT_TRUE(route->isClosing());
    // Until the hook's future completes, the route is only marked as closing: the view has heard
    // nothing, the caller has no result and the page still counts in the depth.
    EXPECT_EQ(pops.count(), 0);
    EXPECT_FALSE(opened.isCompleted());
    EXPECT_EQ(nav.depth(), 2);
    nav.back();  // a second pop while closing does nothing more
    EXPECT_EQ(hooks, 1);
    // The rest of the pop runs inside this call, which is why the checks below need no event loop.
    exit.complete(true);
    EXPECT_EQ(pops.count(), 1);
    ASSERT_TRUE(opened.isCompleted());
    EXPECT_EQ(opened.result(), RouteResult(QStringLiteral("picked")));
    EXPECT_EQ(nav.depth(), 1);

    const auto again = nav.pushRoute(QStringLiteral("widgets/gallery_sheet"), {}, QStringLiteral("overlay"));
    nav.current()->setBeforePop([&] {
        ++hooks;
        return Completer<bool>().future();  // never ends
    });
    // Had the replacement gone through the hook, the count would be 2 and the close would be
    // waiting for an answer that does not come.
    nav.openAlone(QStringLiteral("widgets/gallery"));
    EXPECT_EQ(hooks, 1);
    EXPECT_TRUE(again.isCompleted());
}

// The container transform's schedule at sample times of a 300 ms opening.
TEST(ContainerTransform, OpacityCurveAndRectangle) {
    // The opening samples fit a fade from 60 to 120 ms, so 90 ms gives (90 - 60) / 60 = 0.5. The
    // closing samples are its mirror image in time, from 180 to 240 ms, with 0.5 at 210 ms.
    struct Row {
        int ms;
        double opening, closingFlipped;
    };
    const Row rows[] = {{0, 0, 0},   {30, 0, 0},    {60, 0, 0},  {90, 0.5, 0}, {120, 1, 0},
                        {180, 1, 0}, {210, 1, 0.5}, {240, 1, 1}, {300, 1, 1}};
    const ContainerTransform transform;
    for (const Row& r : rows) {
        const double t = r.ms / 300.0;
        EXPECT_NEAR(transform.pageOpacity(t, false), r.opening, 1e-9) << r.ms;
        EXPECT_NEAR(transform.pageOpacity(t, true), r.closingFlipped, 1e-9) << r.ms;
    }
    // Fast out, slow in; closing mirrors it in time unless interrupted.
    EXPECT_NEAR(transform.curve(0.5, false, false),
                namedCurve(QStringLiteral("standard")).valueForProgress(0.5), 1e-9);
    // At t = 0.1 an uninterrupted close equals 1 minus the opening curve at 0.9. An interrupted
    // one follows the opening curve itself.
    for (double t : {0.1, 0.35, 0.8}) {
        EXPECT_NEAR(transform.curve(t, true, false), 1 - transform.curve(1 - t, false, false), 1e-9);
        EXPECT_DOUBLE_EQ(transform.curve(t, true, true), transform.curve(t, false, false));
    }
    EXPECT_GT(transform.curve(0.5, false, false), 0.7);  // most of the way by half time
    // Each edge moves linearly with the given progress: halfway, the top goes from 200 to 100 and
    // the height from 60 to (60 + 800) / 2 = 430.
    const QRectF closed(0, 200, 400, 60), full(0, 0, 400, 800);
    EXPECT_EQ(transform.rectAt(closed, full, 0), closed);
    EXPECT_EQ(transform.rectAt(closed, full, 1), full);
    EXPECT_EQ(transform.rectAt(closed, full, 0.5), QRectF(0, 100, 400, 430));
}

// A sheet host over a navigator, without the layer: each opened sheet's
// route is kept, as the layer would get it.
struct SheetsOverPages {
    // Declared before the host, so it is destroyed after the host that was given a pointer to it.
    Navigator nav;
    SheetHost host;
    // A QPointer turns null when its route is deleted, so an entry for a closed sheet can't
    // dangle.
    std::vector<QPointer<RouteHandle>> sheets;
    SheetsOverPages() {
        nav.openAlone(QStringLiteral("widgets/gallery"));
        host.setNavigator(&nav);
        // Above the 600 limit of the mobile view, so sheets open at the side unless a test narrows
        // the width.
        host.setViewWidth(800);
        // The lambda keeps this, so the struct must not be copied or moved once built. With the
        // host as context, the connection ends together with it.
        QObject::connect(&host, &SheetHost::openRequested, &host,
                         [this](RouteHandle* route, int, const QVariant&, const QVariantMap&,
                                const QVariantMap&) { sheets.push_back(route); });
    }
    Future<RouteResult> sheet() { return host.showSheet(QStringLiteral("widgets/gallery_sheet"), {}, {}); }
};

// A sheet is aside while at least one page pushed after it is still on the navigator's stack. The
// test follows the first sheet through other sheets, two pages and a replaced stack, and its
// future stays open until the sheet itself is popped.
TEST(Sheets, APagePushedOverASheetPutsItAsideUntilThePageGoes) {
    SheetsOverPages s;
    const Future<RouteResult> first = s.sheet();
    ASSERT_EQ(s.sheets.size(), 1u);
    RouteHandle* sheet = s.sheets[0];
    EXPECT_FALSE(sheet->isAside());
    EXPECT_FALSE(s.host.opensInPlace());

    // Over a sheet, an extension takes its usual kind: a side sheet here,
    // above the first, which stays.
    s.host.showExtend(QStringLiteral("widgets/gallery_sheet"), {}, {});
    ASSERT_EQ(s.sheets.size(), 2u);
    // The extension went to the sheet host, so the navigator's depth has not moved.
    EXPECT_EQ(s.nav.depth(), 1);
    EXPECT_FALSE(sheet->isAside());
    s.sheets[1]->pop();
    EXPECT_EQ(s.host.openCount(), 1);

    // A page, by showExtend or straight through the navigator.
    QSignalSpy aside(sheet, &RouteHandle::asideChanged);
    // At width 800 an extension would be a side sheet; forceFull makes it a page, which goes onto
    // the navigator's stack.
    ExtendOptions full;
    full.forceFull = true;
    s.host.showExtend(QStringLiteral("widgets/gallery"), {}, full);
    EXPECT_EQ(s.nav.depth(), 2);
    EXPECT_TRUE(sheet->isAside());
    s.nav.pushRoute(QStringLiteral("widgets/gallery"));
    EXPECT_TRUE(sheet->isAside());
    // Still one signal after two pages: asideChanged tells of a change of state, not of each page
    // that covers the sheet.
    EXPECT_EQ(aside.count(), 1);
    // A sheet opened over the pages shows.
    s.sheet();
    ASSERT_EQ(s.sheets.size(), 3u);
    EXPECT_FALSE(s.sheets[2]->isAside());
    // The view is mobile now, yet a sheet is on top, so nothing opens in place. Once that sheet is
    // popped, a page is on top and the answer turns to true.
    s.host.setViewWidth(500);
    EXPECT_FALSE(s.host.opensInPlace());
    s.sheets[2]->pop();
    EXPECT_TRUE(s.host.opensInPlace());  // a row on the page, in the mobile view
    s.host.setViewWidth(800);

    // Two pages cover the sheet, so it has to stay aside after the first pop and come back only
    // with the second.
    s.nav.pop();
    EXPECT_TRUE(sheet->isAside());
    s.nav.pop();
    EXPECT_FALSE(sheet->isAside());
    EXPECT_EQ(aside.count(), 2);
    EXPECT_FALSE(first.isCompleted());
    EXPECT_EQ(s.host.openCount(), 1);

    // A replaced stack: the pages from then on are above the sheet.
    s.nav.pushRoute(QStringLiteral("widgets/gallery"));
    EXPECT_TRUE(sheet->isAside());
    // The new page is itself opened after the sheet but becomes the base of the stack, so it
    // doesn't cover the sheet. The push that follows does.
    s.nav.openAlone(QStringLiteral("widgets/gallery"));
    EXPECT_FALSE(sheet->isAside());
    s.nav.pushRoute(QStringLiteral("widgets/gallery"));
    EXPECT_TRUE(sheet->isAside());

    // Closed while put away: the result arrives and the sheet leaves.
    sheet->pop(QStringLiteral("done"));
    ASSERT_TRUE(first.isCompleted());
    EXPECT_EQ(first.result(), RouteResult(QVariant(QStringLiteral("done"))));
    EXPECT_EQ(s.host.openCount(), 0);
    EXPECT_EQ(s.host.shownCount(), 0);
}

// A name that leads to no page must not leave its caller waiting: the future is complete on return
// and the stack is untouched.
TEST(Navigator, UnknownRouteCompletesAtOnceWithNothing) {
    Navigator nav;
    const auto f = nav.pushRoute(QStringLiteral("views/none"));
    ASSERT_TRUE(f.isCompleted());
    EXPECT_EQ(f.result(), std::nullopt);
    EXPECT_EQ(nav.depth(), 0);
}

// The replaced pages complete so that their callers are released. The new page is alone on the
// stack and therefore offers no way back.
TEST(Navigator, OpenAloneReplacesTheStack) {
    TwoPages p;
    const auto alone = p.nav.openAlone(QStringLiteral("widgets/gallery"));
    EXPECT_EQ(p.nav.depth(), 1);
    EXPECT_TRUE(p.first.isCompleted());
    EXPECT_TRUE(p.second.isCompleted());
    EXPECT_FALSE(alone.isCompleted());
    EXPECT_FALSE(p.nav.current()->impliesBack());
}

// Each back takes one step only: layer 2, then layer 1, and the page itself when no layer is left.
TEST(Navigator, BackRemovesTheNewestLayerFirst) {
    TwoPages p;
    std::vector<int> ran;
    p.top()->addBackLayer([&] { ran.push_back(1); });
    p.top()->addBackLayer([&] { ran.push_back(2); });
    p.nav.back();
    EXPECT_EQ(ran, (std::vector<int>{2}));
    EXPECT_EQ(p.nav.depth(), 2);
    p.nav.back();
    EXPECT_EQ(ran, (std::vector<int>{2, 1}));
    p.nav.back();
    EXPECT_EQ(p.nav.depth(), 1);
}

TEST(Navigator, AQuietlyRemovedLayerRunsNothing) {
    TwoPages p;
    bool ran = false;
    const int id = p.top()->addBackLayer([&] { ran = true; });
    // Removal by id drops the callback without calling it, so the next back finds no layer and
    // pops the page.
    p.top()->removeBackLayer(id);
    p.nav.back();
    EXPECT_FALSE(ran);
    EXPECT_EQ(p.nav.depth(), 1);
}

TEST(Navigator, LeaveVeto) {
    struct Row {
        bool answer;
        int depthAfter;
    };
    // Each answer gets a fresh stack, because a yes removes the page that was asked.
    for (const Row r : {Row{false, 2}, Row{true, 1}}) {
        TwoPages p;
        Completer<bool> answer;
        int asked = 0;
        p.top()->setVeto([&] {
            ++asked;
            return answer.future();
        });
        p.nav.back();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(p.nav.depth(), 2);  // still asking
        answer.complete(r.answer);
        EXPECT_TRUE(waitFor([&] { return p.nav.depth() == r.depthAfter; })) << r.answer;
    }
}

// Three pages are needed: after the close two remain, and a yes applied to whatever is on top
// would bring the depth down to 1.
TEST(Navigator, ALateYesAfterThePageClosedPopsNothing) {
    Navigator nav;
    nav.pushRoute(QStringLiteral("widgets/gallery"));
    nav.pushRoute(QStringLiteral("widgets/gallery"));
    nav.pushRoute(QStringLiteral("widgets/gallery_sheet"));
    Completer<bool> answer;
    nav.current()->setVeto([&] { return answer.future(); });
    nav.back();
    // A pop on the route goes past the veto, which only back asks.
    nav.current()->pop();  // closed by other means meanwhile
    ASSERT_EQ(nav.depth(), 2);
    answer.complete(true);
    // Gives a continuation still in the event queue the chance to run before the depth is checked
    // again.
    QCoreApplication::processEvents();
    EXPECT_EQ(nav.depth(), 2);
}

// A back that a layer has used up ends there, so the veto must not be asked as well.
TEST(Navigator, LayersGoBeforeTheVetoIsAsked) {
    TwoPages p;
    int asked = 0;
    p.top()->setVeto([&] {
        ++asked;
        return Future<bool>::ready(false);
    });
    bool layer = false;
    p.top()->addBackLayer([&] { layer = true; });
    p.nav.back();
    EXPECT_TRUE(layer);
    EXPECT_EQ(asked, 0);
}

TEST(Scaffold, SearchSteps) {
    TwoPages p;
    ScaffoldState s;
    // The search layer lives on this route; clearPressed reaches it from there when the text is
    // already empty.
    s.setRoute(p.top());
    s.setSearchEnabled(true);
    s.setAutoAddSearch(true);
    QStringList heard;
    QObject::connect(&s, &ScaffoldState::search, [&](const QString& t) { heard << t; });
    EXPECT_TRUE(s.showSearchButton());
    s.enterSearch();
    EXPECT_TRUE(s.searching());
    EXPECT_FALSE(s.showSearchButton());
    // The layer the view registers while searching.
    p.top()->addBackLayer([&] { s.exitSearching(); });
    // Longer text is cut rather than refused: 300 characters become 256.
    s.setSearchText(QString(300, QLatin1Char('x')));
    EXPECT_EQ(s.searchText().size(), 256);
    // Drops whatever the steps so far have reported, so that only the two presses are counted.
    heard.clear();
    s.clearPressed();  // text: emptied, search stays
    EXPECT_EQ(heard, QStringList{QString()});
    EXPECT_TRUE(s.searching());
    s.clearPressed();  // empty: the layer goes, search ends
    // Leaving the search reports an empty text once more, although the text was empty already.
    EXPECT_EQ(heard, (QStringList{QString(), QString()}));
    EXPECT_FALSE(s.searching());
    EXPECT_EQ(p.top()->backLayers(), 0);
    // The second press used up the layer and not the page.
    EXPECT_EQ(p.nav.depth(), 2);
}

// Reports arrive through the event loop, so an expected one is awaited. Where none may come, the
// events are processed first and the count is checked after that.
TEST(Scaffold, KeywordsWithoutDuplicatesReportedAfterTheFirstFrameAndOnChange) {
    ScaffoldState s;
    s.setReportsKeywords(true);
    QList<QStringList> reports;
    QObject::connect(&s, &ScaffoldState::keywordsUpdated, [&](const QStringList& k) { reports << k; });
    s.addKeyword(QStringLiteral("a"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(reports.isEmpty());  // nothing before the first frame
    s.firstFrameDrawn();
    ASSERT_TRUE(waitFor([&] { return reports.size() == 1; }));
    EXPECT_EQ(reports.back(), QStringList{QStringLiteral("a")});
    // A duplicate leaves the list as it is, so only the b after it brings the second report.
    s.addKeyword(QStringLiteral("a"));
    s.addKeyword(QStringLiteral("b"));
    ASSERT_TRUE(waitFor([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.back(), (QStringList{"a", "b"}));
    s.deleteKeyword(QStringLiteral("a"));
    ASSERT_TRUE(waitFor([&] { return reports.size() == 3; }));
    EXPECT_EQ(reports.back(), QStringList{QStringLiteral("b")});
    // A change that changes nothing is not told.
    s.deleteKeyword(QStringLiteral("zzz"));
    s.addKeyword(QStringLiteral("b"));
    QCoreApplication::processEvents();
    EXPECT_EQ(reports.size(), 3);
}

// One state runs through all the steps, so their order matters: a positive delta folds the button,
// the zero after it leaves it folded, -3 extends it and 2 folds it again.
TEST(Scaffold, FloatingButtonFollowsTheScrollDirection) {
    ScaffoldState s;
    EXPECT_TRUE(s.fabExtended());
    for (auto [delta, extended] :
         {std::pair{10.0, false}, {5.0, false}, {0.0, false}, {-3.0, true}, {2.0, false}}) {
        s.userScrolled(delta);
        EXPECT_EQ(s.fabExtended(), extended) << delta;
    }
}

// One dialog is active at a time and pending counts it too. After one closes, the next comes up
// through the event loop, hence the waits. Finishing hands over a value, dismissing hands over
// nothing.
TEST(DialogHost, RequestsShowInOrderAndCompleteWithResultOrNothing) {
    DialogHost host;
    const auto first = host.showCommonDialog(QUrl(QStringLiteral("qrc:/a.qml")));
    MessageBoxOptions m;
    m.message = QStringLiteral("sure?");
    const auto second = host.showMessage(m);
    MessageBoxOptions fixed = m;
    fixed.dismissible = false;
    const auto third = host.showMessage(fixed);
    EXPECT_EQ(host.pending(), 3);
    ASSERT_TRUE(host.active());
    EXPECT_FALSE(host.isMessage());
    host.finish(QStringLiteral("value"));
    EXPECT_EQ(first.result(), RouteResult(QStringLiteral("value")));
    ASSERT_TRUE(waitFor([&] { return host.active(); }));
    EXPECT_TRUE(host.isMessage());
    EXPECT_EQ(host.message(), "sure?");
    host.dismiss();
    ASSERT_TRUE(second.isCompleted());
    EXPECT_EQ(second.result(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return host.active(); }));
    host.dismiss();  // not dismissible
    EXPECT_FALSE(third.isCompleted());
    // The dialog's own pop is not held back by dismissible, which only refuses a dismissal from
    // outside.
    host.route()->pop(true);  // the dialog closes itself
    ASSERT_TRUE(third.isCompleted());
    EXPECT_EQ(third.result(), std::optional<bool>(true));
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.active());
}

// The message carries a tag and a line break on purpose: plainToRich has to escape the one and
// turn the other into a br tag, as a later check on the shown request expects.
DialogRequest brokerRequest(const QString& title, bool dismissible = true) {
    DialogRequest r;
    r.title = title;
    r.message = DialogRequest::plainToRich(QStringLiteral("<b>as typed</b>\nnext line"));
    r.buttons = {{QStringLiteral("No"), false}, {QStringLiteral("Yes"), true}};
    r.dismissible = dismissible;
    return r;
}

TEST(DialogHost, BrokerRequestsJoinTheQueueInOrderAndAnswerTheBroker) {
    DialogBroker broker;
    // Asked before the host was there.
    const auto early = broker.open(brokerRequest(QStringLiteral("early")));
    DialogHost host;
    const auto own = host.showCommonDialog(QUrl(QStringLiteral("qrc:/a.qml")));
    // Requests already open at the broker join behind what the host has queued by now. The order
    // is therefore own, early, late, although early was asked first.
    host.setBroker(&broker);
    const auto late = broker.open(brokerRequest(QStringLiteral("late"), false));
    EXPECT_EQ(host.pending(), 3);
    ASSERT_TRUE(host.active());
    EXPECT_FALSE(host.isRequest());  // the host's own dialog was first
    host.finish(QStringLiteral("own"));
    ASSERT_TRUE(waitFor([&] { return host.active(); }));
    ASSERT_TRUE(host.isRequest());
    EXPECT_EQ(host.request().value(QStringLiteral("title")), "early");
    EXPECT_EQ(host.request().value(QStringLiteral("message")), "&lt;b&gt;as typed&lt;/b&gt;<br>next line");
    EXPECT_EQ(host.title(), "early");
    EXPECT_TRUE(host.filter());
    host.dismiss();
    ASSERT_TRUE(early.isCompleted());
    EXPECT_EQ(early.result(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return host.active(); }));
    EXPECT_EQ(host.title(), "late");
    EXPECT_FALSE(host.dismissible());
    host.dismiss();           // refused: it may not be dismissed
    host.finish(QVariant());  // nor closed without a value: it stays
    ASSERT_TRUE(waitFor([&] { return host.active(); }));
    EXPECT_EQ(host.title(), "late");
    EXPECT_FALSE(late.isCompleted());
    // False is an answer in its own right, unlike the empty value refused above, so it closes even
    // a dialog that can't be dismissed.
    host.finish(false);
    ASSERT_TRUE(late.isCompleted());
    EXPECT_EQ(late.result(), DialogAnswer(false));
    EXPECT_EQ(own.result(), RouteResult(QStringLiteral("own")));
    EXPECT_TRUE(broker.pending().empty());
}

TEST(DialogHost, ABrokerRequestAnsweredElsewhereLeavesTheQueue) {
    DialogBroker broker;
    DialogHost host;
    host.setBroker(&broker);
    const auto first = broker.open(brokerRequest(QStringLiteral("first")));
    const auto second = broker.open(brokerRequest(QStringLiteral("second")));
    const auto third = broker.open(brokerRequest(QStringLiteral("third")));
    QSignalSpy current(&host, &DialogHost::currentChanged);
    // A queued one and then the shown one are answered by someone else.
    EXPECT_TRUE(broker.answer(2, true));
    // The ids count up from 1 in the order of opening, so 2 was the queued second request. It
    // leaves the queue while the first stays on show.
    EXPECT_EQ(host.pending(), 2);
    EXPECT_TRUE(broker.answer(1, false));
    ASSERT_TRUE(waitFor([&] { return host.active() && host.title() == "third"; }));
    EXPECT_EQ(first.result(), DialogAnswer(false));
    EXPECT_EQ(second.result(), DialogAnswer(true));
    EXPECT_FALSE(current.isEmpty());
    // A host that lets go of its broker leaves the rest open and unanswered.
    host.setBroker(nullptr);
    // The host forgets the requests, but they remain with the broker, so the last one can still be
    // answered.
    EXPECT_EQ(host.pending(), 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(third.isCompleted());
    ASSERT_EQ(broker.pending().size(), 1u);
    // The next host takes it up.
    DialogHost next;
    next.setBroker(&broker);
    // Taking up a waiting request happens within setBroker when the host is idle, so no wait is
    // needed.
    ASSERT_TRUE(next.active());
    EXPECT_EQ(next.title(), "third");
    next.finish(true);
    EXPECT_EQ(third.result(), DialogAnswer(true));
}

TEST(DialogHost, ABrokerThatGoesTakesItsRequestsWithIt) {
    DialogHost host;
    // On the heap so that it can be destroyed while the host is still alive.
    auto broker = std::make_unique<DialogBroker>();
    host.setBroker(broker.get());
    const auto asked = broker->open(brokerRequest(QStringLiteral("gone")));
    const auto own = host.showMessage({});
    ASSERT_TRUE(host.isRequest());
    broker.reset();
    EXPECT_EQ(host.broker(), nullptr);
    ASSERT_TRUE(waitFor([&] { return host.active() && host.isMessage(); }));
    // Only the broker's request has left the queue; the host's own message behind it moves up.
    EXPECT_EQ(host.pending(), 1);
    // Whoever asked is released with no answer instead of waiting on a broker that is gone.
    ASSERT_TRUE(waitFor([&] { return asked.isCompleted(); }));
    EXPECT_EQ(asked.result(), std::nullopt);
}

TEST(MessageBar, OneAtATimeInOrder) {
    MessageBarHost bar;
    bar.setDuration(20);
    QStringList shown;
    QObject::connect(&bar, &MessageBarHost::currentChanged, [&] {
        // The signal may come more than once for the same message, so a text equal to the last one
        // noted is skipped.
        if (bar.showing() && (shown.isEmpty() || shown.back() != bar.current())) shown << bar.current();
    });
    bar.show(QStringLiteral("one"));
    bar.show(QStringLiteral("two"));
    bar.show(QStringLiteral("three"));
    EXPECT_EQ(bar.current(), "one");
    // Relies on the bar showing without a gap from one message to the next; a gap could end this
    // wait before all three had their turn.
    ASSERT_TRUE(waitFor([&] { return !bar.showing(); }));
    EXPECT_EQ(shown, (QStringList{"one", "two", "three"}));
}

}  // namespace
}  // namespace brisel
