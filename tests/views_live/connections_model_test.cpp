/*
 * These tests pin how the connections model turns one full list of connections per poll into row
 * inserts, removals and data changes, without a model reset that would cost a view its scroll
 * position and current row. They call apply() with a list and a filter, or prepare() and take()
 * when the steps are worked out on another thread, and then compare the rows shown with the
 * expected ids. Signal spies check that no more is announced than changed. The last test covers
 * the texts built from a single connection.
 */
#include "app/views/connection/connections_model.h"

#include "app/views/connection/tracker_texts.h"
#include "tests/views_live/live_test_support.h"

#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace brisel {
namespace {

using test::connection;

// Reads the ids through data(), as a view would, so the comparison covers what is displayed and
// not the model's own storage.
std::vector<QString> shownIds(const ConnectionsModel& model) {
    std::vector<QString> ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.push_back(model.data(model.index(row), ConnectionsModel::IdRole).toString());
    }
    return ids;
}

// The reference result: a plain pass over the list that keeps its order and drops what the filter
// rejects. However the model reaches its rows, it must end up equal to this.
std::vector<QString> idsOf(const std::vector<TrackerInfo>& list, const TrackerInfosState& filter) {
    std::vector<QString> ids;
    for (const auto& info : list) {
        if (filter.accepts(info)) ids.push_back(QString::fromStdString(info.id));
    }
    return ids;
}

// The seed is fixed, so a failing poll number can be reproduced. Each round mixes removals,
// inserts, figure changes and sometimes a swap or a new filter, since combined steps are where row
// numbers are easiest to get wrong.
TEST(ConnectionsModelTest, RandomChurnIsAppliedStepByStepWithoutReset) {
    ConnectionsModel model;
    test::ModelWatch watch(&model);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    std::mt19937 random(7);
    std::vector<TrackerInfo> list;
    int nextId = 0;
    TrackerInfosState filter;
    for (int poll = 0; poll < 100; ++poll) {
        // Drop some, add some (also in the middle), move byte counts.
        std::erase_if(list, [&](const TrackerInfo&) { return random() % 10 == 0; });
        const int added = static_cast<int>(random() % 8);
        for (int k = 0; k < added; ++k) {
            // The remainder runs from 0 to the list's size inclusive, so an entry can land at the
            // front, in the middle or at the very end.
            const auto at = list.empty() ? 0 : random() % (list.size() + 1);
            // Ids are never reused, while the hosts are drawn from h0 to h4, so about a fifth of
            // the new entries have the host h1 that the query below looks for.
            list.insert(list.begin() + static_cast<std::ptrdiff_t>(at),
                        connection("c" + std::to_string(nextId++), "h" + std::to_string(random() % 5)));
        }
        for (auto& info : list) {
            if (random() % 3 == 0) info.download += 100;
        }
        // Happens at polls 24, 49, 74 and 99. The first two fall in unfiltered rounds and the last
        // two in filtered ones, so reordering is met in both.
        if (poll % 25 == 24 && list.size() > 2) {
            std::swap(list.front(), list.back());  // the core's order changed
        }
        // Ten polls without a query alternate with ten for h1, so rows also vanish and return
        // without the connections themselves closing.
        filter.query = poll % 20 < 10 ? "" : "h1";
        model.apply(list, filter);
        ASSERT_EQ(shownIds(model), idsOf(list, filter)) << "poll " << poll;
    }
    EXPECT_EQ(watch.resets(), 0);
    EXPECT_GT(changes.count(), 0);
}

TEST(ConnectionsModelTest, AFigureChangeReportsOnlyItsRolesAndKeepsTheRow) {
    ConnectionsModel model;
    std::vector<TrackerInfo> list{connection("a"), connection("b"), connection("c")};
    model.apply(list, {});
    // The spies are attached after the first apply(), so the initial inserts are not counted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    list[1].download = 4096;
    model.apply(list, {});
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // The arguments of dataChanged are the first index, the last index and the roles, in that
    // order.
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    const auto roles = changed[0][2].value<QList<int>>();
    EXPECT_TRUE(roles.contains(ConnectionsModel::DownloadRole));
    // The source text contains the byte figures, so it changes along with the download count; the
    // description and the chains do not.
    EXPECT_TRUE(roles.contains(ConnectionsModel::SourceRole));
    EXPECT_FALSE(roles.contains(ConnectionsModel::DescRole));
    EXPECT_FALSE(roles.contains(ConnectionsModel::ChainsRole));
}

// Nearby changes share one signal even when an unchanged row lies between them: moving rows 1 and
// 3 gives the single range 1 to 3. Distant ones stay apart, as rows 0, 1, 2 and 60 give 0 to 2 and
// 60 to 60. The cases do not fix the exact gap at which a range splits.
TEST(ConnectionsModelTest, ChangedRowsCloseTogetherAreReportedAsOneRange) {
    struct Case {
        std::vector<int> moved;  // rows whose download moves
        std::vector<std::pair<int, int>> ranges;
    };
    for (const auto& c : std::vector<Case>{
             {{}, {}},
             {{0}, {{0, 0}}},
             {{1, 3}, {{1, 3}}},
             {{0, 1, 2, 60}, {{0, 2}, {60, 60}}},
             {{5, 30, 99}, {{5, 5}, {30, 30}, {99, 99}}},
         }) {
        ConnectionsModel model;
        std::vector<TrackerInfo> list;
        for (int i = 0; i < 100; ++i) list.push_back(connection("c" + std::to_string(i)));
        model.apply(list, {});
        for (int row : c.moved) list[static_cast<std::size_t>(row)].download += 10;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.apply(list, {});
        std::vector<std::pair<int, int>> ranges;
        for (const auto& args : changed) {
            ranges.emplace_back(args[0].value<QModelIndex>().row(), args[1].value<QModelIndex>().row());
            const auto roles = args[2].value<QList<int>>();
            // The roles are compared as a list, so their order counts as well.
            EXPECT_EQ(roles, (QList<int>{ConnectionsModel::SourceRole, ConnectionsModel::DownloadRole}));
        }
        EXPECT_EQ(ranges, c.ranges);
    }
}

TEST(ConnectionsModelTest, StepsPreparedOnAWorkerAreTakenOnlyOverTheRowsTheyWereMadeFor) {
    ConnectionsModel model;
    test::ModelWatch watch(&model);
    std::vector<TrackerInfo> list{connection("a"), connection("b"), connection("c")};
    model.apply(list, {});
    // Identifies the exact set of rows the prepared steps will be based on; take() later checks
    // against it.
    const auto shown = model.shown();
    std::vector<TrackerInfo> next{connection("b", "example.com", {"DIRECT"}, "", 0, 512), connection("d")};
    // Both lists are captured by value and prepare() is called without a model object, so the
    // worker touches nothing the model may change meanwhile.
    auto prepared = QtConcurrent::run([shown, next] {
        return ConnectionsModel::prepare(shown, next, {}, QDateTime::currentDateTimeUtc());
    });
    prepared.waitForFinished();
    auto update = prepared.takeResult();
    // The rows shown still are the ones it was made for.
    EXPECT_EQ(shownIds(model), (std::vector<QString>{"a", "b", "c"}));
    EXPECT_EQ(model.shown(), shown);

    // Once the shown rows were replaced (here by a filter that keeps them
    // all), it is refused untouched.
    TrackerInfosState filter;
    filter.query = "example";
    filter.keywords = {"DIRECT"};
    // The ids stay a, b and c, yet the rows were replaced by a new apply(). A match by content
    // would wrongly accept the old steps, so the refusal shows that identity is what counts.
    model.apply(list, filter);
    auto stale = update;
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    EXPECT_FALSE(model.take(stale));
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(shownIds(model), (std::vector<QString>{"a", "b", "c"}));

    // Over the rows it was made for it shows the new list, and what it
    // replaced stays in it.
    ConnectionsModel fresh;
    test::ModelWatch freshWatch(&fresh);
    fresh.apply(list, {});
    update = ConnectionsModel::prepare(fresh.shown(), next, {}, QDateTime::currentDateTimeUtc());
    const auto before = fresh.shown();
    ASSERT_TRUE(fresh.take(update));
    EXPECT_EQ(shownIds(fresh), (std::vector<QString>{"b", "d"}));
    EXPECT_EQ(fresh.data(fresh.index(0), ConnectionsModel::DownloadRole).toDouble(), 512);
    // The replaced rows end up in the update, which leaves the caller to decide where they are
    // released.
    EXPECT_EQ(update.after, before);
    EXPECT_FALSE(fresh.take(update));  // once only
    EXPECT_EQ(watch.resets() + freshWatch.resets(), 0);
}

// A row must match all the keywords and the query. Proxy alone keeps a and c, and adding node-2
// leaves only c. One model serves all the cases, so each also tests the change from the previous
// filter.
TEST(ConnectionsModelTest, KeywordsAndQueryNarrowAsTheFilterSays) {
    ConnectionsModel model;
    std::vector<TrackerInfo> list{connection("a", "alpha.example", {"Proxy", "node-1"}, "chrome"),
                                  connection("b", "beta.example", {"DIRECT"}, "curl"),
                                  connection("c", "", {"Proxy", "node-2"}, "")};
    // With no host, this row can be found by address only through the destination IP.
    list[2].metadata.destinationIP = "10.0.0.7";
    struct Case {
        std::vector<std::string> keywords;
        std::string query;
        std::vector<QString> ids;
    };
    for (const auto& c : std::vector<Case>{
             {{}, "", {"a", "b", "c"}},
             {{"Proxy"}, "", {"a", "c"}},
             {{"Proxy", "node-2"}, "", {"c"}},
             {{"curl"}, "", {"b"}},  // the process counts as a keyword
             {{"Prox"}, "", {}},     // keywords match exactly
             {{}, "  ALPHA ", {"a"}},
             {{}, "node", {"a", "c"}},
             {{}, "10.0.0.7", {"c"}},
             {{}, " 10.0.0.7", {}},  // the address is compared untrimmed
         }) {
        TrackerInfosState filter;
        filter.keywords = c.keywords;
        filter.query = c.query;
        model.apply(list, filter);
        EXPECT_EQ(shownIds(model), c.ids) << c.query;
    }
}

// Checks the texts as fields are filled and emptied. 1536 bytes is 1.5 times 1024 and so reads
// 1.5KB, and the user id follows the process name in parentheses. Without a host, the description
// loses both the host and its slash.
TEST(TrackerTextsTest, DescriptionSourceAndDetails) {
    TrackerInfo info = connection("x", "example.com", {"Proxy", "node"}, "chrome", 1536, 0);
    info.metadata.uid = 1000;
    EXPECT_EQ(info.desc(), "tcp://example.com/93.184.216.34:443");
    info.metadata.host.clear();
    EXPECT_EQ(info.desc(), "tcp://93.184.216.34:443");
    const QString source = trackerSourceText(info);
    EXPECT_TRUE(source.contains(QStringLiteral("chrome(1000) \u00B7 1.5KB \u2191 0B \u2193")))
        << source.toStdString();

    info.metadata.process.clear();
    info.metadata.uid = 0;
    // An empty process must drop its separator too, or two dots would stand side by side.
    EXPECT_FALSE(trackerSourceText(info).contains(QStringLiteral("\u00B7  \u00B7")));
    std::vector<QString> labels;
    for (const auto& row : trackerDetailRows(info)) labels.push_back(row.labelKey);
    // Rows without a value, such as the process here, are left out, and the order of the rest is
    // fixed.
    EXPECT_EQ(labels, (std::vector<QString>{"creationTime", "networkType", "rule", "destination", "upload",
                                            "download"}));
    info.rulePayload = "example.com";
    info.metadata.dnsMode = DnsMode::fakeIp;
    // The payload joins the rule in parentheses at index 2, and the DNS mode adds a row at the end
    // once it is set.
    const auto rows = trackerDetailRows(info);
    EXPECT_EQ(rows[2].value, QStringLiteral("Match(example.com)"));
    EXPECT_EQ(rows.back().labelKey, QStringLiteral("dnsMode"));
    EXPECT_EQ(rows.back().value, QStringLiteral("fakeIp"));
}

}  // namespace
}  // namespace brisel
