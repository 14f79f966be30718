// Conversions between the UTF-16 texts of the configuration and devmode
// and the ANSI (system code page) texts of the data stream.
#pragma once

#include "platform/win_types.h"

// `text` and its terminator, widened with the ANSI code page into `out`
// (capacity characters, at least 1): cut and terminated when it does not
// fit.  Answers the characters written before the terminator.
int strcpy2WChar(LPWSTR out, LPCSTR text, int capacity);
// n = characters of `text` + 1, capped at `limit` when limit > 0; n
// characters become n bytes of `out`, the last one the terminator.  With
// limit 0 `out` must hold the whole text and its terminator.
void CopyUnicode2Str(LPSTR out, LPCWSTR text, int limit);
// min(characters + 1, charLimit when > 0) characters into at most
// `capacity` bytes of `out`, terminated behind the converted bytes (in the
// last byte when they fill the buffer), or at the last character position
// when the conversion fails.  Answers the bytes before the terminator.
int CopyUnicode2StrEx(LPSTR out, LPCWSTR text, int charLimit, int capacity);
