// BeginPage: its media attributes come from PCLSelectMedia, which each
// deliverable supplies (the job library writes paper, tray and bin; the
// graphics library nothing), so these two stand apart from the other
// operators.

#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "render/pxl_writer.h"

BOOL PCLBeginPage(PXLWRITER* ctx, tagPAPERSELINFO* media, BYTE orientation, BYTE duplexMode) {
  PCLAddBYTEAttr(ctx, orientation, pxl::attr::Orientation);
  PCLSelectMedia(ctx, media);
  PCLAddBYTEAttr(ctx, duplexMode, pxl::attr::DuplexPageMode);
  return WriteOperator(ctx, pxl::op::BeginPage);
}

BOOL PCLBeginPage_SIMPLEX(PXLWRITER* ctx, tagPAPERSELINFO* media, BYTE orientation) {
  PCLAddBYTEAttr(ctx, orientation, pxl::attr::Orientation);
  PCLSelectMedia(ctx, media);
  PCLAddBYTEAttr(ctx, pxl::eSimplexFrontSide, pxl::attr::SimplexPageMode);
  return WriteOperator(ctx, pxl::op::BeginPage);
}
