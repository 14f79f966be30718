// The halftone screens of a device (DitherList): built-in screens and the
// threshold matrices of the configuration.
#pragma once

#include "platform/win_types.h"

struct tagDRVDEVMODE;
struct tagDITHERLIST;
using PDITHERLIST = tagDITHERLIST*;

// A new list for the devmode's configuration, or null.
PDITHERLIST DRVHT_CreateDithers(tagDRVDEVMODE* dm);
// Frees the list; answers null.
PDITHERLIST DRVHT_DeleteDithers(PDITHERLIST list);
