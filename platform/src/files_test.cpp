/*
 * Checks Win32-style file, mapping, folder, time and handle calls against a real native folder
 * tree, comparing results and last-error codes as well as what ends up on disk. Tests reach files
 * by two routes: through the calls under test with Windows paths, and around them with OrqMapPath
 * plus the native helpers, so that a fault in one route cannot hide in the other. Steps within a
 * test mostly build on each other, since file pointers, open handles and files carry over from one
 * check to the next. Checks of an error code must directly follow the failing call, because a
 * later call may replace the code.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"
#include "temp_root.h"

namespace fs = std::filesystem;

namespace {

using FilesTest = orq_test::TempRootTest;

// Tests that open this with CREATE_NEW need it to be absent at the start and its folder to be
// there already, because opening a file does not create missing folders.
constexpr const char16_t* kFile = u"C:\\WINDOWS\\Temp\\Data.bin";

// With the default share of 0 the handle is exclusive: while it is open, a further open for
// reading or writing is refused. Tests that need two handles at once must pass share bits. The
// flags argument carries file attributes as well as FILE_FLAG values.
HANDLE Open(const char16_t* name, DWORD access, DWORD disposition, DWORD share = 0, DWORD flags = 0) {
  return CreateFileW(name, access, share, nullptr, disposition, flags, 0);
}

// Replaces earlier contents, since an output stream truncates by default. The stream is a
// temporary that closes at the end of its statement, so the bytes are written out before a test
// goes on to open the file.
void WriteNative(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A missing file reads as an empty string, so where the difference matters the tests check
// existence separately.
std::string ReadNative(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One handle is used throughout, and each expected position follows from where the previous step
// left the file pointer.
TEST_F(FilesTest, ReadWriteSeekAndSize) {
  HANDLE h = Open(kFile, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  EXPECT_EQ(n, 10u);
  EXPECT_EQ(GetFileSize(h, nullptr), 10u);

  char buf[8] = {};
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  ASSERT_TRUE(ReadFile(h, buf, 4, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "2345");
  // The read of 4 bytes from 2 left the pointer at 6, so one back is 5.
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_CURRENT), 5u);
  // Counted from the end of a 10-byte file: 10 - 3 = 7, which leaves three bytes for the short
  // read.
  EXPECT_EQ(SetFilePointer(h, -3, nullptr, FILE_END), 7u);
  ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr));  // short read at the end
  EXPECT_EQ(std::string(buf, n), "789");
  ASSERT_TRUE(ReadFile(h, buf, 8, &n, nullptr));  // end of file is success with 0 bytes
  EXPECT_EQ(n, 0u);

  // Reads at a place leave the file pointer where it was.
  ASSERT_TRUE(OrqReadFileAt(h, 3, buf, 4, &n));
  EXPECT_EQ(std::string(buf, n), "3456");
  ASSERT_TRUE(OrqReadFileAt(h, 8, buf, 8, &n));
  EXPECT_EQ(std::string(buf, n), "89");
  ASSERT_TRUE(OrqReadFileAt(h, 50, buf, 8, &n));
  EXPECT_EQ(n, 0u);
  // The last ordinary read left the pointer at 10, and the three positioned reads at 3, 8 and 50
  // have not moved it.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);
  // An offset of 50 was simply past the end and gave 0 bytes, but the largest 64-bit offset is
  // refused as a bad parameter.
  EXPECT_FALSE(OrqReadFileAt(h, ~0ull, buf, 8, &n));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(OrqReadFileAt(0, 0, buf, 8, &n));

  // INVALID_SET_FILE_POINTER is also a possible low half of a real position, so the last error is
  // what tells failure from success. Clearing it first shows that the failing call set it.
  SetLastError(0);
  EXPECT_EQ(SetFilePointer(h, -20, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);  // position unchanged by the failure

  // Beyond 4 GiB with the high part; the size follows SetEndOfFile.
  LONG high = 1;
  // The high part is both input and output: 1 * 4294967296 + 5 gives position 4294967301, returned
  // as low half 5 and high half 1.
  EXPECT_EQ(SetFilePointer(h, 5, &high, FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);  // cannot answer without it
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The end of the file is set at the current pointer, so the file grows from 10 bytes to
  // 4294967301, again read back as 5 and 1.
  ASSERT_TRUE(SetEndOfFile(h));
  DWORD size_high = 0;
  EXPECT_EQ(GetFileSize(h, &size_high), 5u);
  EXPECT_EQ(size_high, 1u);

  // Leaving out the high part is fine here although the pointer starts beyond 4 GiB, because the
  // new position fits in 32 bits.
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, &size_high), 4u);
  EXPECT_EQ(size_high, 0u);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(ReadNative(OrqMapPath(kFile)), "0123");
}

TEST_F(FilesTest, DispositionsAndTheirErrors) {
  // A successful open does not always mean a last error of zero: CREATE_ALWAYS and OPEN_ALWAYS
  // report ERROR_ALREADY_EXISTS when the file was there, which is how a caller learns whether it
  // was created.
  struct Case {
    DWORD disposition;
    bool exists;
    DWORD error;  // last error after the call
    bool opened;
    size_t size_after;  // file size after the call (when it exists)
  } cases[] = {
      {CREATE_NEW, false, ERROR_SUCCESS, true, 0},
      {CREATE_NEW, true, ERROR_FILE_EXISTS, false, 3},
      {CREATE_ALWAYS, false, ERROR_SUCCESS, true, 0},
      {CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, true, 0},  // truncated
      {OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, false, 0},
      {OPEN_EXISTING, true, ERROR_SUCCESS, true, 3},
      {OPEN_ALWAYS, false, ERROR_SUCCESS, true, 0},
      {OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, true, 3},
      {TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, false, 0},
      {TRUNCATE_EXISTING, true, ERROR_SUCCESS, true, 0},
  };
  const std::string native = OrqMapPath(kFile);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
    // Each case starts from a known state, whatever the one before left behind. Removing a missing
    // file is no error.
    fs::remove(native);
    if (c.exists) WriteNative(native, "abc");
    // An arbitrary non-zero value, so that the rows expecting ERROR_SUCCESS prove that the open
    // clears the last error itself.
    SetLastError(12345);
    HANDLE h = Open(kFile, GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opened);
    EXPECT_EQ(GetLastError(), c.error);
    // The handle is exclusive, so leaving it open would make the next case fail on sharing instead
    // of on its disposition.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // "abc" has 3 bytes, so a size of 3 means the contents were kept and 0 means they were cut or
    // the file is new.
    if (c.exists || c.opened)
      EXPECT_EQ(fs::file_size(native), c.size_after);
    else
      EXPECT_FALSE(fs::exists(native));
  }

  // The last disposition case left kFile in place and empty. The parameter errors below therefore
  // cannot be confused with a missing file, and the two opens with OPEN_EXISTING further down rely
  // on it too.
  struct ErrorCase {
    const char16_t* name;
    DWORD access;
    DWORD disposition;
    DWORD error;
  } errors[] = {
      {u"C:\\WINDOWS\\NoSuchFolder\\x.bin", GENERIC_READ, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {u"C:\\WINDOWS\\NoSuchFolder\\x.bin", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {u"C:\\WINDOWS\\Temp", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},  // a folder is no file
      {u"C:\\WINDOWS\\Temp", GENERIC_WRITE, OPEN_ALWAYS, ERROR_ACCESS_DENIED},
      {kFile, GENERIC_READ, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},  // truncation needs write access
      {kFile, GENERIC_READ, 0, ERROR_INVALID_PARAMETER},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(OrqUtf16ToUtf8(e.name));
    SetLastError(0);
    EXPECT_EQ(Open(e.name, e.access, e.disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), e.error);
  }

  // Access is enforced per handle.
  char byte = 'x';
  DWORD n;
  // Both handles share reading and writing, so they can be open together and the refusals below
  // come from the access each was opened with, not from sharing.
  HANDLE ro = Open(kFile, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  HANDLE wo = Open(kFile, GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(ro, INVALID_HANDLE_VALUE);
  ASSERT_NE(wo, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(ro, &byte, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(ro));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ReadFile(wo, &byte, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(ro);
  CloseHandle(wo);
}

// Sharing is tested in both directions: a new open must ask for access the open handle shares, and
// must itself share the access the open handle already has.
TEST_F(FilesTest, SharingIsEnforcedBetweenHandles) {
  HANDLE first = Open(kFile, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  struct Case {
    DWORD access;
    DWORD share;
    bool allowed;
  } cases[] = {
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ, FILE_SHARE_READ, false},                      // the first handle writes
      {GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},  // the first shares reading only
      {0, 0, true},                                                // attribute-only opens take no part
  };
  for (const auto& c : cases) {
    SetLastError(0);
    HANDLE h = Open(kFile, c.access, OPEN_EXISTING, c.share);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.allowed) << c.access << " " << c.share;
    // Closed at once, so that each case competes with the first handle alone.
    if (h != INVALID_HANDLE_VALUE)
      CloseHandle(h);
    else
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
  // A refused CREATE_ALWAYS leaves the file's contents alone.
  DWORD n;
  ASSERT_TRUE(WriteFile(first, "abc", 3, &n, nullptr));
  // The sharing check has to come before the truncation. In the other order the call would still
  // fail, but the size below would be 0 instead of 3.
  EXPECT_EQ(Open(kFile, GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(first, nullptr), 3u);
  // The first handle did not share deletion, which blocks both deleting and moving. The same
  // delete succeeds once that handle is closed.
  EXPECT_FALSE(DeleteFileW(kFile));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileW(kFile, u"C:\\WINDOWS\\Temp\\moved.bin"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(first);
  EXPECT_TRUE(DeleteFileW(kFile));

  // The file is an ordinary visible one while the handle is open, and closing the handle is what
  // removes it.
  HANDLE temp = Open(kFile, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, 0, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(temp, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs::exists(OrqMapPath(kFile)));
  CloseHandle(temp);
  EXPECT_FALSE(fs::exists(OrqMapPath(kFile)));
}

TEST_F(FilesTest, FileTimesInWholeSeconds) {
  // 2001-09-09 01:46:40 UTC is Unix time 1e9; in FILETIME units since 1601
  // (11644473600 s earlier) that is 126444736000000000.
  constexpr ULONGLONG kBillion = 126444736000000000ULL;
  HANDLE h = Open(kFile, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A FILETIME counts units of 100 ns in two 32-bit halves. The extra 1234567 units are about
  // 0.123 s, which must be gone when the time is read back.
  FILETIME set = {static_cast<DWORD>((kBillion + 1234567) & 0xFFFFFFFF),
                  static_cast<DWORD>((kBillion + 1234567) >> 32)};
  // The times go in the order creation, last access, last write. A null leaves that time alone
  // here and skips it in GetFileTime.
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &set));
  FILETIME written{}, created{};
  ASSERT_TRUE(GetFileTime(h, &created, nullptr, &written));
  EXPECT_EQ((ULONGLONG{written.dwHighDateTime} << 32) | written.dwLowDateTime, kBillion);
  CloseHandle(h);
  struct stat st {};
  ASSERT_EQ(stat(OrqMapPath(kFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);

  OrqSetSystemTimeSource([]() -> ULONGLONG { return kBillion + 5000000; });  // plus half a second
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 2001);
  EXPECT_EQ(now.wMonth, 9);
  EXPECT_EQ(now.wDay, 9);
  EXPECT_EQ(now.wDayOfWeek, 0);  // a Sunday
  EXPECT_EQ(now.wHour, 1);
  EXPECT_EQ(now.wMinute, 46);
  EXPECT_EQ(now.wSecond, 40);
  EXPECT_EQ(now.wMilliseconds, 500);
  FILETIME ft{};
  GetSystemTimeAsFileTime(&ft);
  EXPECT_EQ((ULONGLONG{ft.dwHighDateTime} << 32) | ft.dwLowDateTime, kBillion + 5000000);
  // Null brings the real clock back, which the year check confirms. Only EXPECT checks stand
  // between setting the source and this line, so a failed one still reaches the reset.
  OrqSetSystemTimeSource(nullptr);
  GetSystemTime(&now);
  EXPECT_GE(now.wYear, 2024);
}

TEST_F(FilesTest, MappedViewOutlivesItsHandles) {
  // The size is above 65536 so that a view can start at the second 64 KiB step, where 70000 -
  // 65536 = 4464 bytes remain.
  std::string data(70000, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  WriteNative(OrqMapPath(kFile), data);

  HANDLE file = Open(kFile, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, 0u);
  // A length of 0 maps from the offset to the end of the file.
  auto* whole = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  auto* tail = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0));
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(tail, nullptr);
  // View offsets must be multiples of 64 KiB, so 65536 was accepted and 100 is not.
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 100, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 70001), nullptr);  // past the end
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The file was opened for reading only, so a writable mapping of it is refused.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, 0x04 /* PAGE_READWRITE */, 0, 0, nullptr), 0u);
  // Both handles are closed before the bytes are compared: the views alone must keep the data
  // reachable.
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_TRUE(CloseHandle(file));

  EXPECT_EQ(std::string(whole, data.size()), data);
  EXPECT_EQ(std::string(tail, data.size() - 65536), data.substr(65536));
  EXPECT_TRUE(UnmapViewOfFile(whole));
  EXPECT_TRUE(UnmapViewOfFile(tail));
  // The first unmapping ended the view, so its address is no longer known.
  EXPECT_FALSE(UnmapViewOfFile(tail));

  WriteNative(OrqMapPath(u"C:\\WINDOWS\\Temp\\empty.bin"), "");
  file = Open(u"C:\\WINDOWS\\Temp\\empty.bin", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  // Sizes of 0 mean the file's own size, and an empty file leaves nothing to map.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  CloseHandle(file);
}

TEST_F(FilesTest, FoldersTempPathAndTempNames) {
  struct Case {
    std::u16string expected;
    // The buffer comes first here. GetTempPathW takes the size first, hence the lambda that swaps
    // the two.
    UINT (*get)(LPWSTR, UINT);
  } cases[] = {
      {u"C:\\WINDOWS\\Temp\\", [](LPWSTR b, UINT n) -> UINT { return GetTempPathW(n, b); }},
      {u"C:\\WINDOWS", GetWindowsDirectoryW},
      {u"C:\\WINDOWS\\system32", GetSystemDirectoryW},
  };
  for (const auto& c : cases) {
    WCHAR buf[MAX_PATH];
    // On success the length excludes the terminator, and when the buffer is too small the result
    // includes it. For "C:\WINDOWS" that is 10 with enough room and 11 when only 10 are offered.
    UINT len = static_cast<UINT>(c.expected.size());
    EXPECT_EQ(c.get(buf, MAX_PATH), len);
    EXPECT_EQ(std::u16string(buf), c.expected);
    EXPECT_EQ(c.get(buf, len), len + 1);  // no room for the terminator: the size needed
    EXPECT_EQ(c.get(nullptr, 0), len + 1);
  }
  char abuf[MAX_PATH];
  EXPECT_EQ(GetTempPathA(MAX_PATH, abuf), 16u);
  EXPECT_STREQ(abuf, "C:\\WINDOWS\\Temp\\");
  EXPECT_EQ(GetWindowsDirectoryA(abuf, MAX_PATH), 10u);

  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::set<std::u16string> names;
  for (int i = 0; i < 50; ++i) {
    WCHAR name[MAX_PATH];
    // Only the first three letters of the prefix are used, so "sorted" becomes "sor". The number 0
    // asks for an unused name and creates the file, which keeps later rounds from getting the same
    // name.
    UINT n = GetTempFileNameW(temp, u"sorted", 0, name);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(std::u16string(name).rfind(u"C:\\WINDOWS\\Temp\\sor", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(OrqMapPath(name)));
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 50u);  // each one fresh
  // The temp folder must be open to its owner alone. The mask leaves just the read, write and
  // search bits for comparison.
  EXPECT_EQ(fs::status(OrqMapPath(u"C:\\WINDOWS\\Temp")).permissions() & fs::perms::all, fs::perms::owner_all);

  WCHAR name[MAX_PATH];
  // A non-zero number goes into the name as it is, in hexadecimal, and is returned. The folder is
  // given without its trailing backslash, which is added.
  EXPECT_EQ(GetTempFileNameW(u"C:\\WINDOWS\\Temp", u"ab", 0x1A2B, name), 0x1A2Bu);  // named, not created
  EXPECT_EQ(std::u16string(name), u"C:\\WINDOWS\\Temp\\ab1A2B.TMP");
  EXPECT_FALSE(fs::exists(OrqMapPath(name)));
  EXPECT_EQ(GetTempFileNameW(u"C:\\NoSuchFolder", u"ab", 0, name), 0u);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, CopyMoveDeleteFoldersAndAttributes) {
  const char16_t* a = u"C:\\WINDOWS\\Temp\\a.txt";
  const char16_t* b = u"C:\\WINDOWS\\Temp\\b.txt";
  const char16_t* c = u"C:\\WINDOWS\\Temp\\Sub\\c.txt";
  WriteNative(OrqMapPath(a), "alpha");

  // The last argument refuses an existing target when TRUE, so the first copy works and its repeat
  // fails.
  EXPECT_TRUE(CopyFileW(a, b, TRUE));
  EXPECT_FALSE(CopyFileW(a, b, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  // The source is changed so that the overwriting copy can be told from the earlier one.
  WriteNative(OrqMapPath(a), "beta");
  EXPECT_TRUE(CopyFileW(a, b, FALSE));
  EXPECT_EQ(ReadNative(OrqMapPath(b)), "beta");

  // The folder Sub is not there yet, and a move does not create it.
  EXPECT_FALSE(MoveFileW(b, c));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(CreateDirectoryW(u"C:\\WINDOWS\\Temp\\Sub", nullptr));
  // Differs from the folder just made only in case, so it must be found as the same one.
  EXPECT_FALSE(CreateDirectoryW(u"C:\\WINDOWS\\TEMP\\sub", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateDirectoryW(u"C:\\WINDOWS\\Temp\\No\\Sub", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(MoveFileW(b, c));
  EXPECT_FALSE(MoveFileW(a, c));  // never replaces
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(MoveFileW(b, c));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // The two missing files differ in their error: the folder of the first exists, that of the
  // second does not.
  struct AttrCase {
    const char16_t* name;
    DWORD attrs;
    DWORD error;
  } attrs[] = {
      {u"C:\\WINDOWS\\TEMP\\SUB", FILE_ATTRIBUTE_DIRECTORY, 0},
      {c, FILE_ATTRIBUTE_ARCHIVE, 0},
      {b, INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
      {u"C:\\WINDOWS\\Nothing\\b.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
  };
  for (const auto& t : attrs) {
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesW(t.name), t.attrs) << OrqUtf16ToUtf8(t.name);
    EXPECT_EQ(GetLastError(), t.error) << OrqUtf16ToUtf8(t.name);
  }
  EXPECT_EQ(GetFileAttributesA("c:\\windows\\temp\\sub\\C.TXT"), FILE_ATTRIBUTE_ARCHIVE);

  EXPECT_TRUE(DeleteFileW(c));
  EXPECT_FALSE(DeleteFileW(c));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Sub is empty by now, so the refusal is because it is a folder and not because of its contents.
  EXPECT_FALSE(DeleteFileW(u"C:\\WINDOWS\\Temp\\Sub"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // A read-only file is created as such and refuses deletion.
  HANDLE h = Open(b, GENERIC_WRITE, CREATE_NEW, 0, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  // The archive attribute is reported too, although the open asked for read-only alone.
  EXPECT_EQ(GetFileAttributesW(b), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileA("C:\\WINDOWS\\Temp\\b.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Close handler for the kTest kind, which reports success only when the release succeeded.
BOOL CloseTestHandle(HANDLE h) {
  return OrqHandleRelease(h, HandleKind::kTest) ? TRUE : FALSE;
}

TEST_F(FilesTest, CloseHandleByKind) {
  HANDLE h = Open(kFile, GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));  // stale
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  DWORD n;
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  HGLOBAL mem = GlobalAlloc(GMEM_FIXED, 4);
  EXPECT_FALSE(CloseHandle(mem));  // memory is freed with GlobalFree, not closed
  GlobalFree(mem);

  int object = 0;
  HANDLE other = OrqHandleCreate(HandleKind::kTest, &object);
  // The refused close must leave the handle alive, or the close after registration could not
  // succeed.
  EXPECT_FALSE(CloseHandle(other));  // no handler for the kind yet
  OrqRegisterCloseHandler(HandleKind::kTest, CloseTestHandle);
  EXPECT_TRUE(CloseHandle(other));
  EXPECT_EQ(OrqHandleKindOf(other), HandleKind::kNone);
  // Null takes the handler away again, so that it does not stay registered after this test.
  OrqRegisterCloseHandler(HandleKind::kTest, nullptr);
}

}  // namespace
