#pragma once

// Where a shared poster goes on this machine. The picture gallery is the
// user's Pictures folder (XDG), written atomically. Linux has no share sheet
// for other applications to receive from, so sharing puts the text on the
// clipboard and opens the shared file's folder in the file manager (handed
// to the system through the global state, as every outside address is),
// from where the user drags the poster wherever it should go.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brisel {

class PictureGallery {
  public:
    virtual ~PictureGallery() = default;
    // Saves PNG bytes as "<name>.png"; the saved file's path, empty when it
    // could not be written.
    virtual QString savePng(const QByteArray& png, const QString& name) = 0;
};

class ShareSheet {
  public:
    virtual ~ShareSheet() = default;
    // Hands a text, and any files, to the user's other applications.
    virtual void share(const QString& text, const QStringList& files) = 0;
};

// The Pictures folder of QStandardPaths (created when missing).
class XdgPictureGallery final : public PictureGallery {
  public:
    QString savePng(const QByteArray& png, const QString& name) override;
};

// The text to the clipboard, the first file's folder opened in the file
// manager.
class DesktopShareSheet final : public ShareSheet {
  public:
    void share(const QString& text, const QStringList& files) override;
};

namespace share_platform {
// This machine's forms.
PictureGallery& gallery();
ShareSheet& shareSheet();

// Writes a shared poster into a fresh folder in the temporary folder as
// "brisel_poster.png" and gives its path (empty on failure). The folder of
// the previous share goes first (the receiving application has had it for a
// while by then), and the last one goes when the application ends, so
// posters do not pile up.
QString writeSharedPoster(const QByteArray& png);
// Removes it now (also run when the application object goes).
void removeSharedPosters();
}  // namespace share_platform

}  // namespace brisel
