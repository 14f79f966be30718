// The network provider's connection table.
#include "platform/network.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text.h"

namespace {

struct Connection {
  std::u16string local;
  std::u16string remote;
};

struct Table {
  std::mutex lock;
  std::vector<Connection> connections;
};

Table& table() {
  static auto* t = new Table;  // never destroyed: used from other statics' destructors
  return *t;
}

}  // namespace

extern "C" {

DWORD WNetGetConnectionW(LPCWSTR localName, LPWSTR remoteName, LPDWORD length) {
  if (!localName || !*localName) return ERROR_BAD_DEVICE;
  // A null remoteName gets through only with *length 0, a pure size query: needed is at least 1,
  // so a match returns before the copy.
  if (!length || (*length && !remoteName)) return ERROR_INVALID_PARAMETER;
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  for (const Connection& c : t.connections) {
    if (lstrcmpiW(c.local.c_str(), localName) != 0) continue;
    // Counted in WCHARs with the terminator: a 9-character remote name needs 10, so a *length of 9
    // becomes 10 and nothing is copied.
    DWORD needed = static_cast<DWORD>(c.remote.size() + 1);
    if (*length < needed) {
      *length = needed;
      return ERROR_MORE_DATA;
    }
    std::memcpy(remoteName, c.remote.c_str(), needed * sizeof(WCHAR));
    return NO_ERROR;
  }
  return ERROR_NOT_CONNECTED;
}

// A null localName empties the table; a null remoteName only removes that name's entry.
void OrqSetNetworkConnection(LPCWSTR localName, LPCWSTR remoteName) {
  Table& t = table();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!localName) {
    t.connections.clear();
    return;
  }
  // Erasing before adding keeps one entry per name, ignoring case, so the lookup can stop at its
  // first match.
  std::erase_if(t.connections, [&](const Connection& c) { return lstrcmpiW(c.local.c_str(), localName) == 0; });
  if (remoteName) t.connections.push_back({localName, remoteName});
}

}  // extern "C"
