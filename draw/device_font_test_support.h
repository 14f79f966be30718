// Test support for device fonts and text output: the test device record
// with the printer's resident fonts loaded from the library's font-metric
// resources, and engine font objects of them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "device_fonts_internal.h"
#include "draw/gfx_drawing.h"
#include "pdev_test_support.h"
#include "platform/engine.h"
#include "platform/module.h"

namespace draw_test {

class DeviceFontDevice : public TestDevice {
 public:
  explicit DeviceFontDevice(DWORD count = kMaxDeviceFonts, DeviceOptions o = {}) : TestDevice(o) {
    PDEV* p = pdev();
    // The resources live in the module the drawing code is linked into.
    p->hModule = OrqModuleFromAddress(reinterpret_cast<const void*>(&GetFont));
    p->cROMFonts = count;
    fonts_.assign(count, nullptr);
    p->ppDevFonts = fonts_.data();
    for (DWORD n = 1; n <= count; ++n) fonts_[n - 1] = GetFont(p, n);
  }
  ~DeviceFontDevice() {
    for (void* f : fonts_) FreeDeviceFont(f);
    pdev()->ppDevFonts = nullptr;
    pdev()->cROMFonts = 0;
  }
  const Ntm* Font(DWORD n) const { return n && n <= fonts_.size() ? static_cast<const Ntm*>(fonts_[n - 1]) : nullptr; }
  bool AllLoaded() const {
    for (void* f : fonts_)
      if (!f) return false;
    return true;
  }

 private:
  std::vector<void*> fonts_;
};

// An engine font object of device font n, `em_px` pixels high, turned by
// `tenths` of a degree; deleted with the object.
class DeviceFontObject {
 public:
  DeviceFontObject(const DeviceFontDevice& d, DWORD n, LONG em_px, LONG tenths = 0, LONG em_width_px = 0,
                   LONG dpi = 600) {
    OrqEngFontRequest r{};
    r.device_ifi = d.Font(n) ? d.Font(n)->pIfi : nullptr;
    r.device_face = n;
    r.em_height_px = em_px;
    r.em_width_px = em_width_px;
    r.escapement = tenths;
    r.resolution = SIZE{dpi, dpi};
    fo_ = OrqEngCreateFont(&r);
  }
  ~DeviceFontObject() {
    if (fo_) OrqEngDeleteFont(fo_);
  }
  DeviceFontObject(const DeviceFontObject&) = delete;
  DeviceFontObject& operator=(const DeviceFontObject&) = delete;
  FONTOBJ* get() const { return fo_; }

 private:
  FONTOBJ* fo_ = nullptr;
};

}  // namespace draw_test
