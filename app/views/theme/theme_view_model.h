#pragma once

// The theme page's state: theme mode, the seed swatches with their delete
// mode, the scheme variant, pure black and the text scale, each written to
// the theme settings as a copy with only its own fields changed.

#include "app/models/settings.h"
#include "app/state/cell.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brisel {

// Whether the colour settings are the default ones (seed, kept seeds in
// order, variant).
bool isDefaultColorSettings(const ThemeProps& theme);
// The theme after deleting the kept colour `marked`: its first occurrence
// goes; a selected seed equal to it becomes the default seed when that is
// still kept, else the system colour.
ThemeProps withoutKeptColor(const ThemeProps& theme, std::int64_t marked);
// The colour settings back to their defaults; mode, pure black and text
// scale stay.
ThemeProps withDefaultColors(const ThemeProps& theme);

class ThemeViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY themeChanged)
    // Every swatch: {value (ARGB number, null for the system colour), color
    // (the same as a colour), selected, marked}; the system colour first.
    Q_PROPERTY(QVariantList swatches READ swatches NOTIFY swatchesChanged)
    Q_PROPERTY(QString schemeVariant READ schemeVariant NOTIFY themeChanged)
    Q_PROPERTY(QStringList schemeVariants READ schemeVariants CONSTANT)
    Q_PROPERTY(bool defaultColors READ defaultColors NOTIFY themeChanged)
    Q_PROPERTY(bool deleteMode READ deleteMode NOTIFY deleteModeChanged)
    Q_PROPERTY(bool pureBlack READ pureBlack NOTIFY themeChanged)
    Q_PROPERTY(bool textScaleEnabled READ textScaleEnabled NOTIFY themeChanged)
    Q_PROPERTY(double textScale READ textScale NOTIFY themeChanged)
    // "100%": the scale in percent, rounded half away from zero.
    Q_PROPERTY(QString textScalePercent READ textScalePercent NOTIFY themeChanged)
    // Where the palette dialog starts: [hue, chroma, tone] of a mid grey.
    Q_PROPERTY(QVariantList paletteStart READ paletteStart CONSTANT)

  public:
    explicit ThemeViewModel(QObject* parent = nullptr);
    ThemeViewModel(Cell<ThemeProps>& cell, QObject* parent = nullptr);
    ~ThemeViewModel() override;

    QString themeMode() const;
    QVariantList swatches() const;
    QString schemeVariant() const;
    QStringList schemeVariants() const;
    bool defaultColors() const { return isDefaultColorSettings(cell_->value()); }
    bool deleteMode() const { return marked_.has_value(); }
    bool pureBlack() const { return cell_->value().pureBlack; }
    bool textScaleEnabled() const { return cell_->value().textScale.enable; }
    double textScale() const { return cell_->value().textScale.scale; }
    QString textScalePercent() const;
    static QVariantList paletteStart() { return {0.0, 0.0, 60.0}; }

    // The side of a swatch in a grid `width` wide: at least three columns,
    // one more for every further 96 or part of it, square cells 16 apart.
    Q_INVOKABLE static double swatchSide(double width);

    Q_INVOKABLE void setThemeMode(const QString& mode);
    // A tap: leaves delete mode and selects the swatch's colour.
    Q_INVOKABLE void selectSwatch(int index);
    // A long press: marks a kept colour for deletion (the system colour
    // cannot be).
    Q_INVOKABLE void markSwatch(int index);
    Q_INVOKABLE void cancelDelete();
    // The palette's colour kept at the end; a colour kept already is
    // refused with a notice. Answers whether it was added.
    Q_INVOKABLE bool addColor(const QVariant& argb);
    // Asks, then deletes the marked colour and leaves delete mode.
    Q_INVOKABLE void deleteMarked();
    // Asks, then resets the colour settings.
    Q_INVOKABLE void reset();
    Q_INVOKABLE void setSchemeVariant(const QString& variant);
    Q_INVOKABLE void setPureBlack(bool on);
    Q_INVOKABLE void setTextScaleEnabled(bool on);
    Q_INVOKABLE void setTextScale(double scale);

    QCoro::Task<void> deleteMarkedTask();
    QCoro::Task<void> resetTask();

  signals:
    void themeChanged();
    // Only the seed, the kept seeds or the mark: the grid is built anew.
    void swatchesChanged();
    void deleteModeChanged();

  private:
    void write(ThemeProps next);
    void setMarked(std::optional<std::int64_t> value);

    Cell<ThemeProps>* cell_ = nullptr;
    ThemeProps shown_;
    std::optional<std::int64_t> marked_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
