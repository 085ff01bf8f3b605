// An engine made in this process over the fake camera and writer, with its trace captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "KVFxRec/KVFxRec.h"
#include "platform/base/debug.h"
#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/registry/registry.h"
#include "tests/KVFxRec/Engine/FakeCamera.h"

namespace kvtest {

// Gives each test an engine over fake classes, with switches read from the registry and trace
// lines kept for checking. SetUp resets the fake camera, registers the fakes and installs the
// sink; Make then writes the trace switch and creates the engine. Any other switch must be written
// before Make. The sink adds lines under a lock, and TakeTrace and Traced empty the store as they
// read it.
inline void SetEngineSwitch(LPCWSTR szName, DWORD dwValue) {
  HKEY hKey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korvane\\Common\\KVFxRec", 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(hKey, szName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                                          sizeof dwValue));
  RegCloseKey(hKey);
}

class KVFxRecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CameraConfig() = FakeCameraConfig();
    UseClasses(true, true);
    tx::SetDebugSink([this](std::u16string_view text) {
      std::lock_guard<std::mutex> lock(m_traceLock);
      m_trace.push_back(tx::ToUtf8(std::u16string(text)));
    });
  }
  void TearDown() override {
    // The engine goes while the sink is still in place; the sink holds a pointer to this fixture
    // and must be removed before it dies.
    m_pRec.Release();
    m_pEngine = nullptr;
    tx::SetDebugSink(nullptr);
  }

  // Makes the engine; the trace is on unless asked otherwise.
  KVFxRec* Make(bool bTrace = true) {
    SetEngineSwitch(u"DumpMsg", bTrace ? 1 : 0);
    HRESULT hr = S_OK;
    CUnknown* pObject = KVFxRec::CreateInstance(nullptr, &hr);
    EXPECT_EQ(S_OK, hr);
    m_pEngine = static_cast<KVFxRec*>(pObject);
    // This reference keeps the engine alive; m_pEngine only borrows it. Release m_pRec before
    // making another engine.
    EXPECT_EQ(S_OK, m_pEngine->NonDelegatingQueryInterface(IID_IKVFxRec, reinterpret_cast<void**>(&m_pRec)));
    return m_pEngine;
  }

  // The engine's trace lines since the last call, without their wrapping.
  std::vector<std::string> TakeTrace() {
    std::lock_guard<std::mutex> lock(m_traceLock);
    std::vector<std::string> lines;
    for (const std::string& line : m_trace) {
      const std::string prefix = "[KVFxRec] ";
      if (line.rfind(prefix, 0) != 0) continue;
      // Searching from the end keeps a " [" inside the message. "[KVFxRec] Value 7 [" has its last
      // one at 17, less the prefix of 10 leaves 7 characters.
      const size_t end = line.rfind(" [");
      lines.push_back(
          line.substr(prefix.size(), end == std::string::npos ? std::string::npos : end - prefix.size()));
    }
    m_trace.clear();
    return lines;
  }
  bool Traced(const std::string& text) {
    for (const std::string& line : TakeTrace())
      if (line == text) return true;
    return false;
  }

  CameraInterfaces Proxies() { return ProxiesOf(m_pRec); }

  // Registers the fakes anew; either can be left out.
  void UseClasses(bool bCamera, bool bWriter) {
    // Dropped first, because a plain assignment would build the new fakes while the old ones still
    // exist.
    m_pClasses.reset();
    m_pClasses = std::make_unique<FakeClasses>(bCamera, bWriter);
  }

  std::unique_ptr<FakeClasses> m_pClasses;
  KVFxRec* m_pEngine = nullptr;
  CComPtr<IKVFxRec> m_pRec;
  std::mutex m_traceLock;
  std::vector<std::string> m_trace;
};

}  // namespace kvtest
