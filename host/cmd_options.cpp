// orqprint options: the job options a printer offers, their choices and
// the printer's current defaults.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "job_options.h"
#include "printer_session.h"
#include "table.h"
#include "watermark_list.h"

namespace orqprint {

namespace {

// Turns one printer's settings into a text table on standard output. Run parses the arguments,
// opens a session on the named printer and wraps its settings in a PrinterOptions, which then
// answers for each option whether it is offered, its current value and its choices. Rows collect
// in a Table and print only at the end. Bad arguments end in UsageError and a printer that does
// not open in Fail, both before any row is built.
constexpr OptionSpec kSpecs[] = {{"long", false}};

// Declared ahead because the command record below points to Run, while Run's body refers back to
// that record.
int Run(const std::vector<std::string>& args);

}  // namespace

const Command kOptionsCommand = {"options", "list a printer's job options, their choices and defaults",
                                 "usage: orqprint options PRINTER [--long]\n"
                                 "\n"
                                 "Lists every job option of PRINTER, one a line, with its current default\n"
                                 "and the values it takes (comma-separated).  Change the defaults with\n"
                                 "orqprint set.\n"
                                 "\n"
                                 "  --long   each option's description on the line below it",
                                 Run};

namespace {

int Run(const std::vector<std::string>& args) {
  const Command& self = kOptionsCommand;
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, kSpecs, &parsed, &error)) return UsageError(self, "%s", error.c_str());
  // Tested before the printer count, so --help works without a printer.
  if (parsed.help) return PrintUsage(self);
  if (parsed.positional.size() != 1) return UsageError(self, "give one printer");

  PrinterSession session;
  if (!session.Open(parsed.positional[0], PRINTER_ACCESS_USE, &error)) return Fail("%s", error.c_str());
  PrinterOptions options(&session.settings, session.color_device);
  options.SetWatermarks(WatermarkTexts(session.printer.handle()));
  const bool long_form = parsed.Has("long");
  Table table({"OPTION", "DEFAULT", "CHOICES"});
  for (const JobOption& option : AllJobOptions()) {
    if (!options.IsOffered(option)) continue;
    const char* note = NoEffectNote(option, session.color_device);
    // A null note means there is nothing to add, so it is tested before being appended.
    table.Add({option.name, options.Current(option), options.ChoicesText(option) + (note ? std::string(" ") + note : "")});
    // The two empty cells put the description under CHOICES.
    if (long_form) table.Add({"", "", std::string("  ") + option.help});
  }
  // Only a terminal gets the choices wrapped to its width; anything else
  // reads one option a line.
  size_t width = static_cast<size_t>(-1) / 2;
  if (isatty(STDOUT_FILENO)) {
    winsize ws{};
    // A failed query or a width under 40 columns falls back to 100: 39 gives 100, 40 stays 40.
    width = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col >= 40 ? ws.ws_col : 100;
  }
  table.Print(stdout, width);
  return kExitDone;
}

}  // namespace

}  // namespace orqprint
