// The path encoder: engine paths into PCL XL path operators with relative
// points, choosing signed-byte or 16-bit runs by what they cost.
//
// Points leave in whole device pixels: a 28.4 engine coordinate shifted
// right by 4 (towards minus infinity).  A run is one LineRelPath or
// BezierRelPath whose embedded data holds, per point, the x and then the y
// delta from the run's reference point; within a Bézier group all three
// points are relative to the group's start, and after each group the
// reference moves to its last point.
#pragma once

#include "platform/engine.h"
#include "render/pxl_writer.h"

// A path operator writer of the PCL XL writer: NumberOfPoints and PointType,
// then the operator (PCLLineRelPathEmbed, PCLBezierRelPath).
using PFN_PATHOPERATOR = BOOL (*)(PXLWRITER* ctx, DWORD n, BYTE pointType);

// Cost model of the run choice, in bytes: per point of each form, and the
// price of one more operator.
inline constexpr ULONG kPathBytesPerPoint8 = 2;
inline constexpr ULONG kPathBytesPerPoint16 = 4;
inline constexpr ULONG kPathOperatorCost = 11;
// Points of a line group and of a Bézier group.
inline constexpr ULONG kLineGroup = 1;
inline constexpr ULONG kBezierGroup = 3;
// NumberOfPoints is at most 16 bits; a longer run is cut into several
// operators (whole groups each, so Bézier groups never straddle two).
inline constexpr ULONG kMaxRunPoints = 0xFFFF;

// The device pixel of an engine coordinate.
inline LONG FixToPixel(FIX v) {
  return v >> 4;
}

// `count` points (count / groupSize whole groups; a tail that makes no
// group is ignored) as byte and 16-bit runs, cheapest first by the cost
// model: byte runs wherever a run of groups fits in signed bytes and the
// bytes it saves outweigh the extra operator.  `current` is the point the
// first group starts from (device pixels); it follows the groups sent.
// `opCost` is the price of one operator (kPathOperatorCost).
BOOL SmartPaths(PXLWRITER* ctx, const POINTFIX* points, ULONG count, POINTL* current, PFN_PATHOPERATOR op, ULONG opCost,
                ULONG groupSize);
// `groups` groups as one run (or several, past kMaxRunPoints) of signed
// bytes (PointType eSByte) or of 16-bit deltas (eSInt16).
BOOL SmartPaths08(PXLWRITER* ctx, const POINTFIX* points, ULONG groups, POINTL* current, PFN_PATHOPERATOR op,
                  ULONG groupSize);
BOOL SmartPaths16(PXLWRITER* ctx, const POINTFIX* points, ULONG groups, POINTL* current, PFN_PATHOPERATOR op,
                  ULONG groupSize);

// The records of `ppo` as NewPath, SetCursor at each figure start, the
// runs, and CloseSubPath after each closed figure (no PaintPath).  In fill
// mode the path's first record also starts with SetCursor when it does not
// begin a figure, so that the printer has a current point.  Records without
// points are skipped.  TRUE.
BOOL EncodePath(PXLWRITER* ctx, PATHOBJ* ppo, BOOL fill);

// The record-by-record part of EncodePath, after its NewPath: each record
// of an enumeration in turn.
class PathRecordEncoder {
 public:
  PathRecordEncoder(PXLWRITER* ctx, BOOL fill) : ctx_(ctx), fill_(fill) {}
  void Record(const PATHDATA& pd);

 private:
  PXLWRITER* ctx_;
  BOOL fill_;
  bool first_ = true;
  POINTL current_{0, 0};
};
