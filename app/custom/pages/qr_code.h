#pragma once

// QR codes of the edition's invitation link: `qr::encode` makes the symbol
// (libqrencode, medium error correction, one pixel per module, no quiet
// zone) and `QrCode` draws it in QML with every module edge on a whole pixel,
// so the code stays sharp at any size.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace brisel {

namespace qr {
// The symbol of a UTF-8 text: black modules on white, one pixel each; a
// null image for an empty text or one too long to encode.
QImage encode(const QString& text);
}  // namespace qr

class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // White modules around the symbol, in modules.
    Q_PROPERTY(int quietZone READ quietZone WRITE setQuietZone NOTIFY quietZoneChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY backgroundChanged)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)

  public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    int quietZone() const { return quietZone_; }
    void setQuietZone(int modules);
    QColor background() const { return background_; }
    void setBackground(const QColor& color);
    // The symbol's width in modules; 0 without one.
    int modules() const { return symbol_.width(); }

    void paint(QPainter* painter) override;

  signals:
    void textChanged();
    void quietZoneChanged();
    void backgroundChanged();

  private:
    QString text_;
    QImage symbol_;
    int quietZone_ = 2;
    QColor background_ = Qt::white;
};

}  // namespace brisel
