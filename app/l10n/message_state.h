#pragma once

#include "app/l10n/message_lookup.h"

#include <QString>

#include <optional>
#include <span>

namespace brisel::l10n {

// The message state of the calling thread: the default locale and the
// installed lookup. It starts with no default locale and a placeholder lookup
// that answers every call with the call's own text; the first successful
// initializeMessages installs the registry of catalogues. Each thread has its
// own state (a worker starts with none); catalogues themselves are shared.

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

// Back to the initial state of the thread (no default locale, placeholder).
void resetMessageState();

// True once the registry holds `name` (tests and diagnostics).
bool isRegistered(const QString& name);
// How many catalogues have been registered (each counted once).
int registeredCatalogCount();

}  // namespace brisel::l10n
