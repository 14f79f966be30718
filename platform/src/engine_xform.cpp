// Transforms: the world-to-device transform of path calls and the
// notional-to-device transform of fonts.
#include <cmath>
#include <cstring>
#include <limits>

#include "engine_internal.h"
#include "platform/kernel.h"

namespace orq_engine {
namespace {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3. The range test is negated as a
// whole so that NaN, which fails both comparisons, is refused too. On failure *out is left alone.
bool ToLong(double v, LONG* out) {
  double r = std::round(v);
  if (!(r >= std::numeric_limits<LONG>::min() && r <= std::numeric_limits<LONG>::max())) return false;
  *out = static_cast<LONG>(r);
  return true;
}

}  // namespace

Xform* NewXform(const XFORML& m) {
  auto* x = new Xform;
  x->m = m;
  if (!Register(x, HandleKind::kEngineObject, &x->xo)) return nullptr;
  return x;
}

}  // namespace orq_engine

using namespace orq_engine;

extern "C" {

ULONG XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform) {
  Xform* x = KeyAs<Xform>(pxo);
  if (!x) return DDI_ERROR;
  const XFORML& m = x->m;
  if (pxform) *pxform = m;
  // Tested from the most general kind down, and the first match wins: eM11 = 2 with eDx = 5 is
  // GX_SCALE, not GX_OFFSET.
  if (m.eM12 != 0 || m.eM21 != 0) return GX_GENERAL;
  if (m.eM11 != 1 || m.eM22 != 1) return GX_SCALE;
  if (m.eDx != 0 || m.eDy != 0) return GX_OFFSET;
  return GX_IDENTITY;
}

BOOL XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut) {
  Xform* x = KeyAs<Xform>(pxo);
  if (!x) return FALSE;
  if (iMode > XF_INV_FXTOL || (cPoints && (!pvIn || !pvOut))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const XFORML& m = x->m;
  double a = m.eM11, b = m.eM12, c = m.eM21, d = m.eM22, dx = m.eDx, dy = m.eDy;
  bool inverse = iMode == XF_INV_LTOL || iMode == XF_INV_FXTOL;
  if (inverse) {
    // With a = d = 2, b = c = 0 and dx = 10, x = 3 maps to 16. The inverse has ia = 0.5 and idx =
    // -5, and 16 × 0.5 - 5 is 3 again.
    double det = a * d - b * c;
    if (det == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    // Inverse of x' = a x + c y + dx, y' = b x + d y + dy.
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    double idx = -(dx * ia + dy * ic), idy = -(dx * ib + dy * id);
    a = ia, b = ib, c = ic, d = id, dx = idx, dy = idy;
  }
  // Fixed-point values count sixteenths. The output is scaled before rounding, so 2.5 becomes 40
  // and keeps its fraction.
  double in_scale = iMode == XF_INV_FXTOL ? 1.0 / 16 : 1.0;
  double out_scale = iMode == XF_LTOFX ? 16.0 : 1.0;
  // Both point kinds are two 32-bit values; in and out may be the same array.
  auto* in = static_cast<const LONG*>(pvIn);
  auto* out = static_cast<LONG*>(pvOut);
  for (ULONG i = 0; i < cPoints; ++i) {
    // Both coordinates are read before either result is stored, which in-place use depends on.
    double px = in[2 * i] * in_scale, py = in[2 * i + 1] * in_scale;
    LONG rx, ry;
    if (!ToLong((a * px + c * py + dx) * out_scale, &rx) || !ToLong((b * px + d * py + dy) * out_scale, &ry)) {
      // Points before this one have already been written to the output.
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    out[2 * i] = rx;
    out[2 * i + 1] = ry;
  }
  return TRUE;
}

XFORMOBJ* OrqEngCreateXform(const XFORML* pxform) {
  // A null matrix asks for the identity.
  Xform* x = NewXform(pxform ? *pxform : XFORML{1, 0, 0, 1, 0, 0});
  return x ? &x->xo : nullptr;
}

BOOL OrqEngDeleteXform(XFORMOBJ* pxo) {
  Xform* x = KeyAs<Xform>(pxo);
  if (!x) return FALSE;
  // Transforms the engine made for itself are not the caller's to delete.
  if (x->engine_owned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Destroy(x);
  return TRUE;
}

}  // extern "C"
