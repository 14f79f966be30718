// orqprint set: changes a printer's default job settings.  Every value goes
// through the driver's settings API; when the driver refuses one, nothing
// is stored.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "job_options.h"
#include "platform/kernel.h"
#include "printer_session.h"
#include "spooler_util.h"

namespace orqprint {

namespace {

int Run(const std::vector<std::string>& args);

}  // namespace

const Command kSetCommand = {"set", "change a printer's default job settings",
                             "usage: orqprint set PRINTER NAME=VALUE...\n"
                             "\n"
                             "Sets the job options NAME of PRINTER to VALUE and stores them as the\n"
                             "printer's defaults, in the order given.  The options and their values\n"
                             "are those orqprint options PRINTER lists.  When the driver refuses a\n"
                             "value, nothing is stored.",
                             Run};

namespace {

int Run(const std::vector<std::string>& args) {
  const Command& self = kSetCommand;
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, {}, &parsed, &error)) return UsageError(self, "%s", error.c_str());
  if (parsed.help) return PrintUsage(self);
  if (parsed.positional.size() < 2) return UsageError(self, "give a printer and at least one NAME=VALUE");
  for (size_t i = 1; i < parsed.positional.size(); ++i) {
    const std::string& a = parsed.positional[i];
    if (a.find('=') == std::string::npos || a[0] == '=') return UsageError(self, "'%s' is not NAME=VALUE", a.c_str());
  }

  const std::string& name = parsed.positional[0];
  PrinterSession session;
  if (!session.Open(name, PRINTER_ALL_ACCESS, &error)) return Fail("%s", error.c_str());
  {
    // Every value is checked before anything is locked.
    PrinterOptions check(&session.settings, session.color_device);
    for (size_t i = 1; i < parsed.positional.size(); ++i) {
      std::string why;
      if (!check.Assign(parsed.positional[i], &why)) return Fail("%s: %s; nothing stored", name.c_str(), why.c_str());
    }
  }
  // The values go over the defaults as they are stored now, read and
  // written under the printer's settings lock: a change another process
  // stored meanwhile (of another option) stays.
  SettingsLock lock(session.printer.name());
  if (!lock)
    return Fail("%s: cannot lock the printer's settings: %s", name.c_str(), SpoolerError(GetLastError()).c_str());
  if (!session.settings.LoadDefaults(session.ui, session.printer, &error)) return Fail("%s", error.c_str());
  PrinterOptions options(&session.settings, session.color_device);
  for (size_t i = 1; i < parsed.positional.size(); ++i) {
    std::string why;
    if (!options.Assign(parsed.positional[i], &why)) return Fail("%s: %s; nothing stored", name.c_str(), why.c_str());
  }
  if (!session.settings.StoreAsDefaults(&error)) return Fail("%s: %s", name.c_str(), error.c_str());
  for (size_t i = 1; i < parsed.positional.size(); ++i) {
    const std::string& a = parsed.positional[i];
    const JobOption* option = FindJobOption(a.substr(0, a.find('=')));
    std::printf("%s: %s = %s\n", name.c_str(), option->name, options.Current(*option).c_str());
  }
  return kExitDone;
}

}  // namespace

}  // namespace orqprint
