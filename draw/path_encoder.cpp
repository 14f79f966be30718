// Engine paths into PCL XL relative path runs.

#include <algorithm>

#include "path_encoder_internal.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "render/pxl_writer.h"

namespace {

POINTL Pixel(const POINTFIX& p) {
  return POINTL{FixToPixel(p.x), FixToPixel(p.y)};
}

bool FitsSByte(LONG v) {
  return v >= -128 && v <= 127;
}

// Whether every point of the group at `group` lies within a signed byte of
// the reference point `from` (the previous group's last point).
bool GroupFits(const POINTFIX* group, ULONG groupSize, POINTL from) {
  for (ULONG k = 0; k < groupSize; ++k) {
    const POINTL p = Pixel(group[k]);
    if (!FitsSByte(p.x - from.x) || !FitsSByte(p.y - from.y)) return false;
  }
  return true;
}

// Point data leave through a small buffer straight to the sink, after the
// operator and its embedded-data header have flushed the command buffer.
class PointSink {
 public:
  explicit PointSink(PXLWRITER* ctx) : ctx_(ctx) {}
  PointSink(const PointSink&) = delete;
  PointSink& operator=(const PointSink&) = delete;
  ~PointSink() { Flush(); }

  void Byte(BYTE b) {
    if (fill_ == sizeof buf_) Flush();
    buf_[fill_++] = b;
  }
  void Word(LONG v) {
    const auto w = static_cast<WORD>(v);  // a 16-bit delta, little-endian
    Byte(static_cast<BYTE>(w));
    Byte(static_cast<BYTE>(w >> 8));
  }
  BOOL ok() const { return ok_; }

  void Flush() {
    if (fill_ && !ctx_->pfnDevWrite(ctx_->pDevWriteOwner, buf_, static_cast<LONG>(fill_))) ok_ = FALSE;
    fill_ = 0;
  }

 private:
  PXLWRITER* ctx_;
  BYTE buf_[512];
  size_t fill_ = 0;
  BOOL ok_ = TRUE;
};

// One or more runs of `groups` groups in one point form.
BOOL SendRuns(PXLWRITER* ctx, const POINTFIX* points, ULONG groups, POINTL* current, PFN_PATHOPERATOR op,
              ULONG groupSize, bool bytes) {
  BOOL ok = TRUE;
  const ULONG maxGroups = kMaxRunPoints / groupSize;
  const ULONG bytesPerPoint = bytes ? kPathBytesPerPoint8 : kPathBytesPerPoint16;
  while (groups > 0) {
    const ULONG run = std::min(groups, maxGroups);
    const ULONG n = run * groupSize;
    if (!op(ctx, n, bytes ? pxl::eSByte : pxl::eSInt16)) ok = FALSE;
    if (!WriteEmbedHeader(ctx, n * bytesPerPoint)) ok = FALSE;
    PointSink sink(ctx);
    for (ULONG g = 0; g < run; ++g) {
      const POINTFIX* group = points + static_cast<size_t>(g) * groupSize;
      const POINTL from = *current;
      for (ULONG k = 0; k < groupSize; ++k) {
        const POINTL p = Pixel(group[k]);
        if (bytes) {
          sink.Byte(static_cast<BYTE>(p.x - from.x));
          sink.Byte(static_cast<BYTE>(p.y - from.y));
        } else {
          sink.Word(p.x - from.x);
          sink.Word(p.y - from.y);
        }
      }
      *current = Pixel(group[groupSize - 1]);
    }
    sink.Flush();
    if (!sink.ok()) ok = FALSE;
    points += static_cast<size_t>(run) * groupSize;
    groups -= run;
  }
  return ok;
}

// Pending groups of SmartPaths: `g16` groups for a 16-bit run, then `g8`
// for a byte run, from `first` on.
struct Pending {
  const POINTFIX* first;
  ULONG g16;
  ULONG g8;
};

BOOL SendSplit(PXLWRITER* ctx, const Pending& p, POINTL* current, PFN_PATHOPERATOR op, ULONG groupSize) {
  BOOL ok = TRUE;
  if (p.g16 && !SmartPaths16(ctx, p.first, p.g16, current, op, groupSize)) ok = FALSE;
  if (p.g8 && !SmartPaths08(ctx, p.first + static_cast<size_t>(p.g16) * groupSize, p.g8, current, op, groupSize))
    ok = FALSE;
  return ok;
}

}  // namespace

BOOL SmartPaths08(PXLWRITER* ctx, const POINTFIX* points, ULONG groups, POINTL* current, PFN_PATHOPERATOR op,
                  ULONG groupSize) {
  return SendRuns(ctx, points, groups, current, op, groupSize, true);
}

BOOL SmartPaths16(PXLWRITER* ctx, const POINTFIX* points, ULONG groups, POINTL* current, PFN_PATHOPERATOR op,
                  ULONG groupSize) {
  return SendRuns(ctx, points, groups, current, op, groupSize, false);
}

// S is the cost of sending the pending groups as a 16-bit run followed by a
// byte run, W of sending them all as one 16-bit run.  A group that does not
// fit after groups that did decides: split there when the split saves more
// than an operator, else the byte groups join the 16-bit run.
BOOL SmartPaths(PXLWRITER* ctx, const POINTFIX* points, ULONG count, POINTL* current, PFN_PATHOPERATOR op, ULONG opCost,
                ULONG groupSize) {
  if (!points || !current || groupSize == 0) return FALSE;
  const ULONG groups = count / groupSize;
  BOOL ok = TRUE;
  ULONG s = opCost;
  ULONG w = opCost;
  Pending pending{points, 0, 0};
  // The reference point of the next group, which may run ahead of
  // `current` while groups are pending.
  POINTL reference = *current;
  enum class Prev { kNone, kFit, kNoFit } prev = Prev::kNone;

  for (ULONG g = 0; g < groups; ++g) {
    const POINTFIX* group = points + static_cast<size_t>(g) * groupSize;
    if (GroupFits(group, groupSize, reference)) {
      // A byte run after a 16-bit run costs one more operator; the first
      // pending group needs no second one.
      if (prev == Prev::kNoFit) s += opCost;
      s += kPathBytesPerPoint8 * groupSize;
      w += kPathBytesPerPoint16 * groupSize;
      pending.g8 += 1;
      prev = Prev::kFit;
    } else {
      if (prev == Prev::kFit) {
        if (s + opCost < w) {
          if (!SendSplit(ctx, pending, current, op, groupSize)) ok = FALSE;
          pending = Pending{group, 0, 0};
          s = w = opCost;
        } else {
          pending.g16 += pending.g8;
          pending.g8 = 0;
          s = w;
        }
      }
      s += kPathBytesPerPoint16 * groupSize;
      w += kPathBytesPerPoint16 * groupSize;
      pending.g16 += 1;
      prev = Prev::kNoFit;
    }
    reference = Pixel(group[groupSize - 1]);
  }

  if (s < w) {
    if (!SendSplit(ctx, pending, current, op, groupSize)) ok = FALSE;
  } else if (pending.g16 + pending.g8) {
    if (!SmartPaths16(ctx, pending.first, pending.g16 + pending.g8, current, op, groupSize)) ok = FALSE;
  }
  return ok;
}

void PathRecordEncoder::Record(const PATHDATA& pd) {
  if (!pd.pptfx || pd.count == 0) return;
  const POINTFIX* pts = pd.pptfx;
  ULONG count = pd.count;
  if ((pd.flags & PD_BEGINSUBPATH) || (fill_ && first_)) {
    current_ = Pixel(pts[0]);
    PCLSetCursor(ctx_, current_.x, current_.y);
    ++pts;
    --count;
  }
  first_ = false;
  if (pd.flags & PD_BEZIERS)
    SmartPaths(ctx_, pts, count, &current_, PCLBezierRelPath, kPathOperatorCost, kBezierGroup);
  else
    SmartPaths(ctx_, pts, count, &current_, PCLLineRelPathEmbed, kPathOperatorCost, kLineGroup);
  if (pd.flags & PD_CLOSEFIGURE) WriteOperator(ctx_, pxl::op::CloseSubPath);
}

BOOL EncodePath(PXLWRITER* ctx, PATHOBJ* ppo, BOOL fill) {
  WriteOperator(ctx, pxl::op::NewPath);
  if (!ppo) return TRUE;
  PathRecordEncoder records(ctx, fill);
  PATHOBJ_vEnumStart(ppo);
  BOOL more;
  do {
    PATHDATA pd{};
    more = PATHOBJ_bEnum(ppo, &pd);
    records.Record(pd);
  } while (more);
  return TRUE;
}
