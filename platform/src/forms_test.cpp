/*
 * Exercises the form calls through a server handle, the way a client program would. The fixture
 * opens the handle before a test and closes it afterwards; its helpers wrap the two-step
 * enumeration and the building of a FORM_INFO_1W. One test compares chosen built-in rows with
 * their paper codes, the other adds, refuses and deletes forms and reads the list back after the
 * changes. The expected counts and indexes hold only if the store starts without added forms.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "temp_root.h"

namespace {

// Owns its name, because pName in the enumerated record is a bare pointer that must not outlive
// Enum's local buffer.
struct FormView {
  DWORD flags;
  std::u16string name;
  SIZEL size;
  RECTL area;
};

class Forms : public orq_test::TempRootTest {
 protected:
  // A null name opens the print server itself, so no printer has to be installed.
  void SetUp() override { ASSERT_TRUE(OpenPrinterW(nullptr, &server_, nullptr)); }
  void TearDown() override { ClosePrinter(server_); }

  std::vector<FormView> Enum() {
    DWORD needed = 0, returned = 0;
    // The first call passes no buffer and must fail, but it still has to report the size needed.
    EXPECT_FALSE(EnumFormsW(server_, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buf(needed);
    if (!EnumFormsW(server_, 1, buf.data(), needed, &needed, &returned)) return {};
    std::vector<FormView> out;
    for (DWORD i = 0; i < returned; ++i) {
      FORM_INFO_1W f;
      // Copied out because the buffer is plain bytes, not an array of FORM_INFO_1W objects.
      std::memcpy(&f, buf.data() + i * sizeof f, sizeof f);
      out.push_back({f.Flags, f.pName, f.Size, f.ImageableArea});
    }
    return out;
  }

  BOOL Add(const char16_t* name, LONG cx, LONG cy, RECTL area, DWORD flags = FORM_PRINTER) {
    FORM_INFO_1W f{flags, const_cast<LPWSTR>(name), {cx, cy}, area};
    return AddFormW(server_, 1, reinterpret_cast<LPBYTE>(&f));
  }

  HANDLE server_ = 0;
};

TEST_F(Forms, BuiltinFormsInPaperCodeOrder) {
  std::vector<FormView> forms = Enum();
  ASSERT_EQ(forms.size(), 118u);
  struct Row {
    int code;
    const char16_t* name;
    LONG cx, cy;  // micrometres
  } rows[] = {
      {1, u"Letter", 215900, 279400},  // 8.5 x 11 in
      {5, u"Legal", 215900, 355600},   // 8.5 x 14 in
      {8, u"A3", 297000, 420000},
      {9, u"A4", 210000, 297000},
      {11, u"A5", 148000, 210000},
      {20, u"Envelope #10", 104775, 241300},  // 4.125 x 9.5 in
      {118, u"PRC Envelope #10 Rotated", 458000, 324000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const FormView& f = forms[static_cast<size_t>(r.code - 1)];
    EXPECT_EQ(f.name, r.name);
    EXPECT_EQ(f.flags, FORM_BUILTIN);
    EXPECT_EQ(f.size.cx, r.cx);
    EXPECT_EQ(f.size.cy, r.cy);
    EXPECT_EQ(f.area.left, 0);
    EXPECT_EQ(f.area.top, 0);
    EXPECT_EQ(f.area.right, r.cx);
    EXPECT_EQ(f.area.bottom, r.cy);
  }
  // Every built-in name is distinct ignoring case: AddFormW relies on it.
  for (size_t i = 0; i < forms.size(); ++i) {
    // Compares without regard to case, so names differing only in case would fail here.
    for (size_t j = i + 1; j < forms.size(); ++j) EXPECT_NE(lstrcmpiW(forms[i].name.c_str(), forms[j].name.c_str()), 0);
  }
}

TEST_F(Forms, AddedFormsFollowInOrderAndNamesStayUnique) {
  // The area leaves a margin of 4233 on every side: 203200 - 4233 = 198967 and 762000 - 4233 =
  // 757767.
  ASSERT_TRUE(Add(u"Banner 8x30", 203200, 762000, {4233, 4233, 198967, 757767}));
  ASSERT_TRUE(Add(u"Card", 100000, 150000, {0, 0, 100000, 150000}, FORM_USER));

  struct Refused {
    const char16_t* name;
    LONG cx, cy;
    RECTL area;
    DWORD flags;
    DWORD error;
  } refused[] = {
      {u"banner 8X30", 1000, 1000, {0, 0, 1000, 1000}, FORM_PRINTER, ERROR_FILE_EXISTS},  // an added name
      {u"a4", 1000, 1000, {0, 0, 1000, 1000}, FORM_PRINTER, ERROR_FILE_EXISTS},           // a built-in name
      {u"Zero", 0, 1000, {0, 0, 0, 1000}, FORM_PRINTER, ERROR_INVALID_PARAMETER},
      {u"Area outside", 1000, 1000, {0, 0, 1001, 1000}, FORM_PRINTER, ERROR_INVALID_PARAMETER},
      {u"Area reversed", 1000, 1000, {500, 0, 400, 1000}, FORM_PRINTER, ERROR_INVALID_PARAMETER},
      {u"Builtin flag", 1000, 1000, {0, 0, 1000, 1000}, FORM_BUILTIN, ERROR_INVALID_PARAMETER},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(OrqUtf16ToUtf8(r.name));
    // Cleared so that an error left by the previous row cannot pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(Add(r.name, r.cx, r.cy, r.area, r.flags));
    EXPECT_EQ(GetLastError(), r.error);
  }

  std::vector<FormView> forms = Enum();
  // 118 built-in forms plus the two added; the refused ones left nothing behind.
  ASSERT_EQ(forms.size(), 120u);
  EXPECT_EQ(forms[118].name, u"Banner 8x30");
  EXPECT_EQ(forms[118].flags, FORM_PRINTER);
  EXPECT_EQ(forms[118].area.right, 198967);
  EXPECT_EQ(forms[119].name, u"Card");

  // Deleting takes added forms only.
  EXPECT_FALSE(DeleteFormW(server_, u"Letter"));
  EXPECT_TRUE(DeleteFormW(server_, u"BANNER 8x30"));
  // The form is already gone, so the same name is now unknown.
  EXPECT_FALSE(DeleteFormW(server_, u"Banner 8x30"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FORM_NAME);
  forms = Enum();
  ASSERT_EQ(forms.size(), 119u);
  EXPECT_EQ(forms[118].name, u"Card");

  DWORD needed = 0, returned = 0;
  // Handle 0 must be reported as such, ahead of the missing buffer.
  EXPECT_FALSE(EnumFormsW(0, 1, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
