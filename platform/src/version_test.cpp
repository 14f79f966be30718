// Version information registered by file name, and the version-resource
// calls over it.
#include "platform/version.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel.h"

namespace {

// The version table is shared by the whole process, so it is emptied after each test to keep one
// test's registrations out of the next.
class VersionTest : public ::testing::Test {
 protected:
  void TearDown() override { OrqClearFileVersions(); }
};

TEST_F(VersionTest, RegisteredFileAnswersByName) {
  OrqSetFileVersion(u"Tool.EXE", 0x00010002, 0x00030004, 0x00050006, 0x00070008);
  // Starts nonzero so that the later check proves the call cleared it.
  DWORD handle = 9;
  // Registered as Tool.EXE, yet found through a directory and in another case.
  const DWORD size = GetFileVersionInfoSizeW(u"C:\\bin\\tool.exe", &handle);
  ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA("/opt/x/TOOL.exe", nullptr), size);
  std::vector<BYTE> block(size);
  SetLastError(0);
  // One byte short must be refused before anything is copied.
  EXPECT_FALSE(GetFileVersionInfoW(u"tool.exe", 0, size - 1, block.data()));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  ASSERT_TRUE(GetFileVersionInfoW(u"tool.exe", 0, size, block.data()));
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&info), &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(info->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(info->dwProductVersionMS, 0x00010002u);
  EXPECT_EQ(info->dwFileVersionLS, 0x00070008u);
  // Just the root block can be queried; a string table path fails even on a valid block.
  EXPECT_FALSE(VerQueryValueW(block.data(), u"\\StringFileInfo", reinterpret_cast<LPVOID*>(&info), &length));
}

TEST_F(VersionTest, OtherFilesAndForeignBlocksHaveNone) {
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeW(u"unknown.exe", nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_EQ(GetFileVersionInfoSizeW(nullptr, nullptr), 0u);
  // The first word reads 0x4141, which isn't the block length, so the query is refused at the
  // header. The 128 bytes are more than a real block needs, which keeps the header reads inside
  // the buffer.
  std::vector<BYTE> junk(128, 0x41);
  void* value = nullptr;
  EXPECT_FALSE(VerQueryValueA(junk.data(), "\\", &value, nullptr));
  // A null message pointer is accepted, and there is still no message.
  EXPECT_FALSE(PeekMessageW(nullptr, 0, 0, 0, PM_REMOVE));
}

}  // namespace
