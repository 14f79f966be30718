// The calling application's name and version, and the file-name helper.
#include "render/callerid.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel.h"
#include "platform/text.h"
#include "platform/version.h"

namespace {

// Checks the version lookup, the caller record and the file-name helper, using versions planted
// through the Orq calls. The fixture clears the planted versions and resets the Windows version
// code before and after its tests, so each one sets up what it needs. The record test also depends
// on the file name of the test program itself, which it expects without an extension.
class CallerIdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OrqClearFileVersions();
    OrqSetWindowsVersion(0);
  }
  void TearDown() override {
    OrqClearFileVersions();
    OrqSetWindowsVersion(0);
  }
};

TEST_F(CallerIdTest, ProductVersionElseFileVersion) {
  // 0x0A280000 splits into 2600 and 0. In the last row only the lower halves are set, so no
  // version is found.
  const struct {
    DWORD productMS, productLS, fileMS, fileLS;
    bool found;
    WORD parts[4];
  } rows[] = {
      {0x00020003, 0x00040005, 0x00050001, 0x0A280000, true, {2, 3, 4, 5}},  // the product version
      {0, 0, 0x00050001, 0x0A280000, true, {5, 1, 2600, 0}},                 // product 0.0.0.0: the file's
      {0, 7, 0, 9, false, {}},                                               // neither has a major half
  };
  for (const auto& r : rows) {
    OrqSetFileVersion(u"app.exe", r.productMS, r.productLS, r.fileMS, r.fileLS);
    WORD v[4] = {};
    // Planted as app.exe but asked for by full path in capitals: the lookup has to match on the
    // file name and ignore case.
    EXPECT_EQ(DRVLIB_GetExeVersion(u"C:\\Program Files\\App\\APP.EXE", &v[0], &v[1], &v[2], &v[3]),
              r.found ? TRUE : FALSE);
    if (r.found) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], r.parts[i]) << i;
    }
  }
  // Outputs may be left out.
  EXPECT_FALSE(GetCallingAppVersion(u"app.exe", nullptr, nullptr, nullptr, nullptr));  // the last row
  EXPECT_FALSE(DRVLIB_GetExeVersion(u"", nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(DRVLIB_GetExeVersion(u"other.exe", nullptr, nullptr, nullptr, nullptr));
}

TEST_F(CallerIdTest, VersionCallsByWindowsVersion) {
  OrqSetFileVersion(u"app.exe", 0x00010002, 0, 0, 0);
  const struct {
    int code;
    bool read;
  } rows[] = {{7, true}, {8, true}, {10, true}, {11, true}, {4, true},
              {5, true}, {9, true}, {1, false}, {6, false}, {12, false}};
  for (const auto& r : rows) {
    // The planted version stays the same for every code, so FALSE for 1, 6 and 12 comes from the
    // code check, which precedes the lookup.
    OrqSetWindowsVersion(r.code);
    WORD major = 0;
    EXPECT_EQ(DRVLIB_GetExeVersion(u"app.exe", &major, nullptr, nullptr, nullptr), r.read ? TRUE : FALSE) << r.code;
    if (r.read) {
      EXPECT_EQ(major, 1) << r.code;
    }
  }
}

TEST_F(CallerIdTest, RecordOfTheRunningProgram) {
  // Without a version resource there is no record.
  EXPECT_EQ(CALLERID_InitAppInfo(), nullptr);
  OrqSetApplicationVersion(nullptr, 3, 14);
  CallerAppInfo* info = CALLERID_InitAppInfo();
  ASSERT_NE(info, nullptr);
  // Build and revision start at 9, so the zeros expected below must have been written by the call.
  WORD major = 0, minor = 0, build = 9, revision = 9;
  EXPECT_TRUE(CALLERID_GetAppVersion(info, &major, &minor, &build, &revision));
  EXPECT_EQ(major, 3);
  EXPECT_EQ(minor, 14);
  EXPECT_EQ(build, 0);
  EXPECT_EQ(revision, 0);
  EXPECT_EQ(info->bNameFromPath, 0);
  const std::u16string name = info->pszModName;
  EXPECT_EQ(name, u"rendershared_tests");
  // The name is the end of the path.
  const std::u16string path = info->pszExePath;
  EXPECT_EQ(path.substr(path.size() - name.size()), name);

  // A capacity of the name's length is a size query.
  WCHAR buf[64] = {};
  // The 18-character name needs 19 places with its terminator, so this capacity is one short: the
  // call fails, reports 19 and leaves buf empty.
  DWORD size = static_cast<DWORD>(name.size());
  EXPECT_FALSE(CALLERID_GetModName(&info, buf, &size));
  EXPECT_EQ(size, name.size() + 1);
  EXPECT_EQ(buf[0], 0);
  size = sizeof buf / sizeof buf[0];
  EXPECT_TRUE(CALLERID_GetModName(&info, buf, &size));
  EXPECT_EQ(std::u16string(buf), name);
  EXPECT_EQ(size, name.size() + 1);
  EXPECT_EQ(CALLERID_FreeAppInfo(info), nullptr);
  CallerAppInfo* none = nullptr;
  // Starts nonzero to show that a null record sets the size to 0.
  size = 10;
  EXPECT_FALSE(CALLERID_GetModName(&none, buf, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(CALLERID_GetAppVersion(nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST(FilenameFromPathTest, LastSeparatorAfterTheFirstCharacter) {
  const struct {
    std::u16string path;
    std::u16string name;
  } rows[] = {
      {u"C:\\dir\\app.exe", u"app.exe"},
      {u"/usr/bin/orqprint", u"orqprint"},
      {u"C:\\a/b\\c", u"c"},
      {u"plain.exe", u"plain.exe"},  // no separator: the whole path
      {u"\\root", u"\\root"},        // a separator in the first place does not count
      {u"dir\\", u""},
  };
  for (const auto& r : rows) {
    WCHAR out[64] = {};
    // For dir\, length 4, the separator at index 3 gives a start of 4 and an empty name; for \root
    // the scan ends before index 0.
    DWORD n = FilenameFromPath(out, r.path.c_str(), static_cast<DWORD>(r.path.size()));
    EXPECT_EQ(std::u16string(out), r.name) << OrqUtf16ToUtf8(r.path);
    EXPECT_EQ(n, r.name.size());
  }
}

}  // namespace
