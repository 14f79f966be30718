// The default colour-correction block of a new devmode.
//
// The rules are those of the settings-API colour keys (a colour-map index
// or a colour type per object class, lightness and saturation, a rendering
// algorithm, a printer or driver halftone, the colour space); the block is
// written here with the same checks the keys' setters make.
#include <cstring>

#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"

namespace {

// The option groups the defaults consult, by the sections that hold their
// counts and defaults (the keyword keys 110, 172 to 175, 189, 179 to 182).
constexpr int kSectDriverHalftones = kSectDrvHtId;
constexpr int kSectColorMaps = kSectCMapText;
constexpr int kSectColorSpaces = kSectCSpaceText;
constexpr int kSectPrinterHalftones = kSectPrnHtText;

constexpr WORD kKindMonoHalftone = 0x5;
constexpr WORD kKindPrinterHalftone = 0x6;
constexpr WORD kKindColorRendering = 0xA;
// The rendering algorithm each object class defaults to on colour output
// without printer halftones.
constexpr BYTE kDefaultRendering = 1;

void SetKind(tagCCSETTING& s, WORD kind) {
  s.wKind = static_cast<WORD>((s.wKind & ~0xFu) | kind);
}

int Count(tagDRVDEVMODE* dm, int section) {
  return static_cast<int>(SECTINFO_GetEntryCount(dm, section));
}

}  // namespace

BOOL DRVCC_SetDefaultCorrection(tagDRVDEVMODE* dm, tagCOLORCORRECT* block) {
  if (!block) return FALSE;
  if (dm) RetrieveDeviceInfo(dm, nullptr);
  std::memset(block, 0, sizeof *block);
  if (!dm) return TRUE;
  tagCCSETTING* rows[4] = {&block->All, &block->Text, &block->Graphics, &block->Images};

  // A configuration with colour maps is set by map index (mode 0, one
  // setting for all), one without by colour type 0 (mode 1, per class).
  int maps = Count(dm, kSectColorMaps);
  if (maps > 0) {
    int def = SECTINFO_GetDefaultEntry(dm, kSectColorMaps);
    if (def >= 0 && def < maps) {
      for (tagCCSETTING* r : rows) r->bColorMap = static_cast<BYTE>(def);
    }
    block->wMode = 0;
  } else {
    for (tagCCSETTING* r : rows) r->bColorMap = 0;
    block->wMode = 1;
  }

  // Lightness and saturation 0, stored with their offset of 100.
  for (tagCCSETTING* r : rows) {
    r->bLightness = 100;
    r->bSaturation = 100;
  }

  const bool color = (dm->wEmulation & kEmulationColor) != 0;
  int printer_halftones = Count(dm, kSectPrinterHalftones);
  if (color && printer_halftones <= 0) {
    for (tagCCSETTING* r : rows) {
      r->bRendAlg = kDefaultRendering;
      SetKind(*r, kKindColorRendering);
    }
  } else if (printer_halftones > 0 && (color || (dm->dwDMFlags & kDMMonoDither))) {
    int def = SECTINFO_GetDefaultEntry(dm, kSectPrinterHalftones);
    if (def >= 0 && def < printer_halftones) {
      for (tagCCSETTING* r : rows) {
        r->bRendAlg = static_cast<BYTE>(def);
        SetKind(*r, kKindPrinterHalftone);
      }
    }
  } else {
    // Monochrome output: the default driver halftone, or index 0 when the
    // description lists none.
    int halftones = Count(dm, kSectDriverHalftones);
    int def = SECTINFO_GetDefaultEntry(dm, kSectDriverHalftones);
    bool ok = dm->hDeviceInfo != 0 && ((def >= 0 && def < halftones) || (halftones == 0 && def == 0));
    if (ok) {
      for (tagCCSETTING* r : rows) {
        r->bRendAlg = static_cast<BYTE>(def);
        SetKind(*r, kKindMonoHalftone);
      }
    }
  }

  int spaces = Count(dm, kSectColorSpaces);
  if (spaces > 0) {
    int def = SECTINFO_GetDefaultEntry(dm, kSectColorSpaces);
    if (def >= 0 && def < spaces) {
      for (tagCCSETTING* r : rows) r->bColorSpace = static_cast<BYTE>(def);
    }
  }
  return TRUE;
}
