// Functions that a deliverable may replace with its own variant.
//
// The settings library is linked into each deliverable.  Where one of them
// needs its own behaviour behind a library name (the graphics library loads
// the configuration from the cache only and reads the stored defaults
// without building them), it defines the function in its own sources; the
// library's definition is marked ORQ_REPLACEABLE (weak), so the
// deliverable's definition wins at link time, for the library's own callers
// too.  Nothing is chosen at run time.  A replaceable function is never
// inlined into its callers, which is what makes the replacement reach them.
#pragma once

#if defined(__GNUC__)
#define ORQ_REPLACEABLE __attribute__((weak))
#else
#define ORQ_REPLACEABLE
#endif
