// The driver's settings API as orqprint calls it: the exported calls of the
// printer interface library (looked up by name), and the job settings of one
// printer held in a driver devmode that only these calls read and change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "settings/oem_host.h"
#include "settings/settings_api.h"

namespace orqprint {

class OrqUi;
class Printer;

// The calls, looked up by their exported names; their types are those of
// the library's declarations.  The devmode is never looked into here.
struct SettingsApi {
  decltype(&::DDIGetDWord) GetDWord = nullptr;
  decltype(&::DDISetDWord) SetDWord = nullptr;
  decltype(&::DDIGetString) GetString = nullptr;
  decltype(&::DDIGetKeywordNumOptions) GetKeywordNumOptions = nullptr;
  decltype(&::DDIGetKeywordDefaultOption) GetKeywordDefaultOption = nullptr;
  decltype(&::DDIGetKeywordOptionString) GetKeywordOptionString = nullptr;
  decltype(&::DDIGetKeywordOptionTranslation) GetKeywordOptionTranslation = nullptr;
  decltype(&::DDISetDialogResult) SetDialogResult = nullptr;
  // The plug-in host's forwarder that loads the configuration into a
  // devmode through the devmode's printer handle ("_OEMGetConfig@8").
  decltype(&::OEMGetConfig) GetConfig = nullptr;
};

// The settings of one printer's jobs: a driver devmode read from the
// printer's stored defaults, changed through the settings API, and stored
// back as the new defaults.
class JobSettings {
 public:
  // Reads the stored defaults of `printer` (opened with the access the
  // caller needs; PRINTER_ALL_ACCESS to store) and loads the printer's
  // configuration into them.  False with the reason in `error`.
  bool LoadDefaults(const OrqUi& ui, const Printer& printer, std::string* error);

  tagDRVDEVMODE* devmode() { return bytes_.empty() ? nullptr : reinterpret_cast<tagDRVDEVMODE*>(bytes_.data()); }

  LONG Get(DWORD key) { return static_cast<LONG>(api_->GetDWord(devmode(), key)); }
  LONG Set(DWORD key, LONG value) {
    return static_cast<LONG>(api_->SetDWord(devmode(), key, static_cast<DWORD>(value)));
  }
  // A text key (DDIGetString); empty when the driver has none.
  std::string Text(DWORD key);
  // Option lists (the keyword calls): count (0 when none), default index
  // (-1 when none), option string and display text of an index.
  int OptionCount(DWORD list_key);
  LONG DefaultOption(DWORD list_key);
  std::string OptionName(DWORD list_key, int index);
  std::string OptionText(DWORD list_key, int index);

  // Stores the devmode as the printer's defaults, as a plug-in's dialog
  // result does; false with the reason.
  bool StoreAsDefaults(std::string* error);

 private:
  const SettingsApi* api_ = nullptr;
  std::vector<uint8_t> bytes_;
};

}  // namespace orqprint
