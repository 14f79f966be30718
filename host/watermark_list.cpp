// The watermark definitions of a printer for the host's listings, and their
// installation with the printer.
#include "watermark_list.h"

#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "platform/text.h"
#include "spooler_util.h"

namespace orqprint {

namespace {

constexpr char16_t kSection[] = u"Watermarks";
constexpr char16_t kDefaultFile[] = u"OQWMARK.INI";
// What the driver reads of one definition, and how long a key list may be.
constexpr DWORD kValueChars = 400;
constexpr DWORD kKeyListChars = 64000;
constexpr size_t kFields = 12;

// The printer's INI file name: its description's base name with ".INI".
std::u16string PrinterIni(HANDLE printer) {
  SpoolerRecord record;
  if (!GetDriverRecord(printer, 2, &record)) return {};
  const auto* info = record.as<DRIVER_INFO_2W>();
  if (!info || !info->pDataFile) return {};
  std::u16string path = info->pDataFile;
  size_t slash = path.find_last_of(u"\\/");
  std::u16string base = slash == std::u16string::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of(u'.');
  if (dot == std::u16string::npos || dot == 0) return {};
  return base.substr(0, dot) + u".INI";
}

bool Readable(const std::u16string& name) {
  std::u16string path = OrqWindowsDirectory() + u"\\" + name;
  std::ifstream in(OrqMapPath(path.c_str()));
  return static_cast<bool>(in);
}

std::vector<std::u16string> Keys(const std::u16string& file) {
  std::vector<char16_t> buffer(kKeyListChars);
  DWORD n = GetPrivateProfileStringW(kSection, nullptr, u"", buffer.data(), kKeyListChars, file.c_str());
  std::vector<std::u16string> keys;
  for (DWORD i = 0; i < n && buffer[i];) {
    std::u16string key(buffer.data() + i);
    i += static_cast<DWORD>(key.size()) + 1;
    keys.push_back(key);
  }
  return keys;
}

// The text of a definition the driver takes (12 fields separated by runs
// of commas, a face of 1 to 32 and a text of 1 to 50 characters); empty
// for one it passes over.
std::u16string DefinitionText(const std::u16string& value) {
  std::vector<std::u16string> fields;
  size_t at = 0;
  while (fields.size() < kFields) {
    at = value.find_first_not_of(u',', at);
    if (at == std::u16string::npos) break;
    size_t end = value.find(u',', at);
    fields.push_back(value.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at));
    at = end;
  }
  if (fields.size() < kFields || fields[10].size() > 32 || fields[11].size() > 50) return {};
  return fields[11];
}

}  // namespace

std::vector<std::string> WatermarkTexts(HANDLE printer) {
  std::u16string file = PrinterIni(printer);
  if (file.empty() || !Readable(file)) file = kDefaultFile;
  if (!Readable(file)) return {};
  std::vector<std::string> texts;
  for (const std::u16string& key : Keys(file)) {
    std::vector<char16_t> value(kValueChars);
    GetPrivateProfileStringW(kSection, key.c_str(), u"", value.data(), kValueChars, file.c_str());
    std::u16string text = DefinitionText(value.data());
    if (!text.empty()) texts.push_back(Narrow(text.c_str()));
  }
  return texts;
}

bool InstallWatermarks(const std::filesystem::path& source, const std::u16string& ini_name, std::string* error) {
  // The shipped file is read through the profile functions from a copy in
  // the Windows directory, then its section moves into the printer's file.
  std::ifstream in(source, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) {
    *error = "cannot read '" + source.string() + "'";
    return false;
  }
  const std::u16string staging = u"~orqwmark.ini";
  const std::u16string staging_path = OrqWindowsDirectory() + u"\\" + staging;
  const std::string native = OrqMapPath(staging_path.c_str());
  const std::string text = bytes.str();
  if (!OrqWriteFileAtomic(native, text.data(), text.size())) {
    *error = "cannot stage '" + source.string() + "'";
    return false;
  }
  WritePrivateProfileStringW(kSection, nullptr, nullptr, ini_name.c_str());
  bool ok = true;
  for (const std::u16string& key : Keys(staging)) {
    std::vector<char16_t> value(kValueChars);
    GetPrivateProfileStringW(kSection, key.c_str(), u"", value.data(), kValueChars, staging.c_str());
    ok = WritePrivateProfileStringW(kSection, key.c_str(), value.data(), ini_name.c_str()) && ok;
  }
  DeleteFileW(staging_path.c_str());
  if (!ok) *error = "cannot write the watermarks into '" + Narrow(ini_name.c_str()) + "'";
  return ok;
}

}  // namespace orqprint
