// The job library's copies of the PCL XL writer functions whose behaviour
// differs between the libraries.

#include <cstring>

#include "framing_internal.h"
#include "render/pxl_framing.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "render/rcfg.h"
#include "settings/cfg_access.h"

// Unlike the graphics library's copy, this one leaves the colour mapping and
// both colour depths as they were.
BOOL PCLSetColorSpace(PXLWRITER* ctx, BYTE space) {
  if (ctx->bColorSpace == space) return TRUE;
  return PCL6_WriteColorSpace(ctx, space);
}

// The media of a side header: the paper by name (or the custom size in
// tenths of a millimetre), the tray when it changed since the last side,
// and the output bin.  The job's sheet selection keeps what was sent.
void PCLSelectMedia(PXLWRITER* ctx, tagPAPERSELINFO* media) {
  auto* rec = static_cast<_UMPDDATA*>(ctx->pDevWriteOwner);
  if (!rec || !rec->pdm || !media) return;
  if (IsCustomPaperIndex(rec->pdm, media->lPaperIndex)) {
    PCLAddXyWORDAttr(ctx, media->lPaperWidth, media->lPaperLength, pxl::attr::CustomMediaSize);
    PCLAddBYTEAttr(ctx, pxl::eTenthsOfAMillimeter, pxl::attr::CustomMediaSizeUnits);
  } else {
    // The name and its terminator fill at most the 40-byte field.
    char name[sizeof media->abMediaName] = {};
    GetPaperSelect(rec->pdm, media->lPaperIndex, name, sizeof name);
    name[sizeof name - 1] = 0;
    std::memcpy(media->abMediaName, name, sizeof name);
    PCLAddBYTEArrayAttr(ctx, reinterpret_cast<const BYTE*>(name), static_cast<DWORD>(std::strlen(name)));
    WriteAttrID(ctx, pxl::attr::MediaSize);
  }
  tagPAPERSELINFO& sheet = rec->SheetSel;
  sheet.lPaperID = media->lPaperID;
  sheet.lPaperLength = media->lPaperLength;
  sheet.lPaperWidth = media->lPaperWidth;
  if (media->lTraySelect != sheet.lTraySelect) {
    PCLAddBYTEAttr(ctx, static_cast<DWORD>(media->lTraySelect), pxl::attr::MediaSource);
    sheet.lTraySelect = media->lTraySelect;
  }
  PCLAddBYTEAttr(ctx, static_cast<DWORD>(media->lBinSelect), pxl::attr::MediaDestination);
  sheet.lBinSelect = media->lBinSelect;
}

BOOL WritePDLEnterPCLXL(PXLWRITER* ctx, WORD emulation) {
  return PJL_WriteEnterPDL(ctx, emulation);
}
