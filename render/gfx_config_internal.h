// The graphics library's own access to the configuration: its loader (the
// cache that the printer interface or the job library left, never the PDD
// file), its default devmodes, and the printer-data tables read while
// drawing text.
#pragma once

#include "platform/win_types.h"
#include "render/pdev.h"
#include "render/printer_data.h"

struct tagDRVDEVMODE;
struct DEVMODEW;

// ---- Loading ----
// RetrieveDeviceInfo(devmode, path) is the settings library's name; this
// library's variant takes the PDD path as its second argument (null: the
// owning device record's pDataFile).

// By the devmode's Windows version code: the printer data for 7, 8, 10 and
// 11, the cache file for every other code.
BOOL LoadCfgInfo(tagDRVDEVMODE* dm, LPCWSTR path);
BOOL LoadFileCfgInfo(tagDRVDEVMODE* dm, LPCWSTR path);
BOOL LoadRegistryCfgInfo(tagDRVDEVMODE* dm, LPCWSTR path);
// Maps the file read-only; view and data are the same address, freed with
// UnmapViewOfFile.  FALSE when it cannot be opened, sized or mapped.
BOOL MAPFILE(LPCWSTR path, void** view, const BYTE** data, DWORD* size);

// ---- Default devmodes ----

// The printer's defaults merged with an input devmode.  Kind 1: the input's
// public fields over the defaults; kind 2: also the settings of an input
// that is the driver's own devmode of this model.  Null on failure.
tagDRVDEVMODE* ENV_CreateInputDMExt(const DEVMODEW* input, HANDLE printer, LPCWSTR deviceName, int kind,
                                    LPCWSTR dataFile);

// The printer-data tables: render/printer_data.h.
