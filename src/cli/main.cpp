// zym: the command line of ZYM Client, on the same core as the desktop program (no Qt).
#include "commands.h"
#include "help.h"

#include <cstdio>
#include <map>
#include <unistd.h>

using namespace zym::cli;

namespace {

using Handler = int (*)(const Args&, Output&);

// Keys must match the names in help.cpp's Commands table. main requires both lookups to succeed.
const std::map<std::string, Handler>& Handlers()
{
    static const std::map<std::string, Handler> handlers{
        {"login", &CmdLogin},   {"ls", &CmdLs},   {"mb", &CmdMb},     {"rb", &CmdRb},
        {"stat", &CmdStat},     {"cat", &CmdCat}, {"rm", &CmdRm},     {"presign", &CmdPresign},
        {"cp", &CmdCp},         {"mv", &CmdMv},   {"sync", &CmdSync}, {"resume", &CmdResume},
        {"status", &CmdStatus},
    };
    return handlers;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    // ParseArgs uses the full option table, so an option is accepted here even if the chosen
    // command does not take it. That check comes later.
    const auto args = ParseArgs(argc, argv, AllOptions(), error);
    if (!args) {
        std::fprintf(stderr, "zym: %s\n(zym --help lists the commands)\n", error.c_str());
        return kExitUsage;
    }
    // Checked before the command, so --version wins with or without one.
    if (args->Has("--version")) {
        std::printf("zym %s\n", ZYM_VERSION_TEXT);
        return kExitOk;
    }
    // Without a command, the program help is a usage error on stderr, unless --help was given,
    // which makes it a success on stdout.
    if (args->command.empty()) {
        std::fputs(ProgramHelp().c_str(), args->Has("--help") ? stdout : stderr);
        return args->Has("--help") ? kExitOk : kExitUsage;
    }
    if (args->command == "help") {
        // `zym help X` with an unknown X falls back to the program help and still exits 0.
        const CommandHelp* about = args->operands.empty() ? nullptr : FindCommand(args->operands[0]);
        std::fputs(about ? CommandHelpText(*about).c_str() : ProgramHelp().c_str(), stdout);
        return kExitOk;
    }
    const CommandHelp* command = FindCommand(args->command);
    const auto handler = Handlers().find(args->command);
    if (command == nullptr || handler == Handlers().end()) {
        std::fprintf(stderr, "zym: unknown command \"%s\"\n(zym --help lists the commands)\n",
                     args->command.c_str());
        return kExitUsage;
    }
    if (args->Has("--help")) {
        std::fputs(CommandHelpText(*command).c_str(), stdout);
        return kExitOk;
    }
    // Each given option must be common or in the command's own list. For example, `zym ls
    // --delete` ends here with exit 2.
    for (const auto& [name, values] : args->options) {
        bool allowed = CommonOption(name);
        for (const auto& o : command->options) {
            allowed = allowed || o == name;
        }
        if (!allowed) {
            return UsageError(args->command, "zym " + args->command + " takes no option " + name);
        }
    }
    // --json wins. Otherwise a terminal on stdout gets the redrawn progress block, and a pipe or
    // file gets plain lines without progress.
    const OutputMode mode = args->Has("--json")       ? OutputMode::Json
                            : ::isatty(STDOUT_FILENO) ? OutputMode::Terminal
                                                      : OutputMode::Plain;
    Output out(mode);
    return handler->second(*args, out);
}
