#pragma once

#include "app/l10n/message_lookup.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <utility>

namespace brisel {
class AppLocalizations;
}

namespace brisel::l10n {

// The message state of one thread: the default locale, the installed lookup
// and the language last loaded. It starts with no default locale and a
// placeholder lookup that answers every call with the call's own text; the
// first successful initializeMessages installs the registry of catalogues.
// Catalogues themselves are shared by all states.
//
// A state is owned by whoever binds it to a thread (ScopedMessageState):
// Localization binds its own to the UI thread for its lifetime. The calls
// below work on the calling thread's bound state; on a thread with none (a
// worker) they answer as a fresh state does, in English, and changing the
// state there stops the program.
class MessageState {
  public:
    MessageState() = default;
    MessageState(const MessageState&) = delete;
    MessageState& operator=(const MessageState&) = delete;

  private:
    friend struct MessageStateAccess;

    std::optional<QString> defaultLocale_;
    bool registryInstalled_ = false;
    QHash<QString, const MessageLookup*> registry_;
    // The last locale name asked, with the catalogue (or none) found for it.
    std::optional<std::pair<QString, const MessageLookup*>> cache_;
    std::shared_ptr<AppLocalizations> current_;
};

// Binds `state` to the calling thread while it lives; the state bound before
// is back once it goes. Made and destroyed on the same thread.
class ScopedMessageState {
  public:
    explicit ScopedMessageState(MessageState& state);
    ~ScopedMessageState();
    ScopedMessageState(const ScopedMessageState&) = delete;
    ScopedMessageState& operator=(const ScopedMessageState&) = delete;

  private:
    MessageState* previous_;
};

// The default locale; set to "en_US" when it is read while none is set.
QString defaultLocale();
void setDefaultLocale(const QString& name);

// Registers the catalogue that serves `name`: true when one does (now or
// before), false when none does, in which case nothing changes.
bool initializeMessages(const QString& name);

// One message call: the text that the call brings (none for a plural), the
// key (empty: the text is the key) and the arguments. Yields the evaluated
// message of the current catalogue, or else the call's own text. A message
// that cannot take the given arguments counts as missing.
std::optional<QString> message(const std::optional<QString>& text, const QString& key,
                               std::span<const MessageArgument> arguments = {});

// A message call that always has a text: the run-time lookup of a key.
QString lookup(const QString& key);

// A plural call for `count`: the current catalogue's text, or else one of
// `ownForms` (a count equal to 1 takes the one form, other counts the form of
// the default locale's plural category, or the other form).
QString pluralMessage(const QString& key, const MessageArgument& count, const Message& ownForms);

// Back to the initial state of the thread (no default locale, placeholder);
// the language last loaded stays.
void resetMessageState();

// The AppLocalizations last loaded on this thread; none before the first load.
std::shared_ptr<AppLocalizations> currentLocalizations();
void setCurrentLocalizations(std::shared_ptr<AppLocalizations> localizations);

}  // namespace brisel::l10n
