// The application and theme pages' models: one field per row, copies with
// that field replaced, nothing written when unchanged; the swatch grid, the
// delete mode, reset and the text scale.

#include "app/common/debounce.h"
#include "app/desktop/desktop_entry.h"
#include "app/managers/theme_manager.h"
#include "app/managers/window_manager.h"
#include "app/providers/actions/store_action.h"
#include "app/theme/view_utils.h"
#include "app/views/application/app_setting_rows.h"
#include "app/views/proxies/proxies_layout.h"
#include "app/views/theme/theme_view_model.h"
#include "tests/support/build_paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_dialog_host.h"
#include "tests/support/seeded_home.h"
#include "tests/support/task_await.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(AppSettingRows, EachRowWritesItsOwnFieldWithItsDefault) {
    struct Row {
        const char* field;
        bool defaultValue;
    };
    // The list is in row order, as the field names below are compared by position. A row that is
    // added or moved in the model has to be added or moved here too.
    const std::vector<Row> expected = {
        {"minimizeOnExit", true},   {"autoLaunch", false},          {"silentLaunch", false},
        {"autoRun", false},         {"isAnimateToPage", true},      {"openLogs", false},
        {"closeConnections", true}, {"onlyStatisticsProxy", false}, {"autoCheckUpdate", false},
    };
    // A document without these keys reads as the defaults.
    Cell<AppSettingProps> cell("appSettingProvider", AppSettingProps::safeFromJson(nullptr));
    AppSettingRowsModel rows(cell);
    ASSERT_EQ(rows.rowCount(), static_cast<int>(expected.size()));
    for (int row = 0; row < rows.rowCount(); ++row) {
        SCOPED_TRACE(expected[row].field);
        const QModelIndex at = rows.index(row);
        EXPECT_EQ(at.data(AppSettingRowsModel::FieldRole).toString(),
                  QString::fromLatin1(expected[row].field));
        EXPECT_EQ(at.data(AppSettingRowsModel::ValueRole).toBool(), expected[row].defaultValue);

        // Both spies are made anew for each row, so the counts start at 0 and leave out the writes
        // made for earlier rows.
        QSignalSpy written(&cell, &CellBase::changed);
        QSignalSpy rowsChanged(&rows, &QAbstractItemModel::dataChanged);
        // The shown value again writes nothing.
        rows.setValue(row, expected[row].defaultValue);
        EXPECT_EQ(written.count(), 0);

        const AppSettingProps before = cell.value();
        rows.setValue(row, !expected[row].defaultValue);
        EXPECT_EQ(written.count(), 1);
        ASSERT_EQ(rows.index(row).data(AppSettingRowsModel::ValueRole).toBool(), !expected[row].defaultValue);
        // Only this row heard of it, and only this field changed.
        ASSERT_EQ(rowsChanged.count(), 1);
        EXPECT_EQ(rowsChanged.at(0).at(0).value<QModelIndex>().row(), row);
        // The expected value is built from the JSON taken before the write, with one key flipped.
        // For row 1 that is autoLaunch going from false to true; a row that wrote another field,
        // or a second one as well, would make the comparison fail.
        Json changed = before.toJson();
        changed[expected[row].field] = !expected[row].defaultValue;
        EXPECT_TRUE(AppSettingProps::fromJson(changed) == cell.value());
        // Back to the default, so that the next row is again tried on settings that hold nothing
        // but defaults.
        rows.setValue(row, expected[row].defaultValue);
    }
}

// Quick flips of "Auto launch" give one save of the settings and one change
// of the start-at-log-on entry, to the last value, on disk.
TEST(AppSettingRows, QuickFlipsSaveOnceAndTheLogOnEntryFollowsTheLastValue) {
    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    // qgetenv gives a null array for a variable that is not set, which differs from one set to an
    // empty text. The restore at the end depends on that difference.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // The log-on entry lives under this folder, so pointing it at the temporary directory keeps
    // the test away from the real autostart folder of whoever runs it.
    qputenv("XDG_CONFIG_HOME", xdg.path().toUtf8());

    Cell<AppSettingProps> cell("appSettingProvider", AppSettingProps());
    AppSettingRowsModel rows(cell);
    int saves = 0;
    StoreActionContext storeContext;
    // The lambda reads the cell when it is called, not when it is set up, so a delayed save picks
    // up the value that holds by then.
    storeContext.settings.read = [&cell] {
        Config config;
        config.appSettingProps = cell.value();
        return config;
    };
    storeContext.settings.write = [&cell](const Config& config) { cell.set(config.appSettingProps); };
    // Stands in for writing the settings file: it counts the saves and returns no error message.
    storeContext.storeDocument = [&saves](const Config&) -> std::optional<QString> {
        ++saves;
        return std::nullopt;
    };
    StoreAction store(std::move(storeContext));
    int applied = 0;
    WindowManagerPort port;
    // Counts the calls but still does the real work, so the test can check the entry on disk as
    // well as the number of changes.
    port.applyAutoLaunch = [&applied](bool enabled) {
        ++applied;
        AutoLaunch(QStringLiteral("/usr/bin/true")).updateStatus(enabled);
    };
    WindowManager manager(nullptr, std::move(port));
    // As the container and the shell wire them.
    listen(cell, &manager, [&](const AppSettingProps& props) {
        store.savePreferencesDebounce();
        manager.onAutoLaunchChanged(props.autoLaunch);
    });

    const int row = 1;  // "Auto launch"
    // Three changes in a row, each reaching the listener. The event loop does not run between
    // them, so the delayed calls cannot fire early; acting on every flip would give three saves
    // and three entry changes instead of one of each.
    rows.setValue(row, true);
    rows.setValue(row, false);
    rows.setValue(row, true);
    const QString entry = AutoLaunch(QStringLiteral("/usr/bin/true")).entryPath();
    // Confirms that the redirection took effect before the entry's presence is judged.
    EXPECT_TRUE(entry.startsWith(xdg.path()));
    ASSERT_TRUE(test::waitFor([&] { return saves == 1 && applied == 1; }));
    EXPECT_TRUE(QFileInfo::exists(entry));
    // A second change after the first burst has settled shows that the debouncing starts afresh:
    // one more save, one more change of the entry, which now goes away.
    rows.setValue(row, false);
    ASSERT_TRUE(test::waitFor([&] { return saves == 2 && applied == 2; }));
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Lets anything still queued run, so that a surplus save or entry change would show in the
    // counts below.
    test::drainPostedEvents();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(applied, 2);

    if (previous.isNull()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", previous);
    }
}

// The start-at-log-on entry as the shell keeps it: each change of the
// setting brings the entry to it only where it differs (what the user added
// to an entry that is already on stays), and an entry that cannot be written
// is a warning in the log, after which the next change tries again.
TEST(AppSettingRows, TheLogOnEntryChangesOnlyWhereItDiffers) {
    QTemporaryDir xdg;
    ASSERT_TRUE(xdg.isValid());
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", xdg.path().toUtf8());
    // A scope guard rather than code at the end, because a failing ASSERT returns from the test at
    // once and the variable must be put back then too.
    const auto restore = qScopeGuard([&previous] {
        if (previous.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", previous);
        }
    });

    const QString executable = QStringLiteral("/usr/bin/true");
    const AutoLaunch autoLaunch(executable);
    const QString folder = QFileInfo(autoLaunch.entryPath()).absolutePath();
    // The least an entry for this executable needs. The cases add a line of their own to it; the
    // path goes through desktopExecArgument so that it is written the way Exec lines require.
    const QString ours = QStringLiteral("[Desktop Entry]\nType=Application\nExec=") +
                         desktopExecArgument(executable) + QLatin1Char('\n');
    // Makes the parent folder first, so a case can prepare an entry where no autostart folder
    // exists yet. The ASSERT inside leaves this lambda only, not the test.
    const auto put = [](const QString& path, const QString& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    };
    // A file that cannot be opened reads as an empty text, so taking the snapshot also works in
    // the cases that have no entry.
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    test::LogCapture log;
    int applied = 0;
    WindowManagerPort port;
    port.applyAutoLaunch = [&applied, executable](bool enabled) {
        ++applied;
        AutoLaunch(executable).updateStatus(enabled);
    };
    WindowManager manager(nullptr, std::move(port));

    // What the entry is after the change: none, the prepared one untouched,
    // or one of this executable's.
    enum class After { none, untouched, ours };
    struct Case {
        // One step of the run: prepare sets up the disk, wanted is the setting passed to the
        // manager, and after and warnings say what must be found once it has been applied.
        const char* name;
        std::function<void()> prepare;
        bool wanted;
        After after;
        int warnings;
    };
    // The cases share one manager and one folder and run in this order. The last one relies on the
    // state the failing one leaves behind, so they cannot be reordered freely.
    const std::vector<Case> cases = {
        {"on already, with a line of the user's",
         [&] { put(autoLaunch.entryPath(), ours + QStringLiteral("X-GNOME-Autostart-Delay=5\n")); }, true,
         After::untouched, 0},
        {"another program's entry",
         [&] { put(autoLaunch.entryPath(), QStringLiteral("[Desktop Entry]\nExec=/usr/bin/other\n")); }, true,
         After::ours, 0},
        {"switched off by the user",
         [&] { put(autoLaunch.entryPath(), ours + QStringLiteral("Hidden=true\n")); }, true, After::ours, 0},
        {"off already", [&] { QFile::remove(autoLaunch.entryPath()); }, false, After::none, 0},
        {"folder cannot be made",
         [&] {
             // The directory has to go first, since a file cannot be created under its name. With
             // a plain file in its place the folder cannot be made, and so the entry cannot be
             // written.
             QDir(folder).removeRecursively();
             put(folder, QStringLiteral("not a folder"));
         },
         true, After::none, 1},
        {"the next change after a failure",
         [&] {
             // Removes the file that blocked the folder. The change to false is followed at once
             // by the loop's change to true, and the two are expected to end in a single call, for
             // the last value.
             QFile::remove(folder);
             manager.onAutoLaunchChanged(false);
         },
         true, After::ours, 0},
    };
    for (const Case& c : cases) {
        c.prepare();
        // Taken after prepare and before the change, as the text that an untouched entry must
        // still have.
        const QString prepared = read(autoLaunch.entryPath());
        // Drops earlier messages, so that the warning count belongs to this case alone.
        log.clear();
        const int before = applied;
        manager.onAutoLaunchChanged(c.wanted);
        // The counter goes up just before updateStatus in the same callback, so once the wait sees
        // the new count the entry has been dealt with too. Waiting for the call also covers the
        // cases where the disk is not meant to change.
        ASSERT_TRUE(test::waitFor([&] { return applied == before + 1; })) << c.name;
        switch (c.after) {
            case After::none:
                EXPECT_FALSE(QFileInfo(autoLaunch.entryPath()).isFile()) << c.name;
                break;
            case After::untouched:
                // Compares the whole text: an entry rewritten from scratch would be on as well,
                // but would have lost the user's delay line.
                EXPECT_EQ(read(autoLaunch.entryPath()), prepared) << c.name;
                break;
            case After::ours:
                // Asks AutoLaunch instead of comparing text. The other program's Exec line and the
                // Hidden=true line must both be gone or replaced for the entry to count as on.
                EXPECT_TRUE(autoLaunch.isEnable()) << c.name;
                break;
        }
        // Checked for every case, so a change that succeeds must not leave a warning either.
        EXPECT_EQ(log.countStarting(LogLevel::warning, QStringLiteral("autoLaunch: cannot write ")),
                  c.warnings)
            << c.name;
    }
}

TEST(ThemeSwatches, ColumnsFollowTheWidth) {
    struct Case {
        double width;
        int columns;
    };
    // The widths sit on both sides of each step. The counts match width / 96 rounded up, with at
    // least 3: 288 gives 3, 289 gives 4, 385 gives 5, and 600 / 96 = 6.25 gives 7.
    for (const Case& c :
         std::vector<Case>{{0, 3}, {200, 3}, {288, 3}, {289, 4}, {300, 4}, {384, 4}, {385, 5}, {600, 7}}) {
        const double side = ThemeViewModel::swatchSide(c.width);
        // That many cells and their gaps fill the width exactly (nothing is
        // left at 0); a side for any other count of columns would not.
        const double filled = side * c.columns + 16 * (c.columns - 1);
        // At 600 the side is (600 - 6 * 16) / 7 = 72, and 7 * 72 + 96 fills the width again. At
        // width 0 the gaps alone would add up to 32, so there the side itself is compared with 0.
        EXPECT_NEAR(c.width > 0 ? filled : side, c.width, 1e-9) << c.width;
    }
}

TEST(ThemeSwatches, TextScaleInPercentRoundsHalfAwayFromZero) {
    Cell<ThemeProps> cell(QStringLiteral("theme"), ThemeProps{});
    const ThemeViewModel model(cell);
    struct Case {
        double scale;
        const char* shown;
    };
    // 0.805 is the case that matters: 80.5 must show as 81%, while rounding half to even would
    // give 80%.
    for (const Case& c : std::vector<Case>{{1.0, "100%"}, {0.805, "81%"}, {1.4, "140%"}}) {
        // withTextScale hands over the current record and stores the one returned, so changing
        // just the scale leaves its enable flag as it was.
        cell.set(cell.value().withTextScale([&c](TextScale scale) {
            scale.scale = c.scale;
            return scale;
        }));
        EXPECT_EQ(model.textScalePercent(), QLatin1String(c.shown)) << c.scale;
    }
}

TEST(ThemeSwatches, DeletingTheSelectedColourSelectsTheDefaultOrTheSystemColour) {
    ThemeProps theme;
    theme.primaryColor = 0xFF795548;
    // The selected colour is the one deleted, so the selection falls back to the default primary
    // colour, and six of the seven kept colours remain.
    ThemeProps next = withoutKeptColor(theme, 0xFF795548);
    EXPECT_EQ(next.primaryColor, ThemeProps::kDefaultPrimaryColor);
    EXPECT_EQ(next.primaryColors.size(), 6u);
    // theme still has all its colours, as withoutKeptColor returns a changed copy. Now the default
    // itself is selected and deleted; there is nothing left to fall back on, so the selection
    // becomes empty, which means the system colour.
    theme.primaryColor = ThemeProps::kDefaultPrimaryColor;
    next = withoutKeptColor(theme, ThemeProps::kDefaultPrimaryColor);
    EXPECT_EQ(next.primaryColor, std::nullopt);
    // Another colour's deletion leaves the selection.
    next = withoutKeptColor(theme, 0xFF03A9F4);
    EXPECT_EQ(next.primaryColor, ThemeProps::kDefaultPrimaryColor);
    // Only the first of two equal entries goes.
    theme.primaryColors = {1, 2, 1};
    // Removing every match would leave {2}; the expected {2, 1} shows that the later duplicate
    // stays.
    EXPECT_EQ(withoutKeptColor(theme, 1).primaryColors, (std::vector<std::int64_t>{2, 1}));
}

// The seeded home comes first because the dialog host and the cell reference are both taken from
// its state. Members are destroyed in reverse order, so the home also outlives them.
class ThemeViewModelTest : public ::testing::Test {
  protected:
    test::SeededHome home{brisel::test::sourcePath("/tests/fixtures/ui/default")};
    test::ScriptedDialogHost dialogs{home.state().dialogs()};
    Cell<ThemeProps>& cell = home.state().container().settings().themeSetting;

    // Runs while the members are still alive, so queued events are delivered before the state they
    // may refer to is destroyed.
    void TearDown() override { test::drainPostedEvents(); }
};

TEST_F(ThemeViewModelTest, TapsLongPressesAddAndDeleteFollowTheRules) {
    ThemeViewModel model;
    EXPECT_TRUE(model.defaultColors());
    QVariantList swatches = model.swatches();
    // Eight swatches for seven kept colours: swatch 0 is the system colour, and swatch n shows
    // primaryColors[n - 1].
    ASSERT_EQ(swatches.size(), 8);
    EXPECT_TRUE(swatches[0].toMap()[QStringLiteral("value")].isNull());
    EXPECT_TRUE(swatches[6].toMap()[QStringLiteral("selected")].toBool());

    // The system colour cannot be marked.
    model.markSwatch(0);
    EXPECT_FALSE(model.deleteMode());
    model.markSwatch(1);
    EXPECT_TRUE(model.deleteMode());
    EXPECT_TRUE(model.swatches()[1].toMap()[QStringLiteral("marked")].toBool());
    // A declined question keeps delete mode and the colours.
    dialogs.push(false);
    test::await(model.deleteMarkedTask());
    EXPECT_TRUE(model.deleteMode());
    EXPECT_EQ(cell.value().primaryColors.size(), 7u);
    EXPECT_TRUE(dialogs.seen().back().message.contains(QStringLiteral("Color schemes")));
    dialogs.push(true);
    test::await(model.deleteMarkedTask());
    EXPECT_FALSE(model.deleteMode());
    // Swatch 1 was marked, which is primaryColors[0], so the former second colour is now at the
    // front.
    EXPECT_EQ(cell.value().primaryColors.front(), 0xFF03A9F4);
    EXPECT_FALSE(model.defaultColors());

    // A kept colour again is refused with a notice.
    home.state().takeNotifiers();
    // The colour may come as a number or as a text. 0xFF03A9F4 is too large for a signed 32-bit
    // integer, but a double holds it exactly.
    EXPECT_FALSE(model.addColor(static_cast<double>(0xFF03A9F4)));
    EXPECT_EQ(home.state().notifiers(), QStringList{QStringLiteral("Current Color schemes already exists")});
    // The text form has the alpha first, so "#ff123456" becomes 0xFF123456. It goes to the end of
    // the list and does not become the selected colour.
    EXPECT_TRUE(model.addColor(QStringLiteral("#ff123456")));
    EXPECT_EQ(cell.value().primaryColors.back(), 0xFF123456);
    EXPECT_EQ(cell.value().primaryColor, ThemeProps::kDefaultPrimaryColor);

    // A tap selects and leaves delete mode; the first swatch is the system colour.
    model.markSwatch(2);
    model.selectSwatch(0);
    EXPECT_FALSE(model.deleteMode());
    EXPECT_EQ(cell.value().primaryColor, std::nullopt);

    // Reset asks; mode, pure black and text scale stay.
    model.setPureBlack(true);
    model.setThemeMode(QStringLiteral("dark"));
    model.setTextScaleEnabled(true);
    model.setSchemeVariant(QStringLiteral("rainbow"));
    EXPECT_EQ(cell.value().schemeVariant, SchemeVariant::rainbow);
    dialogs.push(true);
    test::await(model.resetTask());
    EXPECT_TRUE(model.defaultColors());
    EXPECT_TRUE(cell.value().pureBlack);
    EXPECT_EQ(cell.value().themeMode, ThemeMode::dark);
    EXPECT_TRUE(cell.value().textScale.enable);
}

TEST_F(ThemeViewModelTest, TheTextScaleKeepsTheOtherHalfOfItsRecord) {
    ThemeViewModel model;
    QSignalSpy written(&cell, &CellBase::changed);
    model.setTextScale(1.25);
    EXPECT_FALSE(cell.value().textScale.enable);
    EXPECT_DOUBLE_EQ(cell.value().textScale.scale, 1.25);
    EXPECT_EQ(model.textScalePercent(), QStringLiteral("125%"));
    model.setTextScaleEnabled(true);
    EXPECT_DOUBLE_EQ(cell.value().textScale.scale, 1.25);
    // One write for the scale and one for the switch. Each replaced its own half of the record and
    // carried the other over.
    EXPECT_EQ(written.count(), 2);
    // Both calls pass the value already held, so the count must stay at 2.
    model.setTextScaleEnabled(true);
    model.setPureBlack(false);
    EXPECT_EQ(written.count(), 2);
}

TEST_F(ThemeViewModelTest, TheViewsFollowTheSeedTheVariantAndTheScaleAtOnce) {
    ThemeHelpers theme;
    // The follower carries changes of the theme settings over to the helper, which the views read.
    // It is declared after the helper it points to, so it is destroyed first.
    ViewThemeFollower follower(home.state().container(), &theme);
    ThemeViewModel model;
    // Reads the text heights anew on each call, so calling it before and after a scale change
    // shows what the change does to a card.
    auto cardHeight = [&theme] {
        return proxies::itemHeight(ProxyCardType::expand,
                                   {theme.bodyMediumHeight(), theme.bodySmallHeight(),
                                    theme.labelSmallHeight(), theme.titleMediumHeight()});
    };
    QSignalSpy rebuilt(&theme, &ThemeHelpers::themeChanged);
    const QColor amber = theme.primary();

    // Another seed: the whole scheme changes with it.
    model.selectSwatch(2);
    // The optional is tested before it is read, so an empty selection fails the assertion instead
    // of being dereferenced.
    ASSERT_TRUE(cell.value().primaryColor && *cell.value().primaryColor == 0xFF03A9F4);
    const QColor blue = theme.primary();
    EXPECT_NE(blue, amber);
    EXPECT_GT(blue.blue(), blue.red());
    // Another variant of the same seed: a grey primary.
    model.setSchemeVariant(QStringLiteral("monochrome"));
    EXPECT_NE(theme.primary(), blue);
    // A grey has equal red and blue parts; the tolerance of 1 leaves room for rounding in the
    // colour conversion.
    EXPECT_LE(std::abs(theme.primary().red() - theme.primary().blue()), 1);
    const int schemes = static_cast<int>(rebuilt.count());
    // At least one signal for each of the two changes. The exact number is not fixed, so it is
    // kept as the base for the check below.
    EXPECT_GE(schemes, 2);

    // The scale is used only while enabled; then the text metrics and a
    // proxy card built on them grow at once.
    const double body = theme.bodyMediumHeight();
    const double card = cardHeight();
    model.setTextScale(1.4);
    // The scale is stored but not enabled, so the count must not move and the views stay at 1.0.
    EXPECT_EQ(rebuilt.count(), schemes);
    EXPECT_DOUBLE_EQ(theme.textScale(), 1.0);
    // Enabling brings in the 1.4 stored before, with no need to set it again, and both the
    // follower and the helper must report it.
    model.setTextScaleEnabled(true);
    EXPECT_DOUBLE_EQ(theme.textScale(), 1.4);
    EXPECT_DOUBLE_EQ(follower.textScale(), 1.4);
    // The checks ask for growth, not for a factor of 1.4, because the heights come from font
    // metrics and a card also has parts that need not scale with the text.
    EXPECT_GT(theme.bodyMediumHeight(), body);
    EXPECT_GT(cardHeight(), card);
}

}  // namespace
}  // namespace brisel
