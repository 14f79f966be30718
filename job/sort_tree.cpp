// The sort tag tree: the tag file of a recorded job read into the job's
// structure (document, bundles, sheets, pages, halves of the N-up grid,
// logical pages and their sections), each node with its byte range in the
// data file.  Writing the tree copies the recorded bytes in tree order,
// with a fresh side header for every page and a fresh origin for every
// logical page where it finally stands.
//
// Every recorded byte has a place: bytes written between two sections (a
// plug-in's page header) travel with the next section, the bytes after the
// last tag (the job's footer) close the job, and a watermark font is
// downloaded before every page that was recorded under it.
#include <algorithm>
#include <cstring>

#include "platform/files.h"

#include "inserts_internal.h"
#include "sort_internal.h"

namespace {

// Records of the tag file read at a time.
constexpr DWORD kTagChunk = 512;

// Leaves of a logical page are told apart because CSubPage::Write copies the bytes between them
// straight from the file. Were those bytes kept as a lead as well, they would be printed twice.
bool InsideSubPage(const CTag* owner) {
  return owner && owner->GetType() == kLevelSubPage;
}

// (pages per sheet + 1) / 2, at least 1.
DWORD PerSide(LONG pages_per_sheet) {
  // 1-up and 2-up give 1 logical page per half, 4-up gives (4 + 1) / 2 = 2. Zero or a negative
  // count falls to the floor of 1.
  const LONG n = (pages_per_sheet + 1) / 2;
  return n < 1 ? 1 : static_cast<DWORD>(n);
}

}  // namespace

// ---- CTag ----

CTag* CTag::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  // Whatever this section holds after its own record (a closing record's
  // bytes, a record absorbed) is kept; inside a logical page the page
  // copies it between its sections itself.
  if (!InsideSubPage(pOwner_)) doc->KeepGap(offset, size);
  // The returned node is the one that receives the next record: the end of the section reopens the
  // owner, while any other record leaves this section open.
  return type == kTagEndOfSection ? pOwner_ : this;
}

void CTag::Init(CTag* owner, DWORD offset, DWORD size, DWORD level, LONG custom) {
  pOwner_ = owner;
  dwOffset_ = offset;
  dwSize_ = size;
  eLevel_ = level;
  lCustom_ = custom;
}

// Takes over only what each node has: its byte range, level, custom value and lead. A class with
// further fields must copy them in its own Replicate, or the copy loses them.
void CTag::CopyInto(CTag* copy, CTag* owner) const {
  copy->Init(owner, dwOffset_, dwSize_, eLevel_, lCustom_);
  copy->lead_ = lead_;
}

CTag* CTag::Replicate(CTag* owner) const {
  CTag* copy = CreateObj();
  if (copy) CopyInto(copy, owner);
  return copy;
}

// Climbs from - to owners, so equal levels give the node itself. The result is null when the chain
// of owners ends first, and callers have to test for that.
CTag* CTag::GetUpperLevel(DWORD from, DWORD to) const {
  const CTag* node = this;
  for (DWORD step = to; step < from && node; ++step) node = node->GetOwner();
  return const_cast<CTag*>(node);
}

// The lead holds the stray bytes recorded just ahead of this section, so an override of Write must
// call this before it sends anything of its own.
BOOL CTag::WriteLead(SortPlayBack* pb) const {
  for (const SortRange& r : lead_) {
    if (!WriteBlock(pb->rec, pb->data, r.dwOffset, r.dwSize)) return FALSE;
  }
  return TRUE;
}

BOOL CTag::Write(SortPlayBack* pb) {
  return WriteLead(pb) && WriteBlock(pb->rec, pb->data, dwOffset_, dwSize_);
}

// ---- CContainerTag ----

CContainerTag::CContainerTag(CTag* owner, DWORD offset, DWORD size, DWORD level, DWORD capacity)
    : CTag(owner, offset, size), capacity_(capacity) {
  eLevel_ = level;
  // Capacity is a limit, not an expected size: no more than 64 slots are reserved at the start,
  // and the vector grows from there as nodes come in.
  children_.reserve(capacity < 64 ? capacity : 64);
}

// A container owns its children, so a node may stand in one slot only. Empty slots are null and
// need no test here.
CContainerTag::~CContainerTag() {
  for (CTag* child : children_) delete child;
}

CTag* CContainerTag::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  if (type == kTagEndOfSection) {
    doc->KeepGap(offset, size);
    return pOwner_;
  }
  // A record this level has no use for climbs to the owner until some level takes it. At the root
  // there is nobody left to ask, and the null makes CSortDoc::Read fail.
  return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
}

// Takes ownership even when it refuses: a full container that may not grow deletes the node, so
// the caller must not touch it after a null result. A null node is accepted as an empty slot and
// counts against the capacity. Inserting null also returns null, so that result says nothing about
// success.
CTag* CContainerTag::Insert(CTag* node, bool grow) {
  if (children_.size() >= capacity_) {
    if (!grow) {
      delete node;
      return nullptr;
    }
    capacity_ = static_cast<DWORD>(children_.size()) + 1;
  }
  children_.push_back(node);
  if (node) node->SetOwner(this);
  return node;
}

// The former occupant is neither deleted nor returned, which lets nodes be exchanged between
// slots. A caller that replaces a node for good must delete the old one first, as CSide::AddItem
// does.
void CContainerTag::SetSlot(DWORD index, CTag* node) {
  if (index >= children_.size()) return;
  children_[index] = node;
  if (node) node->SetOwner(this);
}

// One record can open several levels. A sheet record at the document creates the bundle list,
// which adopts a sheet list, which adopts a sheet, each passing the same record to the next. The
// innermost node comes back as the one now open. A failed allocation arrives here as null and ends
// the reading.
CTag* CContainerTag::Adopt(CSortDoc* doc, CTag* node, DWORD type, DWORD offset, DWORD size) {
  if (!node) return nullptr;
  const bool leaf = !node->IsContainer();
  // The lead goes to leaves only; a container leaves the pending bytes for the first leaf opened
  // below it, so they keep their place directly before that leaf.
  if (leaf) doc->GiveLead(node);
  if (!Insert(node)) return nullptr;
  // A leaf takes its own record; a container hands it further down.
  return leaf ? node : node->AddItem(doc, type, offset, size);
}

uint64_t CContainerTag::GetSize(int depth) const {
  uint64_t total = 0;
  for (const CTag* child : children_) {
    if (child) total += child->GetSize(depth - 1);
  }
  return total;
}

void CContainerTag::ReplicateChildren(CContainerTag* copy) const {
  copy->capacity_ = capacity_;
  for (const CTag* child : children_) {
    if (!child) continue;
    // The child's copy is made with its new owner already set, and the growing insert cannot turn
    // it away.
    CTag* c = child->Replicate(copy);
    if (c) copy->Insert(c, true);
  }
}

// A deep copy: CreateObj supplies the empty object, CopyInto the node's own values, and the
// children follow recursively. CPage and CSubPage build on this and add the nodes they hold
// outside the child list.
CTag* CContainerTag::Replicate(CTag* owner) const {
  auto* copy = static_cast<CContainerTag*>(CreateObj());
  if (!copy) return nullptr;
  CopyInto(copy, owner);
  ReplicateChildren(copy);
  return copy;
}

BOOL CContainerTag::Write(SortPlayBack* pb) {
  if (!WriteLead(pb)) return FALSE;
  for (CTag* child : children_) {
    if (child && !child->Write(pb)) return FALSE;
  }
  return TRUE;
}

// Lists slots rather than nodes, so a caller can put another node in the same place. Depth 0 means
// this container's own children. From the document, depth 1 gives sheet lists, 2 sheets and 3
// pages. Leaves and empty slots are passed over and do not count.
void CContainerTag::Collect(int depth, std::vector<SortSlot>* out) {
  for (DWORD i = 0; i < children_.size(); ++i) {
    CTag* child = children_[i];
    if (!child || !child->IsContainer()) continue;
    if (depth <= 0) {
      out->push_back({this, i});
    } else {
      static_cast<CContainerTag*>(child)->Collect(depth - 1, out);
    }
  }
}

DWORD CContainerTag::CountItems(int depth) {
  std::vector<SortSlot> slots;
  Collect(depth, &slots);
  return static_cast<DWORD>(slots.size());
}

// n counts from 0 over the slots Collect finds, in tree order. Each call walks the tree again, so
// an index found earlier may name another node once nodes have been moved.
CTag* CContainerTag::GetItem(int depth, DWORD n) {
  std::vector<SortSlot> slots;
  Collect(depth, &slots);
  return n < slots.size() ? slots[n].parent->GetItem(slots[n].index) : nullptr;
}

// ---- CSortDoc ----

CSortDoc::CSortDoc(DWORD sheets, LONG pages_per_sheet, DWORD bundle)
    : CContainerTag(nullptr, 0, 0, kLevelDocument, sheets / (bundle ? bundle : 1) + 10),
      sheets_(sheets),
      pages_per_sheet_(pages_per_sheet),
      bundle_(bundle ? bundle : 1),
      bundles_(sheets / (bundle ? bundle : 1) + 1) {}

CTag* CSortDoc::AppendLeaf(CTag* leaf) {
  if (!leaf) return nullptr;
  GiveLead(leaf);
  return Insert(leaf, true);
}

// The last stop for records that climb. A type not listed here, an end of section among them,
// returns null and so rejects the whole tag file.
CTag* CSortDoc::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  switch (type) {
    case kTagJobHeader: {
      CTag* leaf = AppendLeaf(new (std::nothrow) CTag(this, offset, size));
      // The slot a watermark download once took; downloads are kept apart.
      if (leaf) Insert(nullptr, true);
      return leaf;
    }
    case kTagJobFooter: {
      CTag* leaf = AppendLeaf(new (std::nothrow) CTag(this, offset, size));
      // Only the first footer's slot is remembered; Write removes a loaded watermark font just
      // before reaching it. 0xFFFFFFFF stands for no footer so far.
      if (leaf && jf_index_ == 0xFFFFFFFF) jf_index_ = Count() - 1;
      return leaf;
    }
    case kTagWatermarkHeader:
      AddDownload(offset, size);
      return AppendLeaf(new (std::nothrow) CWaterMark(this, offset, size));
    case kTagWatermarkFooter:
      AddDelete(offset, size);
      return AppendLeaf(new (std::nothrow) CWaterMark(this, offset, size));
    case kTagSheet:
    case kTagPageHeader:
      // Reached for the first sheet, and again after a record of the document's own, such as a
      // watermark, has closed the previous bundle list. A document can therefore hold several
      // bundle lists.
      return Adopt(doc, new (std::nothrow) CBundleList(this, bundles_, bundle_), type, offset, size);
    default:
      return nullptr;
  }
}

CTag* CSortDoc::Replicate(CTag* owner) const {
  auto* copy = new (std::nothrow) CSortDoc(sheets_, pages_per_sheet_, bundle_);
  if (!copy) return nullptr;
  CopyInto(copy, owner);
  ReplicateChildren(copy);
  // Logical pages name their font by its index in downloads_, so the copied pages need this list
  // in the same order.
  copy->downloads_ = downloads_;
  copy->delete_ = delete_;
  copy->jf_index_ = jf_index_;
  return copy;
}

// Adjoining ranges are merged: {100, 20} followed by 20 + 100 = 120 with size 30 becomes {100,
// 50}. A range that starts anywhere else gets its own entry, and order is kept.
void CSortDoc::KeepGap(DWORD offset, DWORD size) {
  if (size == 0) return;
  if (!pending_.empty() && pending_.back().dwOffset + pending_.back().dwSize == offset) {
    pending_.back().dwSize += size;
  } else {
    pending_.push_back({offset, size});
  }
}

// Clearing the list is what makes each stray byte print once, with the first leaf that follows it.
void CSortDoc::GiveLead(CTag* leaf) {
  for (const SortRange& r : pending_) leaf->AddLead(r);
  pending_.clear();
}

void CSortDoc::AddDownload(DWORD offset, DWORD size) {
  downloads_.push_back({offset, size});
  // The index of the newest download becomes the current font, 0 for the first and 1 for the
  // second. A logical page picks it up when it closes.
  lFont_ = static_cast<LONG>(downloads_.size() - 1);
}

void CSortDoc::AddDelete(DWORD offset, DWORD size) {
  // One deletion serves every font, so the first one with any bytes is kept. Logical pages that
  // close after this point need no font, which -1 expresses.
  if (delete_.dwSize == 0) delete_ = {offset, size};
  lFont_ = -1;
}

// Sorting may place pages with different fonts side by side, so the font is checked per logical
// page. A page without a font leaves the loaded one alone, and a repeated font is not sent again.
// A change deletes the old font before the new download, so no more than one is loaded at a time.
BOOL CSortDoc::EnsureFont(SortPlayBack* pb, LONG font) {
  if (font < 0 || font == pb->lLoadedFont || static_cast<size_t>(font) >= downloads_.size()) return TRUE;
  if (!UnloadFont(pb)) return FALSE;
  const SortRange& d = downloads_[static_cast<size_t>(font)];
  if (!WriteBlock(pb->rec, pb->data, d.dwOffset, d.dwSize)) return FALSE;
  pb->lLoadedFont = font;
  return TRUE;
}

BOOL CSortDoc::UnloadFont(SortPlayBack* pb) {
  if (pb->lLoadedFont < 0) return TRUE;
  pb->lLoadedFont = -1;
  return WriteBlock(pb->rec, pb->data, delete_.dwOffset, delete_.dwSize);
}

BOOL CSortDoc::Write(SortPlayBack* pb) {
  // Logical pages reach EnsureFont through this pointer, so it must be set before the first child
  // is written.
  pb->doc = this;
  for (DWORD i = 0; i < Count(); ++i) {
    if (i == jf_index_ && !UnloadFont(pb)) return FALSE;
    CTag* child = GetItem(i);
    if (child && !child->Write(pb)) return FALSE;
  }
  // Covers a job without a footer, or a font loaded after it. When the font is already gone this
  // does nothing.
  return UnloadFont(pb);
}

bool CSortDoc::Read(const tagSORTTAG* records, size_t count, DWORD data_size) {
  // A data file without tags, or tags that do not begin at its start or
  // run backwards or past its end, do not describe the job.
  if (count == 0) return data_size == 0;
  if (records[0].dwOffset != 0) return false;
  CTag* cur = this;
  for (size_t i = 0; i < count && cur; ++i) {
    const DWORD offset = records[i].dwOffset;
    // A record carries no length: it runs to the next record's offset, the last one to the end of
    // the data. Offsets 0, 300, 300 with 350 bytes of data give sizes 300, 0 and 50.
    const DWORD next = i + 1 < count ? records[i + 1].dwOffset : data_size;
    if (next < offset || next > data_size) return false;
    cur = cur->AddItem(this, records[i].dwType, offset, next - offset);
  }
  if (!cur) return false;
  // The job's footer after the last section closes the job.
  if (!pending_.empty()) return AppendLeaf(new (std::nothrow) CTag(this, 0, 0)) != nullptr;
  return true;
}

// Builds the same tree under the same rules as the overload for records in memory, but holds only
// one chunk of the tag file at a time. A file that is not a whole number of records is refused
// before anything is added.
bool CSortDoc::Read(HANDLE tag_file, DWORD data_size) {
  if (!tag_file || !SORTRewindFile(tag_file)) return false;
  const DWORD size = SORTFileSize(tag_file);
  if (size % sizeof(tagSORTTAG) != 0) return false;
  const DWORD count = size / sizeof(tagSORTTAG);
  if (count == 0) return data_size == 0;
  // Read in pieces, one record ahead: the next record gives the size.
  std::vector<tagSORTTAG> chunk(kTagChunk);
  DWORD done = 0;
  tagSORTTAG current{}, next{};
  bool have_next = false;
  DWORD in_chunk = 0, at = 0;
  auto take = [&](tagSORTTAG* out) {
    if (at == in_chunk) {
      // A refill happens only when every record read has been handed out, so count - done is
      // exactly what remains in the file. 1000 records come as 512 and then 488.
      const DWORD left = count - done;
      DWORD n = (left < kTagChunk ? left : kTagChunk) * static_cast<DWORD>(sizeof(tagSORTTAG));
      if (n == 0 || !SORTReadFile(tag_file, chunk.data(), &n)) return false;
      in_chunk = n / sizeof(tagSORTTAG);
      at = 0;
    }
    *out = chunk[at++];
    ++done;
    return true;
  };
  if (!take(&current) || current.dwOffset != 0) return false;
  CTag* cur = this;
  for (DWORD i = 0; i < count && cur; ++i) {
    have_next = i + 1 < count;
    // The following record must be known before the current one is placed, because its offset ends
    // the current range.
    if (have_next && !take(&next)) return false;
    const DWORD end = have_next ? next.dwOffset : data_size;
    if (end < current.dwOffset || end > data_size) return false;
    cur = cur->AddItem(this, current.dwType, current.dwOffset, end - current.dwOffset);
    current = next;
  }
  if (!cur) return false;
  if (!pending_.empty()) return AppendLeaf(new (std::nothrow) CTag(this, 0, 0)) != nullptr;
  return true;
}

// ---- Bundles, sheets, pages ----

CTag* CBundleList::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  // bundles_ in the document limits how many sheet lists fit: 5 sheets in bundles of 2 give 5 / 2
  // + 1 = 3. Adopt does not grow the list, so one more would fail the reading.
  if (type == kTagSheet || type == kTagPageHeader) {
    return Adopt(doc, new (std::nothrow) CSheetList(this, bundle_), type, offset, size);
  }
  return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
}

CTag* CSheetList::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  // Pages and sheets do not handle this record themselves, so the one that closes a back side
  // climbs to here. The sheet list is then the open node, and the next sheet or page header starts
  // a new sheet.
  if (type == kTagEndOfSection) {
    doc->KeepGap(offset, size);
    return this;
  }
  if (type == kTagSheet || type == kTagPageHeader) {
    // A full bundle: the sheet begins the next one.
    if (Count() >= capacity_) return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
    return Adopt(doc, new (std::nothrow) CSheet(this), type, offset, size);
  }
  return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
}

CTag* CSheet::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  // The sheet record gets no leaf. Its bytes wait as pending and travel with the first leaf of the
  // sheet, normally the page header.
  if (type == kTagSheet) {
    doc->KeepGap(offset, size);
    return this;
  }
  // A sheet has at most two sides. A third page header climbs to the sheet list, which opens
  // another sheet for it.
  if (type == kTagPageHeader && Count() < 2) return Adopt(doc, new (std::nothrow) CPage(this), type, offset, size);
  return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
}

CPage::~CPage() {
  // psi_ is not in the child list, so the container's destructor does not reach it.
  delete psi_;
}

CTag* CPage::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  switch (type) {
    case kTagPageHeader:
      // Only an empty page takes the header as its own. On a page with content it means the next
      // side, and the record goes up to the sheet.
      if (Count() == 0) return Adopt(doc, new (std::nothrow) CTag(this, offset, size), type, offset, size);
      break;
    case kTagPageFooter:
      return Adopt(doc, new (std::nothrow) CFooter(this, offset, size), type, offset, size);
    case kTagReserved11:
      return Adopt(doc, new (std::nothrow) CTag(this, offset, size), type, offset, size);
    case kTagSubpage:
      return Adopt(doc, new (std::nothrow) CSideList(this, PerSide(doc->PagesPerSheet())), type, offset, size);
    // The selection is held twice: the child marks where the side header is written, while psi_
    // can be consulted without searching the children. A later selection replaces psi_, but each
    // one adds a child.
    case kTagPaperSel: {
      auto* own = new (std::nothrow) CPSI(this, offset, size);
      if (!own) return nullptr;
      delete psi_;
      psi_ = own;
      return Adopt(doc, new (std::nothrow) CPSI(this, offset, size), type, offset, size);
    }
    default:
      break;
  }
  return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
}

CTag* CPage::Replicate(CTag* owner) const {
  auto* copy = static_cast<CPage*>(CContainerTag::Replicate(owner));
  // ReplicateChildren sees the child list only, so the separately held selection has to be copied
  // here for the new page to write its header.
  if (copy && psi_) copy->psi_ = static_cast<CPSI*>(psi_->Replicate(copy));
  return copy;
}

CTag* CSideList::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  if (type == kTagEndOfSection) {
    doc->KeepGap(offset, size);
    return this;
  }
  if (type == kTagSubpage) {
    // A side of the sheet has two halves. A logical page beyond both does not fit the grid, and
    // the null rejects the tag file instead of misplacing it.
    if (Count() >= 2) return nullptr;
    return Adopt(doc, new (std::nothrow) CSide(this, per_side_), type, offset, size);
  }
  return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
}

// The extra slot makes room for the placeholder: with 2 logical pages per half the capacity is 3,
// and the pages stand in slots 1 and 2.
CSide::CSide(CTag* owner, DWORD per_side) : CContainerTag(owner, 0, 0, kLevelSide, per_side + 1) {
  // Slot 0 is the watermark placeholder's.
  Insert(nullptr);
}

CTag* CSide::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  if (type == kTagSubpage) {
    // The half is full, so the side list opens the second half with this same record.
    if (Count() >= capacity_) return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
    return Adopt(doc, new (std::nothrow) CSubPage(this), type, offset, size);
  }
  if (type == kTagWatermarkFooter) {
    auto* mark = new (std::nothrow) CWaterMark(this, offset, size);
    if (!mark) return nullptr;
    doc->AddDelete(offset, size);
    doc->GiveLead(mark);
    // SetSlot does not free what it replaces, so an earlier placeholder is deleted here. The new
    // mark already exists by then, and a failed allocation leaves the old one in place.
    delete GetItem(0);
    SetSlot(0, mark);
    return mark;
  }
  return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
}

// ---- Logical pages ----

CSubPage::~CSubPage() {
  delete props_;
}

CTag* CSubPage::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  switch (type) {
    case kTagEndOfSection: {
      // The closing section: the bytes after the page's last tag.
      auto* leaf = new (std::nothrow) CTag(this, offset, size);
      if (!leaf) return nullptr;
      doc->GiveLead(leaf);
      // The closing leaf is added even when it has no bytes: it marks the end up to which Write
      // copies what follows the last section.
      if (!Insert(leaf, true)) return nullptr;
      // The font is noted at the close, so a download recorded inside this logical page already
      // counts for it, and a deletion inside it clears the need.
      lFont_ = doc->CurrentFont();
      return pOwner_;
    }
    case kTagSubpage:
      return Adopt(doc, new (std::nothrow) CHdr(this, offset, size), type, offset, size);
    case kTagSubpageOrigin:
      return Adopt(doc, new (std::nothrow) COffset(this, offset, size), type, offset, size);
    case kTagWatermarkHeader:
    case kTagWatermarkFooter: {
      // A placeholder keeps the section out of the page's own bytes; the
      // font goes to the printer wherever the pages that need it land.
      auto* mark = new (std::nothrow) CWaterMark(this, offset, size);
      if (!mark) return nullptr;
      if (type == kTagWatermarkHeader) {
        doc->AddDownload(offset, size);
      } else {
        doc->AddDelete(offset, size);
      }
      doc->GiveLead(mark);
      return Insert(mark, true);
    }
    case kTagPageProps: {
      // Held twice like the paper selection of CPage: props_ is for looking up, the child keeps
      // the recorded place.
      auto* own = new (std::nothrow) CProperties(this, offset, size);
      if (!own) return nullptr;
      delete props_;
      props_ = own;
      return Adopt(doc, new (std::nothrow) CProperties(this, offset, size), type, offset, size);
    }
    default:
      return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
  }
}

CTag* CSubPage::Replicate(CTag* owner) const {
  auto* copy = static_cast<CSubPage*>(CContainerTag::Replicate(owner));
  if (!copy) return nullptr;
  if (props_) copy->props_ = static_cast<CProperties*>(props_->Replicate(copy));
  // Without the index the copy would print under whatever font happened to be loaded.
  copy->lFont_ = lFont_;
  return copy;
}

BOOL CSubPage::Write(SortPlayBack* pb) {
  // The download must go out before the first byte of the logical page, since it cannot be slipped
  // in between its sections.
  if (pb->doc && !pb->doc->EnsureFont(pb, lFont_)) return FALSE;
  // The page's bytes lie together: one read brings a page that fits the
  // buffer, or the start of a longer one with its records (the rest is
  // read as it is copied).
  const CTag* first = nullptr;
  const CTag* last = nullptr;
  for (const CTag* child : children_) {
    if (!child) continue;
    if (!first) first = child;
    last = child;
  }
  // The sum is taken in 64 bits because an offset plus a size can pass the 32-bit range.
  if (first && last->GetOffset() + uint64_t{last->GetSectionSize()} > first->GetOffset()) {
    const uint64_t span = last->GetOffset() + uint64_t{last->GetSectionSize()} - first->GetOffset();
    SORTPrefetch(pb->data, first->GetOffset(), static_cast<DWORD>(span < kSortCopyChunk ? span : kSortCopyChunk));
  }
  const CTag* prev = nullptr;
  for (CTag* child : children_) {
    if (!child) continue;
    if (prev) {
      // The page's own bytes between its sections, verbatim.
      const uint64_t end = prev->GetOffset() + prev->GetSize(-1);
      // A section at offset 100 with 40 bytes, followed by one at 200, leaves bytes 140 to 199 to
      // copy here. This relies on the children standing in recorded order; sections that touch
      // leave nothing to copy.
      if (child->GetOffset() > end &&
          !WriteBlock(pb->rec, pb->data, static_cast<DWORD>(end), static_cast<DWORD>(child->GetOffset() - end))) {
        return FALSE;
      }
    }
    if (!child->Write(pb)) return FALSE;
    prev = child;
  }
  return TRUE;
}

CTag* CHdr::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  // The header stays open without an end record of its own. An end of section that arrives while
  // it is open goes to the logical page and closes that.
  if (type == kTagSubpage) return this;
  return pOwner_ ? pOwner_->AddItem(doc, type, offset, size) : nullptr;
}

CTag* CProperties::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  return CTag::AddItem(doc, type, offset, size);
}

CTag* CProperties::Replicate(CTag* owner) const {
  auto* copy = static_cast<CProperties*>(CTag::Replicate(owner));
  if (copy) {
    // The copy starts with what was already read, including a failed attempt, so it does not go
    // back to the file.
    copy->loaded_ = loaded_;
    copy->failed_ = failed_;
    copy->props_ = props_;
  }
  return copy;
}

// Reads on the first call and remembers the outcome, so a failure is not tried again. A record
// shorter than the structure counts as a failure and gives null. The pointer leads into this node
// and is valid only as long as the node lives.
tagPAGEPROPS* CProperties::GetProperties(HANDLE data) {
  if (!loaded_ && !failed_) {
    failed_ = !data || dwSize_ < sizeof props_ || !SORTReadAt(data, dwOffset_, &props_, sizeof props_);
    loaded_ = !failed_;
  }
  return loaded_ ? &props_ : nullptr;
}

CTag* COffset::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  return CTag::AddItem(doc, type, offset, size);
}

// The recorded origin is not copied as it stands, since sorting may have moved the logical page.
// Its place is counted in the tree at the moment of writing, so the tree must be in its final
// order by then.
BOOL COffset::Write(SortPlayBack* pb) {
  if (!WriteLead(pb)) return FALSE;
  CTag* sub = GetOwner();
  CTag* side = GetUpperLevel(kLevelLeaf, kLevelSide + 1);
  CTag* sheet = GetUpperLevel(kLevelLeaf, kLevelSheet + 1);
  if (!sub || !side || !sheet || !sheet->IsContainer()) return FALSE;
  // The page's place among the logical pages of its sheet, both sides.
  DWORD position = 0, counted = 0;
  // The lambda receives itself as a parameter because it cannot call itself by name. A position
  // other than 0 doubles as the signal to stop at every level.
  auto count = [&](auto&& self, const CTag* node, int depth) -> void {
    if (!node || !node->IsContainer() || position) return;
    const auto* c = static_cast<const CContainerTag*>(node);
    for (DWORD i = 0; i < c->Count() && !position; ++i) {
      const CTag* child = c->GetItem(i);
      if (!child || !child->IsContainer()) continue;
      if (depth == 0) {
        ++counted;
        if (child == sub) position = counted;
      } else {
        self(self, child, depth - 1);
      }
    }
  };
  // Depth 3 passes from the sheet through sides, side lists and halves to the logical pages.
  // Counting starts at 1, and unprinted logical pages count too: in a 2-up duplex sheet the last
  // one on the back is 4.
  count(count, sheet, 3);
  return SORTWriteOrigin(pb->rec, pb->data, position, dwOffset_, dwSize_, sheet->GetCustValue(),
                         side->GetCustValue());
}

CTag* CWaterMark::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  return CTag::AddItem(doc, type, offset, size);
}

CTag* CPSI::AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) {
  return CTag::AddItem(doc, type, offset, size);
}

CTag* CPSI::Replicate(CTag* owner) const {
  auto* copy = static_cast<CPSI*>(CTag::Replicate(owner));
  if (copy) {
    copy->loaded_ = loaded_;
    copy->failed_ = failed_;
    copy->psi_ = psi_;
  }
  return copy;
}

// Works like CProperties::GetProperties: one read, a remembered result, and null when the record
// is missing, short or unreadable.
tagPAPERSELINFO* CPSI::GetPSI(HANDLE data) {
  if (!loaded_ && !failed_) {
    failed_ = !data || dwSize_ < sizeof psi_ || !SORTReadAt(data, dwOffset_, &psi_, sizeof psi_);
    loaded_ = !failed_;
  }
  return loaded_ ? &psi_ : nullptr;
}

BOOL CPSI::Write(SortPlayBack* pb) {
  if (!WriteLead(pb)) return FALSE;
  auto* page = static_cast<CPage*>(GetOwner());
  CTag* sheet = page ? page->GetOwner() : nullptr;
  if (!page || !sheet || page->GetType() != kLevelPage) return FALSE;
  // The values come from the page's separate selection, not from this child, whose own range is
  // never sent.
  CPSI* own = page->OwnPSI();
  tagPAPERSELINFO* sel = own ? own->GetPSI(pb->data) : nullptr;
  // A side without its selection has no header to send: the stream would
  // be broken, so the play-back stops here.
  if (!sel) return FALSE;
  // The header type depends on the finished tree: the insert category, whether the sheet has a
  // second side, and whether this side is blank. That is why it is built now and not copied from
  // the recording.
  const bool second = static_cast<CContainerTag*>(sheet)->GetItem(1) != nullptr;
  const DWORD type = CreateInsertTypeFromCat(static_cast<DWORD>(sel->lInsertCategory), second ? TRUE : FALSE,
                                             IsBlank(pb->data, page) ? FALSE : TRUE);
  return SORTWritePSI(pb->rec, sel, type);
}

CTag* CFooter::Replicate(CTag* owner) const {
  auto* copy = static_cast<CFooter*>(CTag::Replicate(owner));
  if (copy) {
    copy->loaded_ = loaded_;
    std::memcpy(copy->bytes_, bytes_, sizeof bytes_);
  }
  return copy;
}

bool CFooter::Load(HANDLE data) {
  // Only a footer of 1 to kKept bytes is held in memory, and a repeated call does not read again.
  // For an empty or longer one the result stays false, and Write copies it from the data file.
  if (!loaded_ && dwSize_ > 0 && dwSize_ <= kKept) loaded_ = SORTReadAt(data, dwOffset_, bytes_, dwSize_) != FALSE;
  return loaded_;
}

BOOL CFooter::Write(SortPlayBack* pb) {
  if (!WriteLead(pb)) return FALSE;
  if (!loaded_) return WriteBlock(pb->rec, pb->data, dwOffset_, dwSize_);
  // A footer held in memory is left out when the host-rendered flag is set, and that counts as
  // success. Without a pdm there is no flag to consult, and the bytes are sent.
  const bool deliver = !(pb->rec->pdm && (pb->rec->pdm->wEmulation & kEmulationHostRendered));
  return !deliver || DevWrite(pb->rec, bytes_, static_cast<LONG>(dwSize_));
}
