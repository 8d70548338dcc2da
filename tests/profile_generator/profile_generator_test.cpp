// The profile generator of the tests and benchmarks: the same arguments give
// the same bytes, the YAML and JSON forms hold the same document, and the
// document is a consistent profile of the asked size.

#include "app/models/profile_config.h"
#include "app/models/rule.h"
#include "tests/confgen/yaml_to_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace brisel {
namespace {

// Runs the generator program as a child process and judges only its exit status and what it
// prints. Each test passes an argument string to generate(), which returns both in a Generated,
// and then compares raw bytes, parsed documents or the parsed profile. The status stays -1 until
// the process has been waited for, so a pipe that never opened does not look like success.
struct Generated {
    int status = -1;
    std::string out;
};

// popen hands the command to a shell, so the arguments may carry a redirection such as
// 2>/dev/null. Only standard output is collected.
Generated generate(const std::string& arguments) {
    const std::string command = std::string(BRISEL_MAKE_PROFILE) + " " + arguments;
    Generated run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    char buffer[1 << 16];
    std::size_t n = 0;
    // Reads to the end before pclose, so the child can write everything it has. The count n is
    // passed on because the last block is usually short.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.out.append(buffer, n);
    }
    // pclose gives a wait status, not the bare exit code, so the tests compare it with 0 only.
    run.status = pclose(pipe);
    return run;
}

TEST(ProfileGenerator, SameArgumentsGiveTheSameBytes) {
    const Generated first = generate("--proxies 40 --groups 5 --rules 300 --seed 7");
    const Generated second = generate("--proxies 40 --groups 5 --rules 300 --seed 7");
    const Generated otherSeed = generate("--proxies 40 --groups 5 --rules 300 --seed 8");
    ASSERT_EQ(first.status, 0);
    EXPECT_FALSE(first.out.empty());
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out, otherSeed.out);
}

TEST(ProfileGenerator, YamlAndJsonHoldTheSameDocument) {
    const Generated yaml = generate("--proxies 40 --groups 5 --rules 300");
    const Generated json = generate("--proxies 40 --groups 5 --rules 300 --json");
    ASSERT_EQ(yaml.status, 0);
    ASSERT_EQ(json.status, 0);
    EXPECT_EQ(test::parseYaml(yaml.out), Json::parse(json.out));
}

TEST(ProfileGenerator, WritesAConsistentProfileOfTheAskedSize) {
    struct Case {
        int proxies;
        int groups;
        int rules;
    };
    // The small cases hold the edges: nothing at all, a single rule, and rules without any group
    // to point to.
    for (const Case c : {Case{60, 6, 500}, Case{3, 1, 1}, Case{0, 0, 0}, Case{10, 0, 20}}) {
        SCOPED_TRACE(std::to_string(c.proxies) + "/" + std::to_string(c.groups) + "/" +
                     std::to_string(c.rules));
        const Generated run =
            generate("--proxies " + std::to_string(c.proxies) + " --groups " + std::to_string(c.groups) +
                     " --rules " + std::to_string(c.rules) + " --json");
        ASSERT_EQ(run.status, 0);
        const Json doc = Json::parse(run.out);
        const TandrelConfig config = TandrelConfig::fromJson(doc);
        ASSERT_EQ(config.proxies.size(), static_cast<std::size_t>(c.proxies));
        ASSERT_EQ(config.proxyGroups.size(), static_cast<std::size_t>(c.groups));
        ASSERT_EQ(config.rules.size(), static_cast<std::size_t>(c.rules));

        // The built-in targets are in the set from the start, so a proxy or group that took one of
        // their names would fail as a duplicate.
        std::set<std::string> names = {"DIRECT", "REJECT"};
        for (const auto& proxy : config.proxies) {
            EXPECT_TRUE(names.insert(proxy.name).second) << proxy.name;
        }
        for (const auto& group : config.proxyGroups) {
            EXPECT_TRUE(names.insert(group.name).second) << group.name;
        }
        // A second pass, after all names are known, because a group may list another group that
        // comes later.
        for (const auto& group : config.proxyGroups) {
            ASSERT_TRUE(group.proxies.has_value());
            EXPECT_FALSE(group.proxies->empty());
            std::set<std::string> members;
            for (const auto& member : *group.proxies) {
                EXPECT_TRUE(names.count(member)) << member;
                EXPECT_TRUE(members.insert(member).second) << "twice in " << group.name << ": " << member;
            }
        }
        for (const auto& text : doc["rules"]) {
            const Rule rule = Rule::parse(text.get<std::string>(), 1);
            ASSERT_TRUE(rule.ruleTarget.has_value()) << text;
            EXPECT_TRUE(names.count(*rule.ruleTarget)) << text;
            if (rule.ruleAction != RuleAction::MATCH) {
                EXPECT_EQ(rule.rawValue(), text.get<std::string>());
            }
        }
        // MATCH takes whatever reaches it, so rules after it would never apply. back() needs a
        // list that is not empty.
        if (c.rules > 0) {
            EXPECT_EQ(config.rules.back().ruleAction, RuleAction::MATCH);
        }
    }
}

TEST(ProfileGenerator, TheLargeProfileIsAboutSixAndAHalfMegabytesOfYaml) {
    const Generated run = generate("--proxies 10000 --groups 100 --rules 100000");
    ASSERT_EQ(run.status, 0);
    EXPECT_GT(run.out.size(), 6'000'000u);
    EXPECT_LT(run.out.size(), 7'000'000u);
}

TEST(ProfileGenerator, RefusesBadArguments) {
    // A missing value, a word for a number, a negative count and an unknown option.
    for (const char* bad : {"--proxies", "--proxies ten", "--rules -1", "--colour blue"}) {
        EXPECT_NE(generate(std::string(bad) + " 2>/dev/null").status, 0) << bad;
    }
}

}  // namespace
}  // namespace brisel
