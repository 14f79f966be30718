/*
 * Checks face groups and name matching directly, and the rest through the exported calls on an
 * installed test printer with a known set of host fonts. A typical test makes a printer, opens a
 * session, fetches the lists, edits and closes. Results are compared in up to three places: the
 * session, the per-printer INI file and the TTSubstTable printer data. The font table belongs to
 * the process and outlives a devmode, so the fixture frees it around each test, and tests free it
 * themselves where stored values must be read afresh. The fixture's helpers need MakePrinter to
 * have run.
 */
#include "settings/fontsubst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api_test_fixture.h"
#include "platform/profile.h"
#include "platform/spooler.h"
#include "platform/text.h"
#include "settings/cfg_access.h"
#include "settings/devmode.h"
#include "test_fonts.h"

namespace {

using apitest::Utf8;

// Only the resident font count varies; it selects the base group, so 45 leads to group 2 with its
// 17 faces.
std::string Pdd(int rom_fonts) {
  return "*PDD-ORB: 1.0\n*Product: \"Font Test\"\n*PrinterLanguage: pclxl\n*NumPrinterFonts: " +
         std::to_string(rom_fonts) +
         "\n*PageSize A4/A4: \"2\"\n*PaperDimension A4: \"595.3 841.9\"\n"
         "*ImageableArea A4: \"12 12 583.3 829.9\"\n*DefaultPageSize: A4\n"
         "*Resolution 600dpi/600 dpi: \"600\"\n*DefaultResolution: 600dpi\n"
         "*InputSlot Auto/Automatic: \"auto\"\n*DefaultInputSlot: Auto\n";
}

// Stops at 32 characters as well as at a zero, because a full slot has no terminator.
std::string Face(const WCHAR* slot) {
  std::u16string s;
  for (int i = 0; i < kFaceChars && slot[i]; ++i) s.push_back(slot[i]);
  return Utf8(s);
}

// A printer of the description "fonttest.pdd" (per-printer INI file
// FONTTEST.INI), a host whose TrueType families are Arial, Arial Black,
// DejaVu Sans, Symbol, Times New Roman and Wingdings, and a driver devmode
// for it.
class FontSubstTest : public apitest::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A table left in the process would be handed to this test's printer too, since one table
    // serves all devmodes.
    FreeFontSubTable();
    struct {
      const char* file;
      const char* family;
    } renamed[] = {{"arial.ttf", "Arial"},
                   {"ariblk.ttf", "Arial Black"},
                   {"symbol.ttf", "Symbol"},
                   {"times.ttf", "Times New Roman"},
                   {"wingding.ttf", "Wingdings"}};
    // Copies of one font file serve under different family names, as these tests look at names and
    // not at glyphs.
    for (const auto& r : renamed)
      if (!orq_test::InstallRenamedFont("DejaVuSans.ttf", r.file, r.family)) GTEST_SKIP() << "DejaVu fonts missing";
    // The sixth family keeps its own name, which no resident face shares, so it has no default
    // substitute.
    ASSERT_TRUE(orq_test::InstallDejaVu("DejaVuSans.ttf"));
  }
  void TearDown() override {
    // Still null when SetUp skipped the test, because TearDown runs even then.
    if (dm_) {
      // A test that stopped early may leave its session open; discarding frees the lists without
      // storing anything.
      if (dm_->bFontSubsOpen) DDICloseFontSubstitutions(dm_, FS_CLOSE_DISCARD);
      DiscardDeviceInfo(dm_);
    }
    FreeFontSubTable();
    ApiTest::TearDown();
  }

  // A printer "Font Printer<suffix>" of "fonttest<suffix>.pdd".
  tagDRVDEVMODE* MakePrinter(int rom_fonts, BYTE font_mapping = 0, const std::string& suffix = "") {
    // The suffix gives a printer its own name, description and INI file: "45_4" leads to
    // FONTTEST45_4.INI. Cases in one test can thus start without each other's stored values.
    std::u16string name = u"Font Printer" + OrqUtf8ToUtf16(suffix);
    ini_ = u"FONTTEST" + OrqUtf8ToUtf16(suffix) + u".INI";
    printer_ = Install(name, WritePdd("fonttest" + suffix + ".pdd", Pdd(rom_fonts)));
    dm_ = &storage_;
    InitDevmode(dm_, printer_, name);
    dm_->bFontMapping = font_mapping;
    return dm_;
  }

  // The default of -1 tells "never stored" from a stored count of 0, the same distinction
  // ReadSubsTable makes.
  int IniCount() { return static_cast<int>(GetPrivateProfileIntW(u"SubFontCount", u"Count", -1, ini_.c_str())); }
  std::string IniValue(const char16_t* key) {
    WCHAR buf[64];
    GetPrivateProfileStringW(u"SubFonts", key, u"<none>", buf, 64, ini_.c_str());
    return Utf8(buf);
  }
  // A null key removes the whole section.
  void WriteIni(const char16_t* section, const char16_t* key, const char16_t* value) {
    WritePrivateProfileStringW(section, key, value, ini_.c_str());
  }
  // The TTSubstTable records as "host=device" pairs; "<absent>" without it.
  std::vector<std::string> Stored() {
    // An existing value without records yields an empty vector, which differs from "<absent>".
    DWORD type = 0, needed = 0;
    std::vector<BYTE> data(4096);
    if (GetPrinterDataW(printer_, u"TTSubstTable", &type, data.data(), static_cast<DWORD>(data.size()), &needed) !=
        ERROR_SUCCESS)
      return {"<absent>"};
    EXPECT_EQ(type, REG_BINARY);
    // The value must consist of whole records, or the loop below would silently leave out a tail.
    EXPECT_EQ(needed % sizeof(tagTTSUBST), 0u);
    std::vector<std::string> out;
    for (DWORD at = 0; at + sizeof(tagTTSUBST) <= needed; at += sizeof(tagTTSUBST)) {
      // Copied out because the byte buffer promises no alignment for a record.
      tagTTSUBST rec;
      std::memcpy(&rec, data.data() + at, sizeof rec);
      out.push_back(Face(rec.szHostFont) + "=" + Face(rec.szDevFont));
    }
    return out;
  }
  // Host names and their device names ("-" for none) through a session.
  std::vector<std::string> Session() {
    // The counts come first: they size the buffers and set the bounds in the devmode that the next
    // request obeys.
    WORD host = 0, dev = 0;
    EXPECT_EQ(DDIGetSubstitutionFontList(dm_, FS_LIST_COUNTS, nullptr, &dev, nullptr, &host, nullptr), FS_OK);
    std::vector<WCHAR> hosts(host * kFaceChars), devs(dev * kFaceChars);
    std::vector<DWORD> indexes(host);
    // Also fills the session's own lists, which the lookups below and later edits depend on. Edits
    // made earlier in the session are overwritten.
    EXPECT_EQ(DDIGetSubstitutionFontList(dm_, FS_LIST_ALL, devs.data(), nullptr, hosts.data(), nullptr, indexes.data()),
              FS_OK);
    std::vector<std::string> out;
    for (WORD i = 0; i < host; ++i) {
      WCHAR device[kFaceChars] = {};
      // The slot is passed without a terminator of its own; the matching reads at most 32
      // characters of it.
      DWORD rc = DDIGetSubstitutionFont(dm_, &hosts[i * kFaceChars], device);
      out.push_back(Face(&hosts[i * kFaceChars]) + "=" + (rc == FS_OK ? Face(device) : "-"));
    }
    return out;
  }

  tagDRVDEVMODE storage_{};
  tagDRVDEVMODE* dm_ = nullptr;
  std::u16string ini_;
  HANDLE printer_ = 0;
};

TEST(FontSubstFaces, BaseGroupsTakeTheirFamilies) {
  // Counts other than 12, 45 and 80 map to group 0, and no face row belongs to a group that low.
  struct Case {
    int rom_fonts, group, faces;
  } cases[] = {{12, 1, 3}, {45, 2, 17}, {80, 3, 30}, {0, 0, 0}, {7, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(FS_BaseGroup(c.rom_fonts), c.group) << c.rom_fonts;
    EXPECT_EQ(FS_DeviceFaceCount(c.group), c.faces) << c.group;
  }
  // Positions start at 0 and follow the family order, not the alphabet: the third face of group 1
  // is Courier.
  EXPECT_EQ(Utf8(FS_DeviceFace(1, 2)), "Courier");
  EXPECT_EQ(Utf8(FS_DeviceFace(3, 29)), "CourierPS");
  // Group 2 has positions 0 to 16, so 17 is the first one outside.
  EXPECT_EQ(FS_DeviceFace(2, 17), nullptr);
}

TEST(FontSubstFaces, NamesMatchWholeOrByA32CharacterPrefix) {
  const char16_t k32[] = u"Abcdefghijklmnopqrstuvwxyz012345";  // 32 characters
  WCHAR slot32[kFaceChars];
  std::memcpy(slot32, k32, sizeof slot32);  // unterminated, as a full row holds it
  // The arguments are not interchangeable: a 32-character name skips the check that the candidate
  // ends there too. "Arial" has only 5 characters, so the longer "Arial Black" is rejected by its
  // length.
  struct Case {
    const char16_t* name;
    const char16_t* candidate;
    bool match;
  } cases[] = {
      {u"Arial", u"arial", true},
      {u"Arial Black", u"Arial", false},
      {u"Arial", u"Arial Black", false},
      {k32, u"Abcdefghijklmnopqrstuvwxyz012345 and more", true},  // a full row matches what begins with it
      {u"", u"", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FontNamesMatch(c.name, c.candidate) != 0, c.match) << Utf8(c.name) << " / " << Utf8(c.candidate);
  // Reading must stop at the 32nd character here, because nothing ends the slot.
  EXPECT_TRUE(FontNamesMatch(slot32, k32));
}

TEST_F(FontSubstTest, FirstUseStoresTheSameNamedDeviceFaces) {
  MakePrinter(45);
  // Opening asks for the counts, which builds the table; finding no stored count, that step writes
  // the defaults. The storage is therefore filled before any commit.
  ASSERT_EQ(DDIOpenFontSubstitutions(dm_), FS_OK);
  // Six host families were installed by SetUp, and group 2 has 17 device faces.
  EXPECT_EQ(dm_->wHostFontCount, 6);
  EXPECT_EQ(dm_->wDevFontCount, 17);

  // Device faces come sorted.
  std::vector<WCHAR> devs(17 * kFaceChars);
  // The names can be requested without the counts here, since opening already recorded them in the
  // devmode.
  ASSERT_EQ(DDIGetSubstitutionFontList(dm_, FS_LIST_DEV_NAMES, devs.data(), nullptr, nullptr, nullptr, nullptr), FS_OK);
  EXPECT_EQ(Face(&devs[0]), "Albertus Extra Bold");
  EXPECT_EQ(Face(&devs[1 * kFaceChars]), "Albertus Medium");
  EXPECT_EQ(Face(&devs[2 * kFaceChars]), "Antique Olive");
  EXPECT_EQ(Face(&devs[3 * kFaceChars]), "Arial");

  // Every host family with a device face of its own name is substituted;
  // Arial Black is not Arial.
  std::vector<std::string> expected = {
      "Arial=Arial",        "Arial Black=-", "DejaVu Sans=-", "Symbol=Symbol", "Times New Roman=Times New Roman",
      "Wingdings=Wingdings"};
  EXPECT_EQ(Session(), expected);
  // Of the six host families, Arial Black and DejaVu Sans have no device face of their name, which
  // leaves four.
  EXPECT_EQ(IniCount(), 4);
  EXPECT_EQ(IniValue(u"Times New Roman"), "Times New Roman");
  EXPECT_EQ(IniValue(u"Arial Black"), "<none>");
  std::vector<std::string> stored = {"Arial=Arial", "Symbol=Symbol", "Times New Roman=Times New Roman",
                                     "Wingdings=Wingdings"};
  // Records follow the sorted host rows and leave out families without a substitute.
  EXPECT_EQ(Stored(), stored);
  EXPECT_EQ(DDICloseFontSubstitutions(dm_, FS_CLOSE_DISCARD), FS_OK);
  EXPECT_EQ(dm_->bFontSubsOpen, 0);
  EXPECT_EQ(dm_->lpHostFontNames, 0u);
}

TEST_F(FontSubstTest, CommitStoresEditsAndDiscardStoresNothing) {
  MakePrinter(45);
  ASSERT_EQ(DDIOpenFontSubstitutions(dm_), FS_OK);
  Session();  // fills the session's lists
  // Lower case on purpose: lookups ignore case.
  EXPECT_EQ(DDISetSubstitutionFont(dm_, u"arial black", u"Univers"), FS_OK);
  EXPECT_EQ(DDISetSubstitutionFont(dm_, u"Symbol", nullptr), FS_OK);
  // Filled beforehand so that the check below proves the call emptied it.
  WCHAR device[kFaceChars] = {u'x'};
  EXPECT_EQ(DDIGetSubstitutionFont(dm_, u"Symbol", device), FS_ERR_NO_SUBSTITUTE);
  EXPECT_EQ(device[0], 0);

  // Discarding keeps what was stored.
  EXPECT_EQ(DDICloseFontSubstitutions(dm_, FS_CLOSE_DISCARD), FS_OK);
  // Both edits touched only the session's index, so the four defaults are still stored.
  EXPECT_EQ(IniCount(), 4);
  EXPECT_EQ(IniValue(u"Symbol"), "Symbol");

  // The process table still has the stored values; edit again and commit.
  ASSERT_EQ(DDIOpenFontSubstitutions(dm_), FS_OK);
  // The new session starts with empty lists; without this the edits below would find no host name.
  Session();
  EXPECT_EQ(DDISetSubstitutionFont(dm_, u"Arial Black", u"Univers"), FS_OK);
  EXPECT_EQ(DDISetSubstitutionFont(dm_, u"Symbol", nullptr), FS_OK);
  EXPECT_EQ(DDICloseFontSubstitutions(dm_, FS_CLOSE_COMMIT), FS_OK);
  // Still four: Arial Black was added and Symbol removed.
  EXPECT_EQ(IniCount(), 4);
  EXPECT_EQ(IniValue(u"Arial Black"), "Univers");
  // The section is cleared before the keys are written, so a removed substitution leaves no old
  // key behind.
  EXPECT_EQ(IniValue(u"Symbol"), "<none>");
  std::vector<std::string> stored = {"Arial=Arial", "Arial Black=Univers", "Times New Roman=Times New Roman",
                                     "Wingdings=Wingdings"};
  EXPECT_EQ(Stored(), stored);

  // Another process (a fresh table) reads the INI file back.
  FreeFontSubTable();
  // Opening rebuilds the table. Symbol stays without a substitute because a stored count keeps the
  // defaults from being applied again.
  ASSERT_EQ(DDIOpenFontSubstitutions(dm_), FS_OK);
  std::vector<std::string> expected = {
      "Arial=Arial",        "Arial Black=Univers", "DejaVu Sans=-", "Symbol=-", "Times New Roman=Times New Roman",
      "Wingdings=Wingdings"};
  EXPECT_EQ(Session(), expected);

  // Defaults are rebuilt and stored at once.
  EXPECT_EQ(DDISetDefaultFontSubstitution(dm_), FS_OK);
  // Checked while the session is still open, because the defaults are stored without a close.
  EXPECT_EQ(IniValue(u"Arial Black"), "<none>");
  EXPECT_EQ(IniValue(u"Symbol"), "Symbol");
}

TEST_F(FontSubstTest, StoredTableIsOutsideInput) {
  MakePrinter(45);
  // Substitutions of fonts no longer installed, unknown device faces and
  // keys too long for a row are dropped; Count is only an upper bound.
  struct Case {
    // The huge count is capped and reading ends with the key list. -7 yields no substitutions and,
    // unlike -1, does not bring in the defaults. With 1, only the first key, Arial, is read.
    const char16_t* count;
    std::vector<std::string> expected;
  } cases[] = {
      {u"2147483647",
       {"Arial=Courier", "Arial Black=-", "DejaVu Sans=Garamond", "Symbol=-", "Times New Roman=-", "Wingdings=-"}},
      {u"-7", {"Arial=-", "Arial Black=-", "DejaVu Sans=-", "Symbol=-", "Times New Roman=-", "Wingdings=-"}},
      {u"1", {"Arial=Courier", "Arial Black=-", "DejaVu Sans=-", "Symbol=-", "Times New Roman=-", "Wingdings=-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.count));
    // Without this the next open would reuse the table in memory and never read the changed file.
    FreeFontSubTable();
    // Clearing the section makes Arial the first key again, which the case with a count of 1
    // relies on.
    WriteIni(u"SubFonts", nullptr, nullptr);
    WriteIni(u"SubFontCount", u"Count", c.count);
    // The differing case shows that device faces are compared without regard to it; the session
    // answers "Courier".
    WriteIni(u"SubFonts", u"Arial", u"courier");
    WriteIni(u"SubFonts", u"Gone Font", u"Arial");
    WriteIni(u"SubFonts", u"Symbol", u"No Such Device Face");
    // At 46 characters the key does not fit a 32-character slot, so it is passed over rather than
    // cut.
    WriteIni(u"SubFonts", u"Times New Roman And Forty More Characters Here", u"Times");
    // Written last, so it is found only if the unusable entries before it are skipped without
    // ending the read.
    WriteIni(u"SubFonts", u"DejaVu Sans", u"Garamond");
    ASSERT_EQ(DDIOpenFontSubstitutions(dm_), FS_OK);
    EXPECT_EQ(Session(), c.expected);
    EXPECT_EQ(DDICloseFontSubstitutions(dm_, FS_CLOSE_DISCARD), FS_OK);
  }
}

TEST_F(FontSubstTest, CallsAnswerTheirErrorCodes) {
  MakePrinter(45);
  WORD count = 0;
  WCHAR name[kFaceChars] = {};
  DWORD index = 0;
  // Without a driver devmode: 14.
  tagDRVDEVMODE foreign = *dm_;
  // The copy is otherwise identical, so its size alone must cause the refusal.
  foreign.wDevmodeSize = 220;
  for (tagDRVDEVMODE* bad : {static_cast<tagDRVDEVMODE*>(nullptr), &foreign}) {
    EXPECT_EQ(DDIOpenFontSubstitutions(bad), FS_ERR_DEVMODE);
    EXPECT_EQ(DDICloseFontSubstitutions(bad, 0), FS_ERR_DEVMODE);
    EXPECT_EQ(DDIGetSubstitutionFontList(bad, 1, nullptr, nullptr, nullptr, &count, nullptr), FS_ERR_DEVMODE);
    EXPECT_EQ(DDIGetSubstitutionFont(bad, u"Arial", name), FS_ERR_DEVMODE);
    EXPECT_EQ(DDISetSubstitutionFont(bad, u"Arial", u"Arial"), FS_ERR_DEVMODE);
    EXPECT_EQ(DDISetDefaultFontSubstitution(bad), FS_ERR_DEVMODE);
  }
  // Without a session: 9.
  EXPECT_EQ(DDICloseFontSubstitutions(dm_, 0), FS_ERR_NOT_OPEN);
  EXPECT_EQ(DDIGetSubstitutionFontList(dm_, 1, nullptr, nullptr, nullptr, &count, nullptr), FS_ERR_NOT_OPEN);
  EXPECT_EQ(DDIGetSubstitutionFont(dm_, u"Arial", name), FS_ERR_NOT_OPEN);
  EXPECT_EQ(DDISetSubstitutionFont(dm_, u"Arial", u"Arial"), FS_ERR_NOT_OPEN);
  EXPECT_EQ(DDISetDefaultFontSubstitution(dm_), FS_ERR_NOT_OPEN);

  ASSERT_EQ(DDIOpenFontSubstitutions(dm_), FS_OK);
  EXPECT_EQ(DDIOpenFontSubstitutions(dm_), FS_ERR_ALREADY_OPEN);
  // The flags say which pointers are passed; a missing one matters only if the request needs it.
  // The last case passes nothing but the host count and succeeds.
  struct ListCase {
    DWORD request;
    bool dev_names, dev_count, host_names, host_count, indexes;
    DWORD rc;
  } lists[] = {
      {5, true, true, true, true, true, FS_ERR_REQUEST},       {0, true, true, true, true, true, FS_ERR_REQUEST},
      {1, true, true, true, false, true, FS_ERR_HOST_COUNT},   {2, true, false, true, true, true, FS_ERR_DEV_COUNT},
      {3, true, true, true, false, true, FS_ERR_HOST_COUNT},   {3, true, false, true, true, true, FS_ERR_DEV_COUNT},
      {4, true, true, false, true, true, FS_ERR_NAME_LIST},    {8, false, true, true, true, true, FS_ERR_NAME_LIST},
      {16, true, true, true, true, false, FS_ERR_INDEX_TABLE}, {28, false, true, true, true, true, FS_ERR_NAME_LIST},
      {28, true, true, true, true, false, FS_ERR_INDEX_TABLE}, {1, false, false, false, true, false, FS_OK},
  };
  // Sized for the 17 device and 6 host names of this printer.
  std::vector<WCHAR> devs(17 * kFaceChars), hosts(6 * kFaceChars);
  std::vector<DWORD> indexes(6);
  for (const ListCase& c : lists) {
    WORD dc = 0, hc = 0;
    EXPECT_EQ(DDIGetSubstitutionFontList(dm_, c.request, c.dev_names ? devs.data() : nullptr,
                                         c.dev_count ? &dc : nullptr, c.host_names ? hosts.data() : nullptr,
                                         c.host_count ? &hc : nullptr, c.indexes ? indexes.data() : nullptr),
              c.rc)
        << c.request;
  }
  // Fills the session's name lists, so the errors below come from the arguments and not from empty
  // lists.
  Session();
  EXPECT_EQ(DDIGetSubstitutionFont(dm_, nullptr, name), FS_ERR_HOST_NAME);
  EXPECT_EQ(DDIGetSubstitutionFont(dm_, u"", name), FS_ERR_HOST_NAME);
  EXPECT_EQ(DDIGetSubstitutionFont(dm_, u"Arial", nullptr), FS_ERR_DEVICE_NAME);
  // The beginning of a family name is not enough; the whole name must match.
  EXPECT_EQ(DDIGetSubstitutionFont(dm_, u"Ari", name), FS_ERR_HOST_NAME);
  EXPECT_EQ(DDISetSubstitutionFont(dm_, u"", u"Arial"), FS_ERR_HOST_NAME);
  // An empty device name is an error, whereas a null one would remove the substitution.
  EXPECT_EQ(DDISetSubstitutionFont(dm_, u"Arial", u""), FS_ERR_DEVICE_NAME);
  EXPECT_EQ(DDISetSubstitutionFont(dm_, u"Arial", u"Helvetica"), FS_ERR_DEVICE_NAME);  // group 3 only
  // The device name is looked up first and found, so the unknown host name is what gets reported.
  EXPECT_EQ(DDISetSubstitutionFont(dm_, u"Verdana", u"Arial"), FS_ERR_HOST_NAME);
  EXPECT_EQ(DDIGetSubstitutionFont(dm_, u"ARIAL", name), FS_OK);
  EXPECT_EQ(Face(name), "Arial");
  EXPECT_EQ(DDICloseFontSubstitutions(dm_, 2), FS_ERR_CLOSE_MODE);
  // A refused mode must leave the session open, which allows the proper close below.
  EXPECT_EQ(dm_->bFontSubsOpen, 1);
  EXPECT_EQ(DDICloseFontSubstitutions(dm_, FS_CLOSE_DISCARD), FS_OK);
  (void)index;
}

TEST_F(FontSubstTest, NoTableWithoutResidentFontsOrWithMappingFour) {
  struct Case {
    // Two ways to have no table: no resident fonts means group 0 and no device faces, while
    // mapping 4 stops the load before anything is built, even with 45 fonts.
    int rom_fonts;
    BYTE mapping;
  } cases[] = {{0, 0}, {45, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rom_fonts);
    FreeFontSubTable();
    DiscardDeviceInfo(nullptr);
    MakePrinter(c.rom_fonts, c.mapping, std::to_string(c.rom_fonts) + "_" + std::to_string(c.mapping));
    // Without a table both counts are 0, so the name lists cannot be allocated; the flag must be
    // cleared again.
    EXPECT_EQ(DDIOpenFontSubstitutions(dm_), FS_ERR_NAME_LIST);
    EXPECT_EQ(dm_->bFontSubsOpen, 0);
    EXPECT_EQ(LoadFontSubTable(dm_), 0u);
    // The step that stores defaults is never reached, so neither the INI count nor the printer
    // data exists.
    EXPECT_EQ(IniCount(), -1);
    EXPECT_EQ(Stored(), std::vector<std::string>{"<absent>"});
  }
}

}  // namespace
