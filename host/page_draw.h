// The page-script command of the driver's image path: page images drawn
// through the driver's blits.
#pragma once

#include <string>

#include "page_script.h"

namespace orqprint {

//   image FILE [fit | X Y [W H]]
// draws a PNM or PNG file: at its own size at (X, Y) (0, 0 without them)
// through DrvBitBlt, at W x H through DrvStretchBlt, or, with `fit`, as
// large as the printable area allows at the image's proportions, centred.
// Coordinates are device pixels of the printable area; a relative FILE is
// taken from the folder of the script that names it.
bool CheckImageCommand(const ScriptCommand& command, std::string* why);

// The script text of a page that shows one image file, fitted.
std::string ImagePageScript(const std::string& path);

}  // namespace orqprint
