// The page sorter: a recorded job's tree put into its printed order.  The
// last printed pages move into the back-cover places and sheets left empty
// go; then the sort mode's program lays out booklets, cut-and-stack
// bundles, duplicated half-sheets and interleaved sheets, the two output
// options turn sheets over and reverse them, booklet sheets are numbered
// for the creep and halves signed for the gutter, and the tree is written.
#include <algorithm>

#include "inserts_internal.h"
#include "sort_internal.h"

namespace {

constexpr DWORD kModeBooklet = 1;
constexpr DWORD kModeHalfSheets = 2;
constexpr DWORD kModeCutStack = 3;
constexpr DWORD kModeBundles = 4;
constexpr DWORD kModeInterleave = 7;

// The back-cover fill: {next mode, enabled} of modes 0 to 3.
struct FillStep {
  DWORD next;
  bool enabled;
};
constexpr FillStep ops[4] = {{2, false}, {2, true}, {3, true}, {3, false}};

CTag* NodeAt(const std::vector<SortSlot>& nodes, LONG i) {
  return nodes[static_cast<size_t>(i)].parent->GetItem(nodes[static_cast<size_t>(i)].index);
}

void Put(const std::vector<SortSlot>& nodes, LONG i, CTag* node) {
  nodes[static_cast<size_t>(i)].parent->SetSlot(nodes[static_cast<size_t>(i)].index, node);
}

// Each logical page below a node (the node itself when it is one).
template <typename F>
void ForEachSubPage(CTag* node, F&& f) {
  if (!node) return;
  if (node->GetType() == kLevelSubPage) {
    f(static_cast<CSubPage*>(node));
    return;
  }
  if (!node->IsContainer()) return;
  auto* c = static_cast<CContainerTag*>(node);
  for (DWORD i = 0; i < c->Count(); ++i) ForEachSubPage(c->GetItem(i), f);
}

// The page a unit (a side list or a half) belongs to.
CPage* PageOf(CTag* unit) {
  for (CTag* n = unit; n; n = n->GetOwner()) {
    if (n->GetType() == kLevelPage) return static_cast<CPage*>(n);
  }
  return nullptr;
}

// Same paper on both pages: the target then takes the source's
// orientation.  A page without its selection matches nothing.
bool ComparePages(HANDLE data, CPage* source, CPage* target) {
  tagPAPERSELINFO* a = source && source->OwnPSI() ? source->OwnPSI()->GetPSI(data) : nullptr;
  tagPAPERSELINFO* b = target && target->OwnPSI() ? target->OwnPSI()->GetPSI(data) : nullptr;
  if (!a || !b) return false;
  if (a->lPaperLength != b->lPaperLength || a->lPaperWidth != b->lPaperWidth || a->lPaperID != b->lPaperID ||
      a->lPaperIndex != b->lPaperIndex) {
    return false;
  }
  b->lOrientation = a->lOrientation;
  return true;
}

}  // namespace

// ---- Translations and transfers ----

LONG Swap(LONG i, LONG) {
  return i % 2 == 0 ? i + 1 : i - 1;
}

LONG ReverseXlt(LONG i, LONG n) {
  return n - 1 - i;
}

LONG BookletXlt(LONG i, LONG n) {
  const LONG h = n / 2;
  return i < h ? 2 * i : 2 * (n - i) - 1;
}

LONG SwapFrontSubPagesXlt(LONG i, LONG n) {
  if (n == 2) return 1 - i;
  const LONG h = n / 2;
  return i < h ? h - 1 - i : i;
}

LONG SpeedPrintXlt(LONG i, LONG n) {
  const LONG h = n / 2;
  return i < h ? 2 * i : 2 * (i - h) + 1;
}

LONG SwapBackSubPagesXlt(LONG i, LONG n) {
  const LONG h = n / 2;
  return i < h ? i : 3 * h - 1 - i;
}

void SwapXfer(std::vector<SortSlot>& nodes, LONG i, LONG j) {
  if (i == j) return;
  CTag* a = NodeAt(nodes, i);
  CTag* b = NodeAt(nodes, j);
  Put(nodes, i, b);
  Put(nodes, j, a);
}

void DupXfer(std::vector<SortSlot>& nodes, LONG i, LONG j) {
  if (i == j) return;
  CTag* from = NodeAt(nodes, i);
  CTag* copy = from ? from->Replicate(nodes[static_cast<size_t>(j)].parent) : nullptr;
  if (!copy) return;
  delete NodeAt(nodes, j);
  Put(nodes, j, copy);
}

void RevDupXfer(std::vector<SortSlot>& nodes, LONG i, LONG j) {
  DupXfer(nodes, j, i);
}

void Renumber(std::vector<SortSlot>& nodes, LONG i, LONG j) {
  if (CTag* a = NodeAt(nodes, i)) a->SetCustValue(j);
  if (CTag* b = NodeAt(nodes, j)) b->SetCustValue(i);
}

void MarkSide(std::vector<SortSlot>& nodes, LONG i, LONG j) {
  if (CTag* a = NodeAt(nodes, i)) a->SetCustValue(i % 2 == 0 ? -1 : 1);
  if (CTag* b = NodeAt(nodes, j)) b->SetCustValue(j % 2 == 0 ? -1 : 1);
}

// ---- CSorter ----

void CSorter::ReorderByLevel(DWORD a, DWORD b, SortXlt xlt, SortXfer xfer) {
  if (!doc_ || b < a) return;
  const int depth = static_cast<int>(b - a);
  if (a == kLevelDocument) {
    Reorder(doc_, depth, xlt, xfer);
    return;
  }
  std::vector<SortSlot> owners;
  doc_->Collect(static_cast<int>(a) - 1, &owners);
  for (const SortSlot& s : owners) {
    Reorder(static_cast<CContainerTag*>(s.parent->GetItem(s.index)), depth, xlt, xfer);
  }
}

void CSorter::Reorder(CContainerTag* node, int depth, SortXlt xlt, SortXfer xfer) {
  if (!node) return;
  std::vector<SortSlot> nodes;
  node->Collect(depth, &nodes);
  const LONG n = static_cast<LONG>(nodes.size());
  // A translation that is no permutation of these positions (a booklet of
  // an odd number of halves) leaves them in their recorded order.
  std::vector<char> marks(static_cast<size_t>(n), 0);
  for (LONG i = 0; i + 1 < n; ++i) {
    if (marks[static_cast<size_t>(i)]) continue;
    LONG steps = 0;
    for (LONG j = xlt(i, n); j != i; j = xlt(j, n)) {
      if (j < 0 || j >= n || ++steps > n) return;
      marks[static_cast<size_t>(j)] = 1;
    }
    marks[static_cast<size_t>(i)] = 1;
  }
  std::fill(marks.begin(), marks.end(), 0);
  for (LONG i = 0; i + 1 < n; ++i) {
    if (marks[static_cast<size_t>(i)]) continue;
    LONG j = xlt(i, n);
    if (j == i) {
      xfer(nodes, i, i);
    } else {
      while (j != i) {
        xfer(nodes, i, j);
        marks[static_cast<size_t>(j)] = 1;
        j = xlt(j, n);
      }
    }
    marks[static_cast<size_t>(i)] = 1;
  }
}

// ---- Blank pages and the back cover ----

bool IsBlank(HANDLE data, CTag* node) {
  bool blank = true;
  ForEachSubPage(node, [&](CSubPage* sub) {
    CProperties* own = sub->OwnProperties();
    tagPAGEPROPS* p = own ? own->GetProperties(data) : nullptr;
    if (!p || p->dwContent != 0) blank = false;
  });
  return blank;
}

void TagSubPages(HANDLE data, CTag* node, DWORD mark) {
  ForEachSubPage(node, [&](CSubPage* sub) {
    CProperties* own = sub->OwnProperties();
    if (tagPAGEPROPS* p = own ? own->GetProperties(data) : nullptr) p->dwDelete = mark;
  });
}

bool IsStillUseful(HANDLE data, CTag* node) {
  bool useful = false;
  ForEachSubPage(node, [&](CSubPage* sub) {
    CProperties* own = sub->OwnProperties();
    tagPAGEPROPS* p = own ? own->GetProperties(data) : nullptr;
    if (!p || p->dwDelete == 0) useful = true;
  });
  return useful;
}

void AddBackCoverPagesII(CSortDoc* doc, HANDLE data, DWORD mode, int depth, LONG first) {
  std::vector<SortSlot> units;
  doc->Collect(depth, &units);
  const LONG last = static_cast<LONG>(units.size()) - 1;
  LONG k = last;
  LONG j = last;
  // At most one step per mode: the walk ends at mode 3 after two steps.
  while (mode < 3 && k >= first) {
    CTag* target = NodeAt(units, k);
    if (target && ops[mode].enabled && IsBlank(data, target)) {
      LONG source = -1;
      while (--j >= first) {
        CTag* unit = NodeAt(units, j);
        if (!unit) continue;
        if (IsBlank(data, unit)) {
          TagSubPages(data, unit, 1);
          continue;
        }
        source = j;
        break;
      }
      if (source < 0) break;
      CTag* from = NodeAt(units, source);
      if (!ComparePages(data, PageOf(from), PageOf(target))) break;
      TagSubPages(data, from, 0);
      TagSubPages(data, target, 1);
      SwapXfer(units, k, source);
    }
    --k;
    mode = ops[mode].next;
  }
}

void DeleteEmpties(HANDLE data, CSortDoc* doc, int depth, bool keep_first, bool keep_last) {
  std::vector<SortSlot> sheets;
  doc->Collect(depth, &sheets);
  LONG i = keep_first ? 1 : 0;
  LONG end = static_cast<LONG>(sheets.size()) - (keep_last ? 1 : 0);
  while (i < end) {
    CTag* sheet = NodeAt(sheets, i);
    if (sheet && !IsStillUseful(data, sheet)) {
      Put(sheets, i, nullptr);
      delete sheet;
      sheets.erase(sheets.begin() + i);
      --end;
    } else {
      ++i;
    }
  }
}

void AddBackCover(_UMPDDATA* rec, CSortDoc* doc, HANDLE data) {
  const DWORD category = GetSortingCatagory(SortModeOf(rec));
  const DWORD back = rec->dwBackCoverMethod;
  const DWORD front = rec->dwFrontCoverMethod;
  const bool whole_pages = category == 0 || category == 3;
  AddBackCoverPagesII(doc, data, GetBackCoverMode(back), whole_pages ? 4 : 5, 0);
  if (whole_pages) {
    // A cover that prints nothing stays; a first or last sheet that only
    // lost its pages to the back cover goes like any other empty sheet.
    DeleteEmpties(data, doc, 2, front != 0 && GetPagesNeeded(front, FALSE) == 0,
                  back != 0 && GetPagesNeeded(back, FALSE) == 0);
  }
}

void UpdateInterleavePSI(CSortDoc* doc, HANDLE data) {
  std::vector<SortSlot> sheets;
  doc->Collect(2, &sheets);
  for (size_t i = 0; i + 1 < sheets.size(); i += 2) {
    CTag* sheet = sheets[i].parent->GetItem(sheets[i].index);
    if (!sheet || sheet->GetType() != kLevelSheet) break;
    auto* s = static_cast<CContainerTag*>(sheet);
    for (DWORD p = 0; p < s->Count(); ++p) {
      CTag* page = s->GetItem(p);
      if (!page || page->GetType() != kLevelPage) continue;
      CPSI* own = static_cast<CPage*>(page)->OwnPSI();
      if (tagPAPERSELINFO* sel = own ? own->GetPSI(data) : nullptr) sel->lTraySelect = sel->lInterleaveSelect;
    }
  }
}

// ---- The play-back ----

// Reads every page's paper selection and footer and every logical page's
// properties in the order they were recorded, so that they are read front
// to back once, not at every page the sorter or the writer asks about.
void LoadProperties(CSortDoc* doc, HANDLE data) {
  // A record to read: where it lies, the bytes it needs and what it is.
  struct Wanted {
    DWORD offset;
    DWORD size;
    CTag* tag;
    enum Kind { kPSI, kProps, kFooter } kind;
  };
  std::vector<SortSlot> pages, subs;
  doc->Collect(3, &pages);
  doc->Collect(6, &subs);
  std::vector<Wanted> records;
  records.reserve(2 * pages.size() + subs.size());
  auto want = [&](CTag* tag, DWORD record, Wanted::Kind kind) {
    const DWORD size = tag->GetSectionSize();
    records.push_back({tag->GetOffset(), size < record ? size : record, tag, kind});
  };
  for (const SortSlot& s : pages) {
    CTag* node = s.parent->GetItem(s.index);
    if (!node || node->GetType() != kLevelPage) continue;
    auto* page = static_cast<CPage*>(node);
    if (page->OwnPSI()) want(page->OwnPSI(), sizeof(tagPAPERSELINFO), Wanted::kPSI);
    for (DWORD i = 0; i < page->Count(); ++i) {
      auto* footer = dynamic_cast<CFooter*>(page->GetItem(i));
      if (footer && footer->GetSectionSize() <= CFooter::kKept) want(footer, CFooter::kKept, Wanted::kFooter);
    }
  }
  for (const SortSlot& s : subs) {
    CTag* node = s.parent->GetItem(s.index);
    if (node && node->GetType() == kLevelSubPage && static_cast<CSubPage*>(node)->OwnProperties()) {
      want(static_cast<CSubPage*>(node)->OwnProperties(), sizeof(tagPAGEPROPS), Wanted::kProps);
    }
  }
  std::sort(records.begin(), records.end(), [](const Wanted& a, const Wanted& b) { return a.offset < b.offset; });
  // Records are read, not the drawing after the last of them: the records
  // that lie within 4096 bytes come in one read.
  for (size_t i = 0; i < records.size();) {
    const uint64_t start = records[i].offset;
    uint64_t end = start + records[i].size;
    size_t j = i + 1;
    while (j < records.size()) {
      const uint64_t to = std::max(end, uint64_t{records[j].offset} + records[j].size);
      if (to - start > kSortCopyChunk) break;
      end = to;
      ++j;
    }
    if (end > start && end - start <= kSortCopyChunk) {
      SORTPrefetch(data, static_cast<DWORD>(start), static_cast<DWORD>(end - start));
    }
    for (; i < j; ++i) {
      switch (records[i].kind) {
        case Wanted::kPSI:
          static_cast<CPSI*>(records[i].tag)->GetPSI(data);
          break;
        case Wanted::kProps:
          static_cast<CProperties*>(records[i].tag)->GetProperties(data);
          break;
        case Wanted::kFooter:
          static_cast<CFooter*>(records[i].tag)->Load(data);
          break;
      }
    }
  }
}

void SortTree(_UMPDDATA* rec, CSortDoc* doc, HANDLE data) {
  CSorter sorter(doc);
  const DWORD word = SortWordOf(rec);
  if (word & kSortBackCover) AddBackCover(rec, doc, data);
  switch (SortModeOf(rec)) {
    case kModeBooklet:
    case kModeBundles:
      sorter.ReorderByLevel(2, 5, BookletXlt, SwapXfer);
      sorter.ReorderByLevel(3, 5, SwapFrontSubPagesXlt, SwapXfer);
      if (rec->layout.Info.bBooklet56) sorter.ReorderByLevel(4, 5, ReverseXlt, SwapXfer);
      sorter.ReorderByLevel(1, 2, ReverseXlt, Renumber);
      sorter.ReorderByLevel(4, 5, ReverseXlt, MarkSide);
      break;
    case kModeHalfSheets:
      sorter.ReorderByLevel(4, 5, ReverseXlt, DupXfer);
      break;
    case kModeCutStack:
      sorter.ReorderByLevel(2, 5, SpeedPrintXlt, SwapXfer);
      if (rec->layout.PaperSel.lDuplex == 3) sorter.ReorderByLevel(3, 5, SwapBackSubPagesXlt, SwapXfer);
      break;
    case kModeInterleave:
      if (rec->layout.Info.bBooklet8) {
        // Each interleaved sheet takes a copy of the document sheet after
        // it: whole sheets pair, so a two-sided sheet is copied with both
        // its sides.  The copy prints from the interleave tray, which the
        // interleaved sheet recorded when the selection names none.
        std::vector<SortSlot> sheets;
        doc->Collect(2, &sheets);
        std::vector<LONG> trays(sheets.size(), 0);
        for (size_t i = 0; i < sheets.size(); i += 2) {
          auto* sheet = static_cast<CContainerTag*>(sheets[i].parent->GetItem(sheets[i].index));
          CTag* page = sheet ? sheet->GetItem(0) : nullptr;
          CPSI* own = page && page->GetType() == kLevelPage ? static_cast<CPage*>(page)->OwnPSI() : nullptr;
          if (tagPAPERSELINFO* sel = own ? own->GetPSI(data) : nullptr) trays[i] = sel->lTraySelect;
        }
        sorter.ReorderByLevel(2, 2, Swap, RevDupXfer);
        for (size_t i = 0; i + 1 < sheets.size(); i += 2) {
          auto* sheet = static_cast<CContainerTag*>(sheets[i].parent->GetItem(sheets[i].index));
          for (DWORD p = 0; sheet && p < sheet->Count(); ++p) {
            CTag* page = sheet->GetItem(p);
            CPSI* own = page && page->GetType() == kLevelPage ? static_cast<CPage*>(page)->OwnPSI() : nullptr;
            tagPAPERSELINFO* sel = own ? own->GetPSI(data) : nullptr;
            if (sel && sel->lInterleaveSelect == 0) sel->lInterleaveSelect = trays[i];
          }
        }
        UpdateInterleavePSI(doc, data);
      }
      break;
    default:
      break;
  }
  if (word & kSortSwapPages) sorter.ReorderByLevel(3, 4, ReverseXlt, SwapXfer);
  if (word & kSortReverseSheets) sorter.ReorderByLevel(2, 2, ReverseXlt, SwapXfer);
}

BOOL SortPrintJob(_UMPDDATA* rec, DWORD sheets, LONG pages_per_sheet) {
  if (!rec || !rec->pSortState || !rec->pdm) return FALSE;
  tagSORTSTATE* st = rec->pSortState;
  if (!st->hData || !st->hTag) return FALSE;
  DWORD bundle = SortModeOf(rec) == kModeBundles ? rec->pdm->bBundleSize : sheets;
  if (bundle < 1) bundle = 1;
  auto* doc = new (std::nothrow) CSortDoc(sheets, pages_per_sheet, bundle);
  if (!doc) return FALSE;
  auto* buffers = new (std::nothrow) SortBuffers;
  BOOL ok = FALSE;
  if (buffers) {
    buffers->hData = st->hData;
    SORTAttachBuffers(rec, buffers);
    if (doc->Read(st->hTag, static_cast<DWORD>(st->cbData))) {
      LoadProperties(doc, st->hData);
      SortTree(rec, doc, st->hData);
      SortPlayBack pb;
      pb.rec = rec;
      pb.data = st->hData;
      ok = doc->Write(&pb);
      if (!SORTFlushPlayBack(rec)) ok = FALSE;
    }
    SORTAttachBuffers(rec, nullptr);
  }
  delete buffers;
  delete doc;
  return ok;
}
