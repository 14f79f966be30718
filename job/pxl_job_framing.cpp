// PCL XL framing of a job: the document header (enter language, stream
// header, session and data source), the side header and footer, the N-up
// sub-page transform, the page-type comment and the document and job
// footers.
#include "framing_internal.h"
#include "render/pxl_framing.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

// Duplex selector by devmode duplex code (0 none given, 1 simplex, 2 long
// edge, 3 short edge); a stored table of the job framing.
constexpr LONG PCLDuplexCmd[4] = {0, 0, 2, 1};

constexpr LONG kOrientPortrait = 1;
constexpr LONG kOrientLandscape = 2;

LONG Div720(LONG value, LONG dpi) {
  return static_cast<LONG>(int64_t{dpi} * value / 720);
}

}  // namespace

void PDL_WriteDocHeader(_UMPDDATA* rec) {
  if (!rec || !rec->pdm) return;
  PXLWRITER* ctx = &rec->writer;
  const tagDRVDEVMODE* dm = rec->pdm;
  WritePDLEnterPCLXL(ctx, dm->wEmulation);
  PCLXLStreamHeader(ctx);
  // A new session has no font selected.
  rec->bFontSelected = 0;
  PCLBeginSession(ctx, dm->dmPublic.dmPrintQuality, dm->dmPublic.dmYResolution, pxl::eInch, pxl::eBackChAndErrPage);
  PCLOpenDataSource(ctx, pxl::eDefaultDataSource, pxl::eBinaryLowByteFirst);
  rec->wPageCopies = dm->dmPublic.dmCollate == 1 ? 1 : static_cast<WORD>(dm->dmPublic.dmCopies);
}

LONG PCL6_DetPDLOrientation(_UMPDDATA* rec, LONG orientation) {
  const tagDRVDEVMODE* dm = rec->pdm;
  const bool unrotated = rec->layout.bSheetUnrotated != 0;
  LONG o;
  if (NupOn(rec)) {
    if (orientation == kOrientPortrait) {
      o = unrotated ? 0 : 1;
    } else {
      o = unrotated ? 1 : 0;
    }
  } else {
    o = orientation == kOrientPortrait ? 0 : 1;
  }
  if (dm->bPageOrient & 0x01) o += 2;
  if (orientation == kOrientLandscape && (dm->bOutputFlags & kOutputLandscapeReversal)) o = o == 1 ? 3 : 1;
  // Landscape pages on a sheet that the fit turned to landscape are
  // rotated by 90 degrees in the same sense as the printer turns the
  // landscape sheet: the two add up to a sheet upside down, so the sheet
  // is sent the other way round.
  if (NupOn(rec) && orientation == kOrientPortrait && !unrotated && dm->dmPublic.dmOrientation == kOrientLandscape)
    o ^= 2;
  return o;
}

LONG PCL6_DetPDLDuplex(_UMPDDATA*, LONG duplex) {
  // A selection holds a devmode duplex code; anything else is simplex.
  if (duplex < 0 || duplex > 3) return 0;
  return PCLDuplexCmd[duplex];
}

void PDL_SendPageHeader(_UMPDDATA* rec, tagPAPERSELINFO* sel) {
  if (!rec || !rec->pdm || !sel) return;
  PXLWRITER* ctx = &rec->writer;
  const LONG o = PCL6_DetPDLOrientation(rec, sel->lOrientation);
  const LONG d = PCL6_DetPDLDuplex(rec, sel->lDuplex);
  if (d == 0) {
    PCLBeginPage_SIMPLEX(ctx, sel, static_cast<BYTE>(o));
    return;
  }
  const bool vertical = (d == 2 && (o == 0 || o == 2)) || (d == 1 && (o == 1 || o == 3));
  PCLBeginPage(ctx, sel, static_cast<BYTE>(o), vertical ? pxl::eDuplexVerticalBinding : pxl::eDuplexHorizontalBinding);
}

void PDL_ResendPageHeader(_UMPDDATA* rec, tagPAPERSELINFO* sel) {
  PDL_SendPageHeader(rec, sel);
}

void PDL_SendPageFooter(_UMPDDATA* rec, DWORD copies) {
  if (!rec) return;
  PCLEndPage(&rec->writer, copies);
}

void PDL_WritePageType(_UMPDDATA* rec, const BYTE* text, DWORD length) {
  if (!rec || !text) return;
  PCLComment(&rec->writer, text, length);
}

BOOL PDL_WriteSubPageHeader(_UMPDDATA* rec) {
  if (!rec || !rec->pdm) return TRUE;
  if (NupOn(rec)) {
    WriteOperator(&rec->writer, pxl::op::PushGS);
    rec->lSubPageDepth++;
  }
  LAYOUTOWNER lo = LayoutOwner(rec);
  NewSubPage(&lo);
  PCL6_PDLWritePCL6Defaults(rec);
  return TRUE;
}

BOOL PDL_WriteSubPageFooter(_UMPDDATA* rec) {
  if (!rec || rec->lSubPageDepth <= 0) return TRUE;
  WriteOperator(&rec->writer, pxl::op::PopGS);
  rec->lSubPageDepth--;
  return TRUE;
}

void PCL6_PDLWritePCL6Defaults(_UMPDDATA* rec) {
  PXLWRITER* ctx = &rec->writer;
  const tagDRVDEVMODE* dm = rec->pdm;
  const Layout& l = rec->layout;
  const bool nup = NupOn(rec);
  const tagPAPERFORMAT& format = nup ? l.SheetFormat : rec->PaperFormat;
  const LONG x0 = Div720(format.lLeftMargin, dm->dmPublic.dmPrintQuality);
  const LONG y0 = Div720(format.lTopMargin, dm->dmPublic.dmYResolution);
  if (!nup) {
    PCL6_SetPageOrigin(ctx, x0, y0);
    PCLSetPageScale(ctx, 1.0f, 1.0f);
    PCLSetPageRotation(ctx, 0);
    return;
  }
  const SubPage& sp = l.CurSubPage;
  LONG x = l.lCenterOffX + sp.lPrintOrgX - l.lPosX;
  LONG y = l.lCenterOffY + sp.lPrintOrgY - l.lPosY;
  LONG h = l.lTileOffX;
  LONG v = l.lTileOffY;
  const LONG sheet = l.PaperSel.lOrientation;
  const bool turned = dm->dmPublic.dmOrientation != sheet;
  if (turned) {
    const LONG oh = h;
    if (sheet == kOrientLandscape) {
      h = -v;
      v = oh;
    } else {
      h = v;
      v = -oh;
    }
  }
  LAYOUTOWNER lo = LayoutOwner(rec);
  if (h != 0) x -= ScaleNupWd(&lo, h);
  if (v != 0) y -= ScaleNupHt(&lo, v);
  LONG r = 0;
  if (turned) {
    if (sheet == kOrientLandscape) {
      x += l.lCellWidth - 2 * (sp.lPrintOrgX - l.lPosX);
      r = -90;
    } else {
      y += l.lCellHeight - 2 * (sp.lPrintOrgY - l.lPosY);
      r = 90;
    }
  }
  PCL6_SetPageOrigin(ctx, x + x0, y + y0);
  if (SortStarted(rec)) {
    PCL6_WriteOffsetOrigin(rec, l.lPosX, l.lPosY);
  } else {
    PDL_NupOffsetRegist(rec, l.lPosX, l.lPosY, l.lCenterOffX, l.lCenterOffY);
  }
  const FLOAT base = l.lScaleBase ? static_cast<FLOAT>(l.lScaleBase) : 1000.0f;
  PCLSetPageScale(ctx, static_cast<FLOAT>(sp.lScaleX) / base, static_cast<FLOAT>(sp.lScaleY) / base);
  PCLSetPageRotation(ctx, r);
}

void PCL6_WriteOffsetOrigin(_UMPDDATA* rec, LONG x, LONG y) {
  SORTWriteTags(rec, kTagSubpageOrigin);
  SORTStoreOriginData(rec, x, y);
  SORTWriteTags(rec, kTagEndOfSection);
}

void PDL_NupOffsetRegist(_UMPDDATA* rec, LONG x, LONG y, LONG dx, LONG dy) {
  PCL6_SetPageOrigin(&rec->writer, x - dx, y - dy);
}

void PDL_WriteDocFooter(_UMPDDATA* rec) {
  if (!rec) return;
  PXLWRITER* ctx = &rec->writer;
  WriteOperator(ctx, pxl::op::CloseDataSource);
  WriteOperator(ctx, pxl::op::EndSession);
  PCL6_WriteEndJob(ctx);
}

void PDL_WriteJobFooter(_UMPDDATA* rec, LONG flag) {
  if (rec && flag != 0) PCL6_WriteEndJob(&rec->writer);
}
