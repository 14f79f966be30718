// orqpdd: a developer tool for printer descriptions (PDD files).
//
//   orqpdd check FILE...   report every error of each description
//   orqpdd dump FILE       print the compiled configuration of a description
//   orqpdd dump --cache FILE   print a configuration cache file
#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {

struct Command {
  const char* name;
  const char* arguments;
  const char* summary;
  int (*run)(int argc, char** argv);
};

constexpr Command kCommands[] = {
    {"check", "FILE...", "read each description and print its errors as FILE:LINE: code N: message", RunCheck},
    {"dump", "[--cache] FILE", "print the compiled configuration of a description (or of a cache file) section by section",
     RunDump},
};

void Usage(FILE* out) {
  std::fprintf(out, "usage: orqpdd COMMAND [ARGS]\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.arguments, c.summary);
  std::fprintf(out,
               "\nexit status: 0 clean, 1 errors in keyword lines, 2 a file that is not a description or cannot\n"
               "be opened, or a usage error\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
    Usage(stdout);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) != 0) continue;
    if (argc > 2 && (std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0)) {
      std::printf("usage: orqpdd %s %s\n  %s\n", c.name, c.arguments, c.summary);
      return 0;
    }
    return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "orqpdd: unknown command '%s'\n\n", argv[1]);
  Usage(stderr);
  return 2;
}
