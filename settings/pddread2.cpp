// PDD reader, lists and texts: option, paper, resolution and environment
// lists, the text helpers, number reading and the argument forms that the
// keyword handlers take from the rest of their line.
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "pdd_internal.h"
#include "platform/kernel.h"
#include "platform/text.h"

// ---- Tables ----

const PDDWINTRAY WinTrays[19] = {
    {u"upper", 1},     {u"onlyone", 1},         {u"lower", 2},       {u"middle", 3},
    {u"manual", 4},    {u"envelope", 5},        {u"man_env", 6},     {u"autoselect", 7},
    {u"tractor", 8},   {u"small_fmt", 9},       {u"large_fmt", 10},  {u"large_cap", 11},
    {u"cassette", 14}, {u"formsource", 15},     {u"manual feed", 4}, {u"manual envelope feed", 6},
    {u"auto", 7},      {u"large capacity", 11}, {u"casette", 14},
};

// The first row that matches wins, ignoring case. Table bins run from 1 to 15, so 256 can't be
// mistaken for one and tells the caller that the name is null or unknown.
WORD PDD_GetWinTray(LPCWSTR trayName) {
  if (!trayName) return 256;
  for (const PDDWINTRAY& t : WinTrays)
    if (lstrcmpiW(trayName, t.pszName) == 0) return t.wBin;
  return 256;
}

// ---- Memory ----

void* PDD_AllocBlock(SIZE_T bytes) {
  // GHND zeroes the block. New list entries rely on that: Append needs their pNext to be null, and
  // GetOrAdd reads a zero Translation.wLength as "no translation yet".
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  if (!h) return nullptr;
  void* p = GlobalLock(h);
  if (!p) GlobalFree(h);
  return p;
}

// The block stays locked from PDD_AllocBlock on, so the caller holds only a pointer. GlobalHandle
// recovers the handle, and one unlock balances the one lock before the block is freed.
void PDD_FreeBlock(void* p) {
  if (!p) return;
  HGLOBAL h = GlobalHandle(p);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

// ---- Texts ----

BOOL PDD_IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

BOOL PDD_IsEmpty(LPCSTR text) {
  if (!text) return TRUE;
  for (; *text; text++)
    if (!PDD_IsBlank(*text)) return FALSE;
  return TRUE;
}

// Copies up to the first CR, LF or NUL and at most kPddTextMax characters; longer text is cut
// silently. A null source gives an empty text. The terminator may land at index kPddTextMax, so
// szText needs room for one more than that.
void txtcpy(PDDTEXT* dst, LPCSTR src) {
  int n = 0;
  if (src)
    while (n < kPddTextMax && src[n] && src[n] != '\r' && src[n] != '\n') {
      dst->szText[n] = src[n];
      n++;
    }
  dst->szText[n] = 0;
  dst->wLength = static_cast<WORD>(n);
}

void trimcrlf(LPSTR text) {
  if (text) text[std::strcspn(text, "\r\n")] = 0;
}

int txtcmp(LPCSTR a, LPCSTR b) {
  return std::strcmp(a, b);
}

LPSTR StripLeadingSpaces(LPSTR text) {
  while (*text && PDD_IsBlank(*text)) text++;
  return text;
}

void StripTrailingSpaces(LPSTR text) {
  size_t n = std::strlen(text);
  while (n > 0 && PDD_IsBlank(text[n - 1])) text[--n] = 0;
}

// Flag 1 means an opening quote was removed, flag 2 a closing one as well. A closing quote counts
// only after an opening one: "abc" in quotes gives 3, while abc with just a trailing quote stays
// unchanged and gives 0. A lone quote gives an empty text and 1.
LPSTR StripQuotes(LPSTR text, int* flags) {
  int f = 0;
  if (text[0] == '"') {
    text++;
    f |= 1;
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '"') {
      text[n - 1] = 0;
      f |= 2;
    }
  }
  if (flags) *flags = f;
  return text;
}

// Blanks must go before the quotes, because StripQuotes looks only at the very first and last
// characters. Blanks inside the quotes are kept. The result points into the caller's buffer, which
// is changed in place.
LPSTR CleanupArgumentString(LPSTR text, int* flags) {
  text = StripLeadingSpaces(text);
  StripTrailingSpaces(text);
  return StripQuotes(text, flags);
}

BOOL PDD_EqualNoCase(LPCSTR a, LPCSTR b) {
  return a && b && lstrcmpiA(a, b) == 0;
}

BOOL IsLegalValue(LPCSTR text, const char* const* list, int count) {
  for (int i = 0; i < count; i++)
    if (PDD_EqualNoCase(text, list[i])) return TRUE;
  return FALSE;
}

// ---- Numbers ----

LONG PDD_Clamp32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Magnitudes beyond this cannot come back into 32 bits after any of the
// scalings below; accumulation stops growing there.
constexpr int64_t kMagnitudeCap = int64_t{1} << 40;

}  // namespace

// Text without digits reads as 0 and still succeeds. On overflow *out is left untouched, but *end
// is set in either case, past all the digits.
BOOL PDD_ReadInt(LPCSTR text, LONG* out, LPCSTR* end) {
  LPCSTR p = text;
  while (IsSpace(*p)) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  bool overflow = false;
  while (IsDigit(*p)) {
    // Growth stops once v reaches 2^40, so v stays below about 1.1e13 and can't overflow 64 bits
    // however many digits follow. The remaining digits are still consumed so that *end lands after
    // the number.
    if (v < kMagnitudeCap)
      v = v * 10 + (*p - '0');
    else
      overflow = true;
    p++;
  }
  if (end) *end = p;
  if (negative) v = -v;
  if (overflow || v > INT32_MAX || v < INT32_MIN) return FALSE;
  *out = static_cast<LONG>(v);
  return TRUE;
}

// Returns tenths of the written unit: "12.75" becomes 12 * 10 + 7 = 127, and "5." becomes 50. As
// in PDD_ReadInt, text without digits gives 0 and succeeds.
BOOL PDD_ReadLength(LPCSTR text, LONG* out) {
  LPCSTR p = text;
  while (IsSpace(*p)) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  bool overflow = false;
  while (IsDigit(*p)) {
    if (v < kMagnitudeCap)
      v = v * 10 + (*p - '0');
    else
      overflow = true;
    p++;
  }
  v *= 10;
  // Tenths of a point are kept; further decimals are truncated away.
  if (*p == '.' && IsDigit(p[1])) v += p[1] - '0';
  // The sign is applied after the decimal has been added, so "-1.5" gives -(10 + 5) = -15 and not
  // -5.
  if (negative) v = -v;
  if (overflow || v > INT32_MAX || v < INT32_MIN) return FALSE;
  *out = static_cast<LONG>(v);
  return TRUE;
}

// Stricter than PDD_ReadInt: no sign, blank or trailing text is accepted, and empty text fails.
// Checking the range after each digit keeps v small enough that the next step can't overflow.
BOOL PDD_ReadDigits(LPCSTR text, LONG* out) {
  if (!text || !*text) return FALSE;
  int64_t v = 0;
  for (LPCSTR p = text; *p; p++) {
    if (!IsDigit(*p)) return FALSE;
    v = v * 10 + (*p - '0');
    if (v > INT32_MAX) return FALSE;
  }
  *out = static_cast<LONG>(v);
  return TRUE;
}

// The error flag is only ever set here, never cleared, so one flag can cover a whole run of
// digits. The caller has to zero it first.
int xlatehex(char c, int* error) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  *error = 1;
  return 0;
}

// Eight digits fill a DWORD, so longer text is refused instead of losing its top digits. A bad
// digit counts as 0 and the loop goes on, so the result means something only if *error is still 0.
// "1F" gives (1 << 4) | 15 = 31.
DWORD hextoi(LPCSTR digits, int* error) {
  size_t n = std::strlen(digits);
  if (n == 0 || n > 8) {
    *error = 1;
    return 0;
  }
  DWORD v = 0;
  for (size_t i = 0; i < n; i++) v = (v << 4) | static_cast<DWORD>(xlatehex(digits[i], error));
  return v;
}

// ---- Argument forms ----

LPSTR PDD_FirstWord(PPDDCONTEXT pCtx) {
  // Words are cut out in place: the blank after the word becomes its terminator and the cursor
  // moves past it, so repeated calls yield successive words. At the end the cursor rests on the
  // NUL and further calls return null.
  LPSTR p = pCtx->pszTokenPos;
  if (!p) return nullptr;
  while (*p && PDD_IsBlank(*p)) p++;
  if (!*p) {
    pCtx->pszTokenPos = p;
    return nullptr;
  }
  LPSTR word = p;
  while (*p && !PDD_IsBlank(*p)) p++;
  if (*p) *p++ = 0;
  pCtx->pszTokenPos = p;
  return word;
}

namespace {

// The rest of the line, cut at CR or LF; the cursor moves to its end.
LPSTR TakeRest(PPDDCONTEXT pCtx) {
  LPSTR p = pCtx->pszTokenPos;
  if (!p) return nullptr;
  size_t n = std::strcspn(p, "\r\n");
  p[n] = 0;
  pCtx->pszTokenPos = p + n;
  return p;
}

}  // namespace

LPSTR PDD_RestOfLine(PPDDCONTEXT pCtx, BOOL clean) {
  LPSTR p = TakeRest(pCtx);
  if (!p) return nullptr;
  if (clean) p = CleanupArgumentString(p, nullptr);
  return *p ? p : nullptr;
}

// Unlike PDD_RestOfLine with clean set, this keeps quotes, so a text of two quotes is returned and
// not treated as empty.
LPSTR PDD_RestTrimmed(PPDDCONTEXT pCtx) {
  LPSTR p = TakeRest(pCtx);
  if (!p) return nullptr;
  p = StripLeadingSpaces(p);
  StripTrailingSpaces(p);
  return *p ? p : nullptr;
}

// Anything before the first quote is skipped. Two adjacent quotes return an empty string, not
// null; null means there was no quote or no text left. Without a closing quote the text runs to
// the end of the line.
LPSTR PDD_QuotedText(PPDDCONTEXT pCtx) {
  LPSTR p = pCtx->pszTokenPos;
  if (!p) return nullptr;
  LPSTR open = std::strchr(p, '"');
  if (!open) {
    pCtx->pszTokenPos = p + std::strlen(p);
    return nullptr;
  }
  LPSTR text = open + 1;
  LPSTR close = std::strchr(text, '"');
  if (close) {
    *close = 0;
    pCtx->pszTokenPos = close + 1;
  } else {
    trimcrlf(text);
    pCtx->pszTokenPos = text + std::strlen(text);
  }
  return text;
}

// For A4: "cmd" this returns A4 and leaves the cursor just after the colon, ready for
// PDD_QuotedText. Without a colon the whole remaining text is the option.
LPSTR PDD_OptionText(PPDDCONTEXT pCtx) {
  LPSTR p = pCtx->pszTokenPos;
  if (!p) return nullptr;
  LPSTR colon = std::strchr(p, ':');
  if (colon) {
    *colon = 0;
    pCtx->pszTokenPos = colon + 1;
  } else {
    pCtx->pszTokenPos = p + std::strlen(p);
  }
  return p;
}

// ---- Option names ----

void TransString(LPSTR option, LPSTR* name, LPSTR* translation) {
  *name = option;
  *translation = nullptr;
  // "A4/Small sheet" is split in place into "A4" and "Small sheet". Both results point into
  // option, so they live only as long as that buffer. A translation that is empty after cleanup
  // stays null.
  LPSTR slash = std::strchr(option, '/');
  if (!slash) return;
  *slash = 0;
  LPSTR t = CleanupArgumentString(slash + 1, nullptr);
  if (*t) *translation = t;
}

LPSTR OrientString(LPSTR name) {
  LPSTR dot = std::strchr(name, '.');
  if (!dot) return nullptr;
  *dot = 0;
  return dot + 1;
}

// Besides returning the orientation, this cuts the suffix off name, which lets callers look up the
// bare paper name afterwards. An unknown suffix gives -1.
int OrientValue(LPSTR name) {
  LPSTR suffix = OrientString(name);
  if (!suffix) return PDD_ORIENT_NONE;
  // Only four characters are compared, so "A4.landscape" counts as "land". The zeroed fifth byte
  // terminates the copy, since strncpy adds no NUL when the suffix is longer.
  char four[5] = {};
  std::strncpy(four, suffix, 4);
  if (std::strlen(four) == 4) {
    if (PDD_EqualNoCase(four, "land")) return PDD_ORIENT_LANDSCAPE;
    if (PDD_EqualNoCase(four, "port")) return PDD_ORIENT_PORTRAIT;
  }
  return -1;
}

void PDD_ReadResolutionName(LPCSTR name, LONG* x, LONG* y) {
  LONG a = 0, b = 0;
  LPCSTR d = std::strchr(name, 'd');
  LPCSTR cross = std::strchr(name, 'x');
  if (!PDD_ReadInt(name, &a)) a = 0;
  // An x counts only before the first d. "300x600dpi" gives 300 and 600, while "600dpi" uses 600
  // for both. Numbers that don't fit become 0.
  if (cross && (!d || cross < d)) {
    if (!PDD_ReadInt(cross + 1, &b)) b = 0;
  } else {
    b = a;
  }
  *x = a;
  *y = b;
}

// ---- Lists ----

namespace {

// Long lists get an index of their names, by the list's first entry:
// lists only grow at their end (through Append) until PDD_FreeLists, which
// forgets the index, so the index takes in the entries after the last one
// it knows and otherwise stays right.
constexpr size_t kIndexFrom = 64;

struct NameIndex {
  const void* tail = nullptr;                              // the last entry taken in
  std::unordered_map<std::string, const void*> byName;  // the first entry of each name
};

std::mutex& IndexLock() {
  // Plain statics: this code may live in a library that is unloaded.
  static std::mutex m;
  return m;
}

std::unordered_map<const void*, NameIndex>& Indexes() {
  static std::unordered_map<const void*, NameIndex> indexes;
  return indexes;
}

// Walks a singly linked list of any entry type for a name (already cut as
// txtcpy cuts it): the first entry of that name.
template <typename T>
T* FindByName(T* list, const PDDTEXT& key) {
  if (!list) return nullptr;
  std::lock_guard<std::mutex> guard(IndexLock());
  auto it = Indexes().find(list);
  if (it == Indexes().end()) {
    size_t walked = 0;
    for (T* e = list; e && walked < kIndexFrom; e = e->pNext, ++walked)
      if (txtcmp(e->Name.szText, key.szText) == 0) return e;
    // Fewer than kIndexFrom steps means the list ended, so the miss is final. A list with 64 or
    // more entries gets an index at the first lookup that its first 64 entries don't answer.
    if (walked < kIndexFrom) return nullptr;
    it = Indexes().emplace(list, NameIndex{}).first;
  }
  NameIndex& index = it->second;
  for (T* e = index.tail ? static_cast<const T*>(index.tail)->pNext : list; e; e = e->pNext) {
    // emplace keeps an existing key, so with duplicate names the first entry wins, just as in the
    // plain walk above.
    index.byName.emplace(e->Name.szText, e);
    index.tail = e;
  }
  const auto found = index.byName.find(key.szText);
  return found == index.byName.end() ? nullptr : static_cast<T*>(const_cast<void*>(found->second));
}

template <typename T>
void Append(T** list, T* entry) {
  T** tail = list;
  if (*list) {
    // The indexed tail is only a shortcut and may lag behind the real end; the loop below walks
    // the rest. The new entry isn't indexed here, since FindByName catches up at its next lookup.
    std::lock_guard<std::mutex> guard(IndexLock());
    const auto it = Indexes().find(*list);
    if (it != Indexes().end() && it->second.tail) tail = &static_cast<T*>(const_cast<void*>(it->second.tail))->pNext;
  }
  while (*tail) tail = &(*tail)->pNext;
  *tail = entry;
}

// Finds the entry of `name` or appends a new one; a translation is stored
// when the entry has none yet.
template <typename T>
T* GetOrAdd(T** list, DWORD* count, LPCSTR name, LPCSTR translation, bool* added) {
  PDDTEXT key;
  txtcpy(&key, name);
  // The lookup uses the cut name, exactly as it would be stored. Names that differ only beyond
  // kPddTextMax therefore share one entry.
  T* e = FindByName(*list, key);
  if (added) *added = e == nullptr;
  if (!e) {
    e = static_cast<T*>(PDD_AllocBlock(sizeof(T)));
    if (!e) return nullptr;
    e->Name = key;
    Append(list, e);
    (*count)++;
  }
  if (translation && *translation && e->Translation.wLength == 0) txtcpy(&e->Translation, translation);
  return e;
}

}  // namespace

// The index is keyed by the address of the first entry. If it outlived the list, a new list
// starting at a reused address would be answered with pointers to freed entries.
void PDD_ForgetNameIndex(const void* list) {
  if (!list) return;
  std::lock_guard<std::mutex> guard(IndexLock());
  Indexes().erase(list);
}

tagPDDITEM* FindListEntry(tagPDDITEM* list, LPCSTR name) {
  PDDTEXT key;
  txtcpy(&key, name);
  return FindByName(list, key);
}

tagPDDITEM* PDD_AddListEntry(LPCSTR name, LPCSTR translation, tagPDDITEM** list, DWORD* count) {
  return GetOrAdd(list, count, name, translation, nullptr);
}

tagPDDITEM* GetOrAddListEntry(LPSTR option, tagPDDITEM** list, DWORD* count) {
  LPSTR name, translation;
  TransString(option, &name, &translation);
  return GetOrAdd(list, count, name, translation, nullptr);
}

tagPDDITEM* FindResEntry(PPDDCONTEXT pCtx, LPSTR option) {
  LPSTR name, translation;
  TransString(option, &name, &translation);
  return FindListEntry(pCtx->pResolutionList, name);
}

tagPDDITEM* GetOrAddResEntry(PPDDCONTEXT pCtx, LPSTR option) {
  LPSTR name, translation;
  TransString(option, &name, &translation);
  return PDD_AddResEntry(pCtx, name, translation);
}

tagPDDITEM* PDD_AddResEntry(PPDDCONTEXT pCtx, LPCSTR name, LPCSTR translation) {
  bool added = false;
  tagPDDITEM* e = GetOrAdd(&pCtx->pResolutionList, &pCtx->nResolutionCount, name, translation, &added);
  // added is also true when the allocation failed, so e must be tested too. The numbers are read
  // only once, from the name as stored.
  if (e && added) {
    LONG x, y;
    PDD_ReadResolutionName(e->Name.szText, &x, &y);
    e->lXRes = x;
    e->lYRes = y;
  }
  return e;
}

tagPDDPAPER* FindPaperEntry(PPDDCONTEXT pCtx, LPSTR option, int* orient) {
  LPSTR name, translation;
  TransString(option, &name, &translation);
  // With a null orient the suffix isn't split off, so "A4.land" is looked up as a name of its own.
  if (orient) {
    int v = OrientValue(name);
    if (v < 0) return nullptr;
    *orient = v;
  }
  PDDTEXT key;
  txtcpy(&key, name);
  return FindByName(pCtx->pPaperList, key);
}

tagPDDPAPER* PDD_AddPaper(PPDDCONTEXT pCtx, LPCSTR name, LPCSTR translation) {
  return GetOrAdd(&pCtx->pPaperList, &pCtx->nPaperCount, name, translation, nullptr);
}

tagPDDPAPER* GetOrAddPaperEntry(PPDDCONTEXT pCtx, LPSTR option, int* orient) {
  LPSTR name, translation;
  TransString(option, &name, &translation);
  if (orient) {
    int v = OrientValue(name);
    // A bad suffix returns before GetOrAdd, so it leaves no paper behind and *orient keeps its
    // value.
    if (v < 0) return nullptr;
    *orient = v;
  }
  return GetOrAdd(&pCtx->pPaperList, &pCtx->nPaperCount, name, translation, nullptr);
}

tagPDDENVITEM* GetOrAddEnvironmentEntry(PPDDCONTEXT pCtx, LPCSTR name) {
  PDDTEXT key;
  txtcpy(&key, name);
  tagPDDENVITEM* e = FindByName(pCtx->pEnvironmentList, key);
  if (e) return e;
  e = static_cast<tagPDDENVITEM*>(PDD_AllocBlock(sizeof(tagPDDENVITEM)));
  // Nothing has been linked or counted yet, so a failed allocation leaves list and count in step.
  if (!e) return nullptr;
  e->Name = key;
  Append(&pCtx->pEnvironmentList, e);
  pCtx->nEnvironmentCount++;
  return e;
}
