/*
 * Turns argv into an Args by matching each word that starts with '-' against the option rules, by
 * long name or by short letter, and appending any value under the option's long name. The words
 * that are not options are collected in order; the first becomes the command and the rest the
 * operands. Value, Values and Has then read that map, so an option given without a value still
 * counts as present.
 */
#include "cli_args.h"

namespace zym::cli {

std::string Args::Value(const std::string& name, const std::string& def) const
{
    const auto it = options.find(name);
    // A flag that carries no values returns def just like an absent option; otherwise the last
    // value wins, so "--exclude a --exclude b" gives "b".
    return it == options.end() || it->second.empty() ? def : it->second.back();
}

const std::vector<std::string>& Args::Values(const std::string& name) const
{
    // The static empty vector lets the method return a reference that stays valid when the option
    // was never given.
    static const std::vector<std::string> none;
    const auto it = options.find(name);
    return it == options.end() ? none : it->second;
}

namespace {

// Rule names keep their leading "--", so name must be the full word up to any '='; the first
// matching rule wins.
const OptionRule* FindLong(const std::vector<OptionRule>& rules, const std::string& name)
{
    for (const auto& rule : rules) {
        if (name == rule.name) {
            return &rule;
        }
    }
    return nullptr;
}

const OptionRule* FindShort(const std::vector<OptionRule>& rules, char c)
{
    for (const auto& rule : rules) {
        // A rule whose shortName is 0 never matches here, since a character taken from an argv
        // word is never NUL.
        if (rule.shortName == c) {
            return &rule;
        }
    }
    return nullptr;
}

} // namespace

std::optional<Args> ParseArgs(int argc, char** argv, const std::vector<OptionRule>& rules, std::string& error)
{
    Args args;
    bool optionsEnded = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        // A lone "-", any word not starting with '-', and every word after "--" is kept as a
        // command word or an operand.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            words.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word.starts_with("--")) {
            const auto equals = word.find('=');
            // For "--exclude=*.tmp" this is "--exclude" and the value is "*.tmp"; without '=',
            // npos makes substr take the whole word.
            const std::string name = word.substr(0, equals);
            const OptionRule* rule = FindLong(rules, name);
            if (rule == nullptr) {
                error = "unknown option " + name;
                return std::nullopt;
            }
            if (!rule->takesValue) {
                if (equals != std::string::npos) {
                    error = "option " + name + " takes no value";
                    return std::nullopt;
                }
                // Using operator[] creates an empty value list, which is what makes Has true for
                // the flag.
                args.options[name];
                continue;
            }
            if (equals != std::string::npos) {
                args.options[name].push_back(word.substr(equals + 1));
            } else if (i + 1 < argc) {
                // The next word is taken as the value even if it starts with '-'.
                args.options[name].push_back(argv[++i]);
            } else {
                error = "option " + name + " needs a value";
                return std::nullopt;
            }
            continue;
        }
        // Grouped short flags; a short option with a value takes the rest of the word or the next one.
        for (std::size_t k = 1; k < word.size(); ++k) {
            const OptionRule* rule = FindShort(rules, word[k]);
            if (rule == nullptr) {
                error = std::string("unknown option -") + word[k];
                return std::nullopt;
            }
            if (!rule->takesValue) {
                args.options[rule->name];
                continue;
            }
            // With 'r' as a flag and 'e' taking a value, "-re*.tmp" sets r and gives e the value
            // "*.tmp"; the break below stops reading that word's letters.
            if (k + 1 < word.size()) {
                args.options[rule->name].push_back(word.substr(k + 1));
            } else if (i + 1 < argc) {
                args.options[rule->name].push_back(argv[++i]);
            } else {
                error = std::string("option -") + word[k] + " needs a value";
                return std::nullopt;
            }
            break;
        }
    }
    // With no words at all, the command stays empty and there are no operands.
    if (!words.empty()) {
        args.command = words.front();
        args.operands.assign(words.begin() + 1, words.end());
    }
    return args;
}

} // namespace zym::cli
