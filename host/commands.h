// The Command records of orqprint's commands, one per cmd_<name>.cpp.
#pragma once

#include "cli.h"

namespace orqprint {

extern const Command kInstallCommand;   // cmd_install.cpp
extern const Command kPrintersCommand;  // cmd_printers.cpp
extern const Command kOptionsCommand;   // cmd_options.cpp
extern const Command kSetCommand;       // cmd_set.cpp
extern const Command kPrintCommand;     // cmd_print.cpp
extern const Command kPropertiesCommand;  // cmd_properties.cpp
extern const Command kRemoveCommand;      // cmd_remove.cpp

}  // namespace orqprint
