// The drawing commands of page scripts that the image path of the driver
// draws, and the run of a page's commands on the device surface.
#pragma once

#include <string>

#include "page_script.h"
#include "platform/engine.h"

namespace orqprint {

// Where a page is drawn: the engine's device and the driver's surface.
struct DrawTarget {
  HDEV hdev = 0;
  SURFOBJ* surface = nullptr;
};

//   image FILE [fit | X Y [W H]]
// draws a PNM or PNG file: at its own size at (X, Y) (0, 0 without them)
// through DrvBitBlt, at W x H through DrvStretchBlt, or, with `fit`, as
// large as the printable area allows at the image's proportions, centred.
// Coordinates are device pixels of the printable area; a relative FILE is
// taken from the folder of the script that names it.
inline constexpr char kImageCommandName[] = "image";
inline constexpr char kImageCommandUsage[] = "image FILE [fit | X Y [W H]]";
bool CheckImageCommand(const ScriptCommand& command, std::string* why);

// The script text of a page that shows one image file, fitted.
std::string ImagePageScript(const std::string& path);

// Draws the page's commands; false with "SOURCE:LINE: reason".
bool DrawPageCommands(const ScriptPage& page, const DrawTarget& target, std::string* error);

}  // namespace orqprint
