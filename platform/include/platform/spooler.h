// The spooler: printers, their printer-data values and default devmodes,
// drivers, forms and ports, kept in the store (store.h) so that every
// process sees what another wrote.  Printer handles are kPrinter handles.
#pragma once

#include <string>
#include <vector>

#include "platform/win_types.h"

// Public part of a Windows devmode: 220 bytes, offsets fixed by the Windows
// ABI.  The driver's own devmode begins with it.
#pragma pack(push, 1)
struct DEVMODEW {
  WCHAR dmDeviceName[32];  // 0
  WORD dmSpecVersion;      // 64
  WORD dmDriverVersion;    // 66
  WORD dmSize;             // 68
  WORD dmDriverExtra;      // 70
  DWORD dmFields;          // 72
  SHORT dmOrientation;     // 76
  SHORT dmPaperSize;       // 78
  SHORT dmPaperLength;     // 80
  SHORT dmPaperWidth;      // 82
  SHORT dmScale;           // 84
  SHORT dmCopies;          // 86
  SHORT dmDefaultSource;   // 88
  SHORT dmPrintQuality;    // 90
  SHORT dmColor;           // 92
  SHORT dmDuplex;          // 94
  SHORT dmYResolution;     // 96
  SHORT dmTTOption;        // 98
  SHORT dmCollate;         // 100
  WCHAR dmFormName[32];    // 102
  WORD dmLogPixels;        // 166
  DWORD dmBitsPerPel;      // 168
  DWORD dmPelsWidth;       // 172
  DWORD dmPelsHeight;      // 176
  DWORD dmNup;             // 180 (dmDisplayFlags)
  DWORD dmDisplayFrequency;  // 184
  DWORD dmICMMethod;       // 188
  DWORD dmICMIntent;       // 192
  DWORD dmMediaType;       // 196
  DWORD dmDitherType;      // 200
  DWORD dmReserved1;       // 204
  DWORD dmReserved2;       // 208
  DWORD dmPanningWidth;    // 212
  DWORD dmPanningHeight;   // 216
};
#pragma pack(pop)
static_assert(sizeof(DEVMODEW) == 220);
static_assert(offsetof(DEVMODEW, dmSize) == 68 && offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196);
using PDEVMODEW = DEVMODEW*;
using LPDEVMODEW = DEVMODEW*;

// dmFields bits.
constexpr DWORD DM_ORIENTATION = 0x00000001;
constexpr DWORD DM_PAPERSIZE = 0x00000002;
constexpr DWORD DM_PAPERLENGTH = 0x00000004;
constexpr DWORD DM_PAPERWIDTH = 0x00000008;
constexpr DWORD DM_SCALE = 0x00000010;
constexpr DWORD DM_COPIES = 0x00000100;
constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
constexpr DWORD DM_PRINTQUALITY = 0x00000400;
constexpr DWORD DM_COLOR = 0x00000800;
constexpr DWORD DM_DUPLEX = 0x00001000;
constexpr DWORD DM_YRESOLUTION = 0x00002000;
constexpr DWORD DM_TTOPTION = 0x00004000;
constexpr DWORD DM_COLLATE = 0x00008000;
constexpr DWORD DM_FORMNAME = 0x00010000;
constexpr DWORD DM_NUP = 0x00000040;
constexpr DWORD DM_MEDIATYPE = 0x02000000;
constexpr DWORD DM_DITHERTYPE = 0x04000000;

// Registry value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Access rights.
constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;
constexpr DWORD PRINTER_ALL_ACCESS = STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE;

// Form flags.
constexpr DWORD FORM_USER = 0;
constexpr DWORD FORM_BUILTIN = 1;
constexpr DWORD FORM_PRINTER = 2;

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  DEVMODEW* pDevMode;
  DWORD DesiredAccess;
};

struct PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;
  LPWSTR pName;
  LPWSTR pComment;
};

struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  DEVMODEW* pDevMode;  // the printer's defaults: dmSize + dmDriverExtra bytes
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  void* pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

struct PRINTER_INFO_4W {
  LPWSTR pPrinterName;
  LPWSTR pServerName;
  DWORD Attributes;
};

struct PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
};

struct DRIVER_INFO_1W {
  LPWSTR pName;
};

struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;         // the driver (model) name
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;   // the graphics library
  LPWSTR pDataFile;     // the PDD file
  LPWSTR pConfigFile;   // the printer interface library
};

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};

struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;            // micrometres
  RECTL ImageableArea;   // micrometres
};

struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
};

extern "C" {

// A printer name is matched ignoring case; an unknown one fails with
// ERROR_INVALID_PRINTER_NAME.  A NULL or empty name opens the local server,
// good for the form calls only.  The handle gets defaults->DesiredAccess,
// or PRINTER_ACCESS_USE without defaults.  SetPrinterW, SetPrinterDataW,
// DeletePrinterDataW and DeletePrinter need PRINTER_ACCESS_ADMINISTER
// (PRINTER_ALL_ACCESS, or AddPrinterW's handle) and answer
// ERROR_ACCESS_DENIED without it.  A handle whose printer was deleted (or
// deleted and added again) fails with ERROR_PRINTER_DELETED (1905).
ORQ_EXPORT BOOL OpenPrinterW(LPCWSTR name, LPHANDLE printer, PRINTER_DEFAULTSW* defaults);
ORQ_EXPORT BOOL ClosePrinter(HANDLE printer);
// Levels 1, 2, 4, 5.  With a short buffer: FALSE, ERROR_INSUFFICIENT_BUFFER
// and the size needed in *needed.
ORQ_EXPORT BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed);
// Level 2 stores pDevMode (dmSize + dmDriverExtra bytes, checked), the port,
// comment and location; level 5 the port.  A level 2 pDriverName naming
// another added driver gives the printer to it in the same write, without
// the old driver's devmode (unless pDevMode brings one) and printer data;
// an unknown one fails with ERROR_UNKNOWN_PRINTER_DRIVER.
ORQ_EXPORT BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command);
// Levels 1, 2, 3 of the printer's driver (environment must be NULL or
// "Windows NT x86").
ORQ_EXPORT BOOL GetPrinterDriverW(HANDLE printer, LPCWSTR environment, DWORD level, LPBYTE buffer, DWORD size,
                                  LPDWORD needed);
// Level 1: the driver directory (store.h) as a UTF-16 string.
ORQ_EXPORT BOOL GetPrinterDriverDirectoryW(LPCWSTR server, LPCWSTR environment, DWORD level, LPBYTE buffer,
                                           DWORD size, LPDWORD needed);
// Answers a Windows error code: ERROR_FILE_NOT_FOUND for an absent value;
// ERROR_MORE_DATA when `size` is below the value's size (with *needed and
// *type set, nothing written); ERROR_INVALID_HANDLE for a bad printer.
ORQ_EXPORT DWORD GetPrinterDataW(HANDLE printer, LPCWSTR value, LPDWORD type, LPBYTE data, DWORD size,
                                 LPDWORD needed);
ORQ_EXPORT DWORD SetPrinterDataW(HANDLE printer, LPCWSTR value, DWORD type, const BYTE* data, DWORD size);
ORQ_EXPORT DWORD DeletePrinterDataW(HANDLE printer, LPCWSTR value);
// Level 1: the built-in forms in Windows paper-code order (code n is entry
// n - 1), then the forms added to the store, in the order added.
ORQ_EXPORT BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                           LPDWORD returned);
// Level 1; FALSE with ERROR_FILE_EXISTS for a name already present
// (compared case-insensitively) and ERROR_INVALID_PARAMETER for bad sizes.
ORQ_EXPORT BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form);
ORQ_EXPORT BOOL DeleteFormW(HANDLE printer, LPCWSTR name);

// Drivers and printers, as an installer adds them.  Level 2 or 3 for the
// driver (pName, pDataFile and the library paths are kept as given); level
// 2 for the printer (pPrinterName, pDriverName naming an added driver,
// pPortName, pDevMode optional).  A second printer of the same name:
// ERROR_PRINTER_ALREADY_EXISTS.  A printer handle opened with full access
// is returned.
ORQ_EXPORT BOOL AddPrinterDriverW(LPCWSTR server, DWORD level, LPBYTE info);
ORQ_EXPORT HANDLE AddPrinterW(LPCWSTR server, DWORD level, LPBYTE info);
ORQ_EXPORT BOOL DeletePrinter(HANDLE printer);
// Deletes the driver's record (its files stay where they are):
// ERROR_UNKNOWN_PRINTER_DRIVER for a driver never added,
// ERROR_PRINTER_DRIVER_IN_USE while a printer uses it.
ORQ_EXPORT BOOL DeletePrinterDriverW(LPCWSTR server, LPCWSTR environment, LPCWSTR driver_name);
// PRINTER_ENUM_LOCAL printers at levels 1, 2, 4, 5, sorted by name.
ORQ_EXPORT BOOL EnumPrintersW(DWORD flags, LPCWSTR name, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                              LPDWORD returned);

// Jobs: the port is a file (a native path, or "-" for standard output,
// or "FILE:" style names mapped like any Windows path).  StartDocPrinterW
// opens it for appending; pOutputFile of the document overrides the port,
// and OrqSetPortOverride overrides both.  WritePrinter appends and reports
// the bytes written.  AbortPrinter ends the job; what it already appended
// stays in the file.
ORQ_EXPORT DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo);
ORQ_EXPORT BOOL StartPagePrinter(HANDLE printer);
ORQ_EXPORT BOOL WritePrinter(HANDLE printer, LPVOID data, DWORD size, LPDWORD written);
ORQ_EXPORT BOOL EndPagePrinter(HANDLE printer);
ORQ_EXPORT BOOL EndDocPrinter(HANDLE printer);
ORQ_EXPORT BOOL AbortPrinter(HANDLE printer);

// ---- Platform controls (not Windows calls) ----

// WritePrinter fault injection: after `skip` more successful calls, the
// next call writes only `partial` bytes of its data (and answers TRUE with
// that count when partial > 0, FALSE with ERROR_WRITE_FAULT when it is 0);
// `count` calls are affected.  count 0 disarms.
ORQ_EXPORT void OrqFailWritePrinter(uint32_t skip, uint32_t count, uint32_t partial);
// Port override for every job of this process (the host's --output): a
// native path, "-" for standard output, nullptr to use each printer's port.
ORQ_EXPORT void OrqSetPortOverride(const char* utf8_path);
// The system's error number of the last write to the port of the
// handle's document that fell short (the port's own reason, such as ENOSPC,
// which the job's callers only see as a failed call); 0 when none did.
// Kept after the document ends, until the next one starts.
ORQ_EXPORT int OrqPortWriteError(HANDLE printer);

// Gives `printer` the set-up of the printer `from` in one write of its
// record: driver, port, default devmode and printer data; its name and
// its handles stay, and the devmode's dmDeviceName becomes its name.
// Needs PRINTER_ACCESS_ADMINISTER on `printer`.
ORQ_EXPORT BOOL OrqTakePrinterSetup(HANDLE printer, HANDLE from);

// Serialises changes of one printer's settings (read the defaults, change
// them, store them) between processes and threads: an exclusive lock on
// the printer's lock file in the spool folder, waited for.  The lock, or -1
// with the error (ERROR_INVALID_PRINTER_NAME, ERROR_DISK_FULL,
// ERROR_ACCESS_DENIED).  Names equal ignoring case share one lock.
ORQ_EXPORT int OrqLockPrinterSettings(LPCWSTR printer_name);
ORQ_EXPORT void OrqUnlockPrinterSettings(int lock);

}  // extern "C"

// A printer record of the spool folder that does not read back: its native
// path and why (an errno value; EILSEQ: it cannot be decoded).  EnumPrintersW
// leaves such records out; OpenPrinterW answers ERROR_ACCESS_DENIED or
// ERROR_INVALID_DATA for them.
struct OrqDamagedRecord {
  std::string path;
  int error;
};
ORQ_EXPORT std::vector<OrqDamagedRecord> OrqDamagedPrinterRecords();

constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
