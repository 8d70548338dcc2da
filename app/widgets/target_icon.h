#pragma once

// Where an icon of the views comes from (CommonTargetIcon, ImageCacheWidget):
// an empty source shows the placeholder; inline base64 data (up to 512 KiB)
// is decoded in place; an http or https address goes through the installed
// ImageCache (the cached file at once, a download when there is none or it
// is stale; the first download is logged and recorded once in the icon
// records); any other address shows the placeholder and starts no request.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace brisel {

class FileStream;

class TargetIcon : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString src READ src WRITE setSrc NOTIFY srcChanged)
    // What an Image shows; empty while the placeholder shows.
    Q_PROPERTY(QUrl source READ source NOTIFY sourceChanged)
    Q_PROPERTY(bool isSvg READ isSvg NOTIFY sourceChanged)
    // "placeholder", "inline", "network" or "refused".
    Q_PROPERTY(QString path READ path NOTIFY sourceChanged)
  public:
    static constexpr qsizetype kMaxInlineBytes = 512 * 1024;

    explicit TargetIcon(QObject* parent = nullptr);
    ~TargetIcon() override;

    QString src() const { return src_; }
    void setSrc(const QString& src);
    QUrl source() const { return source_; }
    bool isSvg() const { return isSvg_; }
    QString path() const { return path_; }

  signals:
    void srcChanged();
    void sourceChanged();

  private:
    void fetch();
    void show(const QUrl& source, bool svg, const QString& path);

    QPointer<FileStream> stream_;
    QString src_;
    QUrl source_;
    QString path_ = QStringLiteral("placeholder");
    bool isSvg_ = false;
    int generation_ = 0;
};

}  // namespace brisel
