// The driver's settings API as orqprint calls it: the exported calls of the
// printer interface library (looked up by name), and the job settings of one
// printer held in a driver devmode that only these calls read and change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace orqprint {

class OrqUi;
class Printer;

// The calls, by their exported names.  The devmode is opaque here.
struct SettingsApi {
  LONG (*GetDWord)(void* dm, DWORD key) = nullptr;                              // "DDIGetDWord"
  LONG (*SetDWord)(void* dm, DWORD key, DWORD value) = nullptr;                 // "DDISetDWord"
  BOOL (*GetString)(void* dm, DWORD key, LPWSTR buffer, DWORD* length) = nullptr;  // "DDIGetString"
  LONG (*GetKeywordNumOptions)(void* dm, DWORD key) = nullptr;                  // "DDIGetKeywordNumOptions"
  LONG (*GetKeywordDefaultOption)(void* dm, DWORD key) = nullptr;               // "DDIGetKeywordDefaultOption"
  BOOL (*GetKeywordOptionString)(void* dm, DWORD key, DWORD index, LPWSTR buffer,
                                 DWORD* length) = nullptr;  // "DDIGetKeywordOptionString"
  BOOL (*GetKeywordOptionTranslation)(void* dm, DWORD key, DWORD index, LPWSTR buffer,
                                      DWORD* length) = nullptr;  // "DDIGetKeywordOptionTranslation"
  BOOL (*SetDialogResult)(void* dm, DWORD result) = nullptr;     // "DDISetDialogResult"
  // The plug-in host's forwarder that loads the configuration into a
  // devmode through the devmode's printer handle ("_OEMGetConfig@8").
  BOOL (*GetConfig)(void* dm, DWORD value) = nullptr;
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

  void* devmode() { return bytes_.empty() ? nullptr : bytes_.data(); }

  LONG Get(DWORD key) { return api_->GetDWord(devmode(), key); }
  LONG Set(DWORD key, LONG value) { return api_->SetDWord(devmode(), key, static_cast<DWORD>(value)); }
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
