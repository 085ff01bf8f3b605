// A test whose windows take their templates, menus, icons and texts from the resource library the
// build made, as the programs do.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/base/resource.h"
#include "platform/base/wstr.h"
#include "platform/kernel/module.h"
#include "tests/support/sandbox.h"

namespace txtest {

class ResourceLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::u16string path = tx::FromUtf8((ProgramBuildDir() / "MWRc.so").string());
    m_module = LoadLibraryW(path.c_str());
    ASSERT_NE(m_module, nullptr);
    AfxSetResourceHandle(m_module);
  }
  void TearDown() override {
    AfxSetResourceHandle(nullptr);
    if (m_module) FreeLibrary(m_module);
  }
  HMODULE m_module = nullptr;
};

}  // namespace txtest
