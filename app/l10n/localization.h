#pragma once

#include "app/l10n/app_localizations.h"
#include "app/l10n/message_state.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QTranslator;

namespace brisel {

// The interface language of the views: the saved choice ("en", "ja", "ru",
// "zh_CN", or empty to follow the system) resolved against the interface
// languages and loaded through AppLocalizationDelegate. One per process, on
// the UI thread, owned by AppServices. It holds the UI thread's message state
// (see message_state.h). While it lives, qsTrId(key) in QML and qtTrId(key) in
// C++ answer from the current catalogue, and every language change makes
// bound texts re-evaluate.
class Localization : public QObject {
    Q_OBJECT

  public:
    // Made after the application object (it installs a translator there)
    // and installed by the owner of the process-wide services.
    Localization();
    // The installed instance (see app/common/service_slot.h).
    static Localization& instance();
    ~Localization() override;

    QString language() const { return language_; }
    // Chooses the language; loads it when the resolved locale changes.
    void setLanguage(const QString& language);

    // The locale the views were last loaded with ("en", "zh_CN", ...).
    QString localeName() const { return loaded_.toString(); }
    // Grows by one with every load that changed the language.
    int revision() const { return revision_; }

    // The entry of the interface languages that serves `wanted`: the same
    // locale, else the first of the same language, else the first entry.
    static Locale resolve(const Locale& wanted);

  signals:
    void changed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void apply();

    l10n::MessageState messages_;
    l10n::ScopedMessageState boundMessages_{messages_};
    AppLocalizationDelegate delegate_;
    QString language_;
    Locale loaded_{QString()};
    int revision_ = 0;
    std::unique_ptr<QTranslator> translator_;
};

// The QML face of Localization, registered as the singleton `L10n` of the
// module "Brisel.L10n" 1.0. Bindings that read `revision`, `language` or
// `localeName`, and bindings that use qsTrId, follow language changes.
class L10n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY languageChanged)
    Q_PROPERTY(int revision READ revision NOTIFY languageChanged)

  public:
    explicit L10n(QQmlEngine* engine);
    static L10n* create(QQmlEngine* engine, QJSEngine*) { return new L10n(engine); }

    QString language() const;
    void setLanguage(const QString& language);
    QString localeName() const;
    int revision() const;

    // The text of `key` in the current language. Without a value: a fixed text
    // (or the key itself when no catalogue holds it). With a value: the
    // template filled with it, or for a plural key the form for that count.
    Q_INVOKABLE QString tr(const QString& key, const QJSValue& value = QJSValue()) const;

  signals:
    void languageChanged();

  private:
    QPointer<QQmlEngine> engine_;
};

}  // namespace brisel
