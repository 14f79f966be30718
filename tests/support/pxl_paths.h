// Test support for decoded PCL XL paths: the path operators of a stream
// (SetCursor, LineRelPath, BezierRelPath, CloseSubPath) rebuilt into
// absolute device points, and the same steps from an engine point list,
// so that a round trip compares the two.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "pxldump/decoder.h"
#include "render/pxl_wire.h"

namespace orq_test {

// One step of a path in absolute device pixels: 'M' a cursor move (one
// point), 'L' a line to one point, 'B' a Bézier (three points), 'Z' a close.
struct Step {
  char kind;
  std::vector<POINTL> points;
  bool operator==(const Step& o) const {
    if (kind != o.kind || points.size() != o.points.size()) return false;
    for (size_t i = 0; i < points.size(); ++i)
      if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
    return true;
  }
};

inline std::string ToString(const std::vector<Step>& steps) {
  std::string s;
  for (const Step& st : steps) {
    s += st.kind;
    for (const POINTL& p : st.points) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    s += ' ';
  }
  return s;
}

// A path run as sent: operator, NumberOfPoints, PointType.
struct PathRun {
  uint8_t op;
  int64_t points;
  int64_t pointType;
};

inline int64_t AttrInt(const pxldump::Operator& op, uint16_t id, int64_t absent = -1) {
  const pxldump::Attribute* a = op.Find(id);
  return a ? a->value.Int() : absent;
}

// The path operators of a decoded stream as steps (SetCursor, LineRelPath,
// BezierRelPath, CloseSubPath), reading the point data from `bytes`.
// Anything malformed fails the test and ends the list.
inline std::vector<Step> PathSteps(const pxldump::Stream& s, const std::vector<uint8_t>& bytes,
                                   std::vector<PathRun>* runs = nullptr) {
  std::vector<Step> steps;
  POINTL cur{0, 0};
  for (const pxldump::Operator& op : s.operators) {
    if (op.code == pxl::op::SetCursor) {
      const pxldump::Attribute* a = op.Find(pxl::attr::Point);
      if (!a) {
        ADD_FAILURE() << "SetCursor without Point";
        return steps;
      }
      cur = POINTL{static_cast<LONG>(a->value.Int(0)), static_cast<LONG>(a->value.Int(1))};
      steps.push_back({'M', {cur}});
    } else if (op.code == pxl::op::CloseSubPath) {
      steps.push_back({'Z', {}});
    } else if (op.code == pxl::op::LineRelPath || op.code == pxl::op::BezierRelPath) {
      const int64_t n = AttrInt(op, pxl::attr::NumberOfPoints);
      const int64_t type = AttrInt(op, pxl::attr::PointType);
      if (runs) runs->push_back({op.code, n, type});
      const size_t size = type == pxl::eSByte ? 2 : type == pxl::eSInt16 ? 4 : 0;
      if (!size || op.data.size() != 1 || op.data[0].length != static_cast<size_t>(n) * size) {
        ADD_FAILURE() << "bad run at offset " << op.offset;
        return steps;
      }
      const uint8_t* d = bytes.data() + op.data[0].offset;
      auto delta = [&](int64_t i) -> LONG {
        if (size == 2) return static_cast<int8_t>(d[i]);
        return static_cast<int16_t>(d[2 * i] | (d[2 * i + 1] << 8));
      };
      const int64_t group = op.code == pxl::op::BezierRelPath ? 3 : 1;
      for (int64_t g = 0; g + group <= n; g += group) {
        Step st{group == 3 ? 'B' : 'L', {}};
        for (int64_t k = 0; k < group; ++k) {
          const int64_t i = (g + k) * 2;
          st.points.push_back(POINTL{cur.x + delta(i), cur.y + delta(i + 1)});
        }
        cur = st.points.back();
        steps.push_back(st);
      }
    }
  }
  return steps;
}

// The steps an engine point list describes (PT_ kinds as OrqEngCreatePath
// takes them), in device pixels: the expectation of a round trip.
inline std::vector<Step> StepsOf(const std::vector<POINTFIX>& pts, const std::vector<BYTE>& types) {
  std::vector<Step> steps;
  auto px = [](const POINTFIX& p) { return POINTL{p.x >> 4, p.y >> 4}; };
  for (size_t i = 0; i < pts.size(); ++i) {
    const BYTE kind = types[i] & ~PT_CLOSEFIGURE;
    if (kind == PT_MOVETO) {
      steps.push_back({'M', {px(pts[i])}});
    } else if (kind == PT_LINETO) {
      steps.push_back({'L', {px(pts[i])}});
    } else if (kind == PT_BEZIERTO && i + 2 < pts.size()) {
      steps.push_back({'B', {px(pts[i]), px(pts[i + 1]), px(pts[i + 2])}});
      i += 2;
    }
    if (types[i] & PT_CLOSEFIGURE) steps.push_back({'Z', {}});
  }
  return steps;
}

}  // namespace orq_test
