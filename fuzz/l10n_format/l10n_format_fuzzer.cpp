// The localization formatter: a catalogue document of any content parses (or
// yields none), and every key it holds evaluates with a text, a whole and a
// fractional argument without failing; a template's argument appears in its
// result.

#include "app/l10n/message_lookup.h"
#include "fuzz/fuzz_support.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisel;
    using l10n::MessageArgument;
    if (size < 2) {
        return 0;
    }
    // First byte: the locale whose plural rules apply and the count.
    static const char* const kLocales[] = {"en", "ja", "ru", "zh_CN"};
    const QString locale = QString::fromLatin1(kLocales[data[0] & 3]);
    const qint64 count = static_cast<qint64>(data[0] >> 2) - 8;
    const QByteArray document(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QStringList problems;
    const auto lookup = l10n::MessageLookup::parse(locale, document, &problems);
    if (!lookup) {
        return 0;
    }
    const MessageArgument arguments[] = {QStringLiteral("«x»"), count, static_cast<double>(count) + 0.5,
                                         std::nan("")};
    for (const QString& key : lookup->keys()) {
        const l10n::Message* message = lookup->message(key);
        fuzz::check(message != nullptr, "a listed key has no message");
        for (const MessageArgument& argument : arguments) {
            const auto text = lookup->evaluate(key, std::span(&argument, 1));
            if (text && message->kind == l10n::Message::Kind::Template &&
                std::holds_alternative<QString>(argument)) {
                fuzz::check(text->contains(QStringLiteral("«x»")), "a template lost its argument");
            }
        }
        (void)lookup->evaluate(key, {});
    }
    return 0;
}
