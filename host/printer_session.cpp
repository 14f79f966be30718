// Opening an installed printer with its library and settings.
#include "printer_session.h"

#include "platform/kernel.h"
#include "platform/spooler.h"
#include "printer_name.h"

namespace orqprint {

bool PrinterSession::Open(const std::string& name, DWORD access, std::string* error) {
  // A name no printer can have is not looked for.
  if (!CheckPrinterName(name, error)) return false;
  if (!printer.Open(Wide(name), access)) {
    // Read at once, before building the message can change the thread's last error.
    DWORD code = GetLastError();
    if (code == ERROR_INVALID_PRINTER_NAME) {
      *error = "no printer named '" + Printable(name) + "' (see orqprint printers)";
    } else if (code == ERROR_INVALID_DATA) {
      *error = "the record of printer '" + Printable(name) + "' is damaged (install the printer again with --replace)";
    } else {
      *error = "cannot open printer '" + Printable(name) + "': " + SpoolerError(code);
    }
    return false;
  }
  // The library comes first because LoadDefaults calls through the function table inside `ui` and
  // keeps a pointer to it; `settings` therefore depends on `ui` staying alive.
  if (!ui.LoadForPrinter(printer.handle(), error) || !settings.LoadDefaults(ui, printer, error)) return false;
  std::u16string device = printer.name();
  // Only 1 means colour; 0 and the -1 of a failed query both leave the flag false.
  color_device = ui.DrvDeviceCapabilities(printer.handle(), device.data(), DC_COLORDEVICE, nullptr, nullptr) == 1;
  return true;
}

SettingsLock::SettingsLock(const std::u16string& printer_name) : lock_(OrqLockPrinterSettings(printer_name.c_str())) {}

// The object has to live from before LoadDefaults until after StoreAsDefaults, or another process
// could change the defaults in between.
SettingsLock::~SettingsLock() {
  OrqUnlockPrinterSettings(lock_);
}

}  // namespace orqprint
