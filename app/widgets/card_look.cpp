/*
 * Turns a card's type and state into colours and a border taken from the theme's current scheme.
 * The getters recompute through cardColors or cardBorder at each read, so no colour is kept that
 * could go stale. A setter that alters its flag and a theme change both end in changed, which
 * makes QML read the properties again. The theme singleton is looked up through the object's QML
 * engine, first by a queued call after construction, and on demand from scheme() while it is still
 * unset.
 */
#include "app/widgets/card_look.h"

#include "app/theme/view_utils.h"

#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace brisel {

namespace {

QColor alpha(QColor c, double a) {
    c.setAlphaF(static_cast<float>(a));
    return c;
}

}  // namespace

CardColors cardColors(const color::ColorScheme& s, CardType type, bool selected, bool error) {
    CardColors c;
    if (type == CardType::filled) {
        c = selected ? CardColors{alpha(s.secondaryContainer, 0.8), s.onSecondaryContainer, s.primary}
                     : CardColors{s.surfaceContainerHigh, s.onSurfaceVariant, s.primary};
    } else {
        c = selected ? CardColors{s.secondaryContainer, s.onSecondaryContainer, s.primary}
                     : CardColors{s.surfaceContainerLow, s.onSurfaceVariant, s.primary};
    }
    if (error) {
        c.foreground = s.error;
        c.icon = s.error;
    }
    return c;
}

std::optional<QColor> cardBorder(const color::ColorScheme& s, CardType type, bool selected, bool error,
                                 bool active) {
    if (type == CardType::filled) {
        // A filled card has no border until it has an error, and then selected and active make no
        // difference.
        if (!error) return std::nullopt;
        return s.error;
    }
    if (!error) {
        if (selected) return active ? alpha(s.primary, 0.8) : s.primary;
        return active ? alpha(s.primary, 0.6) : s.surfaceContainerHighest;
    }
    if (selected) return active ? alpha(s.error, 0.8) : alpha(s.error, 0.6);
    return active ? alpha(s.error, 0.38) : alpha(s.error, 0.3);
}

CardLook::CardLook(QObject* parent) : QObject(parent) {
    // The object has no QML engine yet while its constructor runs, so the lookup waits for the
    // event loop. It notifies because bindings may have read the fallback scheme by then.
    QMetaObject::invokeMethod(
        this, [this] { attachTheme(true); }, Qt::QueuedConnection);
}

void CardLook::attachTheme(bool notify) {
    if (theme_) return;
    QQmlEngine* engine = qmlEngine(this);
    if (!engine) return;
    const int id = qmlTypeId("Brisel.Theme", 1, 0, "Theme");
    if (id < 0) return;
    theme_ = engine->singletonInstance<ThemeHelpers*>(id);
    if (theme_) {
        connect(theme_, &ThemeHelpers::themeChanged, this, &CardLook::changed);
        if (notify) emit changed();
    }
}

color::ColorScheme CardLook::scheme() const {
    // Attaches silently: this runs inside getters, and emitting changed while a binding is being
    // evaluated would trigger that same binding again.
    if (!theme_) const_cast<CardLook*>(this)->attachTheme(false);
    if (theme_) return theme_->scheme();
    return color::generateColorScheme(0xFF795548u, Brightness::light, SchemeVariant::content);
}

CardColors CardLook::colors() const { return cardColors(scheme(), type_, selected_, error_); }

QColor CardLook::borderColor() const {
    return cardBorder(scheme(), type_, selected_, error_, active_).value_or(QColor(Qt::transparent));
}

double CardLook::borderWidth() const {
    return cardBorder(scheme(), type_, selected_, error_, active_) ? 1.0 : 0.0;
}

void CardLook::setType(int type) {
    // Anything but 1 becomes plain before the comparison, so going from 0 to 7 emits nothing.
    const CardType t = type == 1 ? CardType::filled : CardType::plain;
    if (t == type_) return;
    type_ = t;
    emit changed();
}

void CardLook::setSelected(bool on) {
    if (on == selected_) return;
    selected_ = on;
    emit changed();
}

void CardLook::setError(bool on) {
    if (on == error_) return;
    error_ = on;
    emit changed();
}

void CardLook::setActive(bool on) {
    if (on == active_) return;
    active_ = on;
    emit changed();
}

}  // namespace brisel
