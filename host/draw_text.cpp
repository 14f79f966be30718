// The page-script text command: a string in a TrueType font of the
// store's fonts folder or in one of the printer's resident fonts, handed
// to the driver as DrvTextOut with the engine's font and string objects.
//
// Positions are points from the top left of the printable area, the
// string's baseline starting there; docs/page-script.md describes the
// command.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "page_canvas.h"
#include "page_script.h"
#include "platform/engine.h"
#include "platform/gdi.h"
#include "platform/text.h"
#include "script_words.h"

namespace orqprint {

namespace {

constexpr double kMaxPoints = kMaxScriptPoints;
constexpr double kMaxSize = 1000;  // points
constexpr size_t kMaxGlyphs = 4096;

struct TextRequest {
  double x = 0;
  double y = 0;
  std::u16string text;
  std::string font = "DejaVu Sans";
  std::string printer_font;  // a resident font's face name; empty: a TrueType font
  double size = 12;
  bool bold = false;
  bool italic = false;
  ULONG colour = 0x000000;
  double angle = 0;  // degrees, counter-clockwise
};

bool Bad(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

bool Number(const std::string& word, double limit, double* out) {
  return ScriptNumber(word, limit, out);
}

bool Colour(const std::string& word, ULONG* out) {
  return ScriptColour(word, out);
}

bool Utf16(const std::string& utf8, std::u16string* out) {
  out->clear();
  if (utf8.empty()) return true;
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return false;
  out->resize(static_cast<size_t>(n));
  return MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out->data(), n) == n;
}

bool ParseText(const ScriptCommand& c, TextRequest* t, std::string* why) {
  if (c.args.size() < 3) return Bad(why, "text needs a position and a string");
  if (!Number(c.args[0], kMaxPoints, &t->x) || !Number(c.args[1], kMaxPoints, &t->y))
    return Bad(why, "'" + c.args[0] + " " + c.args[1] + "' is not a point");
  if (!Utf16(c.args[2], &t->text)) return Bad(why, "the string is not UTF-8");
  if (t->text.empty()) return Bad(why, "the string is empty");
  if (t->text.size() > kMaxGlyphs) return Bad(why, "the string is longer than " + std::to_string(kMaxGlyphs));
  for (size_t i = 3; i < c.args.size(); ++i) {
    const std::string& word = c.args[i];
    if (word == "bold") {
      t->bold = true;
      continue;
    }
    if (word == "italic") {
      t->italic = true;
      continue;
    }
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0) return Bad(why, "'" + word + "' is not NAME=VALUE, bold or italic");
    const std::string name = word.substr(0, eq), value = word.substr(eq + 1);
    if (name == "font") {
      if (value.empty()) return Bad(why, "font= needs a family or a font file");
      t->font = value;
    } else if (name == "printer-font") {
      if (value.empty()) return Bad(why, "printer-font= needs a resident font's name");
      t->printer_font = value;
    } else if (name == "size") {
      if (!Number(value, kMaxSize, &t->size) || t->size <= 0) return Bad(why, "'" + value + "' is not a size");
    } else if (name == "color") {
      if (!Colour(value, &t->colour)) return Bad(why, "'" + value + "' is not a colour");
    } else if (name == "angle") {
      if (!Number(value, 360, &t->angle)) return Bad(why, "'" + value + "' is not an angle of at most 360");
    } else {
      return Bad(why, "text has no setting '" + name + "'");
    }
  }
  return true;
}

bool CheckText(const ScriptCommand& c, std::string* why) {
  TextRequest t;
  return ParseText(c, &t, why);
}

// The file of a TrueType family and style in the fonts folder (the
// installed-fonts key names each file by its full name), or of a file name
// given as such.  *simulate gets the styles the file lacks.
bool FindFontFile(const TextRequest& t, std::u16string* file, FLONG* simulate, std::string* why) {
  std::u16string family;
  if (!Utf16(t.font, &family)) return Bad(why, "the font name is not UTF-8");
  const bool is_file = t.font.find('.') != std::string::npos;
  *simulate = 0;
  if (is_file) {
    *file = family;
    if (t.bold) *simulate |= FO_SIM_BOLD;
    if (t.italic) *simulate |= FO_SIM_ITALIC;
    return true;
  }
  HKEY key = 0;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return Bad(why, "the fonts folder cannot be read");
  std::vector<std::pair<std::u16string, std::u16string>> fonts;  // full name, file
  for (DWORD i = 0;; ++i) {
    WCHAR name[512];
    BYTE data[1024];
    DWORD nameChars = 512, dataBytes = sizeof data, type = 0;
    const LONG rc = RegEnumValueW(key, i, name, &nameChars, nullptr, &type, data, &dataBytes);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    std::u16string full(name, nameChars);
    const std::u16string suffix = u" (TrueType)";
    if (full.size() > suffix.size() && full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0)
      full.resize(full.size() - suffix.size());
    std::u16string f(reinterpret_cast<const WCHAR*>(data), dataBytes / sizeof(WCHAR));
    while (!f.empty() && f.back() == 0) f.pop_back();
    fonts.emplace_back(full, f);
  }
  RegCloseKey(key);
  auto find = [&](const std::u16string& full) -> const std::u16string* {
    for (const auto& [name, f] : fonts)
      if (name == full) return &f;
    return nullptr;
  };
  std::vector<std::u16string> styles;
  if (t.bold && t.italic)
    styles = {u" Bold Italic", u" Bold Oblique"};
  else if (t.bold)
    styles = {u" Bold"};
  else if (t.italic)
    styles = {u" Italic", u" Oblique"};
  for (const auto& s : styles) {
    if (const std::u16string* f = find(family + s)) {
      *file = *f;
      return true;
    }
  }
  const std::u16string* regular = find(family);
  if (!regular) regular = find(family + u" Regular");
  if (!regular) return Bad(why, "the fonts folder has no font '" + t.font + "'");
  *file = *regular;
  if (t.bold) *simulate |= FO_SIM_BOLD;
  if (t.italic) *simulate |= FO_SIM_ITALIC;
  return true;
}

// The resident font of that face name: its number and metrics, asked of
// the driver as the engine does (fonts 1, 2, ... until one is refused).
bool FindPrinterFont(PageCanvas& canvas, const std::string& face, ULONG* number, const IFIMETRICS** ifi,
                     std::string* why) {
  auto query = canvas.Driver<PFN_DrvQueryFont>(INDEX_DrvQueryFont);
  if (!query || !canvas.surface) return Bad(why, "the driver offers no printer fonts");
  std::u16string wanted;
  if (!Utf16(face, &wanted)) return Bad(why, "the printer font's name is not UTF-8");
  for (ULONG n = 1;; ++n) {
    ULONG_PTR id = 0;
    const IFIMETRICS* m = query(canvas.surface->dhpdev, 0, n, &id);
    if (!m) break;
    const auto* name = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(m) + m->dpwszFaceName);
    if (wanted == name) {
      *number = n;
      *ifi = m;
      return true;
    }
  }
  return Bad(why, "the printer has no resident font '" + face + "' (with this font mapping)");
}

// Glyph positions of a string in a resident font, placed by the driver's
// own advance widths (28.4 device units along the baseline) as the engine
// places device-font text; false when the driver gives none.
bool PrinterFontPositions(PageCanvas& canvas, FONTOBJ* font, const TextRequest& t, POINTL origin,
                          std::vector<POINTL>* positions) {
  auto widths = canvas.Driver<PFN_DrvQueryAdvanceWidths>(INDEX_DrvQueryAdvanceWidths);
  if (!widths) return false;
  std::vector<HGLYPH> glyphs(t.text.size());
  for (size_t i = 0; i < t.text.size(); ++i) {
    // Device-font glyph handles are the ANSI codes; others print as '?'.
    char code = '?';
    BOOL used = FALSE;
    if (WideCharToMultiByte(CP_ACP, 0, &t.text[i], 1, &code, 1, nullptr, &used) != 1) code = '?';
    glyphs[i] = static_cast<BYTE>(code);
  }
  std::vector<USHORT> advance(glyphs.size());
  if (!widths(canvas.surface->dhpdev, font, QAW_GETWIDTHS, glyphs.data(), advance.data(),
              static_cast<ULONG>(glyphs.size())))
    return false;
  const double radians = t.angle * 3.14159265358979 / 180;
  const double ux = std::cos(radians), uy = -std::sin(radians) * canvas.dpi_y / canvas.dpi_x;
  double along = 0;  // device pixels along the baseline (x resolution)
  positions->resize(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    (*positions)[i] = POINTL{origin.x + static_cast<LONG>(std::lround(along * ux)),
                             origin.y + static_cast<LONG>(std::lround(along * uy))};
    along += advance[i] / 16.0;
  }
  return true;
}

bool RunText(PageCanvas& canvas, const ScriptCommand& c, std::string* why) {
  TextRequest t;
  if (!ParseText(c, &t, why)) return false;
  auto draw = canvas.Driver<PFN_DrvTextOut>(INDEX_DrvTextOut);
  if (!draw || !canvas.Hooked(HOOK_TEXTOUT)) return Bad(why, "the driver does not draw text");

  OrqEngFontRequest fr{};
  std::u16string file;
  const IFIMETRICS* device_ifi = nullptr;
  ULONG device_face = 0;
  if (!t.printer_font.empty()) {
    // bold and italic take the resident font's own styles where the
    // printer has them ("Courier" bold is "Courier Bold"), else the
    // driver simulates them.
    std::vector<std::pair<std::string, FLONG>> tries;
    if (t.bold && t.italic) {
      tries = {{" Bold Italic", 0}, {" Bold Oblique", 0}, {" Bold", FO_SIM_ITALIC}, {" Italic", FO_SIM_BOLD}};
    } else if (t.bold) {
      tries = {{" Bold", 0}};
    } else if (t.italic) {
      tries = {{" Italic", 0}, {" Oblique", 0}};
    }
    bool found = false;
    std::string ignored;
    for (const auto& [suffix, sims] : tries) {
      if (FindPrinterFont(canvas, t.printer_font + suffix, &device_face, &device_ifi, &ignored)) {
        fr.simulations = sims;
        found = true;
        break;
      }
    }
    if (!found) {
      if (!FindPrinterFont(canvas, t.printer_font, &device_face, &device_ifi, why)) return false;
      if (t.bold) fr.simulations |= FO_SIM_BOLD;
      if (t.italic) fr.simulations |= FO_SIM_ITALIC;
    }
    fr.device_ifi = device_ifi;
    fr.device_face = device_face;
  } else {
    if (!FindFontFile(t, &file, &fr.simulations, why)) return false;
    fr.file = file.c_str();
  }
  fr.em_height_px = std::max<LONG>(1, static_cast<LONG>(std::lround(t.size * canvas.dpi_y / 72)));
  fr.escapement = static_cast<LONG>(std::lround(t.angle * 10));
  fr.resolution = SIZE{canvas.dpi_x, canvas.dpi_y};

  FONTOBJ* font = OrqEngCreateFont(&fr);
  if (!font) return Bad(why, "the font cannot be opened");
  OrqEngStringRequest sr{};
  sr.font = font;
  sr.text = t.text.c_str();
  sr.count = static_cast<ULONG>(t.text.size());
  // On a banded surface every band's calls are moved by its origin.
  sr.origin = POINTL{static_cast<LONG>(std::lround(t.x * canvas.dpi_x / 72)) - canvas.band.x,
                     static_cast<LONG>(std::lround(t.y * canvas.dpi_y / 72)) - canvas.band.y};
  sr.code_page = 0xFFFFFFFF;
  std::vector<POINTL> positions;
  if (device_ifi && PrinterFontPositions(canvas, font, t, sr.origin, &positions)) sr.positions = positions.data();
  STROBJ* str = OrqEngCreateString(&sr);
  std::vector<RECTL> clip_rects = ScriptClip(canvas);
  for (RECTL& r : clip_rects)
    r = RECTL{r.left - canvas.band.x, r.top - canvas.band.y, r.right - canvas.band.x, r.bottom - canvas.band.y};
  CLIPOBJ* clip = OrqEngCreateClip(clip_rects.data(), static_cast<ULONG>(clip_rects.size()));
  BRUSHOBJ* brush = OrqEngCreateSolidBrush(t.colour);
  BOOL drawn = FALSE;
  if (str && clip && brush) {
    POINTL origin{0, 0};
    drawn =
        draw(canvas.surface, str, font, clip, nullptr, nullptr, brush, nullptr, &origin, R2_COPYPEN << 8 | R2_COPYPEN);
  }
  if (brush) OrqEngDeleteBrush(brush);
  if (clip) OrqEngDeleteClip(clip);
  if (str) OrqEngDeleteString(str);
  OrqEngDeleteFont(font);
  if (!str || !clip || !brush) return Bad(why, "the engine cannot build the call's objects");
  if (!drawn) return Bad(why, "the driver did not draw the text");
  return true;
}

constexpr ScriptCommandSpec kCommands[] = {
    {"text",
     "text X Y STRING [font=FAMILY|FILE] [printer-font=NAME] [size=POINTS] [bold] [italic] [color=C] "
     "[angle=DEGREES]",
     CheckText, RunText},
};

}  // namespace

std::span<const ScriptCommandSpec> TextCommands() {
  return kCommands;
}

}  // namespace orqprint
