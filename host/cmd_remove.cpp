// orqprint remove: deletes a printer, its stored data and settings, and the
// files of its driver once no printer uses them any more.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "spooler_util.h"

namespace fs = std::filesystem;

namespace orqprint {

namespace {

constexpr OptionSpec kSpecs[] = {{"quiet", false}};

int Run(const std::vector<std::string>& args);

}  // namespace

const Command kRemoveCommand = {"remove", "delete an installed printer",
                                "usage: orqprint remove PRINTER [--quiet]\n"
                                "\n"
                                "Deletes the printer PRINTER with its settings.  The files of its driver\n"
                                "go too when no other printer uses them.\n"
                                "\n"
                                "  --quiet   no message when the printer is deleted",
                                Run};

namespace {

// The order matters: the driver's names are read through the open printer, then the printer is
// deleted and closed, and the driver cleanup comes last. A failure up to the deletion returns
// before any driver file is touched.
int Run(const std::vector<std::string>& args) {
  const Command& self = kRemoveCommand;
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, kSpecs, &parsed, &error)) return UsageError(self, "%s", error.c_str());
  if (parsed.help) return PrintUsage(self);
  if (parsed.positional.size() != 1) return UsageError(self, "give one printer");
  const std::string& name = parsed.positional[0];
  // Taken after the usage checks, so help and usage errors need no lock, and before the printer is
  // opened, so the lookup, the deletion and the driver cleanup all run under it.
  if (!LockInstalls(&error)) return Fail("%s", error.c_str());

  Printer printer;
  if (!printer.Open(Wide(name), PRINTER_ALL_ACCESS)) {
    // Saved at once, because later calls may replace the thread's last error before it is compared
    // and printed.
    DWORD code = GetLastError();
    return code == ERROR_INVALID_PRINTER_NAME ? Fail("no printer named '%s' (see orqprint printers)", name.c_str())
                                              : Fail("cannot open printer '%s': %s", name.c_str(),
                                                     SpoolerError(code).c_str());
  }
  // Copies that outlive the record and the printer. Both stay empty when the driver record cannot
  // be read; the printer is deleted all the same.
  std::u16string driver, data_file;
  SpoolerRecord record;
  if (GetDriverRecord(printer.handle(), 2, &record)) {
    const auto* info = record.as<DRIVER_INFO_2W>();
    if (info && info->pName) driver = info->pName;
    if (info && info->pDataFile) data_file = info->pDataFile;
  }
  if (!DeletePrinter(printer.handle())) {
    return Fail("cannot delete printer '%s': %s", name.c_str(), SpoolerError(GetLastError()).c_str());
  }
  // Gives up this command's own handle before the driver cleanup starts.
  printer.Close();

  // The driver goes with the model's last printer: its spooler record and
  // the folder of its files below the driver directory.
  DeleteUnusedDriver(driver, data_file);
  if (!parsed.Has("quiet")) std::printf("removed printer '%s'\n", name.c_str());
  return kExitDone;
}

}  // namespace

}  // namespace orqprint
