// fuzz-libs: orqgfx_objs
// Arbitrary bytes as the printer-data values TTSubstTable and DLFonts: the
// lookups stay inside the value and hand out terminated names of bounded
// length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kernel.h"
#include "platform/text.h"
#include "render/printer_data.h"

namespace {

// A copy in a block of exactly the value's size, so that a read past it is
// caught.
std::vector<BYTE> Value(const uint8_t* data, size_t size) {
  return std::vector<BYTE>(data, data + size);
}

size_t Length(const WCHAR* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<BYTE> value = Value(data, size);
  const DWORD bytes = static_cast<DWORD>(value.size());
  // The faces asked for come from the value's first bytes too.
  WCHAR face[33] = {};
  for (size_t i = 0; i < 32 && 2 * i + 1 < size; ++i) std::memcpy(&face[i], data + 2 * i, 2);
  const WCHAR* faces[] = {face, u"Arial", u""};
  for (const WCHAR* f : faces) {
    WCHAR device[kTTSubstFaceChars + 1];
    if (FindTrueTypeSubst(value.data(), bytes, f, device) && Length(device, kTTSubstFaceChars + 1) > kTTSubstFaceChars)
      std::abort();
    for (DWORD style : {1u, 2u, 0xFFu, 0x100u}) {
      LPWSTR name = FindDLFont(value.data(), 3, f, style, bytes);
      if (!name) continue;
      if (Length(name, kDLFontNameBytes / 2) >= kDLFontNameBytes / 2) std::abort();
      HGLOBAL h = GlobalHandle(name);
      GlobalUnlock(h);
      GlobalFree(h);
    }
  }
  return 0;
}
