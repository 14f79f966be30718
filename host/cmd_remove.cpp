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

int Run(const std::vector<std::string>& args) {
  const Command& self = kRemoveCommand;
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, kSpecs, &parsed, &error)) return UsageError(self, "%s", error.c_str());
  if (parsed.help) return PrintUsage(self);
  if (parsed.positional.size() != 1) return UsageError(self, "give one printer");
  const std::string& name = parsed.positional[0];

  Printer printer;
  if (!printer.Open(Wide(name), PRINTER_ALL_ACCESS)) {
    DWORD code = GetLastError();
    return code == ERROR_INVALID_PRINTER_NAME ? Fail("no printer named '%s' (see orqprint printers)", name.c_str())
                                              : Fail("cannot open printer '%s': %s", name.c_str(),
                                                     SpoolerError(code).c_str());
  }
  std::u16string driver;
  fs::path data_file;
  SpoolerRecord record;
  if (GetDriverRecord(printer.handle(), 2, &record)) {
    const auto* info = record.as<DRIVER_INFO_2W>();
    if (info && info->pName) driver = info->pName;
    if (info && info->pDataFile && info->pDataFile[0]) data_file = OrqMapPath(info->pDataFile);
  }
  if (!DeletePrinter(printer.handle())) {
    return Fail("cannot delete printer '%s': %s", name.c_str(), SpoolerError(GetLastError()).c_str());
  }
  printer.Close();

  // The driver's files live in a folder of their own below the driver
  // directory; they go with the model's last printer.
  bool still_used = false;
  SpoolerRecord all;
  DWORD count = 0;
  if (EnumPrinters2(&all, &count)) {
    const auto* printers = all.as<PRINTER_INFO_2W>();
    for (DWORD i = 0; printers && i < count; ++i) {
      if (printers[i].pDriverName && driver == printers[i].pDriverName) still_used = true;
    }
  }
  const fs::path drivers = OrqMapPath(OrqDriverDirectory().c_str());
  const fs::path folder = data_file.parent_path();
  if (!still_used && !data_file.empty() && folder.parent_path() == drivers) {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  if (!parsed.Has("quiet")) std::printf("removed printer '%s'\n", name.c_str());
  return kExitDone;
}

}  // namespace

}  // namespace orqprint
