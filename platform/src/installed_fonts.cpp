// The registry's installed-fonts key, answered from the fonts folder.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fonts_internal.h"
#include "platform/gdi.h"
#include "platform/handles.h"
#include "platform/kernel.h"
#include "platform/text.h"

namespace {

// Compared only after trailing backslashes have been removed from the caller's path, so it must
// not end in one itself.
constexpr const char16_t* kFontsKey = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

struct FontValue {
  std::u16string name;  // "<full name> (TrueType)"
  std::u16string file;  // file name in the fonts folder
};

// An open key: the listing as it stood when the key was opened.
struct FontsKey {
  // RegEnumValueW uses the caller's index directly on this vector, so the order must not change
  // while the key is open.
  std::vector<FontValue> values;
};

// Makes one value per font file, so the faces of a collection share a name: faces "Foo" and "Foo
// Bold" give "Foo & Foo Bold (TrueType)".
std::vector<FontValue> Listing() {
  auto catalog = orq_fonts::CurrentCatalog();
  std::vector<FontValue> values;
  for (const orq_fonts::FileInfo& file : catalog->files) {
    FontValue v;
    for (size_t i = 0; i < file.faces.size(); ++i) {
      if (i) v.name += u" & ";
      v.name += catalog->faces[file.faces[i]].full_name;
    }
    v.name += u" (TrueType)";
    v.file = file.file_name;
    values.push_back(std::move(v));
  }
  // Names are ordered ignoring case, and the stable sort leaves equal names in catalog order.
  std::stable_sort(values.begin(), values.end(), [](const FontValue& a, const FontValue& b) {
    return lstrcmpiW(a.name.c_str(), b.name.c_str()) < 0;
  });
  return values;
}

}  // namespace

extern "C" {

// Opens only the fonts key under HKEY_LOCAL_MACHINE; any other key or path gives
// ERROR_FILE_NOT_FOUND. The result is zeroed before the path is checked, so a failed open leaves
// no stale handle behind.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM /*access*/, PHKEY result) {
  if (!result) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  *result = 0;
  if (key != HKEY_LOCAL_MACHINE || !subKey) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  std::u16string path = subKey;
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  if (lstrcmpiW(path.c_str(), kFontsKey) != 0) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
  // The handle owns this snapshot until RegCloseKey, so fonts added later show up only in a newly
  // opened key.
  auto* k = new FontsKey{Listing()};
  HKEY h = OrqHandleCreate(HandleKind::kRegistryKey, k);
  // No handle refers to the listing, so it has to be freed here.
  if (!h) {
    delete k;
    return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
  }
  *result = h;
  return static_cast<LONG>(ERROR_SUCCESS);
}

// Callers count the index up from 0 until ERROR_NO_MORE_ITEMS. The name length is in characters
// and comes back without the terminator; the data size is in bytes and includes it, so "arial.ttf"
// needs (9 + 1) * 2 = 20.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD /*reserved*/, LPDWORD type,
                   LPBYTE data, LPDWORD dataBytes) {
  auto* k = static_cast<FontsKey*>(OrqHandleGet(key, HandleKind::kRegistryKey));
  if (!k) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  if (!name || !nameChars) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
  if (index >= k->values.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
  const FontValue& v = k->values[index];
  DWORD data_needed = static_cast<DWORD>((v.file.size() + 1) * sizeof(WCHAR));
  // Both size checks come before any copying, so ERROR_MORE_DATA leaves the name and data buffers
  // untouched.
  if (*nameChars < v.name.size() + 1) return static_cast<LONG>(ERROR_MORE_DATA);
  if (data && dataBytes && *dataBytes < data_needed) {
    *dataBytes = data_needed;
    return static_cast<LONG>(ERROR_MORE_DATA);
  }
  std::memcpy(name, v.name.c_str(), (v.name.size() + 1) * sizeof(WCHAR));
  *nameChars = static_cast<DWORD>(v.name.size());
  if (type) *type = REG_SZ;
  if (data && dataBytes) std::memcpy(data, v.file.c_str(), data_needed);
  if (dataBytes) *dataBytes = data_needed;
  return static_cast<LONG>(ERROR_SUCCESS);
}

// Release ends the handle and returns its object in one step, so a second close gets
// ERROR_INVALID_HANDLE instead of deleting twice.
LONG RegCloseKey(HKEY key) {
  auto* k = static_cast<FontsKey*>(OrqHandleRelease(key, HandleKind::kRegistryKey));
  if (!k) return static_cast<LONG>(ERROR_INVALID_HANDLE);
  delete k;
  return static_cast<LONG>(ERROR_SUCCESS);
}

}  // extern "C"
