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

}  // namespace orqprint
