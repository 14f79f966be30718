// A fresh, private store root for one test: created with mkdtemp, made the
// store's root with OrqSetStoreRoot, and removed with everything in it at
// the end.  Every test that touches the store uses one.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace orq_test {

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  // The root as a native path, without a trailing slash.
  const std::string& path() const { return path_; }
  // A native path below the root ("c/windows/x.ini").
  std::string Native(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

// Fixture form: a fresh root for each test of the suite.
class TempRootTest : public ::testing::Test {
 protected:
  TempRoot root_;
};

}  // namespace orq_test
