// Line attributes: cap, join, miter limit, pen width and dash pattern, each
// sent when the printer does not have it.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "draw/paths.h"
#include "gstate_internal.h"
#include "platform/kernel.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"

namespace {

// Dash lengths are 16-bit values.
constexpr LONG kMaxDash = 0xFFFF;
// A cosmetic style entry e is e × 7200 / x resolution device pixels long.
constexpr LONG kCosmeticStyleScale = 7200;

// The exact ceiling of the length of (a, b): the smallest r >= max(|a|,
// |b|) with r² >= a² + b².
LONG Hypot(LONG a, LONG b) {
  const long long x = std::llabs(a);
  const long long y = std::llabs(b);
  if (x == 0) return static_cast<LONG>(y);
  if (y == 0) return static_cast<LONG>(x);
  const long long want = x * x + y * y;
  long long r = static_cast<long long>(std::sqrt(static_cast<double>(want)));
  r = std::max(r, std::max(x, y));
  while (r > 0 && (r - 1) * (r - 1) >= want) --r;
  while (r * r < want) ++r;
  return static_cast<LONG>(r);
}

// A float's integer part as a LONG, saturated.
LONG Trunc(double v) {
  if (!(v == v)) return 0;  // NaN
  if (v >= 2147483647.0) return 0x7FFFFFFF;
  if (v <= -2147483648.0) return static_cast<LONG>(-2147483647 - 1);
  return static_cast<LONG>(v);
}

BYTE CapStyle(ULONG endCap) {
  switch (endCap) {
    case ENDCAP_ROUND:
      return pxl::eRoundCap;
    case ENDCAP_SQUARE:
      return pxl::eSquareCap;
    default:
      return pxl::eButtCap;
  }
}

BYTE JoinStyle(ULONG join) {
  switch (join) {
    case JOIN_ROUND:
      return pxl::eRoundJoin;
    case JOIN_BEVEL:
      return pxl::eBevelJoin;
    default:
      return pxl::eMiterJoin;
  }
}

STYLECOPY* NewStyle(ULONG entries) {
  const SIZE_T bytes = sizeof(STYLECOPY) + static_cast<SIZE_T>(entries) * (sizeof(FLOAT_LONG) + sizeof(DWORD));
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!h) return nullptr;
  auto* s = static_cast<STYLECOPY*>(GlobalLock(h));
  if (!s) GlobalFree(h);
  return s;
}

}  // namespace

namespace gs {

void DropStyle(PDEV* pdev) {
  if (void* p = pdev->LineStyle.pUserStyles) {
    if (HGLOBAL h = GlobalHandle(p)) {
      GlobalUnlock(h);
      GlobalFree(h);
    }
  }
  pdev->LineStyle.pUserStyles = nullptr;
  pdev->LineStyle.cUserStyles = 0;
}

}  // namespace gs

void SetHPGLLineCap(PDEV* pdev, BYTE cap) {
  DRAWGS& c = gs::Caches(pdev);
  if ((gs::Flags(pdev) & kGsLineCapSent) && c.bLineCap == cap) return;
  PCLAddBYTEAttr(gs::Xl(pdev), cap, pxl::attr::LineCapStyle);
  WriteOperator(gs::Xl(pdev), pxl::op::SetLineCap);
  c.bLineCap = cap;
  gs::Flags(pdev) |= kGsLineCapSent;
}

void SetHPGLLineJoin(PDEV* pdev, BYTE join) {
  DRAWGS& c = gs::Caches(pdev);
  if ((gs::Flags(pdev) & kGsLineJoinSent) && c.bLineJoin == join) return;
  PCLAddBYTEAttr(gs::Xl(pdev), join, pxl::attr::LineJoinStyle);
  WriteOperator(gs::Xl(pdev), pxl::op::SetLineJoin);
  c.bLineJoin = join;
  gs::Flags(pdev) |= kGsLineJoinSent;
}

void SetHPGLMiterLimit(PDEV* pdev, LONG limit) {
  if (limit <= 0) return;
  const auto value = static_cast<WORD>(std::min<LONG>(limit, 0xFFFF));
  DRAWGS& c = gs::Caches(pdev);
  if ((gs::Flags(pdev) & kGsMiterSent) && c.wMiterLimit == value) return;
  PCLAddWORDAttr(gs::Xl(pdev), value, pxl::attr::MiterLength);
  WriteOperator(gs::Xl(pdev), pxl::op::SetMiterLimit);
  c.wMiterLimit = value;
  gs::Flags(pdev) |= kGsMiterSent;
}

void SetHPGLPenWidth(PDEV* pdev, DWORD width) {
  const auto value = static_cast<WORD>(width);
  DRAWGS& c = gs::Caches(pdev);
  if ((gs::Flags(pdev) & kGsPenWidthSent) && c.wPenWidth == value) return;
  PCLSetPenWidth(gs::Xl(pdev), value);
  c.wPenWidth = value;
  gs::Flags(pdev) |= kGsPenWidthSent;
}

LONG PCLWorldToDevice(XFORMOBJ* pxo, FLOATL width) {
  XFORML m{1, 0, 0, 1, 0, 0};
  const ULONG complexity = pxo ? XFORMOBJ_iGetXform(pxo, &m) : GX_IDENTITY;
  const double a = std::fabs(static_cast<double>(m.eM21));
  const double b = std::fabs(static_cast<double>(m.eM22));
  switch (complexity) {
    case GX_SCALE:
      return Trunc(static_cast<double>(width) * b);
    case GX_GENERAL:
      return static_cast<LONG>(static_cast<long long>(Hypot(Trunc(100 * a), Trunc(100 * b))) * Trunc(width) / 100);
    default:  // identity, offset only, or an unknown transform
      return Trunc(width);
  }
}

void SetHPGLPenStyle(PDEV* pdev, DWORD style) {
  DRAWGS& c = gs::Caches(pdev);
  PXLWRITER* xl = gs::Xl(pdev);
  if (style == kPenStyleSolid) {
    if ((gs::Flags(pdev) & kGsDashSent) && c.dwPenStyle == kPenStyleSolid) return;
    PCLSetLineDash(xl, nullptr, 0, 0, TRUE);
  } else {
    STYLECOPY* s = gs::Style(pdev);
    if (!s || s->la.cstyle == 0) return;
    const DWORD* dash = gs::DashEntries(s);
    const ULONG n = s->la.cstyle;
    if ((s->la.fl & LA_STARTGAP) && !(s->la.fl & LA_GEOMETRIC)) {
      // Begins with a gap: the printer's pattern always begins with a dash,
      // so the first entry moves to the end, where it falls on a gap, and
      // the offset starts the line at it.  An odd count repeats once
      // before the dashes and gaps line up again.  Just the entries after
      // the first would lose that first gap from every later period.
      std::vector<DWORD> rotated(n);
      unsigned long long period = 0;
      for (ULONG i = 0; i < n; ++i) {
        rotated[i] = dash[(i + 1) % n];
        period += dash[i];
      }
      if (n % 2) period *= 2;
      const unsigned long long offset = std::min<unsigned long long>(period - dash[0], kMaxDash);
      PCLSetLineDash(xl, rotated.data(), n, static_cast<DWORD>(offset), FALSE);
    } else {
      PCLSetLineDash(xl, dash, n, 0, FALSE);
    }
  }
  c.dwPenStyle = style;
  gs::Flags(pdev) |= kGsDashSent;
}

void PCLSetUserDefLineType(PDEV* pdev, LINEATTRS* pla, XFORMOBJ* pxo) {
  STYLECOPY* cached = gs::Style(pdev);
  const ULONG n = pla->pstyle ? pla->cstyle : 0;
  // The printer still has this dash pattern while this page's dash is the
  // cached style's.
  if (cached && n && cached->la.cstyle == n && (gs::Flags(pdev) & kGsDashSent) &&
      gs::Caches(pdev).dwPenStyle == kPenStyleUser) {
    // The same lengths that start with a gap, or in other units, are
    // another pattern.
    bool same = (cached->la.fl & (LA_STARTGAP | LA_GEOMETRIC)) == (pla->fl & (LA_STARTGAP | LA_GEOMETRIC));
    const FLOAT_LONG* entries = gs::StyleEntries(cached);
    for (ULONG i = 0; i < n && same; ++i) same = entries[i].l == pla->pstyle[i].l;
    if (same) return;
  }
  gs::DropStyle(pdev);
  STYLECOPY* s = n ? NewStyle(n) : nullptr;
  if (!s) {
    SetHPGLPenStyle(pdev, kPenStyleSolid);
    return;
  }
  s->la = *pla;
  FLOAT_LONG* entries = gs::StyleEntries(s);
  s->la.pstyle = entries;
  DWORD* dash = gs::DashEntries(s);
  const LONG xres = gs::XResolution(pdev);
  for (ULONG i = 0; i < n; ++i) {
    entries[i] = pla->pstyle[i];
    LONG len;
    if (pla->fl & LA_GEOMETRIC) {
      len = PCLWorldToDevice(pxo, pla->pstyle[i].e);
      if (len == 0) len = 1;
    } else {
      len = static_cast<LONG>(static_cast<long long>(pla->pstyle[i].l) * kCosmeticStyleScale / xres);
    }
    dash[i] = static_cast<DWORD>(std::min<long long>(std::llabs(len), kMaxDash));
  }
  pdev->LineStyle.pUserStyles = s;
  pdev->LineStyle.cUserStyles = n;
  gs::Flags(pdev) &= ~kGsDashSent;
  SetHPGLPenStyle(pdev, kPenStyleUser);
}

void PCLSetLineAttrs(PDEV* pdev, LINEATTRS* pla, XFORMOBJ* pxo) {
  if (!pla) return;
  SetHPGLLineCap(pdev, CapStyle(pla->iEndCap));
  SetHPGLLineJoin(pdev, JoinStyle(pla->iJoin));
  if (pla->iJoin == JOIN_MITER && (pla->fl & LA_GEOMETRIC))
    SetHPGLMiterLimit(pdev, Trunc(std::max(pla->eMiterLimit, 1.0f)));
  if (pla->fl & LA_GEOMETRIC)
    SetHPGLPenWidth(pdev, static_cast<DWORD>(PCLWorldToDevice(pxo, pla->elWidth.e)));
  else
    SetHPGLPenWidth(pdev, static_cast<DWORD>(pla->elWidth.l) & 0xFFFF);
  if (pla->pstyle && pla->cstyle) {
    PCLSetUserDefLineType(pdev, pla, pxo);
  } else {
    gs::DropStyle(pdev);
    SetHPGLPenStyle(pdev, kPenStyleSolid);
  }
}
