// Forms: the built-in table in Windows paper-code order, then the forms
// added to the store (<root>/spool/forms) in the order added.
#include <errno.h>

#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "spooler_internal.h"

using namespace spool_internal;

namespace {

// AllForms turns a row into a full Form by adding FORM_BUILTIN and an area, so a row needs only a
// name and a size.
struct BuiltinForm {
  const char16_t* name;
  LONG width_um;
  LONG height_um;
};

// Windows paper codes 1..118: code n is entry n - 1.  Sizes are portrait
// width x height in micrometres as the paper is named (inch sizes times
// 25400); the imageable area is the whole form.  Codes 48 and 49 are
// reserved by Windows and hold placeholders that match no real paper.
constexpr BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},                          // 1: 8.5 x 11 in
    {u"Letter Small", 215900, 279400},                    // 2
    {u"Tabloid", 279400, 431800},                         // 3: 11 x 17 in
    {u"Ledger", 431800, 279400},                          // 4: 17 x 11 in
    {u"Legal", 215900, 355600},                           // 5: 8.5 x 14 in
    {u"Statement", 139700, 215900},                       // 6: 5.5 x 8.5 in
    {u"Executive", 184150, 266700},                       // 7: 7.25 x 10.5 in
    {u"A3", 297000, 420000},                              // 8
    {u"A4", 210000, 297000},                              // 9
    {u"A4 Small", 210000, 297000},                        // 10
    {u"A5", 148000, 210000},                              // 11
    {u"B4 (JIS)", 257000, 364000},                        // 12
    {u"B5 (JIS)", 182000, 257000},                        // 13
    {u"Folio", 215900, 330200},                           // 14: 8.5 x 13 in
    {u"Quarto", 215000, 275000},                          // 15
    {u"10x14", 254000, 355600},                           // 16
    {u"11x17", 279400, 431800},                           // 17
    {u"Note", 215900, 279400},                            // 18
    {u"Envelope #9", 98425, 225425},                      // 19: 3.875 x 8.875 in
    {u"Envelope #10", 104775, 241300},                    // 20: 4.125 x 9.5 in
    {u"Envelope #11", 114300, 263525},                    // 21: 4.5 x 10.375 in
    {u"Envelope #12", 120650, 279400},                    // 22: 4.75 x 11 in
    {u"Envelope #14", 127000, 292100},                    // 23: 5 x 11.5 in
    {u"C size sheet", 431800, 558800},                    // 24: 17 x 22 in
    {u"D size sheet", 558800, 863600},                    // 25: 22 x 34 in
    {u"E size sheet", 863600, 1117600},                   // 26: 34 x 44 in
    {u"Envelope DL", 110000, 220000},                     // 27
    {u"Envelope C5", 162000, 229000},                     // 28
    {u"Envelope C3", 324000, 458000},                     // 29
    {u"Envelope C4", 229000, 324000},                     // 30
    {u"Envelope C6", 114000, 162000},                     // 31
    {u"Envelope C65", 114000, 229000},                    // 32
    {u"Envelope B4", 250000, 353000},                     // 33
    {u"Envelope B5", 176000, 250000},                     // 34
    {u"Envelope B6", 176000, 125000},                     // 35
    {u"Envelope", 110000, 230000},                        // 36
    {u"Envelope Monarch", 98425, 190500},                 // 37: 3.875 x 7.5 in
    {u"6 3/4 Envelope", 92075, 165100},                   // 38: 3.625 x 6.5 in
    {u"US Std Fanfold", 377825, 279400},                  // 39: 14.875 x 11 in
    {u"German Std Fanfold", 215900, 304800},              // 40: 8.5 x 12 in
    {u"German Legal Fanfold", 215900, 330200},            // 41: 8.5 x 13 in
    {u"B4 (ISO)", 250000, 353000},                        // 42
    {u"Japanese Postcard", 100000, 148000},               // 43
    {u"9x11", 228600, 279400},                            // 44
    {u"10x11", 254000, 279400},                           // 45
    {u"15x11", 381000, 279400},                           // 46
    {u"Envelope Invite", 220000, 220000},                 // 47
    {u"Reserved48", 1000, 1000},                          // 48: reserved
    {u"Reserved49", 1000, 1000},                          // 49: reserved
    {u"Letter Extra", 241300, 304800},                    // 50: 9.5 x 12 in
    {u"Legal Extra", 241300, 381000},                     // 51: 9.5 x 15 in
    {u"Tabloid Extra", 296926, 457200},                   // 52: 11.69 x 18 in
    {u"A4 Extra", 235458, 322326},                        // 53: 9.27 x 12.69 in
    {u"Letter Transverse", 215900, 279400},               // 54
    {u"A4 Transverse", 210000, 297000},                   // 55
    {u"Letter Extra Transverse", 241300, 304800},         // 56
    {u"Super A", 227000, 356000},                         // 57
    {u"Super B", 305000, 487000},                         // 58
    {u"Letter Plus", 215900, 322326},                     // 59: 8.5 x 12.69 in
    {u"A4 Plus", 210000, 330000},                         // 60
    {u"A5 Transverse", 148000, 210000},                   // 61
    {u"B5 (JIS) Transverse", 182000, 257000},             // 62
    {u"A3 Extra", 322000, 445000},                        // 63
    {u"A5 Extra", 174000, 235000},                        // 64
    {u"B5 (ISO) Extra", 201000, 276000},                  // 65
    {u"A2", 420000, 594000},                              // 66
    {u"A3 Transverse", 297000, 420000},                   // 67
    {u"A3 Extra Transverse", 322000, 445000},             // 68
    {u"Japanese Double Postcard", 200000, 148000},        // 69
    {u"A6", 105000, 148000},                              // 70
    {u"Japanese Envelope Kaku #2", 240000, 332000},       // 71
    {u"Japanese Envelope Kaku #3", 216000, 277000},       // 72
    {u"Japanese Envelope Chou #3", 120000, 235000},       // 73
    {u"Japanese Envelope Chou #4", 90000, 205000},        // 74
    {u"Letter Rotated", 279400, 215900},                  // 75
    {u"A3 Rotated", 420000, 297000},                      // 76
    {u"A4 Rotated", 297000, 210000},                      // 77
    {u"A5 Rotated", 210000, 148000},                      // 78
    {u"B4 (JIS) Rotated", 364000, 257000},                // 79
    {u"B5 (JIS) Rotated", 257000, 182000},                // 80
    {u"Japanese Postcard Rotated", 148000, 100000},       // 81
    {u"Double Japan Postcard Rotated", 148000, 200000},   // 82
    {u"A6 Rotated", 148000, 105000},                      // 83
    {u"Japan Envelope Kaku #2 Rotated", 332000, 240000},  // 84
    {u"Japan Envelope Kaku #3 Rotated", 277000, 216000},  // 85
    {u"Japan Envelope Chou #3 Rotated", 235000, 120000},  // 86
    {u"Japan Envelope Chou #4 Rotated", 205000, 90000},   // 87
    {u"B6 (JIS)", 128000, 182000},                        // 88
    {u"B6 (JIS) Rotated", 182000, 128000},                // 89
    {u"12x11", 304800, 279400},                           // 90
    {u"Japan Envelope You #4", 105000, 235000},           // 91
    {u"Japan Envelope You #4 Rotated", 235000, 105000},   // 92
    {u"PRC 16K", 146000, 215000},                         // 93
    {u"PRC 32K", 97000, 151000},                          // 94
    {u"PRC 32K(Big)", 97000, 151000},                     // 95
    {u"PRC Envelope #1", 102000, 165000},                 // 96
    {u"PRC Envelope #2", 102000, 176000},                 // 97
    {u"PRC Envelope #3", 125000, 176000},                 // 98
    {u"PRC Envelope #4", 110000, 208000},                 // 99
    {u"PRC Envelope #5", 110000, 220000},                 // 100
    {u"PRC Envelope #6", 120000, 230000},                 // 101
    {u"PRC Envelope #7", 160000, 230000},                 // 102
    {u"PRC Envelope #8", 120000, 309000},                 // 103
    {u"PRC Envelope #9", 229000, 324000},                 // 104
    {u"PRC Envelope #10", 324000, 458000},                // 105
    {u"PRC 16K Rotated", 215000, 146000},                 // 106
    {u"PRC 32K Rotated", 151000, 97000},                  // 107
    {u"PRC 32K(Big) Rotated", 151000, 97000},             // 108
    {u"PRC Envelope #1 Rotated", 165000, 102000},         // 109
    {u"PRC Envelope #2 Rotated", 176000, 102000},         // 110
    {u"PRC Envelope #3 Rotated", 176000, 125000},         // 111
    {u"PRC Envelope #4 Rotated", 208000, 110000},         // 112
    {u"PRC Envelope #5 Rotated", 220000, 110000},         // 113
    {u"PRC Envelope #6 Rotated", 230000, 120000},         // 114
    {u"PRC Envelope #7 Rotated", 230000, 160000},         // 115
    {u"PRC Envelope #8 Rotated", 309000, 120000},         // 116
    {u"PRC Envelope #9 Rotated", 324000, 229000},         // 117
    {u"PRC Envelope #10 Rotated", 458000, 324000},        // 118
};
// A row's position is its paper code, so a missing or extra row would shift the codes after it.
// This check catches a changed number of rows but not two rows in the wrong order.
static_assert(sizeof(kBuiltinForms) / sizeof(kBuiltinForms[0]) == 118);

// The shape shared by built-in and added forms. `size` and `area` are in micrometres, and `area`
// is measured from the top left corner of the sheet.
struct Form {
  std::u16string name;
  DWORD flags = FORM_USER;
  SIZEL size{};
  RECTL area{};
};

// Forms file tag; stored, never changes.
constexpr uint32_t kFormsMagic = 0x4651524F;  // "ORQF"
// LoadAddedForms accepts this exact value only. A change to the layout that EncodeForms writes
// needs a new number here, and files with the old number then read as holding no added forms.
constexpr uint32_t kFormsVersion = 1;

// The area must not be empty and must lie on the sheet; its right and bottom edges may touch the
// sheet's. For a 1000 x 1000 form, {0, 0, 1000, 1000} passes, {0, 0, 1001, 1000} fails because
// right is beyond cx, and {500, 0, 400, 1000} fails because left is not below right. AddFormW
// applies this to the caller's form and LoadAddedForms to what it reads back.
bool ValidGeometry(const SIZEL& size, const RECTL& area) {
  return size.cx > 0 && size.cy > 0 && area.left >= 0 && area.top >= 0 && area.left < area.right &&
         area.top < area.bottom && area.right <= size.cx && area.bottom <= size.cy;
}

// Lays out the whole file: magic, version and count, then the name, flags and six coordinates of
// each form in turn. LoadAddedForms reads the fields in this same order, so the two must change
// together.
std::vector<uint8_t> EncodeForms(const std::vector<Form>& forms) {
  RecordWriter w;
  w.U32(kFormsMagic);
  w.U32(kFormsVersion);
  w.U32(static_cast<uint32_t>(forms.size()));
  for (const Form& f : forms) {
    w.Str(f.name);
    w.U32(f.flags);
    // The order cx, cy, left, top, right, bottom is part of the file format; the reading loop in
    // LoadAddedForms walks the same six fields.
    for (LONG v : {f.size.cx, f.size.cy, f.area.left, f.area.top, f.area.right, f.area.bottom}) w.I32(v);
  }
  return w.bytes();
}

// The added forms; a file that does not read back counts as none, so that
// a damaged file cannot take the built-in forms with it.
std::vector<Form> LoadAddedForms() {
  // The callers hold SpoolMutex while this runs; AddFormW and DeleteFormW hold the StoreLock as
  // well, because they write back what they read here.
  std::vector<uint8_t> bytes;
  // A failed read gives an empty list rather than an error, so EnumFormsW still answers with the
  // 118 built-in forms.
  if (ReadFileBounded(SpoolPath("forms"), kMaxRecordBytes, &bytes) != 0) return {};
  RecordReader in(bytes.data(), bytes.size());
  uint32_t magic = 0, version = 0, count = 0;
  in.U32(&magic);
  in.U32(&version);
  in.U32(&count);
  // One ok() test serves the three reads above it. The count is checked against kMaxForms before
  // it sizes the vector, so a damaged count cannot ask for a huge allocation.
  if (!in.ok() || magic != kFormsMagic || version != kFormsVersion || count > kMaxForms) return {};
  std::vector<Form> forms(count);
  for (Form& f : forms) {
    in.Str(&f.name, kMaxNameUnits);
    in.U32(&f.flags);
    for (LONG* v : {&f.size.cx, &f.size.cy, &f.area.left, &f.area.top, &f.area.right, &f.area.bottom}) in.I32(v);
    // One bad record discards the whole list, including the forms already read. Names vary in
    // length and records lie back to back, so after a bad one there is no known place to go on
    // from.
    if (!in.ok() || f.name.empty() || f.flags > FORM_PRINTER || !ValidGeometry(f.size, f.area)) return {};
  }
  // Bytes left over mean that the count and the contents disagree, which is treated as damage too.
  if (!in.AtEnd()) return {};
  return forms;
}

// Built-in forms go first so that paper code n stays at index n - 1; the first added form is at
// index 118. The forms file is read again on every call, under the SpoolMutex that the caller
// holds.
std::vector<Form> AllForms() {
  std::vector<Form> forms;
  for (const BuiltinForm& b : kBuiltinForms) {
    // The area runs from the corner 0, 0 to the full size: A4 gets size 210000 x 297000 and area
    // {0, 0, 210000, 297000}.
    forms.push_back(Form{b.name, FORM_BUILTIN, {b.width_um, b.height_um}, {0, 0, b.width_um, b.height_um}});
  }
  // The returned vector lives until the loop ends and nobody else uses it, so its forms can be
  // moved out instead of copied.
  for (Form& f : LoadAddedForms()) forms.push_back(std::move(f));
  return forms;
}

// Takes SpoolMutex itself, so it must be called before the caller locks that mutex, which a thread
// cannot lock twice. The entry points return FALSE on a false answer without setting an error,
// which leaves the error code to LookupPrinter.
bool KnownHandle(HANDLE printer) {
  std::lock_guard<std::mutex> guard(SpoolMutex());
  return LookupPrinter(printer) != nullptr;
}

}  // namespace

extern "C" {

// Answers in the usual two steps: a call with too small a buffer fails and reports the size in
// `needed`, and a second call with that size gets the records. The list can grow between the two,
// so a caller must be ready for the second call to fail as well.
BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
  // Cleared before the first check, so that a failed call reports no forms.
  if (returned) *returned = 0;
  if (!KnownHandle(printer)) return FALSE;
  if (level != 1) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  std::vector<Form> forms;
  {
    // The mutex is held only while the list is gathered. Packing works on this call's own copy and
    // needs no lock.
    std::lock_guard<std::mutex> guard(SpoolMutex());
    forms = AllForms();
  }
  BOOL ok = PackAnswer(buffer, size, needed, [&](Arena& a) {
    // The record array is reserved before any name is added, so the records stay together and the
    // caller can step through them as an array of FORM_INFO_1W.
    size_t base = a.Reserve(sizeof(FORM_INFO_1W) * forms.size(), 8);
    for (size_t i = 0; i < forms.size(); ++i) {
      FORM_INFO_1W info{};
      info.Flags = forms[i].flags;
      // The name is put into the answer itself because `forms` is gone once the call returns.
      info.pName = a.Str(forms[i].name);
      info.Size = forms[i].size;
      info.ImageableArea = forms[i].area;
      a.Put(base + i * sizeof(FORM_INFO_1W), info);
    }
  });
  if (ok && returned) *returned = static_cast<DWORD>(forms.size());
  return ok;
}

// Checks the arguments first, then under both locks looks for a name clash and a full list, and
// finally rewrites the whole file with the new form at the end.
BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form) {
  if (!KnownHandle(printer)) return FALSE;
  if (level != 1) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  if (!form) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(form);
  Form f;
  // The length limit is the one LoadAddedForms reads names with, so a name accepted here also
  // reads back.
  if (!CopyCallerString(info->pName, kMaxNameUnits, &f.name) || f.name.empty()) {
    SetLastError(ERROR_INVALID_FORM_NAME);
    return FALSE;
  }
  // The fields are copied first and checked in the copy, so what was checked is what gets stored.
  f.flags = info->Flags;
  f.size = info->Size;
  f.area = info->ImageableArea;
  // Built-in forms come only from the table.
  if ((f.flags != FORM_USER && f.flags != FORM_PRINTER) || !ValidGeometry(f.size, f.area)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The mutex comes first and the store lock second, as in DeleteFormW. Both stay held from the
  // load to the write; otherwise two adds could start from the same list and the later write would
  // lose the other's form.
  std::lock_guard<std::mutex> guard(SpoolMutex());
  StoreLock lock;
  if (!lock.HeldOrDenied()) return FALSE;
  std::vector<Form> added = LoadAddedForms();
  // Names are unique regardless of case across both lists: "a4" is refused because of "A4".
  // DeleteFormW finds a form by name alone and relies on this.
  for (const BuiltinForm& b : kBuiltinForms) {
    if (EqualNoCase(b.name, f.name)) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
  }
  for (const Form& g : added) {
    if (EqualNoCase(g.name, f.name)) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
  }
  // A list of exactly kMaxForms still loads, but one more would make LoadAddedForms reject the
  // whole file, so the add is refused here.
  if (added.size() >= kMaxForms) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  added.push_back(std::move(f));
  // `added` is a local copy, so a failed write leaves nothing in memory to undo.
  if (DWORD err = WriteRecord(SpoolPath("forms"), EncodeForms(added))) {
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

// Removes one added form by name, ignoring case, and rewrites the file without it.
BOOL DeleteFormW(HANDLE printer, LPCWSTR name) {
  if (!KnownHandle(printer)) return FALSE;
  std::u16string wanted;
  if (!CopyCallerString(name, kMaxNameUnits, &wanted) || wanted.empty()) {
    SetLastError(ERROR_INVALID_FORM_NAME);
    return FALSE;
  }
  // The table is constant, so this runs before any lock is taken. It gives built-in names a
  // different error from unknown ones.
  for (const BuiltinForm& b : kBuiltinForms) {
    if (EqualNoCase(b.name, wanted)) {
      SetLastError(ERROR_INVALID_PARAMETER);  // built-in forms stay
      return FALSE;
    }
  }
  std::lock_guard<std::mutex> guard(SpoolMutex());
  StoreLock lock;
  if (!lock.HeldOrDenied()) return FALSE;
  std::vector<Form> added = LoadAddedForms();
  for (size_t i = 0; i < added.size(); ++i) {
    if (EqualNoCase(added[i].name, wanted)) {
      // Later forms move up one place and keep their order. The loop returns right after, so the
      // changed indexes do not matter here.
      added.erase(added.begin() + static_cast<std::ptrdiff_t>(i));
      if (DWORD err = WriteRecord(SpoolPath("forms"), EncodeForms(added))) {
        SetLastError(err);
        return FALSE;
      }
      return TRUE;
    }
  }
  // Reached when no added form has the name; the file has not been written.
  SetLastError(ERROR_INVALID_FORM_NAME);
  return FALSE;
}

}  // extern "C"
