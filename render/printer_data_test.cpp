// The printer-data tables: reading a value, the font substitutions and the
// resident soft fonts, with damaged values.
#include <cstring>

#include "gfx_test_fixture.h"

namespace {

using gfxtest::GfxTest;

// Records of 32 + 32 UTF-16 characters.
std::vector<BYTE> SubstTable(const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
  std::vector<BYTE> out;
  for (const auto& r : rows) {
    BYTE rec[128] = {};
    std::memcpy(rec, r.first.data(), std::min<size_t>(r.first.size(), 32) * 2);
    std::memcpy(rec + 64, r.second.data(), std::min<size_t>(r.second.size(), 32) * 2);
    out.insert(out.end(), rec, rec + sizeof rec);
  }
  return out;
}

// Records of 142 UTF-16 characters.
std::vector<BYTE> DLFontTable(const std::vector<std::u16string>& rows) {
  std::vector<BYTE> out;
  for (const auto& r : rows) {
    BYTE rec[kDLFontRecordBytes] = {};
    std::memcpy(rec, r.data(), std::min<size_t>(r.size(), kDLFontRecordChars) * 2);
    out.insert(out.end(), rec, rec + sizeof rec);
  }
  return out;
}

std::u16string Found(const std::vector<BYTE>& table, const std::u16string& face, DWORD style) {
  LPWSTR name = FindDLFont(table.data(), 3, face.c_str(), style, static_cast<DWORD>(table.size()));
  if (!name) return u"<none>";
  std::u16string s(name);
  gfx::FreeBlock(name);
  return s;
}

TEST(PrinterDataTest, TrueTypeSubstitutions) {
  const std::u16string full32(32, u'D');  // a device face that fills its field
  std::vector<BYTE> table = SubstTable({{u"Arial", u"Univers"}, {u"Times New Roman", full32}});
  WCHAR face[kTTSubstFaceChars + 1];
  ASSERT_TRUE(FindTrueTypeSubst(table.data(), static_cast<DWORD>(table.size()), u"Arial", face));
  EXPECT_EQ(std::u16string(face), u"Univers");
  ASSERT_TRUE(FindTrueTypeSubst(table.data(), static_cast<DWORD>(table.size()), u"Times New Roman", face));
  EXPECT_EQ(std::u16string(face), full32);  // terminated, not run into anything after it
  EXPECT_FALSE(FindTrueTypeSubst(table.data(), static_cast<DWORD>(table.size()), u"Arial Black", face));
  EXPECT_FALSE(FindTrueTypeSubst(table.data(), static_cast<DWORD>(table.size()), u"Aria", face));
  // A record cut short at the end of the value is not read.
  std::vector<BYTE> cut = SubstTable({{u"Arial", u"Univers"}, {u"Courier New", u"Courier"}});
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(FindTrueTypeSubst(cut.data(), static_cast<DWORD>(cut.size()), u"Courier New", face));
  // An empty host face ends the table.
  std::vector<BYTE> ended = SubstTable({{u"", u"X"}, {u"Arial", u"Univers"}});
  EXPECT_FALSE(FindTrueTypeSubst(ended.data(), static_cast<DWORD>(ended.size()), u"Arial", face));
}

TEST(PrinterDataTest, ResidentSoftFonts) {
  std::vector<BYTE> table = DLFontTable({u"Times:1 Roman", u"Arial:1 Regular;2 Bold"});
  EXPECT_EQ(Found(table, u"Arial", 2), u"Arial Bold");
  EXPECT_EQ(Found(table, u"Arial", 1), u"Arial Regular");
  EXPECT_EQ(Found(table, u"Arial", 0x103), u"Arial Regular");  // the low byte of the style bits
  EXPECT_EQ(Found(table, u"Arial", 4), u"<none>");
  EXPECT_EQ(Found(table, u"Courier", 1), u"<none>");  // walks the whole table
  // The face is what stands before the last colon.
  EXPECT_EQ(Found(DLFontTable({u"Od:d:1 X"}), u"Od:d", 1), u"Od:d X");
  // A suffix that would not fit the 64-byte name is cut, terminated.
  std::u16string longName = u"Arial:1 " + std::u16string(130, u'S');
  std::u16string got = Found(DLFontTable({longName}), u"Arial", 1);
  EXPECT_EQ(got.size(), 31u);
  EXPECT_EQ(got.substr(0, 6), u"Arial ");
  // A record without a terminator, or a short token, stays inside itself.
  std::u16string unterminated = u"Arial:1 " + std::u16string(kDLFontRecordChars - 8, u'T');
  EXPECT_EQ(Found(DLFontTable({unterminated}), u"Arial", 1).size(), 31u);
  EXPECT_EQ(Found(DLFontTable({u"Arial:1"}), u"Arial", 1), u"Arial ");
  // A record cut short at the end of the value is not read.
  std::vector<BYTE> cut = DLFontTable({u"Arial:1 Regular"});
  cut.resize(cut.size() - 2);
  EXPECT_EQ(Found(cut, u"Arial", 1), u"<none>");
}

class PrinterValueTest : public GfxTest {};

TEST_F(PrinterValueTest, ValuesByKeyIndex) {
  gfxtest::Printer& p = Install(gfxtest::kQuire30);
  DWORD size = 7;
  EXPECT_EQ(GetPrinterDataFromRegistry(p.handle, REGKEY_DLFONTS, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(GetByteFromRegistry(p.handle, REGKEY_WRITEPDLCOMMENT), 0);
  const BYTE one = 1;
  ASSERT_EQ(SetPrinterDataW(p.handle, u"WritePDLComment", REG_BINARY, &one, 1), ERROR_SUCCESS);
  EXPECT_EQ(GetByteFromRegistry(p.handle, REGKEY_WRITEPDLCOMMENT), 1);
  std::vector<BYTE> table = SubstTable({{u"Arial", u"Univers"}});
  ASSERT_EQ(SetPrinterDataW(p.handle, u"TTSubstTable", REG_BINARY, table.data(), static_cast<DWORD>(table.size())),
            ERROR_SUCCESS);
  BYTE* value = CurrentTrueTypeSubstTable(p.handle, &size);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(size, 128u);
  EXPECT_EQ(std::memcmp(value, table.data(), 128), 0);
  gfx::FreeBlock(value);
  EXPECT_EQ(GetPrinterDataFromRegistry(p.handle, 99, &size), nullptr);
  // The comment switch is read into the record at every document start.
  Device d = Enable(p);
  ASSERT_NE(d.pdev, nullptr);
  ASSERT_TRUE(DrvStartDoc(&d.so, nullptr, 1));
  EXPECT_EQ(d.pdev->bWritePDLComment, 1);
  ASSERT_TRUE(DrvEndDoc(&d.so, 0));
}

}  // namespace
