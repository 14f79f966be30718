// orqprint properties: runs a printer's document or printer property sheet
// with its plug-in's pages, as the spooler runs it for a user who accepts
// the sheet at once.  Nothing is shown: the plug-in's pages make their
// changes and report their result on their own (the test plug-in takes
// them from its settings), and the command reports what the sheet did and
// whether the printer's stored defaults changed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/propsheet.h"
#include "printer_session.h"
#include "settings/devmode.h"
#include "settings/propsheet_types.h"
#include "spooler_util.h"

namespace orqprint {

namespace {

int Run(const std::vector<std::string>& args);

const OptionSpec kOptions[] = {{"printer-sheet", false}, {"preferences", false}};

}  // namespace

const Command kPropertiesCommand = {"properties", "run a printer's property sheet with its plug-in's pages",
                                    "usage: orqprint properties PRINTER [--printer-sheet | --preferences]\n"
                                    "\n"
                                    "Runs the document property sheet of PRINTER (or with --printer-sheet its\n"
                                    "printer sheet; with --preferences the document sheet opened as printing\n"
                                    "preferences) and closes it as accepted.  The pages come from the\n"
                                    "printer's plug-in, which makes its own changes and reports its result.\n"
                                    "Prints the pages the sheet showed, the result it reported, and whether\n"
                                    "the printer's stored defaults changed.",
                                    Run};

namespace {

// The stored defaults as the spooler keeps them; empty when none.
std::vector<uint8_t> StoredDefaults(HANDLE printer) {
  SpoolerRecord record;
  if (!GetPrinterRecord(printer, 2, &record)) return {};
  const auto* info = record.as<PRINTER_INFO_2W>();
  if (!info || !info->pDevMode) return {};
  const auto* p = reinterpret_cast<const uint8_t*>(info->pDevMode);
  return std::vector<uint8_t>(p, p + info->pDevMode->dmSize + info->pDevMode->dmDriverExtra);
}

int Run(const std::vector<std::string>& args) {
  const Command& self = kPropertiesCommand;
  ParsedArgs parsed;
  std::string error;
  if (!ParseArgs(args, kOptions, &parsed, &error)) return UsageError(self, "%s", error.c_str());
  if (parsed.help) return PrintUsage(self);
  if (parsed.positional.size() != 1) return UsageError(self, "give one printer");
  const bool printer_sheet = parsed.Has("printer-sheet");
  if (printer_sheet && parsed.Has("preferences")) return UsageError(self, "--preferences is a document sheet");

  const std::string& name = parsed.positional[0];
  PrinterSession session;
  if (!session.Open(name, PRINTER_ALL_ACCESS, &error)) return Fail("%s", error.c_str());
  const char* entry = printer_sheet ? "DrvDevicePropertySheets" : "DrvDocumentPropertySheets";
  auto sheet = reinterpret_cast<PFNPROPSHEETUI>(GetProcAddress(session.ui.module(), entry));
  if (!sheet) return Fail("%s: the printer interface library has no %s", name.c_str(), entry);

  const std::vector<uint8_t> before = StoredDefaults(session.printer.handle());
  std::u16string printer_name = session.printer.name();
  DWORD result = 0;
  LONG answer;
  std::vector<uint64_t> out;  // the document sheet's output devmode
  if (printer_sheet) {
    DEVICEPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = session.printer.handle();
    header.pszPrinterName = printer_name.data();
    answer = CommonPropertySheetUIW(0, sheet, reinterpret_cast<LPARAM>(&header), &result);
  } else {
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = session.printer.handle();
    header.pszPrinterName = printer_name.data();
    // The size of the output first, as an application asks it.
    LONG size = sheet(nullptr, reinterpret_cast<LPARAM>(&header));
    if (size < LONG{kDevmodeSize} || size > LONG{kMaxDevmodeTotal}) {
      return Fail("%s: the driver gives no size for its settings", name.c_str());
    }
    out.assign((static_cast<size_t>(size) + 7) / 8, 0);
    header.pdmIn = reinterpret_cast<DEVMODEW*>(session.settings.devmode());
    header.pdmOut = reinterpret_cast<DEVMODEW*>(out.data());
    header.cbOut = static_cast<DWORD>(size);
    header.fMode = DM_PROMPT | DM_COPY | (parsed.Has("preferences") ? DM_PRINTING_PREFERENCES : 0);
    answer = CommonPropertySheetUIW(0, sheet, reinterpret_cast<LPARAM>(&header), &result);
  }
  if (answer < 0)
    return Fail("%s: the driver could not open its %s sheet", name.c_str(), printer_sheet ? "printer" : "document");

  const OrqSheetRecord record = OrqLastSheet();
  const size_t pages = record.added.size() + record.inserted.size();
  std::printf("%s: %s sheet with %zu page%s from the plug-in\n", name.c_str(), printer_sheet ? "printer" : "document",
              pages, pages == 1 ? "" : "s");
  if (!printer_sheet) {
    std::printf("%s: sheet result %u (%s)\n", name.c_str(), result, result == CPSUI_OK ? "accepted" : "cancelled");
  }
  const bool stored = StoredDefaults(session.printer.handle()) != before;
  std::printf("%s: defaults %s\n", name.c_str(), stored ? "stored" : "unchanged");
  return kExitDone;
}

}  // namespace

}  // namespace orqprint
