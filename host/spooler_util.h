// What orqprint asks the spooler, in C++ terms: printers by name, their
// records and drivers, and the printer handle as an owned object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/spooler.h"
#include "platform/win_types.h"

namespace orqprint {

std::u16string Wide(const std::string& utf8);
std::string Narrow(const char16_t* s);

// A printer handle, closed with the object.
class Printer {
 public:
  Printer() = default;
  ~Printer() { Close(); }
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Opens the printer with `access` (PRINTER_ACCESS_USE, PRINTER_ALL_ACCESS);
  // false with the spooler's error code left in GetLastError.
  bool Open(const std::u16string& name, DWORD access);
  void Close();
  HANDLE handle() const { return handle_; }
  const std::u16string& name() const { return name_; }

 private:
  HANDLE handle_ = 0;
  std::u16string name_;
};

// A spooler answer of a level that carries strings: the record sits at the
// start of the bytes, its strings behind it.
struct SpoolerRecord {
  std::vector<uint64_t> storage;  // aligned for the record's pointers
  template <typename T>
  const T* as() const {
    return storage.empty() ? nullptr : reinterpret_cast<const T*>(storage.data());
  }
};

bool GetPrinterRecord(HANDLE printer, DWORD level, SpoolerRecord* out);
bool GetDriverRecord(HANDLE printer, DWORD level, SpoolerRecord* out);
// Every local printer at level 2, sorted by name.
bool EnumPrinters2(SpoolerRecord* out, DWORD* count);

// Whether the printer `name` can be opened and the spooler keeps default
// settings (a devmode) for it.
bool HasStoredDefaults(const std::u16string& name);

// Installs and removals of one store take turns: a lock on a file in the
// store, held until the program ends.  False with the file and the
// system's reason in `error`.
bool LockInstalls(std::string* error);

// Deletes the driver `driver` when no printer uses it any more: its spooler
// record, then the folder of its files when `data_file` (the driver's data
// file, a Windows path) lies in a folder of its own in the driver
// directory.  False, and nothing deleted, while a printer uses it.
bool DeleteUnusedDriver(const std::u16string& driver, const std::u16string& data_file);

// The Windows message of a spooler error, short ("no printer of that name").
std::string SpoolerError(DWORD code);

}  // namespace orqprint
