// Enabling the driver and a device record against the sample models: the
// capability answers, the surface and its hooks, the devmode the record
// takes, and the driver-level calls.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "gfx_test_fixture.h"
#include "draw/gfx_drawing.h"
#include "render/drvfuncs.h"
#include "render/engines.h"
#include "settings/bdd_format.h"

namespace {

using gfxtest::GfxTest;

// A4 in the sample models: 595.3 x 841.9 points (5953 x 8419 in 1/720
// inch, 4960 x 7015 pixels at 600 dpi).  The imageable area 12 12 583.3
// 829.9 has margins of 120 and a printable area of 5713 x 8179: 4760 x 6815
// pixels (as the descriptions' PagePixels state), 201 x 288 mm, offset 100
// pixels.  The colour model prints full bleed by default: its second area
// 1 1 594.3 840.9 has margins of 10 and 5933 x 8399 printable, 4944 x 6999
// pixels, 209 x 296 mm, offset 8.
struct A4Answer {
  ULONG px[2];
  ULONG mm[2];
  LONG offset;
};
constexpr A4Answer kA4Normal{{4760, 6815}, {201, 288}, 100};
constexpr A4Answer kA4FullBleed{{4944, 6999}, {209, 296}, 8};
constexpr LONG kA4PaperPx[2] = {4960, 7015};

class EnableTest : public GfxTest {};

TEST_F(EnableTest, EachSampleModelAnswersItsCapabilities) {
  for (const gfxtest::Model& model : gfxtest::kModels) {
    SCOPED_TRACE(model.file);
    gfxtest::Printer& p = Install(model, OrqUtf8ToUtf16(std::string("Printer ") + model.file));
    Device d = Enable(p);
    ASSERT_NE(d.pdev, nullptr);
    const GDIINFO& g = d.gdi;
    const A4Answer& a4 = model.color ? kA4FullBleed : kA4Normal;
    EXPECT_EQ(g.ulVersion, 0x51Cu);
    EXPECT_EQ(g.ulTechnology, DT_RASPRINTER);
    EXPECT_EQ(g.ulLogPixelsX, 600u);
    EXPECT_EQ(g.ulLogPixelsY, 600u);
    EXPECT_EQ(g.ulHorzRes, a4.px[0]);
    EXPECT_EQ(g.ulVertRes, a4.px[1]);
    EXPECT_EQ(g.ulPanningHorzRes, a4.px[0]);
    EXPECT_EQ(g.ulHorzSize, a4.mm[0]);
    EXPECT_EQ(g.ulVertSize, a4.mm[1]);
    EXPECT_EQ(g.ptlPhysOffset.x, a4.offset);
    EXPECT_EQ(g.ptlPhysOffset.y, a4.offset);
    EXPECT_EQ(g.szlPhysSize.cx, kA4PaperPx[0]);
    EXPECT_EQ(g.szlPhysSize.cy, kA4PaperPx[1]);
    EXPECT_EQ(g.cBitsPixel, model.color ? 24u : 8u);
    EXPECT_EQ(g.flTextCaps, 0x19F7u);
    EXPECT_EQ(g.ulAspectXY, 848u);  // 600 x 1414 / 1000
    EXPECT_EQ(g.denStyleStep, 24);
    EXPECT_EQ(g.ciDevice.Red.x, 6380);
    EXPECT_EQ(g.ciDevice.MagentaInYellowDye, 10000);
    EXPECT_EQ(g.ulHTOutputFormat, HT_FORMAT_24BPP);
    // 600 dpi gives pattern code 7 (for a colour devmode it is picked from
    // the resolution; a monochrome one carries the same default).
    EXPECT_EQ(g.ulHTPatternSize, 7u);

    const DEVINFO& di = d.devinfo;
    EXPECT_EQ(di.flGraphicsCaps, 0xA51Fu);
    EXPECT_EQ(di.lfDefaultFont.lfHeight, -83);  // 600 dpi x 10 points / 72
    EXPECT_EQ(di.lfDefaultFont.lfPitchAndFamily, 0x31);
    EXPECT_EQ(std::u16string(di.lfDefaultFont.lfFaceName), u"Courier");
    EXPECT_EQ(std::u16string(di.lfAnsiVarFont.lfFaceName), u"CG Times");
    EXPECT_EQ(di.lfAnsiVarFont.lfPitchAndFamily, 0x12);
    EXPECT_EQ(di.iDitherFormat, BMF_24BPP);
    ULONG mode = 0;
    EXPECT_EQ(OrqEngPaletteEntries(di.hpalDefault, &mode, 0, nullptr), 0u);
    EXPECT_EQ(mode, PAL_RGB);

    // The record: its devmode is the stored defaults, configured.
    const PDEV* pdev = d.pdev;
    EXPECT_TRUE(bValidatePDEV(pdev));
    EXPECT_EQ(pdev->hPrinter, p.handle);
    EXPECT_EQ(std::u16string(pdev->pDataFile), p.pdd);
    EXPECT_EQ(pdev->bStepX, 2);
    // The surface has the printable size the engine was told.
    EXPECT_EQ(static_cast<ULONG>(pdev->PaperFormat.lPrintWidthPx), a4.px[0]);
    EXPECT_EQ(static_cast<ULONG>(pdev->PaperFormat.lPrintLengthPx), a4.px[1]);
    EXPECT_NE(pdev->xl.pCmdBuf, nullptr);
    // The model's resident fonts under its own font mapping.
    EXPECT_EQ(pdev->cROMFonts, model.color ? 80u : 45u);
    ASSERT_NE(pdev->ppDevFonts, nullptr);
    ULONG_PTR id = 0;
    EXPECT_NE(PDLQueryFont(nullptr, 0, pdev->cROMFonts, &id, d.pdev), nullptr);
    EXPECT_EQ(PDLQueryFont(nullptr, 0, pdev->cROMFonts + 1, &id, d.pdev), nullptr);
    EXPECT_EQ(pdev->pdm->pOwner, GlobalHandle(pdev));
    EXPECT_EQ(pdev->pdm->hDeviceInfo, CfgCurrentHandle());
    // No plug-in data: the devmode has no plug-in data pointer.
    EXPECT_EQ(ENV_CustData(pdev->pdm), nullptr);
    EXPECT_EQ(pdev->pdm->dwCustDataSlot, 0u);
    ASSERT_NE(pdev->pDrvFuncs, nullptr);
    EXPECT_EQ(pdev->pDrvFuncs->TextOut, &PDLTextOut);
    Disable(d);
  }
}

TEST_F(EnableTest, SurfaceHooksFollowTheOutputFlags) {
  gfxtest::Printer& p = Install(gfxtest::kQuire30);
  struct Row {
    BYTE outputFlags;
    DWORD dmFlags;
    FLONG hooks;
    ULONG textCaps;
    BOOL banding;
  };
  const Row rows[] = {
      {0x00, 0, 0x24EB, 0x19F7, FALSE},       // every hook
      {0x01, 0, 0x240B, 0x19F7, FALSE},       // no path hooks
      {0x02, 0, 0x24E3, 0, FALSE},            // no text hook, no text caps
      {0x03, 0, 0x2403, 0, FALSE},            // blits, copies and stretches only
      {0x00, 0x40000, 0x24EB, 0x19F7, TRUE},  // poster: marked for banding
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "flags " << int(r.outputFlags) << " dm " << r.dmFlags);
    std::vector<BYTE> dm = StoredDevmode(p);
    gfxtest::AsDevmode(dm)->bOutputFlags = r.outputFlags;
    gfxtest::AsDevmode(dm)->dwDMFlags |= r.dmFlags;
    Device d = Enable(p, dm.data());
    ASSERT_NE(d.pdev, nullptr);
    EXPECT_EQ(d.gdi.flTextCaps, r.textCaps);
    HSURF hsurf = DrvEnableSurface(d.pdev);
    ASSERT_NE(hsurf, 0u);
    FLONG hooks = 0;
    HDEV hdev = 0;
    BOOL banding = FALSE;
    ASSERT_TRUE(OrqEngSurfaceState(hsurf, &hooks, &hdev, &banding));
    EXPECT_EQ(hooks, r.hooks);
    EXPECT_EQ(hdev, d.hdev);
    EXPECT_EQ(banding, r.banding);
    SURFOBJ* so = EngLockSurface(hsurf);
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->sizlBitmap.cx, 4760);
    EXPECT_EQ(so->sizlBitmap.cy, 6815);
    EngUnlockSurface(so);
    DrvDisableSurface(d.pdev);
    EXPECT_EQ(d.pdev->hsurf, 0u);
    Disable(d);
  }
}

TEST_F(EnableTest, StepFollowsTheResolution) {
  gfxtest::Printer& p = Install(gfxtest::kQuire30);
  const struct {
    SHORT dpi;
    BYTE step;
  } rows[] = {{300, 3}, {600, 2}, {1200, 1}};
  for (const auto& r : rows) {
    std::vector<BYTE> dm = StoredDevmode(p);
    gfxtest::AsDevmode(dm)->dmPublic.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION;
    gfxtest::AsDevmode(dm)->dmPublic.dmPrintQuality = r.dpi;
    gfxtest::AsDevmode(dm)->dmPublic.dmYResolution = r.dpi;
    Device d = Enable(p, dm.data());
    ASSERT_NE(d.pdev, nullptr) << r.dpi;
    EXPECT_EQ(d.pdev->pdm->dmPublic.dmPrintQuality, r.dpi);
    EXPECT_EQ(d.pdev->bStepX, r.step) << r.dpi;
    EXPECT_EQ(d.pdev->bStepY, r.step) << r.dpi;
    EXPECT_EQ(d.gdi.ulLogPixelsX, static_cast<ULONG>(r.dpi));
    Disable(d);
  }
}

// The drawing surface and GDIINFO describe one page in one frame, also
// turned to landscape at a resolution whose axes differ, with and without
// full bleed.
TEST_F(EnableTest, SurfaceAndGdiInfoAgreeAtEveryOrientationAndResolution) {
  gfxtest::Printer& p = Install(gfxtest::kQuire45c);
  for (const auto& [x, y] : {std::pair<SHORT, SHORT>{600, 600}, std::pair<SHORT, SHORT>{1200, 600}})
    for (SHORT orientation : {1, 2})
      for (bool bleed : {false, true}) {
        SCOPED_TRACE(::testing::Message() << x << "x" << y << " orientation " << orientation << " bleed " << bleed);
        std::vector<BYTE> dm = StoredDevmode(p);
        tagDRVDEVMODE* in = gfxtest::AsDevmode(dm);
        in->dmPublic.dmFields |= DM_PRINTQUALITY | DM_YRESOLUTION | DM_ORIENTATION;
        in->dmPublic.dmPrintQuality = x;
        in->dmPublic.dmYResolution = y;
        in->dmPublic.dmOrientation = orientation;
        if (bleed)
          in->dwDMFlags |= kDMFullBleed;
        else
          in->dwDMFlags &= ~kDMFullBleed;
        Device d = Enable(p, dm.data());
        ASSERT_NE(d.pdev, nullptr);
        EXPECT_EQ(d.gdi.ulLogPixelsX, static_cast<ULONG>(x));
        EXPECT_EQ(d.gdi.ulLogPixelsY, static_cast<ULONG>(y));
        HSURF hsurf = DrvEnableSurface(d.pdev);
        ASSERT_NE(hsurf, 0u);
        SURFOBJ* so = EngLockSurface(hsurf);
        ASSERT_NE(so, nullptr);
        // Within a pixel of rounding.
        EXPECT_LE(std::abs(so->sizlBitmap.cx - static_cast<LONG>(d.gdi.ulHorzRes)), 1);
        EXPECT_LE(std::abs(so->sizlBitmap.cy - static_cast<LONG>(d.gdi.ulVertRes)), 1);
        EXPECT_EQ(so->sizlBitmap.cx > so->sizlBitmap.cy * x / y, orientation == 2);
        EngUnlockSurface(so);
        DrvDisableSurface(d.pdev);
        Disable(d);
      }
}

// An application hands back the driver's own devmode with its settings and
// with run-time fields that belonged to another process.  The record takes
// the settings, checked and merged; nothing of the run-time fields.
TEST_F(EnableTest, OwnDevmodeIsMergedNotCopied) {
  gfxtest::Printer& p = Install(gfxtest::kQuire30);
  std::vector<BYTE> bytes = StoredDevmode(p);
  tagDRVDEVMODE* in = gfxtest::AsDevmode(bytes);
  in->wWatermark = 3;
  in->bPagesPerSheet = 4;
  in->wZoomPercent = 150;
  in->dmPublic.dmFields |= DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION;
  in->dmPublic.dmCopies = 7;
  in->dmPublic.dmPrintQuality = 1200;
  in->dmPublic.dmYResolution = 1200;
  in->wResolution = 77;  // an index the configuration does not have
  in->hOEMSession = 0x1234;
  in->lpOEMFuncs = 0x5678;
  in->lpSavedDM = 0x9ABC;
  in->hJobName = 0x4444;
  in->pOwner = 0x7777;
  in->hFontSubTable = 0x2222;
  in->lpDevFontNames = 0x3333;
  Device d = Enable(p, bytes.data());
  ASSERT_NE(d.pdev, nullptr);
  const tagDRVDEVMODE* dm = d.pdev->pdm;
  EXPECT_EQ(dm->wWatermark, 3);
  EXPECT_EQ(dm->bPagesPerSheet, 4);
  EXPECT_EQ(dm->wZoomPercent, 150);
  EXPECT_EQ(dm->dmPublic.dmCopies, 7);
  EXPECT_EQ(dm->dmPublic.dmPrintQuality, 1200);
  EXPECT_EQ(dm->wResolution, 1);  // the 1200-dpi entry of the list
  EXPECT_EQ(dm->hOEMSession, 0u);
  EXPECT_EQ(dm->lpOEMFuncs, 0u);
  EXPECT_EQ(dm->lpSavedDM, 0u);
  EXPECT_EQ(dm->hJobName, 0u);
  EXPECT_EQ(dm->hFontSubTable, 0u);
  EXPECT_EQ(dm->lpDevFontNames, 0u);
  EXPECT_EQ(dm->pOwner, GlobalHandle(d.pdev));
  EXPECT_EQ(d.gdi.ulLogPixelsX, 1200u);
}

TEST_F(EnableTest, FailsWithoutCacheOrDevice) {
  gfxtest::Printer& p = Install(gfxtest::kQuire30);
  // The default devmode was written on XP: its cache is BDD_Data.
  ASSERT_EQ(DeletePrinterDataW(p.handle, u"BDD_Data"), ERROR_SUCCESS);
  EXPECT_EQ(Enable(p).pdev, nullptr);
  // Without a device resolution there are no device pixels.
  std::vector<BYTE> dm = StoredDevmode(p);
  gfxtest::AsDevmode(dm)->wWinVersion = 9;  // the cache file
  gfxtest::AsDevmode(dm)->dmPublic.dmPrintQuality = -4;
  gfxtest::AsDevmode(dm)->dmPublic.dmYResolution = -4;
  ASSERT_TRUE(StoreDefaultDevmode(gfxtest::AsDevmode(dm), p.handle));
  EXPECT_EQ(Enable(p).pdev, nullptr);
  gfxtest::AsDevmode(dm)->dmPublic.dmPrintQuality = 600;
  gfxtest::AsDevmode(dm)->dmPublic.dmYResolution = 600;
  ASSERT_TRUE(StoreDefaultDevmode(gfxtest::AsDevmode(dm), p.handle));
  EXPECT_NE(Enable(p).pdev, nullptr);
}

TEST_F(EnableTest, LanguageChoosesTheDrawingTable) {
  gfxtest::Printer& p = Install(gfxtest::kQuire30);
  const struct {
    WORD emulation;
    bool enabled;
    bool slots;
  } rows[] = {
      {0x0004, true, true},    // PCL XL
      {0x8004, true, true},    // PCL XL colour
      {0x4004, true, true},    // PCL XL with the host-rendered bit
      {0x0002, true, false},   // PCL 5e: no drawing
      {0x8008, true, false},   // GDI colour
      {0x0010, false, false},  // PostScript: this driver cannot draw it
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << r.emulation);
    std::vector<BYTE> dm = StoredDevmode(p);
    gfxtest::AsDevmode(dm)->wEmulation = r.emulation;
    ASSERT_TRUE(StoreDefaultDevmode(gfxtest::AsDevmode(dm), p.handle));
    Device d = Enable(p);
    ASSERT_EQ(d.pdev != nullptr, r.enabled);
    if (!d.pdev) continue;
    ASSERT_NE(d.pdev->pDrvFuncs, nullptr);
    const DRVFUNCS& f = *d.pdev->pDrvFuncs;
    const void* slots[] = {
        reinterpret_cast<const void*>(f.CopyBits),     reinterpret_cast<const void*>(f.BitBlt),
        reinterpret_cast<const void*>(f.StretchBlt),   reinterpret_cast<const void*>(f.StrokePath),
        reinterpret_cast<const void*>(f.FillPath),     reinterpret_cast<const void*>(f.StrokeAndFillPath),
        reinterpret_cast<const void*>(f.RealizeBrush), reinterpret_cast<const void*>(f.TextOut),
        reinterpret_cast<const void*>(f.PatCopy),      reinterpret_cast<const void*>(f.StretchBltROP)};
    for (const void* s : slots) EXPECT_EQ(s != nullptr, r.slots);
    // Drawing with an empty table is not drawn; the document calls work.
    if (!r.slots) {
      RECTL rc{0, 0, 10, 10};
      EXPECT_FALSE(
          DrvBitBlt(&d.so, nullptr, nullptr, nullptr, nullptr, &rc, nullptr, nullptr, nullptr, nullptr, 0xF0F0));
      EXPECT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
      EXPECT_TRUE(DrvStartPage(&d.so));
      EXPECT_TRUE(DrvSendPage(&d.so));
      EXPECT_TRUE(DrvEndDoc(&d.so, 0));
    }
    // With only the output-function engine, the job hooks have nothing to do.
    EXPECT_TRUE(DRVENG_StartJob(d.pdev));
    EXPECT_TRUE(DRVENG_FlushPage(d.pdev));
    EXPECT_TRUE(DRVENG_EndJob(d.pdev));
    Disable(d);
  }
}

TEST(DriverTest, EnableDriverChecksTheEngine) {
  DRVENABLEDATA ded{};
  SetLastError(0);
  EXPECT_FALSE(DrvEnableDriver(0x1FFFF, sizeof ded, &ded));
  EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER_LEVEL);
  SetLastError(0);
  EXPECT_FALSE(DrvEnableDriver(DDI_DRIVER_VERSION_NT5, 11, &ded));
  EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER_LEVEL);
  ASSERT_TRUE(DrvEnableDriver(DDI_DRIVER_VERSION_NT4, sizeof ded, &ded));
  EXPECT_EQ(ded.iDriverVersion, 0x20000u);
  ASSERT_EQ(ded.c, 29u);
  const ULONG expected[] = {0,  7,  1,  2,  3,  4,  8,  35, 34, 33, 32, 57, 58, 18, 69,
                            20, 19, 23, 53, 37, 26, 27, 28, 47, 14, 15, 16, 12, 24};
  for (ULONG i = 0; i < ded.c; ++i) {
    EXPECT_EQ(ded.pdrvfn[i].iFunc, expected[i]) << i;
    EXPECT_NE(ded.pdrvfn[i].pfn, nullptr) << i;
  }
  EXPECT_EQ(reinterpret_cast<void*>(ded.pdrvfn[0].pfn), reinterpret_cast<void*>(&DrvEnablePDEV));
  DrvDisableDriver();
}

TEST(DriverTest, QueryDriverInfoAnswersUserMode) {
  DWORD needed = 0;
  BYTE small[3] = {};
  SetLastError(0);
  EXPECT_FALSE(DrvQueryDriverInfo(DRVQUERY_USERMODE, small, sizeof small, &needed));
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  DWORD value = 0;
  EXPECT_TRUE(DrvQueryDriverInfo(DRVQUERY_USERMODE, &value, sizeof value, &needed));
  EXPECT_EQ(value, 1u);
  SetLastError(0);
  EXPECT_FALSE(DrvQueryDriverInfo(2, &value, sizeof value, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
