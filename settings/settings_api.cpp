// The settings-API calls: key dispatch over the key tables, the text-answer
// rules, the keyword (option-list) calls and the plug-in data pointer.
#include "settings/settings_api.h"

#include <array>

#include "settings/bdd_format.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "settings_keys_internal.h"

namespace ddikeys {

// Passes the section straight on with no check of dm, unlike GroupCount below, which answers 0
// when there is no devmode or configuration.
DWORD Count(tagDRVDEVMODE* dm, int section) {
  return SECTINFO_GetEntryCount(dm, section);
}

}  // namespace ddikeys

namespace {

using ddikeys::kFail;

// A null member means the key lacks that operation. The null initialisers matter because Keys()
// fills only the keys its tables list and leaves the other entries as they start.
struct KeyEntry {
  ddikeys::Getter get = nullptr;
  ddikeys::Setter set = nullptr;
  ddikeys::TextGetter text = nullptr;
};

// Every key's getter and setter, gathered from the key modules once.
const std::array<KeyEntry, kDDIKeyCount>& Keys() {
  // The lambda runs on the first call only, and initialisation of a local static is thread-safe,
  // so later calls share one read-only table.
  static const std::array<KeyEntry, kDDIKeyCount> keys = [] {
    std::array<KeyEntry, kDDIKeyCount> k{};
    auto add = [&](const ddikeys::NumberKey* table, size_t n) {
      for (size_t i = 0; i < n; ++i) {
        // The key is used as an index without a check, so each key in the tables must be below
        // kDDIKeyCount. If a key appears twice, the later row wins.
        k[static_cast<size_t>(table[i].key)].get = table[i].get;
        k[static_cast<size_t>(table[i].key)].set = table[i].set;
      }
    };
    add(ddikeys::kPaperKeys, ddikeys::kPaperKeyCount);
    add(ddikeys::kColorKeys, ddikeys::kColorKeyCount);
    // Only the text member is written here, so a key that also has a number getter or setter keeps
    // it.
    for (size_t i = 0; i < ddikeys::kTextKeyCount; ++i)
      k[static_cast<size_t>(ddikeys::kTextKeys[i].key)].text = ddikeys::kTextKeys[i].get;
    return k;
  }();
  return keys;
}

// The range check comes before the indexing. A non-null result says only that the key is in range,
// so callers must still test the member they want to call.
const KeyEntry* Key(DWORD key) {
  return key < kDDIKeyCount ? &Keys()[key] : nullptr;
}

// ---- Option lists ----

// The sections of an option group: the count and default, the option
// string, the translation and its fallback (-1: none).
struct OptionGroup {
  // Gives both the number of options and the default index, so the two refer to the same list.
  int count;
  int option;
  int translation;
  // Read only when the translation section yields nothing for the index.
  int fallback;
};

constexpr OptionGroup kPaperGroup{kSectPaperText, kSectPaperName, kSectPaperText, kSectPaperName};
constexpr OptionGroup kMediaGroup{kSectMediaText, kSectMediaName, kSectMediaText, kSectMediaName};
constexpr OptionGroup kTrayGroup{kSectTrayText, kSectTrayName, kSectTrayText, kSectTrayName};
constexpr OptionGroup kBinGroup{kSectBinText, kSectBinName, kSectBinText, kSectBinName};
constexpr OptionGroup kResGroup{kSectResText, kSectResName, kSectResText, kSectResName};
constexpr OptionGroup kDownloadGroup{kSectDlText, kSectDlName, kSectDlText, kSectDlName};
// The one group counted by a section other than its translation section, so an option counted here
// may have to take its display text from the fallback.
constexpr OptionGroup kMonoHTGroup{kSectDrvHtId, kSectDrvHtName, kSectDrvHtText, kSectDrvHtName};
constexpr OptionGroup kFontMapGroup{kSectFontMapText, kSectFontMapName, kSectFontMapText, kSectFontMapName};
// With no fallback, an option without a translation answers 0, which the keyword call turns into
// FALSE.
constexpr OptionGroup kColorMapGroup{kSectCMapText, kSectCMapName, kSectCMapText, -1};
// Option string and translation come from the same section; the name section serves only as the
// fallback.
constexpr OptionGroup kPrinterHTGroup{kSectPrnHtText, kSectPrnHtText, kSectPrnHtText, kSectPrnHtName};
constexpr OptionGroup kColorSpaceGroup{kSectCSpaceText, kSectCSpaceName, kSectCSpaceText, -1};

// Keys 172 to 175 share one list and 179 to 182 another, so the option-list calls answer alike
// within each range. Null marks a key that has no option list.
const OptionGroup* GroupOfKey(DWORD key) {
  switch (key) {
    case 10:
      return &kPaperGroup;
    case 17:
      return &kMediaGroup;
    case 18:
      return &kTrayGroup;
    case 19:
      return &kBinGroup;
    case 20:
      return &kResGroup;
    case 47:
      return &kDownloadGroup;
    case 110:
      return &kMonoHTGroup;
    case 114:
      return &kFontMapGroup;
    case 172:
    case 173:
    case 174:
    case 175:
      return &kColorMapGroup;
    case 179:
    case 180:
    case 181:
    case 182:
      return &kPrinterHTGroup;
    case 189:
      return &kColorSpaceGroup;
    default:
      return nullptr;
  }
}

int GroupCount(tagDRVDEVMODE* dm, const OptionGroup& g) {
  return dm && dm->hDeviceInfo ? static_cast<int>(SECTINFO_GetEntryCount(dm, g.count)) : 0;
}
// Answers -1 without a configuration because 0 is a valid index, that of the first option.
int GroupDefault(tagDRVDEVMODE* dm, const OptionGroup& g) {
  return dm && dm->hDeviceInfo ? SECTINFO_GetDefaultEntry(dm, g.count) : -1;
}
// A negative section is the "no fallback" mark and must be stopped here, before the lookup.
int GroupText(tagDRVDEVMODE* dm, int section, LPWSTR buffer, int capacity, int index) {
  return dm && section >= 0 ? SECTINFO_GetString(dm, buffer, capacity, index, section, nullptr) : 0;
}
int GroupTranslation(tagDRVDEVMODE* dm, const OptionGroup& g, LPWSTR buffer, int capacity, int index) {
  int n = GroupText(dm, g.translation, buffer, capacity, index);
  return n ? n : GroupText(dm, g.fallback, buffer, capacity, index);
}

// The common steps of the three text calls: checks, the capacity, the
// getter, the stored count, the answer.
template <class Getter>
BOOL TextAnswer(tagDRVDEVMODE* dm, LPWSTR buffer, LPDWORD length, bool known, Getter getter) {
  // A null buffer makes this a size query: the incoming *length is ignored and capacity stays 0.
  // For the text "quire30" the stored answer is 8, terminator included.
  if (!dm || !length) return FALSE;
  int capacity = 0;
  if (buffer) {
    // There is no honest probe of a buffer on this system; a buffer given
    // with a count is taken to hold that many characters.
    LONG count = static_cast<LONG>(*length);
    // Refuses 0 and also counts above 0x7FFFFFFF, which turn negative in the cast. *length is left
    // as it was.
    if (count <= 0) return FALSE;
    capacity = count;
  }
  // Must come before the getter runs, since the callers' lambdas dereference an entry or group
  // pointer that may be null for an unknown key.
  if (!known) return FALSE;
  int answer = getter(buffer, capacity);
  *length = static_cast<DWORD>(answer);
  // The count is already stored at this point, so a getter that answers 0 fails the call and
  // leaves *length at 0.
  if (answer <= 0) return FALSE;
  // An answer above the capacity is the size needed, not the size written. "8.0.1107" with room
  // for 5 answers 9, so the call returns FALSE with 9 in *length. A text cut to fit answers no
  // more than the capacity and succeeds.
  return !(buffer && answer > capacity);
}

}  // namespace

extern "C" {

DWORD DDIGetDWord(tagDRVDEVMODE* dm, DWORD key) {
  // The size word is checked for reads only; DDISetDWord does not look at it.
  if (!dm || dm->wDevmodeSize != kDevmodeSize) return kFail;
  if (key < kDDIFirstGetKey) return kFail;
  const KeyEntry* k = Key(key);
  if (!k || !k->get) return kFail;
  return k->get(dm);
}

DWORD DDISetDWord(tagDRVDEVMODE* dm, DWORD key, DWORD value) {
  // Failure is 0 here, not kFail, and the lowest accepted key has its own limit, separate from the
  // one for reads.
  if (!dm || key < kDDIFirstSetKey) return 0;
  const KeyEntry* k = Key(key);
  if (!k || !k->set) return 0;
  return k->set(dm, value);
}

BOOL DDIGetString(tagDRVDEVMODE* dm, DWORD key, LPWSTR buffer, LPDWORD length) {
  const KeyEntry* k = Key(key);
  bool known = k && k->text;
  // The lambda uses k unchecked, which holds because TextAnswer calls it only when known is true.
  return TextAnswer(dm, buffer, length, known, [&](LPWSTR b, int capacity) { return k->text(dm, b, capacity); });
}

// No text can be set through this call; it ignores its arguments and leaves the count untouched.
BOOL DDISetString(tagDRVDEVMODE*, DWORD, LPCWSTR, LPDWORD) {
  return FALSE;
}

int DDIGetKeywordNumOptions(tagDRVDEVMODE* dm, DWORD key) {
  const OptionGroup* g = GroupOfKey(key);
  // Keeps -1 for a missing configuration or a key without options, distinct from 0 for a known
  // group whose list is empty, such as key 172 on a model without colour maps.
  if (!dm || !dm->hDeviceInfo || !g) return -1;
  return GroupCount(dm, *g);
}

int DDIGetKeywordDefaultOption(tagDRVDEVMODE* dm, DWORD key) {
  const OptionGroup* g = GroupOfKey(key);
  if (!dm || !dm->hDeviceInfo || !g) return -1;
  return GroupDefault(dm, *g);
}

BOOL DDIGetKeywordOptionString(tagDRVDEVMODE* dm, DWORD key, DWORD index, LPWSTR buffer, LPDWORD length) {
  const OptionGroup* g = GroupOfKey(key);
  if (!dm || !dm->hDeviceInfo) return FALSE;
  return TextAnswer(dm, buffer, length, g != nullptr, [&](LPWSTR b, int capacity) {
    // The index is not checked against the count here; past the last option the lookup answers 0
    // and the call fails.
    return GroupText(dm, g->option, b, capacity, static_cast<int>(index));
  });
}

BOOL DDIGetKeywordOptionTranslation(tagDRVDEVMODE* dm, DWORD key, DWORD index, LPWSTR buffer, LPDWORD length) {
  const OptionGroup* g = GroupOfKey(key);
  if (!dm || !dm->hDeviceInfo) return FALSE;
  return TextAnswer(dm, buffer, length, g != nullptr, [&](LPWSTR b, int capacity) {
    // Goes through GroupTranslation, so the fallback section applies here, unlike in the named
    // functions at the end.
    return GroupTranslation(dm, *g, b, capacity, static_cast<int>(index));
  });
}

void DDIGetCustDataPtr(tagDRVDEVMODE* dm, void** out) {
  // With a valid out, *out is always overwritten, so the caller never keeps a stale pointer. The
  // result points into the devmode's own memory and must not outlive it.
  if (!out) return;
  *out = dm ? ENV_CustData(dm) : nullptr;
}

}  // extern "C"

// ---- The option-list functions of each group ----

#define ORQ_OPTION_GROUP(Count, Default, Name, Internal, group)             \
  int Count(tagDRVDEVMODE* dm) {                                            \
    return GroupCount(dm, group);                                           \
  }                                                                         \
  int Default(tagDRVDEVMODE* dm) {                                          \
    return GroupDefault(dm, group);                                         \
  }                                                                         \
  int Name(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index) {     \
    return GroupText(dm, (group).translation, buffer, capacity, index);     \
  }                                                                         \
  int Internal(tagDRVDEVMODE* dm, LPWSTR buffer, int capacity, int index) { \
    return GroupText(dm, (group).option, buffer, capacity, index);          \
  }

// These functions return the raw character count instead of a BOOL: "A4 (210" cut to a capacity of
// 8 answers 8. The display-name functions read the translation section alone, so they can answer 0
// where DDIGetKeywordOptionTranslation finds a fallback.
ORQ_OPTION_GROUP(DDIGetPaperSizeCount, DDIDefaultPaperSize, DDIGetPaperSizeName, DDIGetInternalPaperSizeName,
                 kPaperGroup)
ORQ_OPTION_GROUP(DDIGetPaperSourceCount, DDIDefaultPaperSource, DDIGetPaperSourceName, DDIGetInternalPaperSourceName,
                 kTrayGroup)
ORQ_OPTION_GROUP(DDIGetResolutionCount, DDIDefaultResolution, DDIGetResolutionName, DDIGetInternalResolutionName,
                 kResGroup)
ORQ_OPTION_GROUP(DDIGetMediaTypeCount, DDIDefaultMediaType, DDIGetMediaTypeName, DDIGetInternalMediaTypeName,
                 kMediaGroup)
ORQ_OPTION_GROUP(DDIGetPaperDestCount, DDIDefaultPaperDest, DDIGetPaperDestName, DDIGetInternalPaperDestName, kBinGroup)
ORQ_OPTION_GROUP(DDIGetFontMappingCount, DDIDefaultFontMapping, DDIGetFontMappingName, DDIGetInternalFontMappingName,
                 kFontMapGroup)
ORQ_OPTION_GROUP(DDIGetDownloadMethodCount, DDIDefaultDownloadMethod, DDIGetDownloadMethodName,
                 DDIGetInternalDownloadMethodName, kDownloadGroup)
ORQ_OPTION_GROUP(DDIGetMonoHTCount, DDIDefaultMonoHT, DDIGetMonoHTName, DDIGetInternalMonoHTName, kMonoHTGroup)
ORQ_OPTION_GROUP(DDIGetColorMapCount, DDIDefaultColorMap, DDIGetColorMapName, DDIGetInternalColorMapName,
                 kColorMapGroup)
ORQ_OPTION_GROUP(DDIGetColorSpaceCount, DDIDefaultColorSpace, DDIGetColorSpaceName, DDIGetInternalColorSpaceName,
                 kColorSpaceGroup)

#undef ORQ_OPTION_GROUP
