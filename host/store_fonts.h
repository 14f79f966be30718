// The fonts a new store starts with.
#pragma once

#include <string>

namespace orqprint {

// When the store's fonts folder holds no file, gives it the machine's
// DejaVu fonts (hard links where the file system allows, else copies),
// so that text in downloaded fonts prints on a fresh store.  Answers the
// number of fonts added; a machine without them adds none.
int ProvideStoreFonts(std::string* error);

}  // namespace orqprint
