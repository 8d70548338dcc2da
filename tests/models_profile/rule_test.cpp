#include "app/models/rule.h"

#include "tests/support/build_paths.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <random>

namespace brisel {
namespace {

struct RuleCase {
    const char* text;
    RuleAction action;
    std::optional<std::string> content;
    std::optional<std::string> provider;
    std::optional<std::string> target;
    std::optional<std::string> subRule;
    bool src;
    bool noResolve;
    const char* written;
};

constexpr auto none = std::nullopt;

class RuleGrammar : public testing::TestWithParam<RuleCase> {};

TEST_P(RuleGrammar, ReadsAndWritesBack) {
    const RuleCase& c = GetParam();
    const Rule rule = Rule::parse(c.text, 7);
    EXPECT_EQ(rule.id, 7);
    EXPECT_EQ(rule.ruleAction, c.action);
    EXPECT_EQ(rule.content, c.content);
    EXPECT_EQ(rule.ruleProvider, c.provider);
    EXPECT_EQ(rule.ruleTarget, c.target);
    EXPECT_EQ(rule.subRule, c.subRule);
    EXPECT_EQ(rule.src, c.src);
    EXPECT_EQ(rule.noResolve, c.noResolve);
    EXPECT_EQ(rule.order, std::nullopt);
    EXPECT_EQ(rule.rawValue(), c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RuleGrammar,
    testing::Values(
        RuleCase{"DOMAIN-KEYWORD,google,REJECT", RuleAction::DOMAIN_KEYWORD, "google", none, "REJECT", none,
                 false, false, "DOMAIN-KEYWORD,google,REJECT"},
        RuleCase{"IP-CIDR,192.168.0.0/16,DIRECT,no-resolve", RuleAction::IP_CIDR, "192.168.0.0/16", none,
                 "DIRECT", none, false, true, "IP-CIDR,192.168.0.0/16,DIRECT,no-resolve"},
        // The action takes no flags: read, but not written.
        RuleCase{"DOMAIN-KEYWORD,ads,REJECT,no-resolve", RuleAction::DOMAIN_KEYWORD, "ads", none, "REJECT",
                 none, false, true, "DOMAIN-KEYWORD,ads,REJECT"},
        RuleCase{"SRC-IP-CIDR,192.168.0.0/16,DIRECT,src", RuleAction::SRC_IP_CIDR, "192.168.0.0/16", none,
                 "DIRECT", none, true, false, "SRC-IP-CIDR,192.168.0.0/16,DIRECT"},
        // Flags may stand anywhere; "src" is written before "no-resolve".
        RuleCase{"GEOIP,CN,no-resolve,DIRECT,src", RuleAction::GEOIP, "CN", none, "DIRECT", none, true, true,
                 "GEOIP,CN,DIRECT,src,no-resolve"},
        RuleCase{"MATCH,DIRECT", RuleAction::MATCH, "DIRECT", none, "DIRECT", none, false, false,
                 "MATCH,DIRECT,DIRECT"},
        RuleCase{"RULE-SET,ads,REJECT", RuleAction::RULE_SET, none, "ads", "REJECT", none, false, false,
                 "RULE-SET,ads,REJECT"},
        RuleCase{"RULE-SET,cn,DIRECT,no-resolve", RuleAction::RULE_SET, none, "cn", "DIRECT", none, false,
                 true, "RULE-SET,cn,DIRECT,no-resolve"},
        // Commas inside parentheses do not split: the condition stays whole.
        RuleCase{"SUB-RULE,(OR,((NETWORK,TCP),(NETWORK,UDP))),sub1", RuleAction::SUB_RULE,
                 "(OR,((NETWORK,TCP),(NETWORK,UDP)))", none, none, "sub1", false, false,
                 "SUB-RULE,(OR,((NETWORK,TCP),(NETWORK,UDP))),sub1"},
        RuleCase{"AND,((DOMAIN,a.example.com),(NETWORK,UDP)),REJECT", RuleAction::AND,
                 "((DOMAIN,a.example.com),(NETWORK,UDP))", none, "REJECT", none, false, false,
                 "AND,((DOMAIN,a.example.com),(NETWORK,UDP)),REJECT"},
        RuleCase{"NOT,((PROCESS-NAME,src.exe)),DIRECT", RuleAction::NOT, "((PROCESS-NAME,src.exe))", none,
                 "DIRECT", none, false, false, "NOT,((PROCESS-NAME,src.exe)),DIRECT"},
        // Only parts that are exactly a flag word are flags.
        RuleCase{"DOMAIN-SUFFIX,srcdn.example.com,Proxy", RuleAction::DOMAIN_SUFFIX, "srcdn.example.com",
                 none, "Proxy", none, false, false, "DOMAIN-SUFFIX,srcdn.example.com,Proxy"},
        RuleCase{"DOMAIN-KEYWORD,no-resolver-site,Proxy", RuleAction::DOMAIN_KEYWORD, "no-resolver-site",
                 none, "Proxy", none, false, false, "DOMAIN-KEYWORD,no-resolver-site,Proxy"},
        RuleCase{"PROCESS-NAME,src-sync.exe,DIRECT", RuleAction::PROCESS_NAME, "src-sync.exe", none, "DIRECT",
                 none, false, false, "PROCESS-NAME,src-sync.exe,DIRECT"},
        // No exact action match (case counts): DOMAIN with the same content.
        RuleCase{"domain-keyword,google,REJECT", RuleAction::DOMAIN, "google", none, "REJECT", none, false,
                 false, "DOMAIN,google,REJECT"},
        // Blanks around the parts are ignored.
        RuleCase{"DOMAIN-SUFFIX , example.com , DIRECT", RuleAction::DOMAIN_SUFFIX, "example.com", none,
                 "DIRECT", none, false, false, "DOMAIN-SUFFIX,example.com,DIRECT"},
        // A flag with blanks around it is not a flag, and not the target either.
        RuleCase{"IP-CIDR,10.0.0.0/8,DIRECT, no-resolve", RuleAction::IP_CIDR, "10.0.0.0/8", none, "DIRECT",
                 none, false, false, "IP-CIDR,10.0.0.0/8,DIRECT"},
        // Parts between the second and the last are dropped; empty parts too.
        RuleCase{"DOMAIN,a.com,,extra,DIRECT", RuleAction::DOMAIN, "a.com", none, "DIRECT", none, false,
                 false, "DOMAIN,a.com,DIRECT"},
        RuleCase{"", RuleAction::DOMAIN, none, none, "DIRECT", none, false, false, "DOMAIN,,DIRECT"}));

TEST(RuleParse, RejectsTextWithFewerThanTwoParts) {
    for (const char* text : {"MATCH", "MATCH,src", "no-resolve", ",,"}) {
        EXPECT_THROW(Rule::parse(text), std::invalid_argument) << text;
    }
}

// Parentheses that do not balance carry no structure: the text splits at
// every comma, and what is written reads back as the same rule.
TEST(RuleParse, UnbalancedParenthesesSplitAtEveryComma) {
    struct Case {
        const char* text;
        const char* content;
        const char* target;
        const char* written;
    };
    const Case cases[] = {
        {"DOMAIN-REGEX,a(b,DIRECT", "a(b", "DIRECT", "DOMAIN-REGEX,a(b,DIRECT"},
        {"DOMAIN-REGEX,a)b,DIRECT", "a)b", "DIRECT", "DOMAIN-REGEX,a)b,DIRECT"},
        {"DOMAIN-REGEX,^(a|b$,Proxy,", "^(a|b$", "Proxy", "DOMAIN-REGEX,^(a|b$,Proxy"},
        {"AND,((DOMAIN,a.com),(NETWORK,UDP),REJECT", "((DOMAIN", "REJECT", "AND,((DOMAIN,REJECT"},
        {"DOMAIN,)(,DIRECT", ")(", "DIRECT", "DOMAIN,)(,DIRECT"},
        // Balanced on their own, such parts stay whole.
        {"DOMAIN-REGEX,(a|b),DIRECT", "(a|b)", "DIRECT", "DOMAIN-REGEX,(a|b),DIRECT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Rule rule = Rule::parse(c.text, 1);
        EXPECT_EQ(rule.content, c.content);
        EXPECT_EQ(rule.ruleTarget, c.target);
        EXPECT_EQ(rule.rawValue(), c.written);
        EXPECT_EQ(Rule::parse(rule.rawValue(), 1), rule);
    }
    // Parts that would pair up once the parts between them are dropped have
    // no text form that reads back; such a text is refused.
    EXPECT_THROW(Rule::parse("DOMAIN,(a,(,b)"), std::invalid_argument);
}

// Blanks are trimmed as Unicode white space, the byte order mark included;
// other characters (a zero-width space, a broken byte) stay.
TEST(RuleParse, TrimsUnicodeWhiteSpace) {
    const std::string nbsp = "\u00a0", ideographic = "\u3000", bom = "\ufeff", lineSep = "\u2028",
                      nel = "\u0085", thin = "\u2009";
    const Rule rule = Rule::parse(nbsp + "DOMAIN-SUFFIX" + ideographic + "," + thin + "example.com" + bom +
                                      "," + lineSep + "\tDIRECT" + nel + "\r\n",
                                  1);
    EXPECT_EQ(rule.ruleAction, RuleAction::DOMAIN_SUFFIX);
    EXPECT_EQ(rule.content, "example.com");
    EXPECT_EQ(rule.ruleTarget, "DIRECT");
    // A part of white space only counts as empty.
    EXPECT_EQ(Rule::parse("DOMAIN," + ideographic + ",a.com,DIRECT", 1).content, "a.com");
    const std::string zeroWidth = "\u200b";
    EXPECT_EQ(Rule::parse("DOMAIN," + zeroWidth + "a.com,DIRECT", 1).content, zeroWidth + "a.com");
    EXPECT_EQ(Rule::parse("DOMAIN,a.com\xc2,DIRECT", 1).content, "a.com\xc2");
    EXPECT_EQ(Rule::parse("DOMAIN,\x85"
                          "a.com,DIRECT",
                          1)
                  .content,
              "\x85"
              "a.com");
}

// Whatever a text reads as, its written form reads back as the same rule
// (the flags of actions that take none are not written, so they come back
// cleared), and writing that again gives the same text.
TEST(RuleParse, RandomTextsRoundTrip) {
    const std::vector<std::string> fragments = {
        ",",   ",",          "(",          ")",       " ",   "\t",    "\u00a0",   "\u3000",   "\ufeff",
        "src", "no-resolve", "DOMAIN",     "IP-CIDR", "AND", "MATCH", "RULE-SET", "SUB-RULE", "GEOIP",
        "a",   "b.com",      "1.2.0.0/16", "DIRECT",  "é",   "😀",     "\xc2",     "|",        "^"};
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    std::uniform_int_distribution<int> length(0, 12);
    int read = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            text += fragments[pick(random)];
        }
        if (text.empty()) {
            continue;  // the editors' starting point, which has no content
        }
        SCOPED_TRACE(testing::PrintToString(text));
        Rule rule;
        try {
            rule = Rule::parse(text, 5);
        } catch (const std::invalid_argument&) {
            continue;
        }
        ++read;
        const std::string written = rule.rawValue();
        const Rule back = Rule::parse(written, 5);
        Rule expected = rule;
        if (!ruleActionHasParams(rule.ruleAction)) {
            expected.src = false;
            expected.noResolve = false;
        }
        ASSERT_EQ(back, expected) << written;
        ASSERT_EQ(back.rawValue(), written);
    }
    EXPECT_GT(read, 2000);
}

// A text of many parts, with and without parentheses: the positional parts
// are the first, the second and the last; the flags count wherever they
// stand.
TEST(RuleParse, ManyParts) {
    const std::string parts = "a,b,c,d,e,f,g,h,i,j,k,l";
    const Rule plain = Rule::parse("DOMAIN," + parts + ",no-resolve,TARGET", 3);
    EXPECT_EQ(plain.content, "a");
    EXPECT_EQ(plain.ruleTarget, "TARGET");
    EXPECT_TRUE(plain.noResolve);
    const Rule bracketed = Rule::parse("AND,((DOMAIN,a),(DOMAIN,b))," + parts + ",src,Proxy", 3);
    EXPECT_EQ(bracketed.ruleAction, RuleAction::AND);
    EXPECT_EQ(bracketed.content, "((DOMAIN,a),(DOMAIN,b))");
    EXPECT_EQ(bracketed.ruleTarget, "Proxy");
    EXPECT_TRUE(bracketed.src);
    EXPECT_THROW(Rule::parse(",,,,,,,,,,,,src,no-resolve,,, ,", 3), std::invalid_argument);
}

// Reading over a rule that is already there writes every field.
TEST(RuleParse, IntoARuleWritesEveryField) {
    Rule rule = Rule::parse("SUB-RULE,(NETWORK,TCP),sub1", 1).copyWith({.order = "a0"});
    rule.ruleProvider = "left over";
    rule.src = true;
    rule.noResolve = true;
    Rule::parseInto(rule, "DOMAIN,a.com,DIRECT", 9);
    EXPECT_EQ(rule, Rule::parse("DOMAIN,a.com,DIRECT", 9));
    Rule::parseInto(rule, "", 4);
    EXPECT_EQ(rule, Rule::init().copyWith({.id = 4}));
}

TEST(RuleParse, WithoutAnIdEachRuleGetsAFreshOne) {
    const Rule a = Rule::parse("DOMAIN,a.com,DIRECT");
    const Rule b = Rule::parse("DOMAIN,a.com,DIRECT");
    EXPECT_NE(a.id, b.id);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, b.copyWith({.id = a.id}));
}

TEST(RuleParse, EveryRuleOfTheAwkwardProfileWritesBackUnchanged) {
    const YAML::Node profile =
        YAML::LoadFile(brisel::test::sourceFile("/tests/fixtures/profiles/awkward.yaml"));
    int count = 0;
    for (const auto& node : profile["rules"]) {
        const std::string text = node.as<std::string>();
        const Rule rule = Rule::parse(text, 1);
        // SRC-IP-CIDR takes no flags, so its "src" is the one part not written.
        const std::string expected =
            text == "SRC-IP-CIDR,192.168.0.0/16,DIRECT,src" ? "SRC-IP-CIDR,192.168.0.0/16,DIRECT" : text;
        const std::string written = text == "MATCH,Proxy" ? "MATCH,Proxy,Proxy" : expected;
        EXPECT_EQ(rule.rawValue(), written) << text;
        ++count;
    }
    EXPECT_EQ(count, 12);
}

TEST(RuleInit, IsANewDomainRuleToDirect) {
    const Rule rule = Rule::init();
    EXPECT_EQ(rule.id, -1);
    EXPECT_EQ(rule.ruleAction, RuleAction::DOMAIN);
    EXPECT_EQ(rule.ruleTarget, "DIRECT");
    EXPECT_FALSE(rule.src);
    EXPECT_FALSE(rule.noResolve);
    EXPECT_EQ(rule.content, std::nullopt);
    EXPECT_EQ(rule.order, std::nullopt);
}

TEST(RuleAutoOrder, GivesAKeyOnlyToARuleWithout) {
    const Rule base = Rule::parse("DOMAIN,a.com,DIRECT", 1);
    EXPECT_EQ(base.autoOrder(std::nullopt).order, "a0");
    const Rule emptyKey = base.copyWith({.order = std::string()});
    const Rule ordered = emptyKey.autoOrder("a1");
    ASSERT_TRUE(ordered.order.has_value());
    EXPECT_LT(*ordered.order, std::string("a1"));
    EXPECT_FALSE(ordered.order->empty());
    const Rule keyed = base.copyWith({.order = std::string("a5")});
    EXPECT_EQ(keyed.autoOrder("a1"), keyed);
}

TEST(RuleJson, WritesNineKeysInOrderWithTheActionName) {
    const Rule rule = Rule::parse("DOMAIN-SUFFIX,example.com,DIRECT", 42);
    EXPECT_EQ(rule.toJson().dump(),
              R"({"id":42,"ruleAction":"DOMAIN_SUFFIX","content":"example.com","ruleTarget":"DIRECT",)"
              R"("ruleProvider":null,"subRule":null,"noResolve":false,"src":false,"order":null})");
}

TEST(RuleCopyWith, TellsKeepFromClear) {
    const Rule rule = Rule::parse("DOMAIN,a.com,DIRECT", 1);
    EXPECT_EQ(rule.copyWith().content, "a.com");
    EXPECT_EQ(rule.copyWith({.content = std::optional<std::string>()}).content, std::nullopt);
    EXPECT_EQ(std::hash<Rule>{}(rule), std::hash<Rule>{}(rule.copyWith()));
}

}  // namespace
}  // namespace brisel
