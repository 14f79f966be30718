// The device surface: the printable area in device pixels, 24 bits, with
// the drawing hooks the devmode's output flags leave.
#include "gfx_internal.h"
#include "render/gfx_entry.h"
#include "settings/devmode.h"

namespace {

constexpr DWORD kDMPoster = 0x40000;
constexpr FLONG kPathHooks = HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH;
constexpr FLONG kAllHooks =
    HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | kPathHooks | HOOK_COPYBITS | HOOK_STRETCHBLTROP;
// The sum is 0x2000 + 0x400 + 0xE0 (the three path hooks) + 0x08 + 0x03, so a hook added or
// dropped above stops the build.
static_assert(kAllHooks == 0x24EB);

}  // namespace

extern "C" {

HSURF DrvEnableSurface(DHPDEV dhpdev) {
  auto* pdev = static_cast<PDEV*>(dhpdev);
  if (!gfx::CheckPdev(pdev)) return 0;
  // A repeated enable replaces the record's surface; the earlier handle must be deleted before it
  // is overwritten.
  if (pdev->hsurf) {
    EngDeleteSurface(pdev->hsurf);
    pdev->hsurf = 0;
  }
  SIZEL size{pdev->PaperFormat.lPrintWidthPx, pdev->PaperFormat.lPrintLengthPx};
  HSURF hsurf = EngCreateDeviceSurface(static_cast<DHSURF>(pdev), size, BMF_24BPP);
  if (!hsurf) return 0;
  FLONG hooks = kAllHooks;
  // A cleared hook leaves that kind of drawing to the engine: without the path hooks, 0x24EB
  // becomes 0x240B.
  if (pdev->pdm->bOutputFlags & kOutputNoPathHooks) hooks &= ~kPathHooks;
  if (pdev->pdm->bOutputFlags & kOutputNoTextHooks) hooks &= ~HOOK_TEXTOUT;
  // The banding mark, set for poster jobs, comes before the association; if either call fails, the
  // new surface is deleted and hsurf stays 0.
  if (((pdev->pdm->dwDMFlags & kDMPoster) && !EngMarkBandingSurface(hsurf)) ||
      !EngAssociateSurface(hsurf, pdev->hdev, hooks)) {
    EngDeleteSurface(hsurf);
    return 0;
  }
  pdev->hsurf = hsurf;
  return hsurf;
}

void DrvDisableSurface(DHPDEV dhpdev) {
  auto* pdev = static_cast<PDEV*>(dhpdev);
  if (!gfx::CheckPdev(pdev)) return;
  if (pdev->hsurf) EngDeleteSurface(pdev->hsurf);
  pdev->hsurf = 0;
}

}  // extern "C"
