/*
 * Builds a temporary folder tree and points the home, registry and temporary folder variables at
 * it, then offers helpers that fill it with files. The first SandboxDir call does the building, so
 * it must come before any code that reads those variables.
 */
#include "fuzz/FuzzSandbox.h"

#include <stdlib.h>

#include <fstream>
#include <system_error>

#include "platform/base/wstr.h"

namespace fs = std::filesystem;

namespace txfuzz {

namespace {

void RemoveSandbox() {
  std::error_code ec;
  fs::remove_all(SandboxDir(), ec);
}

fs::path MakeSandbox() {
  std::string templ = (fs::temp_directory_path() / "txfuzz.XXXXXX").string();
  // Going on without a sandbox would let the code under test use the real home folder.
  if (!mkdtemp(templ.data())) abort();
  fs::path dir = templ;
  for (const char* sub : {"home/Documents", "home/.config", "home/.local/share", "tmp", "registry", "scratch"})
    fs::create_directories(dir / sub);
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (dir / "home/.local/share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (dir / "tmp").c_str(), 1);
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  setenv("TX_REGISTRY_DIR", (dir / "registry").c_str(), 1);
  // Unlike the others, this keeps a value that is already set.
  setenv("TX_DISPLAY_BACKEND", "headless", 0);
  return dir;
}

}  // namespace

const fs::path& SandboxDir() {
  static const fs::path dir = [] {
    fs::path made = MakeSandbox();
    atexit(RemoveSandbox);
    return made;
  }();
  return dir;
}

const fs::path& WriteScratch(const fs::path& path, const uint8_t* data, size_t size) {
  // Truncation drops the tail of a longer earlier input, and the stream closes on return, before a
  // reader opens the file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

std::u16string Wide(const fs::path& path) {
  return tx::FromUtf8(path.string());
}

void CopySourceFiles(const char* folder, const char* extension, const fs::path& to) {
  fs::create_directories(to);
  std::error_code ec;
  // Subfolders are flattened, so of two files with the same name the later one copied wins.
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(TX_SOURCE_DIR) / folder, ec)) {
    if (entry.is_regular_file() && entry.path().extension() == extension)
      fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
  }
}

}  // namespace txfuzz
