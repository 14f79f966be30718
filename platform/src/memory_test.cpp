/*
 * Checks the handle table, the global memory calls, the reported Windows version and critical
 * sections through their public functions. The handle tests store addresses of local integers as
 * objects, while the memory tests go from allocation through lock and resize to free. Live count,
 * last error, failure plan and version override outlast a single test, so the tests compare with a
 * starting count, set the last error beforehand, use up the planned failures or reset the
 * override.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/handles.h"
#include "platform/kernel.h"

namespace {

TEST(Handles, StaleAndWrongKindHandlesFail) {
  int object = 0;
  HANDLE h = OrqHandleCreate(HandleKind::kTest, &object);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(OrqHandleGet(h, HandleKind::kTest), &object);

  // Cleared first, so the code checked below must come from the failed lookup.
  SetLastError(0);
  EXPECT_EQ(OrqHandleGet(h, HandleKind::kFile), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // The lookup with the wrong kind must not have disturbed the entry, so release still returns the
  // object.
  EXPECT_EQ(OrqHandleRelease(h, HandleKind::kTest), &object);
  SetLastError(0);
  EXPECT_EQ(OrqHandleGet(h, HandleKind::kTest), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OrqHandleKindOf(h), HandleKind::kNone);
  EXPECT_EQ(OrqHandleGet(0, HandleKind::kTest), nullptr);
}

TEST(Handles, ReusedSlotDoesNotRevivePreviousHandle) {
  // Churn enough handles that freed slots are reused; no old id may name a
  // new object.
  std::vector<HANDLE> old;
  // Two objects, so that old handles stand for a and fresh ones for b; an old handle that resolved
  // to either would fail the check.
  int a = 0, b = 0;
  for (int i = 0; i < 3000; ++i) {
    HANDLE h = OrqHandleCreate(HandleKind::kTest, &a);
    old.push_back(h);
    OrqHandleRelease(h, HandleKind::kTest);
  }
  std::vector<HANDLE> fresh;
  for (int i = 0; i < 3000; ++i) fresh.push_back(OrqHandleCreate(HandleKind::kTest, &b));
  // Runs while all the fresh handles are still open, when a reused slot could be mistaken for its
  // former owner.
  for (HANDLE h : old) EXPECT_EQ(OrqHandleGet(h, HandleKind::kTest), nullptr);
  for (HANDLE h : fresh) OrqHandleRelease(h, HandleKind::kTest);
}

TEST(GlobalMemory, ZeroInitLocksAndHandleRoundTrip) {
  // A baseline rather than 0, so blocks still live from elsewhere in the process do not matter.
  uint32_t live = OrqGlobalLiveCount();
  HGLOBAL h = GlobalAlloc(GHND, 100);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalLock(h), p);  // second lock, same block
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_TRUE(GlobalUnlock(h));  // still locked once
  // A marker value, to prove that the last unlock itself writes NO_ERROR.
  SetLastError(123);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), NO_ERROR);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(OrqGlobalLiveCount(), live + 1);
  EXPECT_EQ(GlobalFree(h), 0u);
  EXPECT_EQ(OrqGlobalLiveCount(), live);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalFree(h), h);  // double free is refused, not a crash
  // p is only looked up as a key here and never dereferenced, so using it after the free is fine.
  EXPECT_EQ(GlobalHandle(p), 0u);
}

TEST(GlobalMemory, ReAllocKeepsContentsAndZeroesGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  // The handle must stay the same, but the data moves, which is why p is fetched only after the
  // resize.
  ASSERT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  auto* p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  for (int i = 4; i < 64; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(GlobalHandle(p), h);
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(GlobalMemory, InjectedFailures) {
  // One allocation passes, two fail, and the fourth passes again. The plan is then used up and
  // cannot leak into later tests.
  OrqFailAllocations(1, 2);
  HGLOBAL ok = GlobalAlloc(GHND, 8);
  EXPECT_NE(ok, 0u);
  EXPECT_EQ(GlobalAlloc(GHND, 8), 0u);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(GlobalAlloc(GHND, 8), 0u);
  HGLOBAL again = GlobalAlloc(GHND, 8);
  EXPECT_NE(again, 0u);
  GlobalFree(ok);
  GlobalFree(again);
}

TEST(Kernel, VersionCodes) {
  struct Row {
    int code;
    DWORD platform, major, minor;
  } rows[] = {{10, VER_PLATFORM_WIN32_NT, 5, 1}, {11, VER_PLATFORM_WIN32_NT, 5, 2},
              {4, VER_PLATFORM_WIN32_WINDOWS, 4, 0}, {12, VER_PLATFORM_WIN32_NT, 6, 0}};
  // Covers both platform families and the newest code, 12.
  for (const Row& r : rows) {
    OrqSetWindowsVersion(r.code);
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, r.platform) << r.code;
    EXPECT_EQ(info.dwMajorVersion, r.major) << r.code;
    EXPECT_EQ(info.dwMinorVersion, r.minor) << r.code;
  }
  // Drops the override so that later tests see the default version again.
  OrqSetWindowsVersion(0);
  OSVERSIONINFOA small{};
  // Less than sizeof(OSVERSIONINFOA), so the call must refuse to fill the structure.
  small.dwOSVersionInfoSize = 20;
  EXPECT_FALSE(GetVersionExA(&small));
}

TEST(Kernel, TryEnterFailsWhileHeldElsewhere) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  bool other = true;
  // A second thread is needed because the owner could enter again. Starting other at true means
  // that only a refused attempt passes, and join makes its value readable here.
  std::thread t([&] { other = TryEnterCriticalSection(&cs); });
  t.join();
  EXPECT_FALSE(other);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

}  // namespace
