// The command-line frame shared by the commands.
#include "cli.h"

#include <cstdio>
#include <cstring>

namespace orqprint {

namespace {

// Formats twice: once to measure, once to write. The measuring pass uses up its argument list, so
// it works on a copy and leaves `args` for the second. Empty text and a formatting error both give
// an empty string.
std::string VFormat(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // The extra byte holds the terminator and is cut off afterwards: for "abc", n is 3, the buffer
  // 4, the result 3.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(s.data(), s.size(), format, args);
  s.resize(static_cast<size_t>(n));
  return s;
}

}  // namespace

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  return s;
}

int Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  std::fprintf(stderr, "orqprint: %s\n", s.c_str());
  return kExitFailed;
}

int UsageError(const Command& command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = VFormat(format, args);
  va_end(args);
  std::fprintf(stderr, "orqprint %s: %s\n(see orqprint %s --help)\n", command.name, s.c_str(), command.name);
  return kExitUsage;
}

// Adds to `out` without clearing it, so after a failure it still holds whatever was parsed before
// the bad argument.
bool ParseArgs(const std::vector<std::string>& args, std::span<const OptionSpec> specs, ParsedArgs* out,
               std::string* error) {
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_done || a.size() < 2 || a[0] != '-' || a == "-") {
      out->positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      out->help = true;
      continue;
    }
    // Words such as "-x" are refused here, so a positional argument starting with a dash has to
    // follow "--".
    if (a.rfind("--", 0) != 0) {
      *error = "unknown option '" + a + "'";
      return false;
    }
    std::string name = a.substr(2);
    std::string value;
    bool has_value = false;
    // Splits at the first '=' only: "--name=a=b" gives the value "a=b". "--name=" counts as having
    // an empty value, so the next argument is not consumed.
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : specs) {
      if (name == s.name) spec = &s;
    }
    if (!spec) {
      *error = "unknown option '--" + name + "'";
      return false;
    }
    if (spec->takes_value && !has_value) {
      if (i + 1 >= args.size()) {
        *error = "option '--" + name + "' needs a value";
        return false;
      }
      // The next argument is taken as it stands, even if it looks like an option.
      value = args[++i];
    } else if (!spec->takes_value && has_value) {
      *error = "option '--" + name + "' takes no value";
      return false;
    }
    // A repeated option keeps its last value.
    out->values[name] = value;
  }
  return true;
}

int PrintUsage(const Command& command) {
  std::printf("%s\n", command.usage);
  return kExitDone;
}

}  // namespace orqprint
