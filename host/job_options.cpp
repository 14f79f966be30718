// The job options and their table.  Keys and setter answers are those of the
// driver's settings API; the names are orqprint's own and never change.
#include "job_options.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace orqprint {

namespace {

// Settings API keys read here besides the table's own.
constexpr DWORD kKeyEmulation = 48;
// IsOffered tests this key's value for zero or more, so index 0 already counts as a custom paper.
constexpr DWORD kKeyCustomPaperIndex = 78;
constexpr DWORD kKeyCustomMinWidth = 57;  // 58 length, 59 and 60 the largest
// Must equal the key in the watermark row of the table: Choices compares against it to list the
// printer's watermarks in place of a bare number range.
constexpr DWORD kKeyWatermark = 74;

constexpr NamedCode kOrientations[] = {{"portrait", 0}, {"landscape", 1}, {"portrait-180", 2}, {"landscape-180", 3}};
// "none" is what a devmode without a duplex setting holds; "off" says
// simplex as a user might.
constexpr NamedCode kDuplexModes[] = {
    {"simplex", 1}, {"long-edge", 3}, {"short-edge", 2}, {"none", 0, false}, {"off", 1, false}};
// Booklet and sheet-order modes: 5 and 6 are 1 and 4 with each side's
// halves mirrored; 8 is 7 with each interleaved sheet a copy of the page
// after it.
constexpr NamedCode kBookletModes[] = {{"off", 0},
                                       {"booklet", 1},
                                       {"half-sheets", 2},
                                       {"cut-and-stack", 3},
                                       {"bundled-booklet", 4},
                                       {"booklet-mirrored", 5},
                                       {"bundled-booklet-mirrored", 6},
                                       {"interleave", 7},
                                       {"interleave-copies", 8}};
constexpr NamedCode kStartCorners[] = {{"top-left", 0}, {"top-right", 1}, {"bottom-left", 2}, {"bottom-right", 3}};
constexpr NamedCode kNupOrders[] = {{"across", 0}, {"down", 1}};
constexpr NamedCode kCoverPrinting[] = {{"blank", 0},      {"printed", 1},   {"both-sides", 2},
                                        {"front-only", 3}, {"back-only", 4}, {"blank-both-sides", 5}};
// Names and codes are the same numbers here, so a count outside the set, such as 3, fails both the
// lookup by name and the lookup by code in Parse.
constexpr NamedCode kPagesPerSheet[] = {{"1", 1}, {"2", 2}, {"4", 4}, {"6", 6}, {"8", 8}, {"9", 9}, {"16", 16}};

using K = OptionKind;
using O = Offered;
using A = Accepts;

// clang-format off
constexpr JobOption kOptions[] = {
  // Paper and trays.
  {"paper", "paper size", K::kList, 10, 10, O::kWhenListed, A::kOne, 0, 0, {}, nullptr},
  {"custom-width", "width of the custom paper, mm", K::kLength, 67, 0, O::kWithCustomPaper, A::kOne, 0, 0, {},
   "the printer takes no custom paper"},
  {"custom-height", "height of the custom paper, mm", K::kLength, 68, 0, O::kWithCustomPaper, A::kOne, 0, 0, {},
   "the printer takes no custom paper"},
  {"media", "media type", K::kList, 17, 17, O::kWhenListed, A::kOne, 0, 0, {}, nullptr},
  {"tray", "paper source", K::kList, 18, 18, O::kWhenListed, A::kOne, 0, 0, {}, nullptr},
  {"first-tray", "paper source of the first sheet", K::kList, 76, 18, O::kWhenListed, A::kOne, 0, 0, {}, nullptr},
  {"bin", "output bin", K::kList, 19, 19, O::kWhenListed, A::kOne, 0, 0, {}, nullptr},
  {"resolution", "resolution", K::kList, 20, 20, O::kWhenListed, A::kOne, 0, 0, {}, nullptr},
  // Copies and sides.
  {"copies", "number of copies", K::kNumber, 21, 0, O::kAlways, A::kOne, 1, 32767, {}, nullptr},
  {"orientation", "page orientation", K::kNamed, 22, 0, O::kAlways, A::kOne, 0, 0, kOrientations, nullptr},
  {"duplex", "printing on both sides", K::kNamed, 49, 0, O::kAlways, A::kValue, 0, 0, kDuplexModes, nullptr},
  {"collate", "collated copies", K::kSwitch, 50, 0, O::kAlways, A::kValue, 0, 0, {},
   "the printer does not collate"},
  // Pages per sheet and booklets.
  {"nup", "pages per sheet", K::kNamed, 43, 0, O::kAlways, A::kOne, 0, 0, kPagesPerSheet, nullptr},
  {"nup-border", "border round each page of a sheet", K::kSwitch, 44, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  {"nup-corner", "corner of the sheet the first page takes", K::kNamed, 91, 0, O::kAlways, A::kOne, 0, 3,
   kStartCorners, nullptr},
  {"nup-order", "pages across or down the sheet first", K::kNamed, 92, 0, O::kAlways, A::kOne, 0, 1, kNupOrders,
   nullptr},
  {"booklet", "booklet or sheet-order mode", K::kNamed, 45, 0, O::kAlways, A::kOne, 0, 8, kBookletModes, nullptr},
  {"creep", "booklet creep", K::kNumber, 206, 0, O::kAlways, A::kValue, -32768, 32767, {}, nullptr},
  {"centering", "centre the pages of a booklet", K::kSwitch, 207, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  {"gutter", "centre gutter of a booklet", K::kNumber, 212, 0, O::kAlways, A::kOne, 0, 65535, {}, nullptr},
  {"perfect-pad", "pad booklets for perfect binding", K::kSwitch, 208, 0, O::kAlways, A::kOne, 0, 0, {},
   nullptr},
  {"bundle", "sheets per bundle", K::kNumber, 199, 0, O::kAlways, A::kOne, 0, 255, {}, nullptr},
  // Scaling and posters.
  {"zoom", "scale the pages", K::kSwitch, 95, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  {"zoom-percent", "scale, percent", K::kNumber, 96, 0, O::kAlways, A::kOne, 0, 65535, {}, nullptr},
  {"poster", "print each page as a poster of tiles", K::kSwitch, 184, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  {"full-bleed", "print to the edges of the paper", K::kSwitch, 201, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  {"preview", "preview before printing", K::kSwitch, 202, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  {"image-shift", "shift the image on the sheet", K::kSwitch, 213, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  // Covers and inserted sheets.
  {"front-cover", "front cover", K::kSwitch, 97, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  {"front-cover-tray", "paper source of the front cover", K::kList, 98, 18, O::kWhenListed, A::kOne, 0, 0, {},
   nullptr},
  {"front-cover-print", "what is printed on the front cover", K::kNamed, 99, 0, O::kAlways, A::kOne, 0, 5,
   kCoverPrinting, nullptr},
  {"back-cover", "back cover", K::kSwitch, 100, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  {"back-cover-tray", "paper source of the back cover", K::kList, 101, 18, O::kWhenListed, A::kOne, 0, 0, {},
   nullptr},
  {"back-cover-print", "what is printed on the back cover", K::kNamed, 102, 0, O::kAlways, A::kOne, 0, 5,
   kCoverPrinting, nullptr},
  {"insert-sheets", "sheets inserted by the plug-in", K::kSwitch, 103, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  {"interleave-tray", "paper source of interleaved sheets", K::kList, 211, 18, O::kWhenListed, A::kOne, 0, 0, {},
   nullptr},
  // Watermarks.
  {"watermark", "watermark number (0 none)", K::kNumber, 74, 0, O::kAlways, A::kValue, 0, 65535, {}, nullptr},
  {"watermark-first-page", "watermark on the first page only", K::kSwitch, 73, 0, O::kAlways, A::kValue, 0, 0, {},
   nullptr},
  // Colour and halftoning.
  {"color", "colour output", K::kColor, kKeyEmulation, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
  {"color-map", "colour correction", K::kList, 172, 172, O::kWhenListed, A::kOne, 0, 0, {}, nullptr},
  {"color-space", "colour space", K::kList, 189, 189, O::kWhenListed, A::kOne, 0, 0, {}, nullptr},
  {"halftone", "the printer's halftone", K::kList, 179, 179, O::kWhenListed, A::kOne, 0, 0, {}, nullptr},
  {"printer-halftoning", "the printer halftones images", K::kSwitch, 106, 0, O::kAlways, A::kOne, 0, 0, {},
   "the printer cannot halftone that way"},
  {"lightness", "lightness (-100 to 100)", K::kNumber, 168, 0, O::kAlways, A::kOne, -100, 100, {}, nullptr},
  {"saturation", "saturation (-100 to 100)", K::kNumber, 169, 0, O::kAlways, A::kOne, -100, 100, {}, nullptr},
  {"gamma", "gamma in thousandths (0 none)", K::kNumber, 41, 0, O::kAlways, A::kOne, 0, 4000, {}, nullptr},
  // Fonts and text.
  {"font-mapping", "use of the printer's fonts", K::kList, 114, 114, O::kWhenListed, A::kOne, 0, 0, {}, nullptr},
  {"outline-fonts", "TrueType fonts go as outlines (off: as bitmaps)", K::kSwitch, 47, 0, O::kAlways, A::kOne, 0, 0,
   {}, "the printer takes no TrueType outlines"},
  {"text-clipping", "clip text to its drawing area", K::kSwitch, 71, 0, O::kAlways, A::kOne, 0, 0, {}, nullptr},
};
// clang-format on

// The emulation codes of the settings API in monochrome and colour pairs.
struct ColorPair {
  LONG mono, color;
};
// No code stands in two pairs, so any one of them identifies its pair. That lets Parse find the
// partner of the code now set: from 4, "off" gives 2 and "on" gives 4 again.
constexpr ColorPair kColorPairs[] = {{1, 3}, {2, 4}, {5, 6}, {7, 8}, {9, 10}};

// Ignores case, so values typed on a command line match the printer's own option names however
// they are capitalised.
bool SameText(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The separator depends on the text gathered so far, not on the position: a blank first item
// leaves no trace, while a blank one in the middle still gets its comma.
std::string Join(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& item : items) {
    if (!s.empty()) s += ", ";
    s += item;
  }
  return s;
}

// Takes a decimal integer that fills the whole text. Leading blanks and a sign pass, as strtoll
// allows them; "12mm" and "0x10" fail because parsing stops before the end. On failure *out is
// left as it was.
bool ParseLong(const std::string& text, LONG* out) {
  if (text.empty()) return false;
  // strtoll reports overflow through errno and does not clear it on success, so a value left by an
  // earlier call would make a good number fail.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // The number is read in a wider type and then held to 32 bits, so 2147483648 is refused here
  // instead of wrapping to a negative value in the cast.
  if (errno != 0 || !end || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<LONG>(v);
  return true;
}

// Writes 1 or 0 and leaves *out untouched for any other word. Parse uses it for both switches and
// the colour option, so a word added here is accepted by both.
bool ParseSwitch(const std::string& text, LONG* out) {
  static const char* const kOn[] = {"on", "yes", "true", "1"};
  static const char* const kOff[] = {"off", "no", "false", "0"};
  for (const char* s : kOn) {
    if (SameText(text, s)) return (*out = 1), true;
  }
  for (const char* s : kOff) {
    if (SameText(text, s)) return (*out = 0), true;
  }
  return false;
}

// There are 720 units to the inch, so 5953 becomes 5953 * 25.4 / 720 = 210.008 and prints as
// "210.0". One unit is about 0.035 mm, so neighbouring values can print alike: 5952 also gives
// "210.0", which Parse reads back as 5953.
std::string Millimetres(LONG v720) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v720 * 25.4 / 720.0);
  return buffer;
}

// Null means the code belongs to no pair, and both callers have to handle that: Current shows
// "off", Parse refuses the change.
const ColorPair* PairOf(LONG code) {
  for (const ColorPair& p : kColorPairs) {
    if (p.mono == code || p.color == code) return &p;
  }
  return nullptr;
}

}  // namespace

// The span views a constant table with static lifetime, so it and pointers to its rows stay valid
// for the whole run.
std::span<const JobOption> AllJobOptions() {
  return kOptions;
}

// Option names must match exactly, case included, unlike the values, which go through SameText.
// Null when no row has the name.
const JobOption* FindJobOption(std::string_view name) {
  for (const JobOption& o : kOptions) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

// Matches by name, apart from the table, so an option renamed there must be renamed here too;
// otherwise it silently becomes one that a later page may change. An unknown name gives false.
bool FirstPageOnly(std::string_view name) {
  // The driver reads these when a document starts: the sheet layout and
  // its order, covers and inserted sheets, the first sheet's tray, and the
  // resolution the job's session is opened with.
  static constexpr std::string_view kFirstPage[] = {
      "nup",          "nup-border",       "nup-corner",        "nup-order",     "booklet",
      "creep",        "centering",        "gutter",            "perfect-pad",   "bundle",
      "zoom",         "zoom-percent",     "poster",            "resolution",    "first-tray",
      "front-cover",  "front-cover-tray", "front-cover-print", "back-cover",    "back-cover-tray",
      "back-cover-print", "insert-sheets", "interleave-tray"};
  for (std::string_view n : kFirstPage)
    if (n == name) return true;
  return false;
}

const char* NoEffectNote(const JobOption& option, bool color_device) {
  // The driver keeps these in the job's settings but sends nothing for
  // them: no media type or first-sheet tray goes into the page framing,
  // no image shift is applied, the colour spaces and printer halftones
  // name PJL settings that no part of the job writes, and a colour job
  // has no transfer tables for lightness, saturation and gamma nor a
  // monochrome dither to switch.
  static constexpr std::string_view kAlways[] = {"media", "first-tray", "image-shift", "color-space", "halftone"};
  // Consulted only when color_device is true; on a monochrome printer these four get no note.
  static constexpr std::string_view kOnColour[] = {"printer-halftoning", "lightness", "saturation", "gamma"};
  for (std::string_view n : kAlways)
    if (n == option.name) return "(changes nothing the printer is sent)";
  if (color_device)
    for (std::string_view n : kOnColour)
      if (n == option.name) return "(changes nothing on a colour printer)";
  return nullptr;
}

bool PrinterOptions::IsOffered(const JobOption& option) {
  switch (option.offered) {
    case Offered::kAlways:
      return true;
    case Offered::kWhenListed:
      // The list is looked up by list_key, not by key: "first-tray" is stored under 76 but shares
      // list 18 with "tray", so both are offered under the same condition.
      return settings_->OptionCount(option.list_key) > 0;
    case Offered::kWhenGetterKnows:
      return settings_->Get(option.key) != -1;
    case Offered::kWithCustomPaper:
      return settings_->Get(kKeyCustomPaperIndex) >= 0;
  }
  return false;
}

// For a kList option the position in the result is also the value to store, because Parse searches
// this vector and writes the index it finds. Dropping, sorting or merging entries here would make
// Parse select the wrong option.
std::vector<std::string> PrinterOptions::Choices(const JobOption& option) {
  std::vector<std::string> out;
  switch (option.kind) {
    case OptionKind::kList: {
      int n = settings_->OptionCount(option.list_key);
      // Blank names are kept as well, so that the entries after them keep their index.
      for (int i = 0; i < n; ++i) out.push_back(settings_->OptionName(option.list_key, i));
      break;
    }
    case OptionKind::kNamed:
      for (const NamedCode& c : option.codes) {
        // Unlisted names stay out of the listing though Parse accepts them: duplex shows "simplex"
        // but not its synonym "off".
        if (c.listed) out.push_back(c.name);
      }
      break;
    case OptionKind::kSwitch:
      out = {"on", "off"};
      break;
    case OptionKind::kNumber:
      // Without texts from SetWatermarks this falls through to the plain range below, "0 to
      // 65535".
      if (option.key == kKeyWatermark && !watermarks_.empty()) {
        // The printer's watermarks by number, 0 for none.
        out.push_back("0 none");
        // Watermarks count from 1 because 0 stands for none, so a single text "Draft" is listed as
        // 1 "Draft". The text is for the reader: Parse treats the option as a number and takes
        // just the digit.
        for (size_t i = 0; i < watermarks_.size(); ++i)
          out.push_back(std::to_string(i + 1) + " \"" + watermarks_[i] + "\"");
        break;
      }
      out.push_back(std::to_string(option.min) + " to " + std::to_string(option.max));
      break;
    case OptionKind::kLength: {
      // The custom paper's limits: smallest and largest width (57, 59) or
      // length (58, 60); 0 means no limit.
      DWORD first = kKeyCustomMinWidth + (option.key == 67 ? 0 : 1);
      // The largest value lies two keys above the smallest, so width reads 57 and 59, height 58
      // and 60. A range is shown when both are positive. Parse does not compare a length with
      // these limits; it checks the general bounds and leaves the rest to the setter's answer.
      LONG lo = settings_->Get(first), hi = settings_->Get(first + 2);
      if (lo > 0 && hi > 0)
        out.push_back(Millimetres(lo) + " to " + Millimetres(hi) + " mm");
      else
        out.push_back("a length in mm");
      break;
    }
    case OptionKind::kColor:
      if (color_device_) out.push_back("on");
      out.push_back("off");
      break;
  }
  return out;
}

std::string PrinterOptions::ChoicesText(const JobOption& option) {
  return Join(Choices(option));
}

// Returns text in the form Parse reads where it can, and falls back to the bare number for a
// stored value that has no name.
std::string PrinterOptions::Current(const JobOption& option) {
  const LONG v = settings_->Get(option.key);
  switch (option.kind) {
    case OptionKind::kList: {
      // The stored value is used as an index into the list at list_key; when that yields an empty
      // name, the number itself is shown.
      std::string name = settings_->OptionName(option.list_key, v);
      return name.empty() ? std::to_string(v) : name;
    }
    case OptionKind::kNamed:
      // Two passes, so a listed name wins over a synonym whatever their order in the table. Duplex
      // code 1 gives "simplex" rather than "off", while code 0, which has no listed name, is found
      // as "none" in the second pass.
      for (const NamedCode& c : option.codes) {
        if (c.code == v && c.listed) return c.name;
      }
      for (const NamedCode& c : option.codes) {
        if (c.code == v) return c.name;
      }
      return std::to_string(v);
    case OptionKind::kSwitch:
      return v == 1 ? "on" : v == 0 ? "off" : std::to_string(v);
    case OptionKind::kNumber:
      return std::to_string(v);
    case OptionKind::kLength:
      return Millimetres(v);
    case OptionKind::kColor: {
      const ColorPair* p = PairOf(v);
      // A code outside the known pairs also reads as "off".
      return p && p->color == v ? "on" : "off";
    }
  }
  return {};
}

// *value may be used only after a true result: a number out of range has already been written to
// it when the check fails. Nothing is stored in the settings here; that is left to Apply.
bool PrinterOptions::Parse(const JobOption& option, const std::string& text, LONG* value, std::string* why) {
  switch (option.kind) {
    case OptionKind::kList: {
      std::vector<std::string> names = Choices(option);
      for (size_t i = 0; i < names.size(); ++i) {
        // Blank entries cannot be chosen but still count: in {"A4", "", "Letter"} the text
        // "letter" gives 2. When two entries share a name, the first one is taken.
        if (!names[i].empty() && SameText(names[i], text)) return (*value = static_cast<LONG>(i)), true;
      }
      *why = "'" + text + "' is not a choice (choices: " + Join(names) + ")";
      return false;
    }
    case OptionKind::kNamed:
      for (const NamedCode& c : option.codes) {
        // Searches unlisted names too, so "off" sets duplex to 1.
        if (SameText(c.name, text)) return (*value = c.code), true;
      }
      // The codes themselves are taken too.
      if (LONG n = 0; ParseLong(text, &n)) {
        // A number passes only if it is one of the option's own codes: duplex takes "3" as
        // long-edge and refuses "5".
        for (const NamedCode& c : option.codes) {
          if (c.code == n) return (*value = n), true;
        }
      }
      *why = "'" + text + "' is not a choice (choices: " + ChoicesText(option) + ")";
      return false;
    case OptionKind::kSwitch:
      if (ParseSwitch(text, value)) return true;
      *why = "takes on or off";
      return false;
    case OptionKind::kNumber:
      // ParseLong must run first, since the range test reads the value it writes. Both ends of the
      // range are allowed.
      if (ParseLong(text, value) && *value >= option.min && *value <= option.max) return true;
      *why = "takes a number from " + std::to_string(option.min) + " to " + std::to_string(option.max);
      return false;
    case OptionKind::kLength: {
      char* end = nullptr;
      errno = 0;
      double mm = std::strtod(text.c_str(), &end);
      // Converts to 1/720 inch, rounded to the nearest unit below: 210 mm is 5952.76 and is stored
      // as 5953, where plain truncation would lose a unit.
      double v720 = mm * 720.0 / 25.4;
      // Written as !(v720 >= 1.0) so that a NaN, which strtod accepts as text, is refused: every
      // ordered comparison with it is false. The upper bound of 65535 units is about 2312 mm and
      // also stops infinity.
      if (text.empty() || errno != 0 || !end || *end != 0 || !(v720 >= 1.0) || v720 > 65535.0) {
        *why = "takes a length in mm";
        return false;
      }
      *value = static_cast<LONG>(std::lround(v720));
      return true;
    }
    case OptionKind::kColor: {
      LONG on = 0;
      if (!ParseSwitch(text, &on)) {
        *why = "takes on or off";
        return false;
      }
      // Only "on" is refused here; "off" goes on to the pair lookup even on a monochrome printer.
      if (on && !color_device_) {
        *why = "the printer prints in monochrome only";
        return false;
      }
      // The code now set tells which pair applies, so switching colour stays within it: with 5
      // set, "on" gives 6. A fixed code for colour could move the job to another pair.
      const ColorPair* p = PairOf(settings_->Get(option.key));
      if (!p) {
        *why = "the printer's language has no colour and monochrome variants";
        return false;
      }
      *value = on ? p->color : p->mono;
      return true;
    }
  }
  return false;
}

bool PrinterOptions::Apply(const JobOption& option, LONG value, std::string* why) {
  LONG answer = settings_->Set(option.key, value);
  // Which answer means success depends on the option. Copies set to 3 must answer 1, but duplex
  // set to 3 must answer 3. Under kValue a stored 0 is confirmed by the answer 0, so zero must not
  // be read as failure in general.
  bool taken = option.accepts == Accepts::kOne ? answer == 1 : answer == value;
  if (!taken) *why = option.refusal ? option.refusal : "the driver refuses it";
  return taken;
}

// Checks run from cheap to final: the name, whether the printer has the option, the value, then
// the write. A failure in the first three leaves the settings unwritten.
bool PrinterOptions::Assign(const std::string& assignment, std::string* why) {
  size_t eq = assignment.find('=');
  // Without "=" the whole string becomes the name and the text stays empty, which Parse refuses
  // for each kind. The split is at the first "=", so a value may itself contain one.
  std::string name = assignment.substr(0, eq);
  std::string text = eq == std::string::npos ? std::string() : assignment.substr(eq + 1);
  const JobOption* option = FindJobOption(name);
  if (!option) {
    *why = "unknown option '" + name + "'";
    return false;
  }
  if (!IsOffered(*option)) {
    *why = "the printer has no option '" + name + "'";
    return false;
  }
  LONG value = 0;
  std::string reason;
  // The || keeps Apply from running on a value that Parse refused. Either step leaves its
  // explanation in reason, and the message puts the assignment before it, as in "collate=maybe:
  // takes on or off".
  if (!Parse(*option, text, &value, &reason) || !Apply(*option, value, &reason)) {
    *why = name + "=" + text + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace orqprint
