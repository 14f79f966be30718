// Dialog results of the plug-in's property pages, and what the property
// sheets keep for them in lpSavedDM: the caller's output devmode (document
// sheets) or the opening snapshot of the defaults (printer sheets).
//
// A printer sheet stores at its end only the bytes in which the edited
// devmode differs from its snapshot.  An accepted result therefore never
// copies the devmode over the snapshot: that would make every accepted
// change vanish from the comparison.  Only a document sheet's output
// receives the copy, and only when it holds the whole devmode.
#include <cstring>

#include "platform/kernel.h"
#include "settings/devmode.h"
#include "settings/settings_api.h"

namespace {

// The block lpSavedDM names on a document sheet.
struct SavedOutput {
  DWORD signature;  // kSavedOutputSignature
  DWORD bytes;      // what `out` holds
  DEVMODEW* out;    // the caller's output devmode, for the sheet's lifetime
};
constexpr DWORD kSavedOutputSignature = 0x4F4D4453;  // "SDMO"
constexpr DWORD kKeptBit = 0x2;

// The document sheet's output record behind lpSavedDM (copied), or false.
bool SavedOutputOf(const tagDRVDEVMODE* dm, SavedOutput* rec) {
  if (!dm->lpSavedDM || GlobalSize(dm->lpSavedDM) != sizeof(SavedOutput)) return false;
  auto* p = static_cast<const SavedOutput*>(GlobalLock(dm->lpSavedDM));
  if (!p) return false;
  *rec = *p;
  GlobalUnlock(dm->lpSavedDM);
  return rec->signature == kSavedOutputSignature && rec->out;
}

// Copies the devmode to the document sheet's output.  The copy names none
// of the sheet's run-time blocks (plug-in table and session, saved devmode,
// font-substitution session) and counts one more change.
void CopyToSavedOutput(const tagDRVDEVMODE* dm) {
  SavedOutput rec;
  if (!SavedOutputOf(dm, &rec)) return;
  DWORD total = ENV_TotalSize(dm);
  if (total < kDevmodeSize || total > rec.bytes) return;
  std::memcpy(rec.out, dm, total);
  auto* copy = reinterpret_cast<tagDRVDEVMODE*>(rec.out);
  copy->lpSavedDM = 0;
  copy->lpOEMFuncs = 0;
  copy->hOEMSession = 0;
  copy->hOEMSavedSession = 0;
  copy->bFontSubsOpen = 0;
  copy->lpDevFontNames = copy->lpHostFontNames = copy->lpFontSubsIndex = 0;
  copy->wChangeCount = static_cast<WORD>(dm->wChangeCount + 1);
}

}  // namespace

extern "C" BOOL DDISetDialogResult(tagDRVDEVMODE* dm, DWORD result) {
  if (!dm) return FALSE;
  const DWORD previous = dm->dwDialogResult;
  switch (result) {
    case 0:
      dm->dwDialogResult = (previous & kKeptBit) ? kDialogKept : kDialogNothing;
      return TRUE;
    case 1:
      // The copy carries the result as it was before this call.
      if (dm->lpSavedDM) CopyToSavedOutput(dm);
      dm->dwDialogResult = kDialogAccepted;
      return TRUE;
    case 2:
      if (dm->lpSavedDM) {
        CopyToSavedOutput(dm);
        if (previous & kDialogPrintingPreferences) {
          dm->dwDialogResult = previous & ~kDialogPrintingPreferences;
          if (!DrvSetEnvironment(dm)) {
            dm->dwDialogResult = previous;
            return FALSE;
          }
        }
        dm->dwDialogResult = kDialogAccepted;
        return TRUE;
      }
      if (!DrvSetEnvironment(dm)) return FALSE;
      dm->dwDialogResult = (previous & kDialogPrintingPreferences) ? kDialogStored : kDialogAccepted;
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL DDIBeginDocumentDialog(tagDRVDEVMODE* dm, DEVMODEW* out, DWORD out_bytes, BOOL printing_preferences) {
  if (!dm) return FALSE;
  // Whatever an earlier sheet left here (it is stored with the defaults)
  // says nothing about this one.
  dm->dwDialogResult = printing_preferences ? kDialogPrintingPreferences : kDialogNothing;
  if (!out || reinterpret_cast<void*>(out) == reinterpret_cast<void*>(dm) || out_bytes < ENV_TotalSize(dm)) return TRUE;
  HGLOBAL h = GlobalAlloc(GHND, sizeof(SavedOutput));
  auto* rec = h ? static_cast<SavedOutput*>(GlobalLock(h)) : nullptr;
  if (!rec) {
    if (h) GlobalFree(h);
    return FALSE;
  }
  *rec = SavedOutput{kSavedOutputSignature, out_bytes, out};
  GlobalUnlock(h);
  // lpSavedDM of a devmode that comes to a sheet is 0 (run-time fields are
  // cleared on every way in); a sheet ends its dialog before it frees it.
  dm->lpSavedDM = h;
  return TRUE;
}

BOOL DDIBeginPrinterDialog(tagDRVDEVMODE* dm) {
  if (!dm) return FALSE;
  dm->dwDialogResult = kDialogNothing;
  DWORD total = ENV_TotalSize(dm);
  if (total < kDevmodeSize) return FALSE;
  HGLOBAL h = GlobalAlloc(GHND, total);
  void* p = h ? GlobalLock(h) : nullptr;
  if (!p) {
    if (h) GlobalFree(h);
    return FALSE;
  }
  std::memcpy(p, dm, total);
  GlobalUnlock(h);
  dm->lpSavedDM = h;
  return TRUE;
}

const tagDRVDEVMODE* DDIDialogSnapshot(tagDRVDEVMODE* dm) {
  SavedOutput rec;
  if (!dm || !dm->lpSavedDM || SavedOutputOf(dm, &rec)) return nullptr;
  if (GlobalSize(dm->lpSavedDM) < kDevmodeSize) return nullptr;
  // Blocks of this platform stay in place while they live: the snapshot is
  // valid until DDIEndDialog frees it.
  auto* p = static_cast<const tagDRVDEVMODE*>(GlobalLock(dm->lpSavedDM));
  if (p) GlobalUnlock(dm->lpSavedDM);
  return p;
}

void DDIEndDialog(tagDRVDEVMODE* dm) {
  if (!dm) return;
  if (dm->lpSavedDM) GlobalFree(dm->lpSavedDM);
  dm->lpSavedDM = 0;
}
