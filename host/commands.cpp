// The table of orqprint's commands.  A new command is a file of its own
// that defines its Command record, and one line here.
#include "commands.h"

#include "cli.h"

namespace orqprint {

namespace {

const Command* const kCommands[] = {
    &kInstallCommand,
    &kPrintersCommand,
    &kOptionsCommand,
    &kSetCommand,
    &kPrintCommand,
    &kPropertiesCommand,
    &kRemoveCommand,
};

}  // namespace

std::span<const Command* const> Commands() {
  return kCommands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command* c : kCommands) {
    if (name == c->name) return c;
  }
  return nullptr;
}

}  // namespace orqprint
