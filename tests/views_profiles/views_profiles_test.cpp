// The profiles view, the profile editors, the scripts view and the script
// overwrite, over a global state seeded in a fresh home (a real SQLite file).

#include "app/common/app_path.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/features/overwrite/script_overwrite.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/database_cells.h"
#include "app/store/state_container.h"
#include "app/views/profiles/profile_editors.h"
#include "app/views/profiles/profiles_view.h"
#include "app/views/scripts/scripts_view.h"
#include "tests/support/scripted_dialog_host.h"
#include "tests/support/seeded_home.h"
#include "tests/support/task_await.h"
#include "tests/views_profiles/upload_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// These must equal the ids in kDatabase. All three fit in 64 bits but lie far above 2^53, so a
// trip through a double would round them to one and the same value; the tests would then find the
// wrong profile.
constexpr std::int64_t kUrlA = 9100000000000000001;
constexpr std::int64_t kUrlB = 9100000000000000002;
constexpr std::int64_t kFile = 9100000000000000003;
constexpr std::int64_t kScriptOne = 101;
constexpr std::int64_t kScriptTwo = 102;

const char* kDatabase = R"({
  "profiles": [
    {"id": 9100000000000000001, "label": "Alpha", "url": "https://a.example/sub", "autoUpdateDuration": 86400000000,
     "autoUpdate": true, "order": 1},
    {"id": 9100000000000000002, "label": "Beta", "url": "https://b.example/sub", "autoUpdateDuration": 3600000000,
     "autoUpdate": false, "order": 2},
    {"id": 9100000000000000003, "label": "Local/file\u0007", "url": "", "autoUpdateDuration": 86400000000,
     "autoUpdate": false, "order": 3}
  ],
  "scripts": [
    {"id": 101, "label": "one", "body": "const main = (c) => c;"},
    {"id": 102, "label": "two"}
  ]
})";

// The QFile is a local, so it is flushed and closed when the function returns, before SeededHome
// is given the folder to read.
QString seedFolder(const QTemporaryDir& dir) {
    QFile file(dir.filePath("database.json"));
    if (file.open(QIODevice::WriteOnly)) file.write(kDatabase);
    return dir.path();
}

class ViewsTest : public ::testing::Test {
  protected:
    // The scripts arrive after construction, so the constructor waits for both seeded entries.
    // Without the wait a test body could start on an empty list.
    ViewsTest() : home_(seedFolder(seed_)), dialogs_(home_.state().dialogs()) {
        scripts_ = container().databaseCells().scripts();
        EXPECT_TRUE(test::waitFor([&] { return scripts_->list().size() == 2; }));
    }

    // True once `count` dialogs were asked and answered, and what the answers
    // set going has run.
    bool answered(std::size_t count) {
        // `count` is the total since the test began, not the number of new dialogs, and must match
        // exactly. An empty pending list is needed as well, since a dialog can be seen before its
        // answer has been taken.
        const bool done = test::waitFor(
            [&] { return dialogs_.seen().size() == count && home_.state().dialogs().pending().empty(); });
        // drainPostedEvents() stands first so that it runs even when the wait failed; with the
        // operands swapped, && would skip it.
        return test::drainPostedEvents() && done;
    }
    StateContainer& container() { return home_.state().container(); }
    std::vector<Profile> profiles() { return container().profiles().value(); }
    // The id must be a stored one, because the lookup result is dereferenced unchecked. The
    // temporary list lives until the end of the return expression, by which time the Profile has
    // been copied out.
    Profile profile(std::int64_t id) { return *getProfile(profiles(), id); }
    // Keeps the order of the profile list, so comparing the result checks positions as well as
    // names.
    QStringList labels() {
        QStringList out;
        for (const Profile& p : profiles()) out << QString::fromStdString(p.label);
        return out;
    }
    QStringList scriptLabels() {
        QStringList out;
        for (const Script& s : scripts_->list()) out << QString::fromStdString(s.label);
        return out;
    }
    // A default Script is made only to learn the folder that script files live in. Sorting by name
    // makes two listings comparable with ==, and a folder that does not exist gives an empty list.
    QStringList scriptFiles() { return QFileInfo(Script{}.path()).dir().entryList(QDir::Files, QDir::Name); }

    // Members are built in this order and destroyed in reverse: the seed folder must exist before
    // home_ reads it, and dialogs_ refers to the dialogs of home_, so it has to go first.
    QTemporaryDir seed_;
    test::SeededHome home_;
    test::ScriptedDialogHost dialogs_;
    std::shared_ptr<Scripts> scripts_;
};

// ---------------------------------------------------------------------------
// Profiles grid

TEST(ProfilesGrid, ColumnsByWidth) {
    // 591 and 592 pin the step from one column to two. Width 0 still gives one column, so the grid
    // never ends up with none.
    const std::pair<double, int> cases[] = {{600, 2}, {300, 1}, {900, 3}, {591, 1},
                                            {592, 2}, {0, 1},   {1280, 4}};
    for (const auto& [width, columns] : cases) EXPECT_EQ(ProfilesView::columnCount(width), columns) << width;
}

// Flattens a menu into comparable strings by calling itself for submenus: an entry "more" with the
// children override and exportFile becomes "more(override,exportFile)". An entry without children
// gives its bare key.
QStringList keysOf(const QVariantList& entries) {
    QStringList keys;
    for (const QVariant& entry : entries) {
        const QVariantMap map = entry.toMap();
        QString key = map["key"].toString();
        const QVariantList children = map["children"].toList();
        if (!children.isEmpty()) key += "(" + keysOf(children).join(",") + ")";
        keys << key;
    }
    return keys;
}

TEST(ProfilesGrid, MenusPerKind) {
    Profile url = Profile::normal("u", "https://a.example/sub");
    Profile file = Profile::normal("f");
    // Only a profile with an address offers sync and copyLink; the file profile below gets the
    // same menu without these two.
    EXPECT_EQ(keysOf(ProfilesView::menuEntriesFor(url)),
              (QStringList{"edit", "preview", "sync", "more(override,copyLink,exportFile)", "delete"}));
    EXPECT_EQ(keysOf(ProfilesView::menuEntriesFor(file)),
              (QStringList{"edit", "preview", "more(override,exportFile)", "delete"}));
    EXPECT_TRUE(ProfilesView::menuEntriesFor(file).last().toMap()["danger"].toBool());
}

TEST(ProfilesGrid, CardTitlesFollowTheRowsLabel) {
    // The label is trimmed first, and the second argument steps in only when nothing is left: "
    // Home " gives "Home", while " \t" gives "42".
    const std::pair<const char*, const char*> cases[] = {
        {"Home", "Home"}, {"  Home ", "Home"}, {"", "42"}, {" \t", "42"}};
    for (const auto& [label, expected] : cases) {
        EXPECT_EQ(ProfilesView::realLabelOf(QString::fromUtf8(label), "42"), QString::fromUtf8(expected))
            << label;
    }
}

TEST(ProfilesGrid, ExportNamesAreSanitised) {
    // Separators and control characters are dropped, not replaced: "../../etc/passwd" loses its
    // three slashes and keeps its four dots. A label with only dots and blanks falls back to the
    // id, here 42, and text outside ASCII passes unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"}, {"../../etc/passwd", "....etcpasswd"},
        {"a\\b/c", "abc"},  {"tab\there\nline", "tabhereline"},
        {"  ..  ", "42"},   {"订阅 🚀", "订阅 🚀"},
    };
    for (const auto& [label, expected] : cases) {
        Profile p = Profile::normal(label);
        p.id = 42;
        EXPECT_EQ(ProfilesView::exportFileName(p), QString::fromUtf8(expected)) << label;
    }
}

TEST_F(ViewsTest, UpdateAllRunsOncePerPassAndReportsOnlyTheFailures) {
    // One completer per profile id, created when the hook first asks for it. Each update stays
    // suspended at its co_await until the test completes or fails that entry, so the test decides
    // the order in which updates end.
    std::map<std::int64_t, Completer<Unit>> pending;
    int started = 0;
    ProfilesView view;
    view.setHooks({[&](Profile p) -> QCoro::Task<void> {
                       ++started;
                       Future<Unit> done = pending[p.id].future();
                       co_await done;
                   },
                   nullptr});
    view.updateAll();
    // The second call comes while the first pass is still suspended and must start nothing, which
    // is why `started` stays at 2 and does not reach 4.
    view.updateAll();
    EXPECT_TRUE(view.updatingAll());
    EXPECT_EQ(started, 2) << "both address profiles at once, the file profile not at all; one pass";
    // Beta fails before Alpha although Alpha is listed first; otherwise the row check could not
    // tell failure order from list order.
    pending[kUrlB].failWith(std::runtime_error("beta failed"));
    pending[kUrlA].failWith(std::runtime_error("alpha failed"));
    // The answer is queued before the event loop turns, so it is ready when the failure dialog
    // opens.
    dialogs_.push(true);
    ASSERT_TRUE(test::waitFor([&] { return !view.updatingAll(); }));
    ASSERT_EQ(dialogs_.seen().size(), 1u);
    const DialogRequest& shown = dialogs_.seen()[0];
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.rows[0].title, "Beta") << "in the order the failures happened";
    EXPECT_EQ(shown.rows[0].subtitle, "beta failed");
    EXPECT_EQ(shown.rows[1].title, "Alpha");

    // A pass without failures shows nothing.
    pending.clear();
    // The map was just cleared, so this pass fills it with new completers. The loop below can use
    // them at once because updateAll() has called the hooks by the time it returns, as the check
    // on `started` above also requires.
    view.updateAll();
    for (auto& [id, completer] : pending) completer.complete(Unit{});
    ASSERT_TRUE(test::waitFor([&] { return !view.updatingAll(); }));
    // Still the one dialog of the first pass: the count covers the whole test.
    EXPECT_EQ(dialogs_.seen().size(), 1u);
}

class ScriptedSave : public FileDialogs {
  public:
    // An empty answer plays the user cancelling the save dialog; a path plays a chosen target. Set
    // it before the export that should use it.
    std::optional<QString> answer;
    QString proposed;
    int asked = 0;
    QCoro::Task<std::optional<QString>> openFile(QString, QStringList) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> saveFile(QString, QString fileName) override {
        proposed = fileName;
        ++asked;
        std::optional<QString> chosen = answer;
        co_return chosen;
    }
};

TEST_F(ViewsTest, ExportWritesTheSameBytesUnderASanitisedName) {
    // The comment line holds a three-byte UTF-8 character, so any conversion of the text on its
    // way to the target would show up in the byte comparison.
    const QByteArray bytes("proxies: []\n# \xe4\xb8\xad\n");
    {
        // The enclosing block ends the life of the QFile, which flushes and closes it before the
        // view reads the same path.
        QFile file(appPath().getProfilePath(kFile));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    auto dialogs = std::make_shared<ScriptedSave>();
    ProfilesView view;
    view.setHooks({nullptr, dialogs});

    // The card menu's Export, cancelled in the save dialog.
    view.exportFile(QString::number(kFile));
    ASSERT_TRUE(test::waitFor([&] { return dialogs->asked == 1; }));
    // The seeded label is "Local/file" plus \x07; the slash and the control character are dropped.
    EXPECT_EQ(dialogs->proposed, "Localfile");

    QTemporaryDir out;
    dialogs->answer = out.filePath("exported.yaml");
    view.exportFile(QString::number(kFile));
    // The notice is the sign that the export has finished. Waiting for `asked` alone would be too
    // early, because the dialog is answered before the file is written.
    ASSERT_TRUE(test::waitFor([&] { return !home_.state().notifiers().isEmpty(); }));
    EXPECT_EQ(dialogs->asked, 2);
    QFile written(*dialogs->answer);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), bytes);
    EXPECT_EQ(home_.state().notifiers(), QStringList{AppLocalizations::lookup("exportSuccess")})
        << "one notice: a cancelled save shows nothing";
}

TEST_F(ViewsTest, ReorderIsStoredOnlyBySaveOrder) {
    ProfilesView view;
    ASSERT_EQ(labels(), (QStringList{"Alpha", "Beta", "Local/file\x07"}));
    view.saveOrder({QString::number(kFile), QString::number(kUrlA), QString::number(kUrlB)});
    // The new order shows in the list at once, with no wait; only the database write happens
    // later.
    EXPECT_EQ(labels(), (QStringList{"Local/file\x07", "Alpha", "Beta"}));
    // The stored positions, as a restart reads them, once the write is done.
    std::vector<std::int64_t> ids;
    std::string seen;
    // Used as the condition of the outer wait, so the query is repeated until the write has
    // landed. `ids` and `seen` are cleared on each try, and `seen` keeps the last rows read for
    // the failure message, with -9 marking a row that has no order.
    auto storedIds = [&] {
        QFuture<std::vector<Profile>> stored = db::Database::instance().profilesDao().query().get();
        if (!test::waitFor([&] { return stored.isFinished(); })) return false;
        ids.clear();
        seen.clear();
        for (const Profile& p : stored.result()) {
            ids.push_back(p.id);
            seen += p.label + "@" + std::to_string(p.order.value_or(-9)) + " ";
        }
        return ids == std::vector<std::int64_t>{kFile, kUrlA, kUrlB};
    };
    EXPECT_TRUE(test::waitFor(storedIds, 5s)) << seen;
    // Checked again after the write, since a reload from the database must not bring the old order
    // back.
    EXPECT_EQ(labels(), (QStringList{"Local/file\x07", "Alpha", "Beta"}));
}

TEST_F(ViewsTest, ChoosingAndDeletingAfterConfirmation) {
    ProfilesView view;
    view.choose(kUrlB);
    EXPECT_EQ(container().settings().currentProfileId.value(), kUrlB);
    // The card menu's Delete, cancelled.
    dialogs_.push(false);
    view.deleteProfile(QString::number(kFile));
    // answered() also runs what the answer set going, so a deletion wrongly started by Cancel
    // would have its chance to show in the size check below.
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(profiles().size(), 3u) << "Cancel keeps it";
    EXPECT_EQ(
        dialogs_.seen().back().message,
        AppLocalizations::format("deleteTip", l10n::MessageArgument(AppLocalizations::lookup("profile"))));
}

// ---------------------------------------------------------------------------
// Edit profile

struct EditProbe {
    // `put` collects profiles stored as they are, `updated` those handed over for a download. The
    // tests tell the two ways of confirming apart by which of them stays empty.
    std::vector<Profile> put;
    std::vector<Profile> updated;
    std::vector<std::pair<Profile, QByteArray>> savedFiles;
    std::vector<QString> validated;
    std::string verdict;
    bool validateFails = false;
    bool closed = false;
    std::optional<QByteArray> picked;
    // The editor route: the test closes it.
    QPointer<EditorSession> editor;
    // A Completer serves one route, so each pushEditor call replaces it with a new one. It is
    // empty until the first editor has been pushed.
    std::optional<Completer<RouteResult>> route;

    // The lambdas capture `this`, so the probe must outlive the form that holds them. The tests
    // declare the probe first, and locals are destroyed in reverse order.
    EditProfileForm::Hooks hooks() {
        EditProfileForm::Hooks h;
        h.validate = [this](QString text) -> QCoro::Task<std::string> {
            validated.push_back(text);
            // Inside a coroutine the exception travels in the task and reaches the caller at its
            // co_await, not at the call.
            if (validateFails) throw std::runtime_error("core unreachable");
            co_return verdict;
        };
        h.saveFile = [this](Profile p, QByteArray bytes) -> QCoro::Task<Profile> {
            savedFiles.emplace_back(p, bytes);
            co_return p;
        };
        h.pickFile = [this]() -> QCoro::Task<std::optional<QByteArray>> { co_return picked; };
        h.pushEditor = [this](EditorSession* session) {
            editor = session;
            route.emplace();
            // Plays the navigator: when the session asks to close, its result completes the route,
            // and the code awaiting that route carries on with it.
            QObject::connect(session, &EditorSession::closeRequested,
                             [this](const QVariant& result) { route->complete(RouteResult(result)); });
            return route->future();
        };
        h.putProfile = [this](Profile p) { put.push_back(p); };
        h.updateProfile = [this](Profile p) -> QCoro::Task<void> {
            updated.push_back(p);
            co_return;
        };
        h.onClosed = [this] { closed = true; };
        // Keeps the wait short for the test of a changed address, yet leaves a gap in which
        // nothing may have been downloaded.
        h.urlChangeDelay = 20ms;
        return h;
    }
};

TEST_F(ViewsTest, EditingOnlyTheNameStoresWithoutADownload) {
    EditProbe probe;
    EditProfileForm form;
    form.setHooks(probe.hooks());
    form.open(profile(kUrlA));
    EXPECT_TRUE(form.hasUrl());
    EXPECT_TRUE(form.hasFileInfo()) << "the missing file is created empty";
    // The name must match a declared property. For an unknown name setProperty() just adds a
    // dynamic property, and the form would go on with its old value.
    form.setProperty("label", QStringLiteral("Renamed"));
    // With the address untouched, confirm() goes through putProfile and leaves updateProfile
    // alone.
    EXPECT_TRUE(test::await(form.confirm()));
    ASSERT_EQ(probe.put.size(), 1u);
    EXPECT_EQ(probe.put[0].label, "Renamed");
    EXPECT_EQ(probe.put[0].url, "https://a.example/sub");
    EXPECT_TRUE(probe.updated.empty());
}

TEST_F(ViewsTest, AChangedUrlIsDownloadedAfterTheDelay) {
    EditProbe probe;
    EditProfileForm form;
    form.setHooks(probe.hooks());
    form.open(profile(kUrlB));
    form.setProperty("url", QStringLiteral("https://b.example/new"));
    form.setProperty("autoUpdate", true);
    form.setProperty("interval", QStringLiteral("0"));
    EXPECT_TRUE(test::await(form.confirm()));
    EXPECT_TRUE(probe.updated.empty()) << "not at once";
    // confirm() has already returned true by now; the update follows on its own after the 20 ms
    // set in hooks(), so it has to be waited for.
    ASSERT_TRUE(test::waitFor([&] { return probe.updated.size() == 1; }));
    EXPECT_EQ(probe.updated[0].url, "https://b.example/new");
    EXPECT_EQ(probe.updated[0].autoUpdateDuration, std::chrono::minutes(0)) << "an interval of 0 is taken";
    // A changed address goes to updateProfile alone; a call to putProfile as well would store the
    // profile twice.
    EXPECT_TRUE(probe.put.empty());
}

TEST_F(ViewsTest, FormErrors) {
    // These checks return the message to show, or an empty string when the input is fine.
    EXPECT_EQ(EditProfileForm::labelError(""), AppLocalizations::lookup("profileNameNullValidationDesc"));
    EXPECT_EQ(EditProfileForm::urlError(""), AppLocalizations::lookup("profileUrlNullValidationDesc"));
    EXPECT_EQ(EditProfileForm::urlError("ftp://a.example/x"),
              AppLocalizations::lookup("profileUrlInvalidValidationDesc"));
    EXPECT_EQ(EditProfileForm::urlError("https://a.example/x"), "");
    EXPECT_EQ(EditProfileForm::intervalError(""),
              AppLocalizations::lookup("profileAutoUpdateIntervalNullValidationDesc"));
    EXPECT_EQ(EditProfileForm::intervalError("12a"),
              AppLocalizations::lookup("profileAutoUpdateIntervalInvalidValidationDesc"));
    // 99999999999 is above 2147483647, the largest 32-bit value, so a parse into an int would
    // refuse it.
    EXPECT_EQ(EditProfileForm::intervalError("99999999999"), "") << "read as 64-bit";
    UrlFieldValidator check;
    EXPECT_EQ(check.check(""), "cannot be empty");
    EXPECT_EQ(check.check("example.com"), "must be a url");
    // A well-formed address is not enough: the file scheme is refused just like text with no
    // scheme.
    EXPECT_EQ(check.check("file:///etc/passwd"), "must be a url");
    EXPECT_EQ(check.check("https://example.com/sub"), "");

    EditProbe probe;
    EditProfileForm form;
    form.setHooks(probe.hooks());
    form.open(profile(kUrlA));
    form.setProperty("label", QString());
    // confirm() runs the field checks itself, so an empty label stops it before any hook stores
    // something.
    EXPECT_FALSE(test::await(form.confirm()));
    EXPECT_TRUE(probe.put.empty());
}

TEST_F(ViewsTest, UploadWithAutomaticUpdateAsksAndConfirmTurnsItOff) {
    EditProbe probe;
    // Must be set before upload(): the helper waits for the form to report a file, and an empty
    // `picked` means none was chosen.
    probe.picked = QByteArray("proxies: []\n");
    EditProfileForm form;
    form.setHooks(probe.hooks());
    form.open(profile(kUrlA));
    test::upload(form);
    EXPECT_TRUE(form.pending());
    dialogs_.push(true);
    EXPECT_TRUE(test::await(form.confirm()));
    EXPECT_EQ(dialogs_.seen().back().message, AppLocalizations::lookup("profileHasUpdate"));
    ASSERT_EQ(probe.savedFiles.size(), 1u);
    // Alpha is seeded with autoUpdate on. The confirmed question turns it off before the file is
    // saved, so both saveFile and putProfile receive the changed profile.
    EXPECT_FALSE(probe.savedFiles[0].first.autoUpdate);
    EXPECT_EQ(probe.savedFiles[0].second, QByteArray("proxies: []\n"));
    ASSERT_EQ(probe.put.size(), 1u);
    EXPECT_FALSE(probe.put[0].autoUpdate);
}

TEST_F(ViewsTest, BackWithAPendingFileAsksAndCancelKeepsTheStoredFile) {
    EditProbe probe;
    probe.picked = QByteArray("new");
    EditProfileForm form;
    form.setHooks(probe.hooks());
    form.open(profile(kFile));
    // No answer is queued here, because this call is expected to return without a dialog.
    EXPECT_TRUE(test::await(form.mayLeave())) << "nothing pending: leaves at once";
    test::upload(form);
    dialogs_.push(false);
    // The question is whether to save the file, not whether to leave. Cancel therefore still lets
    // the user go and merely skips saveFile.
    EXPECT_TRUE(test::await(form.mayLeave()));
    EXPECT_EQ(dialogs_.seen().back().message, AppLocalizations::lookup("fileIsUpdate"));
    EXPECT_TRUE(probe.savedFiles.empty());
    form.closed();
    EXPECT_TRUE(probe.closed) << "closing applies the profile again";
}

TEST_F(ViewsTest, TheEditorTakesOnlyWhatTheCoreAccepts) {
    EditProbe probe;
    EditProfileForm form;
    form.setHooks(probe.hooks());
    form.open(profile(kFile));
    form.editFile();
    ASSERT_TRUE(test::waitFor([&] { return probe.editor != nullptr; }));
    EXPECT_TRUE(probe.editor->readOnly() == false);
    EXPECT_EQ(probe.editor->language(), "yaml");

    // Rejected: the core's message, the editor stays.
    probe.verdict = "yaml: line 1: mapping values are not allowed";
    dialogs_.push(true);
    // The first argument is the title, which is empty here, and the second is the text to be
    // checked. Queue the dialog answer before the call, since a rejection opens a dialog.
    probe.editor->save(QString(), QStringLiteral("a: b: c"));
    ASSERT_TRUE(test::waitFor([&] { return dialogs_.seen().size() == 1; }));
    EXPECT_EQ(dialogs_.seen()[0].message,
              DialogRequest::plainToRich("yaml: line 1: mapping values are not allowed"));
    // The check itself fails: the failure shows, the editor stays.
    probe.validateFails = true;
    dialogs_.push(true);
    probe.editor->save(QString(), QStringLiteral("a: 1"));
    ASSERT_TRUE(test::waitFor([&] { return dialogs_.seen().size() == 2; }));
    EXPECT_NE(dialogs_.seen()[1].message.indexOf("core unreachable"), -1);
    // The condition can never hold, so this simply lets events run for 50 ms. A close wrongly
    // requested by either failed save would complete the route in that time.
    test::waitFor([] { return false; }, 50ms);
    EXPECT_FALSE(probe.route->isCompleted());

    // Leaving with changes asks to cache them; Cancel leaves, nothing pending.
    dialogs_.push(false);
    // As with the form, Cancel declines keeping the changes but does not block leaving: the result
    // is true and the form has nothing pending.
    EXPECT_TRUE(test::await(probe.editor->mayLeave(QStringLiteral("t"), QStringLiteral("changed"))));
    EXPECT_EQ(dialogs_.seen().back().message, AppLocalizations::lookup("hasCacheChange"));
    EXPECT_EQ(dialogs_.seen().back().title, "t");
    EXPECT_FALSE(form.pending());

    // Accepted: the editor closes with the text, which becomes pending.
    probe.validateFails = false;
    probe.verdict.clear();
    // An empty verdict lets the save through: the session requests to close with the text, the
    // probe completes the route, and the form takes the result as its pending bytes.
    probe.editor->save(QString(), QStringLiteral("proxies: []"));
    ASSERT_TRUE(test::waitFor([&] { return form.pending(); }));
    EXPECT_EQ(*form.pendingBytes(), QByteArray("proxies: []"));
    EXPECT_EQ(form.fileText(), QStringLiteral("proxies: []"));
}

TEST_F(ViewsTest, AFailingFileSaveStoresNothingAndShowsItsError) {
    EditProbe probe;
    probe.picked = QByteArray("bad");
    EditProfileForm form;
    auto hooks = probe.hooks();
    // Only this hook is replaced. The co_return after the throw is never reached, but it makes the
    // lambda a coroutine; without it the exception would leave the call itself and not the awaited
    // task.
    hooks.saveFile = [](Profile, QByteArray) -> QCoro::Task<Profile> {
        throw std::runtime_error("rejected by the core");
        co_return Profile{};
    };
    form.setHooks(hooks);
    form.open(profile(kFile));
    test::upload(form);
    dialogs_.push(true);
    // Beyond the false result, the picked file stays pending, so a failed save does not lose it
    // and confirming can be tried again.
    EXPECT_FALSE(test::await(form.confirm()));
    EXPECT_TRUE(probe.put.empty());
    EXPECT_TRUE(form.pending());
    EXPECT_NE(dialogs_.seen().back().message.indexOf("rejected by the core"), -1);
}

// ---------------------------------------------------------------------------
// Preview

TEST_F(ViewsTest, PreviewShowsTheGeneratedTextReadOnly) {
    Completer<std::string> made;
    auto preview = std::make_unique<ProfilePreview>();
    preview->setGenerate([&](std::int64_t) -> QCoro::Task<std::string> { co_return co_await made.future(); });
    preview->setProfileId(QString::number(kUrlA));
    // The session is there as soon as the profile id is set, already marked as loading, so a page
    // can show it before load() has produced any text.
    EditorSession* session = preview->session();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->readOnly());
    EXPECT_TRUE(session->loading());
    EXPECT_EQ(session->title(), "Alpha");
    preview->load();
    made.complete("mixed-port: 7890\n");
    ASSERT_TRUE(test::waitFor([&] { return !session->loading(); }));
    EXPECT_EQ(session->content(), QStringLiteral("mixed-port: 7890\n"));

    // A late result after the page went is dropped.
    Completer<std::string> late;
    auto gone = std::make_unique<ProfilePreview>();
    gone->setGenerate([&](std::int64_t) -> QCoro::Task<std::string> { co_return co_await late.future(); });
    gone->setProfileId(QString::number(kUrlB));
    gone->load();
    // Destroyed while its generate call is still suspended on `late`. The completion that follows
    // must not touch the page any more.
    gone.reset();
    late.complete("x");
    // Gives the late completion 20 ms of event loop in which to run; the test passes if nothing
    // breaks.
    test::waitFor([] { return false; }, 20ms);
}

// ---------------------------------------------------------------------------
// Scripts

struct ScriptsProbe {
    // The label handed to each name dialog: empty for a new script that has none yet.
    std::vector<std::optional<QString>> asked;
    // What the name dialog answers; empty means it was cancelled.
    std::optional<QString> name;
    QPointer<EditorSession> editor;
    std::optional<Completer<RouteResult>> route;

    ScriptsView::Hooks hooks() {
        ScriptsView::Hooks h;
        h.pushEditor = [this](EditorSession* session) {
            editor = session;
            route.emplace();
            QObject::connect(session, &EditorSession::closeRequested,
                             [this](const QVariant& result) { route->complete(RouteResult(result)); });
            return route->future();
        };
        h.askName = [this](std::optional<QString> own) -> QCoro::Task<std::optional<QString>> {
            asked.push_back(own);
            co_return name;
        };
        return h;
    }
};

TEST_F(ViewsTest, ANewScriptStartsFromTheTemplateAndAsksForAName) {
    ScriptsProbe probe;
    ScriptsView view;
    view.setHooks(probe.hooks());
    EXPECT_EQ(ScriptsView::scriptTemplate(), "const main = (config) => {\n  return config;\n}");
    view.openEditor();
    ASSERT_TRUE(test::waitFor([&] { return probe.editor != nullptr; }));
    EXPECT_EQ(probe.editor->content(), ScriptsView::scriptTemplate());
    EXPECT_EQ(probe.editor->language(), "javascript");
    EXPECT_TRUE(probe.editor->allowImport());
    EXPECT_TRUE(probe.editor->titleEditable());
    EXPECT_EQ(probe.editor->title(), "");
    // The baseline for the refusals below. Comparing the whole listing catches a file left behind
    // by a save that was refused too late.
    const QStringList filesBefore = scriptFiles();

    // An empty title asks; cancelling writes nothing.
    EXPECT_FALSE(
        test::await(view.editorSave(QString(), QStringLiteral("const main = (c) => c;"), std::nullopt)));
    ASSERT_EQ(probe.asked.size(), 1u);
    EXPECT_FALSE(probe.asked[0].has_value());
    EXPECT_EQ(scriptFiles(), filesBefore);

    // A duplicate label is refused before any file is written.
    dialogs_.push(true);
    // The title is filled in, so no name is asked for; the label check alone refuses it.
    EXPECT_FALSE(test::await(view.editorSave(QStringLiteral("one"), QStringLiteral("x"), std::nullopt)));
    EXPECT_EQ(dialogs_.seen().back().message,
              AppLocalizations::format("existsTip", l10n::MessageArgument(AppLocalizations::lookup("name"))));
    EXPECT_EQ(scriptFiles(), filesBefore) << "the scripts folder is unchanged";
    EXPECT_EQ(scriptLabels(), (QStringList{"one", "two"}));

    // A name from the dialog: stored at the end, with its file, editor closed.
    probe.name = QStringLiteral("three");
    EXPECT_TRUE(
        test::await(view.editorSave(QString(), QStringLiteral("const main = (c) => c;"), std::nullopt)));
    EXPECT_EQ(scriptLabels(), (QStringList{"one", "two", "three"}));
    // Exactly one more file: neither the cancelled nor the refused save has left one.
    EXPECT_EQ(scriptFiles().size(), filesBefore.size() + 1);
    EXPECT_TRUE(probe.route->isCompleted());
}

TEST_F(ViewsTest, AnUnchangedLabelKeepsTheEntrysPlace) {
    ScriptsProbe probe;
    ScriptsView view;
    view.setHooks(probe.hooks());
    view.toggle(QString::number(kScriptOne));
    EXPECT_TRUE(view.hasSelection());
    view.openEditor();
    ASSERT_TRUE(test::waitFor([&] { return probe.editor != nullptr; }));
    EXPECT_EQ(probe.editor->content(), QStringLiteral("const main = (c) => c;"));
    // Passed to editorSave() as the script being edited. Its own label "one" is then no duplicate,
    // whereas the same title with no script was refused in the test above.
    const Script one = *getScript(scripts_->list(), kScriptOne);
    EXPECT_TRUE(test::await(view.editorSave(QStringLiteral("one"), QStringLiteral("changed"), one)));
    EXPECT_EQ(scriptLabels(), (QStringList{"one", "two"}));
    EXPECT_EQ(getScript(scripts_->list(), kScriptOne)->content(), std::optional<std::string>("changed"));

    // Renaming onto another script's label is refused.
    dialogs_.push(true);
    EXPECT_FALSE(test::await(view.editorSave(QStringLiteral("two"), QStringLiteral("x"), one)));
    EXPECT_EQ(getScript(scripts_->list(), kScriptOne)->content(), std::optional<std::string>("changed"));

    // A script without a file opens with the template.
    view.toggle(QString::number(kScriptTwo));
    probe.route->complete(RouteResult());
    view.openEditor();
    // The title is checked too, because probe.editor may still point to the first session, titled
    // "one", until the new one is pushed.
    ASSERT_TRUE(test::waitFor([&] { return probe.editor && probe.editor->title() == "two"; }));
    EXPECT_EQ(probe.editor->content(), ScriptsView::scriptTemplate());
    probe.route->complete(RouteResult());
    // Up to a second for the session to be destroyed, which clears the QPointer. The outcome is
    // not checked.
    test::waitFor([&] { return probe.editor == nullptr; }, 1s);
}

TEST_F(ViewsTest, LeavingTheScriptEditor) {
    ScriptsProbe probe;
    ScriptsView view;
    view.setHooks(probe.hooks());
    const QString opening = ScriptsView::scriptTemplate();
    // The second argument is the current text and the third the text the editor opened with. Only
    // a difference between these two leads to a question.
    EXPECT_TRUE(test::await(view.editorPop(QStringLiteral("renamed"), opening, opening, std::nullopt)))
        << "a changed title alone does not ask";
    EXPECT_TRUE(dialogs_.seen().empty());
    dialogs_.push(false);
    EXPECT_TRUE(test::await(view.editorPop(QString(), QStringLiteral("x"), opening, std::nullopt)));
    EXPECT_EQ(dialogs_.seen().back().message, AppLocalizations::lookup("saveChanges"));
}

TEST_F(ViewsTest, DeleteAfterConfirmationRemovesTheRecordAndTheFile) {
    ScriptsView view;
    const QString file = getScript(scripts_->list(), kScriptOne)->path();
    // Without this check the wait for the file to disappear would succeed at once if it had never
    // been there.
    ASSERT_TRUE(QFile::exists(file));
    view.toggle(QString::number(kScriptOne));
    // The toolbar's Delete: Cancel keeps the script, then Delete.
    dialogs_.push(false);
    view.deleteSelected();
    ASSERT_TRUE(answered(1));
    EXPECT_EQ(scriptLabels(), (QStringList{"one", "two"}));
    EXPECT_TRUE(QFile::exists(file));
    dialogs_.push(true);
    view.deleteSelected();
    // The second deletion is awaited through the file on disk; by then the record must be out of
    // the list and the selection empty.
    ASSERT_TRUE(test::waitFor([&] { return !QFile::exists(file); }));
    EXPECT_EQ(scriptLabels(), (QStringList{"two"}));
    EXPECT_FALSE(view.hasSelection());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(
        dialogs_.seen().back().message,
        AppLocalizations::format("deleteTip", l10n::MessageArgument(AppLocalizations::lookup("script"))));
}

// ---------------------------------------------------------------------------
// Script overwrite

TEST_F(ViewsTest, TheRadioSetsAndClearsTheProfilesScript) {
    ScriptOverwrite overwrite;
    overwrite.setProfileId(QString::number(kUrlA));
    // Reads the rows afresh on each call and lists every checked label, so two scripts checked at
    // once would fail the comparison.
    auto checked = [&] {
        QStringList out;
        for (const QVariant& row : overwrite.scripts()) {
            if (row.toMap()["checked"].toBool()) out << row.toMap()["label"].toString();
        }
        return out;
    };
    EXPECT_EQ(overwrite.scripts().size(), 2);
    EXPECT_TRUE(checked().isEmpty());
    overwrite.choose(QString::number(kScriptTwo));
    // choose() writes to the stored profile at once; the checked rows follow from it.
    EXPECT_EQ(profile(kUrlA).scriptId, kScriptTwo);
    EXPECT_EQ(checked(), QStringList{"two"});
    overwrite.choose(QString::number(kScriptOne));
    EXPECT_EQ(checked(), QStringList{"one"});
    overwrite.choose(QString::number(kScriptOne));
    EXPECT_EQ(profile(kUrlA).scriptId, std::nullopt) << "pressing the chosen script clears it";
    EXPECT_TRUE(checked().isEmpty());
    // The other profile must be untouched by choices made for the first.
    EXPECT_EQ(profile(kUrlB).scriptId, std::nullopt);
}

}  // namespace
}  // namespace brisel
