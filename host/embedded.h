// Files that orqprint carries with it: the built-in sample model (its
// printer description and the descriptions it includes) and the sample
// page script that orqprint print runs when it is given no printer.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace orq_embedded {

struct File {
  const char* name;
  const unsigned char* bytes;  // size bytes, then a 0
  size_t size;
};

extern const File kFiles[];
extern const size_t kFileCount;

}  // namespace orq_embedded

namespace orqprint {

// The sample model's description, the files it includes, and the script.
inline constexpr char kSampleModel[] = "quire45c.pdd";
inline constexpr char kSampleScript[] = "sample-job.page";

inline std::span<const orq_embedded::File> EmbeddedFiles() {
  return {orq_embedded::kFiles, orq_embedded::kFileCount};
}

inline const orq_embedded::File* FindEmbedded(std::string_view name) {
  for (const orq_embedded::File& f : EmbeddedFiles()) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

}  // namespace orqprint
