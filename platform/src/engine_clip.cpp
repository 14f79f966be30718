// Clip regions: the union of rectangles kept as disjoint bands, their
// enumeration in the four directions and their outline path.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine_internal.h"
#include "platform/kernel.h"

namespace orq_engine {
namespace {

// A region is built in time quadratic in its rectangles; callers pass a
// handful, the limit keeps a runaway list from stalling the process.
constexpr ULONG kMaxClipRects = 16384;
// What a trivial clip reports as its bounds: every coordinate a 28.4 path
// can hold.
constexpr RECTL kTrivialBounds{-(1 << 26), -(1 << 26), 1 << 26, 1 << 26};

std::atomic<ULONG> g_clip_uniq{1};

using Intervals = std::vector<std::pair<LONG, LONG>>;

// The union of `in` as bands from top to bottom, each band's rectangles
// from left to right, vertically adjacent bands with the same intervals
// merged.
std::vector<RECTL> Banded(const std::vector<RECTL>& in) {
  std::vector<LONG> ys;
  for (const RECTL& r : in) {
    ys.push_back(r.top);
    ys.push_back(r.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());

  std::vector<RECTL> out;
  Intervals prev;
  size_t prev_first = 0;
  LONG prev_bottom = 0;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    LONG y0 = ys[i], y1 = ys[i + 1];
    Intervals xs;
    for (const RECTL& r : in)
      if (r.top <= y0 && r.bottom >= y1) xs.emplace_back(r.left, r.right);
    std::sort(xs.begin(), xs.end());
    Intervals merged;
    for (const auto& iv : xs) {
      if (!merged.empty() && iv.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, iv.second);
      else
        merged.push_back(iv);
    }
    if (merged.empty()) {
      prev.clear();
      continue;
    }
    if (merged == prev && prev_bottom == y0) {
      for (size_t k = prev_first; k < out.size(); ++k) out[k].bottom = y1;
    } else {
      prev_first = out.size();
      for (const auto& iv : merged) out.push_back(RECTL{iv.first, y0, iv.second, y1});
      prev = merged;
    }
    prev_bottom = y1;
  }
  return out;
}

// The region's rectangles in the order of `direction`.
std::vector<RECTL> Ordered(const std::vector<RECTL>& banded, ULONG direction) {
  // Split into bands (equal tops), then reverse bands and/or their insides.
  std::vector<std::vector<RECTL>> bands;
  for (const RECTL& r : banded) {
    if (bands.empty() || bands.back().front().top != r.top) bands.emplace_back();
    bands.back().push_back(r);
  }
  bool up = direction == CD_RIGHTUP || direction == CD_LEFTUP;
  bool left = direction == CD_LEFTDOWN || direction == CD_LEFTUP;
  if (up) std::reverse(bands.begin(), bands.end());
  std::vector<RECTL> out;
  for (auto& band : bands) {
    if (left) std::reverse(band.begin(), band.end());
    out.insert(out.end(), band.begin(), band.end());
  }
  return out;
}

// The rectangles of a clip as it stands: the region, or its bounds.
std::vector<RECTL> RegionOf(const Clip& c) {
  if (c.co.iDComplexity == DC_COMPLEX) return c.rects;
  if (RectEmpty(c.co.rclBounds)) return {};
  return {c.co.rclBounds};
}

void AddRectFigure(Path* p, const RECTL& r) {
  auto fx = [](LONG v) { return static_cast<FIX>(v * 16); };
  POINTFIX pts[3] = {{fx(r.right), fx(r.top)}, {fx(r.right), fx(r.bottom)}, {fx(r.left), fx(r.bottom)}};
  PATHOBJ_bMoveTo(&p->po, POINTFIX{fx(r.left), fx(r.top)});
  PATHOBJ_bPolyLineTo(&p->po, pts, 3);
  PATHOBJ_bCloseFigure(&p->po);
}

}  // namespace

std::vector<RECTL> ClipRects(const CLIPOBJ* pco, const RECTL& bounds) {
  std::vector<RECTL> out;
  auto add = [&](const RECTL& r) {
    RECTL i = Intersect(r, bounds);
    if (!RectEmpty(i)) out.push_back(i);
  };
  if (!pco || pco->iDComplexity == DC_TRIVIAL) {
    add(bounds);
  } else if (Clip* c = FindAs<Clip>(pco); c && c->co.iDComplexity == DC_COMPLEX) {
    for (const RECTL& r : c->rects) add(r);
  } else {
    add(pco->rclBounds);  // a rectangle, or a foreign region known only by its bounds
  }
  return out;
}

}  // namespace orq_engine

using namespace orq_engine;

extern "C" {

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit) {
  (void)bAll;  // the region never reaches beyond what a call draws on
  Clip* c = KeyAs<Clip>(pco);
  if (!c) return 0;
  if (iType != CT_RECTANGLES || iDirection > CD_ANY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  c->order = Ordered(RegionOf(*c), iDirection);
  c->next = 0;
  c->started = true;
  auto n = static_cast<ULONG>(c->order.size());
  return cLimit && n > cLimit ? 0xFFFFFFFF : n;
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul) {
  Clip* c = KeyAs<Clip>(pco);
  if (!c || !pul || cj < sizeof(ULONG)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!c->started) CLIPOBJ_cEnumStart(pco, TRUE, CT_RECTANGLES, CD_ANY, 0);
  size_t room = cj >= sizeof(ENUMRECTS) ? (cj - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL) : 0;
  size_t n = std::min(room, c->order.size() - c->next);
  auto* out = reinterpret_cast<BYTE*>(pul);
  auto count = static_cast<ULONG>(n);
  std::memcpy(out, &count, sizeof count);
  if (n) std::memcpy(out + offsetof(ENUMRECTS, arcl), &c->order[c->next], n * sizeof(RECTL));
  c->next += n;
  if (!room) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  return c->next < c->order.size() ? TRUE : FALSE;
}

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* pco) {
  Clip* c = KeyAs<Clip>(pco);
  if (!c) return nullptr;
  Path* p = NewPath();
  if (!p) return nullptr;
  for (const RECTL& r : RegionOf(*c)) AddRectFigure(p, r);
  return &p->po;
}

CLIPOBJ* OrqEngCreateClip(const RECTL* prcl, ULONG count) {
  if ((count && !prcl) || count > kMaxClipRects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* c = new Clip;
  c->co.iMode = TC_RECTANGLES;
  c->co.iUniq = g_clip_uniq.fetch_add(1);
  if (count == 0) {
    c->co.iDComplexity = DC_TRIVIAL;
    c->co.rclBounds = kTrivialBounds;
  } else {
    std::vector<RECTL> in;
    for (ULONG i = 0; i < count; ++i)
      if (!RectEmpty(prcl[i])) in.push_back(prcl[i]);
    c->rects = Banded(in);
    if (c->rects.size() <= 1) {
      c->co.iDComplexity = DC_RECT;
      c->co.iFComplexity = FC_RECT;
      c->co.rclBounds = c->rects.empty() ? RECTL{0, 0, 0, 0} : c->rects[0];
      c->rects.clear();
    } else {
      c->co.iDComplexity = DC_COMPLEX;
      c->co.iFComplexity = c->rects.size() <= 4 ? FC_RECT4 : FC_COMPLEX;
      RECTL b = c->rects[0];
      for (const RECTL& r : c->rects) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
      }
      c->co.rclBounds = b;
    }
  }
  if (!Register(c, HandleKind::kEngineObject, &c->co)) return nullptr;
  return &c->co;
}

BOOL OrqEngDeleteClip(CLIPOBJ* pco) {
  Clip* c = KeyAs<Clip>(pco);
  if (!c) return FALSE;
  Destroy(c);
  return TRUE;
}

}  // extern "C"
