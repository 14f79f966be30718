// A recording stand-in for the job library's six exports, for the tests of
// the graphics library: it keeps every call and record in order and
// answers as a test configures it.  Linked into a test program, its
// definitions take the place of the job library's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "job/spool_exports.h"
#include "platform/win_types.h"

namespace orq_test {

struct SplEvent {
  enum Kind { kStartDoc, kStartPage, kEndPage, kEndDoc, kClose, kRecord };
  Kind kind;
  BYTE type = 0;              // a record's type byte
  std::vector<BYTE> payload;  // a record's bytes after the type
  PSPLJOB job = nullptr;
};

struct SplDouble {
  std::vector<SplEvent> events;
  HANDLE printer = 0;  // of the last DrvSplStartDoc
  bool refuse_start_doc = false;
  bool refuse_start_page = false;
  bool refuse_records = false;  // every DrvSplWritePrinter answers 0
  int open_jobs = 0;

  // The record types in order, and the records of one type.
  std::vector<BYTE> RecordTypes() const;
  std::vector<const SplEvent*> Records(BYTE type) const;
  // The events as a compact string: "D" start doc, "S" start page, "E"
  // end page, "N" end doc, "C" close, and the record types as numbers,
  // separated by spaces.
  std::string Trace() const;
};

// The one double of the process, and a fresh state for a test.
SplDouble& Spl();
void ResetSpl();

}  // namespace orq_test
