// Start-up environment of every test program: where the sources and the
// build are (ORQ_SOURCE_DIR, ORQ_BINARY_DIR), and a store root inside the
// build (ORQ_ROOT), so that a test that forgets its temporary root never
// writes into the user's store.  Values already set are kept.
#include <cstdlib>

namespace {

const bool kEnvironmentSet = [] {
  setenv("ORQ_SOURCE_DIR", ORQ_TEST_SOURCE_DIR, 0);
  setenv("ORQ_BINARY_DIR", ORQ_TEST_BINARY_DIR, 0);
  setenv("ORQ_ROOT", ORQ_TEST_BINARY_DIR "/stray-root", 0);
  return true;
}();

}  // namespace
