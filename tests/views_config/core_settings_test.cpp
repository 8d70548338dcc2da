// The core settings pages' models over real settings cells: every row's
// field written alone, the user-agent dialog, the ports form, the DNS reset
// and warning, the excluded Wi-Fi names and the delayed save.

#include "app/common/crypto/data_protection.h"
#include "app/common/crypto/settings_secrets.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/message_state.h"
#include "app/prefs/preferences.h"
#include "app/providers/actions/store_action.h"
#include "app/providers/derived_state.h"
#include "app/providers/settings_cells.h"
#include "app/views/config/core_option_field.h"
#include "app/views/config/core_settings_models.h"
#include "app/views/config/rules/core_settings_rules.h"
#include "tests/support/log_capture.h"
#include "tests/support/task_await.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace core_settings;

// Drives the settings models against a SettingsCells built from a default Config and checks what
// ends up in the cells. A row is a CoreOptionField named by a path such as "dns/listen"; its write
// changes one cell, and the joined config cell then signals, which is also where saving hooks in.
// The dialog, form and list models keep their unfinished input to themselves until it is applied
// or submitted. Models are given a pointer to the cells, so each test declares the cells first and
// they outlive the models.
class CoreSettings : public ::testing::Test {
  protected:
    CoreSettings() { AppLocalizations::load(Locale::fromString(QStringLiteral("en"))); }
    l10n::MessageState messages_;
    // Built from messages_, so it has to be declared after it and is destroyed before it.
    const l10n::ScopedMessageState bound_{messages_};
};

TEST_F(CoreSettings, UserAgentDialogOverTheCells) {
    SettingsCells cells(Config{});
    UaChoice choice(&cells);
    // The sentinel stands for the custom row, the only choice for which the typed text counts.
    choice.setGroup(choice.customSentinel());
    choice.setCustomText(QStringLiteral("  "));
    // An invalid variant means the dialog refused the input: blanks alone are no agent, and there
    // is nothing to apply.
    EXPECT_FALSE(choice.submit().isValid());
    choice.setCustomText(QStringLiteral(" ") + uaPresets().at(0) + QStringLiteral(" "));
    // submit only returns the result; the cells change in apply. The typed text is a preset with a
    // blank on each side, and it is stored trimmed in both cells.
    choice.apply(choice.submit());
    EXPECT_EQ(cells.patchTandrelConfig.value().globalUa, uaPresets().at(0).toStdString());
    EXPECT_EQ(cells.appSetting.value().customUserAgent, uaPresets().at(0).toStdString());
    // Reopened: the preset is chosen, the field holds the remembered text.
    choice.open();
    // The stored agent now equals a preset, so the preset row is chosen although the text was
    // typed into the custom field.
    EXPECT_EQ(choice.group(), uaPresets().at(0));
    // Default keeps the remembered text.
    choice.apply(QVariantMap{{"text", ""}, {"custom", false}});
    EXPECT_EQ(cells.patchTandrelConfig.value().globalUa, std::nullopt);
    // Only the active agent is cleared. Writing an empty text here would lose what the user typed
    // earlier.
    EXPECT_EQ(cells.appSetting.value().customUserAgent, uaPresets().at(0).toStdString());
}

TEST_F(CoreSettings, TheDnsWarningFollowsLanAccessAndTheListenAddress) {
    SettingsCells cells(Config{});
    CoreSettingsActions actions(&cells);
    // By default the listener binds all interfaces while LAN access is off, and that combination
    // raises the warning.
    EXPECT_TRUE(actions.dnsAnswersNetwork());
    CoreOptionField allowLan(&cells, QStringLiteral("allow-lan"));
    ASSERT_TRUE(allowLan.write(true));
    // With LAN access on, answering the network is what the user asked for, so the warning goes.
    EXPECT_FALSE(actions.dnsAnswersNetwork());
    ASSERT_TRUE(allowLan.write(false));
    EXPECT_TRUE(actions.dnsAnswersNetwork());
    CoreOptionField listen(&cells, QStringLiteral("dns/listen"));
    // LAN access is off again at this point, so only the loopback address can be what clears the
    // warning.
    ASSERT_TRUE(listen.write(QStringLiteral("127.0.0.1:1053")));
    EXPECT_FALSE(actions.dnsAnswersNetwork());
    // The stored default is what it was.
    EXPECT_EQ(Dns().listen, "0.0.0.0:1053");
}

// A value for each field that differs from its default.
QVariant changedValue(const QVariant& now, const QStringList& choices) {
    // Takes the next choice and wraps from the last to the first. A value missing from the list
    // has index -1, which also leads to the first.
    if (!choices.isEmpty()) return choices.at((choices.indexOf(now.toString()) + 1) % choices.size());
    switch (now.typeId()) {
        case QMetaType::Bool:
            return !now.toBool();
        case QMetaType::LongLong:
            // Numbers go back as text, the form in which the rows take them: 7890 becomes "12211".
            return QString::number(now.toLongLong() + 4321);
        case QMetaType::QString:
            return now.toString() + QStringLiteral("-x");
        case QMetaType::QStringList:
            // One entry is outside ASCII, so the lists are also tried with such text.
            return QStringList{"одна", "two"};
        default:
            // What is left are the key and value tables such as hosts. The value holds two
            // addresses in one text, separated by a comma.
            return QVariantList{QVariantMap{{"key", "a.example"}, {"value", "1.1.1.1, 8.8.8.8"}}};
    }
}

// Works on its own copy of the document, so the caller's stays whole. If the path missed the
// changed field, the change would remain and the comparison of both documents would fail.
Json withoutPath(Json document, const QString& cell, const QString& field) {
    QStringList path = field.split(u'/');
    // These two prefixes only say which cell the row belongs to; they are no part of the path
    // inside its JSON.
    if (path.first() == u"app" || path.first() == u"network") path.removeFirst();
    Json* at = &document[cell.toStdString()];
    // Stops one step before the end, since the parent is needed to erase the last part. For
    // "dns/fallback-filter/geoip" it walks into dns and then fallback-filter, and geoip is erased
    // there; a path of one part skips the loop.
    for (qsizetype i = 0; i + 1 < path.size(); ++i) at = &(*at)[path[i].toStdString()];
    at->erase(path.last().toStdString());
    return document;
}

// Every field a settings row names.
const char* const kFields[] = {"log-level",
                               "global-ua",
                               "keep-alive-interval",
                               "mixed-port",
                               "hosts",
                               "ipv6",
                               "allow-lan",
                               "unified-delay",
                               "find-process-mode",
                               "tcp-concurrent",
                               "geodata-loader",
                               "geo-auto-update",
                               "geo-update-interval",
                               "external-controller",
                               "external-controller/secret",
                               "network/appendSystemDns",
                               "overrideDns",
                               "app/testUrl",
                               "dns/enable",
                               "dns/listen",
                               "dns/use-hosts",
                               "dns/use-system-hosts",
                               "dns/ipv6",
                               "dns/respect-rules",
                               "dns/prefer-h3",
                               "dns/enhanced-mode",
                               "dns/fake-ip-range",
                               "dns/fake-ip-filter",
                               "dns/default-nameserver",
                               "dns/nameserver-policy",
                               "dns/nameserver",
                               "dns/fallback",
                               "dns/proxy-server-nameserver",
                               "dns/fallback-filter/geoip",
                               "dns/fallback-filter/geoip-code",
                               "dns/fallback-filter/geosite",
                               "dns/fallback-filter/ipcidr",
                               "dns/fallback-filter/domain"};

TEST_F(CoreSettings, EveryRowWritesItsFieldAloneAndNothingWhenUnchanged) {
    for (const char* name : kFields) {
        const QString id = QString::fromLatin1(name);
        SCOPED_TRACE(id.toStdString());
        if (id == u"external-controller/secret") continue;  // read only; see the secret's own test
        // New cells for each field, so every row starts from the defaults and no earlier write can
        // hide a side effect.
        SettingsCells cells(Config{});
        CoreOptionField field(&cells, id);
        // The bystander must be a different row, so ipv6 itself is watched through dns/ipv6. The
        // pair also shows that the two similar names are kept apart.
        CoreOptionField other(&cells, id == u"ipv6" ? QStringLiteral("dns/ipv6") : QStringLiteral("ipv6"));
        // Spies on the joined cell, so a change in whichever cell the field lives in is counted.
        QSignalSpy joined(&cells.config, &CellBase::changed);
        QSignalSpy mine(&field, &CoreOptionField::valueChanged);
        QSignalSpy others(&other, &CoreOptionField::valueChanged);
        const Json before = cells.config.value().toJson();

        // Writing back the current value reports false and sends no signal; otherwise merely
        // leaving a row would cause a save.
        EXPECT_FALSE(field.write(field.value()));
        EXPECT_EQ(joined.count(), 0);

        const QVariant next = changedValue(field.value(), field.choices());
        // Stops the test here, because the counts below mean nothing unless the write took place.
        ASSERT_TRUE(field.write(next));
        // Exactly one signal is expected even for the external controller, where the secret is
        // made in the same write.
        EXPECT_EQ(joined.count(), 1);
        EXPECT_EQ(mine.count(), 1);
        EXPECT_EQ(others.count(), 0);
        const Json after = cells.config.value().toJson();
        EXPECT_NE(before, after);
        // Names the JSON object that holds the field. overrideDns lies in none of the three, so it
        // gets an empty name and skips the comparison below.
        const QString cell = id.startsWith(u"app/")       ? QStringLiteral("appSettingProps")
                             : id.startsWith(u"network/") ? QStringLiteral("networkProps")
                             : id == u"overrideDns"       ? QString()
                                                          : QStringLiteral("patchTandrelConfig");
        if (!cell.isEmpty()) {
            // Opening the controller makes its secret along with it.
            const auto strip = [&](const Json& document) {
                const Json rest = withoutPath(document, cell, id);
                return id == u"external-controller" ? withoutPath(rest, cell, QStringLiteral("secret"))
                                                    : rest;
            };
            // With the written field taken out, the whole documents must be equal, which shows
            // that no other setting moved.
            EXPECT_EQ(strip(before), strip(after));
        }
        // The same value again writes nothing.
        EXPECT_FALSE(field.write(field.value()));
        // Still the one signal from the real change. The value was read back after the write, so
        // this also covers what the row shows afterwards.
        EXPECT_EQ(joined.count(), 1);
    }
}

// Opening the controller makes its secret once; the secret reaches the core
// only while the controller is open, is sealed in the preferences store, is
// left out of the cells' QML forms and never reaches the log.
TEST_F(CoreSettings, TheControllerSecretIsMadeOnceSealedAndNeverLogged) {
    QTemporaryDir dir;
    DataProtection protection{(dir.path() + "/keys/user.key").toStdString()};
    Preferences store{dir.path() + "/preferences.json"};
    // Starts before the cells and the secret exist, so the check at the end covers the lines
    // logged while the secret is made, sealed and copied.
    test::LogCapture log(test::LogCapture::Source::process);
    SettingsCells cells(Config{});
    CoreOptionField controller(&cells, QStringLiteral("external-controller"));
    CoreOptionField row(&cells, QStringLiteral("external-controller/secret"));
    EXPECT_EQ(controller.value(), QStringLiteral("close"));
    EXPECT_EQ(row.value().toString(), QString());
    // The secret row only shows and copies; a write to it is refused.
    EXPECT_FALSE(row.write(QStringLiteral("mine")));

    ASSERT_TRUE(controller.write(QStringLiteral("open")));
    const std::string secret = cells.patchTandrelConfig.value().secret;
    // The secret is 32 lower-case hex digits, which is 128 bits.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromStdString(secret)).hasMatch())
        << secret;
    EXPECT_EQ(row.value().toString().toStdString(), secret);
    EXPECT_EQ(updateParamsOf(cells.patchTandrelConfig.value(), RouteMode::config).secret, secret);
    // Closed: kept, but neither shown nor handed to the core; opened again:
    // the same secret.
    ASSERT_TRUE(controller.write(QStringLiteral("close")));
    EXPECT_EQ(row.value().toString(), QString());
    // The core gets an empty secret while the controller is closed, although the cell still holds
    // the real one.
    EXPECT_EQ(updateParamsOf(cells.patchTandrelConfig.value(), RouteMode::config).secret, "");
    ASSERT_TRUE(controller.write(QStringLiteral("open")));
    EXPECT_EQ(cells.patchTandrelConfig.value().secret, secret);

    // The QML forms of the cells leave it out.
    const QString qsecret = QString::fromStdString(secret);
    EXPECT_EQ(cells.patchTandrelConfig.variant().toMap().value("secret").toString(), QString());
    // The joined form nests the same cell, so the secret has to be left out there as well.
    EXPECT_EQ(cells.config.variant().toMap().value("patchTandrelConfig").toMap().value("secret").toString(),
              QString());

    // Stored sealed: the file never holds it in clear; opened, it is back.
    ASSERT_TRUE(store.saveConfigMap(sealSettingsSecrets(cells.config.value().toJson(), protection)));
    QFile file(dir.path() + "/preferences.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks at the raw bytes of the file, so a copy of the secret under some other key would be
    // found too.
    EXPECT_FALSE(file.readAll().contains(QByteArray::fromStdString(secret)));
    const Json stored = store.getConfigMap().value();
    const std::string sealed = stored["patchTandrelConfig"]["secret"].get<std::string>();
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. The marker is how a sealed value is told from a clear one.
    EXPECT_EQ(sealed.rfind(std::string(dav_password::kSealedMarker), 0), 0u) << sealed;
    // The cells hold the secret in clear and only the stored document is sealed, so sealing has to
    // happen on the way to the store.
    EXPECT_TRUE(holdsSecretsInClear(cells.config.value().toJson()));
    EXPECT_FALSE(holdsSecretsInClear(stored));
    // Opening needs the same protection object that sealed the value, and it must run before the
    // document is read into a Config.
    EXPECT_EQ(Config::fromJson(openSettingsSecrets(stored, protection)).patchTandrelConfig.secret, secret);

    row.copyValue();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), qsecret);
    // Read after the copy to the clipboard, so that step is covered as well.
    for (const auto& [level, line] : log.lines()) EXPECT_FALSE(line.contains(qsecret)) << line.toStdString();
}

TEST_F(CoreSettings, FieldsRefuseWhatDoesNotFit) {
    SettingsCells cells(Config{});
    CoreOptionField keepAlive(&cells, QStringLiteral("keep-alive-interval"));
    // Text that is no whole number is refused and the cell stays as it was; negative numbers are
    // allowed.
    EXPECT_FALSE(keepAlive.write(QStringLiteral("ten")));
    EXPECT_TRUE(keepAlive.write(QStringLiteral("-5")));
    EXPECT_EQ(cells.patchTandrelConfig.value().keepAliveInterval, -5);
    CoreOptionField mode(&cells, QStringLiteral("dns/enhanced-mode"));
    EXPECT_EQ(mode.value(), QStringLiteral("fakeIp"));
    EXPECT_EQ(mode.choices(), (QStringList{"normal", "fakeIp", "redirHost", "hosts"}));
    // Only the exact names from choices are accepted, so the hyphenated spelling is refused.
    EXPECT_FALSE(mode.write(QStringLiteral("fake-ip")));
    CoreOptionField level(&cells, QStringLiteral("log-level"));
    EXPECT_EQ(level.choices(), (QStringList{"debug", "info", "warning", "error", "silent"}));
    CoreOptionField hosts(&cells, QStringLiteral("hosts"));
    const QVariantMap entry{{"key", "a"}, {"value", "1"}};
    // Two entries with the same key do not fit, because the setting holds one value for each key.
    EXPECT_FALSE(hosts.write(QVariantList{entry, entry}));
    EXPECT_TRUE(hosts.write(QVariantList{entry}));
    // An empty list is a real value that clears the table, not a refused input.
    EXPECT_TRUE(hosts.write(QVariantList{}));
    EXPECT_EQ(cells.patchTandrelConfig.value().hosts.size(), 0u);
}

TEST_F(CoreSettings, PortsFormChecksHiddenFieldsAndStoresOnce) {
    SettingsCells cells(Config{});
    // Counts the stores: a refused submit must add none and an accepted one exactly one, however
    // many ports changed.
    QSignalSpy written(&cells.patchTandrelConfig, &CellBase::changed);
    PortsForm form(&cells);
    EXPECT_EQ(form.texts(), (QStringList{"7890", "0", "0", "0", "0"}));
    // An out-of-range value typed into a hidden field is refused, and the
    // extra fields come into view with its message.
    form.setMore(true);
    form.edit(4, QStringLiteral("99999"));
    form.setMore(false);
    EXPECT_FALSE(form.submit());
    // The form was folded before submit. It unfolds by itself, as otherwise the user would be
    // refused without seeing why.
    EXPECT_TRUE(form.more());
    EXPECT_EQ(form.errors().at(4), QStringLiteral("Tproxy Port must be between 1024 and 49151"));
    // An emptied hidden field likewise.
    form.edit(4, QStringLiteral("0"));
    form.edit(2, QString());
    form.setMore(false);
    EXPECT_FALSE(form.submit());
    EXPECT_TRUE(form.more());
    EXPECT_EQ(form.errors().at(2), QStringLiteral("Socks Port cannot be empty"));
    // Leading zeros conflict.
    form.edit(2, QStringLiteral("07890"));
    EXPECT_FALSE(form.submit());
    // "07890" and the mixed port 7890 are the same number, so the first field gets the message
    // too, although only the third was edited.
    EXPECT_EQ(form.errors().at(0), QStringLiteral("Please enter a different port"));
    // Three submits were refused so far, and none of them touched the cell.
    EXPECT_EQ(written.count(), 0);
    form.edit(2, QStringLiteral("07891"));
    form.edit(1, QStringLiteral("8080"));
    EXPECT_TRUE(form.submit());
    // Two fields changed but the cell signals once, so listeners never see a half-updated set of
    // ports.
    EXPECT_EQ(written.count(), 1);
    const PatchTandrelConfig stored = cells.patchTandrelConfig.value();
    EXPECT_EQ(stored.mixedPort, 7890);
    EXPECT_EQ(stored.port, 8080);
    // The number is stored and not the text, so the leading zero of "07891" is gone.
    EXPECT_EQ(stored.socksPort, 7891);
    EXPECT_EQ(stored.tproxyPort, 0);
    form.resetPorts();
    // Resetting writes to the cell at once, without a submit.
    EXPECT_EQ(written.count(), 2);
    EXPECT_EQ(cells.patchTandrelConfig.value().port, 0);
    EXPECT_EQ(cells.patchTandrelConfig.value().socksPort, 0);
}

TEST_F(CoreSettings, DnsResetRestoresOnlyTheDnsBlock) {
    SettingsCells cells(Config{});
    cells.overrideDns.set(true);
    CoreOptionField(&cells, QStringLiteral("dns/listen")).write(QStringLiteral("127.0.0.1:53"));
    // Empties a list nested two levels down, to show that the reset reaches the fallback filter
    // too.
    CoreOptionField(&cells, QStringLiteral("dns/fallback-filter/ipcidr")).write(QStringList{});
    CoreOptionField(&cells, QStringLiteral("mixed-port")).write(QStringLiteral("7999"));
    CoreSettingsActions(&cells).resetDns();
    // Compares the whole block with a default one, so a DNS field added later is covered as long
    // as its equality includes it.
    EXPECT_TRUE(cells.patchTandrelConfig.value().dns == Dns());
    EXPECT_EQ(cells.patchTandrelConfig.value().mixedPort, 7999);
    // The override switch lies outside the block. Resetting it as well would silently turn the
    // user's own DNS settings off.
    EXPECT_TRUE(cells.overrideDns.value());
}

TEST_F(CoreSettings, WifiListOverTheCell) {
    SettingsCells cells(Config{});
    cells.excludeSSIDs.set({"a", "b", "c"});
    SsidListModel list(&cells);
    list.apply(QStringLiteral("a"), QStringLiteral("z"));
    EXPECT_EQ(list.names(), (QStringList{"b", "c", "z"}));
    // The invalid variant stands for adding, so no name is exempt from the duplicate check.
    EXPECT_EQ(list.check(QStringLiteral("b"), QVariant()), QStringLiteral("Current SSID already exists"));
    list.toggleSelected(QStringLiteral("b"));
    // One of three names is selected at this point. A partial selection is completed first, and
    // only a full one is cleared by the next call.
    list.selectAll();
    EXPECT_EQ(list.selectedCount(), 3);
    list.selectAll();
    EXPECT_EQ(list.selectedCount(), 0);
    list.toggleSelected(QStringLiteral("b"));
    list.toggleSelected(QStringLiteral("z"));
    // The list is b, c, z with b and z selected, so only c remains. The selection is emptied too,
    // as it would otherwise name entries that are gone.
    list.removeSelected();
    EXPECT_EQ(cells.excludeSSIDs.value(), (std::vector<std::string>{"c"}));
    EXPECT_EQ(list.selectedCount(), 0);
    cells.excludeSSIDs.set({"a", "b", "c"});
    // The second index is the position after the move: a leaves index 0 and ends at index 2,
    // giving b, c, a.
    EXPECT_TRUE(list.move(0, 2));
    EXPECT_EQ(cells.excludeSSIDs.value(), (std::vector<std::string>{"b", "c", "a"}));
    // A second opening starts with nothing selected.
    list.toggleSelected(QStringLiteral("a"));
    SsidListModel again(&cells);
    // The selection belongs to each model and not to the shared cell, so the second model does not
    // see the name selected in the first.
    EXPECT_EQ(again.selectedCount(), 0);
}

// Quick changes of several rows give one save of the settings document.
TEST_F(CoreSettings, QuickChangesSaveOnce) {
    SettingsCells cells(Config{});
    int saves = 0;
    Config saved;
    StoreActionContext context;
    // The store reads the settings through this function, so a delayed save can take the state at
    // that moment and not the one at the first change.
    context.settings.read = [&cells] { return cells.config.value(); };
    context.settings.write = [](const Config&) {};
    // Stands in for the file and counts the saves. Returning no text reports success.
    context.storeDocument = [&](const Config& config) -> std::optional<QString> {
        ++saves;
        saved = config;
        return std::nullopt;
    };
    StoreAction store(std::move(context));
    // Each change of the joined cell asks for a save, and the store merges requests that come
    // close together into one.
    listen(cells.config, &cells, [&store](const Config&) { store.savePreferencesDebounce(); });
    CoreOptionField(&cells, QStringLiteral("ipv6")).write(true);
    CoreOptionField(&cells, QStringLiteral("dns/prefer-h3")).write(true);
    CoreOptionField(&cells, QStringLiteral("keep-alive-interval")).write(QStringLiteral("0"));
    // Repeats the value just written, so it changes nothing and must not lead to another save.
    CoreOptionField(&cells, QStringLiteral("keep-alive-interval")).write(QStringLiteral("0"));
    ASSERT_TRUE(test::waitFor([&] { return saves == 1; }));
    // Waiting ends at the first save, so events already posted are run before counting; a second
    // save among them would show up.
    test::drainPostedEvents();
    EXPECT_EQ(saves, 1);
    // The single save holds the fields of all the rows, so merging the requests lost none of the
    // changes.
    EXPECT_TRUE(saved.patchTandrelConfig.ipv6);
    EXPECT_TRUE(saved.patchTandrelConfig.dns.preferH3);
    EXPECT_EQ(saved.patchTandrelConfig.keepAliveInterval, 0);
}

}  // namespace
}  // namespace brisel
