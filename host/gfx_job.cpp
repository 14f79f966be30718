// The engine's side of a print job.
#include "gfx_job.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cli.h"
#include "job_options.h"
#include "orqui_library.h"
#include "page_canvas.h"
#include "platform/engine.h"
#include "platform/kernel.h"
#include "platform/module.h"
#include "platform/spooler.h"
#include "settings/devmode.h"
#include "spooler_util.h"

namespace orqprint {

namespace {

// How the engine ends a document it gives up on.
constexpr FLONG kEndDocAbort = 0x1;

// The graphics library, enabled, with the entry points the job calls.
class Driver {
 public:
  // DrvDisableDriver lives in the library's own code, so it has to run before FreeLibrary. Device
  // calls into that code too: RunGfxJob declares its Driver ahead of its Device, so the device is
  // destroyed first.
  ~Driver() {
    if (disable_) disable_();
    if (module_) FreeLibrary(module_);
  }

  // Returns false with *error set on failure; whatever was loaded by then is left for the
  // destructor to release.
  bool Load(HANDLE printer, std::string* error) {
    // The built-in name is the fallback for when the spooler gives no driver record or the record
    // has an empty path.
    std::u16string name = kOrqGfxName;
    SpoolerRecord record;
    if (GetDriverRecord(printer, 2, &record)) {
      const auto* driver = record.as<DRIVER_INFO_2W>();
      if (driver && driver->pDriverPath && driver->pDriverPath[0]) name = driver->pDriverPath;
    }
    module_ = LoadLibraryW(name.c_str());
    if (!module_) {
      *error = "cannot load the graphics library " + Narrow(name.c_str());
      return false;
    }
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(module_, "DrvEnableDriver"));
    disable_ = reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(module_, "DrvDisableDriver"));
    if (!enable || !disable_ || !enable(DDI_DRIVER_VERSION_NT5, sizeof ded_, &ded_)) {
      // An enable that failed must not be paired with a disable, so the pointer is cleared; the
      // destructor then just frees the module.
      disable_ = nullptr;
      *error = "the graphics library " + Narrow(name.c_str()) + " cannot be enabled";
      return false;
    }
    return true;
  }

  const DRVENABLEDATA& table() const { return ded_; }

 private:
  HMODULE module_ = 0;
  PFN_DrvDisableDriver disable_ = nullptr;
  DRVENABLEDATA ded_{};
};

// One device record of the driver with its surface, as the engine holds
// it.
class Device {
 public:
  // Disable clears what it releases, so running it here after an explicit call does nothing more.
  ~Device() { Disable(); }

  // Builds the record in the engine's order: engine device, driver PDEV, completion, surface,
  // lock. A failure at any step returns false and leaves the earlier steps in the fields, from
  // which Disable undoes just what was reached.
  bool Enable(const Driver& driver, HANDLE printer, const std::u16string& printer_name, tagDRVDEVMODE* dm,
              std::string* error) {
    hdev_ = OrqEngCreateDevice(&driver.table());
    if (!hdev_) {
      *error = "the graphics library's function table is not usable";
      return false;
    }
    Look(INDEX_DrvEnablePDEV, &enable_pdev_);
    Look(INDEX_DrvCompletePDEV, &complete_pdev_);
    Look(INDEX_DrvResetPDEV, &reset_pdev_);
    Look(INDEX_DrvDisablePDEV, &disable_pdev_);
    Look(INDEX_DrvEnableSurface, &enable_surface_);
    Look(INDEX_DrvDisableSurface, &disable_surface_);
    Look(INDEX_DrvStartDoc, &start_doc);
    Look(INDEX_DrvEndDoc, &end_doc);
    Look(INDEX_DrvStartPage, &start_page);
    Look(INDEX_DrvSendPage, &send_page);
    Look(INDEX_DrvStartBanding, &start_banding);
    Look(INDEX_DrvNextBand, &next_band);
    // DrvResetPDEV and the two banding entries are left out of this test because a driver can do
    // without them: TakeOver then returns false and Banded reports no banding.
    if (!enable_pdev_ || !complete_pdev_ || !disable_pdev_ || !enable_surface_ || !disable_surface_ || !start_doc ||
        !end_doc || !start_page || !send_page) {
      *error = "the graphics library lacks a document or page entry point";
      return false;
    }
    // DrvEnablePDEV takes a writable string, hence a copy of the const printer name.
    std::u16string device = printer_name;
    pdev_ = enable_pdev_(reinterpret_cast<DEVMODEW*>(dm), nullptr, 0, nullptr, sizeof gdi_,
                         reinterpret_cast<ULONG*>(&gdi_), sizeof devinfo_, &devinfo_, hdev_, device.data(), printer);
    if (!pdev_) {
      *error = "the graphics library refused the printer's settings";
      return false;
    }
    // The driver learns its engine handle here, before it is asked for a surface.
    complete_pdev_(pdev_, hdev_);
    OrqEngCompletePDEV(hdev_, pdev_, devinfo_.hpalDefault);
    hsurf_ = enable_surface_(pdev_);
    pso_ = hsurf_ ? EngLockSurface(hsurf_) : nullptr;
    if (!pso_) {
      *error = "the graphics library gives no drawing surface";
      return false;
    }
    return true;
  }

  // Hands the running job of `old` to this record.
  bool TakeOver(Device& old) { return reset_pdev_ && reset_pdev_(old.pdev_, pdev_); }

  // Undoes Enable in reverse: unlock, surface, PDEV, engine device. A set pdev_ means Enable had
  // already checked both disable entry points, so they are called without a test. Resetting the
  // fields makes a second call harmless.
  void Disable() {
    if (pso_) EngUnlockSurface(pso_);
    pso_ = nullptr;
    if (pdev_) {
      if (hsurf_) disable_surface_(pdev_);
      disable_pdev_(pdev_);
    }
    pdev_ = nullptr;
    hsurf_ = 0;
    if (hdev_) OrqEngDeleteDevice(hdev_);
    hdev_ = 0;
  }

  SURFOBJ* surface() const { return pso_; }
  // Whether the driver marked its surface for banding and can band.
  bool Banded() const {
    BOOL banding = FALSE;
    return hsurf_ && OrqEngSurfaceState(hsurf_, nullptr, nullptr, &banding) && banding && start_banding && next_band;
  }
  // The canvas of a page drawn on this device.
  void Canvas(PageCanvas* canvas) const {
    // Only the device's own values are replaced; the rest of the canvas carries over from the page
    // before.
    canvas->hdev = hdev_;
    canvas->surface = pso_;
    canvas->dpi_x = static_cast<LONG>(gdi_.ulLogPixelsX);
    canvas->dpi_y = static_cast<LONG>(gdi_.ulLogPixelsY);
  }

  PFN_DrvStartDoc start_doc = nullptr;
  PFN_DrvEndDoc end_doc = nullptr;
  PFN_DrvStartPage start_page = nullptr;
  PFN_DrvSendPage send_page = nullptr;
  PFN_DrvStartBanding start_banding = nullptr;
  PFN_DrvNextBand next_band = nullptr;

 private:
  template <typename F>
  void Look(ULONG index, F* out) {
    *out = reinterpret_cast<F>(OrqEngDriverFunction(hdev_, index));
  }

  // The handles below are zero or null until Enable reaches their step, and Disable relies on
  // that.
  HDEV hdev_ = 0;
  DHPDEV pdev_ = nullptr;
  HSURF hsurf_ = 0;
  SURFOBJ* pso_ = nullptr;
  GDIINFO gdi_{};
  DEVINFO devinfo_{};
  PFN_DrvEnablePDEV enable_pdev_ = nullptr;
  PFN_DrvCompletePDEV complete_pdev_ = nullptr;
  PFN_DrvResetPDEV reset_pdev_ = nullptr;
  PFN_DrvDisablePDEV disable_pdev_ = nullptr;
  PFN_DrvEnableSurface enable_surface_ = nullptr;
  PFN_DrvDisableSurface disable_surface_ = nullptr;
};

std::string Where(const ScriptPage& page) {
  return page.source + ":" + std::to_string(page.line);
}

// More bands than any page of the driver's can have (a poster grid is at
// most a few hundred tiles): a driver that never ends its walk stops here.
constexpr int kMaxBands = 65536;

// The page's drawing commands, each drawn by its part of the driver.
bool DrawPage(PageCanvas& canvas, const ScriptPage& page, std::string* error) {
  for (size_t n = 0; n < page.CommandCount(); ++n) {
    const ScriptCommand command = page.Command(n);
    const ScriptCommandSpec* spec = FindScriptCommand(command.name);
    std::string why;
    // A command with no spec, or whose spec has no run function, is passed over without an error.
    if (spec && spec->run && !spec->run(canvas, command, &why)) {
      *error = page.source + ":" + std::to_string(command.line) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace

// Runs the whole job and returns true only if the driver and then the spooler finished the
// document. Failures before StartDocPrinterW return at once; after it they clear ok and leave the
// page loop, so that the shared ending below can close the driver's document and the spooler's
// job.
bool RunGfxJob(const JobRequest& request, std::string* error) {
  PrinterSession& session = *request.session;
  const std::vector<ScriptPage>& pages = *request.pages;
  const HANDLE printer = session.printer.handle();
  const std::u16string& printer_name = session.printer.name();
  // Assignments go through to the session's own settings, so a later page's settings add to those
  // of earlier pages, and devmode() reflects them when the next Device is enabled.
  PrinterOptions options(&session.settings, session.color_device);
  auto apply = [&](const ScriptPage& page) {
    for (const std::string& setting : page.settings) {
      std::string why;
      if (!options.Assign(setting, &why)) {
        *error = Where(page) + ": " + why;
        return false;
      }
    }
    return true;
  };
  // Settings of the first page are the document's own.
  if (!pages.empty() && !apply(pages[0])) return false;

  Driver driver;
  if (!driver.Load(printer, error)) return false;
  auto device = std::make_unique<Device>();
  if (!device->Enable(driver, printer, printer_name, session.settings.devmode(), error)) return false;

  std::u16string document = request.document, output = Wide(request.output);
  DOC_INFO_1W doc{document.data(), output.data(), nullptr};
  const DWORD job_id = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&doc));
  if (!job_id) {
    *error = "the spooler cannot start the document: " + SpoolerError(GetLastError());
    return false;
  }
  bool started = device->start_doc(device->surface(), document.data(), job_id) != FALSE;
  // A refused start skips the page loop and end_doc, but the spooler job is already open and is
  // still aborted at the end.
  bool ok = started;
  if (!ok) *error = "the driver refused to start the document";

  // What the drawing commands keep from page to page.
  PageCanvas canvas;
  for (size_t i = 0; ok && i < pages.size(); ++i) {
    const ScriptPage& page = pages[i];
    if (i > 0 && !page.settings.empty()) {
      if (!apply(page)) {
        ok = false;
        break;
      }
      // The new settings get a device record of their own, which takes the
      // open job over and starts again on it.
      auto next = std::make_unique<Device>();
      if (!next->Enable(driver, printer, printer_name, session.settings.devmode(), error)) {
        ok = false;
        break;
      }
      // Both records must be alive here. If the takeover fails, device is still the old record,
      // and the abort below goes to it.
      if (!next->TakeOver(*device)) {
        *error = Where(page) + ": the driver cannot take the job over to the new settings";
        ok = false;
        break;
      }
      // The old record is disabled by this move, after the new one has taken its job. The same
      // job_id is used again, since the spooler's document stays open throughout.
      device = std::move(next);
      if (!device->start_doc(device->surface(), document.data(), job_id)) {
        *error = Where(page) + ": the driver refused the new settings";
        ok = false;
        break;
      }
    }
    if (!device->start_page(device->surface())) {
      *error = Where(page) + ": the driver refused to start the page";
      ok = false;
      break;
    }
    // Refreshed for each page because a settings change may have brought a new surface and
    // resolution.
    device->Canvas(&canvas);
    if (device->Banded()) {
      // The engine's band loop: the page's drawing is played again for
      // each band, from the state the page started with, until the driver
      // answers the origin (-1, -1).  The driver ends each band's page.
      const PageCanvas start = canvas.Copy();
      POINTL band{0, 0};
      if (!device->start_banding(device->surface(), &band)) {
        *error = Where(page) + ": the driver refused to start the page's bands";
        ok = false;
        break;
      }
      for (int n = 0;; ++n) {
        if (n == kMaxBands) {
          *error = Where(page) + ": the driver does not end the page's bands";
          ok = false;
          break;
        }
        // Without a fresh copy, state changed by one band's commands would leak into the replay
        // for the next.
        canvas = start.Copy();
        // Drawing code subtracts this origin. Text at y = 72 points and 600 dpi lies at pixel 600;
        // in a band starting at 512 it is drawn at 88.
        canvas.band = band;
        if (!DrawPage(canvas, page, error)) {
          ok = false;
          break;
        }
        if (!device->next_band(device->surface(), &band)) {
          *error = Where(page) + ": the driver could not end the page";
          ok = false;
          break;
        }
        // next_band has put either the next origin or the end mark in band, so the test must come
        // before another replay.
        if (band.x == -1 && band.y == -1) break;
      }
      // The canvas outlives the page, and an unbanded page drawn next must not be shifted by the
      // last band's origin.
      canvas.band = POINTL{0, 0};
      if (!ok) break;
    } else {
      if (!DrawPage(canvas, page, error)) {
        ok = false;
        break;
      }
      // Reached just for unbanded pages; on banded ones next_band does this work.
      if (!device->send_page(device->surface())) {
        *error = Where(page) + ": the driver could not end the page";
        ok = false;
        break;
      }
    }
    if (request.progress) {
      std::fprintf(stderr, "\rorqprint: page %zu of %zu", i + 1, pages.size());
      std::fflush(stderr);
    }
  }
  if (request.progress) std::fprintf(stderr, "\n");
  if (started) {
    // Called after a failed page as well, with the abort flag, so that a document the driver
    // started is also ended there.
    const BOOL ended = device->end_doc(device->surface(), ok ? 0 : kEndDocAbort);
    // After an earlier failure *error already holds the cause and is kept.
    if (ok && !ended) {
      *error = "the driver could not finish the document";
      ok = false;
    }
  }
  if (ok) {
    // The spooler's document closes after the driver's, since end_doc may still have output to
    // send.
    if (!EndDocPrinter(printer)) {
      *error = "the spooler could not finish the document: " + SpoolerError(GetLastError());
      ok = false;
    }
  } else {
    AbortPrinter(printer);
  }
  device->Disable();
  return ok;
}

}  // namespace orqprint
