// Page-script commands of the path drawing calls: the pen, brush, mix,
// fill mode and clip that a device context keeps, and the shapes that the
// engine hands to the driver as DrvStrokePath, DrvFillPath and
// DrvStrokeAndFillPath.
//
// Lengths are points (1/72 inch, decimals allowed) from the top left of
// the printable area; they become the engine's 28.4 device coordinates at
// the device's resolution.  docs/page-script.md describes the commands.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "page_canvas.h"
#include "page_script.h"
#include "platform/engine.h"
#include "script_words.h"

namespace orqprint {

namespace {

// Coordinates and lengths beyond this many points (about 35 m) are refused:
// their device coordinates would not fit the engine's 28.4 numbers.
constexpr double kMaxPoints = kMaxScriptPoints;
// ParsePen's error text spells this number out, so the two change together.
constexpr size_t kMaxDashes = 16;
// Upper end of the range ParsePen accepts for miter=, which starts at 0.
constexpr double kMaxMiter = 1000;

// What a shape asks for. RunShape tests it by exclusion (not kFill means outline, not kStroke
// means inside), so kBoth passes both tests.
enum class Paint { kStroke, kFill, kBoth };

// The pen, brush and modes of the job's device context.
struct PathState {
  bool pen = true;  // false: no outlines
  ULONG pen_colour = 0x000000;
  double width = 0;  // points; 0 is the cosmetic one-pixel pen
  ULONG cap = ENDCAP_ROUND;
  ULONG join = JOIN_ROUND;
  double miter = 10;
  std::vector<double> dashes;  // points, or style units for the cosmetic pen
  // Stays set over later pen commands until dash=none clears it.
  bool start_gap = false;

  enum class Brush { kNone, kSolid, kHatch } brush = Brush::kSolid;
  ULONG brush_colour = 0x000000;
  ULONG hatch = HS_HORIZONTAL;
  // Reaches the driver only with a hatch brush; a solid brush ignores it.
  ULONG background = 0xFFFFFF;

  // RunShape puts this one operation into both halves of the MIX it passes.
  MIX rop2 = R2_COPYPEN;
  bool winding = false;
  std::vector<RECTL> clip;  // device pixels; none: unclipped
  // Lets a job print the message about unhooked paths once instead of for each shape.
  bool warned_unhooked = false;
};

// ---- Words ----

bool Number(const std::string& word, double* out) {
  // The sign is left to the callers: widths, dashes and rectangle sizes test it themselves.
  return ScriptNumber(word, kMaxPoints, out);
}

bool Colour(const std::string& word, ULONG* out) {
  return ScriptColour(word, out);
}

// Leaves *out alone when no word matches. Callers rely on this: they pass a field of the state
// directly, and TakePaint stores its fallback there first.
template <typename T>
bool Choice(const std::string& word, std::initializer_list<std::pair<const char*, T>> choices, T* out) {
  for (const auto& c : choices) {
    if (word == c.first) {
      *out = c.second;
      return true;
    }
  }
  return false;
}

// Splits at the first '=', so "a=b=c" gives the name "a" and the value "b=c". An empty name is
// refused, but an empty value passes and is left to the parser of that value.
bool Setting(const std::string& word, std::string* name, std::string* value) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  *name = word.substr(0, eq);
  *value = word.substr(eq + 1);
  return true;
}

// Returns false so that a parser can set its message and fail in one return statement.
bool Bad(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

// ---- Settings commands ----

bool ParsePen(const ScriptCommand& c, PathState* s, std::string* why) {
  // Only the flag changes. Colour, width and dashes are kept, and a later pen command, even one
  // without words, brings them back.
  if (c.args.size() == 1 && c.args[0] == "none") {
    s->pen = false;
    return true;
  }
  // Each word is written into the state as it is read, on top of what earlier pen commands set, so
  // settings that are not named keep their values. A word that fails leaves the words before it
  // applied.
  s->pen = true;
  for (const std::string& word : c.args) {
    std::string name, value;
    if (!Setting(word, &name, &value)) {
      if (word == "startgap") {
        s->start_gap = true;
        continue;
      }
      return Bad(why, "'" + word + "' is not NAME=VALUE");
    }
    if (name == "color") {
      if (!Colour(value, &s->pen_colour)) return Bad(why, "color '" + value + "' is not #RRGGBB or a colour name");
    } else if (name == "width") {
      // A width of 0 is accepted and selects the cosmetic pen in RunShape.
      if (!Number(value, &s->width) || s->width < 0) return Bad(why, "width '" + value + "' is not a length");
    } else if (name == "cap") {
      if (!Choice<ULONG>(value, {{"round", ENDCAP_ROUND}, {"square", ENDCAP_SQUARE}, {"butt", ENDCAP_BUTT}}, &s->cap))
        return Bad(why, "cap is round, square or butt");
    } else if (name == "join") {
      if (!Choice<ULONG>(value, {{"round", JOIN_ROUND}, {"bevel", JOIN_BEVEL}, {"miter", JOIN_MITER}}, &s->join))
        return Bad(why, "join is round, bevel or miter");
    } else if (name == "miter") {
      if (!Number(value, &s->miter) || s->miter < 0 || s->miter > kMaxMiter)
        return Bad(why, "miter '" + value + "' is not a limit");
    } else if (name == "dash") {
      // A new dash setting replaces the old list; it does not add to it.
      s->dashes.clear();
      if (value == "none") {
        // Word order counts here: "startgap dash=none" ends without the gap, "dash=none startgap"
        // ends with it.
        s->start_gap = false;
        continue;
      }
      size_t from = 0;
      // With "4,2" the first pass takes "4" and moves from to 2, the second takes "2", finds no
      // comma and stops. The test is <= so that the empty item after a trailing comma is also
      // handed to Number and not silently dropped.
      while (from <= value.size()) {
        const size_t comma = value.find(',', from);
        const std::string item = value.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        double d;
        if (!Number(item, &d) || d <= 0) return Bad(why, "dash '" + value + "' is not a list of lengths");
        s->dashes.push_back(d);
        // Tested after the push, so 16 lengths pass and the 17th is refused.
        if (s->dashes.size() > kMaxDashes) return Bad(why, "more than 16 dash lengths");
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    } else {
      return Bad(why, "unknown pen setting '" + name + "'");
    }
  }
  return true;
}

bool ParseBrush(const ScriptCommand& c, PathState* s, std::string* why) {
  // Colours and hatch style stay in the state for the next brush command.
  if (c.args.size() == 1 && c.args[0] == "none") {
    s->brush = PathState::Brush::kNone;
    return true;
  }
  // Unlike a bare pen, which turns the pen back on, a bare brush is refused.
  if (c.args.empty()) return Bad(why, "a brush needs a color or a hatch");
  // Every brush command starts as solid, and only a hatch= word turns it into a hatch. So "brush
  // color=C" after a hatched brush gives a solid one, and the order of color= and hatch= does not
  // matter.
  s->brush = PathState::Brush::kSolid;
  for (const std::string& word : c.args) {
    std::string name, value;
    if (!Setting(word, &name, &value)) return Bad(why, "'" + word + "' is not NAME=VALUE");
    if (name == "color") {
      if (!Colour(value, &s->brush_colour)) return Bad(why, "color '" + value + "' is not #RRGGBB or a colour name");
    } else if (name == "hatch") {
      if (!Choice<ULONG>(value,
                         {{"horizontal", HS_HORIZONTAL},
                          {"vertical", HS_VERTICAL},
                          {"fdiagonal", HS_FDIAGONAL},
                          {"bdiagonal", HS_BDIAGONAL},
                          {"cross", HS_CROSS},
                          {"diagcross", HS_DIAGCROSS}},
                         &s->hatch))
        return Bad(why, "hatch is horizontal, vertical, fdiagonal, bdiagonal, cross or diagcross");
      s->brush = PathState::Brush::kHatch;
    } else if (name == "background") {
      // Without hatch= in the same command the brush is solid; the colour is then just kept for a
      // later hatch.
      if (!Colour(value, &s->background)) return Bad(why, "background '" + value + "' is not a colour");
    } else {
      return Bad(why, "unknown brush setting '" + name + "'");
    }
  }
  return true;
}

bool ParseMix(const ScriptCommand& c, PathState* s, std::string* why) {
  // A word that is not in the list leaves the current mix as it was.
  if (c.args.size() != 1 || !Choice<MIX>(c.args[0],
                                         {{"black", R2_BLACK},
                                          {"notmergepen", R2_NOTMERGEPEN},
                                          {"masknotpen", R2_MASKNOTPEN},
                                          {"notcopypen", R2_NOTCOPYPEN},
                                          {"maskpennot", R2_MASKPENNOT},
                                          {"not", R2_NOT},
                                          {"xorpen", R2_XORPEN},
                                          {"notmaskpen", R2_NOTMASKPEN},
                                          {"maskpen", R2_MASKPEN},
                                          {"notxorpen", R2_NOTXORPEN},
                                          {"nop", R2_NOP},
                                          {"mergenotpen", R2_MERGENOTPEN},
                                          {"copypen", R2_COPYPEN},
                                          {"mergepennot", R2_MERGEPENNOT},
                                          {"mergepen", R2_MERGEPEN},
                                          {"white", R2_WHITE}},
                                         &s->rop2))
    return Bad(why, "mix is one of the sixteen binary raster operations (copypen, xorpen, ...)");
  return true;
}

bool ParseFillMode(const ScriptCommand& c, PathState* s, std::string* why) {
  if (c.args.size() != 1 || !Choice<bool>(c.args[0], {{"winding", true}, {"alternate", false}}, &s->winding))
    return Bad(why, "fillmode is winding or alternate");
  return true;
}

// Rectangles of points, as x y width height.
bool Rects(const std::vector<std::string>& args, size_t from, std::vector<double>* out, std::string* why) {
  // At least one whole group of four is needed, so an empty list is refused too.
  if (from >= args.size() || (args.size() - from) % 4 != 0) return Bad(why, "rectangles are X Y WIDTH HEIGHT");
  for (size_t i = from; i < args.size(); ++i) {
    double v;
    if (!Number(args[i], &v)) return Bad(why, "'" + args[i] + "' is not a length");
    // Positions 0 and 1 of each group are X and Y, 2 and 3 are the sizes. With from = 0, i = 6
    // gives 2, the width of the second rectangle.
    if ((i - from) % 4 >= 2 && v < 0) return Bad(why, "a rectangle's width and height are not negative");
    out->push_back(v);
  }
  return true;
}

bool ParseClip(const ScriptCommand& c, std::vector<double>* rects, std::string* why) {
  // Leaves rects empty, which stands for no clipping. A clip command without words does not get
  // here; Rects refuses it.
  if (c.args.size() == 1 && c.args[0] == "none") return true;
  return Rects(c.args, 0, rects, why);
}

// ---- Shapes ----

// A shape as the engine's point list (PT_ kinds), in points, and how it is
// painted.
struct Shape {
  // Two numbers for each entry of types: point k is xy[2k], xy[2k + 1]. Code that adds a point
  // must add to both lists.
  std::vector<double> xy;
  std::vector<BYTE> types;
  Paint paint = Paint::kStroke;
};

// Removes a trailing paint word from args, so callers run it before they count the points. Without
// such a word args is unchanged and the fallback holds; the result is true in either case.
bool TakePaint(std::vector<std::string>* args, Paint fallback, Paint* out) {
  *out = fallback;
  if (args->empty()) return true;
  if (Choice<Paint>(args->back(), {{"stroke", Paint::kStroke}, {"fill", Paint::kFill}, {"both", Paint::kBoth}}, out))
    args->pop_back();
  return true;
}

// Appends the points of args[from, to) to the shape; the first gets the kind first, the others
// rest. A number left without a partner is skipped, so callers check the count beforehand.
bool Points(const std::vector<std::string>& args, size_t from, size_t to, Shape* s, BYTE first, BYTE rest,
            std::string* why) {
  for (size_t i = from; i + 1 < to; i += 2) {
    double x, y;
    if (!Number(args[i], &x) || !Number(args[i + 1], &y))
      return Bad(why, "'" + args[i] + " " + args[i + 1] + "' is not a point");
    s->xy.push_back(x);
    s->xy.push_back(y);
    s->types.push_back(i == from ? first : rest);
  }
  return true;
}

// Serves both the check when the script is read and the drawing, so the two accept the same words.
// Coordinates stay in points, as no resolution is known during the check.
bool ParseShape(const ScriptCommand& c, Shape* s, std::string* why) {
  // A copy, because TakePaint removes the paint word from it.
  std::vector<std::string> args = c.args;
  const std::string& name = c.name;
  // Lines and polylines take no paint word: a trailing "fill" counts as one more argument and
  // fails the count test.
  if (name == "line") {
    if (args.size() != 4) return Bad(why, "a line is X1 Y1 X2 Y2");
    s->paint = Paint::kStroke;
    return Points(args, 0, 4, s, PT_MOVETO, PT_LINETO, why);
  }
  if (name == "polyline") {
    if (args.size() < 4 || args.size() % 2) return Bad(why, "a polyline is two or more points X Y");
    s->paint = Paint::kStroke;
    return Points(args, 0, args.size(), s, PT_MOVETO, PT_LINETO, why);
  }
  if (name == "polygon") {
    TakePaint(&args, Paint::kBoth, &s->paint);
    if (args.size() < 6 || args.size() % 2) return Bad(why, "a polygon is three or more points X Y");
    if (!Points(args, 0, args.size(), s, PT_MOVETO, PT_LINETO, why)) return false;
    // The flag on the last point draws the edge back to the first, so the script need not repeat
    // that point.
    s->types.back() |= PT_CLOSEFIGURE;
    return true;
  }
  if (name == "rect") {
    TakePaint(&args, Paint::kBoth, &s->paint);
    std::vector<double> r;
    // This message replaces the more detailed one that Rects may have set.
    if (args.size() != 4 || !Rects(args, 0, &r, why)) return Bad(why, "a rectangle is X Y WIDTH HEIGHT");
    const double x0 = r[0], y0 = r[1], x1 = r[0] + r[2], y1 = r[1] + r[3];
    // Corners in order round the rectangle: 10 20 30 40 gives (10,20), (40,20), (40,60), (10,60),
    // and the close flag adds the fourth side.
    s->xy = {x0, y0, x1, y0, x1, y1, x0, y1};
    s->types = {PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO | PT_CLOSEFIGURE};
    return true;
  }
  // path: M X Y, L X Y, C X1 Y1 X2 Y2 X Y, Z.
  TakePaint(&args, Paint::kStroke, &s->paint);
  size_t i = 0;
  // True from an M until its Z. L, C and Z need an open figure.
  bool open = false;
  while (i < args.size()) {
    const std::string& step = args[i];
    // Numbers that follow the step letter; SIZE_MAX marks an unknown letter.
    size_t n = step == "M" || step == "L" ? 2 : step == "C" ? 6 : step == "Z" ? 0 : SIZE_MAX;
    // Must come before the length test: i + 1 + SIZE_MAX wraps round to i, which would pass it.
    if (n == SIZE_MAX) return Bad(why, "'" + step + "' is not a path step (M, L, C or Z)");
    if (i + 1 + n > args.size()) return Bad(why, "the path step " + step + " lacks its points");
    if (step == "Z") {
      if (!open) return Bad(why, "Z closes no figure");
      // An open figure has at least the point of its M, so back() is valid here.
      s->types.back() |= PT_CLOSEFIGURE;
      open = false;
    } else if (step == "M") {
      if (!Points(args, i + 1, i + 3, s, PT_MOVETO, PT_MOVETO, why)) return false;
      open = true;
    } else {
      if (s->types.empty()) return Bad(why, "a path starts with M");
      if (!open) return Bad(why, "after Z a figure starts with M");
      // All three points of a C step get the kind PT_BEZIERTO: two control points, then the end
      // point.
      if (!Points(args, i + 1, i + 1 + n, s, step == "L" ? PT_LINETO : PT_BEZIERTO,
                  step == "L" ? PT_LINETO : PT_BEZIERTO, why))
        return false;
    }
    i += 1 + n;
  }
  if (s->types.empty()) return Bad(why, "a path starts with M");
  // Refuses a figure that is only its M, such as the first one in "M 0 0 M 5 5 L 9 9". The close
  // flag is masked off before comparing, so "M 0 0 Z" is caught as well.
  for (size_t k = 0; k < s->types.size(); ++k) {
    const bool figureStart = (s->types[k] & ~PT_CLOSEFIGURE) == PT_MOVETO;
    const bool figureEnd = k + 1 == s->types.size() || (s->types[k + 1] & ~PT_CLOSEFIGURE) == PT_MOVETO;
    if (figureStart && figureEnd) return Bad(why, "every figure of a path has a line or a curve");
  }
  return true;
}

// ---- Checks (when the script is read) ----

bool CheckPen(const ScriptCommand& c, std::string* why) {
  // A throwaway state: the check wants only the verdict and the message and must not change what a
  // canvas holds. The other checks work the same way.
  PathState s;
  return ParsePen(c, &s, why);
}
bool CheckBrush(const ScriptCommand& c, std::string* why) {
  PathState s;
  return ParseBrush(c, &s, why);
}
bool CheckMix(const ScriptCommand& c, std::string* why) {
  PathState s;
  return ParseMix(c, &s, why);
}
bool CheckFillMode(const ScriptCommand& c, std::string* why) {
  PathState s;
  return ParseFillMode(c, &s, why);
}
bool CheckClip(const ScriptCommand& c, std::string* why) {
  std::vector<double> r;
  return ParseClip(c, &r, why);
}
bool CheckShape(const ScriptCommand& c, std::string* why) {
  Shape s;
  return ParseShape(c, &s, why);
}

// ---- Drawing ----

FIX ToFix(double points, LONG dpi) {
  // A pixel has 16 steps in 28.4 numbers. At 600 dpi, 72 points give 9600, which is 600 pixels,
  // and 1 point gives 133.33, rounded to 133.
  return static_cast<FIX>(std::lround(points * dpi * 16 / 72));
}
// Whole pixels, for clip edges: 1 point at 600 dpi is 8.33, rounded to 8.
LONG ToPixels(double points, LONG dpi) {
  return static_cast<LONG>(std::lround(points * dpi / 72));
}

// The state is the canvas's one PathState, shared by all commands of this table, so a setting
// holds for the shapes that follow it.
bool RunPen(PageCanvas& canvas, const ScriptCommand& c, std::string* why) {
  return ParsePen(c, &canvas.State<PathState>(), why);
}
bool RunBrush(PageCanvas& canvas, const ScriptCommand& c, std::string* why) {
  return ParseBrush(c, &canvas.State<PathState>(), why);
}
bool RunMix(PageCanvas& canvas, const ScriptCommand& c, std::string* why) {
  return ParseMix(c, &canvas.State<PathState>(), why);
}
bool RunFillMode(PageCanvas& canvas, const ScriptCommand& c, std::string* why) {
  return ParseFillMode(c, &canvas.State<PathState>(), why);
}
bool RunClip(PageCanvas& canvas, const ScriptCommand& c, std::string* why) {
  std::vector<double> r;
  // Parsed into a local list first, so a failure keeps the clip that was set.
  if (!ParseClip(c, &r, why)) return false;
  PathState& s = canvas.State<PathState>();
  s.clip.clear();
  // Right and bottom edges are summed in points and then rounded, so rectangles that touch in the
  // script share an edge in pixels. At 600 dpi, X 1 and WIDTH 1 give left 8 and right 17; rounding
  // the width on its own would give 16.
  for (size_t i = 0; i + 3 < r.size(); i += 4)
    s.clip.push_back(RECTL{ToPixels(r[i], canvas.dpi_x), ToPixels(r[i + 1], canvas.dpi_y),
                           ToPixels(r[i] + r[i + 2], canvas.dpi_x), ToPixels(r[i + 1] + r[i + 3], canvas.dpi_y)});
  return true;
}

// The engine objects of one drawing call, freed with it.
struct CallObjects {
  // Null means not created, and the destructor skips it, so RunShape can return at any point, even
  // with half of the objects built.
  PATHOBJ* path = nullptr;
  CLIPOBJ* clip = nullptr;
  XFORMOBJ* xform = nullptr;
  BRUSHOBJ* pen = nullptr;
  BRUSHOBJ* brush = nullptr;
  // la.pstyle points into this vector, so it has to live as long as la and must not grow once the
  // pointer is set.
  std::vector<FLOAT_LONG> style;
  LINEATTRS la{};

  ~CallObjects() {
    if (path) EngDeletePath(path);
    if (clip) OrqEngDeleteClip(clip);
    if (xform) OrqEngDeleteXform(xform);
    if (pen) OrqEngDeleteBrush(pen);
    if (brush) OrqEngDeleteBrush(brush);
  }
};

// Turns the shape into engine objects relative to the current band and calls the one driver
// function that fits what is painted. The pen, brush, mix, fill mode and clip come from the state
// that the settings commands left.
bool RunShape(PageCanvas& canvas, const ScriptCommand& c, std::string* why) {
  Shape shape;
  if (!ParseShape(c, &shape, why)) return false;
  PathState& s = canvas.State<PathState>();
  // What the device context paints of it: no outline without a pen, no
  // inside without a brush.
  bool stroke = shape.paint != Paint::kFill && s.pen;
  bool fill = shape.paint != Paint::kStroke && s.brush != PathState::Brush::kNone;
  // Nothing to paint counts as success, for example a line after "pen none".
  if (!stroke && !fill) return true;
  // Has to follow the same three cases as the driver calls at the end, so that the hook tested is
  // that of the function called.
  const FLONG hooks = stroke && fill ? HOOK_STROKEANDFILLPATH : stroke ? HOOK_STROKEPATH : HOOK_FILLPATH;
  if (!canvas.Hooked(hooks)) {
    // With the path calls unhooked the engine would draw them itself,
    // which orqprint does not.
    if (!s.warned_unhooked)
      std::fprintf(stderr, "orqprint: line %d: the printer's settings leave paths to the engine; not drawn\n", c.line);
    s.warned_unhooked = true;
    return true;
  }

  CallObjects o;
  std::vector<POINTFIX> pts;
  // Band offsets are pixels, hence the factor 16. A point 72 points down at 600 dpi is 9600; in a
  // band that starts at pixel 400 it becomes 9600 - 6400 = 3200, or 200 pixels into the band.
  for (size_t i = 0; i + 1 < shape.xy.size(); i += 2)
    pts.push_back(POINTFIX{ToFix(shape.xy[i], canvas.dpi_x) - canvas.band.x * 16,
                           ToFix(shape.xy[i + 1], canvas.dpi_y) - canvas.band.y * 16});
  o.path = OrqEngCreatePath(pts.data(), shape.types.data(), static_cast<ULONG>(pts.size()));
  // Shifted in a copy, because the rectangles in the state stay relative to the page, for other
  // bands and for ScriptClip.
  std::vector<RECTL> clip = s.clip;
  for (RECTL& r : clip) r = RECTL{r.left - canvas.band.x, r.top - canvas.band.y, r.right - canvas.band.x,
                                  r.bottom - canvas.band.y};
  o.clip = OrqEngCreateClip(clip.data(), static_cast<ULONG>(clip.size()));
  // The points are device coordinates already, so the transform must not scale them again.
  const XFORML identity{1, 0, 0, 1, 0, 0};
  o.xform = OrqEngCreateXform(&identity);
  if (!o.path || !o.clip || !o.xform) return Bad(why, "the engine cannot build the call's objects");

  if (stroke) {
    o.pen = OrqEngCreateSolidBrush(s.pen_colour);
    o.la.iEndCap = s.cap;
    o.la.iJoin = s.join;
    o.la.eMiterLimit = static_cast<FLOATL>(s.miter);
    // elWidth and the style entries are unions: LA_GEOMETRIC tells the driver to read the float
    // members, otherwise the integer ones. Width and dashes both scale by the horizontal
    // resolution; 1.5 points at 600 dpi make 12.5 pixels.
    if (s.width > 0) {
      o.la.fl = LA_GEOMETRIC;
      o.la.elWidth.e = static_cast<FLOATL>(s.width * canvas.dpi_x / 72);
      for (double d : s.dashes) o.style.push_back(FLOAT_LONG{.e = static_cast<FLOATL>(d * canvas.dpi_x / 72)});
    } else {
      o.la.elWidth.l = 1;
      // Style units are counts and not lengths, so they are rounded but not scaled by the
      // resolution. The minimum of 1 keeps a dash such as 0.3 from becoming 0.
      for (double d : s.dashes)
        o.style.push_back(FLOAT_LONG{.l = std::max<LONG>(1, static_cast<LONG>(std::lround(d)))});
    }
    if (s.start_gap) o.la.fl |= LA_STARTGAP;
    // Set after the last push_back, since a growing vector could move its data away from under
    // pstyle.
    if (!o.style.empty()) {
      o.la.fl |= LA_STYLED;
      o.la.cstyle = static_cast<ULONG>(o.style.size());
      o.la.pstyle = o.style.data();
    }
  }
  if (fill) {
    o.brush = s.brush == PathState::Brush::kHatch
                  ? OrqEngCreateHatchBrush(canvas.surface, s.hatch, s.brush_colour, s.background)
                  : OrqEngCreateSolidBrush(s.brush_colour);
  }
  if ((stroke && !o.pen) || (fill && !o.brush)) return Bad(why, "the engine cannot build the call's brushes");

  // The low byte is the foreground mix and the next one the background mix. Both get the same
  // operation: copypen, 0x0D, becomes 0x0D0D.
  const MIX mix = s.rop2 << 8 | s.rop2;
  const FLONG options = s.winding ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  // The page's origin as seen from the band, so that a hatch continues without a jump from one
  // band to the next.
  POINTL origin{-canvas.band.x, -canvas.band.y};
  BOOL drawn;
  if (stroke && fill) {
    // A driver function that comes back null counts as not drawn, here and in the two cases below.
    auto f = canvas.Driver<PFN_DrvStrokeAndFillPath>(INDEX_DrvStrokeAndFillPath);
    drawn = f && f(canvas.surface, o.path, o.clip, o.xform, o.pen, &o.la, o.brush, &origin, mix, options);
  } else if (stroke) {
    auto f = canvas.Driver<PFN_DrvStrokePath>(INDEX_DrvStrokePath);
    // The brush origin comes before the line attributes here, unlike in the combined call above.
    drawn = f && f(canvas.surface, o.path, o.clip, o.xform, o.pen, &origin, &o.la, mix);
  } else {
    auto f = canvas.Driver<PFN_DrvFillPath>(INDEX_DrvFillPath);
    drawn = f && f(canvas.surface, o.path, o.clip, o.brush, &origin, mix, options);
  }
  if (!drawn) return Bad(why, "the driver did not draw the " + c.name);
  return true;
}

// The five shape commands share one check and one run function, which tell them apart by name in
// ParseShape. A shape added here needs its own branch there, or its words are parsed as path
// steps.
constexpr ScriptCommandSpec kCommands[] = {
    {"pen",
     "pen none | pen [color=C] [width=W] [cap=round|square|butt] [join=round|bevel|miter] [miter=M] "
     "[dash=A,B,...|none] [startgap]",
     CheckPen, RunPen},
    {"brush", "brush none | brush color=C | brush hatch=STYLE [color=C] [background=C]", CheckBrush, RunBrush},
    {"mix", "mix copypen|xorpen|...", CheckMix, RunMix},
    {"fillmode", "fillmode winding|alternate", CheckFillMode, RunFillMode},
    {"clip", "clip none | clip X Y WIDTH HEIGHT [X Y WIDTH HEIGHT]...", CheckClip, RunClip},
    {"line", "line X1 Y1 X2 Y2", CheckShape, RunShape},
    {"polyline", "polyline X Y X Y [X Y]...", CheckShape, RunShape},
    {"polygon", "polygon X Y X Y X Y [X Y]... [stroke|fill|both]", CheckShape, RunShape},
    {"rect", "rect X Y WIDTH HEIGHT [stroke|fill|both]", CheckShape, RunShape},
    {"path", "path M X Y [L X Y | C X1 Y1 X2 Y2 X Y | Z | M X Y]... [stroke|fill|both]", CheckShape, RunShape},
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run.
std::span<const ScriptCommandSpec> PathCommands() {
  return kCommands;
}

// Returns a copy in page pixels, not shifted to the band as RunShape does for its own calls. An
// empty list means unclipped, not that everything is clipped away.
std::vector<RECTL> ScriptClip(PageCanvas& canvas) {
  return canvas.State<PathState>().clip;
}

}  // namespace orqprint
