// Opening an installed printer with its library and settings.
#include "printer_session.h"

#include "platform/kernel.h"
#include "platform/spooler.h"

namespace orqprint {

bool PrinterSession::Open(const std::string& name, DWORD access, std::string* error) {
  if (!printer.Open(Wide(name), access)) {
    DWORD code = GetLastError();
    *error = code == ERROR_INVALID_PRINTER_NAME ? "no printer named '" + name + "' (see orqprint printers)"
                                                : "cannot open printer '" + name + "': " + SpoolerError(code);
    return false;
  }
  if (!ui.LoadForPrinter(printer.handle(), error) || !settings.LoadDefaults(ui, printer, error)) return false;
  std::u16string device = printer.name();
  color_device = ui.DrvDeviceCapabilities(printer.handle(), device.data(), DC_COLORDEVICE, nullptr, nullptr) == 1;
  return true;
}

SettingsLock::SettingsLock(const std::u16string& printer_name) : lock_(OrqLockPrinterSettings(printer_name.c_str())) {}

SettingsLock::~SettingsLock() {
  OrqUnlockPrinterSettings(lock_);
}

}  // namespace orqprint
