// PDD reader, file level: start-up and shutdown of a parse context, the
// parse loop with its keyword table, the line reader, the defaults applied
// before a description is read, error reports, and the post-processing of
// papers and page sizes in pixels after it.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "pdd_internal.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace {

constexpr char kModule[] = "pddread";

// ---- Line reader state ----
// One read buffer for the whole process: an included file borrows it from
// the file that includes it (RestoreFilePos gives the unread bytes back).
constexpr int kGetBufSize = 2048;
char _getbuf[kGetBufSize];
int _getpos = 0;     // the character under the cursor (the last one consumed)
int _getend = 0;     // valid bytes in _getbuf; 0 when the buffer is empty
char _lastterm = 0;  // CR or LF that ended the previous line, 0 when forgotten
HANDLE oldfh = 0;    // the file the buffer belongs to

// Moves the cursor one character on, reading the next block of `file` when
// the buffer is used up.  False at the end of the file (or on a read error).
bool Advance(HANDLE file) {
  if (_getend > 0 && _getpos + 1 < _getend) {
    _getpos++;
    return true;
  }
  DWORD got = 0;
  _getpos = 0;
  _getend = 0;
  if (!ReadFile(file, _getbuf, kGetBufSize, &got, nullptr) || got == 0) return false;
  _getend = static_cast<int>(got);
  return true;
}

char Current() {
  return _getbuf[_getpos];
}

}  // namespace

void PDD_ResetLineReader() {
  _getpos = 0;
  _getend = 0;
  _lastterm = 0;
  oldfh = 0;
}

void _end_lgets() {
  _getpos = 0;
  _getend = 0;
  _lastterm = 0;
}

void RestoreFilePos(HANDLE file) {
  int unread = _getend > 0 ? _getend - (_getpos + 1) : 0;
  if (unread > 0 && file) SetFilePointer(file, -unread, nullptr, FILE_CURRENT);
  _end_lgets();
}

int _lgets(LPSTR buffer, int size, HANDLE file) {
  if (!buffer || size < 4) return 0;
  if (file != oldfh) {
    RestoreFilePos(oldfh);
    oldfh = file;
  }
  // A NUL byte ends the file for good: the cursor stays on it.
  if (_getend > 0 && Current() == 0) return 0;
  if (!Advance(file)) {
    _lastterm = 0;
    return 0;
  }
  char c = Current();
  if (c == 0) return 0;
  if (c == '\r' || c == '\n') {
    if (c == _lastterm) {
      _lastterm = 0;  // a second CR (or LF): an empty line
    } else {
      // The other half of a CR LF or LF CR pair.
      if (!Advance(file)) {
        _lastterm = 0;
        return 0;
      }
      c = Current();
      if (c == 0) return 0;
    }
  }
  const int most = size - 3;
  int n = 0;
  while (c != '\r' && c != '\n') {
    buffer[n++] = c;
    if (n == most || !Advance(file) || (c = Current()) == 0) {
      buffer[n] = 0;  // a piece of a long line, or the file's last line
      return n;
    }
  }
  buffer[n] = '\r';
  buffer[n + 1] = '\n';
  buffer[n + 2] = 0;
  _lastterm = c;
  return n + 2;
}

// ---- Header and keyword table ----

BOOL Check_Tag(LPCSTR line, LPCSTR tag) {
  return std::strncmp(line, tag, std::strlen(tag)) == 0;
}

BOOL ValidPDD(LPCSTR line) {
  return Check_Tag(line, "*PDD-ORB:") || Check_Tag(line, "*PDD-Trellis:");
}

constexpr PDDKEY PDDKeyTable[kPddKeyCount] = {
    {"ApplyButtonInApps:", ApplyButtonInApps},
    {"ApplyButtonInPrinters:", ApplyButtonInPrinters},
    {"Collate:", CollateDevice},
    {"ColorDevice:", ColorDevice},
    {"ColorMap", ColorMap},
    {"ColorSpace", ColorSpace},
    {"CustomDriverDither", CustomDriverDither},
    {"CustomPageAlias:", CustomPageAlias},
    {"CustomPageMargins:", CustomPageMargins},
    {"CustomPageSize", CustomPageSize},
    {"DefaultColorMap:", DefaultColorMap},
    {"DefaultColorSpace:", DefaultColorSpace},
    {"DefaultCustomPageSize:", DefaultCustomPageSize},
    {"DefaultDithering:", DefaultDithering},
    {"DefaultDownloadMethod:", DefaultDownloadMethod},
    {"DefaultDriverDither:", DefaultDriverDither},
    {"DefaultFontMapping:", DefaultFontMapping},
    {"DefaultFontPitch:", DefaultFontPitch},
    {"DefaultInputSlot:", DefaultInputSlot},
    {"DefaultMediaType:", DefaultMediaType},
    {"DefaultOutputBin:", DefaultOutputBin},
    {"DefaultPageSize:", DefaultPageSize},
    {"DefaultPrinterDither:", DefaultPrinterDither},
    {"DefaultResolution:", DefaultResolution},
    {"DefaultWMarkFontType:", DefaultWMarkFontType},
    {"Dithering:", Dithering},
    {"DownloadMethod:", DownloadMethod},
    {"DriverDither:", DriverDither},
    {"DuplexDevice:", DuplexDevice},
    {"EnableTextClipping:", EnableTextClipping},
    {"Environment", Environment},
    {"FileVersion:", FileVersion},
    {"FillTraps:", FillTraps},
    {"FontMapping:", FontMapping},
    {"FullBleed:", DefaultFullBleed},
    {"GrayscaleMap:", GrayscaleMap},
    {"HideROMFonts:", HideROMFonts},
    {"ImageableArea", ImageableArea},
    {"Include:", Include},
    {"InputSlot", InputSlot},
    {"InsertSheetCode", InsertSheetCode},
    {"InsertSheetKey:", InsertSheetKey},
    {"LandscapeOrientation:", LandscapeOrientation},
    {"LanguageLevel:", LanguageLevel},
    {"LanguageVersion:", LanguageVersion},
    {"LockPaperBindmrgns:", DefaultLockpaperBindmrgns},
    {"LockPaperBooklet:", DefaultLockpaperBooklet},
    {"LockPaperFittosize:", DefaultLockpaperFittosize},
    {"LockPaperNUP:", DefaultLockpaperNUP},
    {"LockPaperZoom:", DefaultLockpaperZoom},
    {"MediaType", MediaType},
    {"NumPrinterFonts:", NumPrinterFonts},
    {"Orientation", Orientation},
    {"OutputBin", OutputBin},
    {"PagePixels", PagePixels},
    {"PageSize", PageSize},
    {"PageStackOrder", PageStackOrder},
    {"PaperDimension", PaperDimension},
    {"PaperFeed", PaperFeed},
    {"PlugIn:", PlugIn},
    {"Preview:", DefaultPreview},
    {"PrinterDither", PrinterDither},
    {"PrinterLanguage:", PrinterLanguage},
    {"Product:", Product},
    {"RasterRotation:", RasterRotation},
    {"Resolution", Resolution},
    {"RestrictClientSettings:", RestrictClientSettings},
    {"ScalingDevice:", ScalingDevice},
    {"StapleDevice:", StapleDevice},
    {"StapleDirection", StapleDirection},
    {"StrokeTraps:", StrokeTraps},
    {"Throughput:", Throughput},
    {"TranslationDevice:", TranslationDevice},
    {"VRXRenderer:", VRXRenderer},
};

namespace {
constexpr bool KeyTableSorted() {
  for (int i = 1; i < kPddKeyCount; i++)
    if (!(std::string_view(PDDKeyTable[i - 1].pszKeyword) < std::string_view(PDDKeyTable[i].pszKeyword))) return false;
  return true;
}
static_assert(KeyTableSorted(), "the keyword table is searched by bisection and must stay sorted byte-wise");
}  // namespace

int KeyCompare(LPCSTR a, LPCSTR b) {
  return std::strcmp(a, b);
}

const PDDKEY* InterestingKey(LPCSTR keyword) {
  int lo = 0, hi = kPddKeyCount - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = KeyCompare(keyword, PDDKeyTable[mid].pszKeyword);
    if (c == 0) return &PDDKeyTable[mid];
    if (c < 0)
      hi = mid - 1;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// ---- Errors ----

int PDD_HandleError(PPDDCONTEXT pCtx, int code, LPCSTR module, int position) {
  if (!pCtx || !pCtx->pfnErrorReport || !pCtx->pszFileName) return code;
  const char* format = nullptr;
  switch (code) {
    case PDD_ERR_SYNTAX:
      format = "Error in %s at line %d\n";
      break;
    case PDD_ERR_INVALID:
      format = "Invalid PDD File (%s at line %d).\n";
      break;
    case PDD_ERR_MEMORY:
      format = "Memory Allocation Error (%s at line %d).\n";
      break;
    case PDD_ERR_OPEN:
      format = "Unable to open PDD File.\n";
      break;
    case PDD_ERR_HALFTONE:
      format = "Error parsing halftone in %s at line %d\n";
      break;
    default:
      return code;
  }
  std::string name = OrqUtf16ToAnsi(std::u16string_view(pCtx->pszFileName));
  if (name.size() > 1024) name.resize(1024);
  char message[1200];
  wnsprintfA(message, sizeof message, format, name.c_str(), static_cast<int>(pCtx->nLineNumber));
  pCtx->pfnErrorReport(message, code, pCtx->pszFileName, pCtx->nLineNumber, module, position);
  return code;
}

// ---- Defaults ----

namespace {
// Flag bits set before a description is read, and bits cleared.
constexpr DWORD defflags = PDDF_LOCK_BOOKLET | PDDF_LOCK_ZOOM | PDDF_LOCK_FITTOSIZE | PDDF_LOCK_NUP |
                           PDDF_SCALING_DRIVER | PDDF_TRANSLATION_DRIVER | PDDF_RESTRICT_CLIENT;
constexpr DWORD defflagsClear = PDDF_LOCK_BINDMRGNS | PDDF_FULL_BLEED;
constexpr char defInsKey[] = "ORBPAGESET Insertion = ";
}  // namespace

int PDD_SetDefaultValues(PPDDCONTEXT pCtx) {
  pCtx->dwFlags = (pCtx->dwFlags | defflags) & ~defflagsClear;
  pCtx->bLanguageId = 9;
  pCtx->bNotEnglish = 0;
  pCtx->bDefaultFontPitch = 12;
  pCtx->dwThroughput = 6;
  pCtx->dwNumPrinterFonts = 45;
  pCtx->lDefaultWMarkFontType = -1;
  txtcpy(&pCtx->InsertKey, defInsKey);
  for (int i = 0; i < PDD_INSERT_TYPES; i++) {
    char name[32];
    lstrcpynA(name, Internal_InsTypes[i], sizeof name);
    tagPDDITEM* e = GetOrAddListEntry(name, &pCtx->pInsertCodeList, &pCtx->nInsertCodeCount);
    if (!e) return PDD_ERR_MEMORY;
    txtcpy(&e->Value, defInsTypeValues[i]);
  }
  return PDD_OK;
}

// ---- Parsing ----

HGLOBAL PDD_Startup(HANDLE hPrinter) {
  HGLOBAL h = GlobalAlloc(GHND, sizeof(tagPDDCONTEXT));
  if (!h) return 0;
  auto* pCtx = static_cast<PPDDCONTEXT>(GlobalLock(h));
  if (!pCtx) {
    GlobalFree(h);
    return 0;
  }
  pCtx->hContext = h;
  pCtx->hPrinter = hPrinter;
  GlobalUnlock(h);
  return h;
}

int PDD_ParseFile(HGLOBAL hContext, LPCWSTR fileName) {
  auto* pCtx = static_cast<PPDDCONTEXT>(GlobalLock(hContext));
  if (!pCtx) return PDD_ERR_MEMORY;
  const bool outermost = pCtx->nIncludeDepth == 0;
  // Whatever an earlier parse left in the line reader (a failed one
  // included) is forgotten before a description is read.
  if (outermost) PDD_ResetLineReader();
  pCtx->pszFileName = fileName;

  auto* line = static_cast<LPSTR>(PDD_AllocBlock(kPddLineBuffer));
  if (!line) {
    int r = PDD_ERROR(pCtx, PDD_ERR_MEMORY, kModule);
    GlobalUnlock(hContext);
    return r;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  if (fileName && *fileName)
    file = CreateFileW(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  if (file == INVALID_HANDLE_VALUE || file == 0) {
    PDD_FreeBlock(line);
    int r = PDD_ERROR(pCtx, PDD_ERR_OPEN, kModule);
    GlobalUnlock(hContext);
    return r;
  }
  pCtx->hFile = file;
  pCtx->pLineBuf = line;
  pCtx->cbLineBuf = kPddLineBuffer;

  int result = PDD_OK;
  if (outermost && PDD_SetDefaultValues(pCtx) != PDD_OK) {
    result = PDD_ERROR(pCtx, PDD_ERR_MEMORY, kModule);
  } else if (_lgets(line, kPddLineBuffer, file) == 0 || !ValidPDD(line)) {
    result = PDD_ERROR(pCtx, PDD_ERR_INVALID, kModule);
  } else {
    pCtx->nLineNumber++;
    while (_lgets(line, kPddLineBuffer, file) > 0) {
      pCtx->nLineNumber++;
      if (line[0] != '*') continue;
      char second = line[1];
      if (second == '%' || second == '\r' || second == '\n' || second == 0) continue;
      pCtx->pszTokenPos = line + 1;
      LPSTR keyword = PDD_FirstWord(pCtx);
      if (!keyword) continue;
      if (const PDDKEY* row = InterestingKey(keyword)) row->pfnHandler(pCtx, keyword);
    }
  }
  _end_lgets();
  CloseHandle(file);
  pCtx->pszTokenPos = nullptr;
  pCtx->pLineBuf = nullptr;
  pCtx->cbLineBuf = 0;
  PDD_FreeBlock(line);
  if (result == PDD_OK && outermost) {
    PDD_CalcPapers(pCtx);
    PDD_CheckAndFixPagePixels(pCtx);
  }
  GlobalUnlock(hContext);
  return result;
}

namespace {

// The page-pixel entries of a context by paper and resolution (the first
// of each pair), and the list's last entry, kept by the list's first
// entry: the list only grows at its end until it is freed.
struct PixIndex {
  tagPDDITEM* tail = nullptr;
  std::map<std::pair<const void*, const void*>, tagPDDITEM*> first;
};

std::mutex& PixLock() {
  // Plain statics: this code may live in a library that is unloaded.
  static std::mutex m;
  return m;
}

std::unordered_map<const void*, PixIndex>& PixIndexes() {
  static std::unordered_map<const void*, PixIndex> indexes;
  return indexes;
}

void ForgetPixIndex(const void* list) {
  if (!list) return;
  std::lock_guard<std::mutex> guard(PixLock());
  PixIndexes().erase(list);
}

// The context's index brought up to date, null for an empty list; with
// PixLock held.
PixIndex* CurrentPixIndex(PPDDCONTEXT pCtx) {
  if (!pCtx->pPagePixelList) return nullptr;
  PixIndex& index = PixIndexes()[pCtx->pPagePixelList];
  for (tagPDDITEM* e = index.tail ? index.tail->pNext : pCtx->pPagePixelList; e; e = e->pNext) {
    if (auto* pix = static_cast<tagPDDPAGEPIXELS*>(e->pExtra))
      index.first.emplace(std::make_pair(static_cast<const void*>(pix->pPaper), static_cast<const void*>(pix->pResolution)),
                          e);
    index.tail = e;
  }
  return &index;
}

void FreeItems(tagPDDITEM* list, bool extras) {
  PDD_ForgetNameIndex(list);
  ForgetPixIndex(list);
  while (list) {
    tagPDDITEM* next = list->pNext;
    if (extras) PDD_FreeBlock(list->pExtra);
    PDD_FreeBlock(list);
    list = next;
  }
}

// Driver halftones own their matrix record and its bytes.
void FreeDriverDithers(tagPDDITEM* list) {
  for (tagPDDITEM* e = list; e; e = e->pNext)
    if (auto* m = static_cast<tagPDDHTMATRIX*>(e->pExtra)) PDD_FreeBlock(m->pMatrix);
  FreeItems(list, true);
}

template <typename T>
void FreeChain(T* list) {
  PDD_ForgetNameIndex(list);
  while (list) {
    T* next = list->pNext;
    PDD_FreeBlock(list);
    list = next;
  }
}

}  // namespace

int PDD_FreeLists(HGLOBAL hContext) {
  auto* pCtx = static_cast<PPDDCONTEXT>(GlobalLock(hContext));
  if (!pCtx) return PDD_ERR_MEMORY;
  FreeItems(pCtx->pResolutionList, false);  // the extra word holds the x resolution
  FreeChain(pCtx->pPaperList);
  FreeChain(pCtx->pEnvironmentList);
  FreeItems(pCtx->pTrayList, true);
  FreeItems(pCtx->pOutputBinList, true);
  FreeItems(pCtx->pMediaList, true);
  FreeItems(pCtx->pFontMappingList, true);
  FreeItems(pCtx->pDownloadMethodList, true);
  FreeDriverDithers(pCtx->pDriverDitherList);
  FreeItems(pCtx->pInsertCodeList, true);
  FreeItems(pCtx->pPagePixelList, true);
  FreeItems(pCtx->pColorMapList, true);
  FreeItems(pCtx->pPrinterDitherList, true);
  FreeItems(pCtx->pColorSpaceList, true);
  GlobalUnlock(hContext);
  GlobalFree(hContext);
  return PDD_OK;
}

int PDD_Shutdown(HGLOBAL hContext) {
  _end_lgets();
  PDD_FreeLists(hContext);
  return 1;
}

// ---- Papers ----

namespace {

bool AreaPresent(const RECTL& r) {
  return r.left && r.top && r.right && r.bottom;
}

void EdgesToSize(RECTL& r) {
  r.right = PDD_Clamp32(int64_t{r.right} - r.left);
  r.bottom = PDD_Clamp32(int64_t{r.bottom} - r.top);
}

}  // namespace

void PDD_CalcPapers(PPDDCONTEXT pCtx) {
  // A paper that breaks a rule is left as read; the papers after it are
  // still completed, so that none of them keeps edges where sizes belong.
  for (tagPDDPAPER* p = pCtx->pPaperList; p; p = p->pNext) {
    if (!p->lWidth || !p->lHeight) continue;
    if (p->rcLandscape.left == 0) {
      if (!AreaPresent(p->rcPortrait)) continue;
      p->rcLandscape = p->rcPortrait;
    } else if (p->rcPortrait.left == 0) {
      if (!AreaPresent(p->rcLandscape)) continue;
      p->rcPortrait = p->rcLandscape;
    } else if (!AreaPresent(p->rcPortrait) || !AreaPresent(p->rcLandscape)) {
      continue;
    }
    EdgesToSize(p->rcPortrait);
    EdgesToSize(p->rcLandscape);
    EdgesToSize(p->rcPortrait2);
    EdgesToSize(p->rcLandscape2);
  }
}

// ---- Page sizes in pixels ----

namespace {

// 1/720 inch at `dpi` dots per inch, in pixels.
LONG ToPixels(LONG length_720, LONG dpi) {
  return PDD_Clamp32(int64_t{length_720} * dpi / 720);
}

tagPDDPAGEPIXELS* PixelsOf(tagPDDITEM* e) {
  return static_cast<tagPDDPAGEPIXELS*>(e->pExtra);
}

// Appends a page-pixel entry for a paper and resolution that have none.
tagPDDITEM* AppendPagePixels(PPDDCONTEXT pCtx, tagPDDITEM* pRes, tagPDDPAPER* pPaper) {
  LPSTR name = MakePixName(pPaper, pRes);
  if (!name) return nullptr;
  auto* e = static_cast<tagPDDITEM*>(PDD_AllocBlock(sizeof(tagPDDITEM)));
  auto* pix = static_cast<tagPDDPAGEPIXELS*>(PDD_AllocBlock(sizeof(tagPDDPAGEPIXELS)));
  if (!e || !pix) {
    PDD_FreeBlock(e);
    PDD_FreeBlock(pix);
    PDD_FreeBlock(name);
    return nullptr;
  }
  txtcpy(&e->Name, name);
  PDD_FreeBlock(name);
  pix->pPaper = pPaper;
  pix->pResolution = pRes;
  e->pExtra = pix;
  {
    std::lock_guard<std::mutex> guard(PixLock());
    if (PixIndex* index = CurrentPixIndex(pCtx))
      index->tail->pNext = e;
    else
      pCtx->pPagePixelList = e;
  }
  pCtx->nPagePixelCount++;
  return e;
}

void StorePixels(tagPDDPAGEPIXELS* pix, int type, LONG a, LONG b) {
  switch (type) {
    case PDD_PIX_BOTH:
      pix->lPortWidth = a;
      pix->lPortHeight = b;
      pix->lLandWidth = b;
      pix->lLandHeight = a;
      break;
    case PDD_PIX_PORTRAIT:
      pix->lPortWidth = a;
      pix->lPortHeight = b;
      break;
    case PDD_PIX_LANDSCAPE:
      pix->lLandWidth = a;
      pix->lLandHeight = b;
      break;
    default:
      break;
  }
}

}  // namespace

LPSTR MakePixName(const tagPDDPAPER* pPaper, const tagPDDITEM* pRes) {
  if (!pPaper || !pRes || !pPaper->Name.wLength || !pRes->Name.wLength) return nullptr;
  auto* name = static_cast<LPSTR>(PDD_AllocBlock(pPaper->Name.wLength + pRes->Name.wLength + 1));
  if (!name) return nullptr;
  std::memcpy(name, pPaper->Name.szText, pPaper->Name.wLength);
  std::memcpy(name + pPaper->Name.wLength, pRes->Name.szText, pRes->Name.wLength);
  return name;
}

int AddPagePixels(PPDDCONTEXT pCtx, tagPDDITEM* pRes, tagPDDPAPER* pPaper, int type, LONG a, LONG b) {
  // Entries are told apart by the paper and resolution they belong to: the
  // joined names alone ("A4" + "1200dpi", "A41" + "200dpi") can collide.
  tagPDDITEM* e = nullptr;
  {
    std::lock_guard<std::mutex> guard(PixLock());
    if (PixIndex* index = CurrentPixIndex(pCtx)) {
      const auto it = index->first.find(std::make_pair(static_cast<const void*>(pPaper), static_cast<const void*>(pRes)));
      if (it != index->first.end()) e = it->second;
    }
  }
  if (!e) e = AppendPagePixels(pCtx, pRes, pPaper);
  if (!e) return 0;
  StorePixels(PixelsOf(e), type, a, b);
  return 1;
}

BOOL ValidPixelValues(const tagPDDPAGEPIXELS* pPix) {
  return pPix->lPortWidth > 0 && pPix->lPortHeight > 0 && pPix->lLandWidth > 0 && pPix->lLandHeight > 0;
}

void RepairPixelValues(tagPDDPAGEPIXELS* pPix) {
  const tagPDDPAPER* p = pPix->pPaper;
  const tagPDDITEM* r = pPix->pResolution;
  if (pPix->lPortWidth <= 0) pPix->lPortWidth = ToPixels(p->rcPortrait.right, r->lXRes);
  if (pPix->lPortHeight <= 0) pPix->lPortHeight = ToPixels(p->rcPortrait.bottom, r->lYRes);
  if (pPix->lLandWidth <= 0) pPix->lLandWidth = ToPixels(p->rcLandscape.right, r->lXRes);
  if (pPix->lLandHeight <= 0) pPix->lLandHeight = ToPixels(p->rcLandscape.bottom, r->lYRes);
}

int PDD_CheckAndFixPagePixels(PPDDCONTEXT pCtx) {
  if (pCtx->nPagePixelCount == 0) return PDD_OK;
  // The first entry of each paper and resolution, looked up once.
  std::map<std::pair<const void*, const void*>, tagPDDITEM*> first;
  for (tagPDDITEM* e = pCtx->pPagePixelList; e; e = e->pNext)
    if (tagPDDPAGEPIXELS* pix = PixelsOf(e)) first.emplace(std::make_pair(pix->pPaper, pix->pResolution), e);

  for (tagPDDPAPER* p = pCtx->pPaperList; p; p = p->pNext) {
    for (tagPDDITEM* r = pCtx->pResolutionList; r; r = r->pNext) {
      auto it = first.find(std::make_pair(static_cast<const void*>(p), static_cast<const void*>(r)));
      if (it != first.end()) {
        tagPDDPAGEPIXELS* pix = PixelsOf(it->second);
        if (!ValidPixelValues(pix)) RepairPixelValues(pix);
        continue;
      }
      tagPDDITEM* e = AppendPagePixels(pCtx, r, p);
      if (!e) return PDD_ERR_MEMORY;
      StorePixels(PixelsOf(e), PDD_PIX_PORTRAIT, ToPixels(p->rcPortrait.right, r->lXRes),
                  ToPixels(p->rcPortrait.bottom, r->lYRes));
      StorePixels(PixelsOf(e), PDD_PIX_LANDSCAPE, ToPixels(p->rcLandscape.bottom, r->lYRes),
                  ToPixels(p->rcLandscape.right, r->lXRes));
    }
  }
  return PDD_OK;
}
