// Rule text grammar: any text either fails to read with invalid_argument or
// gives a rule whose written text reads back as the same rule (flags count
// only for the actions that take them, as the written text keeps only those),
// and writing that rule again gives the same text.

#include "app/models/rule.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/shared_tools.h"

#include <stdexcept>

namespace {

bool sameRule(const brisel::Rule& a, const brisel::Rule& b) {
    return a.ruleAction == b.ruleAction && a.content == b.content && a.ruleTarget == b.ruleTarget &&
           a.ruleProvider == b.ruleProvider && a.subRule == b.subRule;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace brisel;
    // An empty text stands for the blank rule of a new editor, which has no
    // text form of its own.
    if (size == 0) {
        return 0;
    }
    Rule rule;
    try {
        rule = Rule::parse(fuzz::text(data, size), 1);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    const std::string written = rule.rawValue();
    Rule again;
    try {
        again = Rule::parse(written, 1);
    } catch (const std::invalid_argument&) {
        fuzz::fail("a written rule does not read back");
    }
    fuzz::check(sameRule(again, rule), "a rule changes through its text");
    fuzz::check(again.rawValue() == written, "a rule's text changes on a second round");
    return 0;
}
