// The subcommands of orqpdd.  Each takes the arguments after its name and
// answers the program's exit status: 0 clean, 1 a description has errors
// in its lines, 2 a description could not be read or the call was wrong.
#pragma once

int RunCheck(int argc, char** argv);
// dump: 0 printed, 1 the file does not compile or is not a valid cache, 2 a
// usage error.
int RunDump(int argc, char** argv);
