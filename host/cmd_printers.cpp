// orqprint printers: the installed printers, their models and ports.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "orqui_library.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "settings_api.h"
#include "platform/store.h"
#include "spooler_util.h"
#include "table.h"

namespace orqprint {

namespace {

// The settings API's text key of the model name of the configuration.
constexpr DWORD kKeyConfigModelName = 3;

int Run(const std::vector<std::string>& args);

}  // namespace

const Command kPrintersCommand = {"printers", "list the installed printers with their models and ports",
                                  "usage: orqprint printers\n"
                                  "\n"
                                  "Lists the installed printers: name, model (from the printer's\n"
                                  "description) and port (where its jobs go).",
                                  Run};

namespace {

// The model as the printer's description names it, through the driver;
// the driver's own name when the description cannot be loaded.
std::string ModelOf(const PRINTER_INFO_2W& info) {
  std::string fallback = Narrow(info.pDriverName);
  Printer printer;
  if (!printer.Open(info.pPrinterName, PRINTER_ACCESS_USE)) return fallback;
  OrqUi ui;
  JobSettings settings;
  std::string error;
  if (!ui.LoadForPrinter(printer.handle(), &error) || !settings.LoadDefaults(ui, printer, &error)) return fallback;
  std::string model = settings.Text(kKeyConfigModelName);
  return model.empty() ? fallback : model;
}

int Run(const std::vector<std::string>& args) {
  const Command& self = kPrintersCommand;
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, {}, &parsed, &error)) return UsageError(self, "%s", error.c_str());
  if (parsed.help) return PrintUsage(self);
  if (!parsed.positional.empty()) return UsageError(self, "takes no arguments");

  SpoolerRecord all;
  DWORD count = 0;
  if (!EnumPrinters2(&all, &count))
    return Fail("the spooler lists no printers: %s", SpoolerError(GetLastError()).c_str());
  // Records the spooler cannot read are not printers it lists, but they
  // are not nothing either: each is named, and the command fails.
  const std::vector<OrqDamagedRecord> damaged = OrqDamagedPrinterRecords();
  for (const OrqDamagedRecord& d : damaged) {
    if (d.error == EILSEQ) {
      Fail("the printer record %s is damaged: it cannot be decoded", d.path.c_str());
    } else {
      Fail("the printer record %s cannot be read: %s", d.path.c_str(), std::strerror(d.error));
    }
  }
  if (count == 0) {
    if (damaged.empty()) std::printf("no printers installed (see orqprint install --help)\n");
    return damaged.empty() ? kExitDone : kExitFailed;
  }
  Table table({"PRINTER", "MODEL", "PORT"});
  const auto* printers = all.as<PRINTER_INFO_2W>();
  for (DWORD i = 0; i < count; ++i) {
    const PRINTER_INFO_2W& p = printers[i];
    // A port in the store is shown as the file it writes.
    std::u16string port = p.pPortName ? p.pPortName : u"";
    std::string shown = port == u"-" ? "standard output"
                        : port.find(u':') == 1 || (!port.empty() && port[0] == u'\\') ? OrqMapPath(port.c_str())
                                                                                        : Narrow(port.c_str());
    table.Add({Narrow(p.pPrinterName), ModelOf(p), shown});
  }
  table.Print(stdout);
  return damaged.empty() ? kExitDone : kExitFailed;
}

}  // namespace

}  // namespace orqprint
