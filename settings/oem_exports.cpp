// The forwarding calls under their standard-call decorated names, for the
// export table of each library that hosts the plug-in.  The names are a
// binary interface: plug-ins look them up, they never change.
#include "settings/oem_host.h"

namespace {

// Functions of differing signatures become one pointer type here, so one table can hold them all.
// The signature is lost on the way: whoever looks an entry up must cast it back to the exact type
// before calling it.
template <class Fn>
FARPROC Proc(Fn fn) {
  return reinterpret_cast<FARPROC>(fn);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so a caller may keep the
// reference.
const OEMExportTable& OEMForwardExports() {
  // The number after the @ is the size of the arguments in bytes on 32-bit Windows, four for each
  // parameter: OEMGetWmarkParams takes fourteen, hence @56. A parameter added to a call would no
  // longer agree with its name here.
  static const OEMExportTable table = {
      {"_OEMGetCustDataSize@4", Proc(&OEMGetCustDataSize)},
      {"_OEMGetCustDataSizeEx@8", Proc(&OEMGetCustDataSizeEx)},
      {"_OEMInitCustData@4", Proc(&OEMInitCustData)},
      {"_OEMReadCustData@4", Proc(&OEMReadCustData)},
      {"_OEMWriteCustData@4", Proc(&OEMWriteCustData)},
      {"_OEMUpdateCustData@8", Proc(&OEMUpdateCustData)},
      {"_OEMReadFontSubs@12", Proc(&OEMReadFontSubs)},
      {"_OEMWriteFontSubs@16", Proc(&OEMWriteFontSubs)},
      {"_OEMDevCaps@24", Proc(&OEMDevCaps)},
      {"_OEMDevInstall@16", Proc(&OEMDevInstall)},
      {"_OEMGetPropertyPages@24", Proc(&OEMGetPropertyPages)},
      {"_OEMEndSession@4", Proc(&OEMEndSession)},
      {"_OEMBidiGetPrinterData@8", Proc(&OEMBidiGetPrinterData)},
      {"_OEMGetConfig@8", Proc(&OEMGetConfig)},
      {"_OEMGetConfigEx@8", Proc(&OEMGetConfigEx)},
      {"_OEMPJLCustJobHeader@4", Proc(&OEMPJLCustJobHeader)},
      {"_OEMPDLCustJobHeader@4", Proc(&OEMPDLCustJobHeader)},
      {"_OEMPDLCustPageHeader@4", Proc(&OEMPDLCustPageHeader)},
      {"_OEMPJLCustJobFooter@4", Proc(&OEMPJLCustJobFooter)},
      {"_OEMStartDoc@8", Proc(&OEMStartDoc)},
      {"_OEMEndDoc@4", Proc(&OEMEndDoc)},
      {"_OEMAbortDoc@4", Proc(&OEMAbortDoc)},
      {"_OEMPavaneUI@4", Proc(&OEMPavaneUI)},
      {"_OEMDocPropSheets@8", Proc(&OEMDocPropSheets)},
      {"_OEMDevPropSheets@8", Proc(&OEMDevPropSheets)},
      {"_OEMGetWmarkParams@56", Proc(&OEMGetWmarkParams)},
      {"_OEMGetIPPInfo@24", Proc(&OEMGetIPPInfo)},
      {"_OEMGetDiskFontList@16", Proc(&OEMGetDiskFontList)},
      {"_OEMEnable@8", Proc(&OEMEnable)},
      {"_OEMDisable@4", Proc(&OEMDisable)},
      {"_OEMDocumentEvent@32", Proc(&OEMDocumentEvent)},
      {"_OEMSetHPVList@8", Proc(&OEMSetHPVList)},
  };
  return table;
}
