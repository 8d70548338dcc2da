/*
 * Checks the translation catalogues on two levels: the raw JSON taken from the Qt resources, and
 * the parsed MessageLookup that callers evaluate keys against. The raw level pins key sets, entry
 * kinds, ordering and avoided words, because parsing leaves malformed entries out and would hide
 * them. The evaluated level compares results with tables of expected text, directly through the
 * lookup and again through the AppLocalizations accessors. Those accessors come from a key list
 * that is included twice with different macro definitions. Tests that load a language do so inside
 * withFreshMessageState, so the loaded language does not carry over between tests.
 */
#include "app/l10n/app_localizations.h"
#include "app/l10n/message_lookup.h"
#include "app/l10n/message_state.h"
#include "tests/l10n/l10n_test_support.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <vector>

namespace brisel {
namespace {

using l10n::MessageArgument;
using l10n::MessageLookup;
using test::withFreshMessageState;

// The catalogues whose key set is held against the English one.
const char* const kComparedCatalogs[] = {"en", "ja", "ru", "zh_CN"};

// Neither failure throws: a resource that cannot be opened gives a null value, and malformed JSON
// gives a discarded one, because the last parse argument turns exceptions off. Neither is an
// object, so callers must assert is_object() before walking the result. The ordered type keeps the
// members in file order, which the ordering check depends on; the default json type would sort
// them and hide a misplaced key.
nlohmann::ordered_json catalogDocument(const char* name) {
    QFile file(QStringLiteral(":/brisel/l10n/%1.json").arg(QString::fromUtf8(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

// Classifies an entry by its JSON shape alone: a string is "text", and an object with one member
// is named after that member, so {"plural": {...}} gives "plural". The member name is not checked
// here; an unknown one becomes a kind of its own and upsets the counts in the caller.
std::string kindOf(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        return "text";
    }
    // Requiring exactly one member makes begin() valid to read and sends an entry holding both a
    // template and a plural to "invalid".
    if (value.is_object() && value.size() == 1) {
        return value.begin().key();
    }
    return "invalid";
}

// QString compares UTF-16 code units, while std::string would compare UTF-8 bytes. The two orders
// differ for characters above U+FFFF: U+1F600 starts with the surrogate D83D and so sorts before
// U+FF1A here, but after it as bytes.
bool utf16Less(const std::string& a, const std::string& b) {
    return QString::fromStdString(a) < QString::fromStdString(b);
}

// The English catalogue is measured first and then serves as the pattern for the others. Adding or
// removing a key means updating the totals here as well as the catalogues.
TEST(Catalogs, EveryCatalogueHoldsTheSameKeysWithTheSameKinds) {
    const auto english = catalogDocument("en");
    ASSERT_TRUE(english.is_object());
    ASSERT_EQ(english.size(), 564u);
    std::map<std::string, int> kinds;
    for (const auto& [key, value] : english.items()) {
        ++kinds[kindOf(value)];
    }
    // The three counts add up to the 564 asserted above. Comparing the whole map also catches an
    // unexpected kind, since "invalid" would appear as a fourth entry.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"text", 536}, {"template", 23}, {"plural", 5}}));

    for (const char* name : kComparedCatalogs) {
        SCOPED_TRACE(name);
        const auto catalog = catalogDocument(name);
        ASSERT_TRUE(catalog.is_object());
        // This has to stop the test on a mismatch: the loop below advances the English iterator
        // once per entry with no end check, so a longer catalogue would run it past the end.
        ASSERT_EQ(catalog.size(), english.size());
        std::string previous;
        auto expected = english.begin();
        for (const auto& [key, value] : catalog.items()) {
            // Both catalogues are walked in step, so keys must match by position and not merely as
            // a set. One renamed or misplaced key can therefore report failures for the entries
            // after it too.
            EXPECT_EQ(key, expected.key());
            EXPECT_EQ(kindOf(value), kindOf(expected.value())) << key;
            // An empty previous marks the first entry, which has nothing to be compared with.
            // After that the order must be strictly rising.
            EXPECT_TRUE(previous.empty() || utf16Less(previous, key)) << key << " out of order";
            previous = key;
            ++expected;
        }
        // Every entry is also usable by the lookup.
        const MessageLookup* lookup = l10n::findExactCatalog(QString::fromUtf8(name));
        ASSERT_NE(lookup, nullptr);
        // Parsing drops entries it cannot use instead of failing, so a full count is what proves
        // that none was dropped.
        EXPECT_EQ(lookup->keys().size(), 564);
    }
}

// Pins English details that a tidy-up could easily lose, such as leading spaces, lower-case words,
// line breaks and singular forms.
TEST(Catalogs, EnglishTextsThatAreEasyToGetWrong) {
    const MessageLookup* en = l10n::findExactCatalog(QStringLiteral("en"));
    ASSERT_NE(en, nullptr);
    // A failed evaluation becomes an empty string, which then fails the comparison with the
    // expected text. The span refers to the array behind the braced list; that array lives until
    // the end of the calling expression, which is long enough because the result is a new string.
    const auto text = [en](const char* key, std::initializer_list<MessageArgument> arguments = {}) {
        return en->evaluate(QString::fromUtf8(key), std::span(arguments.begin(), arguments.size()))
            .value_or(QString());
    };
    // The leading space belongs to the text, so trimming the catalogue value would break this.
    EXPECT_EQ(text("entries"), QStringLiteral(" entries"));
    EXPECT_EQ(text("entriesCount", {qint64(3)}), QStringLiteral("3 entries"));
    for (const char* key : {"hours", "none", "redo", "tip", "undo"}) {
        EXPECT_EQ(text(key), QString::fromUtf8(key));
    }
    // The text ends in a full-width colon, U+FF1A, even in English; an ASCII colon would fail.
    EXPECT_TRUE(text("connectivity").endsWith(QChar(0xFF1A)));
    EXPECT_EQ(text("dataCollectionContent").count(u'\n'), 2);
    const QString guide = text("locationPermissionGuide", {QStringLiteral("Brisel")});
    EXPECT_TRUE(guide.contains(QStringLiteral("3. Find and check Brisel in the right list\n\nAfter")));
    EXPECT_EQ(text("portTip", {QStringLiteral("Port")}),
              QStringLiteral("Port must be between 1024 and 49151"));
    // Only 1 takes the singular here; 0 and 2 both fall to the other form.
    EXPECT_EQ(text("daysAgo", {qint64(1)}), QStringLiteral("1 day ago"));
    EXPECT_EQ(text("daysAgo", {qint64(0)}), QStringLiteral("0 days ago"));
    EXPECT_EQ(text("daysAgo", {qint64(2)}), QStringLiteral("2 days ago"));
    // Keys are case-sensitive: a different capital at either position finds nothing, and message()
    // answers with a null pointer.
    EXPECT_EQ(en->message(QStringLiteral("addSsid"))->text, QStringLiteral("Add SSID"));
    EXPECT_EQ(en->message(QStringLiteral("AddSsid")), nullptr);
    EXPECT_EQ(en->message(QStringLiteral("addssid")), nullptr);
}

// Message functions in every language; "%x" stands for the argument's text.
struct FunctionRow {
    // The catalogue key, which is also how the matching accessor is found.
    const char* key;
    // Selects the argument type: true passes the number 7, false the string "Foo". It must agree
    // with how the key is declared in the accessor list, because std::get throws when the variant
    // holds another type.
    bool count;
    // The four language columns are reached through the member pointer in Language, so a new
    // language needs a column here and an entry in the instantiation below.
    const char* en;
    const char* ja;
    const char* ru;
    const char* zh;
};

// Plural messages are written in the form that 7 takes, such as "%x дней назад" in Russian; other
// counts are tested separately. Where a catalogue keeps the English text, as the Japanese and
// Russian location guide does, the English is repeated in that column. A row without a matching
// accessor is still checked against the catalogue.
const FunctionRow kFunctions[] = {
    {"daysAgo", true, "%x days ago", "%x日前", "%x дней назад", "%x 天前"},
    {"deleteMultipTip", false, "Are you sure you want to delete the selected %x?",
     "選択された%xを削除してもよろしいですか？", "Вы уверены, что хотите удалить выбранные %x?",
     "确定删除选中的%x吗？"},
    {"deleteTip", false, "Are you sure you want to delete the current %x?",
     "現在の%xを削除してもよろしいですか？", "Вы уверены, что хотите удалить текущий %x?",
     "确定删除当前%x吗？"},
    {"details", false, "%x details", "%x詳細", "Детали %x", "%x详情"},
    {"emptyTip", false, "%x cannot be empty", "%xは空欄にできません", "%x не может быть пустым",
     "%x不能为空"},
    {"entriesCount", true, "%x entries", "%x エントリ", "%x записей", "%x 个条目"},
    {"existsTip", false, "Current %x already exists", "現在の%xは既に存在しています",
     "Текущий %x уже существует", "%x当前已存在"},
    {"geoSkipped", false, "%x is already up to date", "%x はすでに最新です",
     "Для %x уже установлена последняя версия", "%x 已是最新版本"},
    {"geoUpdated", false, "%x updated", "%x 更新済み", "%x обновлено", "%x 已更新"},
    {"geoUpdating", false, "Updating %x...", "%xを更新中...", "Обновление %x...", "正在更新 %x..."},
    {"hoursAgo", true, "%x hours ago", "%x時間前", "%x часов назад", "%x 小时前"},
    {"hoursCount", true, "%x hours", "%x 時間", "%x часов", "%x 小时"},
    {"invalidPolicy", false, "%x is an invalid policy", "%x は無効なポリシーです",
     "%x является недопустимой политикой", "%x 是一个无效的策略"},
    {"invalidProxy", false, "%x is an invalid proxy", "%x は無効なプロキシです",
     "%x является недопустимым прокси", "%x 是一个无效的代理"},
    {"invalidProxyProvider", false, "%x is an invalid proxy provider", "%x は無効なプロキシプロバイダーです",
     "%x является недопустимым провайдером прокси", "%x 是一个无效的代理集"},
    {"invalidSubRule", false, "%x is an invalid SUB_RULE", "%x は無効なSUB_RULEです",
     "%x является недопустимым подправилом", "%x 是一个无效的SUB_RULE"},
    {"listenRefused", false, "The core could not listen on port %x; the proxy is off.",
     "コアがポート %x で待ち受けできなかったため、プロキシを停止しました",
     "Ядро не смогло прослушивать порт %x, прокси выключен", "内核无法监听端口 %x，代理已关闭"},
    {"locationPermissionGuide", false,
     "1. Open System Settings > Privacy & Security\n2. Choose Location Services\n3. Find and check %x in the "
     "right "
     "list\n\nAfter completing the setup, return to the app and use it normally. Thank you for your "
     "cooperation.",
     "1. Open System Settings > Privacy & Security\n2. Choose Location Services\n3. Find and check %x in the "
     "right "
     "list\n\nAfter completing the setup, return to the app and use it normally. Thank you for your "
     "cooperation.",
     "1. Open System Settings > Privacy & Security\n2. Choose Location Services\n3. Find and check %x in the "
     "right "
     "list\n\nAfter completing the setup, return to the app and use it normally. Thank you for your "
     "cooperation.",
     "1. 打开 系统设置 > 隐私与安全性\n2. 选择 定位服务\n3. 在右侧列表中找到并勾选 "
     "%x\n\n完成设置后，返回应用即可正常使用。感谢您的配合。"},
    {"minutesAgo", true, "%x minutes ago", "%x分前", "%x минут назад", "%x 分钟前"},
    {"monthsAgo", true, "%x months ago", "%xヶ月前", "%x месяцев назад", "%x 个月前"},
    {"nullTip", false, "No %x yet", "まだ%xはありません", "%x пока отсутствуют", "暂无%x"},
    {"numberTip", false, "%x must be a number", "%xは数字でなければなりません", "%x должно быть числом",
     "%x必须为数字"},
    {"portTip", false, "%x must be between 1024 and 49151", "%x は 1024 から 49151 の間でなければなりません",
     "%x должен быть числом от 1024 до 49151", "%x 必须在 1024 到 49151 之间"},
    {"secondsCount", true, "%x seconds", "%x 秒", "%x секунд", "%x 秒"},
    {"selectedCountTitle", true, "%x items have been selected", "%x 項目が選択されています",
     "Выбрано %x элементов", "已选择 %x 项"},
    {"urlTip", false, "%x must be a url", "%xはURLである必要があります", "%x должен быть URL", "%x必须为URL"},
    {"yearsAgo", true, "%x years ago", "%x年前", "%x лет назад", "%x 年前"},
};

using Accessor = std::function<QString(const AppLocalizations&, const MessageArgument&)>;

// Builds the map by including the key list with macros that turn text and count entries into
// lambdas and plain entries into nothing. Plural entries reuse the count form, since both take a
// qint64. The map is built on the first call and then shared; keys are unique in it, so its size
// counts distinct keys.
const std::map<QString, Accessor>& functionAccessors() {
    static const std::map<QString, Accessor> accessors{
#define BRISEL_L10N_PLAIN(name, key)
#define BRISEL_L10N_TEXT(name, key) \
    {QStringLiteral(#key),          \
     [](const AppLocalizations& l, const MessageArgument& a) { return l.name(std::get<QString>(a)); }},
#define BRISEL_L10N_COUNT(name, key) \
    {QStringLiteral(#key),           \
     [](const AppLocalizations& l, const MessageArgument& a) { return l.name(std::get<qint64>(a)); }},
#define BRISEL_L10N_PLURAL(name, key) BRISEL_L10N_COUNT(name, key)
#include "app/l10n/app_localizations_keys.inc"
#undef BRISEL_L10N_PLAIN
#undef BRISEL_L10N_TEXT
#undef BRISEL_L10N_COUNT
#undef BRISEL_L10N_PLURAL
    };
    return accessors;
}

// The counterpart of functionAccessors(): the same list is included with the macros reversed, so
// only entries without an argument produce a lambda. The macros are undefined afterwards in both
// functions, which lets each define its own set.
const std::map<QString, std::function<QString(const AppLocalizations&)>>& plainAccessors() {
    static const std::map<QString, std::function<QString(const AppLocalizations&)>> accessors{
#define BRISEL_L10N_PLAIN(name, key) \
    {QStringLiteral(#key), [](const AppLocalizations& l) { return l.name(); }},
#define BRISEL_L10N_TEXT(name, key)
#define BRISEL_L10N_COUNT(name, key)
#define BRISEL_L10N_PLURAL(name, key)
#include "app/l10n/app_localizations_keys.inc"
#undef BRISEL_L10N_PLAIN
#undef BRISEL_L10N_TEXT
#undef BRISEL_L10N_COUNT
#undef BRISEL_L10N_PLURAL
    };
    return accessors;
}

struct Language {
    // Serves as the resource name, the lookup name and the suffix of the generated test name.
    const char* catalog;
    Locale locale;
    // Points at the FunctionRow column with this language's expected texts; row.*column reads it,
    // so one test body serves all the languages.
    const char* FunctionRow::*column;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of Language. Without it the struct would be printed as raw bytes.
void PrintTo(const Language& language, std::ostream* out) { *out << language.catalog; }

// Runs its tests once per language listed in the instantiation below.
class EveryLanguage : public ::testing::TestWithParam<Language> {
  protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, which is why the bodies use the
        // catalogue pointer without testing it for null.
        if (l10n::findExactCatalog(QString::fromUtf8(GetParam().catalog)) == nullptr) {
            GTEST_SKIP() << GetParam().catalog << " catalogue is not part of the module yet";
        }
    }
};

// Checks each row twice against one expected string: by evaluating the catalogue directly, then
// through the generated accessor when there is one. The second check also catches an accessor tied
// to the wrong key.
TEST_P(EveryLanguage, MessageFunctions) {
    const Language& language = GetParam();
    const MessageLookup* catalog = l10n::findExactCatalog(QString::fromUtf8(language.catalog));
    // The lambda may capture locals by reference although it runs on another thread, because
    // withFreshMessageState joins that thread before returning.
    withFreshMessageState([&] {
        const auto l10n = AppLocalizations::load(language.locale);
        for (const FunctionRow& row : kFunctions) {
            const QString key = QString::fromUtf8(row.key);
            const MessageArgument argument =
                row.count ? MessageArgument(qint64(7)) : MessageArgument(QStringLiteral("Foo"));
            // The marker is replaced by argumentText(), the library's own spelling of the
            // argument, so 7 turns "%x days ago" into "7 days ago".
            const QString expected = QString::fromUtf8(row.*language.column)
                                         .replace(QStringLiteral("%x"), l10n::argumentText(argument));
            // evaluate() returns an optional, so a missing key or a refused argument compares
            // unequal to the expected text instead of reading as an empty string.
            EXPECT_EQ(catalog->evaluate(key, std::span(&argument, 1)), expected) << row.key;
            const auto accessor = functionAccessors().find(key);
            if (accessor != functionAccessors().end()) {
                EXPECT_EQ(accessor->second(*l10n, argument), expected) << row.key;
            }
        }
        // Guards against a key list that expands to fewer entries than intended, which the
        // tolerant lookup above would pass over silently.
        EXPECT_EQ(functionAccessors().size(), 25u);
    });
}

TEST_P(EveryLanguage, EveryPlainAccessorAnswersFromTheCatalogue) {
    const Language& language = GetParam();
    const MessageLookup* catalog = l10n::findExactCatalog(QString::fromUtf8(language.catalog));
    withFreshMessageState([&] {
        const auto l10n = AppLocalizations::load(language.locale);
        // A fatal assertion inside the lambda leaves only the lambda, so nothing that relies on it
        // may follow the withFreshMessageState call.
        ASSERT_EQ(plainAccessors().size(), 434u);
        for (const auto& [key, accessor] : plainAccessors()) {
            const l10n::Message* message = catalog->message(key);
            ASSERT_NE(message, nullptr) << key.toStdString();
            // The accessor answers through the loaded language and the message comes straight from
            // the catalogue, so a difference means the wrong key or the wrong language was used.
            EXPECT_EQ(accessor(*l10n), message->text) << key.toStdString();
            // Needed besides the comparison, since two empty strings would also be equal.
            EXPECT_FALSE(message->text.isEmpty()) << key.toStdString();
        }
    });
}

// The last argument names the tests after the catalogue, giving names that end in "/zh_CN".
// GoogleTest accepts only letters, digits and underscores there, so a hyphenated name would not
// do.
INSTANTIATE_TEST_SUITE_P(
    Catalogs, EveryLanguage,
    ::testing::Values(Language{"en", Locale(QStringLiteral("en")), &FunctionRow::en},
                      Language{"ja", Locale(QStringLiteral("ja"), QStringLiteral("JP")), &FunctionRow::ja},
                      Language{"ru", Locale(QStringLiteral("ru")), &FunctionRow::ru},
                      Language{"zh_CN", Locale(QStringLiteral("zh"), QStringLiteral("CN")),
                               &FunctionRow::zh}),
    [](const ::testing::TestParamInfo<Language>& info) { return std::string(info.param.catalog); });

// Runs five relative-time messages through the Russian plural forms: one, few, many, and other for
// fractions. English needs just two, so mistakes in form selection show up here.
TEST(Catalogs, RussianRelativeTimesTakeFourForms) {
    const MessageLookup* ru = l10n::findExactCatalog(QStringLiteral("ru"));
    if (ru == nullptr) {
        GTEST_SKIP() << "ru catalogue is not part of the module yet";
    }
    struct Forms {
        // Each form starts with a space because the test puts the written number directly in front
        // of it.
        const char* key;
        const char* one;
        const char* few;
        const char* many;
    };
    const Forms forms[] = {
        {"daysAgo", " день назад", " дня назад", " дней назад"},
        {"hoursAgo", " час назад", " часа назад", " часов назад"},
        {"minutesAgo", " минута назад", " минуты назад", " минут назад"},
        {"monthsAgo", " месяц назад", " месяца назад", " месяцев назад"},
        {"yearsAgo", " год назад", " года назад", " лет назад"},
    };
    struct Count {
        // Kept as a MessageArgument so that integers and doubles can share the table.
        MessageArgument count;
        const char* written;
        // Names the form this count must select, read from each message with f.*c.form.
        const char* Forms::*form;
    };
    // The last digit decides except in the teens: 21 and 101 take one and 22 takes few, but 11, 12
    // and 111 take many. Whole doubles behave like integers and are written without a fraction, so
    // 1.0 gives "1" with the one form.
    const Count counts[] = {
        {qint64(1), "1", &Forms::one},      {qint64(21), "21", &Forms::one},
        {qint64(101), "101", &Forms::one},  {1.0, "1", &Forms::one},
        {qint64(2), "2", &Forms::few},      {qint64(3), "3", &Forms::few},
        {qint64(4), "4", &Forms::few},      {qint64(22), "22", &Forms::few},
        {qint64(0), "0", &Forms::many},     {qint64(5), "5", &Forms::many},
        {qint64(11), "11", &Forms::many},   {qint64(12), "12", &Forms::many},
        {qint64(111), "111", &Forms::many}, {5.0, "5", &Forms::many},
    };
    for (const Forms& f : forms) {
        for (const Count& c : counts) {
            const QString expected = QString::fromUtf8(c.written) + QString::fromUtf8(f.*c.form);
            EXPECT_EQ(ru->evaluate(QString::fromUtf8(f.key), std::span(&c.count, 1)), expected)
                << f.key << " " << c.written;
        }
        // A count with fraction digits takes the other form, which reads as few.
        const MessageArgument fraction = 1.5;
        // For daysAgo this gives "1.5 дня назад".
        EXPECT_EQ(ru->evaluate(QString::fromUtf8(f.key), std::span(&fraction, 1)),
                  QStringLiteral("1.5") + QString::fromUtf8(f.few));
        // The count must be a number.
        const MessageArgument text = QStringLiteral("3");
        // A numeric string is refused, not converted, and the refusal shows as an absent result.
        EXPECT_EQ(ru->evaluate(QString::fromUtf8(f.key), std::span(&text, 1)), std::nullopt);
    }
    // Through the accessors, in the Russian language.
    withFreshMessageState([] {
        // The locale carries a country here, unlike the Russian entry of the parameterised tests,
        // and must still lead to the Russian texts.
        const auto l10n = AppLocalizations::load(Locale(QStringLiteral("ru"), QStringLiteral("RU")));
        EXPECT_EQ(l10n->daysAgo(21), QStringLiteral("21 день назад"));
        EXPECT_EQ(l10n->minutesAgo(3), QStringLiteral("3 минуты назад"));
        EXPECT_EQ(l10n->yearsAgo(12), QStringLiteral("12 лет назад"));
        // The argument is inserted exactly as given; no grammatical case is applied to it.
        EXPECT_EQ(l10n->details(QStringLiteral("Соединение")), QStringLiteral("Детали Соединение"));
    });
}

// Looks for unfinished text across the whole catalogue, then pins the wording of chosen terms.
TEST(Catalogs, SimplifiedChineseTexts) {
    const MessageLookup* zh = l10n::findExactCatalog(QStringLiteral("zh_CN"));
    const MessageLookup* en = l10n::findExactCatalog(QStringLiteral("en"));
    ASSERT_NE(zh, nullptr);
    ASSERT_NE(en, nullptr);
    // Matches leftovers that have no place in a finished plain text: argument slots such as {arg},
    // work markers, and numbered slots such as %1. Templates and plurals are exempt below because
    // they need their slots.
    const QRegularExpression placeholder(QStringLiteral("\\{(arg|count)\\}|TODO|TBD|%\\d"));
    for (const QString& key : en->keys()) {
        const l10n::Message* message = zh->message(key);
        ASSERT_NE(message, nullptr) << key.toStdString();
        if (message->kind == l10n::Message::Kind::Plain) {
            EXPECT_FALSE(placeholder.match(message->text).hasMatch()) << key.toStdString();
        }
    }
    // Several keys share one term on purpose, such as tun with action_tun and ruleProviders with
    // ruleSet, so changing one means changing its partner.
    const std::pair<const char*, const char*> fixed[] = {
        {"tun", "虚拟网卡"},
        {"action_tun", "虚拟网卡"},
        {"en", "英语"},
        {"ja", "日语"},
        {"ru", "俄语"},
        {"zh_CN", "中文简体"},
        {"profile", "配置"},
        {"proxies", "代理"},
        {"proxyGroup", "策略组"},
        {"proxyProviders", "代理集"},
        {"rule", "规则"},
        {"ruleProviders", "规则集"},
        {"ruleSet", "规则集"},
        {"systemProxy", "系统代理"},
        {"core", "内核"},
        {"override", "覆写"},
        {"outboundMode", "出站模式"},
        {"global", "全局"},
        {"direct", "直连"},
        {"delay", "延迟"},
        {"dashboard", "仪表盘"},
        {"connections", "连接"},
        {"requests", "请求"},
        {"logs", "日志"},
        {"entries", "个条目"},
        {"desc", "基于TandrelMeta的多平台代理客户端，简单易用，开源无广告。"},
        {"externalControllerDesc", "开启后将可以通过9090端口控制Tandrel内核"},
        {"helperCorruptTip", "Helper 服务不可用，无法启用 TUN 模式，请重新安装 Ombrix。"},
    };
    for (const auto& [key, text] : fixed) {
        // The pointer is read without a null test, so a key added to this table must exist in the
        // catalogue.
        EXPECT_EQ(zh->message(QString::fromUtf8(key))->text, QString::fromUtf8(text)) << key;
    }
    EXPECT_EQ(zh->message(QStringLiteral("dataCollectionContent"))->text.count(u'\n'), 2);
    EXPECT_TRUE(zh->message(QStringLiteral("geoAutoUpdateIntervalTip"))->text.contains(u'0'));
    // One template serves every count.
    const MessageArgument one = qint64(1);
    // With the argument 1 the text has the same shape as with 7 in the row table: "1 天前" and "7
    // 天前".
    EXPECT_EQ(zh->evaluate(QStringLiteral("daysAgo"), std::span(&one, 1)), QStringLiteral("1 天前"));
}

// Compares each translation with the English text under the same key, so that an untranslated
// entry is noticed unless it is listed as intended.
TEST(Catalogs, TranslatedCataloguesKeepEnglishOnlyWhereListed) {
    const MessageLookup* en = l10n::findExactCatalog(QStringLiteral("en"));
    ASSERT_NE(en, nullptr);
    // Keys whose text is identical to English in both Japanese and Russian. Each of those
    // languages adds its own keys to the list; Chinese has a separate, shorter one.
    const QStringList bothJaRu{QStringLiteral("action_tun"),
                               QStringLiteral("batteryOptimizationDesc"),
                               QStringLiteral("createProfile"),
                               QStringLiteral("excludeSsids"),
                               QStringLiteral("excludeSsidsDesc"),
                               QStringLiteral("ignoreBatteryOptimization"),
                               QStringLiteral("locationPermission"),
                               QStringLiteral("locationPermissionDesc"),
                               QStringLiteral("locationPermissionRequired"),
                               QStringLiteral("onDemand"),
                               QStringLiteral("onDemandDesc"),
                               QStringLiteral("prerequisites"),
                               QStringLiteral("ssidsEmpty"),
                               QStringLiteral("tun"),
                               QStringLiteral("url"),
                               QStringLiteral("locationPermissionGuide")};
    struct Case {
        const char* catalog;
        // Must be exact in both directions: a key left here after its text has been translated
        // fails the test too.
        QStringList keepsEnglish;
        // Listed in the order en, ja, ru, zh_CN, matching the names array that indexes it below.
        const char* languageNames[4];
    };
    const Case cases[] = {
        {"ja",
         bothJaRu + QStringList{QStringLiteral("ruleActionGeositeDesc")},
         {"英語", "日本語", "ロシア語", "簡体字中国語"}},
        {"ru",
         bothJaRu + QStringList{QStringLiteral("logcat"), QStringLiteral("userAgent")},
         {"Английский", "Японский", "Русский", "Упрощенный китайский"}},
        {"zh_CN", {QStringLiteral("fallback"), QStringLiteral("url")}, {"英语", "日语", "俄语", "中文简体"}},
    };
    const QRegularExpression product(QStringLiteral("Tandrel|Ombrix|Brisel"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalog);
        const MessageLookup* catalog = l10n::findExactCatalog(QString::fromUtf8(c.catalog));
        ASSERT_NE(catalog, nullptr);
        for (const QString& key : en->keys()) {
            const l10n::Message* message = catalog->message(key);
            const l10n::Message* english = en->message(key);
            ASSERT_NE(message, nullptr) << key.toStdString();
            // Plurals are passed over before the text comparisons; their wording is covered by the
            // function rows and the Russian forms test.
            if (message->kind == l10n::Message::Kind::Plural) {
                continue;
            }
            EXPECT_FALSE(message->text.trimmed().isEmpty()) << key.toStdString();
            // Compares two booleans, so it fails both for an unlisted text that equals English and
            // for a listed one that differs. For example, "url" in Chinese must equal the English
            // text because it is listed.
            EXPECT_EQ(message->text == english->text, c.keepsEnglish.contains(key)) << key.toStdString();
            // These three keys may name a product; a name in any other text checked here is an
            // error.
            const bool mayNameProduct = key == QStringLiteral("desc") ||
                                        key == QStringLiteral("externalControllerDesc") ||
                                        key == QStringLiteral("helperCorruptTip");
            if (!mayNameProduct) {
                EXPECT_FALSE(product.match(message->text).hasMatch()) << key.toStdString();
            }
        }
        const char* const names[] = {"en", "ja", "ru", "zh_CN"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(catalog->message(QString::fromUtf8(names[i]))->text,
                      QString::fromUtf8(c.languageNames[i]));
        }
    }
    // The Japanese helper notice names no product; the others end by naming it.
    EXPECT_FALSE(l10n::findExactCatalog(QStringLiteral("ja"))
                     ->message(QStringLiteral("helperCorruptTip"))
                     ->text.contains(QStringLiteral("Ombrix")));
    EXPECT_EQ(l10n::findExactCatalog(QStringLiteral("ru"))->message(QStringLiteral("helperCorruptTip"))->text,
              QStringLiteral(
                  "Служба Helper недоступна, поэтому TUN-режим включить нельзя. Переустановите Ombrix."));
}

// One term per concept (app/l10n/GLOSSARY.md): words a term replaced stay out
// of every text, and settings that differ are not named by near-synonyms.
TEST(Catalogs, OneTermPerConcept) {
    struct Case {
        const char* catalog;
        // Words searched for as plain substrings, so a word that is part of a longer accepted term
        // cannot be listed.
        std::vector<const char*> avoided;
    };
    const Case cases[] = {
        {"ja",
         {"ストラテジー", "カーネル", "コンフィグ", "自動実行", "ヒント", "除去", "外す", "イントラネット"}},
        {"ru", {"Автостарт", "Подсказка", "Контентная", "Расширенная конфигурация"}},
        {"zh_CN", {"代理组", "提供者", "资源集", "通过链接导入", "用户代理", "Socks"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.catalog);
        const auto catalog = catalogDocument(c.catalog);
        ASSERT_TRUE(catalog.is_object());
        for (const auto& [key, value] : catalog.items()) {
            // Serialising the entry puts a template or all the forms of a plural into one string
            // for a single search. dump() leaves non-ASCII characters as UTF-8 by default, so the
            // words match byte for byte. The search respects case: "Socks" is caught, while
            // "SOCKS" is not.
            const std::string text = value.dump();
            for (const char* word : c.avoided) {
                EXPECT_EQ(text.find(word), std::string::npos) << key << " holds " << word;
            }
        }
        // The two settings must not share a label. The document is const, and operator[] on a
        // const JSON object requires the key to exist, so both keys must stay in every catalogue
        // listed here.
        EXPECT_NE(catalog["autoRun"], catalog["autoLaunch"]);
    }
    // Units after a number agree with any count.
    const auto ru = catalogDocument("ru");
    EXPECT_EQ(ru["hours"], "ч");
    EXPECT_EQ(ru["seconds"], "с");
    // The header keeps its name.
    EXPECT_EQ(catalogDocument("zh_CN")["userAgent"].get<std::string>().rfind("User-Agent", 0), 0u);
}

// Japanese writes a Latin word or a number right before kana, without a
// space; of the plain texts only the helper notice keeps its agreed spacing.
TEST(Catalogs, JapaneseSetsNoSpaceBetweenLatinAndKana) {
    const MessageLookup* ja = l10n::findExactCatalog(QStringLiteral("ja"));
    ASSERT_NE(ja, nullptr);
    // Looks for a Latin letter or digit, one space, then hiragana or katakana. "TUN モード" matches,
    // while "TUN 更新" does not, because kanji lie outside the range; kana followed by Latin is not
    // examined either.
    const QRegularExpression spaced(QStringLiteral("[A-Za-z0-9] [\\x{3040}-\\x{30FF}]"));
    for (const QString& key : ja->keys()) {
        const l10n::Message* message = ja->message(key);
        // Templates and plurals are left out because some do put a space there, such as the count
        // in "%x エントリ".
        if (message->kind != l10n::Message::Kind::Plain || key == QStringLiteral("helperCorruptTip")) {
            continue;
        }
        EXPECT_FALSE(spaced.match(message->text).hasMatch()) << key.toStdString();
    }
}

// Shows that a bad entry costs only itself, while a bad document yields no lookup at all.
TEST(Catalogs, MalformedEntriesAreLeftOut) {
    // Six entries are malformed: number is neither string nor object, noArg has no slot and
    // twoArgs has two, noOther lacks the required other form, oddForm uses an unknown form name,
    // and both mixes two kinds. The remaining three cover one valid entry of each kind.
    const QByteArray document = R"({
        "good": "Good",
        "number": 3,
        "noArg": {"template": "no argument"},
        "twoArgs": {"template": "{arg} and {arg}"},
        "noOther": {"plural": {"one": "1 day"}},
        "oddForm": {"plural": {"single": "x", "other": "{count} y"}},
        "both": {"template": "{arg}", "plural": {"other": "{count}"}},
        "plural": {"plural": {"one": "1 day", "other": "{count} days"}},
        "tpl": {"template": "<{arg}>"}
    })";
    QStringList problems;
    const auto lookup = MessageLookup::parse(QStringLiteral("en"), document, &problems);
    ASSERT_TRUE(lookup.has_value());
    EXPECT_EQ(lookup->keys(),
              (QStringList{QStringLiteral("good"), QStringLiteral("plural"), QStringLiteral("tpl")}));
    // One problem is reported per rejected entry.
    EXPECT_EQ(problems.size(), 6);
    // Valid JSON that is not an object is refused just like broken JSON. The problem list is
    // optional and is omitted here.
    EXPECT_FALSE(MessageLookup::parse(QStringLiteral("en"), "[1, 2]").has_value());
    EXPECT_FALSE(MessageLookup::parse(QStringLiteral("en"), "{not json").has_value());

    // Each kind is evaluated with exactly the arguments it takes.
    const MessageArgument text = QStringLiteral("x");
    const MessageArgument count = qint64(2);
    const std::span<const MessageArgument> none;
    EXPECT_EQ(lookup->evaluate(QStringLiteral("good"), none), QStringLiteral("Good"));
    // A surplus argument is refused, not ignored.
    EXPECT_EQ(lookup->evaluate(QStringLiteral("good"), std::span(&text, 1)), std::nullopt);
    EXPECT_EQ(lookup->evaluate(QStringLiteral("tpl"), none), std::nullopt);
    // A template accepts a number as well as text and writes it in digits; a plural, below,
    // accepts only a number because it must choose a form.
    EXPECT_EQ(lookup->evaluate(QStringLiteral("tpl"), std::span(&count, 1)), QStringLiteral("<2>"));
    EXPECT_EQ(lookup->evaluate(QStringLiteral("plural"), std::span(&text, 1)), std::nullopt);
    EXPECT_EQ(lookup->evaluate(QStringLiteral("plural"), std::span(&count, 1)), QStringLiteral("2 days"));
    // An unknown key gives the same absent result as a wrong argument, so callers cannot tell the
    // two apart from evaluate() alone.
    EXPECT_EQ(lookup->evaluate(QStringLiteral("missing"), none), std::nullopt);
}

}  // namespace
}  // namespace brisel
