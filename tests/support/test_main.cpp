// Test entry: gives the process a sandbox before any code under test runs. A child started by
// RunSelf (--tx_child) joins its parent's sandbox instead of making one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/sandbox.h"

namespace txtest {
void SetSandboxDir(const std::filesystem::path& dir);
}

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  bool child = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tx_child") == 0) child = true;
  }
  fs::path dir;
  bool owner = false;
  if (child && std::getenv("TX_TEST_SANDBOX")) {
    dir = std::getenv("TX_TEST_SANDBOX");
  } else {
    std::string templ = (fs::temp_directory_path() / "txtest.XXXXXX").string();
    if (!mkdtemp(templ.data())) return 90;
    dir = templ;
    owner = true;
    fs::create_directories(dir / "home/Documents");
    fs::create_directories(dir / "home/.config");
    fs::create_directories(dir / "home/.local/share");
    fs::create_directories(dir / "tmp");
    fs::create_directories(dir / "registry");
    fs::create_directories(dir / "common");
    setenv("TX_TEST_SANDBOX", dir.c_str(), 1);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "home/.local/share").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (dir / "home/Documents").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "tmp").c_str(), 1);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    setenv("TX_REGISTRY_DIR", (dir / "registry").c_str(), 1);
    setenv("TX_COMMON_DOCUMENTS_DIR", (dir / "common/Documents").c_str(), 1);
  }
  txtest::SetSandboxDir(dir);
  // The build's folders, unless the caller moved them.
  setenv("TX_SOURCE_DIR", TX_SOURCE_DIR_DEFAULT, 0);
  setenv("TX_PROGRAM_BUILD_DIR", TX_PROGRAM_BUILD_DIR_DEFAULT, 0);
  // Tests run headless even on a desktop; the few that want GTK ask for it.
  setenv("TX_DISPLAY_BACKEND", "headless", 0);

  // --tx_child is ours, not gtest's.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tx_child") != 0) argv[kept++] = argv[i];
  }
  argc = kept;
  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  if (owner && !std::getenv("TX_KEEP_SANDBOX")) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return rc;
}
