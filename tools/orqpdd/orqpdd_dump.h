// The dump subcommand of orqpdd.
#pragma once

#include <string>

#include "settings/bdd_format.h"

// `orqpdd dump FILE` and `orqpdd dump --cache FILE`; argv holds the
// arguments after "dump".  0 on success, 1 when the file does not compile
// or is not a valid cache, 2 for a usage error.
int OrqpddDump(int argc, char** argv);

// The text of one configuration (its header locked).
std::string OrqpddDumpText(const BDD* header);
