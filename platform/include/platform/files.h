// Files with Windows semantics over POSIX.  Paths are Windows-style (or
// native when they start with '/'), mapped into the store at this boundary
// (store.h).  Handles are kFile / kFileMapping handles of the handle table.
#pragma once

#include "platform/handles.h"
#include "platform/win_types.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;

// Error codes of the file services (Windows values, never change).
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

extern "C" {

// INVALID_HANDLE_VALUE on failure, with ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_FILE_EXISTS ...
ORQ_EXPORT HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                              DWORD flags, HANDLE templ);
ORQ_EXPORT HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                              DWORD flags, HANDLE templ);
ORQ_EXPORT BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED ov);
ORQ_EXPORT BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED ov);
ORQ_EXPORT DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
ORQ_EXPORT DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
ORQ_EXPORT BOOL SetEndOfFile(HANDLE file);
ORQ_EXPORT BOOL FlushFileBuffers(HANDLE file);
// Times in 100-ns units since 1601 (Windows FILETIME), whole seconds kept.
ORQ_EXPORT BOOL GetFileTime(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written);
ORQ_EXPORT BOOL SetFileTime(HANDLE file, const FILETIME* created, const FILETIME* accessed, const FILETIME* written);
// Closes any handle of the handle table that names a file, a mapping, a
// printer-independent kernel object; FALSE with ERROR_INVALID_HANDLE else.
// Sharing is enforced between the handles of this process as Windows does
// (ERROR_SHARING_VIOLATION); a file opened with FILE_FLAG_DELETE_ON_CLOSE
// is removed when its handle (and any mapping of it) is closed.
ORQ_EXPORT BOOL CloseHandle(HANDLE h);
ORQ_EXPORT BOOL DeleteFileW(LPCWSTR name);
ORQ_EXPORT BOOL DeleteFileA(LPCSTR name);
ORQ_EXPORT BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
ORQ_EXPORT BOOL MoveFileW(LPCWSTR from, LPCWSTR to);
ORQ_EXPORT BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES sa);
ORQ_EXPORT DWORD GetFileAttributesW(LPCWSTR name);
ORQ_EXPORT DWORD GetFileAttributesA(LPCSTR name);

// Read-only mapping of a whole file: CreateFileMappingW with PAGE_READONLY,
// MapViewOfFile with FILE_MAP_READ.  A view stays valid after its file and
// mapping handles are closed, until UnmapViewOfFile.
ORQ_EXPORT HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh,
                                     DWORD sizeLow, LPCWSTR name);
ORQ_EXPORT LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
ORQ_EXPORT BOOL UnmapViewOfFile(LPCVOID view);

// Folders of the store (store.h), with a trailing backslash for the
// temporary path as Windows gives it.  They answer the length written, or
// the size needed (with the terminator) when the buffer is too small.
ORQ_EXPORT DWORD GetTempPathW(DWORD size, LPWSTR buffer);
ORQ_EXPORT DWORD GetTempPathA(DWORD size, LPSTR buffer);
ORQ_EXPORT UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size);
ORQ_EXPORT UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
ORQ_EXPORT UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
// A unique temporary file name "<dir>\<prefix up to 3><hex>.TMP", created
// empty when `unique` is 0 (exclusively, never reusing an existing file).
ORQ_EXPORT UINT GetTempFileNameW(LPCWSTR dir, LPCWSTR prefix, UINT unique, LPWSTR out);

ORQ_EXPORT void GetLocalTime(SYSTEMTIME* st);
ORQ_EXPORT void GetSystemTime(SYSTEMTIME* st);
ORQ_EXPORT void GetSystemTimeAsFileTime(FILETIME* ft);

// ---- Platform controls (not Windows calls) ----

// Reads up to `toRead` bytes at `offset` of a file in one call, without
// using or moving its file pointer.  As ReadFile: FALSE on an error,
// `*read_count` short at the end of the file.
ORQ_EXPORT BOOL OrqReadFileAt(HANDLE file, ULONGLONG offset, LPVOID buffer, DWORD toRead, LPDWORD read_count);

// Lets CloseHandle close handles of `kind` (a kind other than files,
// mappings and global memory) through `close`, which answers as
// CloseHandle does.  nullptr removes it.
ORQ_EXPORT void OrqRegisterCloseHandler(HandleKind kind, BOOL (*close)(HANDLE h));

// Clock for GetSystemTime, GetLocalTime and GetSystemTimeAsFileTime: a
// function returning the UTC time in FILETIME units, or nullptr for the
// real clock.  Lets tests fix the dates the system writes.
ORQ_EXPORT void OrqSetSystemTimeSource(ULONGLONG (*source)());

// A full disk for tests: writes to files whose native path contains
// `name_part` fail with ERROR_DISK_FULL once `room` more bytes have gone
// to them (the write that crosses it stores what fits).  A null or empty
// `name_part` ends it.
ORQ_EXPORT void OrqFailFileWrites(const char* name_part, uint64_t room);

}  // extern "C"
