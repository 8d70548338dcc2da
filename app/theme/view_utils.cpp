/*
 * Turns a colour scheme and a text scale into the colours, fonts and text sizes that QML reads,
 * and adds input filters and the decision taken when a drag ends. A theme build replaces the
 * colour and measuring objects together and then signals, so their caches live exactly as long as
 * the scheme and scale they were computed from. Fonts start as a named style, pass through copying
 * modifiers and become a QFont last, when the scale is applied. The input formatter and the scroll
 * helper keep their own state and do not depend on the theme.
 */
#include "app/theme/view_utils.h"

#include "app/color/harmonize.h"
#include "app/common/num_ext.h"

#include <QFontMetricsF>
#include <QQmlEngine>
#include <QTextLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace brisel {

// ---------------------------------------------------------------------------
// Colours

QColor ColorExtension::withOpacity(const QColor& color, double alpha) {
    QColor c = color;
    // The alpha is replaced, not multiplied: a colour already at 0.5 given 0.8 ends at 0.8, not
    // 0.4.
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QColor ColorExtension::blendDarken(const QColor& color, bool darkScheme, double amount) {
    const double t = std::clamp(amount, 0.0, 1.0);
    const double target = darkScheme ? 1.0 : 0.0;
    auto mix = [&](float c) { return static_cast<float>(c + (target - c) * t); };
    return QColor::fromRgbF(mix(color.redF()), mix(color.greenF()), mix(color.blueF()), color.alphaF());
}

QColor ColorExtension::darken(const QColor& color) {
    const QColor hsl = color.toHsl();
    // An absolute step, not a proportion: 0.30 becomes 0.25, while anything at or below 0.05 ends
    // at 0.
    const float lightness = std::clamp(hsl.lightnessF() - 0.05f, 0.0f, 1.0f);
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, hsl.alphaF()).toRgb();
}

color::ColorScheme toPureBlack(const color::ColorScheme& scheme, bool enabled) {
    if (!enabled) return scheme;
    color::ColorScheme out = scheme;
    out.surface = QColor(0, 0, 0);
    // Computed from the scheme's own container, not from the black surface. The other surface
    // roles keep their values.
    out.surfaceContainer = ColorExtension::darken(scheme.surfaceContainer);
    return out;
}

// ---------------------------------------------------------------------------
// Text styles

TextStyle TextStyle::toJetBrainsMono() const {
    TextStyle s = *this;
    // This is the name the views use; installViewFonts substitutes the installed "JetBrains Mono"
    // for it.
    s.family = QStringLiteral("JetBrainsMono");
    return s;
}

TextStyle TextStyle::adjustSize(double delta) const {
    TextStyle s = *this;
    // Unscaled pixels: font() multiplies by the scale afterwards, so a delta of 2 adds 2.8 pixels
    // at scale 1.4 before rounding.
    s.fontSize += delta;
    return s;
}

TextStyle TextStyle::toLight() const {
    TextStyle s = *this;
    // A style without a colour stays without one, so whoever draws the text still chooses it.
    if (s.color) s.color = ColorExtension::withOpacity(*s.color, 0.8);
    return s;
}

TextStyle TextStyle::toLighter() const {
    TextStyle s = *this;
    if (s.color) s.color = ColorExtension::withOpacity(*s.color, 0.6);
    return s;
}

TextStyle TextStyle::toSoftBold() const {
    TextStyle s = *this;
    s.weight = 500;
    return s;
}

TextStyle TextStyle::toBold() const {
    TextStyle s = *this;
    s.weight = 700;
    return s;
}

// Colour and maxLines have no place in a QFont and are dropped here. The size is rounded to a
// whole pixel: 11 at scale 0.8 is 8.8 and gives 9. It is held at 1 or more because QFont rejects a
// pixel size of zero or less.
QFont TextStyle::font(double textScale) const {
    QFont f;
    // With no family set, the application font's family list stays in force, and with it the CJK
    // and emoji faces chosen by useViewFontsOf.
    if (!family.isEmpty()) f.setFamily(family);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize * textScale))));
    f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    return f;
}

TextStyle textStyleNamed(const QString& name) {
    struct Entry {
        const char* name;
        double size;
        int weight;
    };
    static const Entry kScale[] = {
        {"displayLarge", 57, 400},  {"displayMedium", 45, 400},  {"displaySmall", 36, 400},
        {"headlineLarge", 32, 400}, {"headlineMedium", 28, 400}, {"headlineSmall", 24, 400},
        {"titleLarge", 22, 400},    {"titleMedium", 16, 500},    {"titleSmall", 14, 500},
        {"bodyLarge", 16, 400},     {"bodyMedium", 14, 400},     {"bodySmall", 12, 400},
        {"labelLarge", 14, 500},    {"labelMedium", 12, 500},    {"labelSmall", 11, 500},
    };
    for (const Entry& e : kScale) {
        if (name == QLatin1String(e.name)) return TextStyle{QString(), e.size, e.weight, std::nullopt, 0};
    }
    // Same values as the bodyMedium entry; change the two together.
    return TextStyle{QString(), 14, 400, std::nullopt, 0};
}

double effectiveTextScale(bool useUserScale, double userScale, double platformScale) {
    // The platform's factor is clamped as well: 2.0 gives 1.4.
    return std::clamp(useUserScale ? userScale : platformScale, 0.8, 1.4);
}

namespace {

// Whether `text` in `font`, wrapped between words at `width`, takes at most
// `maxLines` lines none of which is wider than `width`.
bool fitsWrapped(const QString& text, const QFont& font, double width, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaking only between words leaves an overlong word on a line wider than `width`, which the
    // width test below then detects.
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    bool fits = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The line is counted before the comparison, so line maxLines + 1 is what fails. The 0.01
        // keeps rounding in the measured width from rejecting a line that just fits.
        if (++lines > maxLines || line.naturalTextWidth() > width + 0.01) {
            fits = false;
            break;
        }
    }
    layout.endLayout();
    return fits;
}

}  // namespace

// ---------------------------------------------------------------------------
// Measuring

Measure::Laid Measure::computeText(const QString& text, const TextStyle& style,
                                   std::optional<double> maxWidth) const {
    const QFont font = style.font(textScale_);
    const QFontMetricsF metrics(font);
    QTextLayout layout(text, font);
    QTextOption option;
    // Unlike fitsWrapped, a word wider than the limit is broken inside, so wrapped lines stay
    // within maxWidth where possible.
    option.setWrapMode(maxWidth ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    Laid laid;
    int lines = 0;
    double height = 0;
    double width = 0;
    int lastStart = 0;
    int shownEnd = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(maxWidth ? *maxWidth : 1e7);
        // Tested once a further line exists, so text that exactly fills maxLines is no overflow.
        // With maxLines 2, the third line sets the flag and adds neither height nor width.
        if (style.maxLines > 0 && lines == style.maxLines) {
            laid.overflow = true;
            break;
        }
        ++lines;
        height += metrics.height();
        width = std::max(width, line.naturalTextWidth());
        lastStart = line.textStart();
        shownEnd = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (lines == 0) height = metrics.height();
    laid.text = text;
    if (laid.overflow) {
        // The lines that fit; the last one ends in "...".
        const QString ellipsis = QStringLiteral("...");
        // Characters are chopped until the rest plus the dots fits. If the dots alone are too
        // wide, the last line is just the dots.
        const double limit = maxWidth.value_or(width);
        QString last = text.mid(lastStart, shownEnd - lastStart);
        while (!last.isEmpty() && metrics.horizontalAdvance(last + ellipsis) > limit) last.chop(1);
        laid.text = text.left(lastStart) + last + ellipsis;
    }
    // The width comes from the lines as laid out, before any characters gave way to the dots.
    laid.size = QSizeF(maxWidth ? std::min(width, *maxWidth) : width, height);
    return laid;
}

QSizeF Measure::computeTextSize(const QString& text, const TextStyle& style) const {
    TextStyle unlimited = style;
    unlimited.maxLines = 0;
    return computeText(text, unlimited).size;
}

double Measure::height(const QString& cacheName, const QString& style) {
    // A hit ignores `style`, so a cache name must stand for one style. Nothing expires: the scale
    // is fixed per Measure, and a rebuild brings a new one.
    const auto it = cache_.constFind(cacheName);
    if (it != cache_.constEnd()) return *it;
    ++measured_;
    const double h = computeTextSize(QStringLiteral("X"), textStyleNamed(style)).height();
    cache_.insert(cacheName, h);
    return h;
}

QColor CommonTheme::cached(const QString& name, const QColor& base, double amount) {
    // Looked up by name alone; a second use of a name with another base or amount would get the
    // first colour back.
    const auto it = cache_.constFind(name);
    if (it != cache_.constEnd()) return *it;
    const QColor c = ColorExtension::blendDarken(base, scheme_.dark, amount);
    cache_.insert(name, c);
    return c;
}

// Despite the name, the result is lighter than the container in a dark scheme, since blendDarken
// then mixes toward white.
QColor CommonTheme::darken3PrimaryContainer() {
    return cached(QStringLiteral("darken3PrimaryContainer"), scheme_.primaryContainer, 0.3);
}

QColor CommonTheme::darken2SecondaryContainer() {
    return cached(QStringLiteral("darken2SecondaryContainer"), scheme_.secondaryContainer, 0.2);
}

// ---------------------------------------------------------------------------
// Input limits

void TextInputFormatter::setMaxLength(int n) {
    if (n == maxLength_) return;
    maxLength_ = n;
    emit changed();
}

void TextInputFormatter::setDigitsOnly(bool on) {
    if (on == digitsOnly_) return;
    digitsOnly_ = on;
    emit changed();
}

QString TextInputFormatter::format(const QString& input) const {
    QString out;
    out.reserve(input.size());
    for (const QChar c : input) {
        // ASCII digits only; QChar::isDigit would also let through the digits of other scripts.
        if (digitsOnly_ && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) continue;
        out.append(c);
    }
    // Cut after filtering, so dropped characters do not use up the limit: "a1b2c3" with digits
    // only and a limit of 2 gives "12". A limit of 0 empties the text, a negative one lifts the
    // limit.
    if (maxLength_ >= 0 && out.size() > maxLength_) out.truncate(maxLength_);
    return out;
}

QValidator::State TextInputFormatter::validate(QString& input, int& pos) const {
    const QString formatted = format(input);
    // The cursor must be worked out before `input` is overwritten. For "12a3" with the cursor at 3
    // and digits only, the part before it, "12a", formats to "12", so the cursor moves to 2.
    if (formatted != input) {
        // The cursor keeps its place among the characters that stayed.
        pos = static_cast<int>(format(input.left(pos)).size());
        pos = std::min(pos, static_cast<int>(formatted.size()));
        input = formatted;
    }
    return Acceptable;
}

void TextInputFormatter::fixup(QString& input) const { input = format(input); }

TextInputFormatter* TextInputLimits::limit(int n) const {
    auto* f = new TextInputFormatter;
    f->setMaxLength(n);
    // The formatter has no parent; the JavaScript garbage collector deletes it once QML no longer
    // refers to it.
    QQmlEngine::setObjectOwnership(f, QQmlEngine::JavaScriptOwnership);
    return f;
}

TextInputFormatter* TextInputLimits::digitsOnly(int n) const {
    auto* f = limit(n);
    f->setDigitsOnly(true);
    return f;
}

// ---------------------------------------------------------------------------
// Scrolling

BallisticPlan createBallisticSimulation(double position, double minExtent, double maxExtent, double velocity,
                                        double toleranceVelocity) {
    // Out of range wins over any velocity, so the checks below can rely on a position within the
    // extents. For 0..500 and a tolerance of 50: 520 settles at 500, 200 at speed 30 stops, 500 at
    // 400 stops, and 500 at -400 flings.
    if (position > maxExtent) return {BallisticPlan::Kind::settle, maxExtent};
    if (position < minExtent) return {BallisticPlan::Kind::settle, minExtent};
    if (std::abs(velocity) < toleranceVelocity) return {};
    if (velocity > 0 && position >= maxExtent) return {};
    if (velocity < 0 && position <= minExtent) return {};
    return {BallisticPlan::Kind::fling, 0};
}

void ClampingScroll::setFlickable(QObject* flickable) {
    if (flickable_ == flickable) return;
    flickable_ = flickable;
    emit flickableChanged();
}

void ClampingScroll::released(double velocity) {
    if (!flickable_) return;
    QObject* f = flickable_;
    // The content need not start at 0, so both extents shift with originY: origin -100, content
    // 900 and height 400 give -100..400. Content shorter than the view leaves a single valid
    // position, the origin.
    const double origin = f->property("originY").toDouble();
    const double minExtent = origin;
    const double maxExtent =
        origin + std::max(0.0, f->property("contentHeight").toDouble() - f->property("height").toDouble());
    const double position = f->property("contentY").toDouble();
    const BallisticPlan plan =
        createBallisticSimulation(position, minExtent, maxExtent, velocity, toleranceVelocity_);
    switch (plan.kind) {
        case BallisticPlan::Kind::settle:
            // Stop the motion first, or a flick in progress could carry the content away from the
            // extent set next.
            QMetaObject::invokeMethod(f, "cancelFlick");
            f->setProperty("contentY", plan.target);
            break;
        case BallisticPlan::Kind::none:
            QMetaObject::invokeMethod(f, "cancelFlick");
            break;
        // The Flickable's own flick is left to run.
        case BallisticPlan::Kind::fling:
            break;
    }
}

// ---------------------------------------------------------------------------
// Theme singleton

ThemeHelpers::ThemeHelpers(QObject* parent)
    : QObject(parent),
      theme_(color::generateColorScheme(0xFF795548u, Brightness::light, SchemeVariant::content), 1.0),
      measure_(1.0) {}

ThemeHelpers::~ThemeHelpers() = default;

ThemeHelpers* ThemeHelpers::create(QQmlEngine*, QJSEngine*) { return new ThemeHelpers; }

ThemeHelpers* ThemeHelpers::of(QQmlEngine* engine) {
    if (!engine) return nullptr;
    // The id is negative while the type is not registered, so callers must be ready for null.
    const int id = qmlTypeId("Brisel.Theme", 1, 0, "Theme");
    return id < 0 ? nullptr : engine->singletonInstance<ThemeHelpers*>(id);
}

void ThemeHelpers::rebuild(const color::ColorScheme& scheme, double textScale, bool pureBlack) {
    // Both members are replaced before the signal, because bindings read them again as soon as it
    // is emitted. The scale is used as given; effectiveTextScale does the clamping.
    theme_ = CommonTheme(toPureBlack(scheme, pureBlack), textScale);
    measure_ = Measure::of(textScale);
    emit themeChanged();
}

double ThemeHelpers::ap(double n) const { return NumExt::ap(n, theme_.textScale()); }

double ThemeHelpers::mAp(double n) const { return NumExt::mAp(n, theme_.textScale()); }

QColor ThemeHelpers::opacity(const QColor& color, double alpha) const {
    return ColorExtension::withOpacity(color, alpha);
}

QColor ThemeHelpers::blendDarken(const QColor& color, double amount) const {
    return ColorExtension::blendDarken(color, theme_.scheme().dark, amount);
}

QColor ThemeHelpers::harmonized(const QColor& color, const QColor& source) const {
    return QColor::fromRgba(color::harmonize(color.rgba(), source.rgba()));
}

QColor ThemeHelpers::darken(const QColor& color) const { return ColorExtension::darken(color); }

QFont ThemeHelpers::font(const QString& style, const QStringList& extensions, double sizeDelta) const {
    TextStyle s = textStyleNamed(style);
    // Applied in list order, so the last weight wins: "toBold" then "toSoftBold" gives 500. Other
    // names are ignored, including "toLight", which concerns colour and is handled by styleColor.
    for (const QString& e : extensions) {
        if (e == QLatin1String("toBold")) s = s.toBold();
        if (e == QLatin1String("toSoftBold")) s = s.toSoftBold();
        if (e == QLatin1String("toJetBrainsMono")) s = s.toJetBrainsMono();
    }
    if (sizeDelta != 0) s = s.adjustSize(sizeDelta);
    return s.font(theme_.textScale());
}

QColor ThemeHelpers::styleColor(const QColor& color, const QString& extension) const {
    if (extension == QLatin1String("toLight")) return ColorExtension::withOpacity(color, 0.8);
    if (extension == QLatin1String("toLighter")) return ColorExtension::withOpacity(color, 0.6);
    return color;
}

double ThemeHelpers::contentWidth(double available) const {
    // Written as a negation so that NaN gives 0 too.
    if (!(available > 0)) return 0;
    return std::min(available, kPageContentMaxWidth);
}

QFont ThemeHelpers::fittedFont(const QString& text, const QFont& font, double width, int maxLines,
                               int minimumPixelSize) const {
    const int own = font.pixelSize();
    // pixelSize() is -1 for a font sized in points; such a font is returned unchanged.
    if (text.isEmpty() || !(width > 0) || own <= 0) return font;
    // A minimum above the font's own size is lowered to it, so the loop runs at least once and
    // never enlarges the text.
    const int floor = std::clamp(minimumPixelSize, 1, own);
    QFont sized = font;
    // Going downwards makes the first fit the largest one. Each step lays the text out anew: 16
    // down to 11 costs up to six layouts.
    for (int size = own; size >= floor; --size) {
        sized.setPixelSize(size);
        if (fitsWrapped(text, sized, width, std::max(1, maxLines))) return sized;
    }
    return sized;
}

}  // namespace brisel
