/*
 * Tests choosing and saving files, reading QR codes from images, the battery permission check and
 * the real Qt file dialogs. The Picker tests replace the dialogs with prepared answers, so no
 * window opens and the start folder and proposed name can be checked afterwards. The tasks are
 * coroutines: runTask drives one to its end and passes on its result or exception. The last test
 * shows real dialogs and therefore looks for them among the top-level windows while the event loop
 * runs.
 */
#include "app/desktop/picker.h"

#include "app/common/file_ext.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/message_state.h"
#include "tests/common/task_util.h"
#include "tests/support/qr_png.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::writeQrPng;

// Answers every dialog with the next prepared path (nothing = cancelled) and
// records where it started and what it proposed.
class AnsweringDialogs : public FileDialogs {
  public:
    std::vector<std::optional<QString>> answers;
    QStringList startDirs;
    QStringList proposedNames;
    QStringList filters;

    // The arguments are taken by value because a coroutine can outlive the caller's temporaries.
    QCoro::Task<std::optional<QString>> openFile(QString startDir, QStringList nameFilters) override {
        startDirs.append(startDir);
        filters += nameFilters;
        co_return next();
    }
    QCoro::Task<std::optional<QString>> saveFile(QString startDir, QString fileName) override {
        startDirs.append(startDir);
        proposedNames.append(fileName);
        co_return next();
    }

  private:
    // Answers are used up in order, one per dialog. Once they run out, further dialogs count as
    // cancelled.
    std::optional<QString> next() {
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

class PickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Loaded for each test, because the test of the localized text leaves Japanese behind.
        AppLocalizations::load(Locale::fromString(QStringLiteral("en")));
    }
    l10n::MessageState messages_;
    // Declared after messages_, so the binding ends before the state it refers to is destroyed.
    const l10n::ScopedMessageState boundMessages_{messages_};
    QTemporaryDir dir;
    std::shared_ptr<AnsweringDialogs> dialogs = std::make_shared<AnsweringDialogs>();
    Picker picker{dialogs, QStringLiteral("/downloads")};
};

TEST_F(PickerTest, QrCodeWithAnAddressDecodesToIt) {
    // The address holds %20 and several query parts, which must come back exactly as encoded.
    const QString url = QStringLiteral("https://sub.example/api/v1/client?token=abc%20def&flag=1");
    dialogs->answers = {writeQrPng(dir.filePath(QStringLiteral("code.png")), url.toUtf8())};
    EXPECT_EQ(test::runTask(picker.pickerConfigQRCode()), url);
    EXPECT_EQ(dialogs->startDirs, QStringList{QStringLiteral("/downloads")});
    ASSERT_FALSE(dialogs->filters.isEmpty());
    EXPECT_TRUE(dialogs->filters.front().contains(QStringLiteral("*.png")));
}

TEST_F(PickerTest, NoValidCodeFailsWithTheLocalizedText) {
    QImage blank(120, 120, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QString blankPath = dir.filePath(QStringLiteral("blank.png"));
    ASSERT_TRUE(blank.save(blankPath, "PNG"));
    // A readable code whose text is not an address. Together with the blank image and the file
    // that is no image, it must give the same message.
    const QString wordsPath = writeQrPng(dir.filePath(QStringLiteral("words.png")), "just some plain words");
    const QString notImage = dir.filePath(QStringLiteral("not-an-image.png"));
    QFile junk(notImage);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not an image");
    junk.close();

    for (const auto& [language, expected] : {std::pair{"en", "Please upload a valid QR code"},
                                             std::pair{"ja", "有効なQRコードをアップロードしてください"}}) {
        // The language changes while the picker stays the same, so the text has to be looked up
        // when the failure happens, not when the picker is built.
        AppLocalizations::load(Locale::fromString(QString::fromLatin1(language)));
        for (const QString& path : {blankPath, wordsPath, notImage}) {
            dialogs->answers = {path};
            try {
                test::runTask(picker.pickerConfigQRCode());
                ADD_FAILURE() << "no failure for " << path.toStdString();
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), expected) << path.toStdString();
            }
        }
    }
    // Shows that the code with plain words can be decoded, so its failure above comes from the
    // check on the text and not from the image.
    EXPECT_EQ(decodeQrText(QImage(wordsPath)), QStringLiteral("just some plain words"));
}

TEST_F(PickerTest, CancelledPickAnswersNothing) {
    dialogs->answers = {std::nullopt, std::nullopt};
    // Cancelling is not an error: the task ends without a value and does not throw.
    EXPECT_EQ(test::runTask(picker.pickerConfigQRCode()), std::nullopt);
    EXPECT_FALSE(test::runTask(picker.pickerFile()).has_value());
}

TEST_F(PickerTest, PickedFileWithAndWithoutBytes) {
    const QString path = dir.filePath(QStringLiteral("profile.yaml"));
    FileExt::safeWriteNow(path, "proxies: []\n");
    dialogs->answers = {path, path};
    const auto plain = test::runTask(picker.pickerFile());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->path, path);
    // The content is read only on request, so by default the result carries the path alone.
    EXPECT_FALSE(plain->bytes.has_value());
    const auto withBytes = test::runTask(picker.pickerFile(true));
    ASSERT_TRUE(withBytes.has_value());
    EXPECT_EQ(withBytes->bytes, QByteArray("proxies: []\n"));
}

TEST_F(PickerTest, SaveWritesTheBytesWhereChosen) {
    // The folder "out" does not exist, so saving has to create it.
    const QString target = dir.filePath(QStringLiteral("out/backup.zip"));
    dialogs->answers = {target};
    EXPECT_EQ(test::runTask(picker.saveFile(QStringLiteral("backup.zip"), "zipbytes")), target);
    EXPECT_EQ(dialogs->proposedNames, QStringList{QStringLiteral("backup.zip")});
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("zipbytes"));
}

TEST_F(PickerTest, SaveWithPathDeletesTheOfferedFileWhateverTheChoice) {
    struct Case {
        const char* name;
        bool exists;
        bool cancel;
    };
    // The offered file must be gone after a save and after a cancel alike. If it was missing from
    // the start, the save still succeeds and leaves an empty file at the target.
    for (const Case c : {Case{"saved", true, false}, Case{"cancelled", true, true},
                         Case{"missing file, saved empty", false, false}}) {
        const QString exported = dir.filePath(QStringLiteral("tmp/nested/export.json"));
        if (c.exists) FileExt::safeWriteNow(exported, "{\"a\":1}");
        const QString target = dir.filePath(QStringLiteral("chosen-%1.json").arg(QLatin1String(c.name)));
        dialogs->answers = {c.cancel ? std::nullopt : std::optional<QString>(target)};
        const auto chosen = test::runTask(picker.saveFileWithPath(QStringLiteral("export.json"), exported));
        EXPECT_FALSE(QFileInfo::exists(exported)) << c.name;
        if (c.cancel) {
            EXPECT_EQ(chosen, std::nullopt) << c.name;
            continue;
        }
        ASSERT_EQ(chosen, target) << c.name;
        QFile written(target);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << c.name;
        EXPECT_EQ(written.readAll(), c.exists ? QByteArray("{\"a\":1}") : QByteArray()) << c.name;
    }
}

TEST(PermissionsTest, BatteryCheckStoresFalseThenClearsTheLoadingFlag) {
    std::vector<std::string> events;
    bool locationChecked = false;
    Permissions permissions({
        .checkLocation = [&] { locationChecked = true; },
        .setBatteryOptimizationDisabled =
            [&](bool v) { events.push_back(v ? "battery=true" : "battery=false"); },
        .setLoading = [&](const QString& name,
                          bool v) { events.push_back(name.toStdString() + (v ? "=loading" : "=done")); },
        .onFailure = [&](const std::exception_ptr&) { events.push_back("failure"); },
    });
    permissions.check();
    ASSERT_TRUE(test::waitFor([&] { return events.size() >= 2; }));
    EXPECT_TRUE(locationChecked);
    // The exact list also shows that check does not raise the loading flag before it stores the
    // answer.
    EXPECT_EQ(events, (std::vector<std::string>{"battery=false", "batteryOptimization=done"}));

    // A failing platform answer is asked once, still clears the flag, and is passed on.
    events.clear();
    int asked = 0;
    permissions.isBatteryOptimizationDisabled = [&]() -> QCoro::Task<bool> {
        ++asked;
        throw std::runtime_error("no facility");
        // Never reached, but co_return makes the lambda a coroutine. The exception is thus stored
        // in the task and surfaces at co_await, instead of leaving the call directly.
        co_return false;
    };
    permissions.check();
    ASSERT_TRUE(test::waitFor([&] { return events.size() >= 2; }));
    EXPECT_EQ(asked, 1);
    // No battery value is stored after a failure, and the flag is cleared before the failure is
    // reported.
    EXPECT_EQ(events, (std::vector<std::string>{"batteryOptimization=done", "failure"}));
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

// The real dialogs, driven as a user would: accept with a chosen file, or reject.
TEST(QtFileDialogsTest, AnswersTheAcceptedFileAndNothingWhenRejected) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QtFileDialogs dialogs;
    // The visible dialog of that mode (the one before may not be gone yet).
    auto openDialog = [](QFileDialog::AcceptMode mode) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && d->acceptMode() == mode)
                return d;
        }
        return static_cast<QFileDialog*>(nullptr);
    };

    // The outer optional tells whether the coroutine has finished, the inner one whether a file
    // was chosen. A single optional could not tell a rejected dialog from one still open.
    std::optional<std::optional<QString>> answer;
    // The lambda is kept in a variable because the suspended coroutine still uses its captures; a
    // temporary one would be gone before the dialog closes.
    auto save = [&]() -> QCoro::Task<> {
        answer.emplace(co_await dialogs.saveFile(dir.path(), "export.json"));
    };
    auto running = save();
    ASSERT_TRUE(test::waitFor([&] { return openDialog(QFileDialog::AcceptSave) != nullptr; }));
    QFileDialog* d = openDialog(QFileDialog::AcceptSave);
    d->selectFile(dir.filePath(QStringLiteral("export.json")));
    // QFileDialog makes accept protected, while QDialog has it public. The call is virtual, so the
    // file dialog's own version still runs.
    static_cast<QDialog*>(d)->accept();  // as the dialog's own Save button does
    ASSERT_TRUE(test::waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, dir.filePath(QStringLiteral("export.json")));

    answer.reset();
    auto open = [&]() -> QCoro::Task<> { answer.emplace(co_await dialogs.openFile(dir.path(), {})); };
    auto opening = open();
    ASSERT_TRUE(test::waitFor([&] { return openDialog(QFileDialog::AcceptOpen) != nullptr; }));
    openDialog(QFileDialog::AcceptOpen)->reject();
    ASSERT_TRUE(test::waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt);
}

}  // namespace
}  // namespace brisel
