// Row and run renderers of the halftone screens.
//
// Fixed-size screens (8 x 8, 16 x 16) render from doubled matrix rows, so
// that the thresholds of one output byte start at the phase without
// wrapping, and fill runs of equal gray from their pattern cache.  Generic
// screens rotate the matrix row by the phase and walk it pixel by pixel,
// which takes any width.  A screen whose working data could not be made
// renders straight from its matrix.

#include <cstring>

#include "draw/dithers.h"

namespace {

// The threshold rule, straight from the matrix.
void RenderDirect(const DITHERRECORD* rec, DWORD width, DWORD phase, DWORD pageRow, DWORD rowBytes, const BYTE* gray,
                  BYTE* out) {
  std::memset(out, 0, rowBytes);
  const BYTE* row = rec->pMatrix + (pageRow % rec->dwHeight) * rec->dwWidth;
  DWORD t = phase % rec->dwWidth;
  for (DWORD x = 0; x < width; ++x) {
    if (gray[x] < row[t]) out[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    if (++t == rec->dwWidth) t = 0;
  }
}

// Initialised, or set up now (a screen whose set-up failed tries again at
// every row until it succeeds).
bool Ready(DITHERRECORD* rec) {
  return (rec->dwFlags & kHtInitialised) || (rec->pfnInit && rec->pfnInit(rec));
}

// Eight thresholds against eight gray levels, most significant bit first.
inline BYTE Byte8(const BYTE* g, const BYTE* t) {
  return static_cast<BYTE>((g[0] < t[0]) << 7 | (g[1] < t[1]) << 6 | (g[2] < t[2]) << 5 | (g[3] < t[3]) << 4 |
                           (g[4] < t[4]) << 3 | (g[5] < t[5]) << 2 | (g[6] < t[6]) << 1 | (g[7] < t[7]));
}

// Renders with a period of `period` thresholds (8 or 16) from `t`, which
// holds at least period + 7 thresholds starting at the phase.
void RenderFixed(DWORD period, const BYTE* t, DWORD width, DWORD rowBytes, const BYTE* gray, BYTE* out) {
  const DWORD full = width / 8;
  DWORD b = 0;
  if (period == 16) {
    for (; b + 1 < full; b += 2) {
      out[b] = Byte8(gray + 8 * b, t);
      out[b + 1] = Byte8(gray + 8 * b + 8, t + 8);
    }
  }
  for (; b < full; ++b) out[b] = Byte8(gray + 8 * b, t + (8 * b) % period);
  DWORD used = full;
  if (width % 8) {
    BYTE last = 0;
    const BYTE* tt = t + (8 * full) % period;
    for (DWORD k = 0; k < width % 8; ++k)
      if (gray[8 * full + k] < tt[k]) last |= static_cast<BYTE>(0x80 >> k);
    out[used++] = last;
  }
  if (rowBytes > used) std::memset(out + used, 0, rowBytes - used);
}

// Sets bits [from, to) of the row from `pattern(byteIndex)`.
template <class Pattern>
void FillRun(BYTE* out, DWORD from, DWORD to, Pattern pattern) {
  while (from < to) {
    const DWORD byte = from >> 3;
    const DWORD lo = from & 7;
    const DWORD hi = (to - (from & ~7u)) < 8 ? to - (from & ~7u) : 8;
    const BYTE mask = static_cast<BYTE>((0xFFu >> lo) & (0xFFu << (8 - hi)));
    out[byte] |= static_cast<BYTE>(pattern(byte) & mask);
    from = (from & ~7u) + 8;
  }
}

BOOL WriteRuns(DITHERRECORD* rec, DWORD period, void* owner, const BYTE* gray, BYTE* seed, DWORD width, DWORD phase,
               DWORD pageRow, DWORD rowBytes, BYTE* out, const DWORD* runLengths, const BYTE* runGrays,
               DWORD runCount) {
  if (!Ready(rec) || !rec->pPatternCache) {
    RenderDirect(rec, width, phase, pageRow, rowBytes, gray, out);
    return rec->pfnRowOut(owner, out, seed, rowBytes);
  }
  std::memset(out, 0, rowBytes);
  const DWORD r = pageRow % period;
  const DWORD shift = phase % period;
  DWORD x = 0;
  for (DWORD i = 0; i < runCount && x < width; ++i) {
    const DWORD end = runLengths[i] > width - x ? width : x + runLengths[i];
    const BYTE* p = rec->pPatternCache + runGrays[i] * rec->dwTileBytes + r * rec->dwPatternRowBytes;
    if (period == 8) {
      const BYTE rot = static_cast<BYTE>(shift ? (p[0] << shift | p[0] >> (8 - shift)) : p[0]);
      FillRun(out, x, end, [rot](DWORD) { return rot; });
    } else {
      const unsigned pat = static_cast<unsigned>(p[0]) << 8 | p[1];
      const unsigned rot = (shift ? (pat << shift | pat >> (16 - shift)) : pat) & 0xFFFF;
      const BYTE even = static_cast<BYTE>(rot >> 8), odd = static_cast<BYTE>(rot);
      FillRun(out, x, end, [even, odd](DWORD byte) { return byte & 1 ? odd : even; });
    }
    x = end;
  }
  return rec->pfnRowOut(owner, out, seed, rowBytes);
}

}  // namespace

void HT_RenderRow8x8(PDITHERRECORD rec, DWORD width, DWORD phase, DWORD pageRow, DWORD rowBytes, const BYTE* gray,
                     BYTE* out) {
  if (!rec->ppRows) return RenderDirect(rec, width, phase, pageRow, rowBytes, gray, out);
  RenderFixed(8, rec->ppRows[pageRow % 8] + phase % 8, width, rowBytes, gray, out);
}

void HT_RenderRow16x16(PDITHERRECORD rec, DWORD width, DWORD phase, DWORD pageRow, DWORD rowBytes,
                       const BYTE* gray, BYTE* out) {
  if (!rec->ppRows) return RenderDirect(rec, width, phase, pageRow, rowBytes, gray, out);
  RenderFixed(16, rec->ppRows[pageRow % 16] + phase % 16, width, rowBytes, gray, out);
}

void HT_RenderRowANY(PDITHERRECORD rec, DWORD width, DWORD phase, DWORD pageRow, DWORD rowBytes, const BYTE* gray,
                     BYTE* out) {
  if (!rec->ppRows || !rec->pScratch) return RenderDirect(rec, width, phase, pageRow, rowBytes, gray, out);
  const DWORD w = rec->dwWidth;
  const BYTE* row = rec->ppRows[pageRow % rec->dwHeight];
  const DWORD p = phase % w;
  std::memcpy(rec->pScratch, row + p, w - p);
  std::memcpy(rec->pScratch + (w - p), row, p);
  std::memset(out, 0, rowBytes);
  const BYTE* t = rec->pScratch;
  DWORD x = 0;
  // Whole periods of the screen, eight pixels at a time where the period
  // allows, then what is left pixel by pixel.
  while (x < width) {
    const DWORD n = width - x < w ? width - x : w;
    DWORD k = 0;
    if ((x & 7) == 0)
      for (; k + 8 <= n; k += 8) out[(x + k) >> 3] = Byte8(gray + x + k, t + k);
    for (; k < n; ++k)
      if (gray[x + k] < t[k]) out[(x + k) >> 3] |= static_cast<BYTE>(0x80 >> ((x + k) & 7));
    x += n;
  }
}

BOOL HT_WriteGrayRow(PDITHERRECORD rec, void* owner, const BYTE* gray, BYTE* seed, DWORD width, DWORD phase,
                     DWORD pageRow, DWORD rowBytes, BYTE* out) {
  if (Ready(rec))
    rec->pfnRenderRow(rec, width, phase, pageRow, rowBytes, gray, out);
  else
    RenderDirect(rec, width, phase, pageRow, rowBytes, gray, out);
  return rec->pfnRowOut(owner, out, seed, rowBytes);
}

BOOL HT_WriteRunRender8x8(PDITHERRECORD rec, void* owner, const BYTE* gray, BYTE* seed, DWORD width, DWORD phase,
                          DWORD pageRow, DWORD rowBytes, BYTE* out, const DWORD* runLengths, const BYTE* runGrays,
                          DWORD runCount) {
  return WriteRuns(rec, 8, owner, gray, seed, width, phase, pageRow, rowBytes, out, runLengths, runGrays, runCount);
}

BOOL HT_WriteRunRender16x16(PDITHERRECORD rec, void* owner, const BYTE* gray, BYTE* seed, DWORD width,
                            DWORD phase, DWORD pageRow, DWORD rowBytes, BYTE* out, const DWORD* runLengths,
                            const BYTE* runGrays, DWORD runCount) {
  return WriteRuns(rec, 16, owner, gray, seed, width, phase, pageRow, rowBytes, out, runLengths, runGrays, runCount);
}

BOOL HT_WriteRunRenderANY(PDITHERRECORD rec, void* owner, const BYTE* gray, BYTE* seed, DWORD width, DWORD phase,
                          DWORD pageRow, DWORD rowBytes, BYTE* out, const DWORD*, const BYTE*, DWORD) {
  return HT_WriteGrayRow(rec, owner, gray, seed, width, phase, pageRow, rowBytes, out);
}
