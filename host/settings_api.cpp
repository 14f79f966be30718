// The job settings of a printer, through the driver's settings API.
#include "settings_api.h"

#include <cstring>

#include "orqui_library.h"
#include "platform/kernel.h"
#include "settings/devmode.h"
#include "spooler_util.h"

namespace orqprint {

namespace {

// Texts of the printer description are at most 120 characters.
constexpr DWORD kTextChars = 260;

std::string TextOf(const WCHAR* buffer, DWORD length) {
  std::u16string s(buffer, length > 0 && length <= kTextChars ? length : 0);
  while (!s.empty() && s.back() == 0) s.pop_back();
  return Narrow(s.c_str());
}

}  // namespace

bool JobSettings::LoadDefaults(const OrqUi& ui, const Printer& printer, std::string* error) {
  api_ = &ui.api;
  bytes_.clear();
  std::u16string name = printer.name();
  // The size first, then the defaults; a second round when they changed
  // size in between.
  LONG needed = 0;
  for (int round = 0; round < 3; ++round) {
    DEVMODEW* out = bytes_.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(bytes_.data());
    if (ui.DrvConvertDevMode(name.data(), nullptr, out, &needed, CDM_DRIVER_DEFAULT)) break;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= 0 || needed > LONG{kMaxDevmodeTotal}) {
      bytes_.clear();
      break;
    }
    bytes_.assign(static_cast<size_t>(needed), 0);
    needed = static_cast<LONG>(bytes_.size());
  }
  if (bytes_.empty() || needed < LONG{kDevmodeSize}) {
    bytes_.clear();
    *error = "the driver gives no settings for printer '" + Narrow(name.c_str()) + "'";
    return false;
  }
  bytes_.resize(static_cast<size_t>(needed));
  // The settings API reaches the printer through the devmode's own handle;
  // the configuration is loaded through it the way a plug-in loads it.
  const HANDLE handle = printer.handle();
  std::memcpy(bytes_.data() + offsetof(tagDRVDEVMODE, hPrinter), &handle, sizeof handle);
  if (!api_->GetConfig(devmode(), 0)) {
    bytes_.clear();
    *error = "the description of printer '" + Narrow(name.c_str()) + "' cannot be loaded";
    return false;
  }
  return true;
}

std::string JobSettings::Text(DWORD key) {
  WCHAR buffer[kTextChars] = {};
  DWORD length = kTextChars;
  if (!api_->GetString(devmode(), key, buffer, &length)) return {};
  return TextOf(buffer, length);
}

int JobSettings::OptionCount(DWORD list_key) {
  LONG n = api_->GetKeywordNumOptions(devmode(), list_key);
  return n > 0 ? static_cast<int>(n) : 0;
}

LONG JobSettings::DefaultOption(DWORD list_key) {
  return api_->GetKeywordDefaultOption(devmode(), list_key);
}

std::string JobSettings::OptionName(DWORD list_key, int index) {
  WCHAR buffer[kTextChars] = {};
  DWORD length = kTextChars;
  if (index < 0 || !api_->GetKeywordOptionString(devmode(), list_key, static_cast<DWORD>(index), buffer, &length)) {
    return {};
  }
  return TextOf(buffer, length);
}

std::string JobSettings::OptionText(DWORD list_key, int index) {
  WCHAR buffer[kTextChars] = {};
  DWORD length = kTextChars;
  if (index < 0 ||
      !api_->GetKeywordOptionTranslation(devmode(), list_key, static_cast<DWORD>(index), buffer, &length)) {
    return {};
  }
  return TextOf(buffer, length);
}

bool JobSettings::StoreAsDefaults(std::string* error) {
  // Result 2 without a saved devmode stores the devmode as the printer's
  // defaults through its printer handle.
  SetLastError(ERROR_SUCCESS);
  if (!api_->SetDialogResult(devmode(), 2)) {
    const DWORD code = GetLastError();
    *error = "the spooler did not take the new defaults";
    if (code == ERROR_DISK_FULL || code == ERROR_ACCESS_DENIED) *error += ": " + SpoolerError(code);
    return false;
  }
  return true;
}

}  // namespace orqprint
