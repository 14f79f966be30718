// The catalog of the store's fonts folder: every face of every TrueType
// file, with the names GDI knows it by.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "fonts_internal.h"
#include "platform/store.h"
#include "platform/text.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

namespace orq_fonts {
namespace {

// A fonts folder is read in full; these bound what one folder can cost.
constexpr size_t kMaxFontFiles = 4096;
// A bound on the face count that a file declares about itself.
constexpr long kMaxFacesPerFile = 64;
// Limit on one font file read into memory.
constexpr uint64_t kMaxFontFileBytes = 256u << 20;

// Files read so far, by path, with the size and time they had then.
struct LoadedFile {
  off_t size = 0;
  timespec mtime{};
  std::unique_ptr<FontFile> file;
};
// The map owns each file through a pointer, so a FontFile keeps its address while the map grows.
// Nothing here is locked, so callers must serialise their access; Scan does it by holding
// FreeTypeLock.
struct FileCache {
  std::map<std::string, LoadedFile> files;
  std::vector<std::unique_ptr<FontFile>> replaced;  // views of them may still be held
  ULONG next_id = 1;
};
FileCache& files() {
  static auto* c = new FileCache;  // never destroyed: views outlive statics
  return *c;
}

// The folder and its time are the key under which the catalog is valid, and the lock covers all
// the other fields.
struct CatalogState {
  std::mutex lock;
  std::string dir;   // native folder the catalog was read from
  timespec mtime{};  // its modification time then
  // Shared and constant, so a caller can go on using an old catalog after a newer one has taken
  // its place.
  std::shared_ptr<const Catalog> catalog;
};

CatalogState& state() {
  static auto* s = new CatalogState;  // never destroyed: fonts outlive statics
  return *s;
}

// Joins byte pairs with the high byte first, so 0x00 0x41 becomes 'A'. An odd last byte is
// dropped.
std::u16string FromUtf16Be(const FT_Byte* bytes, FT_UInt length) {
  std::u16string s;
  for (FT_UInt i = 0; i + 1 < length; i += 2) s.push_back(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]));
  return s;
}

std::u16string FromLatin1(const FT_Byte* bytes, FT_UInt length) {
  std::u16string s;
  for (FT_UInt i = 0; i < length; ++i) s.push_back(bytes[i]);
  return s;
}

// Only the name is folded, and only for ASCII letters, so the suffix must be passed in lower case.
bool HasSuffixIgnoringCase(const std::string& name, const char* suffix) {
  size_t n = std::char_traits<char>::length(suffix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[name.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// A folder that cannot be opened gives an empty catalog, and a file that FreeType rejects is
// skipped. The result is never null.
std::shared_ptr<const Catalog> Scan(const std::string& dir) {
  auto catalog = std::make_shared<Catalog>();
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (HasSuffixIgnoringCase(name, ".ttf") || HasSuffixIgnoringCase(name, ".ttc")) names.push_back(name);
      if (names.size() >= kMaxFontFiles) break;
    }
    closedir(d);
  }
  // readdir promises no order. Sorting here, with the stable sort below, makes faces that compare
  // equal follow their file names.
  std::sort(names.begin(), names.end());

  // Held to the end because PeekFace and the file cache take no lock themselves. The mutex is not
  // recursive, so a caller must not hold it already.
  std::lock_guard<std::mutex> guard(FreeTypeLock());
  FT_Library lib = FreeTypeLibrary();
  if (!lib) return catalog;
  std::vector<FileInfo> files;
  for (const std::string& name : names) {
    std::string path = dir + "/" + name;
    FileInfo file;
    file.file_name = OrqUtf8ToUtf16(name);
    // The real count is known only once a face is open, so this starts at 1 and is then corrected.
    // A collection of 3 faces runs through indexes 0, 1 and 2.
    long count = 1;
    for (long index = 0; index < count && index < kMaxFacesPerFile; ++index) {
      FT_Face face = PeekFace(path, index);
      if (!face) break;
      count = face->num_faces;
      if (FT_IS_SFNT(face) && FT_IS_SCALABLE(face)) {
        FaceInfo info;
        info.path = path;
        info.file_name = file.file_name;
        info.face_index = index;
        DescribeFace(face, &info);
        if (!info.family.empty()) {
          // Taken before the push, so the size is the index the new face is about to get.
          file.faces.push_back(catalog->faces.size());
          catalog->faces.push_back(std::move(info));
        }
      }
      FT_Done_Face(face);
    }
    if (!file.faces.empty()) files.push_back(std::move(file));
  }

  // Sort the faces and renumber the files' references to them.
  std::vector<size_t> order(catalog->faces.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto& faces = catalog->faces;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    int c = lstrcmpiW(faces[a].family.c_str(), faces[b].family.c_str());
    if (c != 0) return c < 0;
    if (faces[a].weight != faces[b].weight) return faces[a].weight < faces[b].weight;
    return !faces[a].italic && faces[b].italic;
  });
  // The inverse of order: with order {2, 0, 1}, old face 2 is now first, so position[2] is 0 and a
  // file's reference 2 becomes 0.
  std::vector<size_t> position(order.size());
  std::vector<FaceInfo> sorted;
  sorted.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    position[order[i]] = i;
    sorted.push_back(faces[order[i]]);
  }
  catalog->faces = std::move(sorted);
  for (FileInfo& f : files)
    for (size_t& ref : f.faces) ref = position[ref];
  catalog->files = std::move(files);
  return catalog;
}

}  // namespace

// Picks the best record for a name: 3 for Microsoft US English, 2 for Microsoft in another
// language, 1 for Macintosh Roman. The first record wins among equals, empty texts never count,
// and the result is empty if nothing fits.
std::u16string SfntName(FT_Face face, FT_UShort id) {
  FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  int best_rank = 0;
  std::u16string best;
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != id) continue;
    int rank = 0;
    std::u16string text;
    if (n.platform_id == TT_PLATFORM_MICROSOFT &&
        (n.encoding_id == TT_MS_ID_UNICODE_CS || n.encoding_id == TT_MS_ID_SYMBOL_CS)) {
      rank = n.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 3 : 2;
      text = FromUtf16Be(n.string, n.string_len);
    } else if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN) {
      rank = 1;
      text = FromLatin1(n.string, n.string_len);
    }
    if (rank > best_rank && !text.empty()) {
      best_rank = rank;
      best = std::move(text);
    }
  }
  return best;
}

// Returns the cached file while its size and time still match the disk, and otherwise reads it
// again. The cache keeps ownership and never frees a file, so the pointer stays valid. Null means
// missing, empty, too large or not fully read.
const FontFile* LoadFontFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > kMaxFontFileBytes)
    return nullptr;
  FileCache& c = files();
  auto it = c.files.find(path);
  if (it != c.files.end() && it->second.size == st.st_size && it->second.mtime.tv_sec == st.st_mtim.tv_sec &&
      it->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return it->second.file.get();
  auto file = std::make_unique<FontFile>();
  std::ifstream in(path, std::ios::binary);
  file->data.resize(static_cast<size_t>(st.st_size));
  // A short read returns before the cache is touched, so an earlier entry for the path stays as it
  // was.
  if (!in.read(reinterpret_cast<char*>(file->data.data()), st.st_size)) return nullptr;
  file->id = c.next_id++;
  LoadedFile& slot = c.files[path];
  // The old bytes are set aside, not freed: FreeType reads a memory face straight from this buffer
  // without copying it.
  if (slot.file) c.replaced.push_back(std::move(slot.file));
  slot.size = st.st_size;
  slot.mtime = st.st_mtim;
  slot.file = std::move(file);
  return slot.file.get();
}

// The caller must release the face with FT_Done_Face. On failure *out is left unchanged.
FT_Face OpenFace(const std::string& path, long index, const FontFile** out) {
  FT_Library lib = FreeTypeLibrary();
  const FontFile* file = lib ? LoadFontFile(path) : nullptr;
  if (!file) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(lib, file->data.data(), static_cast<FT_Long>(file->data.size()), index, &face) != 0)
    return nullptr;
  if (out) *out = file;
  return face;
}

// Lets FreeType read from the path itself, so a scan does not load every font whole. A file
// already cached and unchanged is opened from memory instead. The caller releases the face.
FT_Face PeekFace(const std::string& path, long index) {
  FT_Library lib = FreeTypeLibrary();
  if (!lib) return nullptr;
  FileCache& c = files();
  struct stat st {};
  auto it = c.files.find(path);
  if (it != c.files.end() && stat(path.c_str(), &st) == 0 && it->second.size == st.st_size &&
      it->second.mtime.tv_sec == st.st_mtim.tv_sec && it->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return OpenFace(path, index);
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), index, &face) != 0) return nullptr;
  return face;
}

std::mutex& FreeTypeLock() {
  static auto* m = new std::mutex;
  return *m;
}

// Initialised once, on first use. A failure is remembered too, so every later call then returns
// null.
FT_Library FreeTypeLibrary() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return lib;
}

void DescribeFace(FT_Face face, FaceInfo* info) {
  info->family = SfntName(face, TT_NAME_ID_FONT_FAMILY);
  info->style = SfntName(face, TT_NAME_ID_FONT_SUBFAMILY);
  info->full_name = SfntName(face, TT_NAME_ID_FULL_NAME);
  if (info->family.empty() && face->family_name) info->family = OrqUtf8ToUtf16(face->family_name);
  if (info->style.empty() && face->style_name) info->style = OrqUtf8ToUtf16(face->style_name);
  // Built before the names are cut, so it uses the whole family and style.
  if (info->full_name.empty()) info->full_name = info->family + u" " + info->style;
  // A row holds 31 characters and a terminator: longer names are cut as
  // the records that carry them would cut them.
  if (info->family.size() > 31) info->family.resize(31);
  if (info->style.size() > 31) info->style.resize(31);
  if (info->full_name.size() > 63) info->full_name.resize(63);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  int weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  // FreeType marks an absent OS/2 table with version 0xFFFF. Then, or with a weight class of 0,
  // the bold flag decides between 700 and 400. Otherwise a class of 4 becomes 400 and 1200 is held
  // to 1000.
  if (os2 && os2->version != 0xFFFF && os2->usWeightClass != 0) {
    weight = os2->usWeightClass;
    if (weight < 10) weight *= 100;  // some old fonts give 1 to 9
    weight = std::clamp(weight, 1, 1000);
  }
  info->weight = weight;
  info->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  info->fixed_pitch = FT_IS_FIXED_WIDTH(face);
  info->symbol = false;
  for (int i = 0; i < face->num_charmaps; ++i)
    if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) info->symbol = true;
}

// Scans again only when the folder's path or modification time has changed. Do not call it with
// FreeTypeLock held, since Scan takes that lock.
std::shared_ptr<const Catalog> CurrentCatalog() {
  std::string dir = OrqMapPath(OrqFontsDirectory().c_str());
  struct stat st {};
  timespec mtime{};
  // Read before the scan, so a change made during it shows as a newer time on the next call. If
  // the folder is missing the time stays zero, and the empty catalog is cached under that.
  if (stat(dir.c_str(), &st) == 0) mtime = st.st_mtim;
  CatalogState& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.catalog && s.dir == dir && s.mtime.tv_sec == mtime.tv_sec && s.mtime.tv_nsec == mtime.tv_nsec)
      return s.catalog;
  }
  // Runs without s.lock, so other threads are not blocked on it during a scan. Two threads may
  // both scan; each returns its own complete catalog and the last one stored remains.
  auto catalog = Scan(dir);
  std::lock_guard<std::mutex> guard(s.lock);
  s.dir = dir;
  s.mtime = mtime;
  s.catalog = catalog;
  return catalog;
}

}  // namespace orq_fonts
