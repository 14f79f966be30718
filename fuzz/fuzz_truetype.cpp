// fuzz-libs: orqgfx_objs pxldecoder
// The TrueType reader of the font download on arbitrary font files: the
// outline header, every glyph a text call could ask for, and the glyph map
// of symbol fonts.  Nothing may be read outside the file, and whatever is
// written must be a well-formed piece of PCL XL.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "font_download_internal.h"
#include "pxldump/decoder.h"
#include "render/pxl_writer.h"

namespace {

std::vector<uint8_t> g_out;

BOOL Sink(void*, const BYTE* data, LONG length) {
  g_out.insert(g_out.end(), data, data + length);
  return TRUE;
}

// A TrueType metrics block whose face name is "DejaVu Sans" (the seeds'
// face; a collection is searched for it).
struct Metrics {
  IFIMETRICS ifi;
  char16_t face[12];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  // The file in a block of its own size, so that any read past it is seen.
  std::vector<uint8_t> file(data, data + size);
  static PDEV pdev;
  static std::vector<BYTE> cmd(kPxlCmdBufSize);
  std::memset(&pdev, 0, sizeof pdev);
  PCL6_InitWriter(&pdev.xl, cmd.data(), &Sink, nullptr);
  g_out.clear();

  Metrics m{};
  std::memcpy(m.face, u"DejaVu Sans", sizeof m.face);
  m.ifi.cjThis = sizeof m;
  m.ifi.dpwszFaceName = offsetof(Metrics, face);
  FONTOBJ fo{};
  NTFontInfo info{};
  info.pfo = &fo;
  info.pifi = &m.ifi;
  info.dwType = info.wType = 4;
  FontMap map{};
  JobFontEntry e{};
  e.pMap = &map;
  e.pvFile = file.data();
  e.cjFile = static_cast<DWORD>(file.size());
  std::memcpy(pdev.szSoftFontName, "OTT100", 7);

  DWORD dir = 0;
  const BOOL sent = DownloadTTOutlineFont(&pdev, &info, &e, &dir);
  e.pMap = &map;
  e.pvFile = file.data();
  e.cjFile = static_cast<DWORD>(file.size());
  e.dwDirOffset = dir;
  e.dwType = kJobFontOutline;
  if (!sent) TTF_BuildGlyphMap(&pdev, &e, nullptr);
  for (DWORD c = 0; c < 256; c += 7) (void)CharToGlyphIndex(&pdev, static_cast<WORD>(c));
  GLYPHPOS pos{};
  CharInfo g{};
  g.pgp = &pos;
  for (DWORD id = 0; id < 48; ++id) {
    pos.hg = id;
    g.wCode = static_cast<WORD>(0x20 + id);
    g.wPrinterCode = static_cast<WORD>(id);
    (void)DownloadTTOutlineChar(&pdev, &info, &g, &e);
  }
  FreeTTGlyphMap(&pdev);
  FlushCmdBuf(&pdev.xl);
  const pxldump::Stream s = pxldump::Decode(g_out, {.fragment = true});
  if (!s.ok()) __builtin_trap();
  return 0;
}
