// The printer interface library as orqprint reaches it: loaded by its
// Windows name ("OrqUi.DLL", or the printer driver's configuration file) as
// the spooler loads it, with its entry points looked up by name.  Nothing of
// the library is linked.
#pragma once

#include <string>

#include "platform/win_types.h"
#include "settings_api.h"
#include "ui/orqui.h"

namespace orqprint {

// The Windows name under which orqprint installs and finds the printer
// interface library; the platform resolves it to liborqui.so.
inline constexpr char16_t kOrqUiName[] = u"OrqUi.DLL";
inline constexpr char16_t kOrqGfxName[] = u"OrqGfx.DLL";

class OrqUi {
 public:
  OrqUi() = default;
  ~OrqUi();
  OrqUi(const OrqUi&) = delete;
  OrqUi& operator=(const OrqUi&) = delete;

  // Loads the library of that Windows name and looks up every entry point;
  // false with the reason in `error` when one is missing.
  bool Load(const std::u16string& name, std::string* error);
  // The printer driver's configuration file of `printer`, else OrqUi.DLL.
  bool LoadForPrinter(HANDLE printer, std::string* error);

  HMODULE module() const { return module_; }
  // The native path of the loaded library file.
  std::string Path() const;

  PFN_DrvDeviceCapabilities DrvDeviceCapabilities = nullptr;
  PFN_DrvConvertDevMode DrvConvertDevMode = nullptr;
  PFN_DrvPrinterEvent DrvPrinterEvent = nullptr;
  PFN_DrvUpgradePrinter DrvUpgradePrinter = nullptr;
  SettingsApi api;

 private:
  HMODULE module_ = 0;
};

}  // namespace orqprint
