// The engine list of a device record: hook sets that the device and job
// entry points run at fixed moments (device creation, reset and
// destruction, job start and end, page start).  One engine is registered,
// the output-function engine, which creates, fills and frees the record's
// drawing-function table.  A second list, for language engines, is walked
// too but nothing registers one.
#pragma once

#include "platform/win_types.h"
#include "render/pdev.h"

struct tagENGINEENTRY;
using PENGINEENTRY = tagENGINEENTRY*;

// A null hook means "nothing to do" and success.
struct tagENGINEENTRY {
  void* pPrivate;  // the engine's own data (the output-function engine: its DRVFUNCS)
  BOOL (*InitEng)(PENGINEENTRY entry);
  BOOL (*Enable)(PDEV* pdev, PENGINEENTRY entry);
  BOOL (*Disable)(PDEV* pdev, PENGINEENTRY entry);
  BOOL (*Reset)(PDEV* newPdev, PDEV* oldPdev, PENGINEENTRY newEntry, PENGINEENTRY oldEntry);
  BOOL (*StartJob)(PDEV* pdev, PENGINEENTRY entry);
  BOOL (*EndJob)(PDEV* pdev, PENGINEENTRY entry);
  BOOL (*FlushPage)(PDEV* pdev, PENGINEENTRY entry);
};
using ENGINEENTRY = tagENGINEENTRY;

constexpr DWORD kDrvEngineCount = 5;

// The list: a new zero-filled block of the registered rows, each engine's
// InitEng run in index order.  FALSE at the first failure (an allocation
// failure leaves the count 0).
BOOL DRV_GetEngines(ENGINEENTRY** list, DWORD* count);
BOOL DRV_FreeEngines(ENGINEENTRY** list);
BOOL PDL_GetEngines(ENGINEENTRY** list, DWORD* count);
BOOL PDL_FreeEngines(ENGINEENTRY** list);

// The walks over a record's lists.
BOOL DRVENG_Enable(PDEV* pdev);
BOOL DRVENG_Disable(PDEV* pdev);
BOOL DRVENG_Reset(PDEV* newPdev, PDEV* oldPdev);
BOOL DRVENG_StartJob(PDEV* pdev);
BOOL DRVENG_EndJob(PDEV* pdev);
BOOL DRVENG_FlushPage(PDEV* pdev);

// The output-function engine.
BOOL OUTFUNC_InitEng(PENGINEENTRY entry);
BOOL OUTFUNC_DevEnable(PDEV* pdev, PENGINEENTRY entry);
BOOL OUTFUNC_DevDisable(PDEV* pdev, PENGINEENTRY entry);
// Fills the record's table by the devmode's language: every slot for PCL XL,
// none for PCL 5, PCL 5e and GDI; FALSE for any other language.
BOOL InitDrvFuncs(PDEV* pdev);
