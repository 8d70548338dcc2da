#pragma once

#include "app/l10n/plural_rules.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace brisel::l10n {

// The one argument of a message function: a text, or a count.
using MessageArgument = std::variant<QString, qint64, double>;

// The text form of an argument, as it is written into a message.
QString argumentText(const MessageArgument& argument);

// One catalogue entry.
struct Message {
    enum class Kind { Plain, Template, Plural };

    Kind kind = Kind::Plain;
    // The plain text, or the template text with "{arg}" in the argument's place.
    QString text;
    // Plural forms by category, each with "{count}" in the count's place.
    std::map<PluralCategory, QString> forms;
};

// The messages of one interface language: key to message, keys in the order
// the catalogue lists them. Immutable once built.
class MessageLookup {
  public:
    // Parses a catalogue document: one JSON object whose members are plain
    // texts (strings), {"template": "... {arg} ..."} or
    // {"plural": {"one": "...", "other": "{count} ..."}}. A member of another
    // shape is left out and reported in `problems`; a document that is not an
    // object yields none.
    static std::optional<MessageLookup> parse(const QString& localeName, const QByteArray& document,
                                              QStringList* problems = nullptr);

    const QString& localeName() const { return localeName_; }
    const QStringList& keys() const { return keys_; }
    const Message* message(const QString& key) const;

    // Evaluates the key's message with exactly the arguments its kind takes:
    // none for a plain text, one for a template, one number for a plural.
    // None when the key is missing or the arguments do not fit the message.
    std::optional<QString> evaluate(const QString& key, std::span<const MessageArgument> arguments) const;

  private:
    QString localeName_;
    QStringList keys_;
    QHash<QString, Message> messages_;
};

// Fills a plural message's form for `count`: a count equal to 1 takes the one
// form where there is one, any other count the form of the CLDR category of
// `ruleLocale`, falling back to the other form. None without a usable form.
std::optional<QString> choosePluralForm(const Message& message, const QString& ruleLocale, double count);

// The catalogue names the module carries, in order: en, ja, ru, zh_CN.
QStringList catalogNames();

// The catalogue of exactly this name, built from the module's resources on
// first use and kept for the life of the process; none for any other name or
// when the catalogue is not part of the module. Safe from any thread.
const MessageLookup* findExactCatalog(const QString& name);

}  // namespace brisel::l10n
