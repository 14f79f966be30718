// fuzz-libs: orqsettings orqplatform
// Arbitrary bytes as a printer's INI file, read back as its font
// substitution table: Count and the SubFonts keys against six host faces
// and the seventeen device faces of a 45-font printer.  Whatever the file
// says, every host row must end with no substitution or a device row that
// exists, and nothing is read or written past the rows.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/store.h"
#include "settings/devmode.h"
#include "settings/fontsubst.h"

namespace {

constexpr const char16_t* kHosts[] = {u"Arial",  u"Arial Black",     u"Courier New",
                                      u"Symbol", u"Times New Roman", u"Wingdings"};

// A store with one printer whose description is C:\drivers\FUZZ.PDD, so
// that its INI file is C:\WINDOWS\FUZZ.INI.
HANDLE Printer() {
  static const HANDLE printer = [] {
    // $TMPDIR when set (the fuzz script's folder for the run).
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string root = base + "/orq-fuzz-fontsubst-" + std::to_string(getuid());
    mkdir(root.c_str(), 0700);
    struct stat st;
    if (lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) abort();
    OrqSetStoreRoot(root.c_str());
    CreateDirectoryW(u"C:\\drivers", nullptr);
    std::ofstream(OrqMapPath(u"C:\\drivers\\FUZZ.PDD")) << "*PDD-ORB: 1.0\n";
    HANDLE h = 0;
    if (OpenPrinterW(u"Fuzz", &h, nullptr)) return h;
    std::u16string driver = u"Fuzz driver", pdd = u"C:\\drivers\\FUZZ.PDD", name = u"Fuzz", port = u"FILE:";
    DRIVER_INFO_2W di{};
    di.cVersion = 3;
    di.pName = driver.data();
    di.pDataFile = pdd.data();
    AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&di));
    PRINTER_INFO_2W pi{};
    pi.pPrinterName = name.data();
    pi.pDriverName = driver.data();
    pi.pPortName = port.data();
    h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&pi));
    if (!h) abort();
    return h;
  }();
  return printer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = Printer();
  std::ofstream(OrqMapPath(u"C:\\WINDOWS\\FUZZ.INI"), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  tagDRVDEVMODE dm{};
  dm.wDevmodeSize = kDevmodeSize;
  dm.hPrinter = printer;
  constexpr DWORD kHostCount = sizeof kHosts / sizeof kHosts[0];
  const DWORD dev_count = static_cast<DWORD>(FS_DeviceFaceCount(2));
  FS_TABLE table{};
  table.dwHostCount = kHostCount;
  table.dwDevCount = dev_count;
  table.hHostRows = GlobalAlloc(GHND, kHostCount * sizeof(FS_HOSTROW));
  table.hDevRows = GlobalAlloc(GHND, dev_count * sizeof(FS_DEVROW));
  auto* host = static_cast<FS_HOSTROW*>(GlobalLock(table.hHostRows));
  auto* dev = static_cast<FS_DEVROW*>(GlobalLock(table.hDevRows));
  for (DWORD i = 0; i < kHostCount; ++i) {
    std::memcpy(host[i].szFace, kHosts[i], std::char_traits<char16_t>::length(kHosts[i]) * 2);
    host[i].dwDevIndex = kNoSubstitute;
  }
  for (DWORD i = 0; i < dev_count; ++i) {
    LPCWSTR face = FS_DeviceFace(2, static_cast<int>(i));
    std::memcpy(dev[i].szFace, face, std::char_traits<char16_t>::length(face) * 2);
  }
  GlobalUnlock(table.hDevRows);
  GlobalUnlock(table.hHostRows);

  int read = ReadSubsTable(&dm, &table, u"Fuzz");
  if (read < 0 || read > kMaxStoredSubstitutions) abort();
  ApplyFontSubs(&table);
  if (table.hStoredRows || table.dwStoredCount) abort();
  host = static_cast<FS_HOSTROW*>(GlobalLock(table.hHostRows));
  for (DWORD i = 0; i < kHostCount; ++i)
    if (host[i].dwDevIndex != kNoSubstitute && host[i].dwDevIndex >= dev_count) abort();
  GlobalUnlock(table.hHostRows);
  GlobalFree(table.hHostRows);
  GlobalFree(table.hDevRows);
  return 0;
}
