// Paths of lines and Béziers in 28.4 device coordinates.
#include <algorithm>

#include "engine_internal.h"
#include "platform/kernel.h"

namespace orq_engine {
namespace {

// Points of one path; a glyph outline or a page-wide polygon stays far
// below this.
constexpr size_t kMaxPathPoints = size_t{1} << 24;

// Adds points to the last record when it is open and of the same kind, and starts a new one
// otherwise. The caller must pass at least one point, a multiple of three for Béziers, and must
// have checked the size.
void AddSegments(Path* p, const POINTFIX* pts, ULONG n, bool bezier) {
  // After a close, or on a new path, drawing starts a figure at the current point without a move.
  if (!p->in_figure) {
    p->in_figure = true;
    p->figure_start = p->current;
    p->figure_has_records = false;
  }
  FLONG kind = bezier ? PD_BEZIERS : 0;
  if (!p->figure_has_records) {
    // The first record of a figure also holds its start point, hence the count of 1. A move, two
    // lines and one Bézier give records of 3 and 3 points; the second starts from the last point
    // of the first.
    p->records.push_back(Path::Record{PD_BEGINSUBPATH | kind, p->points.size(), 1});
    p->points.push_back(p->current);
    p->figure_has_records = true;
  } else if (!p->open_record || (p->records.back().flags & PD_BEZIERS) != kind) {
    p->records.push_back(Path::Record{kind, p->points.size(), 0});
  }
  p->points.insert(p->points.end(), pts, pts + n);
  // A record is a run of neighbours in `points`, so only the last one can grow.
  p->records.back().count += n;
  p->open_record = true;
  p->current = pts[n - 1];
  // Six Bézier points are two curves, while six line points are six lines.
  p->po.cCurves += bezier ? n / 3 : n;
  if (bezier) p->po.fl |= PO_BEZIERS;
  // The low four bits are the fraction: 24 is 1.5 pixels, and 24 & 15 = 8 clears the flag. Nothing
  // sets it again later.
  for (ULONG i = 0; i < n; ++i)
    if ((pts[i].x | pts[i].y) & 15) p->po.fl &= ~PO_ALL_INTEGERS;
}

// The extra 1 is for the start point that AddSegments may put in front.
bool Room(const Path* p, ULONG n) { return n <= kMaxPathPoints && p->points.size() + n + 1 <= kMaxPathPoints; }

}  // namespace

Path* NewPath() {
  auto* p = new Path;
  p->po.fl = PO_ALL_INTEGERS;
  if (!Register(p, HandleKind::kPath, &p->po)) return nullptr;
  return p;
}

}  // namespace orq_engine

using namespace orq_engine;

extern "C" {

PATHOBJ* EngCreatePath() {
  Path* p = NewPath();
  return p ? &p->po : nullptr;
}

void EngDeletePath(PATHOBJ* ppo) {
  Path* p = KeyAs<Path>(ppo);
  if (!p) return;
  if (p->engine_owned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  Destroy(p);
}

// Stores no point yet; the start is written with the first segment. Of two moves in a row only the
// last one counts, though either can clear PO_ALL_INTEGERS.
BOOL PATHOBJ_bMoveTo(PATHOBJ* ppo, POINTFIX ptfx) {
  Path* p = KeyAs<Path>(ppo);
  if (!p) return FALSE;
  p->in_figure = true;
  p->figure_has_records = false;
  p->open_record = false;
  p->figure_start = p->current = ptfx;
  if ((ptfx.x | ptfx.y) & 15) p->po.fl &= ~PO_ALL_INTEGERS;
  return TRUE;
}

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
  Path* p = KeyAs<Path>(ppo);
  if (!p) return FALSE;
  // Zero points succeed without a change, which also keeps AddSegments from reading pts[n - 1]
  // with n = 0.
  if (!cptfx) return TRUE;
  if (!pptfx || !Room(p, cptfx)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  AddSegments(p, pptfx, cptfx, false);
  return TRUE;
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* ppo, POINTFIX* pptfx, ULONG cptfx) {
  Path* p = KeyAs<Path>(ppo);
  if (!p) return FALSE;
  if (!cptfx) return TRUE;
  if (!pptfx || cptfx % 3 || !Room(p, cptfx)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  AddSegments(p, pptfx, cptfx, true);
  return TRUE;
}

// Adds no closing line to the points; the flag on the last record stands for it. The current point
// returns to the figure's start, so a segment that follows opens a new figure there.
BOOL PATHOBJ_bCloseFigure(PATHOBJ* ppo) {
  Path* p = KeyAs<Path>(ppo);
  if (!p) return FALSE;
  if (p->in_figure && p->figure_has_records) p->records.back().flags |= PD_CLOSEFIGURE;
  p->in_figure = false;
  p->open_record = false;
  p->current = p->figure_start;
  return TRUE;
}

void PATHOBJ_vEnumStart(PATHOBJ* ppo) {
  if (Path* p = KeyAs<Path>(ppo)) p->next = 0;
}

// TRUE means that more records follow, so the last record comes with FALSE and the caller must use
// the data before testing the result. Three records give TRUE, TRUE, FALSE; a further call gives
// FALSE with a count of 0.
BOOL PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd) {
  Path* p = KeyAs<Path>(ppo);
  if (!p || !ppd) {
    if (ppd) *ppd = PATHDATA{0, 0, nullptr};
    if (!ppd) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (p->next >= p->records.size()) {
    *ppd = PATHDATA{0, 0, nullptr};
    return FALSE;
  }
  size_t i = p->next++;
  const Path::Record& r = p->records[i];
  bool last_of_figure = i + 1 == p->records.size() || (p->records[i + 1].flags & PD_BEGINSUBPATH);
  ppd->flags = r.flags | (last_of_figure ? PD_ENDSUBPATH : 0);
  ppd->count = r.count;
  // Points straight into the path's storage, so adding points to the path can make it invalid.
  ppd->pptfx = p->points.data() + r.first;
  return p->next < p->records.size() ? TRUE : FALSE;
}

// Bézier control points count too, so the box can be larger than the curve itself. A path without
// segments gives all zeros.
void PATHOBJ_vGetBounds(PATHOBJ* ppo, RECTFX* prectfx) {
  if (!prectfx) return;
  *prectfx = RECTFX{0, 0, 0, 0};
  Path* p = KeyAs<Path>(ppo);
  if (!p || p->points.empty()) return;
  RECTFX b{p->points[0].x, p->points[0].y, p->points[0].x, p->points[0].y};
  for (const POINTFIX& pt : p->points) {
    b.xLeft = std::min(b.xLeft, pt.x);
    b.yTop = std::min(b.yTop, pt.y);
    b.xRight = std::max(b.xRight, pt.x);
    b.yBottom = std::max(b.yBottom, pt.y);
  }
  *prectfx = b;
}

// Reads points and type bytes in parallel, one segment at a time. One bad type destroys the whole
// path, so no partial result is returned.
PATHOBJ* OrqEngCreatePath(const POINTFIX* pptfx, const BYTE* types, ULONG count) {
  if ((count && (!pptfx || !types)) || count > kMaxPathPoints) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Path* p = NewPath();
  if (!p) return nullptr;
  for (ULONG i = 0; i < count;) {
    BYTE kind = types[i] & ~PT_CLOSEFIGURE;
    ULONG n = 1;
    bool ok = true;
    if (kind == PT_MOVETO) {
      PATHOBJ_bMoveTo(&p->po, pptfx[i]);
    } else if (kind == PT_LINETO) {
      AddSegments(p, &pptfx[i], 1, false);
    } else if (kind == PT_BEZIERTO) {
      n = 3;
      // The count is tested first, so types[i + 1] and types[i + 2] are not read past the end. The
      // close flag may stand only on the third point, the end of the curve.
      ok = i + 3 <= count && (types[i + 1] & ~PT_CLOSEFIGURE) == PT_BEZIERTO &&
           (types[i + 2] & ~PT_CLOSEFIGURE) == PT_BEZIERTO && !(types[i] & PT_CLOSEFIGURE) &&
           !(types[i + 1] & PT_CLOSEFIGURE);
      if (ok) AddSegments(p, &pptfx[i], 3, true);
    } else {
      ok = false;
    }
    if (!ok) {
      Destroy(p);
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    if (types[i + n - 1] & PT_CLOSEFIGURE) PATHOBJ_bCloseFigure(&p->po);
    i += n;
  }
  return &p->po;
}

}  // extern "C"
