// A spooler write that fails, or writes short, at any point of a job run
// through the graphics and job libraries as the graphics engine runs it:
// the job is never reported as printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "orqprint_fixture.h"
#include "platform/engine.h"
#include "platform/module.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "run_program.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

using orq_test::e2e::Models;
using orq_test::e2e::ReadFile;

// Runs the same job again and again with one spooler write broken, moving the break one write
// later each time until it falls past the job's end. SetUp stores the printer's defaults, loads
// the driver and opens the printer; Job then makes the engine's calls through the table in ded_
// and hands back the combined result with the bytes written. The test tells a hit from a miss by
// comparing those bytes with an undisturbed run, so equal jobs must give equal output.
class OutputFailureTest : public orq_test::OrqprintFixture {
 protected:
  void SetUp() override {
    orq_test::ProgramResult r = Run({"install", (Models() / "quire45c.pdd").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Job passes no devmode, so these stored defaults shape it: with nup=2, five pages leave the
    // last side half filled.
    r = Run({"set", "quire45c", "font-mapping=ForceHost", "duplex=long-edge", "nup=2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const char* build = std::getenv("ORQ_BINARY_DIR");
    gfx_ = LoadLibraryW(OrqUtf8ToUtf16(std::string(build ? build : ".") + "/lib/liborqgfx.so").c_str());
    ASSERT_NE(gfx_, 0u);
    auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(gfx_, "DrvEnableDriver"));
    ASSERT_TRUE(enable && enable(DDI_DRIVER_VERSION_NT5, sizeof ded_, &ded_));
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(u"quire45c", &printer_, &defaults));
  }
  void TearDown() override {
    // Disarms the failure first, so that closing the printer and later tests run undisturbed.
    OrqFailWritePrinter(0, 0, 0);
    if (printer_) ClosePrinter(printer_);
    if (gfx_) {
      // The driver's own shutdown must come before FreeLibrary, which may unmap its code.
      if (auto disable = reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(gfx_, "DrvDisableDriver"))) disable();
      FreeLibrary(gfx_);
    }
  }

  template <typename F>
  F Fn(HDEV hdev, ULONG index) {
    // The cast is unchecked: F has to be the type that belongs to index.
    return reinterpret_cast<F>(OrqEngDriverFunction(hdev, index));
  }

  // A job of `pages` pages on the printer's defaults, as the engine runs
  // it; answers whether every call the engine checks succeeded.
  bool Job(int pages, std::string* output) {
    const std::string path = root_.Native("job.pxl");
    // Without this, a run that writes nothing could read back the previous job's bytes and pass
    // for a complete one.
    std::remove(path.c_str());
    HDEV hdev = OrqEngCreateDevice(&ded_);
    GDIINFO gdi{};
    DEVINFO devinfo{};
    std::u16string device = u"quire45c";
    DHPDEV pdev = Fn<PFN_DrvEnablePDEV>(hdev, INDEX_DrvEnablePDEV)(nullptr, nullptr, 0, nullptr, sizeof gdi,
                                                                   reinterpret_cast<ULONG*>(&gdi), sizeof devinfo,
                                                                   &devinfo, hdev, device.data(), printer_);
    EXPECT_NE(pdev, nullptr);
    if (!pdev) return false;
    Fn<PFN_DrvCompletePDEV>(hdev, INDEX_DrvCompletePDEV)(pdev, hdev);
    OrqEngCompletePDEV(hdev, pdev, devinfo.hpalDefault);
    HSURF hsurf = Fn<PFN_DrvEnableSurface>(hdev, INDEX_DrvEnableSurface)(pdev);
    SURFOBJ* pso = EngLockSurface(hsurf);
    std::u16string out16 = OrqUtf8ToUtf16(path), name = u"failing job";
    DOC_INFO_1W doc{name.data(), out16.data(), nullptr};
    DWORD id = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    bool ok = id != 0;
    // The call stands left of && so that it runs even when StartDocPrinterW returned 0.
    ok = Fn<PFN_DrvStartDoc>(hdev, INDEX_DrvStartDoc)(pso, name.data(), id) && ok;
    for (int i = 0; ok && i < pages; ++i) {
      ok = Fn<PFN_DrvStartPage>(hdev, INDEX_DrvStartPage)(pso) && ok;
      if (ok) ok = Fn<PFN_DrvSendPage>(hdev, INDEX_DrvSendPage)(pso) && ok;
    }
    // The flag is computed from the earlier result: 1 tells the driver that the job is aborted.
    ok = Fn<PFN_DrvEndDoc>(hdev, INDEX_DrvEndDoc)(pso, ok ? 0 : 1) && ok;
    ok = EndDocPrinter(printer_) && ok;
    EngUnlockSurface(pso);
    Fn<PFN_DrvDisableSurface>(hdev, INDEX_DrvDisableSurface)(pdev);
    Fn<PFN_DrvDisablePDEV>(hdev, INDEX_DrvDisablePDEV)(pdev);
    OrqEngDeleteDevice(hdev);
    *output = ReadFile(path);
    return ok;
  }

  HMODULE gfx_ = 0;
  DRVENABLEDATA ded_{};
  HANDLE printer_ = 0;
};

TEST_F(OutputFailureTest, EveryLostWriteIsReported) {
  std::string clean;
  ASSERT_TRUE(Job(5, &clean));
  ASSERT_FALSE(clean.empty());
  for (uint32_t partial : {0u, 3u}) {
    uint32_t k = 0;
    for (;; ++k) {
      SCOPED_TRACE(testing::Message() << "write " << k << ", " << partial << " bytes of it");
      // Bounds a loop that otherwise ends only on matching output.
      ASSERT_LT(k, 500u);
      OrqFailWritePrinter(k, 1, partial);
      std::string out;
      const bool ok = Job(5, &out);
      OrqFailWritePrinter(0, 0, 0);
      // With 12 writes, k from 0 to 11 would each spoil the output and k = 12 would match.
      if (out == clean) {
        EXPECT_TRUE(ok);
        break;  // past the job's last write
      }
      EXPECT_FALSE(ok);
    }
    // Guards against a loop that ended early, having broken hardly any writes.
    EXPECT_GT(k, 5u);
  }
}

}  // namespace
