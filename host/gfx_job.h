// One print job through the graphics library, as the graphics engine and
// the spooler run it: the driver enabled and its device record built for
// the job's devmode, a spooler document whose output goes to a file, the
// document start, each page with its drawing calls, the document end, and
// the device and driver released again.  A page whose settings change the
// devmode gets a new device record that takes the job over (a device
// reset), as an application's change of settings between pages gives.
#pragma once

#include <string>
#include <vector>

#include "page_script.h"
#include "printer_session.h"

namespace orqprint {

struct JobRequest {
  PrinterSession* session;  // the printer, its libraries and the job's settings
  std::u16string document;  // the document name the application gives
  std::string output;       // native path of the file the spooler writes
  const std::vector<ScriptPage>* pages;
  bool progress = false;  // report each page on standard error
};

// Runs the job; false with the reason.  On failure the output file holds
// whatever was written and must not be taken for a job.
bool RunGfxJob(const JobRequest& request, std::string* error);

}  // namespace orqprint
