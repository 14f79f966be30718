// The fonts of the platform: the catalog of the fonts folder (shared by the
// GDI font services and the installed-fonts key) and the one face loader
// that the GDI font services and the engine's font objects both open their
// faces with.  One FreeType library serves the process; every FreeType call
// is made under FreeTypeLock().
#pragma once

#include <ft2build.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include FT_FREETYPE_H

#include "platform/win_types.h"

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

// Name `id` of an open face's name table: the Windows US English string,
// else any Windows Unicode string, else the Macintosh Roman one; empty when
// none (under FreeTypeLock).
std::u16string SfntName(FT_Face face, FT_UShort id);

// A font file's bytes, read whole on first use and kept for the life of the
// process, so that a view of them outlives any face or font object (the
// engine hands such views to drivers).  A file changed on disk since it was
// read is read again; the older bytes stay valid.
struct FontFile {
  ULONG id = 0;  // distinct for every file read
  std::vector<uint8_t> data;
};
// Under FreeTypeLock; null when the file cannot be read or is too large.
const FontFile* LoadFontFile(const std::string& path);
// Face `index` of the file at `path`, opened over its kept bytes (under
// FreeTypeLock; the caller closes it with FT_Done_Face under the lock).
// Null when the file cannot be read or holds no such face.
FT_Face OpenFace(const std::string& path, long index, const FontFile** file = nullptr);
// The same face for reading its names and tables only (the catalog scan):
// over the kept bytes when the file is kept already, else streamed from the
// file without keeping it, so that scanning a large folder holds no file in
// memory.  Under FreeTypeLock; closed with FT_Done_Face.
FT_Face PeekFace(const std::string& path, long index);

}  // namespace orq_fonts
