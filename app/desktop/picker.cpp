// Asks the user for files through a `FileDialogs`, reads or writes what was chosen, finds
// subscription addresses in QR images and runs the start-up permission checks. The pickers are
// coroutines: `runDialog` suspends until a dialog finishes or is destroyed, and an empty optional
// travels up as "cancelled", while real failures travel as exceptions. The macro has to stand
// before the ZXing include, because it decides the string type that the result's `text()` returns.
#define ZX_USE_UTF8 1

#include "app/desktop/picker.h"

#include "app/common/file_ext.h"
#include "app/common/retry.h"
#include "app/common/string_ext.h"
#include "app/l10n/app_localizations.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <qcoro/qcorosignal.h>

#include <ZXing/ReadBarcode.h>

#include <chrono>

namespace brisel {

namespace {

// The dialogs' owner: the main window when one is active; never another
// dialog, which may be gone before this one closes.
QWidget* dialogParent() {
    QWidget* active = QApplication::activeWindow();
    return qobject_cast<QDialog*>(active) ? nullptr : active;
}

// Runs the dialog window-modally and answers its first selected file; a
// dialog destroyed before it finished counts as cancelled.
QCoro::Task<std::optional<QString>> runDialog(QFileDialog* raw) {
    // The dialog can be destroyed together with its parent while the coroutine is suspended, so
    // after the wait only this guarded pointer may be used, not `raw`.
    QPointer<QFileDialog> dialog(raw);
    DialogOutcome outcome;
    QObject::connect(raw, &QDialog::finished, &outcome, &DialogOutcome::done);
    // Without this a dialog destroyed early would never emit `finished` and the coroutine would
    // wait forever. With `outcome` as the context object, both connections end with this
    // coroutine's frame, before the deferred deletion below emits `destroyed`.
    QObject::connect(raw, &QObject::destroyed, &outcome,
                     [&outcome] { emit outcome.done(QDialog::Rejected); });
    dialog->open();
    const int result = co_await qCoro(&outcome, &DialogOutcome::done);
    std::optional<QString> chosen;
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        chosen = dialog->selectedFiles().constFirst();
    }
    // Deferred, because the coroutine may be running inside the dialog's own `finished` signal.
    if (dialog) dialog->deleteLater();
    co_return chosen;
}

}  // namespace

QCoro::Task<std::optional<QString>> QtFileDialogs::openFile(QString startDir, QStringList nameFilters) {
    auto* dialog = new QFileDialog(dialogParent(), QString(), startDir);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!nameFilters.isEmpty()) dialog->setNameFilters(nameFilters);
    co_return co_await runDialog(dialog);
}

QCoro::Task<std::optional<QString>> QtFileDialogs::saveFile(QString startDir, QString fileName) {
    auto* dialog = new QFileDialog(dialogParent(), QString(), startDir);
    // Accepts a name that does not exist yet, as a new file's does not.
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(fileName);
    co_return co_await runDialog(dialog);
}

std::optional<QString> decodeQrText(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels, so `grey` must outlive the decoding. The row stride is passed
    // separately because QImage pads rows to four bytes: a row 101 pixels wide takes 104.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const auto result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    // UTF-8 thanks to the macro at the top, which is what `fromStdString` expects.
    const std::string text = result.text();
    if (text.empty()) return std::nullopt;
    return QString::fromStdString(text);
}

QString configUrlFromQrImage(const QImage& image) {
    const auto text = decodeQrText(image);
    if (text && StringExtension::isUrl(*text)) return *text;
    throw std::runtime_error(
        AppLocalizations::lookup(QStringLiteral("pleaseUploadValidQrcode")).toStdString());
}

Picker::Picker(std::shared_ptr<FileDialogs> dialogs, QString downloadDir)
    : dialogs_(std::move(dialogs)), downloadDir_(std::move(downloadDir)) {}

QCoro::Task<std::optional<PickedFile>> Picker::pickerFile(bool withBytes) {
    const auto path = co_await dialogs_->openFile(downloadDir_, {});
    if (!path) co_return std::nullopt;
    // `bytes` stays unset unless asked for; an empty file that was asked for gives a set but empty
    // array.
    PickedFile picked{*path, std::nullopt};
    if (withBytes) {
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read " + path->toStdString() + ": " +
                                     file.errorString().toStdString());
        }
        picked.bytes = file.readAll();
    }
    co_return picked;
}

QCoro::Task<std::optional<QString>> Picker::pickerConfigQRCode() {
    const QStringList filters{QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)")};
    const auto path = co_await dialogs_->openFile(downloadDir_, filters);
    // Checked before decoding, so that cancelling is not reported as an invalid QR code.
    if (!path) co_return std::nullopt;
    co_return configUrlFromQrImage(QImage(*path));
}

QCoro::Task<std::optional<QString>> Picker::saveFile(QString fileName, QByteArray bytes) {
    const auto chosen = co_await dialogs_->saveFile(downloadDir_, fileName);
    if (!chosen) co_return std::nullopt;
    co_await FileExt::safeWriteAsBytes(*chosen, bytes);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> Picker::saveFileWithPath(QString fileName, QString path) {
    std::optional<QString> chosen;
    // C++ allows no `co_await` inside a catch handler, so the exception is kept here until the
    // awaited deletion below is done.
    std::exception_ptr failure;
    try {
        if (!QFileInfo::exists(path)) FileExt::safeWriteNow(path, {});
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                     file.errorString().toStdString());
        }
        const QByteArray bytes = file.readAll();
        file.close();
        chosen = co_await saveFile(fileName, bytes);
    } catch (...) {
        failure = std::current_exception();
    }
    // The offered file is a temporary export: it goes whatever the user chose.
    co_await FileSystemEntityExt::safeDelete(path);
    // Rethrown only now, so a failed read or save still removes the file at `path`.
    if (failure) std::rethrow_exception(failure);
    co_return chosen;
}

Permissions::Permissions(Hooks hooks) : hooks_(std::move(hooks)) {
    isBatteryOptimizationDisabled = []() -> QCoro::Task<bool> { co_return false; };
}

void Permissions::check() {
    if (hooks_.checkLocation) hooks_.checkLocation();
    // The object is passed as a parameter because parameters are copied into the coroutine's
    // frame, whereas a capture would die with this temporary lambda at the first suspension.
    // Nobody awaits the task, so failures can only leave through `onFailure`, and this object must
    // live until the check ends.
    [](Permissions* self) -> QCoro::Task<> {
        try {
            co_await self->checkBatteryOptimizationDisable();
        } catch (...) {
            if (self->hooks_.onFailure) self->hooks_.onFailure(std::current_exception());
        }
    }(this);
}

QCoro::Task<> Permissions::checkBatteryOptimizationDisable() {
    std::exception_ptr failure;
    try {
        auto ask = retry([](bool) { return false; }, [this] { return isBatteryOptimizationDisabled(); }, 1,
                         std::chrono::milliseconds(500));
        const bool disabled = co_await ask;
        if (hooks_.setBatteryOptimizationDisabled) hooks_.setBatteryOptimizationDisabled(disabled);
    } catch (...) {
        failure = std::current_exception();
    }
    // Placed after the catch so that it runs on success and on failure alike; otherwise a failed
    // check would leave the loading flag set.
    if (hooks_.setLoading) hooks_.setLoading(QStringLiteral("batteryOptimization"), false);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace brisel
