// orqprint: installs printers from printer descriptions and keeps their
// job settings, playing the part of the spooler and of an application
// towards the driver's libraries.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "platform/store.h"

#ifndef ORQ_VERSION
#define ORQ_VERSION "unknown"
#endif

namespace {

using orqprint::Commands;
using orqprint::kExitDone;
using orqprint::kExitFailed;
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

// Whether the command works on the store's printers.  A job printed
// without --printer (on a description or the built-in sample model) runs on
// a printer of a store made for that job alone, so the root is not touched.
bool UsesStore(const orqprint::Command& command, const std::vector<std::string>& args) {
  if (&command != &orqprint::kPrintCommand) return true;
  for (const std::string& a : args)
    if (a == "--printer" || a.rfind("--printer=", 0) == 0) return true;
  return false;
}

}  // namespace

namespace {

int Run(int argc, char** argv) {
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
  if (!root.empty()) {
    // Only a command that creates printers makes a new store: a mistyped
    // --root is refused rather than filled by a command that uses it.
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "orqprint: %s: %s\n", root.c_str(), std::strerror(ENOTDIR));
        return kExitFailed;
      }
    } else if (errno != ENOENT || (command != &orqprint::kInstallCommand && UsesStore(*command, args))) {
      std::fprintf(stderr, "orqprint: %s: %s%s\n", root.c_str(), std::strerror(errno),
                   errno == ENOENT ? " (a store is created by orqprint install)" : "");
      return kExitFailed;
    }
    std::error_code ec;
    std::string absolute = std::filesystem::absolute(root, ec).lexically_normal().string();
    if (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
    OrqSetStoreRoot(ec ? root.c_str() : absolute.c_str());
  }
  args.erase(args.begin());
  return command->run(args);
}

}  // namespace

int main(int argc, char** argv) {
  int code = Run(argc, argv);
  // Output that did not get out is a failure, whatever came before.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "orqprint: standard output: %s\n", std::strerror(errno ? errno : EIO));
    return kExitFailed;
  }
  return code;
}
