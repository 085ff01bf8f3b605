// The session identifiers that Windows programs ask the terminal-services library and the kernel
// library for, as modules of this process: "Wtsapi32.dll" answers the current session from the
// kernel's audit session id (which logind gives each session it makes), "Kernel32.dll" the seat's
// active session that logind publishes. TX_SESSION_ROOT moves both files for tests.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/types.h"
#include "platform/kernel/module.h"

namespace {

constexpr DWORD kNoSession = 0xFFFFFFFF;
constexpr int kWTSSessionId = 4;

std::string Rooted(const char* path) {
  const char* root = std::getenv("TX_SESSION_ROOT");
  return std::string(root ? root : "") + path;
}

// A decimal session number, or none.
bool ParseSession(const std::string& text, DWORD* out) {
  if (text.empty() || text.size() > 10) return false;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value >= kNoSession) return false;
  *out = static_cast<DWORD>(value);
  return true;
}

bool CurrentSession(DWORD* out) {
  std::ifstream in(Rooted("/proc/self/sessionid"));
  std::string text;
  return in >> text && ParseSession(text, out);
}

DWORD ActiveSession() {
  std::ifstream in(Rooted("/run/systemd/seats/seat0"));
  std::string line;
  while (std::getline(in, line)) {
    DWORD session = 0;
    if (line.rfind("ACTIVE=", 0) == 0 && ParseSession(line.substr(7), &session)) return session;
  }
  return kNoSession;
}

BOOL WTSQuerySessionInformationA(HANDLE, DWORD session, int infoClass, char** buffer, DWORD* bytes) {
  if (!buffer || !bytes || infoClass != kWTSSessionId || session != kNoSession) return FALSE;
  DWORD id = 0;
  if (!CurrentSession(&id)) return FALSE;
  *buffer = static_cast<char*>(std::malloc(sizeof id));
  if (!*buffer) return FALSE;
  std::memcpy(*buffer, &id, sizeof id);
  *bytes = sizeof id;
  return TRUE;
}

void WTSFreeMemory(void* memory) {
  std::free(memory);
}

DWORD WTSGetActiveConsoleSessionId() {
  return ActiveSession();
}

template <typename F>
void* Export(F* f) {
  return reinterpret_cast<void*>(f);
}

const bool g_registered = [] {
  tx::RegisterVirtualModule(u"Wtsapi32.dll", {{"WTSQuerySessionInformationA", Export(WTSQuerySessionInformationA)},
                                              {"WTSFreeMemory", Export(WTSFreeMemory)}});
  tx::RegisterVirtualModule(u"Kernel32.dll", {{"WTSGetActiveConsoleSessionId", Export(WTSGetActiveConsoleSessionId)}});
  return true;
}();

}  // namespace
