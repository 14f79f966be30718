// What the graphics-engine sources share: the engine's objects behind the
// public records, the registry that finds an object from its record or
// handle, and the pixel access of engine bitmaps.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/handles.h"

namespace orq_engine {

enum class ObjType : uint8_t {
  kDevice = 1,
  kSurface,
  kPalette,
  kBrush,
  kClip,
  kPath,
  kXlate,
  kXform,
  kFont,
  kString,
};

// Base of every engine object.  `key` is the address of the public record
// the driver sees (SURFOBJ, BRUSHOBJ...), null for objects that have none.
struct Object {
  explicit Object(ObjType t) : type(t) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjType type;
  HANDLE handle = 0;
  const void* key = nullptr;
};

// Registers `obj` (owned by the registry from now on) under a new handle of
// `kind` and, when `key` is given, under its public record.  Answers the
// handle; 0 (and `obj` deleted) when the handle table is full.
HANDLE Register(Object* obj, HandleKind kind, const void* key);
// The live object of a public record, or null (ERROR_INVALID_PARAMETER).
Object* FromKey(const void* key, ObjType type);
// Like FromKey but sets no error: for services that can also work from a
// record's public fields alone.
Object* FindKey(const void* key, ObjType type);
// The live object of a handle, or null (ERROR_INVALID_HANDLE).
Object* FromHandle(HANDLE h, HandleKind kind, ObjType type);
// Unregisters and deletes.
void Destroy(Object* obj);

template <class T>
T* KeyAs(const void* key) {
  return static_cast<T*>(FromKey(key, T::kType));
}
template <class T>
T* FindAs(const void* key) {
  return static_cast<T*>(FindKey(key, T::kType));
}
template <class T>
T* HandleAs(HANDLE h, HandleKind kind) {
  return static_cast<T*>(FromHandle(h, kind, T::kType));
}

// ---- Devices

struct Device : Object {
  static constexpr ObjType kType = ObjType::kDevice;
  Device() : Object(kType) {}
  std::array<PFN, INDEX_LAST> functions{};
  DHPDEV dhpdev = nullptr;
  HPALETTE palette = 0;
};

// ---- Surfaces and pixels

struct Surface : Object {
  static constexpr ObjType kType = ObjType::kSurface;
  Surface() : Object(kType) {}
  SURFOBJ so{};
  std::unique_ptr<uint8_t[]> owned_bits;
  FLONG hooks = 0;
  HDEV device = 0;
  bool banding = false;
};

// Row access of a bitmap: row y (0 = top) starts at scan0 + y * delta.
struct Bits {
  uint8_t* scan0 = nullptr;
  LONG delta = 0;
  ULONG format = 0;
  LONG cx = 0;
  LONG cy = 0;
};

// Bits per pixel of BMF_1BPP .. BMF_32BPP, 0 for any other format.
ULONG FormatBits(ULONG format);
// The pixels of an engine bitmap (a registered bitmap or a SURFOBJ whose
// public fields describe one); false for device surfaces and bad records.
bool BitsOf(const SURFOBJ* pso, Bits* bits);
ULONG GetPixel(const Bits& b, LONG x, LONG y);
void SetPixel(const Bits& b, LONG x, LONG y, ULONG value);
// A new engine bitmap, owned by the registry (EngDeleteSurface frees it).
Surface* NewBitmap(SIZEL sizl, ULONG format, FLONG fl);

// ---- Palettes and translations

struct Palette : Object {
  static constexpr ObjType kType = ObjType::kPalette;
  Palette() : Object(kType) {}
  ULONG mode = 0;
  std::vector<ULONG> colors;  // indexed entries, 0x00BBGGRR
  FLONG masks[3] = {};        // red, green, blue of PAL_BITFIELDS
};

// A palette's description, held by value in translations.
struct PaletteDesc {
  ULONG mode = PAL_RGB;
  std::vector<ULONG> colors;
  FLONG masks[3] = {};
};

struct Xlate : Object {
  static constexpr ObjType kType = ObjType::kXlate;
  Xlate() : Object(kType) {}
  XLATEOBJ xlo{};
  std::vector<ULONG> table;
  bool has_palettes = false;
  PaletteDesc src;
  PaletteDesc dst;
};

// A translation prepared once for many pixels (XLATEOBJ_iXlate looks the
// object up on every call).
class Translator {
 public:
  explicit Translator(const XLATEOBJ* pxlo);
  ULONG operator()(ULONG color) const;

 private:
  enum class Kind { kIdentity, kTable, kPalettes } kind_ = Kind::kIdentity;
  const ULONG* table_ = nullptr;
  ULONG entries_ = 0;
  PaletteDesc src_, dst_;
  mutable std::vector<std::pair<ULONG, ULONG>> cache_;  // recent palette conversions
};

// Registers a translation that is a copy of `from` (registered or not);
// null for a null `from`.
Xlate* CopyXlate(const XLATEOBJ* from);
// XLATEOBJ_iXlate without the error reporting.
ULONG Translate(const XLATEOBJ* pxlo, ULONG color);

// ---- Brushes

struct Brush : Object {
  static constexpr ObjType kType = ObjType::kBrush;
  Brush() : Object(kType) {}
  BRUSHOBJ bo{};
  ULONG hatch = HS_DDI_MAX;
  Surface* pattern = nullptr;  // owned copy, null for solid brushes
  Xlate* xlate = nullptr;      // owned copy, pattern to target
  SURFOBJ* target = nullptr;   // names the realising device; not owned
  std::vector<std::unique_ptr<uint8_t[]>> realisations;
  bool realising = false;
  void* pending = nullptr;
  ~Brush() override;
};

// The brush colour at each target pixel, for a brush origin `org`, as
// target pixel values: a solid brush's colour or its pattern's pixel.
class BrushSampler {
 public:
  BrushSampler(const BRUSHOBJ* pbo, POINTL org);
  ULONG At(LONG x, LONG y) const;

 private:
  ULONG solid_ = 0;
  bool pattern_ = false;
  Bits bits_;
  POINTL org_{};
  std::unique_ptr<Translator> xlate_;
};

// ---- Clips

struct Clip : Object {
  static constexpr ObjType kType = ObjType::kClip;
  Clip() : Object(kType) {}
  CLIPOBJ co{};
  std::vector<RECTL> rects;  // banded: by top, then left; disjoint
  std::vector<RECTL> order;  // of the running enumeration
  size_t next = 0;
  bool started = false;
};

// The rectangles a drawing call on `bounds` must cover under `pco` (null or
// trivial: `bounds` itself), each cut to `bounds`; empty ones left out.
std::vector<RECTL> ClipRects(const CLIPOBJ* pco, const RECTL& bounds);

// ---- Paths

struct Path : Object {
  static constexpr ObjType kType = ObjType::kPath;
  Path() : Object(kType) {}
  PATHOBJ po{};
  struct Record {
    FLONG flags;
    size_t first;  // into points
    ULONG count;
  };
  std::vector<POINTFIX> points;
  std::vector<Record> records;
  bool in_figure = false;     // a figure is open (its points may not have started yet)
  bool open_record = false;   // the last record may take more points of its kind
  bool figure_has_records = false;
  POINTFIX current{};
  POINTFIX figure_start{};
  size_t next = 0;
  bool engine_owned = false;  // a glyph outline: EngDeletePath refuses it
};

// A new empty path, registered.
Path* NewPath();

// ---- Transforms

struct Xform : Object {
  static constexpr ObjType kType = ObjType::kXform;
  Xform() : Object(kType) {}
  XFORMOBJ xo{};
  XFORML m{1, 0, 0, 1, 0, 0};
  bool engine_owned = false;  // a font's transform: only the font deletes it
};

Xform* NewXform(const XFORML& m);

// ---- Helpers

inline bool RectEmpty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
RECTL Intersect(const RECTL& a, const RECTL& b);

}  // namespace orq_engine
