#pragma once
// The commands' synopses, help texts and the options each one takes.
#include "cli_args.h"

#include <string>
#include <vector>

namespace zym::cli {

struct CommandHelp
{
    const char* name;
    const char* synopsis;
    const char* text;
    std::vector<std::string> options; // long names the command takes besides the common ones
};

const std::vector<CommandHelp>& Commands();
const CommandHelp* FindCommand(const std::string& name);
// Every option of any command (the parser's table).
const std::vector<OptionRule>& AllOptions();
// Options every command takes (keys, endpoint, output form, help).
bool CommonOption(const std::string& name);
std::string ProgramHelp();
std::string CommandHelpText(const CommandHelp& command);

} // namespace zym::cli
