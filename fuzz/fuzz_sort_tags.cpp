// fuzz-libs: orqspool_objs
// The tag file of a recorded job read into the sort tag tree, then put in
// order as each sort mode does.  Input: the SortWord, pages per sheet,
// sheet count, bundle size and data file size (five little-endian 32-bit
// values), then the 8-byte tag records.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../job/sort_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 20) return 0;
  uint32_t head[5];
  std::memcpy(head, data, sizeof head);
  const size_t count = (size - 20) / sizeof(tagSORTTAG);
  std::vector<tagSORTTAG> records(count);
  if (count) std::memcpy(records.data(), data + 20, count * sizeof(tagSORTTAG));

  // Counts as a recorded job would give them (a job of at most 100000
  // pages has fewer sheets).
  const DWORD sheets = head[2] % 200000;
  const DWORD bundle = head[3] % 256 ? head[3] % 256 : 1;
  const LONG pages_per_sheet = static_cast<LONG>(head[1] % 20) - 1;
  auto* doc = new CSortDoc(sheets, pages_per_sheet, bundle);
  if (doc->Read(records.data(), records.size(), head[4])) {
    auto* rec = new _UMPDDATA{};
    rec->layout.Info.dwSortWord = head[0] & 0x8CFF;
    rec->layout.Info.bBooklet56 = (head[0] >> 16) & 1;
    rec->layout.Info.bBooklet8 = (head[0] >> 17) & 1;
    rec->layout.PaperSel.lDuplex = static_cast<LONG>((head[0] >> 18) & 3);
    rec->dwBackCoverMethod = (head[0] >> 20) % 25;
    rec->dwFrontCoverMethod = (head[0] >> 25) % 25;
    SortTree(rec, doc, 0);
    delete rec;
  }
  delete doc;
  return 0;
}
