#pragma once
// The commands of zym. Each returns the exit status: 0 all done, 1 something failed (each item
// named with its reason), 2 a usage error; 130 after an interrupt (the work can be resumed).
#include "cli_args.h"
#include "output.h"

#include <string>

namespace zym::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// A local path, or zym://bucket/key.
struct Address
{
    bool remote = false;
    std::string bucket;
    std::string key;  // may be "" or end with "/"
    std::string path; // local
};

Address ParseAddress(const std::string& text);
std::string AddressText(const Address& address);

// Prints the usage error and the command's synopsis; returns kExitUsage.
int UsageError(const std::string& command, const std::string& text);

int CmdLogin(const Args& args, Output& out);
int CmdLs(const Args& args, Output& out);
int CmdMb(const Args& args, Output& out);
int CmdRb(const Args& args, Output& out);
int CmdStat(const Args& args, Output& out);
int CmdCat(const Args& args, Output& out);
int CmdRm(const Args& args, Output& out);
int CmdPresign(const Args& args, Output& out);
int CmdCp(const Args& args, Output& out);
int CmdMv(const Args& args, Output& out);
int CmdSync(const Args& args, Output& out);
int CmdResume(const Args& args, Output& out);
int CmdStatus(const Args& args, Output& out);

} // namespace zym::cli
