// Documents and pages: the job set-up at the document start, the records
// that tell the job library where the job stands, and the release of the
// job's state at its end.  The job library sees, for one page:
//   [document] device record (flag 0x10), devmode, document name;
//   [page] DrvSplStartPage, device record, devmode, the page's data,
//          device record, devmode, DrvSplEndPage;
//   [end] DrvSplEndDoc, DrvSplClose.
// While the job is not reordered the page data bypasses the job library
// and goes to the spooler in call order.
#include "draw/gfx_drawing.h"
#include "draw/paths.h"
#include "draw/xfers.h"
#include "gfx_config_internal.h"
#include "gfx_internal.h"
#include "job/spool_exports.h"
#include "render/engines.h"
#include "render/gfx_entry.h"
#include "render/job_channel.h"
#include "render/pxl_operators.h"
#include "settings/devmode.h"
#include "settings/drvlib.h"

namespace {

constexpr DWORD kDMDropFontsEachPage = 0x8000000;
constexpr BYTE kUnknownByte = 255;

bool Monochrome(const PDEV* pdev) {
  return (pdev->pdm->wEmulation & kEmulationColor) == 0;
}

BOOL OpenJob(PDEV* pdev) {
  if (!pdev->hJob) pdev->hJob = DrvSplStartDoc(pdev->hPrinter, 1);
  return pdev->hJob != nullptr;
}

// The set-up of a job on a record that did not take it over in a reset.
BOOL SetUpJob(PDEV* pdev, LPCWSTR docName) {
  if (!DIBFUNC_InitTable(pdev)) return FALSE;
  if (!SetJobClassLevel(pdev) || !InitDeviceDither(pdev)) {
    DIBFUNC_FreeTable(pdev);
    return FALSE;
  }
  pdev->cPages = 0;
  pdev->cLayoutPages = 0;
  pdev->bJobByte = 0;
  pdev->abReserved44[0] = 0;
  if (pdev->dwDLFontMem != 0) {
    ClearDownloadedFonts(pdev, FALSE);
    FreeDLFontMem(pdev);
    InitDLFontMem(pdev);
  }
  InitLayout(&pdev->Layout, pdev->pdm->bPagesPerSheet & 0x3F);
  DefaultLayout(pdev);
  if (LayoutNupOn(&pdev->Layout)) InitSubPages(pdev);
  gfx::FreeBlock(pdev->pDocName);
  pdev->pDocName = nullptr;
  if (docName) {
    pdev->pDocName = gfx::CopyText(docName);
    if (!pdev->pDocName) return FALSE;
  }
  return TRUE;
}

// The steps of DrvStartDoc on a checked record.
BOOL StartDocument(PDEV* pdev, LPCWSTR docName) {
  if (!OpenJob(pdev)) return FALSE;
  pdev->dwFlags |= kPdevJobStarted;
  if (pdev->dwFlags & kPdevTookOverJob) {
    DevWrite(pdev, nullptr, kDevWriteFlush);
  } else if (!SetUpJob(pdev, docName)) {
    return FALSE;
  }
  pdev->bWritePDLComment = GetByteFromRegistry(pdev->hPrinter, REGKEY_WRITEPDLCOMMENT);
  if (pdev->dwFlags & kPdevPageStarted) pdev->bPageState |= kPageOpenDoc;
  pdev->xl.bCmdFill = 0;
  // Only the device record sent here carries the flag.
  pdev->dwFlags |= kPdevSendingAtStartDoc;
  DevWrite(pdev, nullptr, kDevWriteDevice);
  pdev->dwFlags &= ~kPdevSendingAtStartDoc;
  DevWrite(pdev, nullptr, kDevWriteDevmode);
  if (pdev->pDocName) DevWrite(pdev, nullptr, kDevWriteDocName);
  if (Monochrome(pdev)) {
    if (!AllocXfers(&pdev->apXfers[0], &pdev->apXfers[1], &pdev->apXfers[2]) ||
        !InitializeXfers(pdev->pdm, pdev->apXfers[0], pdev->apXfers[1], pdev->apXfers[2]))
      return FALSE;
  }
  return DRVENG_StartJob(pdev);
}

// Every page and poster tile starts with nothing known of the printer's
// state: the writer's caches and the drawing code's beside them (the
// colour-correction object type among them).
void InitializePageState(PDEV* pdev) {
  PCL6InitializePageGS(pdev);
}

void DropDownloadedFonts(PDEV* pdev) {
  ClearDownloadedFonts(pdev, TRUE);
  InitDLFontMem(pdev);
}

}  // namespace

extern "C" {

BOOL DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD) {
  PDEV* pdev = gfx::PdevOf(pso);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  return StartDocument(pdev, pwszDocName);
}

BOOL DrvStartPage(SURFOBJ* pso) {
  PDEV* pdev = gfx::PdevOf(pso);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  // A page without a document start: the job is opened and set up as a
  // document without a name would be, so that the page has its stretcher
  // table, class level, screens, transfer tables and layout.
  if (!(pdev->dwFlags & kPdevJobStarted) && !StartDocument(pdev, nullptr)) return FALSE;
  if (!OpenJob(pdev)) return FALSE;
  if (!DrvSplStartPage(pdev->hJob)) return FALSE;
  if (pdev->dwFlags & kPdevOutputFailed) return FALSE;
  pdev->dwFlags |= kPdevPageStarted;
  pdev->bPageState |= kPageOpen | kPageOpenDoc | kPageStarting;
  pdev->xl.dwPageFlags = kPageFlagsAtPageStart;
  if (LayoutNupOn(&pdev->Layout)) {
    if (pdev->cPages == 0) {
      InitSubPages(pdev);
      pdev->cLayoutPages = 0;
    }
    NewSubPage(pdev);
  }
  InitializePageState(pdev);
  DevWrite(pdev, nullptr, kDevWriteDevice);
  DevWrite(pdev, nullptr, kDevWriteDevmode);
  return DRVENG_FlushPage(pdev);
}

BOOL DrvSendPage(SURFOBJ* pso) {
  PDEV* pdev = gfx::PdevOf(pso);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  const bool nup = LayoutNupOn(&pdev->Layout);
  if (nup) OutlineSubPage(pdev);
  DevWrite(pdev, nullptr, kDevWriteFlush);
  pdev->cPages += 1;
  pdev->cLayoutPages += 1;
  bool dropped = false;
  if (pdev->pdm->dwDMFlags & kDMDropFontsEachPage) {
    DropDownloadedFonts(pdev);
    dropped = true;
    DevWrite(pdev, nullptr, kDevWriteFlush);
  }
  pdev->bPageState &= ~kPageOpen;
  // A reordered job's pages stand on their own: no font or state of one
  // page may be assumed by the next.
  if (LayoutSortWord(&pdev->Layout) != 0) {
    if (!dropped) DropDownloadedFonts(pdev);
    DefaultDevice(pdev, FALSE);
    DevWrite(pdev, nullptr, kDevWriteFlush);
  }
  DevWrite(pdev, nullptr, kDevWriteDevice);
  DevWrite(pdev, nullptr, kDevWriteDevmode);
  pdev->bPageState &= ~kPageDrawn;
  if (pdev->hJob) DrvSplEndPage(pdev->hJob);
  if (nup) EndSubPage(pdev);
  return TRUE;
}

BOOL DrvEndDoc(SURFOBJ* pso, FLONG) {
  PDEV* pdev = gfx::PdevOf(pso);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  if (LayoutSortWord(&pdev->Layout) == 0) PCLClrFontDown(pdev);
  // Bytes written after the last page (a pass-through escape, say) leave
  // now, also in a recorded job: left in the buffer they would open the
  // next job of this device record.
  DevWrite(pdev, nullptr, kDevWriteFlush);
  pdev->dwFlags &= ~(kPdevJobStarted | kPdevPageStarted | kPdevTookOverJob);
  pdev->xl.dwPageFlags = 0;
  pdev->xl.bColorSpace = kPxlUnknownColor;
  pdev->abDrawModeCaches[0] = kUnknownByte;
  pdev->abDrawModeCaches[1] = kUnknownByte;
  pdev->abDrawModeCaches[2] = kUnknownByte;
  pdev->bPageState &= ~(kPageOpen | kPageOpenDoc);
  if (pdev->pdm->bEmulationOverride) {
    pdev->pdm->bEmulationOverride = 0;
    pdev->pdm->wEmulation = kEmulationPCLXL;
  }
  FreeDeviceDither(pdev);
  DIBFUNC_FreeTable(pdev);
  if (Monochrome(pdev)) FreeXfers(&pdev->apXfers[0], &pdev->apXfers[1], &pdev->apXfers[2]);
  BOOL delivered = TRUE;
  if (pdev->hJob) {
    // The job library reports output it could not deliver itself.
    delivered = DrvSplEndDoc(pdev->hJob);
    DrvSplClose(pdev->hJob);
    pdev->hJob = nullptr;
  }
  const BOOL hooks = DRVENG_EndJob(pdev);
  // A document whose output could not be delivered did not print.
  return hooks && delivered && !(pdev->dwFlags & kPdevOutputFailed);
}

BOOL DrvStartBanding(SURFOBJ* pso, POINTL* pptl) {
  if (pptl) *pptl = POINTL{0, 0};
  PDEV* pdev = gfx::PdevOf(pso);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  LAYOUT& layout = pdev->Layout;
  if (LayoutNupOn(&layout) && layout.Poster.lColumns && layout.Poster.lRows) {
    ResetPosterPage(&layout.Poster);
    GetNextPosterPage(&layout, &layout.Poster);
    GetPosterCoordinates(pdev, pptl);
    PDL_SetTranslation(pdev, &layout);
  }
  return TRUE;
}

BOOL DrvNextBand(SURFOBJ* pso, POINTL* pptl) {
  PDEV* pdev = gfx::PdevOf(pso);
  if (!gfx::CheckPdev(pdev)) return FALSE;
  const BOOL sent = DrvSendPage(pso);
  if (pptl) *pptl = POINTL{-1, -1};
  if (!sent) return FALSE;
  LAYOUT& layout = pdev->Layout;
  POSTERSETTINGS& ps = layout.Poster;
  if (!LayoutNupOn(&layout) || !ps.lColumns || !ps.lRows) return TRUE;
  GetNextPosterPage(&layout, &ps);
  POINTL origin{-1, -1};
  GetPosterCoordinates(pdev, &origin);
  if (pptl) *pptl = origin;
  if (ps.lCurRow > ps.lRows) {
    ps.lColumns = 0;
    ps.lRows = 0;
    if (pptl) *pptl = POINTL{-1, -1};
    return TRUE;
  }
  // DrvSendPage has ended the tile's page in the job library already; an
  // "EndPage" record as well would end it twice (and draw a second
  // watermark outside any page).  The next tile starts as a page of its
  // own.
  DevWrite(pdev, nullptr, kDevWriteDevice);
  DevWrite(pdev, nullptr, kDevWriteDevmode);
  PDL_SetTranslation(pdev, &layout);
  DevWrite(pdev, kSplStartPageText, kDevWriteStartPage);
  InitializePageState(pdev);
  return TRUE;
}

}  // extern "C"
