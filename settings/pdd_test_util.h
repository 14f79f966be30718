// Test support for the PDD reader: parses inline PDD text from a file in a
// fresh store root and collects the errors it reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pdd_internal.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "temp_root.h"

namespace pdd_test {

struct Reported {
  int code;
  LONG line;
  std::string file;  // UTF-8
  std::string message;
  std::string module;
};

inline std::vector<Reported>*& Sink() {
  static std::vector<Reported>* sink = nullptr;
  return sink;
}

inline void Collect(LPCSTR message, int code, LPCWSTR fileName, LONG line, LPCSTR module, int) {
  if (Sink()) Sink()->push_back({code, line, OrqUtf16ToUtf8(fileName), message, module});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One parse: the context stays locked for inspection until the end of the
// object's life, then the context is shut down.
class Parsed {
 public:
  explicit Parsed(const std::string& path) {
    Sink() = &errors;
    handle = PDD_Startup(0);
    EXPECT_NE(handle, 0u);
    auto* c = static_cast<PPDDCONTEXT>(GlobalLock(handle));
    c->pfnErrorReport = Collect;
    GlobalUnlock(handle);
    std::u16string name = OrqUtf8ToUtf16(path);
    result = PDD_ParseFile(handle, name.c_str());
    ctx = static_cast<PPDDCONTEXT>(GlobalLock(handle));
    Sink() = nullptr;
  }
  ~Parsed() {
    GlobalUnlock(handle);
    PDD_Shutdown(handle);
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;

  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const Reported& r : errors) codes.push_back(r.code);
    return codes;
  }

  HGLOBAL handle = 0;
  PPDDCONTEXT ctx = nullptr;
  int result = -1;
  std::vector<Reported> errors;
};

// A fresh store root and a folder for PDD files in it.
class PddTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return root_.path() + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string path = Path(name);
    WriteFile(path, bytes);
    return path;
  }
  // The header line, then `body` with "\n" line ends.
  std::string WritePdd(const std::string& name, const std::string& body) const {
    return Write(name, "*PDD-ORB: 1.0\n" + body);
  }

  orq_test::TempRoot root_;
};

template <typename T>
T* Find(T* list, const char* name) {
  for (T* e = list; e; e = e->pNext)
    if (std::string(e->Name.szText) == name) return e;
  return nullptr;
}

template <typename T>
int Count(T* list) {
  int n = 0;
  for (T* e = list; e; e = e->pNext) n++;
  return n;
}

}  // namespace pdd_test
