// UTF-16 strings on char16_t, the ANSI code page (Windows-1252), bounded
// formatting and case-insensitive compares.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/win_types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_1252 = 1252;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_COMPOSITECHECK = 0x200;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

extern "C" {

ORQ_EXPORT int lstrlenW(LPCWSTR s);
ORQ_EXPORT int lstrlenA(LPCSTR s);
ORQ_EXPORT LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
ORQ_EXPORT LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
// Copies at most n - 1 characters and always terminates (n > 0).
ORQ_EXPORT LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int n);
ORQ_EXPORT LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int n);
ORQ_EXPORT LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
ORQ_EXPORT LPSTR lstrcatA(LPSTR dst, LPCSTR src);
ORQ_EXPORT int lstrcmpW(LPCWSTR a, LPCWSTR b);
ORQ_EXPORT int lstrcmpA(LPCSTR a, LPCSTR b);
// Case-insensitive over ASCII, Latin-1 and the Windows-1252 extras.
ORQ_EXPORT int lstrcmpiW(LPCWSTR a, LPCWSTR b);
ORQ_EXPORT int lstrcmpiA(LPCSTR a, LPCSTR b);
ORQ_EXPORT int OrqStrNICmpW(LPCWSTR a, LPCWSTR b, int n);
ORQ_EXPORT WCHAR OrqToUpperW(WCHAR c);
ORQ_EXPORT WCHAR OrqToLowerW(WCHAR c);
ORQ_EXPORT LPWSTR CharUpperW(LPWSTR s);
ORQ_EXPORT LPWSTR CharLowerW(LPWSTR s);

// Code pages CP_ACP (= 1252), 1252 and CP_UTF8.  With an output size of 0
// they answer the size needed; a short output answers 0 with
// ERROR_INSUFFICIENT_BUFFER and nothing is written past the given size.
// A source length of -1 includes the terminator.
ORQ_EXPORT int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
ORQ_EXPORT int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                                   LPCSTR defaultChar, LPBOOL usedDefault);

// wsprintf-style formatting: %d %i %u %x %X %c %s %S %hs %ls %p and %%, with
// flags '-', '0', '#', width and precision, and the size prefixes h, l.
// In the W forms %s is UTF-16 and %hs narrow; in the A forms the opposite.
// wsprintfW/A write at most 1024 characters with the terminator (the Windows
// limit); the n forms at most `cch`.  They answer the characters written
// without the terminator.
ORQ_EXPORT int wsprintfW(LPWSTR dst, LPCWSTR fmt, ...);
ORQ_EXPORT int wsprintfA(LPSTR dst, LPCSTR fmt, ...);
ORQ_EXPORT int wnsprintfW(LPWSTR dst, int cch, LPCWSTR fmt, ...);
ORQ_EXPORT int wnsprintfA(LPSTR dst, int cch, LPCSTR fmt, ...);
ORQ_EXPORT int wvnsprintfW(LPWSTR dst, int cch, LPCWSTR fmt, va_list args);
ORQ_EXPORT int wvnsprintfA(LPSTR dst, int cch, LPCSTR fmt, va_list args);

// Decimal text to int, as _wtoi / atoi: leading blanks and a sign, stops at
// the first non-digit, saturates at the int range.
ORQ_EXPORT int _wtoi(LPCWSTR s);
ORQ_EXPORT long OrqWcsToLong(LPCWSTR s, LPCWSTR* end, int base);

}  // extern "C"

// C++ conveniences for the platform and the host.
ORQ_EXPORT std::u16string OrqUtf8ToUtf16(std::string_view s);
ORQ_EXPORT std::string OrqUtf16ToUtf8(std::u16string_view s);
ORQ_EXPORT std::string OrqUtf16ToUtf8(const char16_t* s);
ORQ_EXPORT std::u16string OrqAnsiToUtf16(std::string_view s);
ORQ_EXPORT std::string OrqUtf16ToAnsi(std::u16string_view s);  // '?' for unmappable
ORQ_EXPORT std::string OrqAnsiToUtf8(std::string_view s);
ORQ_EXPORT std::string OrqUtf8ToAnsi(std::string_view s);
