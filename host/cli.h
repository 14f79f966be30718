// The command-line frame of orqprint: exit codes, messages, the table of
// subcommands and a small option parser that every command shares.
//
// A command is one file (cmd_<name>.cpp) that defines its Command record;
// commands.cpp lists them.  --root, --help and --version are handled before
// a command runs.
#pragma once

#include <cstdarg>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orqprint {

// Exit codes (documented in --help; scripts rely on them).
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;  // refused or failed
constexpr int kExitUsage = 2;   // the command line itself is wrong

struct Command {
  const char* name;
  const char* summary;  // one line for the command list
  const char* usage;    // "orqprint NAME ..." lines and the command's options
  int (*run)(const std::vector<std::string>& args);
};

// The commands, in the order --help lists them.
std::span<const Command* const> Commands();
const Command* FindCommand(std::string_view name);

// "orqprint: <message>" on standard error; answers kExitFailed.
int Fail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "orqprint <command>: <message>" and a hint at --help on standard error;
// answers kExitUsage.
int UsageError(const Command& command, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Options of one command: "--name VALUE", "--name=VALUE" or a flag
// "--name"; "--" ends the options; "-h" and "--help" ask for the usage.
struct OptionSpec {
  const char* name;  // without the leading "--"
  bool takes_value;
};

struct ParsedArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // options with values, and flags (empty value)
  bool help = false;

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::string Value(const std::string& name, const std::string& fallback = "") const {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
};

// False with the reason in `error` for an unknown option or a missing value.
bool ParseArgs(const std::vector<std::string>& args, std::span<const OptionSpec> specs, ParsedArgs* out,
               std::string* error);

// Prints the command's usage on standard output; answers kExitDone.
int PrintUsage(const Command& command);

}  // namespace orqprint
