// The colour-correction switch of the graphics library.

#include <cstring>

#include "color_correct_internal.h"
#include "draw/dithers.h"
#include "platform/kernel.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"

namespace {

// Prepares the printer's colour handling whenever the kind of object being drawn changes.
// DRVCC_SetObjectType returns at once for the current type; otherwise it clears the colour cache
// bits and has DRVCC_SetColorCorrect do the switch. Monochrome jobs select the setting's halftone
// screen, while colour jobs send colour space, halftone method and colour treatment once and mark
// the type in abPaletteCache. PDL_ResetPaletteArray drops these marks, so every type is set up
// again on its next switch.
bool Colour(const PDEV* pdev) {
  return pdev->pdm->wEmulation & kEmulationColor;
}

// The decimal number at the start of a UTF-16 slot of `chars` characters.
DWORD SlotNumber(const BYTE* slot, DWORD chars) {
  // The first character that is not a digit ends the number, so a slot without leading digits
  // yields 0.
  DWORD v = 0;
  for (DWORD i = 0; i < chars; ++i) {
    const WCHAR c = static_cast<WCHAR>(slot[2 * i] | slot[2 * i + 1] << 8);
    if (c < u'0' || c > u'9') break;
    v = v * 10 + (c - u'0');
    if (v > 0xFFFF) break;  // a colour treatment is a byte; stop long before wrapping
  }
  return v;
}

void SetCaches(PDEV* pdev, BYTE type) {
  const BYTE depth = type == 3 ? pxl::e1Bit : pxl::e8Bit;
  pdev->xl.bPaletteDepth = depth;
  pdev->xl.bSourceDepth = depth;
  pdev->xl.bColorMapping = pxl::eDirectPixel;
}

}  // namespace

const tagCCSETTING* DRVCC_Setting(PDEV* pdev, BYTE type) {
  const tagCOLORCORRECT& cc = pdev->pdm->ColorCorrect;
  const bool colour = Colour(pdev);
  // This test precedes the wMode one, so in colour jobs types 6 and 8 get no setting even when one
  // setting serves all objects.
  if (colour && (type == 6 || type == 8)) return nullptr;
  if (cc.wMode == 0 || type > 9) return &cc.All;
  switch (type) {
    case 0:
    case 3:
      return &cc.Text;
    case 2:
    case 4:
    case 5:
    case 8:
      return &cc.Images;
    default:  // 1, 6, 7, 9
      return &cc.Graphics;
  }
}

BOOL DRVCC_SetObjectType(PDEV* pdev, BYTE type) {
  if (!pdev || !pdev->pdm) return FALSE;
  if (pdev->bColorObjectType == type) return TRUE;
  pdev->xl.dwPageFlags &= ~kGsColourCaches;
  if (!DRVCC_SetColorCorrect(pdev, type)) return FALSE;
  // The type is stored only after a successful switch, so a failed one is tried again on the next
  // call.
  pdev->bColorObjectType = type;
  return TRUE;
}

BOOL DRVCC_SetColorCorrect(PDEV* pdev, BYTE type) {
  const tagCCSETTING* setting = DRVCC_Setting(pdev, type);
  if (!Colour(pdev)) {
    // The setting's halftone screen; an index past the device's screens
    // selects nothing and the switch fails.
    return setting && DRVHT_SelectDither(static_cast<PDITHERLIST>(pdev->pDithers), setting->bRendAlg) != nullptr;
  }
  if (PDL_PalInitialized(pdev, type)) return TRUE;
  PDL_InitPalette(pdev, setting, type);
  return TRUE;
}

void PDL_ResetPaletteArray(PDEV* pdev) {
  std::memset(pdev->abPaletteCache, 0, sizeof pdev->abPaletteCache);
}

BOOL PDL_PalInitialized(PDEV* pdev, BYTE type) {
  // Types from 40 up have no flag and count as not set up each time.
  return type < kPaletteFlags && pdev->abPaletteCache[type];
}

void PDL_InitPalette(PDEV* pdev, const tagCCSETTING* setting, BYTE type) {
  PCLSetColorSpace(&pdev->xl, pxl::eRGB);
  if (setting) {
    SetRendAlg(pdev, setting, type);
    SetColorMap(pdev, setting, type);
  } else {
    pdev->xl.bColorMapping = pxl::eDirectPixel;
    pdev->xl.bPaletteDepth = pxl::e8Bit;
    pdev->xl.bSourceDepth = pxl::e8Bit;
  }
  if (type < kPaletteFlags) pdev->abPaletteCache[type] = 1;
}

BOOL SetRendAlg(PDEV* pdev, const tagCCSETTING*, BYTE) {
  PCLSetHalftoneMethod(&pdev->xl, 0);
  return TRUE;
}

BOOL SetColorMap(PDEV* pdev, const tagCCSETTING* setting, BYTE type) {
  if (!pdev || !pdev->pdm || !setting || !RetrieveDeviceInfo(pdev->pdm, nullptr)) return FALSE;
  HGLOBAL h = pdev->pdm->hDeviceInfo;
  // The block must hold the full header before its section table is read.
  if (!h || GlobalSize(h) < kBddHeaderBytes) return FALSE;
  const BDD* header = static_cast<const BDD*>(GlobalLock(h));
  if (!header) return FALSE;
  const SECTINFO& s = header->Sect[kSectCMapValue];
  if (s.dwCount) {
    // bColorMap comes from the devmode: an index past the section's items
    // names no treatment and sends nothing.
    const BYTE* data = nullptr;
    // An item must hold at least one UTF-16 character, and the block must cover all items, before
    // the slot is addressed.
    if (setting->bColorMap < s.dwCount && s.dwItemSize >= 2 && s.hData &&
        GlobalSize(s.hData) >= static_cast<SIZE_T>(s.dwItemSize) * s.dwCount)
      data = static_cast<const BYTE*>(GlobalLock(s.hData));
    if (data) {
      const DWORD t = SlotNumber(data + s.dwItemSize * setting->bColorMap, s.dwItemSize / 2);
      GlobalUnlock(s.hData);
      // A low byte of 255 sends no treatment and leaves the cached depths alone. Only the low byte
      // counts: 258 would send 2.
      if ((t & 0xFF) != 255) {
        PCLSetColorTreatment(&pdev->xl, static_cast<BYTE>(t));
        SetCaches(pdev, type);
      }
    }
  } else if (setting->bColorMap < 8) {
    // Without a treatment section nothing is sent; an index below 8 just updates the cached depths
    // and mapping.
    SetCaches(pdev, type);
  }
  GlobalUnlock(h);
  return TRUE;
}

void PDL_PrepPaletteSelect(PDEV*) {}
void PDL_SelectPalette(PDEV*, BYTE) {}
