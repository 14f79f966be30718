// The settings API and the font-substitution calls, exported by this
// library for the plug-in (listed in the linker map).
#include "settings/settings_exports.h"
