// The words the page-script drawing commands share: numbers of points and
// colours.
#pragma once

#include <string>

#include "platform/win_types.h"

namespace orqprint {

// Coordinates and sizes of the drawing commands stay within this many
// points of the page's origin.
inline constexpr double kMaxScriptPoints = 100000;

// A decimal number, as "12", "-3.5", "+2" or "1e3", finite and at most
// `limit` in size; false for anything else.
bool ScriptNumber(const std::string& word, double limit, double* out);

// A colour by name (black, white, red, green, blue, gray, yellow, cyan,
// magenta) or as #RRGGBB, in the engine's 0x00BBGGRR order.
bool ScriptColour(const std::string& word, ULONG* out);

}  // namespace orqprint
