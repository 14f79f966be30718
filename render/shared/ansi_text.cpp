// UTF-16 and ANSI text conversions of the data stream.
#include "render/ansi_text.h"

#include "platform/text.h"

int strcpy2WChar(LPWSTR out, LPCSTR text, int capacity) {
  if (!out || capacity <= 0) return 0;
  out[0] = 0;
  if (!text) return 0;
  int n = lstrlenA(text);
  if (n > capacity - 1) n = capacity - 1;
  int written = n ? MultiByteToWideChar(CP_ACP, 0, text, n, out, n) : 0;
  if (written < 0) written = 0;
  out[written] = 0;
  return written;
}

void CopyUnicode2Str(LPSTR out, LPCWSTR text, int limit) {
  if (!out || !text) return;
  int n = lstrlenW(text) + 1;
  if (limit > 0 && n > limit) n = limit;
  if (n > 1) WideCharToMultiByte(CP_ACP, 0, text, n - 1, out, n - 1, nullptr, nullptr);
  out[n - 1] = '\0';
}

int CopyUnicode2StrEx(LPSTR out, LPCWSTR text, int charLimit, int capacity) {
  if (!out || capacity <= 0) return 0;
  if (!text) {
    out[0] = '\0';
    return 0;
  }
  int n = lstrlenW(text) + 1;
  if (charLimit > 0 && n > charLimit) n = charLimit;
  // The terminator is written by hand, so only the characters before it
  // are converted.
  int chars = n - 1;
  int bytes = chars ? WideCharToMultiByte(CP_ACP, 0, text, chars, out, capacity, nullptr, nullptr) : 0;
  if (chars && bytes <= 0) {
    // Failed (the buffer is too small for the whole text): what fits, cut
    // at the last character position.
    int room = capacity - 1;
    int take = chars < room ? chars : room;
    bytes = take ? WideCharToMultiByte(CP_ACP, 0, text, take, out, take, nullptr, nullptr) : 0;
    if (bytes < 0) bytes = 0;
  }
  if (bytes >= capacity) bytes = capacity - 1;
  out[bytes] = '\0';
  return bytes;
}
