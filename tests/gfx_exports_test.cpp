// The graphics library as a loader sees it: its entry points by name, the
// hook table its DrvEnableDriver hands out, and the job exports of the job
// library it links.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/engine.h"
#include "platform/module.h"
#include "platform/text.h"

namespace {

// Looks for the library under lib/ in ORQ_BINARY_DIR, or under ./lib/ when the variable is unset.
// A failed load is not reported here, so callers check the handle for 0 before using it, and they
// release it with FreeLibrary.
HMODULE Load(const char* library) {
  const char* dir = std::getenv("ORQ_BINARY_DIR");
  std::string path = std::string(dir ? dir : ".") + "/lib/" + library;
  return LoadLibraryW(OrqUtf8ToUtf16(path).c_str());
}

TEST(GfxExports, DriverEntryPointsByName) {
  HMODULE gfx = Load("liborqgfx.so");
  ASSERT_NE(gfx, 0u);
  for (const char* name : {"DrvEnableDriver", "DrvQueryDriverInfo", "DrvDisableDriver", "DrvEnablePDEV",
                           "DrvDisablePDEV", "DrvStartDoc", "DrvEndDoc", "DrvEscape", "DrvTextOut"})
    EXPECT_NE(GetProcAddress(gfx, name), nullptr) << name;
  // Nothing of the library's inside is visible.
  EXPECT_EQ(GetProcAddress(gfx, "DevWrite"), nullptr);
  // The casts are unchecked: each PFN type has to match the exported function's real signature, or
  // the calls below are undefined.
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(gfx, "DrvEnableDriver"));
  auto query = reinterpret_cast<PFN_DrvQueryDriverInfo>(GetProcAddress(gfx, "DrvQueryDriverInfo"));
  auto disable = reinterpret_cast<PFN_DrvDisableDriver>(GetProcAddress(gfx, "DrvDisableDriver"));
  ASSERT_TRUE(enable && query && disable);
  DRVENABLEDATA ded{};
  ASSERT_TRUE(enable(DDI_DRIVER_VERSION_NT5, sizeof ded, &ded));
  // The table's entry count is pinned, so adding or dropping a hook means changing this number
  // too.
  EXPECT_EQ(ded.c, 29u);
  HDEV hdev = OrqEngCreateDevice(&ded);
  ASSERT_NE(hdev, 0u);
  // The hook reached by index through the device must be the very function exported by name.
  EXPECT_EQ(reinterpret_cast<void*>(OrqEngDriverFunction(hdev, INDEX_DrvEscape)),
            reinterpret_cast<void*>(GetProcAddress(gfx, "DrvEscape")));
  // The order matters: the device goes before the driver is disabled, and the library is unloaded
  // last because the function pointers lead into its code.
  OrqEngDeleteDevice(hdev);
  // Starting from 0 shows that the 1 below was written by the query.
  DWORD user_mode = 0, needed = 0;
  EXPECT_TRUE(query(DRVQUERY_USERMODE, &user_mode, sizeof user_mode, &needed));
  EXPECT_EQ(user_mode, 1u);
  disable();
  FreeLibrary(gfx);
}

TEST(GfxExports, JobLibraryOffersTheSixJobExports) {
  HMODULE spool = Load("liborqspool.so");
  ASSERT_NE(spool, 0u);
  for (const char* name :
       {"DrvSplStartDoc", "DrvSplStartPage", "DrvSplEndPage", "DrvSplEndDoc", "DrvSplClose", "DrvSplWritePrinter"})
    EXPECT_NE(GetProcAddress(spool, name), nullptr) << name;
  FreeLibrary(spool);
}

}  // namespace
