#pragma once

// The script overwrite of one profile: the stored scripts as radio cards, and
// the choice stored on the profile at once; pressing the chosen script clears
// the choice.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace brisel {

class Scripts;

class ScriptOverwrite : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The edited profile's id, as text (64-bit ids do not fit a JS number);
    // empty: the current profile, else the first one.
    Q_PROPERTY(QString profileId READ profileIdText WRITE setProfileId NOTIFY profileChanged)
    // [{id (text), label, checked}] in the stored order.
    Q_PROPERTY(QVariantList scripts READ scripts NOTIFY scriptsChanged)
  public:
    explicit ScriptOverwrite(QObject* parent = nullptr);

    QString profileIdText() const { return profileId_ ? QString::number(*profileId_) : QString(); }
    void setProfileId(const QString& id);
    QVariantList scripts() const;
    // The profile's script id; none without one or without the profile.
    std::optional<std::int64_t> chosen() const;

    Q_INVOKABLE void choose(const QString& scriptId);

  signals:
    void profileChanged();
    void scriptsChanged();

  private:
    std::optional<std::int64_t> effectiveId() const;

    std::shared_ptr<Scripts> scripts_;
    std::optional<std::int64_t> profileId_;
};

}  // namespace brisel
