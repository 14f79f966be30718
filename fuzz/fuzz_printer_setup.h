// Set-up shared by the fuzz targets that need an installed printer: a
// private store root (removed at exit), a small description with the
// build's minimal plug-in beside it, its driver, and a printer "Fuzz" on
// /dev/null.  Aborts when any step fails: a fuzzer must not run half set up.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/spooler.h"
#include "platform/store.h"

namespace fuzz_setup {

// Where the targets keep their stores: $TMPDIR when it is set (the fuzz
// script gives each run a folder of its own there and removes it, however
// a target ends), else /tmp.
inline std::string TempBase() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

inline std::string& Root() {
  static std::string root;
  return root;
}

inline void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(Root(), ec);
}

inline void WriteStoreFile(const std::u16string& path, const void* data, size_t size) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  if (f == INVALID_HANDLE_VALUE) abort();
  DWORD written = 0;
  if (!WriteFile(f, data, static_cast<DWORD>(size), &written, nullptr) || written != size) abort();
  CloseHandle(f);
}

// Installs printer "Fuzz" of the description `pdd` (C:\drivers\fuzz.pdd)
// in a fresh root named after `tag`; answers its handle.
inline HANDLE InstallPrinter(const char* tag, const char* pdd, size_t pdd_size) {
  std::string pattern = TempBase() + "/orq-fuzz-" + tag + "-XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  Root() = pattern;
  atexit(RemoveRoot);
  OrqSetStoreRoot(Root().c_str());
  CreateDirectoryW(u"C:\\drivers", nullptr);
  WriteStoreFile(u"C:\\drivers\\fuzz.pdd", pdd, pdd_size);
  // Configurations load only through a plug-in: the build's minimal one.
  char exe[PATH_MAX] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) abort();
  std::filesystem::path plugin = std::filesystem::path(exe).parent_path().parent_path() / "lib/liborqminimal.so";
  std::error_code ec;
  std::filesystem::copy_file(plugin, OrqMapPath(u"C:\\drivers\\fuzz.DLL"), ec);
  if (ec) abort();
  DRIVER_INFO_2W d{};
  d.cVersion = 3;
  d.pName = const_cast<LPWSTR>(u"Fuzz Driver");
  d.pDataFile = const_cast<LPWSTR>(u"C:\\drivers\\fuzz.pdd");
  if (!AddPrinterDriverW(nullptr, 2, reinterpret_cast<LPBYTE>(&d))) abort();
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<LPWSTR>(u"Fuzz");
  p.pDriverName = const_cast<LPWSTR>(u"Fuzz Driver");
  p.pPortName = const_cast<LPWSTR>(u"/dev/null");
  HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  if (!printer) abort();
  return printer;
}

}  // namespace fuzz_setup
