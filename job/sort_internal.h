// Reordered jobs: the sort files a job is recorded into (the data file with
// every byte of the job, the tag file with where each section begins), the
// sort tag tree that the tag file is read into at the document's end, and
// the page sorter that turns the tree into the printed order and writes it.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "job_internal.h"

// One record of the tag file: 8 bytes, little-endian.
#pragma pack(push, 1)
struct tagSORTTAG {
  DWORD dwType;
  DWORD dwOffset;  // position in the data file
};
#pragma pack(pop)
static_assert(sizeof(tagSORTTAG) == 8);

// What follows a page-properties tag in the data file.
struct tagPAGEPROPS {
  DWORD dwCategory;  // insert category
  DWORD dwContent;   // 1 a printed sub-page, 0 a blank filler
  DWORD dwDelete;    // written 0; set in memory by the play-back
};
static_assert(sizeof(tagPAGEPROPS) == 12);

// What follows a sub-page origin tag in the data file.
struct tagORIGINDATA {
  LONG lCellX, lCellY;        // cell position, device pixels
  LONG lOrientation;          // dmOrientation
  LONG lCenterX, lCenterY;    // the layout's centring offsets
  LONG lPrintOrgX, lPrintOrgY;  // the sub-page's printable-area origin
  LONG lFitOffX, lFitOffY;    // the fitted area's offset inside the cell
};
static_assert(sizeof(tagORIGINDATA) == 36);

// Tag types of the watermark sections (the others are in job_internal.h).
inline constexpr DWORD kTagWatermarkHeader = 8;
inline constexpr DWORD kTagWatermarkFooter = 9;
inline constexpr DWORD kTagReserved11 = 11;

// ---- Sort files ----

// Exact reads and whole writes of a sort file; 0 for a null handle, a
// failed or short transfer (and, for reads, a count of 0).
BOOL SORTReadFile(HANDLE file, void* buffer, DWORD* count);
BOOL SORTWriteFile(HANDLE file, const void* buffer, DWORD* count);
BOOL SORTRewindFile(HANDLE file);
// The data file's size, or 0 when it cannot be read.
DWORD SORTFileSize(HANDLE file);
// Copies `size` bytes at `offset` of the data file to the spooler in
// pieces of at most kSortCopyChunk bytes; 1, or 0 at the first failure.
inline constexpr DWORD kSortCopyChunk = 4096;
// The play-back's two buffers: the piece of the data file last read, and
// the bytes gathered for the spooler.
struct SortBuffers {
  HANDLE hData = 0;
  DWORD dwInOffset = 0;  // data file offset of in[0]
  DWORD cbIn = 0;        // valid bytes in `in`
  DWORD cbOut = 0;       // bytes waiting in `out`
  BYTE in[kSortCopyChunk];
  BYTE out[kSortCopyChunk];
};
// Reads `count` bytes at `offset` of the data file, through the running
// play-back's buffer when there is one; 0 for a short read.
BOOL SORTReadAt(HANDLE data, DWORD offset, void* buffer, DWORD count);
// Reads the `size` bytes at `offset` into the play-back's buffer when they
// fit and are not there yet (a logical page about to be copied).
void SORTPrefetch(HANDLE data, DWORD offset, DWORD size);
// Hands what waits in the play-back's buffer to the spooler.
BOOL SORTFlushPlayBack(_UMPDDATA* rec);
// Makes `buffers` the job's play-back buffers (null: none).
void SORTAttachBuffers(_UMPDDATA* rec, SortBuffers* buffers);
BOOL WriteBlock(_UMPDDATA* rec, HANDLE data, DWORD offset, DWORD size);
// A side header again for a stored selection, and its page-type comment.
BOOL SORTWritePSI(_UMPDDATA* rec, tagPAPERSELINFO* sel, DWORD page_type);
// The page origin of the sub-page at the 1-based `position` of its final
// sheet, from the origin record at `offset` (a section of `size` bytes).
BOOL SORTWriteOrigin(_UMPDDATA* rec, HANDLE data, DWORD position, DWORD offset, DWORD size, LONG sheet,
                     LONG side_sign);
// The temporary folder of the sort files, without a trailing separator;
// its length, 0 on failure.
DWORD DRVLIB_GetTempPathW(DWORD size, LPWSTR buffer);
// Closes both files and, unless KEEPSORT is set, deletes them; recording
// is over.
void SORTRemoveFiles(_UMPDDATA* rec);

// ---- Sort tag tree ----

enum eLevels : DWORD {
  kLevelDocument = 0,
  kLevelBundleList = 1,
  kLevelSheetList = 2,
  kLevelSheet = 3,
  kLevelPage = 4,
  kLevelSideList = 5,
  kLevelSide = 6,
  kLevelSubPage = 7,
  kLevelItem = 8,
  kLevelLeaf = 9,
};

class CSortDoc;
class CContainerTag;

// A byte range of the data file.
struct SortRange {
  DWORD dwOffset = 0;
  DWORD dwSize = 0;
};

// What writing the tree needs: the job, its data file and the watermark
// font the printer holds at this point of the output.
struct SortPlayBack {
  _UMPDDATA* rec = nullptr;
  HANDLE data = 0;
  CSortDoc* doc = nullptr;
  LONG lLoadedFont = -1;  // the download now in the printer, -1 none
};

// A leaf section: its byte range in the data file, its owner and level,
// and a value the sorter sets (a sheet's creep multiplier, a side's sign).
// Bytes that were recorded between sections ahead of it travel with it.
class CTag {
 public:
  CTag(CTag* owner, DWORD offset, DWORD size) : dwOffset_(offset), dwSize_(size), pOwner_(owner) {}
  CTag(const CTag&) = delete;
  CTag& operator=(const CTag&) = delete;
  virtual ~CTag() = default;

  // Places one tag record; answers the node that takes the next one, or
  // null when no node accepts it.
  virtual CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size);
  virtual bool IsContainer() const { return false; }
  // The size of all leaf sections below (depth negative: its own).
  virtual uint64_t GetSize(int depth) const { return depth < 0 ? dwSize_ : 0; }
  // A deep copy under `owner`, or null when memory runs out.
  virtual CTag* Replicate(CTag* owner) const;
  virtual CTag* CreateObj() const { return new (std::nothrow) CTag(nullptr, 0, 0); }
  virtual const char* GetText() const { return "Leaf"; }
  virtual BOOL Write(SortPlayBack* pb);

  LONG GetCustValue() const { return lCustom_; }
  void SetCustValue(LONG v) { lCustom_ = v; }
  CTag* GetOwner() const { return pOwner_; }
  void SetOwner(CTag* owner) { pOwner_ = owner; }
  DWORD GetOffset() const { return dwOffset_; }
  DWORD GetSectionSize() const { return dwSize_; }
  DWORD GetType() const { return eLevel_; }
  // The owner `from - to` steps up.
  CTag* GetUpperLevel(DWORD from, DWORD to) const;
  void Init(CTag* owner, DWORD offset, DWORD size, DWORD level, LONG custom);
  void AddLead(const SortRange& r) { lead_.push_back(r); }
  const std::vector<SortRange>& Lead() const { return lead_; }

 protected:
  // Copies this node's own fields into `copy`.
  void CopyInto(CTag* copy, CTag* owner) const;
  BOOL WriteLead(SortPlayBack* pb) const;

  DWORD dwOffset_ = 0;
  DWORD dwSize_ = 0;
  CTag* pOwner_ = nullptr;
  DWORD eLevel_ = kLevelLeaf;
  LONG lCustom_ = 0;
  std::vector<SortRange> lead_;
};

// One slot of a container.
struct SortSlot {
  CContainerTag* parent;
  DWORD index;
};

class CContainerTag : public CTag {
 public:
  CContainerTag(CTag* owner, DWORD offset, DWORD size, DWORD level, DWORD capacity);
  ~CContainerTag() override;

  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  bool IsContainer() const override { return true; }
  uint64_t GetSize(int depth) const override;
  CTag* Replicate(CTag* owner) const override;
  CTag* CreateObj() const override { return new (std::nothrow) CContainerTag(nullptr, 0, 0, eLevel_, 0); }
  const char* GetText() const override { return "Container"; }
  BOOL Write(SortPlayBack* pb) override;

  // Into the next free slot (null reserves one); when the container is
  // full the node is destroyed and null answered, unless `grow` makes room.
  CTag* Insert(CTag* node, bool grow = false);
  // The slot's node, or null outside the used slots.
  CTag* GetItem(DWORD index) const { return index < children_.size() ? children_[index] : nullptr; }
  // Overwrites a slot without destroying its old node; the node's owner
  // becomes this container.
  void SetSlot(DWORD index, CTag* node);
  DWORD Capacity() const { return capacity_; }
  DWORD Count() const { return static_cast<DWORD>(children_.size()); }
  void SetCapacity(DWORD capacity) { capacity_ = capacity; }

  // The slots of the containers `depth` levels below (0: the children),
  // in tree order.
  void Collect(int depth, std::vector<SortSlot>* out);
  DWORD CountItems(int depth);
  // The n-th container at that depth (from 0), or null.
  CTag* GetItem(int depth, DWORD n);

 protected:
  // Creates `node`, inserts it and hands it the record; null when it does
  // not fit.
  CTag* Adopt(CSortDoc* doc, CTag* node, DWORD type, DWORD offset, DWORD size);
  void ReplicateChildren(CContainerTag* copy) const;

  std::vector<CTag*> children_;
  DWORD capacity_;
};

class CSortDoc : public CContainerTag {
 public:
  // `bundle` is at least 1.
  CSortDoc(DWORD sheets, LONG pages_per_sheet, DWORD bundle);
  ~CSortDoc() override = default;

  // Builds the tree from the tag records; `data_size` is the data file's
  // size (the bytes after the last record belong to it).  True when every
  // record was placed and the records describe the data file.
  bool Read(HANDLE tag_file, DWORD data_size);
  // The same from records in memory.
  bool Read(const tagSORTTAG* records, size_t count, DWORD data_size);

  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CSortDoc(sheets_, pages_per_sheet_, bundle_); }
  CTag* Replicate(CTag* owner) const override;
  const char* GetText() const override { return "Document"; }
  BOOL Write(SortPlayBack* pb) override;

  DWORD BundleSize() const { return bundle_; }
  DWORD Bundles() const { return bundles_; }
  LONG PagesPerSheet() const { return pages_per_sheet_; }

  // Bytes recorded between sections wait here for the next leaf.
  void KeepGap(DWORD offset, DWORD size);
  void GiveLead(CTag* leaf);
  // Watermark font downloads and deletions, wherever they were recorded.
  void AddDownload(DWORD offset, DWORD size);
  void AddDelete(DWORD offset, DWORD size);
  LONG CurrentFont() const { return lFont_; }
  // Takes the font out of the printer (before the job's footer).
  BOOL UnloadFont(SortPlayBack* pb);
  // Appends a leaf to the document, which always has room for it.
  CTag* AppendLeaf(CTag* leaf);
  // Makes the printer hold download `font` before the next bytes.
  BOOL EnsureFont(SortPlayBack* pb, LONG font);

 private:

  DWORD sheets_;
  LONG pages_per_sheet_;
  DWORD bundle_;
  DWORD bundles_;
  std::vector<SortRange> pending_;
  std::vector<SortRange> downloads_;
  SortRange delete_;
  LONG lFont_ = -1;
  DWORD jf_index_ = 0xFFFFFFFF;  // slot of the Job Footer section
};

class CBundleList : public CContainerTag {
 public:
  CBundleList(CTag* owner, DWORD bundles, DWORD bundle)
      : CContainerTag(owner, 0, 0, kLevelBundleList, bundles), bundle_(bundle) {}
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CBundleList(nullptr, capacity_, bundle_); }
  const char* GetText() const override { return "BundleList"; }

 private:
  DWORD bundle_;
};

class CSheetList : public CContainerTag {
 public:
  CSheetList(CTag* owner, DWORD bundle) : CContainerTag(owner, 0, 0, kLevelSheetList, bundle) {}
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CSheetList(nullptr, capacity_); }
  const char* GetText() const override { return "SheetList"; }
};

class CSheet : public CContainerTag {
 public:
  explicit CSheet(CTag* owner) : CContainerTag(owner, 0, 0, kLevelSheet, 2) {}
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CSheet(nullptr); }
  const char* GetText() const override { return "Sheet"; }
};

class CPSI;

class CPage : public CContainerTag {
 public:
  explicit CPage(CTag* owner) : CContainerTag(owner, 0, 0, kLevelPage, 5) {}
  ~CPage() override;
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CPage(nullptr); }
  CTag* Replicate(CTag* owner) const override;
  const char* GetText() const override { return "Page"; }
  CPSI* OwnPSI() const { return psi_; }

 private:
  CPSI* psi_ = nullptr;
};

class CSideList : public CContainerTag {
 public:
  CSideList(CTag* owner, DWORD per_side) : CContainerTag(owner, 0, 0, kLevelSideList, 2), per_side_(per_side) {}
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CSideList(nullptr, per_side_); }
  const char* GetText() const override { return "SideList"; }

 private:
  DWORD per_side_;
};

class CSide : public CContainerTag {
 public:
  // Room for `per_side` sub-pages after the reserved watermark slot.
  CSide(CTag* owner, DWORD per_side);
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CSide(nullptr, capacity_ - 1); }
  const char* GetText() const override { return "Side"; }
};

class CProperties;

class CSubPage : public CContainerTag {
 public:
  explicit CSubPage(CTag* owner) : CContainerTag(owner, 0, 0, kLevelSubPage, 6) {}
  ~CSubPage() override;
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CSubPage(nullptr); }
  CTag* Replicate(CTag* owner) const override;
  const char* GetText() const override { return "SubPage"; }
  BOOL Write(SortPlayBack* pb) override;
  CProperties* OwnProperties() const { return props_; }

 private:
  CProperties* props_ = nullptr;
  LONG lFont_ = -1;  // the watermark download the page was recorded under
};

class CHdr : public CTag {
 public:
  CHdr(CTag* owner, DWORD offset, DWORD size) : CTag(owner, offset, size) {}
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CHdr(nullptr, 0, 0); }
  const char* GetText() const override { return "Hdr"; }
};

class CProperties : public CTag {
 public:
  CProperties(CTag* owner, DWORD offset, DWORD size) : CTag(owner, offset, size) {}
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CProperties(nullptr, 0, 0); }
  CTag* Replicate(CTag* owner) const override;
  const char* GetText() const override { return "Properties"; }
  BOOL Write(SortPlayBack* pb) override { return WriteLead(pb); }
  // The record, read once; null when it cannot be read in full.
  tagPAGEPROPS* GetProperties(HANDLE data);

 private:
  bool loaded_ = false;
  bool failed_ = false;
  tagPAGEPROPS props_{};
};

class COffset : public CTag {
 public:
  COffset(CTag* owner, DWORD offset, DWORD size) : CTag(owner, offset, size) {}
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) COffset(nullptr, 0, 0); }
  const char* GetText() const override { return "Offset"; }
  BOOL Write(SortPlayBack* pb) override;
};

class CWaterMark : public CTag {
 public:
  CWaterMark(CTag* owner, DWORD offset, DWORD size) : CTag(owner, offset, size) {}
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CWaterMark(nullptr, 0, 0); }
  const char* GetText() const override { return "WaterMark"; }
  BOOL Write(SortPlayBack* pb) override { return WriteLead(pb); }
};

// The Page Footer section: a few bytes (the side's end) that the play-back
// keeps in memory from its front-to-back read, so that writing a side needs
// no read for them.
class CFooter : public CTag {
 public:
  static constexpr DWORD kKept = 32;
  CFooter(CTag* owner, DWORD offset, DWORD size) : CTag(owner, offset, size) {}
  CTag* CreateObj() const override { return new (std::nothrow) CFooter(nullptr, 0, 0); }
  CTag* Replicate(CTag* owner) const override;
  const char* GetText() const override { return "Footer"; }
  BOOL Write(SortPlayBack* pb) override;
  // Keeps the section's bytes when it is short; false when unreadable.
  bool Load(HANDLE data);

 private:
  bool loaded_ = false;
  BYTE bytes_[kKept] = {};
};

class CPSI : public CTag {
 public:
  CPSI(CTag* owner, DWORD offset, DWORD size) : CTag(owner, offset, size) {}
  CTag* AddItem(CSortDoc* doc, DWORD type, DWORD offset, DWORD size) override;
  CTag* CreateObj() const override { return new (std::nothrow) CPSI(nullptr, 0, 0); }
  CTag* Replicate(CTag* owner) const override;
  const char* GetText() const override { return "PSI"; }
  BOOL Write(SortPlayBack* pb) override;
  tagPAPERSELINFO* GetPSI(HANDLE data);

 private:
  bool loaded_ = false;
  bool failed_ = false;
  tagPAPERSELINFO psi_{};
};

// ---- Page sorter ----

using SortXlt = LONG (*)(LONG i, LONG n);
using SortXfer = void (*)(std::vector<SortSlot>& nodes, LONG i, LONG j);

LONG Swap(LONG i, LONG n);
LONG ReverseXlt(LONG i, LONG n);
LONG BookletXlt(LONG i, LONG n);
LONG SwapFrontSubPagesXlt(LONG i, LONG n);
LONG SpeedPrintXlt(LONG i, LONG n);
LONG SwapBackSubPagesXlt(LONG i, LONG n);

void SwapXfer(std::vector<SortSlot>& nodes, LONG i, LONG j);
void DupXfer(std::vector<SortSlot>& nodes, LONG i, LONG j);
void RevDupXfer(std::vector<SortSlot>& nodes, LONG i, LONG j);
void Renumber(std::vector<SortSlot>& nodes, LONG i, LONG j);
void MarkSide(std::vector<SortSlot>& nodes, LONG i, LONG j);

class CSorter {
 public:
  explicit CSorter(CSortDoc* doc) : doc_(doc) {}
  virtual ~CSorter() = default;
  // For every node at level a, permutes the nodes at level b + 1 below it.
  virtual void ReorderByLevel(DWORD a, DWORD b, SortXlt xlt, SortXfer xfer);
  // Permutes the containers `depth` levels below `node` (cycle following);
  // a translation that leaves the positions leaves the node as it is.
  virtual void Reorder(CContainerTag* node, int depth, SortXlt xlt, SortXfer xfer);

 private:
  CSortDoc* doc_;
};

// Whether every sub-page below the node was recorded as a blank filler.
bool IsBlank(HANDLE data, CTag* node);
void TagSubPages(HANDLE data, CTag* node, DWORD mark);
bool IsStillUseful(HANDLE data, CTag* node);
// The sort mode's reorder program and output-order options on the tree
// (the back cover first); nothing is written.
void SortTree(_UMPDDATA* rec, CSortDoc* doc, HANDLE data);
void AddBackCover(_UMPDDATA* rec, CSortDoc* doc, HANDLE data);
void AddBackCoverPagesII(CSortDoc* doc, HANDLE data, DWORD mode, int depth, LONG first);
void DeleteEmpties(HANDLE data, CSortDoc* doc, int depth, bool keep_first, bool keep_last);
void UpdateInterleavePSI(CSortDoc* doc, HANDLE data);
// The whole play-back of a recorded job; FALSE when nothing or not all of
// it reached the spooler.
BOOL SortPrintJob(_UMPDDATA* rec, DWORD sheets, LONG pages_per_sheet);
// Reads the properties of every logical page, front to back.
void LoadProperties(CSortDoc* doc, HANDLE data);
