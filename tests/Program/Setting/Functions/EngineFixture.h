// The settings handlers' tests run over the program's engine client on a fake engine registered
// under the engine's class id, with the resource library's texts.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Program/CFxRecWrapper.h"
#include "platform/user/window.h"
#include "tests/Program/Engine/FakeFxRec.h"
#include "tests/support/resource_library.h"

namespace settingstest {

constexpr DWORD kYUY2 = 0x32595559;
constexpr DWORD kMJPG = 0x47504A4D;


class EngineTest : public txtest::ResourceLibraryTest {
 protected:
  void SetUp() override {
    txtest::ResourceLibraryTest::SetUp();
    ASSERT_EQ(CoRegisterClassObject(CLSID_KVFxRec, &m_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_dwCookie),
              S_OK);
    m_engine.cameras = {{u"First Camera", u"\\\\?\\usb#vid_1d6b&pid_0100&mi_00#1#{guid}\\global"},
                        {u"Second Camera", u"\\\\?\\usb#vid_1d6b&pid_0101&mi_00#2#{guid}\\global"}};
    m_engine.nSelected = 0;
  }
  void TearDown() override {
    m_pWrapper.reset();
    CoRevokeClassObject(m_dwCookie);
    txtest::ResourceLibraryTest::TearDown();
  }
  // The client over the engine as the test has set it up.
  txapp::CFxRecWrapper* Wrapper() {
    if (!m_pWrapper) m_pWrapper = std::make_unique<txapp::CFxRecWrapper>(nullptr);
    return m_pWrapper.get();
  }

  kvtest::FakeFxRec m_engine;
  kvtest::FakeFxRecFactory m_factory{&m_engine};
  DWORD m_dwCookie = 0;
  std::unique_ptr<txapp::CFxRecWrapper> m_pWrapper;
};

}  // namespace settingstest
