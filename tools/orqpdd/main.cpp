// orqpdd: a developer tool for printer descriptions (PDD files).
//
//   orqpdd check FILE...   report every error of each description
//   orqpdd dump FILE       print the compiled configuration of a description
//   orqpdd dump --cache FILE   print a configuration cache file
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "commands.h"

#ifndef ORQ_VERSION
#define ORQ_VERSION "unknown"
#endif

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
               "\nexit status: 0 clean, 1 errors in keyword lines (or output that cannot be written), 2 a file\n"
               "that is not a description or cannot be opened, or a usage error\n");
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    Usage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
    Usage(stdout);
    return 0;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("orqpdd %s\n", ORQ_VERSION);
    return 0;
  }
  if (argv[1][0] == '-') {
    std::fprintf(stderr, "orqpdd: unknown option '%s'\n\n", argv[1]);
    Usage(stderr);
    return 2;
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

}  // namespace

int main(int argc, char** argv) {
  int code = Run(argc, argv);
  // Output that did not get out is a failure, whatever came before.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "orqpdd: standard output: %s\n", std::strerror(errno ? errno : EIO));
    return 1;
  }
  return code;
}
