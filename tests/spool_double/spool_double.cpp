// The recording job-library double.
#include "spool_double.h"

#include <cstring>

struct tagSPLJOB {
  int serial;
};

namespace {

// Job handles are the addresses of these records, handed out in turn.
tagSPLJOB g_jobs[64];
// ResetSpl leaves this counter alone, so handles carry on from one test to the next.
int g_next_job = 0;

orq_test::SplEvent Event(orq_test::SplEvent::Kind kind, PSPLJOB job) {
  orq_test::SplEvent e;
  e.kind = kind;
  e.job = job;
  return e;
}

}  // namespace

namespace orq_test {

SplDouble& Spl() {
  static SplDouble d;
  return d;
}

// Assigns over the one object in place: references taken from Spl() stay good, but event pointers
// from Records() do not.
void ResetSpl() {
  Spl() = SplDouble();
}

std::vector<BYTE> SplDouble::RecordTypes() const {
  std::vector<BYTE> out;
  for (const SplEvent& e : events)
    if (e.kind == SplEvent::kRecord) out.push_back(e.type);
  return out;
}

// The pointers reach into events itself, so the next recorded call may reallocate the vector and
// leave them dangling.
std::vector<const SplEvent*> SplDouble::Records(BYTE type) const {
  std::vector<const SplEvent*> out;
  for (const SplEvent& e : events)
    if (e.kind == SplEvent::kRecord && e.type == type) out.push_back(&e);
  return out;
}

// A one-page job with one record of type 5 reads "D S 5 E N C".
std::string SplDouble::Trace() const {
  std::string out;
  for (const SplEvent& e : events) {
    if (!out.empty()) out += ' ';
    switch (e.kind) {
      case SplEvent::kStartDoc:
        out += 'D';
        break;
      case SplEvent::kStartPage:
        out += 'S';
        break;
      case SplEvent::kEndPage:
        out += 'E';
        break;
      case SplEvent::kEndDoc:
        out += 'N';
        break;
      case SplEvent::kClose:
        out += 'C';
        break;
      case SplEvent::kRecord:
        out += std::to_string(e.type);
        break;
    }
  }
  return out;
}

}  // namespace orq_test

using orq_test::Spl;
using orq_test::SplEvent;

extern "C" {

PSPLJOB DrvSplStartDoc(HANDLE hPrinter, DWORD) {
  // Recorded before the refusal check, so a refused start still shows up, with a null job; an
  // accepted one gets its handle filled in below.
  Spl().events.push_back(Event(SplEvent::kStartDoc, nullptr));
  if (Spl().refuse_start_doc) return nullptr;
  Spl().printer = hPrinter;
  Spl().open_jobs++;
  // The index wraps at 64: the first job gets slot 0 and serial 1, the 65th slot 0 again with
  // serial 65.
  tagSPLJOB* job = &g_jobs[g_next_job++ % 64];
  job->serial = g_next_job;
  Spl().events.back().job = job;
  return job;
}

BOOL DrvSplStartPage(PSPLJOB job) {
  Spl().events.push_back(Event(SplEvent::kStartPage, job));
  return Spl().refuse_start_page ? FALSE : TRUE;
}

BOOL DrvSplEndPage(PSPLJOB job) {
  Spl().events.push_back(Event(SplEvent::kEndPage, job));
  return TRUE;
}

BOOL DrvSplEndDoc(PSPLJOB job) {
  Spl().events.push_back(Event(SplEvent::kEndDoc, job));
  return TRUE;
}

void DrvSplClose(PSPLJOB job) {
  Spl().events.push_back(Event(SplEvent::kClose, job));
  // A null close is recorded but leaves the count of open jobs unchanged.
  if (job) Spl().open_jobs--;
}

BOOL DrvSplWritePrinter(PSPLJOB job, LPVOID record, DWORD length, LPDWORD written) {
  // The full length is reported even when refuse_records makes the call answer FALSE.
  if (written) *written = length;
  SplEvent e = Event(SplEvent::kRecord, job);
  if (record && length) {
    const auto* b = static_cast<const BYTE*>(record);
    // The bytes 05 AA BB become type 5 with payload AA BB; an empty record keeps type 0 and no
    // payload.
    e.type = b[0];
    e.payload.assign(b + 1, b + length);
  }
  Spl().events.push_back(std::move(e));
  return Spl().refuse_records ? FALSE : TRUE;
}

}  // extern "C"
