// Spooler queries of orqprint.
#include "spooler_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"

namespace orqprint {

namespace {

// Asks a "size first, then fill" spooler call for its whole answer.
template <typename Call>
bool Fetch(SpoolerRecord* out, Call call) {
  DWORD needed = 0;
  // Called with no buffer, the spooler normally fails and reports the size it needs. Success here
  // means there is nothing to return; the one zeroed word still makes as() answer non-null.
  if (call(nullptr, 0, &needed)) {
    out->storage.assign(1, 0);
    return true;
  }
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return false;
  // Rounds up to whole 64-bit words: 13 bytes needed become (13 + 7) / 8 = 2 words, and the second
  // call is offered all 16 bytes.
  out->storage.assign((needed + 7) / 8, 0);
  auto* buffer = reinterpret_cast<LPBYTE>(out->storage.data());
  // An answer that grew between the two calls fails here without a retry. The storage is then
  // already filled with zeros, so callers must go by the result, not by as().
  return call(buffer, static_cast<DWORD>(out->storage.size() * 8), &needed) != FALSE;
}

}  // namespace

std::u16string Wide(const std::string& utf8) {
  return OrqUtf8ToUtf16(utf8);
}

std::string Narrow(const char16_t* s) {
  return s ? OrqUtf16ToUtf8(s) : std::string();
}

bool Printer::Open(const std::u16string& name, DWORD access) {
  // Releases an earlier handle before OpenPrinterW overwrites it, and early enough that
  // ClosePrinter cannot disturb the error code of a failed open.
  Close();
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
  if (!OpenPrinterW(name.c_str(), &handle_, &defaults)) {
    handle_ = 0;
    return false;
  }
  name_ = name;
  return true;
}

void Printer::Close() {
  if (handle_) ClosePrinter(handle_);
  // Zero marks "not open", so Open and the destructor can both call Close without closing a handle
  // twice.
  handle_ = 0;
}

bool GetPrinterRecord(HANDLE printer, DWORD level, SpoolerRecord* out) {
  return Fetch(out, [&](LPBYTE b, DWORD size, LPDWORD needed) { return GetPrinterW(printer, level, b, size, needed); });
}

bool GetDriverRecord(HANDLE printer, DWORD level, SpoolerRecord* out) {
  return Fetch(out, [&](LPBYTE b, DWORD size, LPDWORD needed) {
    return GetPrinterDriverW(printer, nullptr, level, b, size, needed);
  });
}

bool EnumPrinters2(SpoolerRecord* out, DWORD* count) {
  *count = 0;
  return Fetch(out, [&](LPBYTE b, DWORD size, LPDWORD needed) {
    // Both calls of Fetch write `count`; the one that counts comes from the call that filled the
    // buffer.
    return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, b, size, needed, count);
  });
}

bool HasStoredDefaults(const std::u16string& name) {
  Printer printer;
  SpoolerRecord record;
  if (!printer.Open(name, PRINTER_ACCESS_USE) || !GetPrinterRecord(printer.handle(), 2, &record)) return false;
  const auto* info = record.as<PRINTER_INFO_2W>();
  // pDevMode points into the storage of `record`, so it is read before that goes out of scope.
  return info && info->pDevMode && info->pDevMode->dmSize != 0;
}

bool LockInstalls(std::string* error) {
  static int fd = -1;
  // The descriptor is static: once locked, later calls in this process succeed at once.
  if (fd >= 0) return true;
  std::error_code ec;
  const std::string root = OrqStoreRoot();
  std::filesystem::create_directories(root, ec);
  const std::string path = root + "/install.lock";
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Waits while another process holds the lock. On success the descriptor stays open, since
  // closing it would release the lock.
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
    *error = path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    fd = -1;
    return false;
  }
  return true;
}

bool DeleteUnusedDriver(const std::u16string& driver, const std::u16string& data_file) {
  if (driver.empty() || !DeletePrinterDriverW(nullptr, nullptr, driver.c_str())) return false;
  if (data_file.empty()) return true;
  namespace fs = std::filesystem;
  const fs::path drivers = OrqMapPath(OrqDriverDirectory().c_str());
  const fs::path folder = fs::path(OrqMapPath(data_file.c_str())).parent_path();
  std::error_code ec;
  // Removes only a direct subfolder of the driver directory. A data file lying in the directory
  // itself makes `folder` equal `drivers`, whose parent differs, so the shared directory stays.
  if (folder.parent_path() == drivers) fs::remove_all(folder, ec);
  return true;
}

std::string SpoolerError(DWORD code) {
  switch (code) {
    case ERROR_INVALID_PRINTER_NAME:
      return "no printer of that name";
    case ERROR_PRINTER_ALREADY_EXISTS:
      return "a printer of that name exists";
    case ERROR_UNKNOWN_PRINTER_DRIVER:
      return "unknown printer driver";
    case ERROR_PRINTER_DRIVER_IN_USE:
      return "a printer uses the driver";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_DISK_FULL:
      return "No space left on device";
    case ERROR_INVALID_PARAMETER:
      return "invalid parameter";
    case ERROR_INVALID_DATA:
      return "its record is damaged";
    default:
      return "Windows error " + std::to_string(code);
  }
}

}  // namespace orqprint
