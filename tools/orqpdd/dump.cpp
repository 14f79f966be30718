// orqpdd dump: the compiled configuration of a PDD file, or of a cache
// file, as readable text, section by section.  Golden tests compare it, so
// the output depends on nothing but the input: no paths, times or handles.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "settings/bdd_cache.h"
#include "settings/bdd_format.h"
#include "settings/pdd_compile.h"

namespace {

// A configuration with every section locked for the dump.
class Locked {
 public:
  // Locks the sections for the object's lifetime, so the BDD must outlive it; copying is barred
  // because a second destructor would unlock the same handles again. A null pointer in p_ counts
  // as an absent section in the readers below.
  explicit Locked(BDD* h) : h_(h) { LockSectionHandles(h->Sect, kBddSectionCount, p_); }
  ~Locked() { UnlockSectionHandles(h_->Sect, kBddSectionCount, p_); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  const SECTINFO& sect(int s) const { return h_->Sect[s]; }
  // A section without locked data counts as empty, whatever its descriptor says.
  DWORD count(int s) const { return p_[s] ? h_->Sect[s].dwCount : 0; }
  // Gives null for an index past the count and for an item that would run past the section's
  // bytes: with 64-byte items and a total of 128, index 2 needs 192 and is refused. The count test
  // comes first, so i + 1 cannot wrap to zero.
  const BYTE* item(int s, DWORD i) const {
    const SECTINFO& d = h_->Sect[s];
    if (!p_[s] || i >= d.dwCount || static_cast<uint64_t>(i + 1) * d.dwItemSize > d.dwTotal) return nullptr;
    return p_[s] + static_cast<size_t>(i) * d.dwItemSize;
  }
  // Unlike item, this checks no range; DumpHalftones compares offset and length with dwTotal
  // itself.
  const BYTE* data(int s) const { return p_[s]; }

  // The text of item i, quoted and escaped; "-" when the section has none.
  std::string text(int s, DWORD i) const {
    const BYTE* slot = item(s, i);
    if (!slot) return "-";
    const DWORD size = sect(s).dwItemSize;
    std::u16string w;
    // Some texts are bytes by kind, others only until their pending widening is done; the rest are
    // 16-bit units. Either way the text ends at its first zero or at the end of the slot, so a
    // full slot needs no terminator.
    if (BddSectionKind(s) == BddSectKind::kTextA || sect(s).dwFixup == kFixupWidenText) {
      std::string a;
      for (DWORD k = 0; k < size && slot[k]; ++k) a.push_back(static_cast<char>(slot[k]));
      w = OrqAnsiToUtf16(a);
    } else {
      // Stepping by two with k + 1 < size leaves out an odd last byte, and memcpy reads a unit
      // from any alignment.
      for (DWORD k = 0; k + 1 < size; k += 2) {
        char16_t c;
        std::memcpy(&c, slot + k, 2);
        if (!c) break;
        w.push_back(c);
      }
    }
    return Quote(w);
  }
  // A missing item and a stored zero both give zero.
  WORD word(int s, DWORD i) const {
    const BYTE* p = item(s, i);
    WORD v = 0;
    if (p && sect(s).dwItemSize >= 2) std::memcpy(&v, p, 2);
    return v;
  }
  // Checks against the total bytes and not the count, because the page pixel section keeps two
  // pairs for each counted entry: with a count of 6, indexes 6 to 11 are the landscape half.
  BDDPAIR pair(int s, DWORD i) const {
    BDDPAIR v{};
    const SECTINFO& d = sect(s);
    if (p_[s] && static_cast<uint64_t>(i + 1) * sizeof v <= d.dwTotal) std::memcpy(&v, p_[s] + i * sizeof v, sizeof v);
    return v;
  }
  // Slots run through the portrait records of the papers and then through the landscape ones: with
  // 5 papers, slot 7 is paper 2 in landscape. A slot outside the section's bytes gives a record of
  // zeros.
  BDDPAPER paper(DWORD slot) const {
    BDDPAPER r{};
    const SECTINFO& d = sect(kSectPaperGeom);
    if (p_[kSectPaperGeom] && static_cast<uint64_t>(slot + 1) * kPaperRecordBytes <= d.dwTotal)
      std::memcpy(&r, p_[kSectPaperGeom] + static_cast<size_t>(slot) * kPaperRecordBytes, sizeof r);
    return r;
  }

  static std::string Quote(const std::u16string& w) {
    std::string out = "\"";
    for (char16_t c : w) {
      char buf[16];
      if (c == u'"' || c == u'\\') {
        out.push_back('\\');
        out.push_back(static_cast<char>(c));
      } else if (c >= 0x20 && c < 0x7F) {
        out.push_back(static_cast<char>(c));
      } else {
        std::snprintf(buf, sizeof buf, c < 0x100 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
        out += buf;
      }
    }
    return out + "\"";
  }

 private:
  BDD* h_;
  BYTE* p_[kBddSectionCount];
};

// GCC takes the format attribute on a declaration but not on a definition, hence the separate
// prototype; with it the compiler checks the arguments against the format.
void Line(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& out, const char* fmt, ...) {
  // vsnprintf keeps at most 1023 characters of a line; the newline is added afterwards, so a cut
  // line still ends.
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  out += buf;
  out += '\n';
}

const char* LanguageName(DWORD lang) {
  switch (lang) {
    case 0:
      return "none";
    case 1:
      return "PCL 5";
    case 4:
      return "PCL XL";
    case 8:
      return "GDI";
    case 16:
      return "PostScript";
    default:
      return "unknown";
  }
}

void DumpHeader(std::string& o, const BDD& h) {
  static const struct {
    DWORD bit;
    const char* name;
  } kCaps[] = {
      {kCapApplyInApps, "apply-in-apps"},
      {kCapApplyInPrinters, "apply-in-printers"},
      {kCapHideRomFonts, "hide-rom-fonts"},
      {kCapPrinterDither, "printer-halftone"},
      {kCapDriverDither, "driver-halftone"},
      {kCapPrinterDitherDefault, "printer-halftone-default"},
      {kCapDuplex, "duplex"},
      {kCapCollate, "collate"},
      {kCapNotEnglish, "not-english"},
      {kCapTextClipping, "text-clipping"},
      {kCapLandscapeMinus90, "landscape-minus90"},
      {kCapLockBooklet, "lock-booklet"},
      {kCapLockZoom, "lock-zoom"},
      {kCapLockFitToSize, "lock-fit-to-size"},
      {kCapLockBindMargins, "lock-binding-margins"},
      {kCapLockNup, "lock-nup"},
      {kCapDriverScaling, "driver-scaling"},
      {kCapDriverTranslation, "driver-translation"},
      {kCapStapler, "stapler"},
      {kCapFillTraps, "fill-traps-driver"},
      {kCapRasterRotation, "raster-rotation-driver"},
      {kCapStrokeTraps, "stroke-traps-driver"},
      {kCapLoadBalance, "load-balance"},
      {kCapRestrictClient, "restrict-client"},
      {kCapFullBleed, "full-bleed"},
      {kCapPreview, "preview"},
      {kCapColor, "colour"},
  };
  Line(o, "header");
  Line(o, "  format version %u", h.wVersion);
  Line(o, "  printer language %u (%s), level 0x%X", h.dwLanguage, LanguageName(h.dwLanguage), h.dwLevel);
  Line(o, "  language id %u, font pitch %u, throughput %u", h.bLangId, h.bFontPitch, h.dwThroughput);
  Line(o, "  printer fonts %d, watermark font type %d", h.lPrinterFonts, h.lWMarkFontType);
  std::string caps;
  for (const auto& c : kCaps)
    if (h.dwCaps & c.bit) caps += std::string(" ") + c.name;
  // The mask is printed in full beside the names, so a set bit that has no name in the table still
  // shows.
  Line(o, "  capabilities 0x%08X%s", h.dwCaps, caps.c_str());
  Line(o, "  custom paper index %d, alias %d", h.lCustPaperIndex, h.lCustAliasIndex);
  // A negative index means the configuration has no custom paper, and the limits that go with it
  // are left out.
  if (h.lCustPaperIndex >= 0) {
    Line(o, "  custom width %d to %d, height %d to %d, default %d x %d", h.lCustMinWidth, h.lCustMaxWidth,
         h.lCustMinHeight, h.lCustMaxHeight, h.lCustDefWidth, h.lCustDefHeight);
    Line(o, "  custom margins %d %d %d %d; second %d %d %d %d", h.alCustMargins1[0], h.alCustMargins1[1],
         h.alCustMargins1[2], h.alCustMargins1[3], h.alCustMargins2[0], h.alCustMargins2[1], h.alCustMargins2[2],
         h.alCustMargins2[3]);
  }
}

void DumpDescriptors(std::string& o, const BDD& h) {
  Line(o, "sections (index: count x item size = total, default, pending fix-up)");
  // Descriptors are printed as stored, without the range checks of Locked, so a count shown here
  // can be larger than the number of entries listed further down.
  for (int s = 0; s < kBddSectionCount; ++s) {
    const SECTINFO& d = h.Sect[s];
    Line(o, "  %2d: %u x %u = %u, default %u, fix-up %u", s, d.dwCount, d.dwItemSize, d.dwTotal, d.dwDefault,
         d.dwFixup);
  }
}

std::string Area(const LONG* a) {
  // Four numbers of at most 11 characters, three spaces and the terminator take 48 bytes.
  char buf[96];
  std::snprintf(buf, sizeof buf, "%d %d %d %d", a[0], a[1], a[2], a[3]);
  return buf;
}

// A list of display text, name and value sections.
void DumpOptions(std::string& o, const Locked& c, const char* title, int display, int name, int value, int id,
                 const char* id_label) {
  // The longest of the text, name and id sections sets the number of entries, so one that lacks a
  // part still appears: 3 texts and 4 names give 4 lines, the last with a dash for its text. The
  // value section is not counted. A section number of -1 for value or id leaves that column out.
  DWORD n = c.count(display);
  if (c.count(name) > n) n = c.count(name);
  if (id >= 0 && c.count(id) > n) n = c.count(id);
  Line(o, "%s (%u, default %u)", title, n, c.sect(display).dwDefault);
  for (DWORD i = 0; i < n; ++i) {
    std::string line = "  [" + std::to_string(i) + "] " + c.text(display, i) + " name " + c.text(name, i);
    if (id >= 0) line += std::string(" ") + id_label + " " + std::to_string(c.word(id, i));
    if (value >= 0) line += " value " + c.text(value, i);
    // The built line goes in as an argument because its texts may hold percent signs.
    Line(o, "%s", line.c_str());
  }
}

void DumpPapers(std::string& o, const Locked& c, const BDD& h) {
  // The geometry section decides how many papers are listed; a text missing for one of them prints
  // as a dash.
  const DWORD n = c.count(kSectPaperGeom);
  Line(o, "papers (%u, default %u)", n, c.sect(kSectPaperText).dwDefault);
  // Until that fix-up is done the section's words are not usable ids, so the papers get a dash
  // instead.
  const bool ids_pending = c.sect(kSectPaperId).dwFixup == kFixupPaperIds;
  for (DWORD i = 0; i < n; ++i) {
    BDDPAPER p = c.paper(i), l = c.paper(n + i);
    std::string id = ids_pending ? "-" : std::to_string(c.word(kSectPaperId, i));
    const char* mark = static_cast<LONG>(i) == h.lCustPaperIndex   ? " (custom)"
                       : static_cast<LONG>(i) == h.lCustAliasIndex ? " (custom alias)"
                                                                   : "";
    Line(o, "  [%u] %s name %s id %s%s", i, c.text(kSectPaperText, i).c_str(), c.text(kSectPaperName, i).c_str(),
         id.c_str(), mark);
    Line(o, "      size %d x %d, feed %d, value %s", p.lWidth, p.lHeight, p.lFeed, c.text(kSectPaperValue, i).c_str());
    Line(o, "      portrait area %s, second %s", Area(p.alArea).c_str(), Area(p.alArea2).c_str());
    Line(o, "      landscape area %s, second %s", Area(l.alArea).c_str(), Area(l.alArea2).c_str());
  }
}

void DumpResolutions(std::string& o, const Locked& c) {
  const DWORD n = c.count(kSectResDpi);
  Line(o, "resolutions (%u, default %u)", n, c.sect(kSectResDpi).dwDefault);
  for (DWORD i = 0; i < n; ++i) {
    BDDPAIR d = c.pair(kSectResDpi, i);
    Line(o, "  [%u] %s name %s %d x %d dpi value %s", i, c.text(kSectResText, i).c_str(),
         c.text(kSectResName, i).c_str(), d.x, d.y, c.text(kSectResValue, i).c_str());
  }
}

void DumpSingles(std::string& o, const Locked& c) {
  // These sections are read as one-item lists; an absent one prints a dash, so its line stays in
  // the output.
  Line(o, "model %s", c.text(kSectModel, 0).c_str());
  Line(o, "file version %s", c.text(kSectFileVersion, 0).c_str());
  Line(o, "plug-in %s", c.text(kSectPlugIn, 0).c_str());
  Line(o, "renderer %s", c.text(kSectRenderer, 0).c_str());
  Line(o, "orientation commands: portrait %s, landscape %s", c.text(kSectOrientPortrait, 0).c_str(),
       c.text(kSectOrientLandscape, 0).c_str());
}

void DumpBins(std::string& o, const Locked& c) {
  const DWORD n = c.count(kSectBinFlags);
  Line(o, "output bins (%u, default %u)", n, c.sect(kSectBinFlags).dwDefault);
  for (DWORD i = 0; i < n; ++i) {
    WORD f = c.word(kSectBinFlags, i);
    // Only a zero word prints none. A value of 3 gives reverse-stacking,staple-from-bottom, while
    // 4 sets neither named bit and leaves the field empty.
    std::string flags = f == 0 ? "none" : "";
    if (f & 1) flags += "reverse-stacking";
    if (f & 2) flags += flags.empty() ? "staple-from-bottom" : ",staple-from-bottom";
    Line(o, "  [%u] %s name %s flags %s value %s", i, c.text(kSectBinText, i).c_str(), c.text(kSectBinName, i).c_str(),
         flags.c_str(), c.text(kSectBinValue, i).c_str());
  }
}

void DumpHalftones(std::string& o, const Locked& c) {
  const DWORD n = c.count(kSectDrvHtId);
  Line(o, "driver halftones (%u, default %u)", n, c.sect(kSectDrvHtId).dwDefault);
  for (DWORD i = 0; i < n; ++i) {
    BDDHTMATRIX m{};
    // Zero-filled first, so an entry without a matrix record has zero dimensions and prints as
    // none.
    if (const BYTE* p = c.item(kSectHtMatrix, i)) std::memcpy(&m, p, sizeof m);
    std::string matrix = "none";
    if (m.dwFirst && m.dwSecond) {
      matrix = std::to_string(m.dwFirst) + " x " + std::to_string(m.dwSecond) + " at " + std::to_string(m.dwOffset);
      // Worked out in 64 bits: 70000 x 70000 is 4,900,000,000, which would wrap in a DWORD and
      // could then pass the range check. A matrix outside the byte section keeps its dimensions in
      // the text but shows no bytes.
      uint64_t bytes = static_cast<uint64_t>(m.dwFirst) * m.dwSecond;
      const BYTE* b = c.data(kSectHtBytes);
      if (b && m.dwOffset + bytes <= c.sect(kSectHtBytes).dwTotal) {
        matrix += ":";
        // At most eight bytes are shown: a 4 x 4 matrix prints 8 of its 16 and then the dots.
        for (uint64_t k = 0; k < bytes && k < 8; ++k) matrix += " " + std::to_string(b[m.dwOffset + k]);
        if (bytes > 8) matrix += " ...";
      }
    }
    Line(o, "  [%u] %s name %s id %u matrix %s", i, c.text(kSectDrvHtText, i).c_str(),
         c.text(kSectDrvHtName, i).c_str(), c.word(kSectDrvHtId, i), matrix.c_str());
  }
  Line(o, "threshold matrix bytes %u", c.sect(kSectHtBytes).dwTotal);
  DumpOptions(o, c, "printer halftones", kSectPrnHtText, kSectPrnHtName, kSectPrnHtValue, -1, "");
}

void DumpInsertion(std::string& o, const Locked& c) {
  Line(o, "insertion key %s", c.text(kSectInsKey, 0).c_str());
  const DWORD n = c.count(kSectInsCodes);
  Line(o, "insertion codes (%u)", n);
  for (DWORD i = 0; i < n; ++i) Line(o, "  [%u] %s", i, c.text(kSectInsCodes, i).c_str());
}

void DumpPagePixels(std::string& o, const Locked& c) {
  const DWORD papers = c.count(kSectPaperGeom), res = c.count(kSectResDpi);
  const DWORD n = c.count(kSectPagePixels);
  Line(o, "page pixels (%u per orientation)", n);
  // The indexes below hold only for a full table of papers times resolutions; with any other count
  // the heading stands alone.
  if (!n || n != papers * res) return;
  for (DWORD p = 0; p < papers; ++p)
    for (DWORD r = 0; r < res; ++r) {
      // Resolutions run fastest: with 3 papers and 2 resolutions n is 6, so paper 1 at resolution
      // 1 has its portrait pair at 3 and its landscape pair at 9.
      BDDPAIR port = c.pair(kSectPagePixels, p * res + r), land = c.pair(kSectPagePixels, n + p * res + r);
      Line(o, "  paper %u resolution %u: portrait %d x %d, landscape %d x %d", p, r, port.x, port.y, land.x, land.y);
    }
}

void DumpEnvironment(std::string& o, const Locked& c) {
  // Names set the count; a name without a value prints a dash after the equals sign.
  DWORD n = c.count(kSectEnvName);
  Line(o, "environment (%u)", n);
  for (DWORD i = 0; i < n; ++i) Line(o, "  %s = %s", c.text(kSectEnvName, i).c_str(), c.text(kSectEnvValue, i).c_str());
}

void DumpColour(std::string& o, const Locked& c) {
  // The grayscale words set the number of maps, so a map is listed only if it has such a word,
  // even a zero one.
  const DWORD n = c.count(kSectCMapGray);
  Line(o, "colour maps (%u, default %u)", n, c.sect(kSectCMapGray).dwDefault);
  for (DWORD i = 0; i < n; ++i)
    Line(o, "  [%u] %s name %s value %s%s", i, c.text(kSectCMapText, i).c_str(), c.text(kSectCMapName, i).c_str(),
         c.text(kSectCMapValue, i).c_str(), c.word(kSectCMapGray, i) ? " grayscale" : "");
  DumpOptions(o, c, "colour spaces", kSectCSpaceText, kSectCSpaceName, kSectCSpaceValue, -1, "");
}

// Widens the texts for reading; the paper ids stay as they are (pending
// after a compile: they depend on the spooler's forms of a printer).
void WidenTexts(BDD* h) {
  BYTE* p[kBddSectionCount];
  LockSectionHandles(h->Sect, kBddSectionCount, p);
  // Locked::text can read both forms, but the section table prints the fix-ups as they stand, so
  // this has to run before DumpText.
  for (int s = 0; s < kBddSectionCount; ++s)
    if (h->Sect[s].dwFixup == kFixupWidenText) UpdateSectInfo(&h->Sect[s], p[s], h, 0);
  UnlockSectionHandles(h->Sect, kBddSectionCount, p);
}

// This is 16,777,216 bytes; a file of exactly that size still passes, and shifting it back by 20
// gives the 16 in the message.
constexpr size_t kMaxDescriptionBytes = size_t{16} << 20;

// An open descriptor of a regular file, or -1 with the reason; opening
// does not wait for a FIFO's writer.
int OpenRegular(const char* path, std::string* why) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  // The type is asked of the open descriptor and not of the path, so the answer is about the very
  // file that the descriptor reads.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
  *why = S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
  ::close(fd);
  return -1;
}

// A cache file, read no further than any configuration can be long.
bool ReadFileBytes(const char* path, std::vector<BYTE>& out, std::string* why) {
  // The reason doubles as the success flag: the result is true only if it is still empty at the
  // end, so the caller must pass an empty string.
  const int fd = OpenRegular(path, why);
  if (fd < 0) return false;
  BYTE buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    // A signal can interrupt read before any data arrives; that is no error and the read is
    // repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) *why = std::strerror(errno);
    if (got <= 0) break;
    // Tested before the bytes are added, so out stays within the limit.
    if (out.size() + static_cast<size_t>(got) > kMaxBddImageBytes) {
      *why = "larger than any configuration cache";
      ::close(fd);
      return false;
    }
    out.insert(out.end(), buf, buf + got);
  }
  ::close(fd);
  return why->empty();
}

int Usage() {
  std::fprintf(stderr, "usage: orqpdd dump FILE.PDD\n       orqpdd dump --cache FILE.BDD\n");
  return 2;
}

// The text of one configuration (its header locked).
std::string DumpText(const BDD* header) {
  std::string o;
  BDD h;
  std::memcpy(&h, header, sizeof h);
  // The order of these calls is the order of the text that golden tests compare, so a section
  // added or moved here changes their expected output.
  DumpHeader(o, h);
  DumpDescriptors(o, h);
  // Locked holds a non-const BDD pointer, hence the cast. Its locks end when this function
  // returns, while the caller's own lock on the header stays.
  Locked c(const_cast<BDD*>(header));
  DumpPapers(o, c, h);
  DumpOptions(o, c, "trays", kSectTrayText, kSectTrayName, kSectTrayValue, kSectTrayId, "id");
  DumpResolutions(o, c);
  DumpSingles(o, c);
  DumpBins(o, c);
  DumpOptions(o, c, "media", kSectMediaText, kSectMediaName, kSectMediaValue, -1, "");
  DumpOptions(o, c, "font mappings", kSectFontMapText, kSectFontMapName, kSectFontMapValue, kSectFontMapId, "id");
  // Download methods are listed without a value section, hence the -1 in that place.
  DumpOptions(o, c, "download methods", kSectDlText, kSectDlName, -1, kSectDlId, "id");
  DumpHalftones(o, c);
  DumpInsertion(o, c);
  DumpPagePixels(o, c);
  DumpEnvironment(o, c);
  DumpColour(o, c);
  return o;
}

}  // namespace

// Fills one configuration from either kind of input, prints it and turns the outcome into an exit
// status. The string unreadable separates the failures: with a reason in it the result is 2,
// without one a failed load or compile gives 1.
int RunDump(int argc, char** argv) {
  bool cache = false;
  const char* file = nullptr;
  for (int i = 0; i < argc; ++i) {
    // The flag may stand before or after the file name. Any other argument is taken as the file
    // name, even with a leading dash, and a second one is a usage error.
    if (std::strcmp(argv[i], "--cache") == 0)
      cache = true;
    else if (!file)
      file = argv[i];
    else
      return Usage();
  }
  if (!file) return Usage();

  HGLOBAL header = DDIStartup(nullptr);
  auto* h = header ? static_cast<BDD*>(GlobalLock(header)) : nullptr;
  if (!h) {
    std::fprintf(stderr, "orqpdd: out of memory\n");
    return 1;
  }
  bool ok;
  // An input that cannot be read is no description nor cache: exit 2.
  std::string unreadable;
  if (cache) {
    std::vector<BYTE> image;
    if (!ReadFileBytes(file, image, &unreadable)) {
      ok = false;
    } else {
      const char* why = "cannot be read";
      // BddLoadImage runs only on an image that passed validation. The reason starts with a text
      // so that the message has one even if the validator gives none.
      ok = BddValidateImage(image.data(), image.size(), BddImageKind::kCacheFile, true, &why) &&
           BddLoadImage(header, image.data(), image.size(), BddImageKind::kCacheFile, true);
      if (!ok) std::fprintf(stderr, "orqpdd: %s: not a configuration cache (%s)\n", file, why);
    }
  } else if (const int fd = OpenRegular(file, &unreadable); fd < 0) {
    ok = false;
  } else if (struct stat st {}; ::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) > kMaxDescriptionBytes) {
    // The same limit as orqprint install.
    unreadable = "larger than any description (" + std::to_string(kMaxDescriptionBytes >> 20) + " MiB)";
    ::close(fd);
    ok = false;
  } else {
    ::close(fd);
    // The descriptor served only for the checks on type and size; the reader is given the path.
    ok = DDIReadPDDFile(0, header, h, OrqUtf8ToUtf16(file).c_str());
    if (!ok)
      std::fprintf(stderr, "orqpdd: %s: does not compile (no papers, trays or resolutions, or unreadable)\n", file);
    else
      WidenTexts(h);
  }
  // The header must still be locked here, since DumpText reads through h.
  if (ok) std::fputs(DumpText(h).c_str(), stdout);
  GlobalUnlock(header);
  BddFree(header);
  // Reported after the header is released, so this return needs no cleanup of its own. A failed
  // load or compile has printed its message above already.
  if (!unreadable.empty()) {
    std::fprintf(stderr, "orqpdd: %s: %s\n", file, unreadable.c_str());
    return 2;
  }
  return ok ? 0 : 1;
}
