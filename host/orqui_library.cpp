// Loading the printer interface library and looking up its entry points.
#include "orqui_library.h"

#include <dlfcn.h>

#include "platform/kernel.h"
#include "platform/module.h"
#include "spooler_util.h"

namespace orqprint {

namespace {

// Writes the looked-up address to `out` even when it is null, so a later Load replaces every
// pointer taken from the earlier library.
template <typename F>
bool Find(HMODULE module, const char* name, F* out, std::string* missing) {
  *out = reinterpret_cast<F>(GetProcAddress(module, name));
  // Only the first absent name is kept: with DrvPrinterEvent and DDISetDWord both absent, the
  // error names DrvPrinterEvent.
  if (!*out && missing->empty()) *missing = name;
  return *out != nullptr;
}

}  // namespace

OrqUi::~OrqUi() {
  if (module_) FreeLibrary(module_);
}

bool OrqUi::Load(const std::u16string& name, std::string* error) {
  HMODULE module = LoadLibraryW(name.c_str());
  if (!module) {
    *error = "cannot load the printer interface library " + Narrow(name.c_str());
    return false;
  }
  // The old module is released only once the new one has loaded, so a failed load leaves the
  // earlier module and its pointers in place.
  if (module_) FreeLibrary(module_);
  module_ = module;
  std::string missing;
  Find(module, "DrvDeviceCapabilities", &DrvDeviceCapabilities, &missing);
  Find(module, "DrvConvertDevMode", &DrvConvertDevMode, &missing);
  Find(module, "DrvPrinterEvent", &DrvPrinterEvent, &missing);
  Find(module, "DrvUpgradePrinter", &DrvUpgradePrinter, &missing);
  Find(module, "DDIGetDWord", &api.GetDWord, &missing);
  Find(module, "DDISetDWord", &api.SetDWord, &missing);
  Find(module, "DDIGetString", &api.GetString, &missing);
  Find(module, "DDIGetKeywordNumOptions", &api.GetKeywordNumOptions, &missing);
  Find(module, "DDIGetKeywordDefaultOption", &api.GetKeywordDefaultOption, &missing);
  Find(module, "DDIGetKeywordOptionString", &api.GetKeywordOptionString, &missing);
  Find(module, "DDIGetKeywordOptionTranslation", &api.GetKeywordOptionTranslation, &missing);
  Find(module, "DDISetDialogResult", &api.SetDialogResult, &missing);
  Find(module, "_OEMGetConfig@8", &api.GetConfig, &missing);
  // On this failure the new module stays held, with absent entry points null; the next successful
  // load or the destructor releases it.
  if (!missing.empty()) {
    *error = "the printer interface library " + Narrow(name.c_str()) + " lacks the entry point " + missing;
    return false;
  }
  return true;
}

bool OrqUi::LoadForPrinter(HANDLE printer, std::string* error) {
  SpoolerRecord record;
  std::u16string name = kOrqUiName;
  // The level, 2, must match the DRIVER_INFO_2W view below. A failed lookup or a null or empty
  // file name keeps the default.
  if (GetDriverRecord(printer, 2, &record)) {
    const auto* driver = record.as<DRIVER_INFO_2W>();
    if (driver && driver->pConfigFile && driver->pConfigFile[0]) name = driver->pConfigFile;
  }
  return Load(name, error);
}

std::string OrqUi::Path() const {
  Dl_info info{};
  // The dynamic linker reports which file contains DrvPrinterEvent's address, so the path is empty
  // until that entry point has been found.
  if (!DrvPrinterEvent || !dladdr(reinterpret_cast<const void*>(DrvPrinterEvent), &info) || !info.dli_fname) {
    return {};
  }
  return info.dli_fname;
}

}  // namespace orqprint
