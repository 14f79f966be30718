// The engine list and the output-function engine that owns the record's
// drawing-function table.
#include "render/engines.h"

#include <cstring>

#include "gfx_internal.h"
#include "render/drvfuncs.h"
#include "settings/devmode.h"

namespace {

// Row 0 is the output-function engine; the other rows are free.
constexpr ENGINEENTRY kDrvEngines[kDrvEngineCount] = {
    {nullptr, &OUTFUNC_InitEng, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

using JobHook = BOOL (*ENGINEENTRY::*)(PDEV*, PENGINEENTRY);

// The walk of StartJob, EndJob and FlushPage: each present hook in index
// order, stopping after the first entry whose answer is FALSE; the second
// list carries the answer on.
BOOL WalkJob(PDEV* pdev, JobHook hook) {
  // Starting from TRUE means that a record without engines, or whose entries leave this hook null,
  // answers success.
  BOOL ok = TRUE;
  ENGINEENTRY* lists[2] = {pdev->pEngines, pdev->pPdlEngines};
  DWORD counts[2] = {pdev->cEngines, pdev->cPdlEngines};
  for (int l = 0; l < 2 && ok; ++l) {
    // A null list is passed over whatever its count says, so the count is never trusted on its
    // own.
    for (DWORD i = 0; lists[l] && i < counts[l] && ok; ++i) {
      ENGINEENTRY& e = lists[l][i];
      // The entry is handed to its own hook so that the hook can reach the state kept in pPrivate.
      if (e.*hook) ok = (e.*hook)(pdev, &e);
    }
  }
  return ok;
}

}  // namespace

// Makes one record's own engine list, which the caller releases with DRV_FreeEngines. When an
// InitEng answers FALSE, the block and its count are already stored with the caller, so the
// release is still due then.
BOOL DRV_GetEngines(ENGINEENTRY** list, DWORD* count) {
  if (!list || !count) return FALSE;
  *count = 0;
  *list = static_cast<ENGINEENTRY*>(gfx::AllocBlock(sizeof kDrvEngines));
  if (!*list) return FALSE;
  // The template is constant and shared, while InitEng writes hooks into its entry and Enable
  // stores pPrivate there; each record therefore needs a writable copy.
  std::memcpy(*list, kDrvEngines, sizeof kDrvEngines);
  *count = kDrvEngineCount;
  for (DWORD i = 0; i < kDrvEngineCount; ++i) {
    // Free rows have a null InitEng and are skipped; their other hooks stay null too, so the later
    // walks pass them by.
    if ((*list)[i].InitEng && !(*list)[i].InitEng(&(*list)[i])) return FALSE;
  }
  return TRUE;
}

// Releases the list block only. Whatever the entries hold in pPrivate must be gone before, through
// their Disable hooks, and the caller resets the count.
BOOL DRV_FreeEngines(ENGINEENTRY** list) {
  if (!list || !*list) return FALSE;
  gfx::FreeBlock(*list);
  *list = nullptr;
  return TRUE;
}

// Nothing registers a language engine: the second list stays empty.
BOOL PDL_GetEngines(ENGINEENTRY** list, DWORD* count) {
  if (!list || !count) return FALSE;
  *count = 0;
  *list = nullptr;
  return TRUE;
}

BOOL PDL_FreeEngines(ENGINEENTRY** list) {
  if (!list || !*list) return FALSE;
  gfx::FreeBlock(*list);
  *list = nullptr;
  return TRUE;
}

// Gets and enables the drawing engines first, then the language engines. A failure is not undone
// here: lists and tables already made stay on the record, where DRVENG_Disable finds them.
BOOL DRVENG_Enable(PDEV* pdev) {
  if (!pdev) return FALSE;
  // A record whose engines cannot be enabled (its drawing table missing, or
  // a language the driver cannot draw) is not made: its drawing calls would
  // answer success for pages that stay empty.
  BOOL ok = DRV_GetEngines(&pdev->pEngines, &pdev->cEngines);
  for (DWORD i = 0; ok && i < pdev->cEngines; ++i) {
    ENGINEENTRY& e = pdev->pEngines[i];
    if (e.Enable) ok = e.Enable(pdev, &e);
  }
  if (!ok) return FALSE;
  if (!PDL_GetEngines(&pdev->pPdlEngines, &pdev->cPdlEngines)) return FALSE;
  for (DWORD i = 0; ok && i < pdev->cPdlEngines; ++i) {
    ENGINEENTRY& e = pdev->pPdlEngines[i];
    if (e.Enable) ok = e.Enable(pdev, &e);
  }
  return ok;
}

// Disables the entries of each list before freeing it, because the hooks need their entry to find
// pPrivate. Both lists are freed even when a hook answers FALSE. With the pointers null and the
// counts 0 afterwards, a second call finds nothing to do and answers TRUE.
BOOL DRVENG_Disable(PDEV* pdev) {
  if (!pdev) return FALSE;
  BOOL ok = TRUE;
  for (DWORD i = 0; ok && pdev->pEngines && i < pdev->cEngines; ++i) {
    ENGINEENTRY& e = pdev->pEngines[i];
    if (e.Disable) ok = e.Disable(pdev, &e);
  }
  DRV_FreeEngines(&pdev->pEngines);
  pdev->cEngines = 0;
  // A separate result lets the second list be disabled even after a FALSE in the first; the two
  // are joined only in the answer.
  BOOL ok2 = TRUE;
  for (DWORD i = 0; ok2 && pdev->pPdlEngines && i < pdev->cPdlEngines; ++i) {
    ENGINEENTRY& e = pdev->pPdlEngines[i];
    if (e.Disable) ok2 = e.Disable(pdev, &e);
  }
  PDL_FreeEngines(&pdev->pPdlEngines);
  pdev->cPdlEngines = 0;
  return ok && ok2;
}

// Walks the old record's entries and lets each one with a Reset hook carry its state to the new
// record. The first FALSE ends the walk over both lists.
BOOL DRVENG_Reset(PDEV* newPdev, PDEV* oldPdev) {
  if (!newPdev || !oldPdev) return FALSE;
  struct List {
    ENGINEENTRY* oldList;
    DWORD oldCount;
    ENGINEENTRY* newList;
    DWORD newCount;
  };
  const List lists[2] = {{oldPdev->pEngines, oldPdev->cEngines, newPdev->pEngines, newPdev->cEngines},
                         {oldPdev->pPdlEngines, oldPdev->cPdlEngines, newPdev->pPdlEngines, newPdev->cPdlEngines}};
  for (const List& l : lists) {
    for (DWORD i = 0; l.oldList && i < l.oldCount; ++i) {
      ENGINEENTRY& e = l.oldList[i];
      if (!e.Reset) continue;
      // Entries are paired by index. With three old entries and two new ones, the hook of index 2
      // gets null as its counterpart.
      ENGINEENTRY* other = l.newList && i < l.newCount ? &l.newList[i] : nullptr;
      if (!e.Reset(newPdev, oldPdev, other, &e)) return FALSE;
    }
  }
  return TRUE;
}

BOOL DRVENG_StartJob(PDEV* pdev) {
  return pdev ? WalkJob(pdev, &ENGINEENTRY::StartJob) : FALSE;
}
BOOL DRVENG_EndJob(PDEV* pdev) {
  return pdev ? WalkJob(pdev, &ENGINEENTRY::EndJob) : FALSE;
}
BOOL DRVENG_FlushPage(PDEV* pdev) {
  return pdev ? WalkJob(pdev, &ENGINEENTRY::FlushPage) : FALSE;
}

// Fills in the hooks of row 0. The null ones make WalkJob and DRVENG_Reset skip this engine, so it
// acts only when a record is enabled or disabled.
BOOL OUTFUNC_InitEng(PENGINEENTRY entry) {
  if (!entry) return FALSE;
  entry->Enable = &OUTFUNC_DevEnable;
  entry->Disable = &OUTFUNC_DevDisable;
  entry->Reset = nullptr;
  entry->StartJob = nullptr;
  entry->EndJob = nullptr;
  entry->FlushPage = nullptr;
  return TRUE;
}

BOOL OUTFUNC_DevEnable(PDEV* pdev, PENGINEENTRY entry) {
  if (!pdev || !entry) return FALSE;
  auto* table = static_cast<DRVFUNCS*>(gfx::AllocBlock(sizeof(DRVFUNCS)));
  if (!table) return FALSE;
  // The entry's pPrivate is the pointer the table is freed through; pDrvFuncs is a second
  // reference for the drawing code. Both are set before InitDrvFuncs, which reads pDrvFuncs, and
  // so that OUTFUNC_DevDisable can free the table if that call fails.
  entry->pPrivate = table;
  pdev->pDrvFuncs = table;
  return InitDrvFuncs(pdev);
}

// Both references are cleared with the table, so no drawing call finds freed memory through the
// record; a repeated call answers FALSE at the pPrivate test.
BOOL OUTFUNC_DevDisable(PDEV* pdev, PENGINEENTRY entry) {
  if (!pdev || !entry || !entry->pPrivate) return FALSE;
  gfx::FreeBlock(entry->pPrivate);
  entry->pPrivate = nullptr;
  pdev->pDrvFuncs = nullptr;
  return TRUE;
}

BOOL InitDrvFuncs(PDEV* pdev) {
  if (!pdev || !pdev->pdm || !pdev->pDrvFuncs) return FALSE;
  DRVFUNCS* f = pdev->pDrvFuncs;
  // The host-rendered bit is masked out, so a host-rendered job gets the same table as its
  // language alone would.
  switch (pdev->pdm->wEmulation & static_cast<WORD>(~kEmulationHostRendered)) {
    case kEmulationPCLXL:
    case kEmulationColor | kEmulationPCLXL:
      f->CopyBits = &PDLCopyBits;
      f->BitBlt = &PDLBitBlt;
      f->StretchBlt = &PDLStretchBlt;
      f->StrokePath = &PDLStrokePath;
      f->FillPath = &PDLFillPath;
      f->StrokeAndFillPath = &PDLStrokeAndFillPath;
      f->RealizeBrush = &PDLRealizeBrush;
      f->TextOut = &PDLTextOut;
      f->PatCopy = &PDL_PatCopy;
      f->StretchBltROP = &PDLStretchBltROP;
      return TRUE;
    case kEmulationPCL5:
    case kEmulationPCL5e:
    case kEmulationGDI:
    case kEmulationColor | kEmulationPCL5:
    case kEmulationColor | kEmulationPCL5e:
    case kEmulationColor | kEmulationGDI:
      // These languages are accepted with a table of null pointers, so a caller has to test an
      // entry before calling through it.
      std::memset(f, 0, sizeof *f);
      return TRUE;
    default:
      return FALSE;
  }
}
