// Files of the tests: sources of the project (ORQ_SOURCE_DIR) and files in
// the store, through the platform's own file calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace orq_test {

// A file of the source tree, by its path below the project's folder; empty
// when it cannot be read.
inline std::string ReadSource(const std::string& relative) {
  const char* dir = std::getenv("ORQ_SOURCE_DIR");
  std::ifstream in(std::string(dir ? dir : ".") + "/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Writes `bytes` to a Windows path of the store (fails the test otherwise).
inline void WriteStoreFile(const std::u16string& path, const std::string& bytes) {
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << OrqUtf16ToUtf8(path);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(f);
}

// The bytes of a Windows path of the store; empty when it cannot be read.
inline std::vector<BYTE> ReadStoreFile(const std::u16string& path) {
  std::vector<BYTE> out;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
  if (f == INVALID_HANDLE_VALUE) return out;
  out.resize(GetFileSize(f, nullptr));
  DWORD got = 0;
  if (!out.empty()) ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
  out.resize(got);
  CloseHandle(f);
  return out;
}

}  // namespace orq_test
