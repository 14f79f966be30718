// orqprint: installs printers from printer descriptions and keeps their
// job settings, playing the part of the spooler and of an application
// towards the driver's libraries.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "platform/store.h"

#ifndef ORQ_VERSION
#define ORQ_VERSION "unknown"
#endif

namespace {

using orqprint::Commands;
using orqprint::kExitDone;
using orqprint::kExitUsage;

void PrintHelp() {
  std::printf(
      "usage: orqprint [--root DIR] COMMAND [ARGS...]\n"
      "       orqprint --help | --version\n"
      "\n"
      "Commands:\n");
  for (const orqprint::Command* c : Commands()) std::printf("  %-10s %s\n", c->name, c->summary);
  std::printf(
      "\n"
      "Options of every command:\n"
      "  --root DIR   the store that holds the printers, their settings and the driver\n"
      "               files (default: $ORQ_ROOT, else $XDG_DATA_HOME/orq, else\n"
      "               ~/.local/share/orq)\n"
      "  --help       the command's own usage: orqprint COMMAND --help\n"
      "\n"
      "Exit codes: 0 done, 1 refused or failed, 2 wrong command line.\n");
}

// Takes "--root DIR" and "--root=DIR" out of the arguments, wherever they
// stand before a "--".  False with a message when DIR is missing.
bool TakeRoot(std::vector<std::string>* args, std::string* root) {
  for (size_t i = 0; i < args->size();) {
    const std::string& a = (*args)[i];
    if (a == "--") break;
    if (a == "--root") {
      if (i + 1 >= args->size() || (*args)[i + 1].empty()) return false;
      *root = (*args)[i + 1];
      args->erase(args->begin() + static_cast<long>(i), args->begin() + static_cast<long>(i) + 2);
      continue;
    }
    if (a.rfind("--root=", 0) == 0) {
      *root = a.substr(7);
      if (root->empty()) return false;
      args->erase(args->begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string root;
  if (!TakeRoot(&args, &root)) {
    std::fprintf(stderr, "orqprint: option '--root' needs a folder\n");
    return kExitUsage;
  }
  if (args.empty()) {
    std::fprintf(stderr, "orqprint: no command given (see orqprint --help)\n");
    return kExitUsage;
  }
  const std::string& first = args[0];
  if (first == "--help" || first == "-h" || first == "help") {
    PrintHelp();
    return kExitDone;
  }
  if (first == "--version") {
    std::printf("orqprint %s\n", ORQ_VERSION);
    return kExitDone;
  }
  const orqprint::Command* command = orqprint::FindCommand(first);
  if (!command) {
    std::fprintf(stderr, "orqprint: unknown command '%s' (see orqprint --help)\n", first.c_str());
    return kExitUsage;
  }
  if (!root.empty()) OrqSetStoreRoot(root.c_str());
  args.erase(args.begin());
  return command->run(args);
}
