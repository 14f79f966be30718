// UTF-16 strings, the Windows-1252 code page and bounded formatting.
#include "platform/text.h"

#include <climits>
#include <cstring>

#include "platform/kernel.h"

namespace {

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes map to the C1
// control of the same value, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Only 0x80..0x9F needs the table. Every other byte of code page 1252 has the same value as its
// UTF-16 unit, so 0xE9 gives U+00E9 while 0x80 gives U+20AC.
char16_t AnsiToUnit(unsigned char c) {
  if (c >= 0x80 && c <= 0x9F) return kCp1252High[c - 0x80];
  return c;
}

// The Windows-1252 byte of a UTF-16 unit, or -1 when it has none.
int UnitToAnsi(char16_t u) {
  // Units 0x80..0x9F must not pass straight through, because their byte values belong to the
  // characters in the table. U+0081 is still found there and gives 0x81, but U+0080 is not in the
  // table and gives -1.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == u) return 0x80 + i;
  return -1;
}

// All four identifiers use the one Windows-1252 table, so CP_OEMCP gets no separate OEM mapping.
bool IsAnsiPage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_1252; }

// Decodes one UTF-8 sequence at s[i..n); returns the code point (U+FFFD for
// a bad sequence) and advances i.
char32_t DecodeUtf8(const unsigned char* s, size_t n, size_t& i, bool& bad) {
  // Needs i < n on entry. At least this byte is consumed, so a caller looping until i reaches n
  // makes progress on bad input too. `bad` is only ever set, never cleared, so one flag can cover
  // a whole string.
  unsigned char c = s[i++];
  if (c < 0x80) return c;
  // Counts the continuation bytes the lead byte announces. A stray continuation byte (0x80..0xBF)
  // gets -1, and leads above 0xF4 are refused because they could only encode values past U+10FFFF.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || c > 0xF4) {
    bad = true;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
  // continuation bytes.
  char32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so it is decoded afresh as the next lead. E2 41 gives
    // U+FFFD followed by 'A', and the letter is not lost.
    if (i >= n || (s[i] & 0xC0) != 0x80) {
      bad = true;
      return 0xFFFD;
    }
    cp = (cp << 6) | (s[i++] & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, surrogates and values past the Unicode range. C0 80 decodes to 0,
  // below the two-byte minimum 0x80, so both bytes together yield one U+FFFD.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    bad = true;
    return 0xFFFD;
  }
  return cp;
}

// Code points from 0x10000 up become a surrogate pair. For U+1F600 the remainder is 0xF600: its
// upper bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// Writes the shortest form, so U+00E9 gives C3 A9 and U+20AC gives E2 82 AC. Surrogates are not
// checked here: callers must already have joined pairs and replaced lone halves with U+FFFD.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Copies `units` into dst of dstLen with the Windows size-probe answers.
template <typename T, typename S>
int Deliver(const S& units, T* dst, int dstLen) {
  // The result is an int count of elements, so a longer conversion cannot be reported and is
  // treated as an error.
  if (units.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  int n = static_cast<int>(units.size());
  // This test comes before the null check because a size probe may pass a null dst. The answer
  // counts a terminator only if the source text included one.
  if (dstLen == 0) return n;
  if (!dst || dstLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Nothing is copied when the buffer is too small, so the caller never sees a truncated
  // conversion.
  if (n > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (n) std::memcpy(dst, units.data(), static_cast<size_t>(n) * sizeof(T));
  return n;
}

// Latin-1 letters differ by 32 between cases, but 0xF7 is the division sign, not a letter. The
// capital of 0xFF lies outside Latin-1 at 0x178, and the three letters from the 0x80..0x9F table
// have theirs one position lower.
char16_t FoldUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  if (c == 0xFF) return 0x178;
  if (c == 0x161 || c == 0x153 || c == 0x17E) return static_cast<char16_t>(c - 1);
  return c;
}

// Mirror of FoldUpper, leaving out the multiplication sign 0xD7. The case-blind comparisons fold
// through here, as does OrqToLowerW, which the store uses for its folder cache keys. Cached
// lookups and directory matching therefore agree on which names are equal.
char16_t FoldLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  if (c == 0x178) return 0xFF;
  if (c == 0x160 || c == 0x152 || c == 0x17D) return static_cast<char16_t>(c + 1);
  return c;
}

// ---- formatting ----

// Output sink that never writes past cap - 1 characters and terminates.
template <typename C>
struct Sink {
  // `cap` counts the terminator too, so `len` never exceeds cap - 1. Further characters are
  // dropped, and Format writes the terminator itself.
  C* dst;
  int cap;
  int len = 0;
  void Put(char32_t c) {
    if (len + 1 < cap) dst[len++] = static_cast<C>(c);
  }
};

// A negative precision means no limit.
template <typename C>
size_t Length(const C* s, int precision) {
  size_t n = 0;
  while (s[n] && (precision < 0 || n < static_cast<size_t>(precision))) ++n;
  return n;
}

// C is the output character type and F that of the format. Returns the number of characters stored
// without the terminator, not the length the full text would have had. A null format gives an
// empty string.
template <typename C, typename F>
int Format(C* dst, int cap, const F* fmt, va_list args) {
  if (!dst || cap <= 0) return 0;
  Sink<C> out{dst, cap};
  for (const F* p = fmt; p && *p; ++p) {
    if (*p != '%') {
      out.Put(static_cast<char16_t>(*p));
      continue;
    }
    ++p;
    if (*p == '%') {
      out.Put('%');
      continue;
    }
    // Flags may come in any order and may repeat.
    bool left = false, zero = false, alt = false;
    for (;; ++p) {
      if (*p == '-') left = true;
      else if (*p == '0') zero = true;
      else if (*p == '#') alt = true;
      else break;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    // -1 means no precision was given, which differs from "%.s", where the precision is 0 and
    // nothing of the string is printed.
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
    }
    // 'h' -1; 'l' +1 (32 bits, as LONG is); 'll' +2 (64 bits).
    int size = 0;
    if (*p == 'h') {
      size = -1;
      ++p;
    } else if (*p == 'l') {
      size = 1;
      ++p;
      if (*p == 'l') {
        size = 2;
        ++p;
      }
    }
    char buf[32];
    int n = 0;
    bool negative = false;
    // `body` holds digits without the minus sign, which is written after blanks but before zeros.
    // For -42, "%5d" gives "  -42" and "%05d" gives "-0042". Left alignment takes precedence over
    // zero padding.
    auto put_padded = [&](const char* body, int body_len) {
      int pad = width > body_len + (negative ? 1 : 0) ? width - body_len - (negative ? 1 : 0) : 0;
      if (!left && !zero)
        while (pad-- > 0) out.Put(' ');
      if (negative) out.Put('-');
      if (!left && zero)
        while (pad-- > 0) out.Put('0');
      for (int i = 0; i < body_len; ++i) out.Put(static_cast<unsigned char>(body[i]));
      if (left)
        while (pad-- > 0) out.Put(' ');
    };
    switch (*p) {
      case 'd':
      case 'i': {
        // A short argument arrives promoted to int, so it is fetched as int and narrowed
        // afterwards: "%hd" of 70000 prints 4464.
        long long v = size == 2 ? va_arg(args, long long) : va_arg(args, int);
        if (size < 0) v = static_cast<short>(v);
        negative = v < 0;
        // Negating in unsigned arithmetic also works for the smallest long long, whose positive
        // counterpart does not fit the signed type.
        unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        // Digits come out lowest first and are reversed below. The do loop makes a value of 0
        // print one digit.
        do buf[n++] = static_cast<char>('0' + u % 10);
        while (u /= 10);
        while (n < precision) buf[n++] = '0';
        char body[32];
        for (int i = 0; i < n; ++i) body[i] = buf[n - 1 - i];
        put_padded(body, n);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned long long u = size == 2 ? va_arg(args, unsigned long long) : va_arg(args, unsigned int);
        if (size < 0) u = static_cast<unsigned short>(u);
        int base = *p == 'u' ? 10 : 16;
        const char* digits = *p == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        do buf[n++] = digits[u % base];
        while (u /= base);
        while (n < precision) buf[n++] = '0';
        char body[34];
        int b = 0;
        // The prefix takes the case of the conversion letter, so "%#X" of 255 gives "0XFF".
        if (alt && base == 16) {
          body[b++] = '0';
          body[b++] = *p;
        }
        for (int i = 0; i < n; ++i) body[b++] = buf[n - 1 - i];
        put_padded(body, b);
        break;
      }
      case 'p': {
        // Pointers print as 16 upper-case hex digits with leading zeros and no prefix.
        auto u = reinterpret_cast<uintptr_t>(va_arg(args, void*));
        do buf[n++] = "0123456789ABCDEF"[u % 16];
        while (u /= 16);
        while (n < 16) buf[n++] = '0';
        char body[32];
        for (int i = 0; i < n; ++i) body[i] = buf[n - 1 - i];
        put_padded(body, n);
        break;
      }
      case 'c': {
        int v = va_arg(args, int);
        int pad = width > 1 ? width - 1 : 0;
        if (!left)
          while (pad-- > 0) out.Put(' ');
        out.Put(static_cast<char16_t>(v));
        if (left)
          while (pad-- > 0) out.Put(' ');
        break;
      }
      case 's':
      case 'S': {
        // Natural width of %s follows the format's own character type; %S,
        // %hs and %ls pick explicitly.
        bool wide = sizeof(C) == 2;
        // The size prefix is applied after the letter and overrides it, so "%hS" is narrow and
        // "%lS" wide in either kind of format.
        if (*p == 'S') wide = !wide;
        if (size < 0) wide = false;
        if (size > 0) wide = true;  // %ls
        const void* arg = va_arg(args, const void*);
        if (!arg) arg = wide ? static_cast<const void*>(u"(null)") : static_cast<const void*>("(null)");
        size_t len = wide ? Length(static_cast<const char16_t*>(arg), precision)
                          : Length(static_cast<const char*>(arg), precision);
        int pad = width > static_cast<int>(len) ? width - static_cast<int>(len) : 0;
        if (!left)
          while (pad-- > 0) out.Put(' ');
        for (size_t i = 0; i < len; ++i) {
          if (wide) {
            char16_t u = static_cast<const char16_t*>(arg)[i];
            // Each source unit yields exactly one output character, so the padding computed from
            // `len` fits. A surrogate pair therefore becomes two '?'.
            if (sizeof(C) == 1) {
              int a = UnitToAnsi(u);
              out.Put(a < 0 ? '?' : a);
            } else {
              out.Put(u);
            }
          } else {
            unsigned char a = static_cast<const unsigned char*>(arg)[i];
            out.Put(sizeof(C) == 2 ? AnsiToUnit(a) : a);
          }
        }
        if (left)
          while (pad-- > 0) out.Put(' ');
        break;
      }
      case 0:
        // Stepping back lets the loop's own ++p land on the terminator again. Without it the loop
        // would run past the end of the format.
        --p;  // a lone '%' at the end
        break;
      // An unknown conversion letter is printed as itself and takes no argument.
      default:
        out.Put(static_cast<char16_t>(*p));
        break;
    }
  }
  dst[out.len] = 0;
  return out.len;
}

// Parses like strtol but saturates to 32 bits even where long is wider. Base 0 means 16 after "0x"
// and 10 otherwise; a leading zero does not select octal, so "010" gives 10.
template <typename C>
long ParseLong(const C* s, const C** end, int base) {
  const C* p = s;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  bool neg = false;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    base = 16;
  }
  if (base == 0) base = 10;
  long long v = 0;
  bool any = false;
  for (;; ++p) {
    int d;
    if (*p >= '0' && *p <= '9') d = *p - '0';
    else if (*p >= 'a' && *p <= 'z') d = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'Z') d = *p - 'A' + 10;
    else break;
    if (d >= base) break;
    any = true;
    // Accumulation stops once v reaches 2^40, which keeps the multiplication from overflowing.
    // Such a value is already beyond the int range, so the clamp below still gives the right
    // limit. The remaining digits are still consumed, so `end` lies after the whole number.
    if (v < (1ll << 40)) v = v * base + d;
  }
  // Without any digit `end` goes back to the very start, before blanks and sign, so the caller can
  // tell "no number" from 0.
  if (end) *end = any ? p : s;
  // The sign is applied before clamping so that "-2147483648" is reached exactly.
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<long>(v);
}

}  // namespace

extern "C" {

int lstrlenW(LPCWSTR s) {
  if (!s) return 0;
  int n = 0;
  while (s[n]) ++n;
  return n;
}

int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  LPWSTR d = dst;
  while ((*d++ = *src++)) {
  }
  return dst;
}

LPSTR lstrcpyA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  return std::strcpy(dst, src);
}

// `n` counts the terminator: with n = 4, "abcdef" is stored as "abc". A null source stores an
// empty string, and n <= 0 leaves dst untouched.
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int n) {
  if (!dst || n <= 0) return dst;
  int i = 0;
  if (src)
    for (; i < n - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int n) {
  if (!dst || n <= 0) return dst;
  int i = 0;
  if (src)
    for (; i < n - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst || !src) return nullptr;
  lstrcpyW(dst + lstrlenW(dst), src);
  return dst;
}

LPSTR lstrcatA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  return std::strcat(dst, src);
}

// Compares by code unit value, without locale rules. Null counts as an empty string.
int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && *a == *b) ++a, ++b;
  return *a < *b ? -1 : *a > *b ? 1 : 0;
}

int lstrcmpA(LPCSTR a, LPCSTR b) {
  int r = std::strcmp(a ? a : "", b ? b : "");
  // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 as in the wide
  // form.
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// The INT_MAX limit leaves the terminator as the practical end of the comparison.
int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return OrqStrNICmpW(a, b, INT_MAX); }

int lstrcmpiA(LPCSTR a, LPCSTR b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    // Bytes are widened before folding so that letters from the table match too: 0x8A and 0x9A
    // become U+0160 and U+0161 and compare equal. The order is that of the UTF-16 values, not of
    // the bytes.
    char16_t x = FoldLower(AnsiToUnit(static_cast<unsigned char>(*a)));
    char16_t y = FoldLower(AnsiToUnit(static_cast<unsigned char>(*b)));
    if (x != y) return x < y ? -1 : 1;
    if (!x) return 0;
  }
}

int OrqStrNICmpW(LPCWSTR a, LPCWSTR b, int n) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (int i = 0; i < n; ++i) {
    char16_t x = FoldLower(a[i]), y = FoldLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
    // Both units are equal here, so a zero means both strings ended together.
    if (!x) return 0;
  }
  return 0;
}

WCHAR OrqToUpperW(WCHAR c) { return FoldUpper(c); }
WCHAR OrqToLowerW(WCHAR c) { return FoldLower(c); }

LPWSTR CharUpperW(LPWSTR s) {
  for (LPWSTR p = s; p && *p; ++p) *p = FoldUpper(*p);
  return s;
}

LPWSTR CharLowerW(LPWSTR s) {
  for (LPWSTR p = s; p && *p; ++p) *p = FoldLower(*p);
  return s;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With -1 the terminator is converted and counted, so "ab" gives 3. An explicit length adds no
  // terminator to the output.
  size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  auto* s = reinterpret_cast<const unsigned char*>(src);
  std::u16string units;
  units.reserve(n);
  if (IsAnsiPage(codePage)) {
    for (size_t i = 0; i < n; ++i) units.push_back(AnsiToUnit(s[i]));
  } else if (codePage == CP_UTF8) {
    bool bad = false;
    for (size_t i = 0; i < n;) AppendUtf16(units, DecodeUtf8(s, n, i, bad));
    // Bad sequences fail the call only when the caller asked for it; otherwise each stays in the
    // output as U+FFFD.
    if (bad && (flags & MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(units, dst, dstLen);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR defaultChar,
                        LPBOOL usedDefault) {
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = srcLen == -1 ? static_cast<size_t>(lstrlenW(src)) + 1 : static_cast<size_t>(srcLen);
  std::string bytes;
  bytes.reserve(n);
  // Cleared before the code page is examined. Only the ANSI branch sets it; a lone surrogate
  // replaced in UTF-8 output does not.
  if (usedDefault) *usedDefault = FALSE;
  if (IsAnsiPage(codePage)) {
    char def = defaultChar ? *defaultChar : '?';
    for (size_t i = 0; i < n; ++i) {
      int a = UnitToAnsi(src[i]);
      if (a < 0) {
        // A surrogate pair is one character, so its second half is skipped and a single default
        // byte stands for both.
        if (src[i] >= 0xD800 && src[i] <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) ++i;
        bytes.push_back(def);
        if (usedDefault) *usedDefault = TRUE;
      } else {
        bytes.push_back(static_cast<char>(a));
      }
    }
  } else if (codePage == CP_UTF8) {
    for (size_t i = 0; i < n; ++i) {
      char32_t cp = src[i];
      if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
        ++i;
      } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        cp = 0xFFFD;
      }
      AppendUtf8(bytes, cp);
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(bytes, dst, dstLen);
}

int wvnsprintfW(LPWSTR dst, int cch, LPCWSTR fmt, va_list args) { return Format(dst, cch, fmt, args); }
int wvnsprintfA(LPSTR dst, int cch, LPCSTR fmt, va_list args) { return Format(dst, cch, fmt, args); }

int wsprintfW(LPWSTR dst, LPCWSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  // The caller passes no buffer size, so output is cut at 1023 characters plus the terminator.
  int n = Format(dst, 1024, fmt, args);
  va_end(args);
  return n;
}

int wsprintfA(LPSTR dst, LPCSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = Format(dst, 1024, fmt, args);
  va_end(args);
  return n;
}

int wnsprintfW(LPWSTR dst, int cch, LPCWSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = Format(dst, cch, fmt, args);
  va_end(args);
  return n;
}

int wnsprintfA(LPSTR dst, int cch, LPCSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = Format(dst, cch, fmt, args);
  va_end(args);
  return n;
}

// The cast gives the template its end pointer type, which a bare nullptr would not let it deduce.
int _wtoi(LPCWSTR s) { return s ? static_cast<int>(ParseLong(s, static_cast<const char16_t**>(nullptr), 10)) : 0; }

long OrqWcsToLong(LPCWSTR s, LPCWSTR* end, int base) {
  if (!s) {
    if (end) *end = s;
    return 0;
  }
  return ParseLong(s, end, base);
}

}  // extern "C"

// Never fails: malformed input becomes U+FFFD. The length comes from the view, so embedded zeros
// are kept.
std::u16string OrqUtf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  auto* p = reinterpret_cast<const unsigned char*>(s.data());
  bool bad = false;
  for (size_t i = 0; i < s.size();) AppendUtf16(out, DecodeUtf8(p, s.size(), i, bad));
  return out;
}

std::string OrqUtf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string OrqUtf16ToUtf8(const char16_t* s) {
  return s ? OrqUtf16ToUtf8(std::u16string_view(s)) : std::string();
}

std::u16string OrqAnsiToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (char c : s) out.push_back(AnsiToUnit(static_cast<unsigned char>(c)));
  return out;
}

std::string OrqUtf16ToAnsi(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    int a = UnitToAnsi(s[i]);
    if (a < 0 && s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size()) ++i;
    out.push_back(a < 0 ? '?' : static_cast<char>(a));
  }
  return out;
}

std::string OrqAnsiToUtf8(std::string_view s) { return OrqUtf16ToUtf8(OrqAnsiToUtf16(s)); }
// Goes through UTF-16, and characters without a Windows-1252 byte become '?', so the way back may
// not restore the text.
std::string OrqUtf8ToAnsi(std::string_view s) { return OrqUtf16ToAnsi(OrqUtf8ToUtf16(s)); }
