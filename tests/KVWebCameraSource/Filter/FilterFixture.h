// A filter made in this process in logo mode, with the logo picture in its program folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "KVWebCameraSource/CKVWebCamSourceFilter.h"
#include "KVWebCameraSource/CKVWebCamSourcePin.h"
#include "platform/com/com_ptr.h"
#include "tests/support/sandbox.h"

class FilterTest : public ::testing::Test {
 protected:
  // The filter's folder is the program folder of this test; moving it moves what the filter finds.
  static std::filesystem::path UseProgramFolder(bool bWithLogo) {
    std::filesystem::path dir = txtest::MakeDir(bWithLogo ? "program" : "program-nologo");
    if (bWithLogo)
      std::filesystem::copy_file(txtest::ProgramBuildDir() / "KVLogo.jpg", dir / "KVLogo.jpg");
    setenv("TX_PROGRAM_DIR", dir.c_str(), 1);
    return dir;
  }

  HRESULT Create() {
    HRESULT hr = S_OK;
    CUnknown* pObject = CKVWebCamSourceFilter::CreateInstance(nullptr, &hr);
    if (FAILED(hr)) {
      delete pObject;
      return hr;
    }
    m_pFilter = static_cast<CKVWebCamSourceFilter*>(pObject);
    m_pFilter->NonDelegatingAddRef();
    m_pHold.Attach(static_cast<IBaseFilter*>(m_pFilter));
    return hr;
  }

  void SetUp() override { m_folder = UseProgramFolder(true); }

  CKVWebCamSourcePin* Pin() { return m_pFilter->m_pPin; }

  std::filesystem::path m_folder;
  CKVWebCamSourceFilter* m_pFilter = nullptr;
  CComPtr<IBaseFilter> m_pHold;
};
