// fuzz-libs: orqplatform
// The spooler's records read back from the store: the first byte picks the
// file the rest replaces ('P' printer, 'D' driver, 'F' forms), then the
// calls that read it run.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "platform/store.h"

namespace {

// SetUpOnce fills this in once, and every later run works in the same store. A file replaced by
// one input therefore stays in place until another input with the same first byte overwrites it.
std::string g_root;

void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

// The boolean result only serves to initialise the caller's static, which makes this run once per
// process. The driver is added before the printer that names it.
bool SetUpOnce() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orq-fuzz-spool-XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  // mkdtemp has by now written the real suffix over the X's in the buffer, so the path must be
  // taken after that call.
  g_root = pattern;
  atexit(RemoveRoot);
  OrqSetStoreRoot(g_root.c_str());
  DRIVER_INFO_3W d{};
  d.pName = const_cast<LPWSTR>(u"Fuzz Driver");
  d.pDataFile = const_cast<LPWSTR>(u"MODEL.PDD");
  if (!AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) abort();
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<LPWSTR>(u"Fuzz Printer");
  p.pDriverName = const_cast<LPWSTR>(u"Fuzz Driver");
  p.pPortName = const_cast<LPWSTR>(u"/dev/null");
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  if (!h) abort();
  ClosePrinter(h);
  return true;
}

// A plain rewrite: nothing reads while it runs, and it spares the fsync of
// the store's atomic write.
void Replace(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size > 0 && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

// The first call passes no buffer and is expected to fail while reporting the bytes needed. The
// second gets a heap block of exactly that size, so a write beyond the reported size lands outside
// the allocation. If no size is reported, there is nothing to fetch.
void GetAtLevel(HANDLE h, DWORD level, bool driver) {
  DWORD needed = 0;
  BOOL ok =
      driver ? GetPrinterDriverW(h, nullptr, level, nullptr, 0, &needed) : GetPrinterW(h, level, nullptr, 0, &needed);
  if (ok || needed == 0) return;
  std::vector<BYTE> buf(needed);
  if (driver) {
    GetPrinterDriverW(h, nullptr, level, buf.data(), needed, &needed);
  } else {
    GetPrinterW(h, level, buf.data(), needed, &needed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = SetUpOnce();
  (void)ready;
  if (size < 1) return 0;
  const std::string spool = g_root + "/spool/";
  switch (data[0]) {
    case 'P':
      // The selector byte is not part of the record. An input of just 'P' has size 1, so it leaves
      // an empty printer file.
      Replace(spool + "printers/fuzz printer", data + 1, size - 1);
      break;
    case 'D':
      Replace(spool + "drivers/fuzz driver", data + 1, size - 1);
      break;
    case 'F':
      Replace(spool + "forms", data + 1, size - 1);
      break;
    default:
      return 0;
  }
  HANDLE h = 0;
  // If the replaced record keeps the printer from opening, only this block is skipped; the
  // enumerations below still run.
  if (OpenPrinterW(u"Fuzz Printer", &h, nullptr)) {
    for (DWORD level : {1u, 2u, 4u, 5u}) GetAtLevel(h, level, false);
    for (DWORD level : {1u, 2u, 3u}) GetAtLevel(h, level, true);
    DWORD type = 0, needed = 0;
    BYTE value[64];
    GetPrinterDataW(h, u"Value", &type, value, sizeof value, &needed);
    ClosePrinter(h);
  }
  DWORD needed = 0, returned = 0;
  if (!EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned) && needed > 0) {
    std::vector<BYTE> buf(needed);
    EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &returned);
  }
  HANDLE server = 0;
  // A null name opens the print server instead of a printer, and the forms are listed through that
  // handle.
  if (OpenPrinterW(nullptr, &server, nullptr)) {
    if (!EnumFormsW(server, 1, nullptr, 0, &needed, &returned) && needed > 0) {
      std::vector<BYTE> buf(needed);
      EnumFormsW(server, 1, buf.data(), needed, &needed, &returned);
    }
    ClosePrinter(server);
  }
  return 0;
}
