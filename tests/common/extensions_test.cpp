/*
 * Checks the small helpers for strings, numbers, dates, lists, sets, network interfaces and files.
 * Most are pure functions, compared with literal results or run through tables of input and
 * expected output. The file helpers return tasks that test::runTask carries out, and their
 * failures surface as std::runtime_error. Their test works in one temporary folder, where later
 * steps use files and folders left by earlier ones, so its order matters.
 */
#include "app/common/collection_ext.h"
#include "app/common/date_ext.h"
#include "app/common/file_ext.h"
#include "app/common/fixed_list.h"
#include "app/common/network_interface_ext.h"
#include "app/common/num_ext.h"
#include "app/common/string_ext.h"
#include "tests/common/qt_print.h"
#include "tests/common/task_util.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace brisel {
namespace {

TEST(StringExtension, Table) {
    EXPECT_TRUE(StringExtension::isUrl("https://example.com/a?b=1"));
    EXPECT_TRUE(StringExtension::isUrl("HTTP://example.com"));
    // Only what the download client can fetch.
    EXPECT_FALSE(StringExtension::isUrl("ftp://files.example.com"));
    EXPECT_FALSE(StringExtension::isUrl("data:text/plain,hi"));
    EXPECT_FALSE(StringExtension::isUrl("file:///etc/passwd"));
    // Both parts are required: a scheme without a host is refused, and so is a host without a
    // scheme.
    EXPECT_FALSE(StringExtension::isUrl("http://"));
    EXPECT_FALSE(StringExtension::isUrl("example.com"));
    EXPECT_EQ(StringExtension::toMd5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(StringExtension::toMd5("中"), "aed1dfbc31703955e64806b799b67645");
    // Decodes what follows the "base64," marker; "aGk=" is "hi". Nothing after the marker, no
    // marker and characters outside the alphabet all give nullopt, so a caller never has to tell
    // an empty result from a failed one in these cases.
    EXPECT_EQ(StringExtension::getBase64("data:image/png;base64,aGk="), QByteArray("hi"));
    EXPECT_EQ(StringExtension::getBase64("data:image/png;base64,"), std::nullopt);
    EXPECT_EQ(StringExtension::getBase64("no marker"), std::nullopt);
    EXPECT_EQ(StringExtension::getBase64("base64,@@@"), std::nullopt);
    EXPECT_TRUE(StringExtension::isSvg("icon.svg"));
    EXPECT_FALSE(StringExtension::isSvg("icon.svg.png"));
    // Candidates are trimmed before they are judged and returned, so "  a " gives "a" and a blank
    // string counts as absent. When no candidate is left the result is an empty string.
    EXPECT_EQ(StringNullExt::takeFirstValid(QString("  a "), {QString("b")}), "a");
    EXPECT_EQ(StringNullExt::takeFirstValid(QString("  "), {std::nullopt, QString(" "), QString(" c ")}),
              "c");
    EXPECT_EQ(StringNullExt::takeFirstValid(std::nullopt, {std::nullopt}), "");
}

TEST(NumExt, ScaleAndFixed) {
    // Only half of the scale's distance from 1 is applied: 1.4 gives a factor of 1.2, and 80 * 1.2
    // = 96. With mAp the factor stops at 1, so 14 is unchanged at 1.4 but shrinks to 14 * 0.9 =
    // 12.6 at 0.8.
    EXPECT_DOUBLE_EQ(NumExt::ap(80, 1.0), 80);
    EXPECT_DOUBLE_EQ(NumExt::ap(80, 1.4), 96);
    EXPECT_DOUBLE_EQ(NumExt::mAp(14, 1.4), 14);
    EXPECT_DOUBLE_EQ(NumExt::mAp(14, 0.8), 12.6);
    // One decimal at most, and none when it would be zero: 2.96 rounds to 3.0 and shows as "3". A
    // small negative such as -0.01 must not come out as "-0".
    const std::vector<std::pair<double, QString>> cases = {
        {1.0, "1"}, {1.5, "1.5"}, {100.0, "100"}, {1023, "1023"}, {0.04, "0"}, {2.96, "3"}, {-0.01, "0"},
    };
    for (const auto& [n, text] : cases) {
        EXPECT_EQ(NumExt::fixed(n), text) << n;
    }
}

// Gives getLastUpdateTimeDesc its wording; the short suffixes show directly which unit and count
// were chosen.
struct FakeTexts {
    QString yearsAgo(int n) const { return QString("%1y").arg(n); }
    QString monthsAgo(int n) const { return QString("%1mo").arg(n); }
    QString daysAgo(int n) const { return QString("%1d").arg(n); }
    QString hoursAgo(int n) const { return QString("%1h").arg(n); }
    QString minutesAgo(int n) const { return QString("%1m").arg(n); }
    QString justNow() const { return "now"; }
};

TEST(DateTimeExtension, LastUpdateDescription) {
    const QDateTime now(QDate(2025, 6, 1), QTime(12, 0));
    // The largest unit that fits wins and its count is rounded down, with 30 days to a month and
    // 365 to a year. So 364 days are 364 / 30 = 12 months, not yet a year, and 800 days are 2
    // years. A negative age, a time in the future, reads as "now".
    const std::vector<std::pair<qint64, QString>> cases = {
        {-3600, "now"},      {0, "now"},          {59, "now"},           {60, "1m"},
        {3599, "59m"},       {3600, "1h"},        {86399, "23h"},        {86400, "1d"},
        {29 * 86400, "29d"}, {30 * 86400, "1mo"}, {364 * 86400, "12mo"}, {365 * 86400, "1y"},
        {800 * 86400, "2y"},
    };
    for (const auto& [secondsAgo, expected] : cases) {
        EXPECT_EQ(DateTimeExtension::getLastUpdateTimeDesc(now.addSecs(-secondsAgo), FakeTexts{}, now),
                  expected)
            << secondsAgo;
    }
    EXPECT_EQ(DateTimeExtension::show(now), "2025-06-01");
    EXPECT_EQ(DateTimeExtension::showFull(now), "2025-06-01 12:00:00");
    EXPECT_TRUE(DateTimeExtension::isBeforeNow(QDateTime::currentDateTime().addSecs(-5)));
    EXPECT_FALSE(DateTimeExtension::isBeforeNow(QDateTime::currentDateTime().addSecs(60)));
}

TEST(FixedList, KeepsNewest) {
    FixedList<int> two(2);
    for (int i : {1, 2, 3}) {
        two.add(i);
    }
    EXPECT_EQ(two.list(), (std::vector<int>{2, 3}));
    // A limit of 0 means no limit, so the fourth element pushes nothing out.
    FixedList<int> unbounded(0, {1, 2, 3});
    unbounded.add(4);
    EXPECT_EQ(unbounded.size(), 4u);
    EXPECT_EQ(FixedList<int>(2, {1, 2, 3, 4}).list(), (std::vector<int>{3, 4}));
    // The copy keeps the limit of 2: adding 9 to {2, 3} drops the 2.
    const auto shared = two.copyAndAdd(9);
    EXPECT_EQ(shared->list(), (std::vector<int>{3, 9}));
    EXPECT_EQ(two.list(), (std::vector<int>{2, 3}));  // the original is untouched
    two.clear();
    EXPECT_TRUE(two.empty());
}

TEST(CollectionExt, Lists) {
    QList<int> list{1, 2, 3, 4};
    // Keeps the last elements and removes from the front. A length of 0 leaves the list alone
    // instead of emptying it, as the next call shows.
    ListExt::truncate(list, 2);
    EXPECT_EQ(list, (QList<int>{3, 4}));
    ListExt::truncate(list, 0);
    EXPECT_EQ(list.size(), 2);

    const std::vector<int> values{1, 2, 3, 2};
    // Only the first match is replaced, so the second 2 stays. Without a match the new value goes
    // to the front.
    EXPECT_EQ(ListExt::copyAndPut(values, 9, [](int v) { return v == 2; }), (std::vector<int>{1, 9, 3, 2}));
    EXPECT_EQ(ListExt::copyAndPut(values, 9, [](int v) { return v == 7; }),
              (std::vector<int>{9, 1, 2, 3, 2}));

    const std::vector<char> letters{'a', 'b', 'c', 'd'};
    // The target index counts after the element has been taken out: without 'a' three letters
    // remain, and index 3 is their end.
    EXPECT_EQ(ListExt::copyAndReorder(letters, 0, 3), (std::vector<char>{'b', 'c', 'd', 'a'}));
    EXPECT_EQ(ListExt::copyAndReorder(letters, 3, 1), (std::vector<char>{'a', 'd', 'b', 'c'}));
    EXPECT_THROW(ListExt::copyAndReorder(letters, 4, 0), std::out_of_range);

    std::vector<int> many(120);
    // The default batch size is 50, so 120 elements split into 50, 50 and 20. An empty list gives
    // no batch at all, not one empty batch.
    const auto batches = ListExt::batch(many);
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].size(), 50u);
    EXPECT_EQ(batches[2].size(), 20u);
    EXPECT_TRUE(ListExt::batch(std::vector<int>{}).empty());

    struct Sample {
        double up = 0, down = 0;
    };
    // An empty list yields a default-made element, here with both fields 0.
    EXPECT_EQ(ListExt::safeLast(std::vector<Sample>{}).up, 0);
    EXPECT_EQ(ListExt::safeLast(std::vector<Sample>{{1, 2}, {3, 4}}).down, 4);
}

TEST(CollectionExt, Sets) {
    std::set<int> set{1};
    SetExt::addOrRemove(set, 1);
    SetExt::addOrRemove(set, 2);
    EXPECT_EQ(set, (std::set<int>{2}));
}

TEST(NetworkInterfaceExt, Table) {
    // The number matters for some names: en0 and eth0 count as Wi-Fi, while en1 and eth1 below do
    // not.
    for (const QString name : {"Wi-Fi", "WLAN 2", "wlan0", "en0", "eth0"}) {
        EXPECT_TRUE(NetworkInterfaceExt::isWifi(name)) << name.toStdString();
    }
    for (const QString name : {"Ethernet", "eth1", "en1", "lo"}) {
        EXPECT_FALSE(NetworkInterfaceExt::isWifi(name)) << name.toStdString();
    }
    // One IPv4 address anywhere in the list is enough, and loopback counts too.
    EXPECT_TRUE(NetworkInterfaceExt::includesIPv4({QHostAddress("::1"), QHostAddress("127.0.0.1")}));
    EXPECT_FALSE(NetworkInterfaceExt::includesIPv4({QHostAddress("::1")}));
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // The marker text keeps a file that cannot be opened apart from an empty one; the check on the
    // missing source below depends on that.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(FileExt, WritesCopiesAndDeletes) {
    QTemporaryDir dir;
    const QString nested = dir.filePath("a/b/c.txt");
    test::runTask(FileExt::safeWriteAsBytes(nested, QString::fromUtf8("héllo").toUtf8()));
    EXPECT_EQ(readAll(nested), QString::fromUtf8("héllo").toUtf8());
    // "short" has 5 bytes and the old content 6, so writing over it without truncating would leave
    // a stray byte at the end.
    test::runTask(FileExt::safeWriteAsBytes(nested, "short"));
    EXPECT_EQ(readAll(nested), "short");  // replaced as a whole

    // The folder x made here outlives the copy and is the obstacle for the failing write at the
    // end.
    const QString copy = dir.filePath("x/y/copy.txt");
    test::runTask(FileExt::safeCopy(nested, copy));
    EXPECT_EQ(readAll(copy), "short");

    // Copying a missing file creates it empty and copies nothing.
    const QString missing = dir.filePath("m/missing.txt");
    const QString target = dir.filePath("m/target.txt");
    test::runTask(FileExt::safeCopy(missing, target));
    EXPECT_EQ(readAll(missing), "");
    EXPECT_FALSE(QFile::exists(target));

    test::runTask(FileSystemEntityExt::safeDelete(copy));
    EXPECT_FALSE(QFile::exists(copy));
    test::runTask(FileSystemEntityExt::safeDelete(copy));  // nothing to delete
    // A folder that still has content is refused unless the second argument asks for recursive
    // deletion.
    EXPECT_THROW(test::runTask(FileSystemEntityExt::safeDelete(dir.filePath("a"))), std::runtime_error);
    test::runTask(FileSystemEntityExt::safeDelete(dir.filePath("a"), true));
    EXPECT_FALSE(QDir(dir.filePath("a")).exists());

    // A folder where the file should go fails the write.
    EXPECT_THROW(test::runTask(FileExt::safeWriteAsBytes(dir.filePath("x"), "z")), std::runtime_error);
}

}  // namespace
}  // namespace brisel
