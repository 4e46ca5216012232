/*
 * Holds the command-line tables that main.cpp and the option parser share: the parser's full
 * option table, the set of options every command accepts, and each command's name, synopsis, help
 * text and own options. main.cpp checks each given option against CommonOption plus the command's
 * options list, so a new option must be added in three places: AllOptions, the command's entry in
 * Commands, and CommonOption if every command should take it. ProgramHelp and CommandHelpText
 * build the help texts from the same table, so the listing order follows the order of Commands.
 */
#include "help.h"

namespace zym::cli {

// Each entry gives the long name, a short letter (0 when there is none), and a flag. The flag is
// set exactly on the options that the help texts show followed by a value, such as --endpoint
// DOMAIN or --expires SECONDS. The table is built once on first call and shared for the life of
// the process.
const std::vector<OptionRule>& AllOptions()
{
    static const std::vector<OptionRule> options{
        {"--help", 'h', false},      {"--json", 0, false},         {"--endpoint", 0, true},
        {"--profile", 0, true},      {"--location", 0, true},      {"--key-file", 0, true},
        {"--recursive", 'r', false}, {"--delete", 0, false},       {"--dry-run", 'n', false},
        {"--exclude", 0, true},      {"--expires", 0, true},       {"--transfers", 0, true},
        {"--connections", 0, true},  {"--part-size", 0, true},     {"--force", 0, false},
        {"--clear", 0, false},       {"--access-key-id", 0, true}, {"--version", 0, false},
        {"--no-check", 0, false},
    };
    return options;
}

// Must cover every option in kCommonOptions, since main rejects any option that is neither listed
// here nor in the command's own list. --version is accepted here although the help text does not
// list it.
bool CommonOption(const std::string& name)
{
    return name == "--help" || name == "--json" || name == "--endpoint" || name == "--profile" ||
           name == "--location" || name == "--key-file" || name == "--version";
}

namespace {

// Appended by CommandHelpText only to commands whose options include --transfers.
const char* kTransferOptions =
    "  --transfers N      files at once (default: the desktop program's setting, 5)\n"
    "  --connections N    connections per file (default 5)\n"
    "  --part-size BYTES  part size of multipart uploads and copies\n";

} // namespace

// Order here sets the order of ProgramHelp's command list. Each options vector is what main
// accepts for that command besides the common ones. Each name must also have an entry in
// main.cpp's handler map, or main reports the command as unknown.
const std::vector<CommandHelp>& Commands()
{
    static const std::vector<CommandHelp> commands{
        {"login",
         "zym login [--profile NAME] [--location L] [--endpoint DOMAIN] [--access-key-id ID] [--no-check]",
         "Saves an access key pair as a named profile (default \"default\") in a file only you can read\n"
         "(~/.config/ZymClient/zym/profiles, mode 0600). The key id is asked for unless given; the secret\n"
         "is read from the terminal without echo, or from the first line of standard input when that is\n"
         "not a terminal. It is never taken from the command line.\n"
         "The key pair is checked first with a signed listing of the location's buckets: keys the service\n"
         "refuses, or a service that cannot be reached, save nothing (exit 1). --no-check saves without\n"
         "asking the service (offline).\n",
         {"--access-key-id", "--no-check"}},
        {"ls",
         "zym ls [zym://BUCKET[/PREFIX]] [-r]",
         "Without an address: the buckets, with their locations and creation dates.\n"
         "With one: the objects and folders below the prefix (date, size, key); -r lists every object\n"
         "below it instead of stopping at \"/\".\n",
         {"--recursive"}},
        {"mb", "zym mb zym://BUCKET", "Creates the bucket in the location.\n", {}},
        {"rb",
         "zym rb zym://BUCKET [--force]",
         "Removes the empty bucket; --force removes every object in it first.\n",
         {"--force"}},
        {"stat", "zym stat zym://BUCKET/KEY", "The object's size, date, ETag and every header.\n", {}},
        {"cat", "zym cat zym://BUCKET/KEY", "Writes the object's bytes to standard output.\n", {}},
        {"rm",
         "zym rm zym://BUCKET/KEY... | zym rm -r zym://BUCKET/PREFIX",
         "Deletes objects; -r deletes every object below the prefix, 1,000 per request.\n",
         {"--recursive"}},
        {"presign",
         "zym presign zym://BUCKET/KEY [--expires SECONDS]",
         "Prints an address that reads the object without keys until it expires (default 3600 s).\n",
         {"--expires"}},
        {"cp",
         "zym cp SRC DST [-r] [--exclude PATTERN]...",
         "Copies a file to an object, an object to a file, or an object to another (a copy on the\n"
         "service, in parts for large objects). With -r, a folder to a prefix, a prefix to a folder or a\n"
         "prefix to another: the folder's contents land below the prefix and the other way round.\n"
         "Transfers run on several connections, uploads in parts, downloads checked against the ETag.\n"
         "A target that already holds the same bytes is skipped, so an interrupted cp (Ctrl+C, a kill,\n"
         "a reboot) run again sends or fetches only what is missing; `zym resume` does the same.\n",
         {"--recursive", "--exclude", "--transfers", "--connections", "--part-size"}},
        {"mv",
         "zym mv SRC DST [-r] [--exclude PATTERN]...",
         "As cp, then removes each source whose copy is complete.\n",
         {"--recursive", "--exclude", "--transfers", "--connections", "--part-size"}},
        {"sync",
         "zym sync SRC DST [--delete] [--dry-run] [--exclude PATTERN]...",
         "Makes DST like SRC, one a local folder and the other zym://BUCKET/PREFIX: copies what is new\n"
         "or changed, and with --delete removes what is gone from SRC. Changed means: the sizes differ,\n"
         "or the bytes differ where that can be known (the file's MD5 against the ETag, also against a\n"
         "multipart ETag), else the source is newer. --dry-run prints the plan and changes nothing.\n"
         "--exclude takes a shell pattern matched against the relative path and the file name.\n",
         {"--delete", "--dry-run", "--exclude", "--transfers", "--connections", "--part-size"}},
        {"resume",
         "zym resume [--clear]",
         "Continues the transfers an interrupted cp, mv or sync left; --clear forgets them instead.\n",
         {"--clear", "--transfers", "--connections"}},
        {"status", "zym status", "The transfers left in the queue, with their progress and errors.\n", {}},
    };
    return commands;
}

// Linear search over the static table. The returned pointer stays valid for the whole run. Returns
// nullptr for an unknown name, which main turns into a usage error.
const CommandHelp* FindCommand(const std::string& name)
{
    for (const auto& c : Commands()) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

namespace {

const char* kCommonOptions =
    "Common options:\n"
    "  --json             one JSON object per line for each result and event\n"
    "  --profile NAME     keys of a profile saved by `zym login`\n"
    "  --key-file FILE    keys of a key file saved by the desktop program\n"
    "  --location L       the account's location (or ZYM_LOCATION)\n"
    "  --endpoint DOMAIN  the service domain, e.g. zym.localhost:8080 (or ZYM_ENDPOINT; default: the\n"
    "                     desktop program's ServiceDomain setting)\n"
    "  -h, --help         this text\n"
    "Keys: ZYM_ACCESS_KEY_ID and ZYM_SECRET_ACCESS_KEY, else --key-file (ZYM_KEY_FILE), else the profile\n"
    "(--profile, ZYM_PROFILE, \"default\").\n"
    "Exit status: 0 all done, 1 something failed, 2 usage error, 130 interrupted (resumable).\n";

} // namespace

// Lists each synopsis on its own line, indented two spaces, followed by the common options.
std::string ProgramHelp()
{
    std::string text = "zym: the ZYM object storage command line\n\nCommands:\n";
    for (const auto& c : Commands()) {
        text += "  " + std::string(c.synopsis) + "\n";
    }
    text += "\n`zym COMMAND --help` tells more.\n\n";
    text += kCommonOptions;
    return text;
}

std::string CommandHelpText(const CommandHelp& command)
{
    std::string text = "usage: " + std::string(command.synopsis) + "\n\n" + command.text;
    // Stops at the first --transfers, so the transfer options appear once for cp, mv, sync and
    // resume.
    for (const auto& o : command.options) {
        if (o == "--transfers") {
            text += std::string("\n") + kTransferOptions;
            break;
        }
    }
    return text + "\n" + kCommonOptions;
}

} // namespace zym::cli
