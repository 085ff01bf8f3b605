// A program folder of the test's own with a skin and a resource header, and the resource library
// whose dialog templates the skinned windows are made from.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/mfc/mfc.h"
#include "platform/user/testing.h"
#include "tests/outside/UILayoutMgr/SkinFixture.h"
#include "tests/support/resource_library.h"
#include "tests/support/sandbox.h"

class SkinnedWindowTest : public txtest::ResourceLibraryTest {
 protected:
  // The program folder becomes a folder of the sandbox holding Skin/ and Resource.h.
  std::filesystem::path UseOwnSkin(const std::string& header) {
    std::filesystem::path program = txtest::MakeDir("bin");
    std::filesystem::create_directories(program / "Skin/1024x768");
    txtest::WriteFile(program / "Resource.h", header);
    setenv("TX_PROGRAM_DIR", program.c_str(), 1);
    return program / "Skin";
  }
  // The default skin that the build installs beside the programs.
  void UseDefaultSkin() { setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1); }
  static uint32_t Shown(HWND hwnd, int x, int y) {
    tx::RunUntilIdle();
    return tx::RenderWindow(hwnd).At(x, y) & 0xFFFFFF;
  }
};
