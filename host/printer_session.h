// One installed printer as the commands work with it: its spooler handle,
// its printer interface library and its default job settings.
#pragma once

#include <string>

#include "orqui_library.h"
#include "settings_api.h"
#include "spooler_util.h"

namespace orqprint {

struct PrinterSession {
  Printer printer;
  OrqUi ui;
  JobSettings settings;
  bool color_device = false;

  // Opens the printer `name` with `access` (PRINTER_ALL_ACCESS to store
  // settings) and reads its defaults; false with the reason.
  bool Open(const std::string& name, DWORD access, std::string* error);
};

// Holds the lock on one printer's settings for its lifetime, so that a
// read-modify-write of the defaults sees no other process's change in
// between.
class SettingsLock {
 public:
  explicit SettingsLock(const std::u16string& printer_name);
  ~SettingsLock();
  SettingsLock(const SettingsLock&) = delete;
  SettingsLock& operator=(const SettingsLock&) = delete;
  explicit operator bool() const { return lock_ >= 0; }

 private:
  int lock_ = -1;
};

}  // namespace orqprint
