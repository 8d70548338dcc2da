#pragma once

// What the views share for theme colours, text styles, text measuring,
// input limits and scrolling. QML reaches it through the module
// Brisel.Theme: the `Theme` and `TextInputLimits` singletons and the
// `TextInputFormatter` and `ClampingScroll` types.

#include "app/color/color_scheme.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QValidator>

class QQmlEngine;
class QJSEngine;
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brisel {

// ---------------------------------------------------------------------------
// Colours

struct ColorExtension {
    // The colour with its alpha replaced (opacity0 ... opacity80 of the views).
    static QColor withOpacity(const QColor& color, double alpha);
    // Mixed linearly toward white in a dark scheme, toward black otherwise;
    // amount 0 keeps the colour, 1 gives white or black.
    static QColor blendDarken(const QColor& color, bool darkScheme, double amount);
    // HSL lightness lowered by 0.05, clamped to 0..1.
    static QColor darken(const QColor& color);
};

// Unchanged when !enabled; else surface pure black and surface container darkened.
color::ColorScheme toPureBlack(const color::ColorScheme& scheme, bool enabled);

// ---------------------------------------------------------------------------
// Text styles

struct TextStyle {
    QString family;
    double fontSize = 14;  // logical pixels
    int weight = 400;
    std::optional<QColor> color;
    int maxLines = 0;  // 0: no limit

    TextStyle toJetBrainsMono() const;
    TextStyle adjustSize(double delta) const;
    TextStyle toLight() const;
    TextStyle toLighter() const;
    TextStyle toSoftBold() const;
    TextStyle toBold() const;
    // The font at a text scale.
    QFont font(double textScale = 1.0) const;
    bool operator==(const TextStyle&) const = default;
};

// The type scale the views use, by name ("bodySmall", "titleMedium", ...);
// unknown names give body medium.
TextStyle textStyleNamed(const QString& name);

// The text scale the theme builds with: the user's own when that setting is
// on, else the platform's factor; clamped to 0.8..1.4.
double effectiveTextScale(bool useUserScale, double userScale, double platformScale);

// The widest a settings page's column of rows and cards is drawn; a wider
// page centres it, so rows and their switches do not drift to the far ends
// of a desktop window (Theme.contentWidth).
inline constexpr double kPageContentMaxWidth = 840;

// ---------------------------------------------------------------------------
// Measuring

class Measure {
  public:
    explicit Measure(double textScale) : textScale_(textScale) {}
    static Measure of(double textScale) { return Measure(textScale); }

    double textScale() const { return textScale_; }

    struct Laid {
        QString text;  // elided with "..." where it did not fit
        QSizeF size;
        bool overflow = false;
    };
    // Lays the text out in its style, wrapped to maxWidth (none: no limit)
    // and cut to the style's maximum number of lines.
    Laid computeText(const QString& text, const TextStyle& style, std::optional<double> maxWidth = {}) const;
    QSizeF computeTextSize(const QString& text, const TextStyle& style) const;

    double bodySmallHeight() { return height("bodySmallHeight", "bodySmall"); }
    double bodyMediumHeight() { return height("bodyMediumHeight", "bodyMedium"); }
    double bodyLargeHeight() { return height("bodyLargeHeight", "bodyLarge"); }
    double labelSmallHeight() { return height("labelSmallHeight", "labelSmall"); }
    double titleSmallHeight() { return height("titleSmallHeight", "titleSmall"); }
    double titleMediumHeight() { return height("titleMediumHeight", "titleMedium"); }
    // How many heights were measured (each once per Measure).
    int measuredCount() const { return measured_; }

  private:
    double height(const QString& cacheName, const QString& style);

    double textScale_;
    QHash<QString, double> cache_;
    int measured_ = 0;
};

// Derived colours of one theme build, cached by name.
class CommonTheme {
  public:
    CommonTheme(color::ColorScheme scheme, double textScale)
        : scheme_(std::move(scheme)), textScale_(textScale) {}
    QColor darken3PrimaryContainer();
    QColor darken2SecondaryContainer();
    double textScale() const { return textScale_; }
    const color::ColorScheme& scheme() const { return scheme_; }

  private:
    QColor cached(const QString& name, const QColor& base, double amount);

    color::ColorScheme scheme_;
    double textScale_;
    QHash<QString, QColor> cache_;
};

// ---------------------------------------------------------------------------
// Input limits: validators that act as formatters, rewriting the input
// (digits kept, length cut) instead of refusing it.

class TextInputFormatter : public QValidator {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY changed)
    Q_PROPERTY(bool digitsOnly READ digitsOnly WRITE setDigitsOnly NOTIFY changed)
  public:
    explicit TextInputFormatter(QObject* parent = nullptr) : QValidator(parent) {}
    int maxLength() const { return maxLength_; }
    void setMaxLength(int n);
    bool digitsOnly() const { return digitsOnly_; }
    void setDigitsOnly(bool on);

    // The input as the formatters leave it.
    QString format(const QString& input) const;
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

  signals:
    void changed();

  private:
    int maxLength_ = -1;  // -1: no limit
    bool digitsOnly_ = false;
};

class TextInputLimits : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
  public:
    using QObject::QObject;
    // A formatter limiting the text to n characters.
    Q_INVOKABLE brisel::TextInputFormatter* limit(int n) const;
    // Digits only, then the limit of n characters.
    Q_INVOKABLE brisel::TextInputFormatter* digitsOnly(int n) const;
};

// ---------------------------------------------------------------------------
// Scrolling: the clamping physics' decision when a drag ends.

struct BallisticPlan {
    enum class Kind { none, settle, fling };
    Kind kind = Kind::none;
    double target = 0;  // settle: the extent to stand at
    bool operator==(const BallisticPlan&) const = default;
};
// position, extents and velocity along the scroll axis (velocity > 0 moves
// toward the maximum extent); toleranceVelocity: below it nothing flings.
BallisticPlan createBallisticSimulation(double position, double minExtent, double maxExtent, double velocity,
                                        double toleranceVelocity);

// Applies the plan to a Flickable (vertical): when a drag ends out of range
// the content stands at the extent at once (no spring back); a release
// slower than the tolerance stops where it is; otherwise the Flickable flings.
class ClampingScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    Q_PROPERTY(double toleranceVelocity MEMBER toleranceVelocity_ NOTIFY flickableChanged)
  public:
    using QObject::QObject;
    QObject* flickable() const { return flickable_; }
    void setFlickable(QObject* flickable);
    // The Flickable reports the release with its velocity.
    Q_INVOKABLE void released(double velocity);

  signals:
    void flickableChanged();

  private:
    QPointer<QObject> flickable_;
    double toleranceVelocity_ = 50.0;  // logical pixels per second
};

// ---------------------------------------------------------------------------
// The views' `Theme` singleton.

class ThemeHelpers : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    // The colour roles of the scheme in force.
    Q_PROPERTY(QColor primary READ primary NOTIFY themeChanged)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY themeChanged)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY themeChanged)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY themeChanged)
    Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY themeChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY themeChanged)
    Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY themeChanged)
    Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY themeChanged)
    Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY themeChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY themeChanged)
    Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY themeChanged)
    Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY themeChanged)
    Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY themeChanged)
    Q_PROPERTY(QColor error READ error NOTIFY themeChanged)
    Q_PROPERTY(QColor onError READ onError NOTIFY themeChanged)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY themeChanged)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY themeChanged)
    Q_PROPERTY(QColor surface READ surface NOTIFY themeChanged)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY themeChanged)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY themeChanged)
    Q_PROPERTY(QColor outline READ outline NOTIFY themeChanged)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY themeChanged)
    Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY themeChanged)
    Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY themeChanged)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY themeChanged)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY themeChanged)
    Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY themeChanged)
    Q_PROPERTY(QColor background READ background NOTIFY themeChanged)
    Q_PROPERTY(QColor onBackground READ onBackground NOTIFY themeChanged)
    Q_PROPERTY(brisel::color::ColorScheme scheme READ scheme NOTIFY themeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY themeChanged)
    Q_PROPERTY(double textScale READ textScale NOTIFY themeChanged)
    Q_PROPERTY(QColor darken3PrimaryContainer READ darken3PrimaryContainer NOTIFY themeChanged)
    Q_PROPERTY(QColor darken2SecondaryContainer READ darken2SecondaryContainer NOTIFY themeChanged)
    Q_PROPERTY(double bodySmallHeight READ bodySmallHeight NOTIFY themeChanged)
    Q_PROPERTY(double bodyMediumHeight READ bodyMediumHeight NOTIFY themeChanged)
    Q_PROPERTY(double bodyLargeHeight READ bodyLargeHeight NOTIFY themeChanged)
    Q_PROPERTY(double labelSmallHeight READ labelSmallHeight NOTIFY themeChanged)
    Q_PROPERTY(double titleSmallHeight READ titleSmallHeight NOTIFY themeChanged)
    Q_PROPERTY(double titleMediumHeight READ titleMediumHeight NOTIFY themeChanged)
  public:
    explicit ThemeHelpers(QObject* parent = nullptr);
    ~ThemeHelpers() override;

    // One `Theme` per engine, with the fixed light scheme until its owner
    // rebuilds it from the colour-scheme cell; `of` finds the engine's.
    static ThemeHelpers* create(QQmlEngine* engine, QJSEngine*);
    static ThemeHelpers* of(QQmlEngine* engine);

    QColor primary() const { return theme_.scheme().primary; }
    QColor onPrimary() const { return theme_.scheme().onPrimary; }
    QColor primaryContainer() const { return theme_.scheme().primaryContainer; }
    QColor onPrimaryContainer() const { return theme_.scheme().onPrimaryContainer; }
    QColor inversePrimary() const { return theme_.scheme().inversePrimary; }
    QColor secondary() const { return theme_.scheme().secondary; }
    QColor onSecondary() const { return theme_.scheme().onSecondary; }
    QColor secondaryContainer() const { return theme_.scheme().secondaryContainer; }
    QColor onSecondaryContainer() const { return theme_.scheme().onSecondaryContainer; }
    QColor tertiary() const { return theme_.scheme().tertiary; }
    QColor onTertiary() const { return theme_.scheme().onTertiary; }
    QColor tertiaryContainer() const { return theme_.scheme().tertiaryContainer; }
    QColor onTertiaryContainer() const { return theme_.scheme().onTertiaryContainer; }
    QColor error() const { return theme_.scheme().error; }
    QColor onError() const { return theme_.scheme().onError; }
    QColor errorContainer() const { return theme_.scheme().errorContainer; }
    QColor onErrorContainer() const { return theme_.scheme().onErrorContainer; }
    QColor surface() const { return theme_.scheme().surface; }
    QColor onSurface() const { return theme_.scheme().onSurface; }
    QColor surfaceDim() const { return theme_.scheme().surfaceDim; }
    QColor surfaceBright() const { return theme_.scheme().surfaceBright; }
    QColor surfaceContainerLowest() const { return theme_.scheme().surfaceContainerLowest; }
    QColor surfaceContainerLow() const { return theme_.scheme().surfaceContainerLow; }
    QColor surfaceContainer() const { return theme_.scheme().surfaceContainer; }
    QColor surfaceContainerHigh() const { return theme_.scheme().surfaceContainerHigh; }
    QColor surfaceContainerHighest() const { return theme_.scheme().surfaceContainerHighest; }
    QColor surfaceVariant() const { return theme_.scheme().surfaceVariant; }
    QColor onSurfaceVariant() const { return theme_.scheme().onSurfaceVariant; }
    QColor outline() const { return theme_.scheme().outline; }
    QColor outlineVariant() const { return theme_.scheme().outlineVariant; }
    QColor inverseSurface() const { return theme_.scheme().inverseSurface; }
    QColor onInverseSurface() const { return theme_.scheme().onInverseSurface; }
    QColor shadow() const { return theme_.scheme().shadow; }
    QColor scrim() const { return theme_.scheme().scrim; }
    QColor surfaceTint() const { return theme_.scheme().surfaceTint; }
    QColor background() const { return theme_.scheme().background; }
    QColor onBackground() const { return theme_.scheme().onBackground; }

    // A theme build: a new Measure and CommonTheme for the scheme and scale.
    void rebuild(const color::ColorScheme& scheme, double textScale, bool pureBlack = false);

    color::ColorScheme scheme() const { return theme_.scheme(); }
    bool dark() const { return theme_.scheme().dark; }
    double textScale() const { return theme_.textScale(); }
    QColor darken3PrimaryContainer() { return theme_.darken3PrimaryContainer(); }
    QColor darken2SecondaryContainer() { return theme_.darken2SecondaryContainer(); }
    double bodySmallHeight() { return measure_.bodySmallHeight(); }
    double bodyMediumHeight() { return measure_.bodyMediumHeight(); }
    double bodyLargeHeight() { return measure_.bodyLargeHeight(); }
    double labelSmallHeight() { return measure_.labelSmallHeight(); }
    double titleSmallHeight() { return measure_.titleSmallHeight(); }
    double titleMediumHeight() { return measure_.titleMediumHeight(); }

    // Sizes that follow the text scale (NumExt.ap) and spacings capped at
    // their nominal size (NumExt.mAp).
    Q_INVOKABLE double ap(double n) const;
    Q_INVOKABLE double mAp(double n) const;
    Q_INVOKABLE QColor opacity(const QColor& color, double alpha) const;
    Q_INVOKABLE QColor blendDarken(const QColor& color, double amount) const;
    Q_INVOKABLE QColor darken(const QColor& color) const;
    // `color` with its hue turned part of the way towards `source`'s (the
    // scheme's primary, passed in so that a binding follows the theme).
    Q_INVOKABLE QColor harmonized(const QColor& color, const QColor& source) const;
    Q_INVOKABLE QColor role(const QString& name) const { return theme_.scheme().role(name); }
    // The font of a named text style at the current scale, with the
    // extensions by name ("toBold", "toSoftBold", "toJetBrainsMono") and its
    // size changed by `sizeDelta` before the scale applies.
    Q_INVOKABLE QFont font(const QString& style, const QStringList& extensions = {},
                           double sizeDelta = 0) const;
    Q_INVOKABLE QColor styleColor(const QColor& color, const QString& extension) const;
    // A page's content width in `available` logical pixels: all of it, up
    // to kPageContentMaxWidth (never negative).
    Q_INVOKABLE double contentWidth(double available) const;
    // A title in a narrow space (a card's header): `font` when `text`,
    // wrapped between words at `width`, takes at most `maxLines` lines with
    // no word wider than a line; else `font` made smaller, a pixel at a time
    // down to `minimumPixelSize`, until it does. When even the smallest size
    // does not, that size (the view then elides the rest).
    Q_INVOKABLE QFont fittedFont(const QString& text, const QFont& font, double width, int maxLines,
                                 int minimumPixelSize) const;

  signals:
    void themeChanged();

  private:
    CommonTheme theme_;
    Measure measure_;
};

}  // namespace brisel
