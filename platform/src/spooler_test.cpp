/*
 * These tests drive the spooler through its public printing calls, from adding a driver and a
 * printer to jobs whose bytes land in a port file. The fixture builds a fresh store with one
 * driver and one printer for each test, and the tests judge results by return codes, by last
 * errors and by what the store or the port file holds afterwards. Answers of unknown size are
 * usually fetched in two calls: a probe that yields the size, then the real read. Several tests
 * fork, because the store on disk, not process memory, must be what two processes share. Others
 * rewrite the record files directly, to prove that kept or damaged records are noticed. Order
 * matters in the setup: the driver has to exist before a printer can name it.
 */
#include "platform/spooler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/kernel.h"
#include "platform/store.h"
#include "platform/text.h"
#include "temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The default-constructed second iterator marks the end of the stream, so the whole file is taken,
// NUL bytes included. A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh store with one driver and one printer whose port is a file of
// the store.
class Spooler : public orq_test::TempRootTest {
 protected:
  void SetUp() override {
    port_ = root_.Native("port.out");
    // AddPrinterW gets a raw pointer into this string, so it has to stay alive until that call
    // returns.
    std::u16string port = OrqUtf8ToUtf16(port_);
    DRIVER_INFO_3W d{};
    d.pName = const_cast<LPWSTR>(u"Orq Test Driver");
    d.pDriverPath = const_cast<LPWSTR>(u"OrqGfx.dll");
    d.pDataFile = const_cast<LPWSTR>(u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\MODEL.PDD");
    d.pConfigFile = const_cast<LPWSTR>(u"OrqUi.dll");
    // A list of names, each ended by a NUL, and the list by one more. The literal's own terminator
    // supplies that last NUL, after the one written out behind MODEL.DLL.
    d.pDependentFiles = const_cast<LPWSTR>(u"OrqSpool.dll\0MODEL.DLL\0");
    ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d))) << GetLastError();
    PRINTER_INFO_2W p{};
    p.pPrinterName = const_cast<LPWSTR>(u"Test Printer");
    // Spelled in lower case although the driver was added with capitals. The lookup must ignore
    // case, and later tests expect the driver's own spelling back.
    p.pDriverName = const_cast<LPWSTR>(u"orq test driver");
    p.pPortName = port.data();
    // The returned handle may change the printer, unlike one from OpenPrinterW without defaults.
    // Tests that write settings depend on that.
    printer_ = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(printer_, 0u) << GetLastError();
  }
  // The write failures and the port override belong to the process, not to a handle, so they are
  // cleared here or they would leak into the next test. A test that closes the printer itself sets
  // printer_ to 0 first, which prevents a second close.
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    OrqFailWritePrinter(0, 0, 0);
    OrqSetPortOverride(nullptr);
  }

  // GetPrinterW through the size probe; empty on failure.
  Bytes GetPrinter(HANDLE h, DWORD level) {
    DWORD needed = 0;
    // The probe has to fail, and with exactly this error. A success or another error means there
    // is no size to trust, and the empty result tells the caller so.
    if (GetPrinterW(h, level, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) return {};
    Bytes buf(needed);
    if (!GetPrinterW(h, level, buf.data(), needed, &needed)) return {};
    return buf;
  }

  std::string port_;
  HANDLE printer_ = 0;
};

TEST_F(Spooler, PrinterDataTypesAndProbes) {
  const DWORD dword = 0x12345678;
  const char16_t sz[] = u"QuillPCL";
  const BYTE binary[] = {0, 1, 2, 0xFE, 0xFF};
  struct Case {
    const char16_t* name;
    DWORD type;
    const void* data;
    DWORD size;
  } cases[] = {
      {u"BDD_Time", REG_DWORD, &dword, sizeof dword},
      {u"Model", REG_SZ, sz, sizeof sz},
      {u"BDD_Data", REG_BINARY, binary, sizeof binary},
      {u"Empty", REG_BINARY, binary, 0},
  };
  // Each row goes through the same life: absent, stored, probed, read with too little room, then
  // read in full under an upper-case name. The last row stores zero bytes, which changes what a
  // probe answers.
  for (const Case& c : cases) {
    SCOPED_TRACE(OrqUtf16ToUtf8(c.name));
    // 99 is neither a type nor a size in the table, so a call that leaves these untouched cannot
    // pass the checks below.
    DWORD type = 99, needed = 99;
    EXPECT_EQ(GetPrinterDataW(printer_, c.name, &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(SetPrinterDataW(printer_, c.name, c.type, static_cast<const BYTE*>(c.data), c.size), ERROR_SUCCESS);

    // Probe without a buffer, then a buffer one byte short: the size and
    // type come back, nothing is written.
    DWORD expect_probe = c.size ? ERROR_MORE_DATA : ERROR_SUCCESS;
    // This call returns its error code directly instead of through GetLastError. A value of zero
    // bytes fits even in no buffer, so that row expects success where the others expect
    // ERROR_MORE_DATA.
    EXPECT_EQ(GetPrinterDataW(printer_, c.name, &type, nullptr, 0, &needed), expect_probe);
    EXPECT_EQ(needed, c.size);
    EXPECT_EQ(type, c.type);
    // Four guard bytes follow the value. For the string row the value is 9 units or 18 bytes, the
    // buffer 22, and the byte at index 18 must still be 0xAA after the full read.
    Bytes buf(c.size + 4, 0xAA);
    if (c.size > 0) {
      // Cleared so that the size left by the probe cannot satisfy the next check.
      needed = 0;
      EXPECT_EQ(GetPrinterDataW(printer_, c.name, &type, buf.data(), c.size - 1, &needed), ERROR_MORE_DATA);
      EXPECT_EQ(needed, c.size);
      // None of the stored values begins with 0xAA, so a changed first byte would reveal a partial
      // copy.
      EXPECT_EQ(buf[0], 0xAA);
    }
    // A name in another case is the same value.
    std::u16string upper = c.name;
    // The conversion happens in place, so it works on a copy and not on the table's literal.
    CharUpperW(upper.data());
    EXPECT_EQ(GetPrinterDataW(printer_, upper.c_str(), &type, buf.data(), static_cast<DWORD>(buf.size()), &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(needed, c.size);
    EXPECT_EQ(std::memcmp(buf.data(), c.data, c.size), 0);
    EXPECT_EQ(buf[c.size], 0xAA);
  }

  // Overwrite with another type and size, then delete.
  const BYTE one = 1;
  // The 18-byte string shrinks to one binary byte under a differently cased name. The one-byte
  // read that follows succeeds only if the old value was replaced, not kept beside the new one.
  EXPECT_EQ(SetPrinterDataW(printer_, u"model", REG_BINARY, &one, 1), ERROR_SUCCESS);
  DWORD type = 0, needed = 0;
  BYTE got = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, u"Model", &type, &got, 1, &needed), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(DeletePrinterDataW(printer_, u"Model"), ERROR_SUCCESS);
  EXPECT_EQ(DeletePrinterDataW(printer_, u"Model"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterDataW(printer_, u"Model", &type, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  // The neighbour must survive the deletion. ERROR_MORE_DATA proves that it still exists, since a
  // missing value would answer ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetPrinterDataW(printer_, u"BDD_Time", &type, nullptr, 0, &needed), ERROR_MORE_DATA);
}

TEST_F(Spooler, HandlesAndAccess) {
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataW(0, u"x", nullptr, nullptr, 0, &needed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetPrinterDataW(0, u"x", REG_DWORD, nullptr, 0), ERROR_INVALID_HANDLE);

  HANDLE closed = 0;
  ASSERT_TRUE(OpenPrinterW(u"TEST PRINTER", &closed, nullptr));
  ASSERT_TRUE(ClosePrinter(closed));
  // Nothing is opened between the close and this use, so the old number cannot have been given to
  // another printer.
  EXPECT_EQ(GetPrinterDataW(closed, u"x", nullptr, nullptr, 0, &needed), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(ClosePrinter(closed));

  HANDLE h = 0;
  // Clears the thread's last error, so the code checked below can only come from the failed open.
  SetLastError(0);
  EXPECT_FALSE(OpenPrinterW(u"No Such Printer", &h, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
  EXPECT_EQ(h, 0u);

  // Opened for use only, the printer can be read but not changed.
  ASSERT_TRUE(OpenPrinterW(u"Test Printer", &h, nullptr));
  const BYTE b = 7;
  EXPECT_EQ(SetPrinterDataW(h, u"x", REG_BINARY, &b, 1), ERROR_ACCESS_DENIED);
  EXPECT_EQ(SetPrinterDataW(printer_, u"x", REG_BINARY, &b, 1), ERROR_SUCCESS);
  // The value written through printer_ is visible through the other handle: both name one stored
  // printer, and access limits what a handle may do, not what it sees.
  EXPECT_EQ(GetPrinterDataW(h, u"x", nullptr, nullptr, 0, &needed), ERROR_MORE_DATA);
  // A complete, valid level 2 answer is passed back, so the refusal below can only be about access
  // and not about a bad argument.
  Bytes info = GetPrinter(h, 2);
  ASSERT_FALSE(info.empty());
  EXPECT_FALSE(SetPrinterW(h, 2, info.data(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(ClosePrinter(h));

  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(u"Test Printer", &h, &all));
  EXPECT_EQ(SetPrinterDataW(h, u"x", REG_BINARY, &b, 1), ERROR_SUCCESS);
  EXPECT_TRUE(ClosePrinter(h));
}

// The reader is a second process: it holds no copy of what the writer
// stored after it started, so it must find the value in the store.
TEST_F(Spooler, PrinterDataWrittenByOneProcessIsSeenByAnother) {
  // One pipe per direction orders the two processes: a byte to the child means the second value is
  // stored, and a byte to the parent means the reply is.
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  const DWORD v1 = 1111, v2 = 2222;
  // Stored before the fork, so the child starts with whatever the parent remembers of 1111. Only a
  // fresh look at the store can give it 2222.
  ASSERT_EQ(SetPrinterDataW(printer_, u"Shared", REG_DWORD, reinterpret_cast<const BYTE*>(&v1), 4), ERROR_SUCCESS);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child reports through distinct exit codes, because a failed expectation in its copy of the
  // test framework would not reach the parent. It leaves by _exit, which skips the fixture's
  // teardown and the exit handlers.
  if (pid == 0) {
    char c;
    // Blocks until the parent has stored the second value. Without this wait the child could read
    // 1111 and fail by chance.
    if (read(to_child[0], &c, 1) != 1) _exit(10);
    DWORD got = 0, type = 0, needed = 0;
    if (GetPrinterDataW(printer_, u"Shared", &type, reinterpret_cast<BYTE*>(&got), 4, &needed) != ERROR_SUCCESS)
      _exit(11);
    if (got != v2 || type != REG_DWORD) _exit(12);
    // And the other way: the child writes, the parent reads.
    const BYTE reply[] = {'o', 'k'};
    if (SetPrinterDataW(printer_, u"Reply", REG_BINARY, reply, 2) != ERROR_SUCCESS) _exit(13);
    if (write(to_parent[1], "x", 1) != 1) _exit(14);
    _exit(0);
  }
  // The value must be stored before the byte is sent, since the byte is the child's permission to
  // read.
  ASSERT_EQ(SetPrinterDataW(printer_, u"Shared", REG_DWORD, reinterpret_cast<const BYTE*>(&v2), 4), ERROR_SUCCESS);
  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  char c;
  EXPECT_EQ(read(to_parent[0], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  BYTE reply[2] = {};
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, u"Reply", nullptr, reply, 2, &needed), ERROR_SUCCESS);
  EXPECT_EQ(std::memcmp(reply, "ok", 2), 0);
  for (int fd : {to_child[0], to_child[1], to_parent[0], to_parent[1]}) close(fd);
}

// The record a process read is kept only while its file stays the same:
// a record another process put in place (even of the same size, at once)
// is read again.
TEST_F(Spooler, RecordsReplacedByAnotherWriterAreSeenAtOnce) {
  const std::string dir = root_.Native("spool/printers");
  std::string record;
  // The fixture has added a single printer, so the one file found here is its record. With more
  // printers the loop would keep whichever came last.
  for (const auto& e : std::filesystem::directory_iterator(dir)) record = e.path().string();
  ASSERT_FALSE(record.empty());
  auto value = [&] {
    DWORD got = 0, type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(printer_, u"Shared", &type, reinterpret_cast<BYTE*>(&got), 4, &needed), ERROR_SUCCESS);
    return got;
  };
  const DWORD v1 = 1111, v2 = 2222;
  ASSERT_EQ(SetPrinterDataW(printer_, u"Shared", REG_DWORD, reinterpret_cast<const BYTE*>(&v1), 4), ERROR_SUCCESS);
  // The raw record as it stood with 1111. Both values are four bytes long, so this record and the
  // next one differ in content but not in the value's size.
  const std::string first = ReadFile(record);
  ASSERT_EQ(SetPrinterDataW(printer_, u"Shared", REG_DWORD, reinterpret_cast<const BYTE*>(&v2), 4), ERROR_SUCCESS);
  // Repeated reads give the process the chance to answer from a kept record, so the replacement
  // below can expose a stale one.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(value(), v2);
  // Another writer puts the first record back.
  ASSERT_TRUE(OrqWriteFileAtomic(record, first.data(), first.size()));
  EXPECT_EQ(value(), v1);
  // And removes it.
  ASSERT_EQ(std::remove(record.c_str()), 0);
  DWORD got = 0, needed = 0;
  EXPECT_NE(GetPrinterDataW(printer_, u"Shared", nullptr, reinterpret_cast<BYTE*>(&got), 4, &needed), ERROR_SUCCESS);
}

// Each write replaces the whole printer record: without the store's lock
// two processes writing at once would lose each other's values.
TEST_F(Spooler, ConcurrentWritersKeepEveryValue) {
  // Three processes storing 15 values give 45 names, from Wa0 to Wc14. No name is used twice, so a
  // missing one means that a whole-record write undid another process's update.
  constexpr int kWriters = 3, kValues = 15;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (DWORD i = 0; i < kValues; ++i) {
        std::u16string name =
            u"W" + std::u16string(1, static_cast<char16_t>(u'a' + w)) + OrqUtf8ToUtf16(std::to_string(i));
        // The loop counter is also the stored data. Success is 0, so any error ends the child with
        // a failing status.
        if (SetPrinterDataW(printer_, name.c_str(), REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4)) _exit(1);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  // The writers must have finished before the values are checked, or a value not yet written would
  // look like a lost one.
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (DWORD i = 0; i < kValues; ++i) {
      std::u16string name =
          u"W" + std::u16string(1, static_cast<char16_t>(u'a' + w)) + OrqUtf8ToUtf16(std::to_string(i));
      // 99 lies outside the stored range 0 to 14, so an untouched result cannot pass as a value.
      DWORD got = 99, needed = 0;
      EXPECT_EQ(GetPrinterDataW(printer_, name.c_str(), nullptr, reinterpret_cast<BYTE*>(&got), 4, &needed),
                ERROR_SUCCESS)
          << OrqUtf16ToUtf8(name);
      EXPECT_EQ(got, i);
    }
  }
}

TEST_F(Spooler, Level2DevmodeRoundTripAndLevels) {
  // A driver devmode: the 220-byte public part and 344 private bytes.
  Bytes dm(220 + 344);
  // Multiplying by 7 makes the pattern repeat only every 256 bytes, so a shifted or truncated copy
  // shows. Byte 220, the first private one, is 1540 modulo 256, which is 4.
  for (size_t i = 0; i < dm.size(); ++i) dm[i] = static_cast<uint8_t>(i * 7);
  DEVMODEW pub{};
  // Twelve letters and the terminator make 13 units, or 26 bytes.
  std::memcpy(pub.dmDeviceName, u"Test Printer", 26);
  // SetPrinterW is not told how long the block is. These two fields are its only measure: 220 +
  // 344 = 564 bytes, the size of the buffer.
  pub.dmSize = 220;
  pub.dmDriverExtra = 344;
  pub.dmPaperSize = 9;
  std::memcpy(dm.data(), &pub, sizeof pub);

  Bytes info = GetPrinter(printer_, 2);
  ASSERT_FALSE(info.empty());
  PRINTER_INFO_2W i2;
  // Only the fixed part is copied out. Its pointers still aim into info, so info has to outlive
  // both SetPrinterW calls that pass this structure back.
  std::memcpy(&i2, info.data(), sizeof i2);
  EXPECT_EQ(i2.pDevMode, nullptr);
  i2.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  i2.pComment = const_cast<LPWSTR>(u"second floor");
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&i2), 0)) << GetLastError();

  // The size probe: no buffer, then one byte short, then exactly enough.
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterW(printer_, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The strings also live in the answer, so its size exceeds the structure and the devmode
  // together.
  EXPECT_GT(needed, sizeof(PRINTER_INFO_2W) + dm.size());
  Bytes buf(needed, 0xCC);
  DWORD again = 0;
  EXPECT_FALSE(GetPrinterW(printer_, 2, buf.data(), needed - 1, &again));
  EXPECT_EQ(again, needed);
  EXPECT_EQ(buf[0], 0xCC);
  ASSERT_TRUE(GetPrinterW(printer_, 2, buf.data(), needed, &again));
  PRINTER_INFO_2W out;
  std::memcpy(&out, buf.data(), sizeof out);
  ASSERT_NE(out.pDevMode, nullptr);
  auto* dm_out = reinterpret_cast<uint8_t*>(out.pDevMode);
  // The devmode must lie inside the caller's buffer, both its start and its end. A pointer into
  // spooler memory would read back correctly and yet not be the caller's.
  EXPECT_GE(dm_out, buf.data());
  EXPECT_LE(dm_out + dm.size(), buf.data() + buf.size());
  EXPECT_EQ(Bytes(dm_out, dm_out + dm.size()), dm);
  EXPECT_EQ(std::u16string(out.pPrinterName), u"Test Printer");
  // The printer was added with the name in lower case; what comes back is the spelling under which
  // the driver was registered.
  EXPECT_EQ(std::u16string(out.pDriverName), u"Orq Test Driver");
  EXPECT_EQ(std::u16string(out.pComment), u"second floor");
  EXPECT_EQ(OrqUtf16ToUtf8(out.pPortName), port_);

  // A devmode whose own size cannot hold its header is refused; the stored
  // one stays.
  Bytes bad = dm;
  // Offset 68 holds dmSize: 64 bytes of device name and two 16-bit versions come before it. The
  // low byte comes first, so the two bytes turn 220 into 10, too short to reach dmFields at offset
  // 72.
  bad[68] = 10;
  bad[69] = 0;
  i2.pDevMode = reinterpret_cast<DEVMODEW*>(bad.data());
  EXPECT_FALSE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&i2), 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  Bytes now = GetPrinter(printer_, 2);
  std::memcpy(&out, now.data(), sizeof out);
  EXPECT_EQ(std::memcmp(out.pDevMode, dm.data(), dm.size()), 0);

  // Level 5 sets the port; levels 1, 4 and 5 read back.
  PRINTER_INFO_5W i5{};
  i5.pPortName = const_cast<LPWSTR>(u"-");
  // The printer name in this structure is null, which leaves the stored name alone, as the read
  // below confirms.
  ASSERT_TRUE(SetPrinterW(printer_, 5, reinterpret_cast<LPBYTE>(&i5), 0));
  Bytes l5 = GetPrinter(printer_, 5);
  ASSERT_FALSE(l5.empty());
  std::memcpy(&i5, l5.data(), sizeof i5);
  EXPECT_EQ(std::u16string(i5.pPrinterName), u"Test Printer");
  EXPECT_EQ(std::u16string(i5.pPortName), u"-");
  Bytes l4 = GetPrinter(printer_, 4);
  ASSERT_FALSE(l4.empty());
  PRINTER_INFO_4W i4;
  std::memcpy(&i4, l4.data(), sizeof i4);
  EXPECT_EQ(std::u16string(i4.pPrinterName), u"Test Printer");
  Bytes l1 = GetPrinter(printer_, 1);
  ASSERT_FALSE(l1.empty());
  PRINTER_INFO_1W i1;
  std::memcpy(&i1, l1.data(), sizeof i1);
  EXPECT_EQ(std::u16string(i1.pName), u"Test Printer");
  EXPECT_FALSE(GetPrinterW(printer_, 3, nullptr, 0, &needed));
}

TEST_F(Spooler, DriverInformation) {
  DWORD needed = 0;
  EXPECT_FALSE(GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  Bytes buf(needed);
  ASSERT_TRUE(GetPrinterDriverW(printer_, u"windows nt x86", 2, buf.data(), needed, &needed));
  DRIVER_INFO_2W d2;
  std::memcpy(&d2, buf.data(), sizeof d2);
  // The fixture left the version at 0 when it added the driver, yet the answer reports 3.
  EXPECT_EQ(d2.cVersion, 3u);
  EXPECT_EQ(std::u16string(d2.pName), u"Orq Test Driver");
  EXPECT_EQ(std::u16string(d2.pDataFile), u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\MODEL.PDD");
  EXPECT_EQ(std::u16string(d2.pConfigFile), u"OrqUi.dll");

  ASSERT_FALSE(GetPrinterDriverW(printer_, nullptr, 3, nullptr, 0, &needed));
  buf.assign(needed, 0);
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buf.data(), needed, &needed));
  DRIVER_INFO_3W d3;
  std::memcpy(&d3, buf.data(), sizeof d3);
  ASSERT_NE(d3.pDependentFiles, nullptr);
  // The explicit count of 24 takes the comparison past the embedded NULs: 12 + 1 units for the
  // first name, 9 + 1 for the second and 1 to end the list.
  EXPECT_EQ(std::u16string(d3.pDependentFiles, 24), std::u16string(u"OrqSpool.dll\0MODEL.DLL\0\0", 24));

  EXPECT_FALSE(GetPrinterDriverW(printer_, u"Windows 4.0", 2, nullptr, 0, &needed));
  // A short-buffer error would mean that the environment had been accepted and only room was
  // lacking.
  EXPECT_NE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  ASSERT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The size is in bytes and a unit takes two. It includes the terminator, which is why the
  // comparison below goes through c_str() rather than the string itself.
  std::u16string dir(needed / 2, u'?');
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir.data()), needed, &needed));
  EXPECT_EQ(std::u16string(dir.c_str()), OrqDriverDirectory());
}

TEST_F(Spooler, AddEnumerateAndDeletePrinters) {
  std::u16string port = OrqUtf8ToUtf16(port_);
  PRINTER_INFO_2W p{};
  p.pDriverName = const_cast<LPWSTR>(u"Orq Test Driver");
  p.pPortName = port.data();
  struct Case {
    const char16_t* name;
    const char16_t* driver;
    DWORD error;
  } refused[] = {
      {u"test printer", u"Orq Test Driver", ERROR_PRINTER_ALREADY_EXISTS},  // names ignore case
      {u"Other", u"No Such Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
      {u"", u"Orq Test Driver", ERROR_INVALID_PRINTER_NAME},
      {u"a\\b", u"Orq Test Driver", ERROR_INVALID_PRINTER_NAME},
  };
  // These attempts must also leave nothing behind: the count of four printers further down would
  // be off if one had been stored.
  for (const Case& c : refused) {
    SCOPED_TRACE(OrqUtf16ToUtf8(c.name));
    p.pPrinterName = const_cast<LPWSTR>(c.name);
    p.pDriverName = const_cast<LPWSTR>(c.driver);
    SetLastError(0);
    EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p)), 0u);
    EXPECT_EQ(GetLastError(), c.error);
  }
  p.pDriverName = const_cast<LPWSTR>(u"Orq Test Driver");
  // Added out of order on purpose for the enumeration below. The slash and the non-ASCII letter
  // must survive the trip through a record's file name.
  for (const char16_t* name : {u"Zeta", u"alpha", u"Mid / Ü"}) {
    p.pPrinterName = const_cast<LPWSTR>(name);
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    ASSERT_NE(h, 0u) << GetLastError();
    ClosePrinter(h);
  }

  // Starting at 9 shows that the failed probe really writes a zero count.
  DWORD needed = 0, returned = 9;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(returned, 0u);
  Bytes buf(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), needed, &needed, &returned));
  ASSERT_EQ(returned, 4u);
  std::vector<std::u16string> names;
  for (DWORD i = 0; i < returned; ++i) {
    PRINTER_INFO_4W info;
    // The fixed-size records stand side by side at the front of the buffer, so record i starts at
    // i times its size.
    std::memcpy(&info, buf.data() + i * sizeof info, sizeof info);
    names.emplace_back(info.pPrinterName);
  }
  // The order ignores case. By plain code units, "alpha" would come last, since lower-case letters
  // follow the capitals.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"alpha", u"Mid / Ü", u"Test Printer", u"Zeta"}));

  // A deleted printer: its name is free, an old handle fails cleanly.
  HANDLE old = 0;
  ASSERT_TRUE(OpenPrinterW(u"Zeta", &old, nullptr));
  EXPECT_FALSE(DeletePrinter(old));  // opened for use only
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = 0;
  ASSERT_TRUE(OpenPrinterW(u"Zeta", &admin, &all));
  // The deletion succeeds although another handle to the same printer is still open.
  EXPECT_TRUE(DeletePrinter(admin));
  ClosePrinter(admin);
  EXPECT_FALSE(OpenPrinterW(u"Zeta", &admin, nullptr));
  EXPECT_FALSE(GetPrinterW(old, 2, nullptr, 0, &needed));
  EXPECT_NE(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // A new printer of the same name is not the one the old handle named.
  p.pPrinterName = const_cast<LPWSTR>(u"Zeta");
  HANDLE fresh = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  ASSERT_NE(fresh, 0u);
  // ERROR_FILE_NOT_FOUND would mean that the old handle had reached the new printer and merely
  // missed the value. The fresh handle gives exactly that answer on the next line.
  EXPECT_NE(GetPrinterDataW(old, u"x", nullptr, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterDataW(fresh, u"x", nullptr, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  ClosePrinter(fresh);
  ClosePrinter(old);
}

// A driver record goes only when no printer uses it; afterwards no printer
// can be added for it.
TEST_F(Spooler, DeletePrinterDriverWhileUsedAndAfter) {
  struct Case {
    const char16_t* server;
    const char16_t* environment;
    const char16_t* driver;
    DWORD error;
  } refused[] = {
      {nullptr, nullptr, u"orq test driver", ERROR_PRINTER_DRIVER_IN_USE},  // names ignore case
      {nullptr, nullptr, u"No Such Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
      {nullptr, u"Windows 4.0", u"Orq Test Driver", 1805},  // ERROR_INVALID_ENVIRONMENT
      {u"\\\\elsewhere", nullptr, u"Orq Test Driver", ERROR_INVALID_PARAMETER},
      {nullptr, nullptr, nullptr, ERROR_INVALID_PARAMETER},
  };
  // The trace shows the error number because the driver name is null in one row and could not be
  // converted to text.
  for (const Case& c : refused) {
    SCOPED_TRACE(c.error);
    SetLastError(0);
    EXPECT_FALSE(DeletePrinterDriverW(c.server, c.environment, c.driver));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The only printer using the driver has to go first, or the deletion below would be refused as
  // in the first row.
  ASSERT_TRUE(DeletePrinter(printer_));
  ClosePrinter(printer_);
  printer_ = 0;
  EXPECT_TRUE(DeletePrinterDriverW(nullptr, u"Windows NT x86", u"Orq Test Driver")) << GetLastError();
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, u"Orq Test Driver"));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<LPWSTR>(u"Test Printer");
  p.pDriverName = const_cast<LPWSTR>(u"Orq Test Driver");
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
}

// SetPrinterW level 2 gives a printer to another driver in one write: the
// same printer (its handles keep working) without the old driver's devmode
// and data; an unknown driver changes nothing.
TEST_F(Spooler, SetPrinterChangesTheDriver) {
  DRIVER_INFO_3W d{};
  d.pName = const_cast<LPWSTR>(u"Other Driver");
  d.pDataFile = const_cast<LPWSTR>(u"C:\\OTHER.PDD");
  ASSERT_TRUE(AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d)));
  DEVMODEW dm{};
  // With no private bytes, dmSize alone covers the whole block.
  dm.dmSize = sizeof dm;
  PRINTER_INFO_2W change{};
  change.pDevMode = &dm;
  // The driver name is null in this change, so the printer keeps its driver and gains a devmode
  // for the later steps to lose or keep.
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&change), 0));
  const DWORD one = 1;
  ASSERT_EQ(SetPrinterDataW(printer_, u"Model", REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), 0u);
  HANDLE reader = 0;
  // Opened before the driver changes, so the checks through it show that an existing handle
  // follows the same printer.
  ASSERT_TRUE(OpenPrinterW(u"Test Printer", &reader, nullptr));

  // Both results are taken out while the answer buffer is alive, since the name in it is only a
  // pointer. A failed read gives "(none)", which makes the comparison fail without a null access.
  auto driver_and_devmode = [&](HANDLE h) {
    Bytes info = GetPrinter(h, 2);
    if (info.empty()) return std::make_pair(std::u16string(u"(none)"), false);
    const auto* i2 = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
    return std::make_pair(std::u16string(i2->pDriverName), i2->pDevMode != nullptr);
  };
  change = PRINTER_INFO_2W{};
  change.pDriverName = const_cast<LPWSTR>(u"No Such Driver");
  EXPECT_FALSE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&change), 0));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
  EXPECT_EQ(driver_and_devmode(reader), std::make_pair(std::u16string(u"Orq Test Driver"), true));

  // The driver's own name, in any case, changes nothing.
  change.pDriverName = const_cast<LPWSTR>(u"ORQ TEST DRIVER");
  // A null devmode does not erase the stored one here, because the driver stays the same. With
  // another driver, below, the same null goes along with the loss of devmode and data.
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&change), 0));
  EXPECT_EQ(driver_and_devmode(reader), std::make_pair(std::u16string(u"Orq Test Driver"), true));
  DWORD needed = 0;
  EXPECT_EQ(GetPrinterDataW(reader, u"Model", nullptr, nullptr, 0, &needed), ERROR_MORE_DATA);

  change.pDriverName = const_cast<LPWSTR>(u"other driver");
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(&change), 0)) << GetLastError();
  EXPECT_EQ(driver_and_devmode(reader), std::make_pair(std::u16string(u"Other Driver"), false));
  EXPECT_EQ(GetPrinterDataW(reader, u"Model", nullptr, nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  Bytes buf(4096);
  ASSERT_TRUE(GetPrinterDriverW(reader, nullptr, 2, buf.data(), 4096, &needed));
  EXPECT_EQ(std::u16string(reinterpret_cast<const DRIVER_INFO_2W*>(buf.data())->pDataFile), u"C:\\OTHER.PDD");
  // Now the first driver is free to go.
  EXPECT_TRUE(DeletePrinterDriverW(nullptr, nullptr, u"Orq Test Driver"));
  ClosePrinter(reader);
}

// Records read back from the store are outside input: every cut and a
// few forged lengths must fail cleanly, never read past the file.
TEST_F(Spooler, DamagedPrinterRecordsFailCleanly) {
  const BYTE data[] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(SetPrinterDataW(printer_, u"Value", REG_BINARY, data, sizeof data), ERROR_SUCCESS);
  std::string path;
  for (const auto& e : std::filesystem::directory_iterator(root_.Native("spool/printers"))) path = e.path();
  ASSERT_FALSE(path.empty());
  const std::string good = ReadFile(path);

  // Rewrites the record in place, bypassing the spooler, so the next call has to notice the change
  // and decode the new bytes.
  auto write = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; };
  auto read_back = [&] {
    DWORD needed = 0;
    BYTE buf[16];
    DWORD err = GetPrinterDataW(printer_, u"Value", nullptr, buf, sizeof buf, &needed);
    HANDLE h = 0;
    // The outcome of the open does not matter here; it just has to cope with the damaged record
    // and give back any handle it got.
    if (OpenPrinterW(u"Test Printer", &h, nullptr)) ClosePrinter(h);
    return err;
  };
  // Starts with an empty file and stops one byte short of the full record, so no prefix of it may
  // decode.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    write(good.substr(0, cut));
    EXPECT_NE(read_back(), ERROR_SUCCESS) << "cut at " << cut;
  }
  // Forged lengths: the value's byte count, and the value count.
  struct Forge {
    // The offsets count from the end because the value is the last thing in the record. Its size
    // field is 8 + 4 = 12 bytes back. The value count is 34 back: 8 data bytes, 10 for the five
    // units of "Value", and four 32-bit fields, the count being the farthest.
    size_t from_end;  // offset of a 32-bit field counted from the end
    uint32_t value;
  } forges[] = {
      {sizeof data + 4, 0xFFFFFFF0u},  // value size far past the end
      {sizeof data + 4, sizeof data + 1},
      {sizeof data + 4 + 4 + 4 + 10 + 4, 0x7FFFFFFFu},  // value count
  };
  for (const Forge& f : forges) {
    std::string bytes = good;
    size_t at = bytes.size() - f.from_end;
    // Lowest byte first, the order in which the record codec stores a 32-bit number.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(f.value >> (8 * i));
    write(bytes);
    EXPECT_NE(read_back(), ERROR_SUCCESS) << f.from_end;
  }
  // No call can open a damaged record to delete it; adding the printer
  // again replaces it, while a sound one refuses.
  write("damaged");
  PRINTER_INFO_2W p{};
  p.pPrinterName = const_cast<LPWSTR>(u"Test Printer");
  p.pDriverName = const_cast<LPWSTR>(u"Orq Test Driver");
  HANDLE again = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
  EXPECT_NE(again, 0u) << GetLastError();
  ClosePrinter(again);
  // The record written by the previous add is sound again, so the same request is now refused.
  EXPECT_EQ(AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p)), 0u);
  EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
  // This brings back the very printer that printer_ was opened on, so the old handle finds its
  // value again.
  write(good);
  EXPECT_EQ(read_back(), ERROR_SUCCESS);
}

TEST_F(Spooler, WritePrinterAppendsAndInjectedFailures) {
  // The null output file sends the job to the printer's own port.
  DOC_INFO_1W doc{const_cast<LPWSTR>(u"job"), nullptr, const_cast<LPWSTR>(u"RAW")};
  DWORD written = 9;
  SetLastError(0);
  EXPECT_FALSE(WritePrinter(printer_, const_cast<char*>("x"), 1, &written));  // no document yet
  EXPECT_EQ(written, 0u);

  // Runs one whole job and appends a count and a result for each write, so the vectors grow across
  // jobs until they are cleared. A failed assertion leaves only this lambda, not the test. The
  // port file is read after the job, since small writes may be held back until the document ends.
  auto job = [&](const std::vector<std::string>& writes, std::vector<DWORD>* counts, std::vector<BOOL>* results) {
    ASSERT_NE(StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc)), 0u) << GetLastError();
    ASSERT_TRUE(StartPagePrinter(printer_));
    for (const std::string& w : writes) {
      DWORD n = 0;
      results->push_back(WritePrinter(printer_, const_cast<char*>(w.data()), static_cast<DWORD>(w.size()), &n));
      counts->push_back(n);
    }
    EXPECT_TRUE(EndPagePrinter(printer_));
    EXPECT_TRUE(EndDocPrinter(printer_));
  };

  std::vector<DWORD> counts;
  std::vector<BOOL> results;
  job({"abc", "def"}, &counts, &results);
  job({"gh"}, &counts, &results);  // a second job appends
  EXPECT_EQ(ReadFile(port_), "abcdefgh");
  EXPECT_EQ(counts, (std::vector<DWORD>{3, 3, 2}));

  // After one good call, two calls write 2 bytes each and say so.
  counts.clear();
  results.clear();
  // The arguments are the calls to let through, the calls to disturb and the bytes those accept.
  // The fourth write is therefore normal again.
  OrqFailWritePrinter(1, 2, 2);
  job({"1111", "2222", "3333", "4444"}, &counts, &results);
  EXPECT_EQ(counts, (std::vector<DWORD>{4, 2, 2, 4}));
  // A short write still returns TRUE. A caller learns of the lost bytes only by comparing the
  // count with what it asked for.
  EXPECT_EQ(results, (std::vector<BOOL>{TRUE, TRUE, TRUE, TRUE}));
  EXPECT_EQ(ReadFile(port_),
            "abcdefgh1111223344"
            "44");

  // partial 0: the call fails with nothing written.
  counts.clear();
  results.clear();
  OrqFailWritePrinter(0, 1, 0);
  job({"5555", "6"}, &counts, &results);
  EXPECT_EQ(counts, (std::vector<DWORD>{0, 1}));
  EXPECT_EQ(results, (std::vector<BOOL>{FALSE, TRUE}));
  // The file held 8 bytes, then gained 4 + 2 + 2 + 4 = 12, so offset 20 is where this job begins.
  // Nothing of "5555" may appear there.
  EXPECT_EQ(ReadFile(port_).substr(20), "6");

  // The document's output file, and over it the process's override.
  std::string doc_file = root_.Native("doc.out"), override_file = root_.Native("override.out");
  std::u16string doc_path = OrqUtf8ToUtf16(doc_file);
  doc.pOutputFile = doc_path.data();
  counts.clear();
  job({"D"}, &counts, &results);
  // The document still names its own output file, so this job shows which of the two wins.
  OrqSetPortOverride(override_file.c_str());
  job({"O"}, &counts, &results);
  EXPECT_EQ(ReadFile(doc_file), "D");
  EXPECT_EQ(ReadFile(override_file), "O");
  // Still 20 + 1 bytes: neither redirected job touched the printer's port.
  EXPECT_EQ(ReadFile(port_).size(), 21u);

  // An abandoned job leaves no document open.
  ASSERT_NE(StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
  // Aborting ends the document itself, so the write and the EndDocPrinter that follow both find
  // none open and fail.
  EXPECT_TRUE(AbortPrinter(printer_));
  EXPECT_FALSE(WritePrinter(printer_, const_cast<char*>("x"), 1, &written));
  EXPECT_FALSE(EndDocPrinter(printer_));
}

}  // namespace
