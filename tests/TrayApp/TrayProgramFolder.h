// A program folder of a tray launcher test's own: the build's files by links, without the build's
// mirror, and with the stand-in of the mirror when the test asks for it.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/sandbox.h"

namespace txtest {

inline std::filesystem::path TrayProgramFolder(bool bWithMirror) {
  const std::filesystem::path folder = MakeDir("program");
  for (const auto& entry : std::filesystem::directory_iterator(ProgramBuildDir())) {
    const std::string name = entry.path().filename().string();
    if (name == "TXVendaloMirror" || name.rfind("TXVendaloMirrorTray", 0) == 0) continue;
    std::filesystem::create_symlink(entry.path(), folder / name);
  }
  if (bWithMirror) std::filesystem::create_symlink(TX_FAKE_MIRROR, folder / "TXVendaloMirror");
  return folder;
}

// The lines of the stand-in mirror's log that begin with the word ("started", "closed").
inline int MirrorLogCount(const std::filesystem::path& log, const std::string& word) {
  if (!std::filesystem::exists(log)) return 0;
  const std::string text = ReadFile(log);
  int n = 0;
  for (size_t at = text.find(word + " "); at != std::string::npos; at = text.find(word + " ", at + 1))
    if (at == 0 || text[at - 1] == '\n') ++n;
  return n;
}

}  // namespace txtest
