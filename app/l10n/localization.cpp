#include "app/l10n/localization.h"

#include "app/common/service_slot.h"
#include "app/l10n/message_state.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLocale>
#include <QQmlEngine>
#include <QTranslator>

namespace brisel {
namespace {

// Answers qsTrId/qtTrId (which come without a context) from the current
// catalogue. Templates come back with "%1" in the argument's place, so QML
// can fill them with .arg(); a plural comes back with its count written in.
class CatalogTranslator : public QTranslator {
  public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int n) const override {
        if ((context != nullptr && *context != '\0') || sourceText == nullptr) {
            return {};
        }
        const QString key = QString::fromUtf8(sourceText);
        const l10n::Message* english = AppLocalizations::englishMessage(key);
        if (english == nullptr) {
            return {};
        }
        switch (english->kind) {
            case l10n::Message::Kind::Plain:
                return AppLocalizations::lookup(key);
            case l10n::Message::Kind::Template: {
                // Filled with a marker that cannot occur in a text, then turned
                // into Qt's placeholder.
                const QString marker = QStringLiteral("\u0001");
                QString text = l10n::message(QString(english->text).replace(QStringLiteral("{arg}"), marker),
                                             key, std::array<l10n::MessageArgument, 1>{marker})
                                   .value_or(QString());
                return text.replace(marker, QStringLiteral("%1"));
            }
            case l10n::Message::Kind::Plural:
                // Without a count there is nothing to choose a form for.
                return n < 0 ? QString() : l10n::pluralMessage(key, qint64(n), *english);
        }
        return {};
    }
};

}  // namespace

Localization& Localization::instance() {
    return ServiceSlot<Localization>::require("Localization::instance()");
}

Localization::Localization() : translator_(new CatalogTranslator) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        QCoreApplication::installTranslator(translator_.get());
    }
    apply();
}

// The translator takes itself out of the application when it is deleted.
Localization::~Localization() = default;

void Localization::setLanguage(const QString& language) {
    if (language == language_) {
        return;
    }
    language_ = language;
    apply();
}

Locale Localization::resolve(const Locale& wanted) {
    const QList<Locale> supported = AppLocalizations::supportedLocales();
    for (const Locale& locale : supported) {
        if (locale.toString() == wanted.toString()) {
            return locale;
        }
    }
    if (!AppLocalizationDelegate().isSupported(wanted)) {
        return supported.front();
    }
    for (const Locale& locale : supported) {
        if (locale.languageCode() == wanted.languageCode()) {
            return locale;
        }
    }
    return supported.front();
}

void Localization::apply() {
    const Locale wanted =
        language_.isEmpty() ? Locale::fromQLocale(QLocale::system()) : Locale::fromString(language_);
    const Locale resolved = resolve(wanted);
    if (revision_ > 0 && resolved == loaded_) {
        return;
    }
    delegate_.load(resolved);
    loaded_ = resolved;
    ++revision_;
    // Re-installing the translator posts a language change, on which
    // application engines refresh their translated bindings.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::removeTranslator(translator_.get());
        QCoreApplication::installTranslator(translator_.get());
    }
    emit changed();
}

bool Localization::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::LocaleChange &&
        language_.isEmpty()) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}

L10n::L10n(QQmlEngine* engine) : engine_(engine) {
    connect(&Localization::instance(), &Localization::changed, this, [this] {
        if (engine_) {
            engine_->retranslate();
        }
        emit languageChanged();
    });
}

QString L10n::language() const { return Localization::instance().language(); }

void L10n::setLanguage(const QString& language) { Localization::instance().setLanguage(language); }

QString L10n::localeName() const { return Localization::instance().localeName(); }

int L10n::revision() const { return Localization::instance().revision(); }

QString L10n::tr(const QString& key, const QJSValue& value) const {
    if (value.isUndefined()) {
        return AppLocalizations::lookup(key);
    }
    return AppLocalizations::format(key, value.isNumber() ? l10n::MessageArgument(value.toNumber())
                                                          : l10n::MessageArgument(value.toString()));
}

}  // namespace brisel
