// orqprint options: the job options a printer offers, their choices and
// the printer's current defaults.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "job_options.h"
#include "printer_session.h"
#include "table.h"

namespace orqprint {

namespace {

int Run(const std::vector<std::string>& args);

}  // namespace

const Command kOptionsCommand = {"options", "list a printer's job options, their choices and defaults",
                                 "usage: orqprint options PRINTER\n"
                                 "\n"
                                 "Lists every job option of PRINTER with its current default and the\n"
                                 "values it takes.  Change the defaults with orqprint set.",
                                 Run};

namespace {

int Run(const std::vector<std::string>& args) {
  const Command& self = kOptionsCommand;
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, {}, &parsed, &error)) return UsageError(self, "%s", error.c_str());
  if (parsed.help) return PrintUsage(self);
  if (parsed.positional.size() != 1) return UsageError(self, "give one printer");

  PrinterSession session;
  if (!session.Open(parsed.positional[0], PRINTER_ACCESS_USE, &error)) return Fail("%s", error.c_str());
  PrinterOptions options(&session.settings, session.color_device);
  Table table({"OPTION", "DEFAULT", "CHOICES"});
  for (const JobOption& option : AllJobOptions()) {
    if (!options.IsOffered(option)) continue;
    const char* note = NoEffectNote(option, session.color_device);
    table.Add({option.name, options.Current(option), options.ChoicesText(option) + (note ? std::string(" ") + note : "")});
  }
  table.Print(stdout);
  return kExitDone;
}

}  // namespace

}  // namespace orqprint
