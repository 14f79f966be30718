// The subcommands of orqpdd.  Each takes the arguments after its name and
// answers the program's exit status: 0 clean, 1 a description has errors
// in its lines, 2 a description could not be read or the call was wrong.
#pragma once

int RunCheck(int argc, char** argv);
