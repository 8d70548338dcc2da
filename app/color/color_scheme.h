/*
 * Declares the value type that carries a finished colour scheme to C++ and QML, and the two
 * functions that build one. generateColorScheme calls palettesFor, samples the palettes and fills
 * the members through the table from roles(); role() reads them back by name through the same
 * table. QML reads the members as gadget properties. A scheme is plain data: it keeps no link to
 * its seed or variant, so a change of either calls for a new scheme.
 */
#pragma once

// Seed-generated colour schemes: a seed colour, a brightness and a scheme
// variant give five tonal palettes (plus the error palette) and from them
// every colour role that the Material style and the views read.

#include "app/color/tonal_palette.h"
#include "app/enum/enum.h"
#include "app/models/brightness.h"

#include <QColor>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

namespace brisel::color {

// Each palette fixes a hue and chroma; the tone is chosen later for each role, which lets several
// roles share one palette.
struct SchemePalettes {
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;
};

// The palettes that a variant makes of a seed colour.
SchemePalettes palettesFor(const Hct& seed, SchemeVariant variant);

// A new role has to be added in four places that must agree: the property, the member, the roles()
// table with its size, and the rule table used by generateColorScheme. Only a property naming a
// missing member, or an overfull table, is caught by the compiler.
class ColorScheme {
    // A gadget has properties but no signals, so a binding cannot follow a change to a single
    // colour; whoever holds the scheme must announce its replacement as a whole.
    Q_GADGET
    Q_PROPERTY(bool dark MEMBER dark)
    Q_PROPERTY(QColor primary MEMBER primary)
    Q_PROPERTY(QColor onPrimary MEMBER onPrimary)
    Q_PROPERTY(QColor primaryContainer MEMBER primaryContainer)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER onPrimaryContainer)
    Q_PROPERTY(QColor inversePrimary MEMBER inversePrimary)
    Q_PROPERTY(QColor primaryFixed MEMBER primaryFixed)
    Q_PROPERTY(QColor primaryFixedDim MEMBER primaryFixedDim)
    Q_PROPERTY(QColor onPrimaryFixed MEMBER onPrimaryFixed)
    Q_PROPERTY(QColor onPrimaryFixedVariant MEMBER onPrimaryFixedVariant)
    Q_PROPERTY(QColor secondary MEMBER secondary)
    Q_PROPERTY(QColor onSecondary MEMBER onSecondary)
    Q_PROPERTY(QColor secondaryContainer MEMBER secondaryContainer)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER onSecondaryContainer)
    Q_PROPERTY(QColor secondaryFixed MEMBER secondaryFixed)
    Q_PROPERTY(QColor secondaryFixedDim MEMBER secondaryFixedDim)
    Q_PROPERTY(QColor onSecondaryFixed MEMBER onSecondaryFixed)
    Q_PROPERTY(QColor onSecondaryFixedVariant MEMBER onSecondaryFixedVariant)
    Q_PROPERTY(QColor tertiary MEMBER tertiary)
    Q_PROPERTY(QColor onTertiary MEMBER onTertiary)
    Q_PROPERTY(QColor tertiaryContainer MEMBER tertiaryContainer)
    Q_PROPERTY(QColor onTertiaryContainer MEMBER onTertiaryContainer)
    Q_PROPERTY(QColor tertiaryFixed MEMBER tertiaryFixed)
    Q_PROPERTY(QColor tertiaryFixedDim MEMBER tertiaryFixedDim)
    Q_PROPERTY(QColor onTertiaryFixed MEMBER onTertiaryFixed)
    Q_PROPERTY(QColor onTertiaryFixedVariant MEMBER onTertiaryFixedVariant)
    Q_PROPERTY(QColor error MEMBER error)
    Q_PROPERTY(QColor onError MEMBER onError)
    Q_PROPERTY(QColor errorContainer MEMBER errorContainer)
    Q_PROPERTY(QColor onErrorContainer MEMBER onErrorContainer)
    Q_PROPERTY(QColor surface MEMBER surface)
    Q_PROPERTY(QColor onSurface MEMBER onSurface)
    Q_PROPERTY(QColor surfaceDim MEMBER surfaceDim)
    Q_PROPERTY(QColor surfaceBright MEMBER surfaceBright)
    Q_PROPERTY(QColor surfaceContainerLowest MEMBER surfaceContainerLowest)
    Q_PROPERTY(QColor surfaceContainerLow MEMBER surfaceContainerLow)
    Q_PROPERTY(QColor surfaceContainer MEMBER surfaceContainer)
    Q_PROPERTY(QColor surfaceContainerHigh MEMBER surfaceContainerHigh)
    Q_PROPERTY(QColor surfaceContainerHighest MEMBER surfaceContainerHighest)
    Q_PROPERTY(QColor surfaceVariant MEMBER surfaceVariant)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER onSurfaceVariant)
    Q_PROPERTY(QColor outline MEMBER outline)
    Q_PROPERTY(QColor outlineVariant MEMBER outlineVariant)
    Q_PROPERTY(QColor inverseSurface MEMBER inverseSurface)
    Q_PROPERTY(QColor onInverseSurface MEMBER onInverseSurface)
    Q_PROPERTY(QColor shadow MEMBER shadow)
    Q_PROPERTY(QColor scrim MEMBER scrim)
    Q_PROPERTY(QColor surfaceTint MEMBER surfaceTint)
    Q_PROPERTY(QColor background MEMBER background)
    Q_PROPERTY(QColor onBackground MEMBER onBackground)

  public:
    // Lets QML fetch a colour by a name known only at run time; an unknown name gives an invalid
    // colour instead of an error.
    Q_INVOKABLE QColor role(const QString& name) const;

    // Records which brightness the scheme was generated for. It is not a colour role and so is
    // absent from roles().
    bool dark = false;
    // This and the colours below are invalid QColors in a default-constructed scheme, until
    // generateColorScheme assigns them.
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor inversePrimary;
    QColor primaryFixed;
    QColor primaryFixedDim;
    QColor onPrimaryFixed;
    QColor onPrimaryFixedVariant;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor secondaryFixed;
    QColor secondaryFixedDim;
    QColor onSecondaryFixed;
    QColor onSecondaryFixedVariant;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor tertiaryFixed;
    QColor tertiaryFixedDim;
    QColor onTertiaryFixed;
    QColor onTertiaryFixedVariant;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor surface;
    QColor onSurface;
    QColor surfaceDim;
    QColor surfaceBright;
    QColor surfaceContainerLowest;
    QColor surfaceContainerLow;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor surfaceContainerHighest;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor shadow;
    QColor scrim;
    QColor surfaceTint;
    QColor background;
    QColor onBackground;

    // Pairs a role's name with a pointer to its member, so one table serves both reading in role()
    // and writing in generateColorScheme.
    struct Role {
        std::string_view name;
        QColor ColorScheme::*member;
    };
    static const std::array<Role, 49>& roles();

    // Material style inputs.
    QColor materialAccent() const { return primary; }
    // Returns surface, not the background role; the rules currently give both the same palette and
    // tones, 98 in light and 6 in dark, so they look alike.
    QColor materialBackground() const { return surface; }
    // Belongs with surface: its tone is the one chosen for contrast against that role, so the two
    // should be changed together.
    QColor materialForeground() const { return onSurface; }

    // Compares the dark flag and every colour, so two schemes from different seeds are equal if
    // all their colours agree.
    bool operator==(const ColorScheme&) const = default;
};

// Builds a fresh scheme on each call and caches nothing here, so callers that need it often should
// keep the result.
ColorScheme generateColorScheme(Argb seed, Brightness brightness, SchemeVariant variant);

}  // namespace brisel::color

// Lets a scheme travel in a QVariant; the macro must stand outside the namespaces and name the
// type in full.
Q_DECLARE_METATYPE(brisel::color::ColorScheme)
