// Row codings and ReadImage blocks of the image writer.

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORQ_WIDE_CODER 1
#define ORQ_WIDE_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,avx512bitalg,gfni,bmi,bmi2,lzcnt,popcnt")))
#endif

#include "platform/kernel.h"
#include "render/pxl_operators.h"
#include "render/pxl_wire.h"
#include "scan_compress_internal.h"

namespace {

constexpr DWORD kPackBitsMax = 128;  // longest literal or repeat piece

DWORD PadOf(DWORD n) {
  return (4 - n % 4) % 4;
}

// PackBits output with a hard stop: once the output would reach `limit`
// bytes every later write is refused and `full` stays set.
class PackBitsOut {
 public:
  PackBitsOut(BYTE* out, DWORD limit) : out_(out), limit_(limit) {}

  // A literal of `len` bytes from `src`, cut into pieces of 128.
  void Literal(const BYTE* src, DWORD len) {
    while (len && !full_) {
      const DWORD piece = len < kPackBitsMax ? len : kPackBitsMax;
      if (!Room(piece + 1)) return;
      out_[used_++] = static_cast<BYTE>(piece - 1);
      // Whole pieces by a fixed-size copy, which compiles to plain moves.
      if (piece == kPackBitsMax)
        std::memcpy(out_ + used_, src, kPackBitsMax);
      else
        std::memcpy(out_ + used_, src, piece);
      used_ += piece;
      src += piece;
      len -= piece;
    }
  }

  // A repeat of `count` bytes of `value`: pieces of 128, a remainder of 2
  // or more as its own run.  A remainder of 1 is answered (the caller puts
  // that byte into the next literal).
  DWORD Repeat(BYTE value, DWORD count) {
    while (count >= 2 && !full_) {
      const DWORD piece = count < kPackBitsMax ? count : kPackBitsMax;
      if (!Room(2)) return 0;
      out_[used_++] = static_cast<BYTE>(257 - piece);
      out_[used_++] = value;
      count -= piece;
    }
    return count;
  }

  bool full() const { return full_; }
  DWORD used() const { return used_; }

 private:
  bool Room(DWORD bytes) {
    if (used_ + bytes >= limit_) full_ = true;
    return !full_;
  }

  BYTE* out_;
  DWORD limit_;
  DWORD used_ = 0;
  bool full_ = false;
};

// Word-at-a-time scanning: eight bytes per step, little-endian, so the
// lowest set byte of a mask is the first byte in memory.
inline uint64_t Load8(const BYTE* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// 0x80 in every byte of x that is zero, nothing elsewhere (exact).
inline uint64_t ZeroBytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

inline DWORD FirstByte(uint64_t mask) {
  return static_cast<DWORD>(__builtin_ctzll(mask)) / 8;
}

#if defined(__SSE2__)
// Bit k set where a[k] == b[k], for k < 64: sixteen bytes a compare.
inline uint64_t Equal64(const BYTE* a, const BYTE* b) {
  uint64_t bits = 0;
  for (int w = 0; w < 4; ++w) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 16 * w));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * w));
    bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * w);
  }
  return bits;
}

// Bit k set where p[k] == p[k + 1], for k < 64 (reads p[0..64]).
inline uint64_t EqualNext64(const BYTE* p) {
  return Equal64(p, p + 1);
}

// Bit k set where row[k] != seed[k], for k < 64.
inline uint64_t Changed64(const BYTE* row, const BYTE* seed) {
  return ~Equal64(row, seed);
}
#else
// One bit per byte of an 8-byte mask holding 0x80 or 0 in each byte: bit k
// for byte k.
inline uint64_t ByteBits(uint64_t mask) {
  return ((mask >> 7) * 0x0102040810204080ull) >> 56;
}

// 0x80 in every byte of x that is not zero, nothing elsewhere (exact).
inline uint64_t NonZeroBytes(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return (((x & kLow7) + kLow7) | x) & ~kLow7;
}

// Bit k set where p[k] == p[k + 1], for k < 64 (reads p[0..64]).
inline uint64_t EqualNext64(const BYTE* p) {
  uint64_t bits = 0;
#pragma GCC unroll 8
  for (int w = 0; w < 8; ++w) bits |= ByteBits(ZeroBytes(Load8(p + 8 * w) ^ Load8(p + 8 * w + 1))) << (8 * w);
  return bits;
}

// Bit k set where row[k] != seed[k], for k < 64.
inline uint64_t Changed64(const BYTE* row, const BYTE* seed) {
  uint64_t bits = 0;
#pragma GCC unroll 8
  for (int w = 0; w < 8; ++w) bits |= ByteBits(NonZeroBytes(Load8(row + 8 * w) ^ Load8(seed + 8 * w))) << (8 * w);
  return bits;
}
#endif

// Every command start of a window from the starts of its runs: every 8th
// byte on while a run goes on (`more`: bit q set when bytes q - 8 .. q all
// changed; bits below 8 are not looked at), in three doubling steps rather
// than a loop.
inline uint64_t CommandStartsOn(uint64_t runStarts, uint64_t more) {
  uint64_t starts = runStarts;
  starts |= (starts << 8) & more;
  const uint64_t more16 = more & (more << 8);
  starts |= (starts << 16) & more16;
  const uint64_t more32 = more16 & (more16 << 16);
  starts |= (starts << 32) & more32;
  return starts;
}

inline uint64_t CommandStarts(uint64_t runStarts, uint64_t changed) {
  const uint64_t two = changed & (changed << 1);
  const uint64_t four = two & (two << 2);
  return CommandStartsOn(runStarts, ((four & (four << 4)) << 1) & changed);
}

// Number of bytes equal to row[i] from i on (within n).
DWORD RunAt(const BYTE* row, DWORD i, DWORD n) {
  const uint64_t v = 0x0101010101010101ull * row[i];
  DWORD j = i + 1;
  while (j + 8 <= n) {
    const uint64_t x = Load8(row + j) ^ v;
    if (x) return j + FirstByte(x) - i;
    j += 8;
  }
  while (j < n && row[j] == row[i]) ++j;
  return j - i;
}

// The first k >= i where three equal bytes start, or n.  63 starts per
// step: bit k of the window is byte k equal to byte k + 1.
DWORD FindRun3(const BYTE* row, DWORD i, DWORD n) {
  // Runs often start close by: the next 8 starts first, then windows.
  if (i + 10 <= n) {
    const uint64_t a = Load8(row + i), b = Load8(row + i + 1), c = Load8(row + i + 2);
    const uint64_t z = ZeroBytes(a ^ b) & ZeroBytes(b ^ c);
    if (z) return i + FirstByte(z);
    i += 8;
  }
  while (i + 65 <= n) {
    const uint64_t eq = EqualNext64(row + i);
    const uint64_t three = eq & (eq >> 1);  // bit 63 never set
    if (three) return i + static_cast<DWORD>(std::countr_zero(three));
    i += 63;
  }
  while (i + 10 <= n) {
    const uint64_t a = Load8(row + i), b = Load8(row + i + 1), c = Load8(row + i + 2);
    const uint64_t z = ZeroBytes(a ^ b) & ZeroBytes(b ^ c);
    if (z) return i + FirstByte(z);
    i += 8;
  }
  for (; i + 2 < n; ++i)
    if (row[i] == row[i + 1] && row[i + 1] == row[i + 2]) return i;
  return n;
}

// The first k >= i where row and seed differ, or n.
DWORD FirstChange(const BYTE* row, const BYTE* seed, DWORD i, DWORD n) {
  while (i + 8 <= n) {
    const uint64_t x = Load8(row + i) ^ Load8(seed + i);
    if (x) return i + FirstByte(x);
    i += 8;
  }
  while (i < n && row[i] == seed[i]) ++i;
  return i;
}

// One DeltaRow command of `count` bytes from `data` at `offset` after the
// previous one, with its offset extension bytes; false when it would not
// fit the limit.
bool DeltaCommand(BYTE* out, DWORD& used, DWORD limit, DWORD offset, const BYTE* data, DWORD count) {
  const DWORD extension = offset < 31 ? 0 : (offset - 31) / 255 + 1;
  if (used + 1 + extension + count > limit) return false;
  out[used++] = static_cast<BYTE>((count - 1) << 5 | (offset < 31 ? offset : 31));
  if (offset >= 31) {
    DWORD rest = offset - 31;
    while (rest >= 255) {
      out[used++] = 255;
      rest -= 255;
    }
    out[used++] = static_cast<BYTE>(rest);
  }
  std::memcpy(out + used, data, count);
  used += count;
  return true;
}

// DeltaRow commands that replace every byte of the row from `at` (a
// multiple of 8) on, 8 at a time, after `used` bytes.
DWORD WholeDeltaRowFrom(BYTE* out, const BYTE* row, DWORD n, DWORD used, DWORD at) {
  for (; at + 8 <= n; at += 8) {  // whole pieces by a fixed-size copy
    out[used++] = 7 << 5;
    std::memcpy(out + used, row + at, 8);
    used += 8;
  }
  for (; at < n; at += 8) {
    const DWORD count = n - at < 8 ? n - at : 8;
    out[used++] = static_cast<BYTE>((count - 1) << 5);
    std::memcpy(out + used, row + at, count);
    used += count;
  }
  return used;
}

void FlushBlock(PXLWRITER* xl, IMAGEBLOCK* blk, bool final) {
  const bool raw =
      blk->bRawBlock || (blk->pRaw && blk->dwRawFill != kRawOverflow && blk->dwRawFill < blk->dwFill);
  // The printer's DeltaRow seed stays the last row it decoded by DeltaRow:
  // after rows coded against the seed but sent uncoded it no longer
  // matches the coder's.  (The rows of a raw block never moved the seed.)
  if (raw && !blk->bRawBlock && blk->bCompMode == kCompDeltaRow) blk->bSeedStale = 1;
  const BYTE mode = raw ? static_cast<BYTE>(pxl::eNoCompression) : blk->bCompMode;
  const DWORD length = raw ? blk->dwRawFill : blk->dwFill;
  PCLReadImage(xl, blk->wStartLine, static_cast<WORD>(blk->wRowCount - blk->wStartLine), mode, 4);
  WriteEmbedHeader(xl, length);
  CompWrite(xl, raw ? blk->pRaw : blk->pBlock, length);
  if (!final) {
    blk->wStartLine = blk->wRowCount;
    blk->dwFill = 0;
    blk->dwRawFill = 0;
    blk->bRawBlock = 0;
  }
}

// The row as it goes uncoded: its bytes and zeros up to a multiple of 4.
void AppendRaw(IMAGEBLOCK* blk, const BYTE* row, DWORD n, DWORD pad) {
  if (!blk->pRaw || blk->dwRawFill == kRawOverflow) return;
  if (blk->dwCapacity - blk->dwRawFill < n + pad) {
    blk->dwRawFill = kRawOverflow;
    return;
  }
  std::memcpy(blk->pRaw + blk->dwRawFill, row, n);
  std::memset(blk->pRaw + blk->dwRawFill + n, 0, pad);
  blk->dwRawFill += n + pad;
}

void Append(IMAGEBLOCK* blk, const BYTE* data, DWORD n) {
  std::memcpy(blk->pBlock + blk->dwFill, data, n);
  blk->dwFill += n;
}

void AppendByte(IMAGEBLOCK* blk, BYTE b) {
  blk->pBlock[blk->dwFill++] = b;
}

BYTE* AllocZeroed(DWORD bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  if (!h) return nullptr;
  BYTE* p = static_cast<BYTE*>(GlobalLock(h));
  if (!p) GlobalFree(h);
  return p;
}

void FreeLocked(BYTE*& p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  GlobalUnlock(h);
  GlobalFree(h);
  p = nullptr;
}

}  // namespace

DWORD PDL_MaxDeltaRowSize(DWORD n) {
  return n / 8 * 9 + 9;
}

DWORD TIFFComp(BYTE* out, const BYTE* row, DWORD n, DWORD pad) {
  if (n == 0) return 0;
  PackBitsOut pb(out, n);
  DWORD lit = 0;  // start of the pending literal
  DWORD i = 0;
  // Three or more equal bytes form a repeat run; shorter repeats stay
  // inside the literals between the runs.
  while ((i = FindRun3(row, i, n)) < n) {
    const DWORD run = RunAt(row, i, n);
    pb.Literal(row + lit, i - lit);
    // A run that ends the row takes the padding before it is cut into
    // pieces, so that no piece grows past 128.
    const bool last = i + run == n;
    const DWORD left = pb.Repeat(row[i], last ? run + pad : run);
    i += run;
    lit = i - left;  // a lone remainder byte opens the next literal
    if (pb.full()) return kCodingRefused;
    if (last) {
      // Only the remainder byte (at most one) is left; it is a literal of
      // its own whose padding is already counted in the run.
      if (left) pb.Literal(row + n - 1, 1);
      return pb.full() ? kCodingRefused : pb.used();
    }
  }
  // The row ends in a literal: it takes up to two padding bytes from the
  // bytes after the row; three become a repeat run of zeros.
  if (pad < 3) {
    pb.Literal(row + lit, n - lit + pad);
  } else {
    pb.Literal(row + lit, n - lit);
    pb.Repeat(0, pad);
  }
  return pb.full() ? kCodingRefused : pb.used();
}

// Bit counts take the machine's own instruction where it has one.
// (Not under the sanitizers, whose set-up the clones' resolver would run
// before.)
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define ORQ_NO_CLONES 1
#endif
#endif
#if defined(__x86_64__) && defined(__ELF__) && !defined(__SANITIZE_ADDRESS__) && !defined(ORQ_NO_CLONES)
#define ORQ_POPCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define ORQ_POPCOUNT_CLONES
#endif

ORQ_POPCOUNT_CLONES DWORD DeltaRowLeastPortable(const BYTE* seed, const BYTE* row, DWORD n) {
  // Every run of changes takes a command at its start and at every 8th byte
  // after: only the offset extension bytes are left out of the count.
  DWORD changed = 0, commands = 0;
  DWORD run = 0;  // length of the run of changes that reaches the window's end
  DWORD i = 0;
  for (; i + 64 <= n; i += 64) {
    const uint64_t m = Changed64(row + i, seed + i);
    if (!m) {
      run = 0;
      continue;
    }
    uint64_t first = m & ~(m << 1);  // bit 0 counts as a run start
    if (run && (m & 1)) {
      // A run from the previous window goes on: its next command falls at
      // its next multiple of 8, if the run still reaches it.
      first &= ~uint64_t{1};
      const DWORD next = (8 - run % 8) % 8;
      if (next < static_cast<DWORD>(std::countr_one(m))) first |= uint64_t{1} << next;
    }
    const uint64_t starts = CommandStarts(first, m);
    changed += static_cast<DWORD>(std::popcount(m));
    commands += static_cast<DWORD>(std::popcount(starts));
    run = ~m == 0 ? run + 64 : static_cast<DWORD>(std::countl_one(m));
  }
  for (; i < n; ++i) {
    if (row[i] == seed[i]) {
      run = 0;
      continue;
    }
    ++changed;
    if (run % 8 == 0) ++commands;
    ++run;
  }
  return changed + commands;
}

namespace {

// The commands of the row from byte `i` on, `used` bytes already written
// and the previous command ending at `last`.
DWORD DeltaRowFrom(BYTE* out, const BYTE* seed, const BYTE* row, DWORD n, DWORD limit, DWORD used, DWORD last,
                   DWORD i) {
  // Every command takes the changed bytes from the first change after the
  // previous command, at most 8; its offset counts from that command's end.
  // Windows of 64 bytes as one bit per byte (set: changed).  Every window
  // starts where a command starts (or at a changed byte after unchanged
  // ones), and all its command starts are worked out at once: the start of
  // every run of changes, then every 8th byte on while the run goes on.  A
  // command that starts in the first 57 bytes has all its bytes in the
  // window; later starts open the next window.
  while (i + 64 <= n) {
    // Unchanged spans go by a word at a time before a window is built.
    const uint64_t x = Load8(row + i) ^ Load8(seed + i);
    if (!x) {
      i += 8;
      continue;
    }
    i += FirstByte(x);
    if (i + 64 > n) break;
    const uint64_t changed = Changed64(row + i, seed + i);
    const uint64_t starts = CommandStarts(changed & ~(changed << 1), changed);  // bit 0 counts as a run start
    uint64_t here = starts & ((uint64_t{1} << 57) - 1);
    const BYTE* base = row + i;
    while (here) {
      const DWORD j = static_cast<DWORD>(std::countr_zero(here));
      here &= here - 1;
      const DWORD run = static_cast<DWORD>(std::countr_zero(~(changed >> j)));
      const DWORD count = run < 8 ? run : 8;
      const DWORD at = i + j;
      const DWORD offset = at - last;
      if (offset < 31 && used + 9 <= limit) {
        // Header and a whole word; the bytes past `count` are overwritten
        // by what follows.
        out[used] = static_cast<BYTE>((count - 1) << 5 | offset);
        const uint64_t w = Load8(base + j);
        std::memcpy(out + used + 1, &w, 8);
        used += 1 + count;
      } else if (!DeltaCommand(out, used, limit, offset, row + at, count)) {
        return kCodingRefused;
      }
      last = at + count;
    }
    const uint64_t later = starts & ~((uint64_t{1} << 57) - 1);
    i += later ? static_cast<DWORD>(std::countr_zero(later)) : 64;
  }
  // The rest of the row, a word or a byte at a time.
  if (i < last) i = last;
  i = FirstChange(row, seed, i, n);
  while (i < n) {
    DWORD count;
    if (i + 8 <= n) {
      const uint64_t z = ZeroBytes(Load8(row + i) ^ Load8(seed + i));
      count = z ? FirstByte(z) : 8;
    } else {
      count = 1;
      while (i + count < n && count < 8 && row[i + count] != seed[i + count]) ++count;
    }
    if (!DeltaCommand(out, used, limit, i - last, row + i, count)) return kCodingRefused;
    i += count;
    last = i;
    i = FirstChange(row, seed, i, n);
  }
  return used;
}

}  // namespace

DWORD DeltaRowCompPortable(BYTE* out, const BYTE* seed, const BYTE* row, DWORD n, DWORD limit) {
  return DeltaRowFrom(out, seed, row, n, limit, 0, 0, 0);
}

// The wide coder: whole 64-byte windows at once with the machine's 512-bit
// byte instructions.  Each window's command starts are worked out as in the
// portable coder; every byte of the window gets the header its command
// would have if it started there, looked up from the change bits around it
// (the count from the seven after it, the offset from the seven before);
// the headers and the row's bytes are laid out in pairs, and a compress
// keeps the headers of the command starts and the changed bytes, in order.
// Commands run on across windows.  Offsets of 7 or more are worked out from
// the run ends of the window instead; a long gap before a window's first
// change takes that header out of the compress (it goes with its offset
// extension ahead of the window's bytes), while a window with a gap of 31
// bytes or more between its changes is coded a command at a time.
#if defined(ORQ_WIDE_CODER)

namespace {

constexpr DWORD kWindow = 64;

struct WideTables {
  // Count field of a command start by the change bits of the 7 bytes after
  // it: one byte more than the changed ones in a row there.
  alignas(64) BYTE count[128];
  // Offset of a run start by the change bits of the 7 bytes before it (the
  // last one in bit 6): the unchanged bytes right before it (7 for none
  // changed, which the run ends then settle).
  alignas(64) BYTE offset[128];
  // Byte k: 64 + k, positions kept clear of the negative ones a gap from
  // before the window takes.
  alignas(64) BYTE position[64];
  // Header k and byte k side by side: the first 32 of each, then the rest.
  alignas(64) BYTE pairLow[64];
  alignas(64) BYTE pairHigh[64];
};

constexpr WideTables MakeWideTables() {
  WideTables t{};
  for (int i = 0; i < 128; ++i) {
    int ones = 0;
    while (ones < 7 && (i >> ones & 1)) ++ones;
    t.count[i] = static_cast<BYTE>(ones << 5);
    int zeros = 0;
    while (zeros < 7 && !(i >> (6 - zeros) & 1)) ++zeros;
    t.offset[i] = static_cast<BYTE>(zeros);
  }
  for (int k = 0; k < 64; ++k) {
    t.position[k] = static_cast<BYTE>(64 + k);
    t.pairLow[k] = static_cast<BYTE>(k % 2 ? 64 + k / 2 : k / 2);
    t.pairHigh[k] = static_cast<BYTE>(t.pairLow[k] + 32);
  }
  return t;
}

constexpr WideTables kWideTables = MakeWideTables();

ORQ_WIDE_TARGET inline __m512i WideLoad(const BYTE* table) {
  return _mm512_load_si512(table);
}

// Bit k set where row[at + k] != seed[at + k], for the bytes of the row
// from `at` (at most 64); `bytes` gets the row's bytes, zeros past the row.
ORQ_WIDE_TARGET inline uint64_t WideChanged(const BYTE* row, const BYTE* seed, DWORD at, DWORD n, __m512i* bytes) {
  if (at + kWindow <= n) [[likely]] {
    *bytes = _mm512_loadu_si512(row + at);
    return _mm512_cmpneq_epi8_mask(*bytes, _mm512_loadu_si512(seed + at));
  }
  if (at >= n) {
    *bytes = _mm512_setzero_si512();
    return 0;
  }
  const __mmask64 valid = _bzhi_u64(~uint64_t{0}, n - at);
  *bytes = _mm512_maskz_loadu_epi8(valid, row + at);
  const __m512i s = _mm512_maskz_loadu_epi8(valid, seed + at);
  return _mm512_mask_cmpneq_epi8_mask(valid, *bytes, s);
}

// The starts of the window's runs of changes: changed bytes after an
// unchanged one, or at the window's start unless the window before ended
// in a change.
inline uint64_t WindowRunStarts(uint64_t changed, DWORD run) {
  return changed & ~((changed << 1) | static_cast<uint64_t>(run != 0));
}

// Every command start of the window; `run` counts the changed bytes that
// reach its start.  A run of the window before that goes on has its next
// command at its next multiple of 8, if the run still reaches it.
inline uint64_t WindowCommandStarts(uint64_t changed, uint64_t runStarts, DWORD run) {
  const DWORD onAt = (0 - run) & 7;
  const uint64_t leading = changed & ~(changed + 1);  // the changed bytes from the window's start on
  const uint64_t goesOn = leading & (static_cast<uint64_t>(run != 0) << onAt);
  return CommandStarts(runStarts | goesOn, changed);
}

// The changed bytes that reach the end of the window.
inline DWORD RunAfter(uint64_t changed, DWORD run) {
  return ~changed == 0 ? run + kWindow : static_cast<DWORD>(std::countl_one(changed));
}

// A window's state as the far offsets see it.
struct WideWindow {
  uint64_t changed;    // change bits of the window
  uint64_t next;       // change bits of the window after
  uint64_t runStarts;  // changed bytes after unchanged ones (or the row start)
  bool inRun;          // the window before ended in a change
  DWORD gap;           // unchanged bytes before the window since the last command
};

// What the far offsets give a window: the offsets of its run starts, the
// starts whose headers come from the compress, and the header bytes that
// go ahead of the window's.
struct WideFar {
  __m512i offsets;
  uint64_t sent;
  DWORD leadLength;
  bool ok;
};

// The offsets of the run starts of a window where one has 7 or more
// unchanged bytes before it: each from the run end before it, the first
// one after a gap from before the window from the gap's start.  A first
// offset of 31 or more goes as a header of its own with its extension
// (into `lead`, its start taken out of the compress).  Not ok for a gap of
// 31 or more between changes of the window, or a first offset whose
// extension outgrows `lead`.
ORQ_WIDE_TARGET __attribute__((noinline)) WideFar WideFarOffsets(const WideWindow& win, BYTE* lead, DWORD leadRoom) {
  WideFar far{_mm512_setzero_si512(), ~uint64_t{0}, 0, false};
  const uint64_t runEnds = ~win.changed & ((win.changed << 1) | static_cast<uint64_t>(win.inRun));
  DWORD virtualEnd = kWindow - win.gap;
  if (!win.inRun && win.gap + static_cast<DWORD>(std::countr_zero(win.changed)) >= 31) {
    const DWORD k = static_cast<DWORD>(std::countr_zero(win.changed));
    const DWORD offset = win.gap + k;
    const uint64_t from = (win.changed >> k) | (k ? win.next << (kWindow - k) : 0);
    const DWORD run = static_cast<DWORD>(std::countr_one(from));
    const DWORD count = run < 8 ? run : 8;
    const DWORD extension = (offset - 31) / 255 + 1;
    if (1 + extension > leadRoom) return far;
    DWORD used = 0;
    lead[used++] = static_cast<BYTE>((count - 1) << 5 | 31);
    DWORD rest = offset - 31;
    for (; rest >= 255; rest -= 255) lead[used++] = 255;
    lead[used++] = static_cast<BYTE>(rest);
    far.leadLength = used;
    far.sent = ~(uint64_t{1} << k);
    virtualEnd = kWindow + k;  // its offset counts 0 below
  }
  const __m512i position = WideLoad(kWideTables.position);
  const __m512i startAt = _mm512_maskz_compress_epi8(win.runStarts, position);
  // Inside a run the run ends pair with the starts after them; in a gap
  // the gap's start comes first.
  const __m512i endAt = _mm512_mask_expand_epi8(_mm512_set1_epi8(static_cast<char>(virtualEnd)),
                                                ~uint64_t{!win.inRun}, _mm512_maskz_compress_epi8(runEnds, position));
  const __m512i offsets = _mm512_sub_epi8(startAt, endAt);
  const uint64_t runCount = _bzhi_u64(~uint64_t{0}, static_cast<unsigned>(std::popcount(win.runStarts)));
  if (_mm512_mask_cmpgt_epu8_mask(runCount, offsets, _mm512_set1_epi8(30))) return far;
  far.offsets = _mm512_maskz_expand_epi8(win.runStarts, offsets);
  far.ok = true;
  return far;
}

// What a window coded a command at a time leaves.
struct WindowSent {
  DWORD used;   // bytes written in all, or kCodingRefused
  DWORD spill;  // bytes of the next window sent
};

// The commands that start in a window one at a time, for a window with a
// gap of 31 or more between its changes: first the bytes that carry the
// last command of the window before on (unless that window sent them,
// `sent` of them), then every command start's header, offset extension and
// bytes, the last command's bytes reaching into the next window included.
// Refused when the limit is reached.

__attribute__((noinline)) WindowSent WindowByCommands(BYTE* out, DWORD used, DWORD limit, const BYTE* row, DWORD at,
                                                      const WideWindow& win, uint64_t starts, DWORD sent) {
  DWORD last = at - win.gap;  // where the previous command ended
  if (win.inRun) {
    const DWORD firstStart = static_cast<DWORD>(std::countr_zero(starts));
    const DWORD runOn = static_cast<DWORD>(std::countr_one(win.changed));
    const DWORD carried = runOn < firstStart ? runOn : firstStart;
    if (!sent) {
      if (used + carried > limit) return {kCodingRefused, 0};
      std::memcpy(out + used, row + at, carried);
      used += carried;
    }
    last = at + carried;
  }
  for (uint64_t rest = starts; rest; rest &= rest - 1) {
    const DWORD k = static_cast<DWORD>(std::countr_zero(rest));
    const uint64_t from = (win.changed >> k) | (k ? win.next << (kWindow - k) : 0);
    const DWORD run = static_cast<DWORD>(std::countr_one(from));
    const DWORD count = run < 8 ? run : 8;
    if (!DeltaCommand(out, used, limit, at + k - last, row + at + k, count)) return {kCodingRefused, 0};
    last = at + k + count;
  }
  return {used, last > at + kWindow ? last - (at + kWindow) : 0};
}

}  // namespace

ORQ_WIDE_TARGET DWORD DeltaRowCompWide(BYTE* out, const BYTE* seed, const BYTE* row, DWORD n, DWORD limit) {
  DWORD w = FirstChange(row, seed, 0, n);
  if (w == n) return 0;
  const __m512i countLow = WideLoad(kWideTables.count), countHigh = WideLoad(kWideTables.count + 64);
  const __m512i offsetLow = WideLoad(kWideTables.offset), offsetHigh = WideLoad(kWideTables.offset + 64);
  const __m512i pairLow = WideLoad(kWideTables.pairLow), pairHigh = WideLoad(kWideTables.pairHigh);
  // Lane q of the change bits around a window starts 8 bits before its
  // first byte: byte j of the lane finds the 7 bits after its byte at bit
  // j + 9 and the 7 before it at bit j + 1.
  // (Lane 0 from the last byte of the window before and the first 7 of
  // this one, the others from this window and the next.)
  const __m512i laneShifts = _mm512_set_epi64(48, 40, 32, 24, 16, 8, 0, 56);
  const __m512i lowLanes = _mm512_set_epi64(1, 1, 1, 1, 1, 1, 1, 0);
  const __m512i highLanes = _mm512_set_epi64(2, 2, 2, 2, 2, 2, 2, 1);
  const __m512i afterBits = _mm512_set1_epi64(0x100F0E0D0C0B0A09);
  const __m512i beforeBits = _mm512_set1_epi64(0x0807060504030201);
  const __m512i low7 = _mm512_set1_epi8(0x7F);

  DWORD used = 0;
  DWORD run = 0;        // changed bytes reaching the end of the previous window
  DWORD gap = w;        // unchanged bytes since the previous command's end
  uint64_t before = 0;  // change bits of the window before
  DWORD spill = 0;      // bytes of this window the window before sent
  BYTE lead[1 + 1 + 255];
  __m512i nextBytes;
  uint64_t next = WideChanged(row, seed, w, n, &nextBytes);
  for (;;) {
    const uint64_t changed = next;
    const __m512i bytes = nextBytes;
    const DWORD at = w;
    w += kWindow;
    next = WideChanged(row, seed, w, n, &nextBytes);
    const bool inRun = run != 0;
    if (!changed) {
      if (w >= n) break;
      gap += kWindow;
      before = 0;
      run = 0;
      continue;
    }
    const uint64_t runStarts = WindowRunStarts(changed, run);
    uint64_t sent = WindowCommandStarts(changed, runStarts, run);

    // The change bits around every byte k: bits k - 8 .. k + 8 at bits
    // j .. j + 16 of its lane of 8 (j = k mod 8), from the windows before
    // and after as well.
    const __m512i bits = _mm512_set_epi64(0, 0, 0, 0, 0, static_cast<long long>(next), static_cast<long long>(changed),
                                          static_cast<long long>(before));
    const __m512i around = _mm512_shrdv_epi64(_mm512_maskz_permutexvar_epi64(0xFF, lowLanes, bits),
                                              _mm512_maskz_permutexvar_epi64(0xFF, highLanes, bits), laneShifts);
    const __m512i after = _mm512_maskz_multishift_epi64_epi8(~uint64_t{0}, afterBits, around);
    const __m512i behind = _mm512_maskz_multishift_epi64_epi8(~uint64_t{0}, beforeBits, around);
    __m512i header = _mm512_permutex2var_epi8(countLow, after, countHigh);
    bool byCommands = false;
    if (!_mm512_mask_testn_epi8_mask(runStarts, behind, low7)) [[likely]] {
      header = _mm512_or_si512(header, _mm512_permutex2var_epi8(offsetLow, behind, offsetHigh));
    } else {
      const WideWindow win{changed, next, runStarts, inRun, gap};
      const WideFar far = WideFarOffsets(win, lead, sizeof lead);
      if (far.ok) {
        header = _mm512_or_si512(header, far.offsets);
        sent &= far.sent;
        if (used + far.leadLength > limit) return kCodingRefused;
        for (DWORD b = 0; b < far.leadLength; ++b) out[used++] = lead[b];
      } else {
        const WindowSent done = WindowByCommands(out, used, limit, row, at, win, sent, spill);
        if (done.used == kCodingRefused) return kCodingRefused;
        used = done.used;
        spill = done.spill;
        byCommands = true;
      }
    }

    if (!byCommands) [[likely]] {
      // Header and byte pairs in row order; the compress keeps the headers
      // of the starts and the changed bytes (not those a window before sent
      // with its last command).
      const uint64_t data = changed & ~_bzhi_u64(~uint64_t{0}, spill);
      spill = 0;
      const __m512i sentFlags = _mm512_movm_epi8(sent);
      const __m512i dataFlags = _mm512_movm_epi8(data);
      const __mmask64 keep0 = _mm512_movepi8_mask(_mm512_permutex2var_epi8(sentFlags, pairLow, dataFlags));
      const __mmask64 keep1 = _mm512_movepi8_mask(_mm512_permutex2var_epi8(sentFlags, pairHigh, dataFlags));
      const DWORD n0 = static_cast<DWORD>(std::popcount(static_cast<uint32_t>(sent)) +
                                          std::popcount(static_cast<uint32_t>(data)));
      const DWORD n1 = static_cast<DWORD>(std::popcount(sent >> 32) + std::popcount(data >> 32));
      const __m512i kept0 = _mm512_maskz_compress_epi8(keep0, _mm512_permutex2var_epi8(header, pairLow, bytes));
      const __m512i kept1 = _mm512_maskz_compress_epi8(keep1, _mm512_permutex2var_epi8(header, pairHigh, bytes));
      if (limit - used >= 2 * kWindow) [[likely]] {
        // Whole stores while the limit leaves room for them; what they
        // write past the commands is written over by the next ones.
        _mm512_storeu_si512(out + used, kept0);
        _mm512_storeu_si512(out + used + n0, kept1);
      } else {
        if (used + n0 + n1 > limit) return kCodingRefused;
        _mm512_mask_storeu_epi8(out + used, _bzhi_u64(~uint64_t{0}, n0), kept0);
        _mm512_mask_storeu_epi8(out + used + n0, _bzhi_u64(~uint64_t{0}, n1), kept1);
      }
      used += n0 + n1;
    }
    if (w >= n) break;
    gap = static_cast<DWORD>(std::countl_zero(changed));
    before = changed;
    run = RunAfter(changed, run);
  }
  return used;
}

ORQ_WIDE_TARGET DWORD DeltaRowLeastWide(const BYTE* seed, const BYTE* row, DWORD n) {
  DWORD changedBytes = 0, commands = 0;
  DWORD run = 0;  // changed bytes reaching the end of the previous window
  for (DWORD at = 0; at < n; at += kWindow) {
    __m512i bytes;
    const uint64_t changed = WideChanged(row, seed, at, n, &bytes);
    if (!changed) {
      run = 0;
      continue;
    }
    const uint64_t starts = WindowCommandStarts(changed, WindowRunStarts(changed, run), run);
    changedBytes += static_cast<DWORD>(std::popcount(changed));
    commands += static_cast<DWORD>(std::popcount(starts));
    run = RunAfter(changed, run);
  }
  return changedBytes + commands;
}

ORQ_WIDE_TARGET DWORD WholeDeltaRowWide(BYTE* out, const BYTE* row, DWORD n) {
  // Seven commands of 8 bytes a step: 56 row bytes spread over 63 with a
  // header of 8 bytes at offset 0 before each 8.
  constexpr uint64_t kBytes = [] {
    uint64_t bits = 0;
    for (int command = 0; command < 7; ++command) bits |= uint64_t{0x1FE} << (9 * command);
    return bits;
  }();
  const __m512i header = _mm512_set1_epi8(static_cast<char>(7 << 5));
  DWORD used = 0, at = 0;
  // (The whole store writes one byte past the step's, which the next step
  // writes again.)
  for (; at + kWindow <= n; at += 56, used += 63) {
    _mm512_storeu_si512(out + used, _mm512_mask_expand_epi8(header, kBytes, _mm512_loadu_si512(row + at)));
  }
  return WholeDeltaRowFrom(out, row, n, used, at);
}

bool DeltaRowWideAvailable() {
  static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                                __builtin_cpu_supports("avx512bitalg") && __builtin_cpu_supports("gfni") &&
                                __builtin_cpu_supports("bmi2");
  return available;
}

#else

DWORD DeltaRowCompWide(BYTE* out, const BYTE* seed, const BYTE* row, DWORD n, DWORD limit) {
  return DeltaRowFrom(out, seed, row, n, limit, 0, 0, 0);
}

DWORD DeltaRowLeastWide(const BYTE* seed, const BYTE* row, DWORD n) {
  return DeltaRowLeastPortable(seed, row, n);
}

DWORD WholeDeltaRowWide(BYTE* out, const BYTE* row, DWORD n) {
  return WholeDeltaRowFrom(out, row, n, 0, 0);
}

bool DeltaRowWideAvailable() {
  return false;
}

#endif

DWORD DeltaRowLeast(const BYTE* seed, const BYTE* row, DWORD n) {
  return DeltaRowWideAvailable() ? DeltaRowLeastWide(seed, row, n) : DeltaRowLeastPortable(seed, row, n);
}

DWORD WholeDeltaRowPortable(BYTE* out, const BYTE* row, DWORD n) {
  return WholeDeltaRowFrom(out, row, n, 0, 0);
}

DWORD WholeDeltaRow(BYTE* out, const BYTE* row, DWORD n) {
  return DeltaRowWideAvailable() ? WholeDeltaRowWide(out, row, n) : WholeDeltaRowFrom(out, row, n, 0, 0);
}

DWORD DeltaRowComp(BYTE* out, const BYTE* seed, const BYTE* row, DWORD n, DWORD limit, LONG classLevel) {
  if (classLevel < 21) return kCodingRefused;
  if (DeltaRowWideAvailable()) return DeltaRowCompWide(out, seed, row, n, limit);
  return DeltaRowFrom(out, seed, row, n, limit, 0, 0, 0);
}

BOOL CompBuffersAlloc(COMPBUFS* bufs, DWORD size) {
  CompBuffersFree(bufs);
  bufs->pSeed = AllocZeroed(size);
  bufs->pRLE = AllocZeroed(size);
  bufs->pDeltaRow = AllocZeroed(size);
  if (!bufs->pSeed || !bufs->pRLE || !bufs->pDeltaRow) {
    CompBuffersFree(bufs);
    return FALSE;
  }
  bufs->cbEach = size;
  return TRUE;
}

void CompBuffersFree(COMPBUFS* bufs) {
  FreeLocked(bufs->pSeed);
  FreeLocked(bufs->pRLE);
  FreeLocked(bufs->pDeltaRow);
  bufs->cbEach = 0;
}

DWORD ImageBlockCapacity(DWORD rowBytes, DWORD rows) {
  const unsigned long long imageBytes = 1ull * rowBytes * rows;
  const DWORD twoRows = 2 * rowBytes;
  if (imageBytes >= kImageBlockMin) return twoRows > kBlockBytes ? twoRows : kBlockBytes;
  return rows == 1 ? twoRows : static_cast<DWORD>(imageBytes);
}

DWORD CompWrite(PXLWRITER* xl, const BYTE* data, DWORD length) {
  if (length <= kCompWriteWhole) {
    xl->pfnDevWrite(xl->pDevWriteOwner, data, static_cast<LONG>(length));
    return length;
  }
  for (DWORD sent = 0; sent < length;) {
    const DWORD piece = length - sent < kCompWritePiece ? length - sent : kCompWritePiece;
    xl->pfnDevWrite(xl->pDevWriteOwner, data + sent, static_cast<LONG>(piece));
    sent += piece;
  }
  return length;
}

BOOL ScanWriteRow(PXLWRITER* xl, IMAGEBLOCK* blk, const COMPBUFS* bufs, const BYTE* row, BYTE* seed, DWORD n) {
  const DWORD pad = PadOf(n);
  DWORD d = kCodingRefused, r = kCodingRefused;
  bool sticky = blk->bCompMode == kCompDeltaRow;
  // A DeltaRow row carries a 16-bit length: rows whose worst case does not
  // fit it are never coded that way, so a sticky image never meets one.
  const bool deltaFits = bufs->dwDeltaLimit - 1 <= 0xFFFF && bufs->dwDeltaLimit <= bufs->cbEach;
  const bool rawRoom = blk->pRaw && n + pad <= blk->dwCapacity;
  const DWORD least = sticky && deltaFits ? DeltaRowLeast(seed, row, n) : 0;
  if (sticky && deltaFits && rawRoom && least + 2 > n + pad) {
    // Coded, the row would be larger than it is: it goes uncoded, with the
    // rows next to it that do the same.  The coder's seed follows the rows,
    // to judge the next ones by; the printer's stays the last DeltaRow row,
    // so the next coded row goes whole.
    const bool open = blk->wRowCount > blk->wStartLine;
    if (open && (!blk->bRawBlock || blk->dwCapacity - blk->dwRawFill < n + pad)) FlushBlock(xl, blk, false);
    blk->bRawBlock = 1;
    AppendRaw(blk, row, n, pad);
    std::memcpy(seed, row, n);
    blk->bSeedStale = 1;
    ++blk->wRowCount;
    if (blk->wRowCount >= blk->wBlockHeight) FlushBlock(xl, blk, true);
    xl->dwPageFlags |= kGsRasterRows;
    return TRUE;
  }
  // A row that codes smaller ends a block of uncoded rows.
  if (blk->bRawBlock && blk->wRowCount > blk->wStartLine) FlushBlock(xl, blk, false);
  blk->bRawBlock = 0;
  // No coding of a row is larger than the row sent whole (a run of changes
  // and the unchanged bytes before it never take more than 9/8 of their
  // bytes): when that fits both the limit and the block the coder cannot
  // refuse the row, and a block without room for the row's bound goes
  // before the row is coded.  After a stale seed the row then goes whole
  // into the empty block, with no coding against the seed at all.
  const DWORD most = n + (n + 7) / 8;
  const bool bounded = sticky && deltaFits && xl->dwClassLevel >= 21 && most <= bufs->dwDeltaLimit &&
                       most + 2 <= blk->dwCapacity;
  if (bounded && blk->dwFill && blk->dwCapacity - blk->dwFill < least + 2) FlushBlock(xl, blk, false);
  const bool whole = bounded && blk->bSeedStale && !blk->dwFill;
  if (whole) {
    d = WholeDeltaRow(bufs->pDeltaRow, row, n);
  } else if ((blk->bCompMode == kCompUndecided || sticky) && deltaFits) {
    d = DeltaRowComp(bufs->pDeltaRow, seed, row, n, bufs->dwDeltaLimit, xl->dwClassLevel);
    if (d != kCodingRefused && d + 2 > blk->dwCapacity) d = kCodingRefused;
  }
  if (sticky && d == kCodingRefused) {
    // Cannot happen with the buffer sizes of a real image; should it, the
    // rest of the image goes on in RLE, in a block of its own.
    if (blk->dwFill) FlushBlock(xl, blk, false);
    blk->bCompMode = kCompRLE;
    sticky = false;
  }
  if (blk->bCompMode == kCompUndecided || blk->bCompMode == kCompRLE) r = TIFFComp(bufs->pRLE, row, n, pad);

  const DWORD literalLimit = n + (pad < 2 ? pad : 2);
  if (d != kCodingRefused || r < literalLimit) {
    const bool delta = d != kCodingRefused && (d <= r || sticky);
    const DWORD coded = delta ? d + 2 : r;
    if (blk->dwCapacity - blk->dwFill < coded && blk->dwFill) FlushBlock(xl, blk, false);
    // After rows coded against the seed went uncoded the row goes whole,
    // right whatever seed the printer holds.  The block is empty then (the
    // seed turns stale only when a block goes), and n + n / 8 + 1 bytes
    // fit both the limit and the block.
    if (delta && blk->bSeedStale && !whole) d = WholeDeltaRow(bufs->pDeltaRow, row, n);
    if (delta) {
      blk->bCompMode = kCompDeltaRow;
      AppendByte(blk, static_cast<BYTE>(d));
      AppendByte(blk, static_cast<BYTE>(d >> 8));
      Append(blk, bufs->pDeltaRow, d);
      std::memcpy(seed, row, n);
      blk->bSeedStale = 0;
    } else {
      blk->bCompMode = kCompRLE;
      Append(blk, bufs->pRLE, r);
    }
  } else {
    // No coding pays: PackBits literals of the row and its padding.
    blk->bCompMode = kCompRLE;
    if (blk->dwCapacity - blk->dwFill <= n + pad + 1 + n / 128 && blk->dwFill) FlushBlock(xl, blk, false);
    const DWORD len = pad < 3 ? n + pad : n;
    for (DWORD at = 0; at < len;) {
      const DWORD piece = len - at < kPackBitsMax ? len - at : kPackBitsMax;
      AppendByte(blk, static_cast<BYTE>(piece - 1));
      Append(blk, row + at, piece);
      at += piece;
    }
    if (pad == 3) {
      AppendByte(blk, 0xFE);
      AppendByte(blk, 0);
    }
  }

  AppendRaw(blk, row, n, pad);
  ++blk->wRowCount;
  if (blk->wRowCount >= blk->wBlockHeight) FlushBlock(xl, blk, true);
  xl->dwPageFlags |= kGsRasterRows;
  return TRUE;
}
