// The platform's store: one root folder standing in for the machine's
// Windows directories, the spooler's printers and forms.
//
//   <root>/c/...          drive C: of Windows paths ("C:\WINDOWS\..." lives
//                         in <root>/c/windows/...); other drive letters map
//                         to <root>/<letter>/
//   Windows directory     C:\WINDOWS              (INI files, job time log)
//   System directory      C:\WINDOWS\system32
//   Driver directory      C:\WINDOWS\system32\spool\drivers\w32x86
//   Fonts folder          C:\WINDOWS\Fonts
//   Temporary folder      C:\WINDOWS\Temp
//   Output folder         C:\output               (the default ports)
//   <root>/spool/         the spooler's own records (printers, forms)
//
// The root is, in order: what OrqSetStoreRoot set, $ORQ_ROOT,
// $XDG_DATA_HOME/orq, ~/.local/share/orq.  Folders are created on first use,
// the root and every folder of the store with mode 0700.
#pragma once

#include <string>

#include "platform/win_types.h"

extern "C" {
// Points the store at `utf8_root` (nullptr: back to the environment's
// choice).  Forgets every cached path of the old root.
ORQ_EXPORT void OrqSetStoreRoot(const char* utf8_root);
}

// The root folder as a native path, without a trailing slash; created.
ORQ_EXPORT std::string OrqStoreRoot();

// Maps a Windows-style path to a native one.  "X:\a\b" and "X:/a/b" map
// into <root>/<x>/ with each existing component matched case-insensitively
// (a missing component keeps its spelling, so new files are created as
// named); a path starting with '/' is already native; any other relative
// path stays relative to the working folder, with '\' turned into '/'.
ORQ_EXPORT std::string OrqMapPath(const char16_t* windows_path);
ORQ_EXPORT std::string OrqMapPathA(const char* ansi_path);

// The Windows paths of the store's folders, without a trailing backslash.
ORQ_EXPORT std::u16string OrqWindowsDirectory();  // u"C:\\WINDOWS"
ORQ_EXPORT std::u16string OrqDriverDirectory();   // u"C:\\WINDOWS\\system32\\spool\\drivers\\w32x86"
ORQ_EXPORT std::u16string OrqFontsDirectory();    // u"C:\\WINDOWS\\Fonts"
ORQ_EXPORT std::u16string OrqTempDirectory();     // u"C:\\WINDOWS\\Temp"

// Writes `size` bytes to the native `path` durably and atomically: a
// temporary file in the same folder, fsync, rename.  The file gets the
// store's file mode (kStoreFileMode), not an old file's.  False with errno
// set on failure, the old file left as it was.
ORQ_EXPORT bool OrqWriteFileAtomic(const std::string& path, const void* data, size_t size);

// The store is private to its user: its root and folders are 0700, the
// files it writes (records, jobs in the store) 0600.
constexpr unsigned kStoreFileMode = 0600;
// Whether the native `native_path` lies inside the store's root (a file
// named elsewhere keeps the modes the user's umask gives).
ORQ_EXPORT bool OrqIsInStore(const std::string& native_path);
// Whether the store's writes are made durable (fsync of the file and its
// folder, and FlushFileBuffers); on by default.  A store that is thrown
// away after the process turns it off: its writes stay atomic.
ORQ_EXPORT void OrqSetStoreDurable(bool durable);
ORQ_EXPORT bool OrqStoreDurable();
