// The catalog of the fonts folder, shared by the GDI font services and the
// installed-fonts key.  One FreeType library serves the process; every
// FreeType call is made under OrqFreeTypeLock().
#pragma once

#include <ft2build.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include FT_FREETYPE_H

namespace orq_fonts {

// One face of a font file (a collection file holds several).
struct FaceInfo {
  std::string path;          // native path of the file
  std::u16string file_name;  // its name in the fonts folder
  long face_index = 0;       // index inside a collection file
  std::u16string family;     // name id 1 (what LOGFONTW.lfFaceName names)
  std::u16string style;      // name id 2
  std::u16string full_name;  // name id 4
  int weight = 400;          // OS/2 usWeightClass
  bool italic = false;
  bool fixed_pitch = false;
  bool symbol = false;  // carries a Microsoft symbol cmap
};

// One font file, its faces in file order.
struct FileInfo {
  std::u16string file_name;
  std::vector<size_t> faces;  // indexes into Catalog::faces
};

struct Catalog {
  std::vector<FaceInfo> faces;  // sorted: family, then weight, then upright first
  std::vector<FileInfo> files;  // sorted by file name
};

// The catalog of the current store's fonts folder, read again when the
// folder or the store root changed since the last call.
std::shared_ptr<const Catalog> CurrentCatalog();

// Guards the process's FreeType library and every face opened from it.
std::mutex& FreeTypeLock();
// The process's FreeType library (call under FreeTypeLock); null when it
// could not be initialised.
FT_Library FreeTypeLibrary();

// Names and style facts of an open face (under FreeTypeLock).
void DescribeFace(FT_Face face, FaceInfo* info);

}  // namespace orq_fonts
