// The command line's own parsers: options anywhere, grouped short flags, values in both forms,
// "--"; the profiles file read back as written.
#include "cli_args.h"
#include "help.h"
#include "profiles.h"

#include <gtest/gtest.h>

using namespace zym::cli;

namespace {

// Builds an argv with the program name first, as a process receives it. words is a copy taken by
// value, so the char pointers into it stay valid until ParseArgs returns.
std::optional<Args> Parse(std::vector<std::string> words, std::string& error)
{
    std::vector<char*> argv{const_cast<char*>("zym")};
    for (auto& w : words) {
        argv.push_back(w.data());
    }
    return ParseArgs(static_cast<int>(argv.size()), argv.data(), AllOptions(), error);
}

} // namespace

// Traces: -r stands for --recursive, and -rn for both --recursive and --dry-run. Options may come
// before the command or after operands. A repeated --exclude collects its values in order, from
// both the spaced and the = form. Flags map to empty lists. After -- every word is an operand, and
// a lone - is an operand.
TEST(CliArgs, ReadsOptionsAnywhere)
{
    const struct
    {
        std::vector<std::string> words;
        std::string command;
        std::vector<std::string> operands;
        std::map<std::string, std::vector<std::string>> options;
    } cases[] = {
        {{"cp", "-r", "a", "zym://b/"}, "cp", {"a", "zym://b/"}, {{"--recursive", {}}}},
        {{"sync", "a", "b", "--exclude", "*.tmp", "--exclude=x/*", "-rn"},
         "sync",
         {"a", "b"},
         {{"--exclude", {"*.tmp", "x/*"}}, {"--recursive", {}}, {"--dry-run", {}}}},
        {{"--json", "ls"}, "ls", {}, {{"--json", {}}}},
        {{"rm", "--", "-r", "--json"}, "rm", {"-r", "--json"}, {}},
        {{"presign", "--expires=60", "zym://b/k"}, "presign", {"zym://b/k"}, {{"--expires", {"60"}}}},
        {{"cp", "-", "x"}, "cp", {"-", "x"}, {}},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto args = Parse(c.words, error);
        ASSERT_TRUE(args) << error;
        EXPECT_EQ(args->command, c.command);
        EXPECT_EQ(args->operands, c.operands);
        EXPECT_EQ(args->options, c.options);
    }
}

TEST(CliArgs, RefusesWhatItDoesNotKnow)
{
    // Each bad command line must fail with exactly this error text.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"ls", "--nope"}, "unknown option --nope"},
        {{"ls", "-z"}, "unknown option -z"},
        {{"cp", "--exclude"}, "option --exclude needs a value"},
        {{"cp", "--json=1"}, "option --json takes no value"},
    };
    for (const auto& [words, expected] : cases) {
        std::string error;
        EXPECT_FALSE(Parse(words, error));
        EXPECT_EQ(error, expected);
    }
}

TEST(CliProfiles, ReadBackAsWritten)
{
    // The secret holds = signs and spaces, and the endpoint holds a colon; both must come back
    // unchanged, so writer and reader must agree on where a value starts.
    const std::map<std::string, Profile> profiles{
        {"default", {"id1", "secret = with = signs", "cn-east", ""}},
        {"local", {"id2", "s2", "l1", "zym.localhost:8123"}},
    };
    const auto back = ParseProfiles(FormatProfiles(profiles));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.at("default").secret, "secret = with = signs");
    EXPECT_EQ(back.at("default").location, "cn-east");
    EXPECT_EQ(back.at("local").endpoint, "zym.localhost:8123");
    EXPECT_EQ(back.at("local").accessKeyId, "id2");
    // Comments, blank lines and lines outside a section are ignored.
    const auto parsed = ParseProfiles("# c\nstray = 1\n\n[p]\n  access_key_id =  a  \nunknown = x\n");
    // The second parse keeps only the section [p], trims the spaces around a's value, and drops
    // the unknown key and the stray line before any section.
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed.at("p").accessKeyId, "a");
}
