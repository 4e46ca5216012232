#pragma once
// The command line of one zym run: the command, its operands and its options. Options may come
// anywhere after the program name; "--" ends them. Each option is known with whether it takes a
// value ("--exclude PATTERN" or "--exclude=PATTERN"); short flags may be grouped ("-rn").
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zym::cli {

struct OptionRule
{
    const char* name; // "--recursive"
    char shortName;   // 'r', or 0
    bool takesValue;
};

struct Args
{
    std::string command;
    std::vector<std::string> operands;
    std::map<std::string, std::vector<std::string>> options; // by long name, every value given

    bool Has(const std::string& name) const { return options.count(name) > 0; }
    // The last value given, or def.
    std::string Value(const std::string& name, const std::string& def = "") const;
    const std::vector<std::string>& Values(const std::string& name) const;
};

// Parses argv[1..]; the error text is set (and nullopt returned) for an unknown option or a
// missing value.
std::optional<Args> ParseArgs(int argc, char** argv, const std::vector<OptionRule>& rules,
                              std::string& error);

} // namespace zym::cli
