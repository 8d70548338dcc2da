#pragma once

// The colours and border of a CommonCard for its type and state, from the
// scheme in force. QML binds a `CardLook` to the card's state; the tables
// are plain functions so they are tested directly.

#include "app/color/color_scheme.h"
#include "app/enum/enum.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brisel {

class ThemeHelpers;

using CardType = CommonCardType;

struct CardColors {
    QColor background;
    QColor foreground;
    QColor icon;
    bool operator==(const CardColors&) const = default;
};

CardColors cardColors(const color::ColorScheme& scheme, CardType type, bool selected, bool error);
// None: no border. `active`: hovered, focused or pressed.
std::optional<QColor> cardBorder(const color::ColorScheme& scheme, CardType type, bool selected, bool error,
                                 bool active);

class CardLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int type READ type WRITE setType NOTIFY changed)  // 0 plain, 1 filled
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY changed)
    Q_PROPERTY(bool error READ error WRITE setError NOTIFY changed)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY changed)
    Q_PROPERTY(double borderWidth READ borderWidth NOTIFY changed)
  public:
    explicit CardLook(QObject* parent = nullptr);

    int type() const { return static_cast<int>(type_); }
    void setType(int type);
    bool selected() const { return selected_; }
    void setSelected(bool on);
    bool error() const { return error_; }
    void setError(bool on);
    bool active() const { return active_; }
    void setActive(bool on);

    QColor background() const { return colors().background; }
    QColor foreground() const { return colors().foreground; }
    QColor iconColor() const { return colors().icon; }
    QColor borderColor() const;
    double borderWidth() const;

  signals:
    void changed();

  private:
    CardColors colors() const;
    color::ColorScheme scheme() const;
    void attachTheme(bool notify);

    QPointer<ThemeHelpers> theme_;
    CardType type_ = CardType::plain;
    bool selected_ = false;
    bool error_ = false;
    bool active_ = false;
};

}  // namespace brisel
