/*
 * Presents the theme settings to QML and turns user actions into changed copies of them. The
 * settings' setters emit nothing themselves: write sets the cell, and the listener from the
 * constructor compares the new value with shown_ and emits the signals. The mark that makes up
 * delete mode lives only in the model, so setMarked emits its own signals. Deleting a colour and
 * resetting ask the user first, then check alive_ and work on the settings as they are after the
 * answer.
 */
#include "app/views/theme/theme_view_model.h"

#include "app/l10n/app_localizations.h"
#include "app/store/global_state.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <utility>

namespace brisel {
namespace {

constexpr double kSwatchGap = 16;
constexpr double kSwatchStep = 96;

QString nameText(std::string_view name) {
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// A palette or QML colour as ARGB: a number, or a colour text.
std::optional<std::int64_t> argbOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    // rgba() is an unsigned 32-bit value: opaque red becomes 4294901760, which would not fit a
    // signed 32-bit integer.
    if (value.typeId() == QMetaType::QColor) return static_cast<std::int64_t>(value.value<QColor>().rgba());
    if (value.typeId() == QMetaType::QString) {
        const QColor color = QColor::fromString(value.toString());
        if (!color.isValid()) return std::nullopt;
        return static_cast<std::int64_t>(color.rgba());
    }
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    // A number's alpha is taken as given, so 0x00FF0000 stays fully transparent, while the text
    // "#ff0000" above becomes opaque.
    if (!ok || number < 0 || number > 0xFFFFFFFFLL) return std::nullopt;
    return number;
}

}  // namespace

bool isDefaultColorSettings(const ThemeProps& theme) {
    // A default-constructed ThemeProps is the yardstick here and in withDefaultColors, so both
    // follow a changed default together.
    const ThemeProps defaults;
    return theme.primaryColor == defaults.primaryColor && theme.primaryColors == defaults.primaryColors &&
           theme.schemeVariant == defaults.schemeVariant;
}

ThemeProps withoutKeptColor(const ThemeProps& theme, std::int64_t marked) {
    ThemeProps next = theme;
    const auto at = std::find(next.primaryColors.begin(), next.primaryColors.end(), marked);
    if (at != next.primaryColors.end()) next.primaryColors.erase(at);
    if (theme.primaryColor == marked) {
        // Searched after the erase, so deleting the default colour itself leaves no seed unless a
        // second copy is kept. With kept colours {1, 2}, seed 1 and marked 1, none of them the
        // default, the list becomes {2} and the seed empty.
        const bool defaultKept = std::find(next.primaryColors.begin(), next.primaryColors.end(),
                                           ThemeProps::kDefaultPrimaryColor) != next.primaryColors.end();
        next.primaryColor =
            defaultKept ? std::optional<std::int64_t>(ThemeProps::kDefaultPrimaryColor) : std::nullopt;
    }
    return next;
}

ThemeProps withDefaultColors(const ThemeProps& theme) {
    const ThemeProps defaults;
    ThemeProps next = theme;
    next.primaryColor = defaults.primaryColor;
    next.primaryColors = defaults.primaryColors;
    next.schemeVariant = defaults.schemeVariant;
    return next;
}

ThemeViewModel::ThemeViewModel(QObject* parent)
    : ThemeViewModel(GlobalState::instance().container().settings().themeSetting, parent) {}

// The cell is held by plain pointer, so it must outlive the model.
ThemeViewModel::ThemeViewModel(Cell<ThemeProps>& cell, QObject* parent) : QObject(parent), cell_(&cell) {
    shown_ = cell.value();
    // shown_ holds the last value announced, as the listener is handed only the new one. A changed
    // text scale emits themeChanged alone, which spares the swatch grid a rebuild.
    listen(cell, this, [this](const ThemeProps& next) {
        const ThemeProps before = std::exchange(shown_, next);
        emit themeChanged();
        if (before.primaryColor != next.primaryColor || before.primaryColors != next.primaryColors) {
            emit swatchesChanged();
        }
    });
}

ThemeViewModel::~ThemeViewModel() { *alive_ = false; }

QString ThemeViewModel::themeMode() const { return nameText(enumName(cell_->value().themeMode)); }

QString ThemeViewModel::schemeVariant() const { return nameText(enumName(cell_->value().schemeVariant)); }

// Rounding matters: 1.15 * 100 comes out just below 115 in binary floating point, and cutting off
// the fraction would show 114%.
QString ThemeViewModel::textScalePercent() const {
    return QString::number(static_cast<long long>(std::round(textScale() * 100))) + QLatin1Char('%');
}

// Width 400 gives ceil(400 / 96) = 5 columns with four gaps of 16, so the side is (400 - 64) / 5 =
// 67.2. At width 20 the minimum of three columns needs 32 for gaps alone, and the negative side is
// raised to 0.
double ThemeViewModel::swatchSide(double width) {
    const double w = std::max(0.0, width);
    const int columns = std::max(3, static_cast<int>(std::ceil(w / kSwatchStep)));
    return std::max(0.0, (w - kSwatchGap * (columns - 1)) / columns);
}

QStringList ThemeViewModel::schemeVariants() const {
    QStringList names;
    for (const SchemeVariant variant : enumValues<SchemeVariant>())
        names.push_back(nameText(enumName(variant)));
    return names;
}

QVariantList ThemeViewModel::swatches() const {
    const ThemeProps& theme = cell_->value();
    QVariantList out;
    // The system colour takes row 0, which shifts the kept colours by one; selectSwatch and
    // markSwatch undo that shift.
    out.push_back(QVariantMap{{QStringLiteral("value"), QVariant::fromValue(nullptr)},
                              {QStringLiteral("color"), QVariant::fromValue(nullptr)},
                              {QStringLiteral("selected"), !theme.primaryColor.has_value()},
                              {QStringLiteral("marked"), false}});
    for (const std::int64_t color : theme.primaryColors) {
        // A double holds each 32-bit value exactly. fromRgba keeps the alpha, which the
        // QColor(QRgb) constructor would ignore.
        out.push_back(QVariantMap{{QStringLiteral("value"), static_cast<double>(color)},
                                  {QStringLiteral("color"), QColor::fromRgba(static_cast<QRgb>(color))},
                                  {QStringLiteral("selected"), theme.primaryColor == color},
                                  {QStringLiteral("marked"), marked_ == color}});
    }
    return out;
}

void ThemeViewModel::write(ThemeProps next) { cell_->set(std::move(next)); }

void ThemeViewModel::setMarked(std::optional<std::int64_t> value) {
    if (value == marked_) return;
    marked_ = value;
    emit deleteModeChanged();
    emit swatchesChanged();  // the marks
}

void ThemeViewModel::setThemeMode(const QString& mode) {
    const auto value = enumFromName<ThemeMode>(mode.toStdString());
    if (!value) return;
    ThemeProps next = cell_->value();
    next.themeMode = *value;
    write(std::move(next));
}

void ThemeViewModel::selectSwatch(int index) {
    const ThemeProps& theme = cell_->value();
    // size() itself is a valid index because of the leading row: with three kept colours 0 to 3
    // are accepted, and 3 picks primaryColors[2].
    if (index < 0 || index > static_cast<int>(theme.primaryColors.size())) return;
    setMarked(std::nullopt);
    ThemeProps next = theme;
    next.primaryColor =
        index == 0 ? std::nullopt : std::optional<std::int64_t>(theme.primaryColors[index - 1]);
    write(std::move(next));
}

void ThemeViewModel::markSwatch(int index) {
    const ThemeProps& theme = cell_->value();
    if (index <= 0 || index > static_cast<int>(theme.primaryColors.size())) return;
    setMarked(theme.primaryColors[index - 1]);
}

void ThemeViewModel::cancelDelete() { setMarked(std::nullopt); }

bool ThemeViewModel::addColor(const QVariant& argb) {
    const auto color = argbOf(argb);
    if (!color) return false;
    const ThemeProps& theme = cell_->value();
    if (std::find(theme.primaryColors.begin(), theme.primaryColors.end(), *color) !=
        theme.primaryColors.end()) {
        GlobalState::instance().showNotifier(AppLocalizations().existsTip(AppLocalizations().colorSchemes()));
        return false;
    }
    ThemeProps next = theme;
    next.primaryColors.push_back(*color);
    write(std::move(next));
    return true;
}

void ThemeViewModel::deleteMarked() { deleteMarkedTask(); }

QCoro::Task<void> ThemeViewModel::deleteMarkedTask() {
    if (!marked_) co_return;
    // The colour is fixed before the question, while the settings are read again after it, so
    // other changes made meanwhile survive. Any answer but yes keeps the mark, and with it delete
    // mode.
    const std::int64_t marked = *marked_;
    auto alive = alive_;
    auto asking =
        GlobalState::instance().showMessage(AppLocalizations().deleteTip(AppLocalizations().colorSchemes()));
    const DialogAnswer answer = co_await asking;
    if (!*alive || answer != true) co_return;
    write(withoutKeptColor(cell_->value(), marked));
    setMarked(std::nullopt);
}

void ThemeViewModel::reset() { resetTask(); }

QCoro::Task<void> ThemeViewModel::resetTask() {
    auto alive = alive_;
    auto asking = GlobalState::instance().showMessage(AppLocalizations().resetTip());
    const DialogAnswer answer = co_await asking;
    if (!*alive || answer != true) co_return;
    write(withDefaultColors(cell_->value()));
}

void ThemeViewModel::setSchemeVariant(const QString& variant) {
    const auto value = enumFromName<SchemeVariant>(variant.toStdString());
    if (!value) return;
    ThemeProps next = cell_->value();
    next.schemeVariant = *value;
    write(std::move(next));
}

void ThemeViewModel::setPureBlack(bool on) {
    ThemeProps next = cell_->value();
    next.pureBlack = on;
    write(std::move(next));
}

void ThemeViewModel::setTextScaleEnabled(bool on) {
    write(cell_->value().withTextScale([on](TextScale scale) {
        scale.enable = on;
        return scale;
    }));
}

void ThemeViewModel::setTextScale(double value) {
    // clamp would let NaN through, as its comparisons with NaN are false. Infinities are refused
    // too rather than clamped, while 2.0 becomes 1.4 and 0.5 becomes 0.8.
    if (!std::isfinite(value)) return;
    const double clamped = std::clamp(value, 0.8, 1.4);
    write(cell_->value().withTextScale([clamped](TextScale scale) {
        scale.scale = clamped;
        return scale;
    }));
}

}  // namespace brisel
