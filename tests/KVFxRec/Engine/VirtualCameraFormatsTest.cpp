// The chosen capture format and frame rate applied to the virtual camera itself, over a
// synthetic camera.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "KVFxRec/KVFxRec.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/formats.h"
#include "tests/support/hresult.h"
#include "tests/support/sandbox.h"

TEST(VirtualCameraFormatsTest, TheChosenFormatAndFrameRateReachTheCamerasPin) {
  setenv("TX_SYNTHETIC_CAMERAS", "Desk Cam,formats=RGB24:640x480+RGB24:320x240+RGB24:160x120", 1);
  const std::filesystem::path bin = txtest::ProgramBuildDir();
  for (const char* szModule : {"KVWebCameraSource.so", "KVWMVDump.so"}) {
    const std::string command =
        "\"" + (bin / "TXRegSvr").string() + "\" \"" + (bin / szModule).string() + "\" >/dev/null";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
  }
  ASSERT_HR_OK(CoInitialize(nullptr));
  {
    HRESULT hr = S_OK;
    auto* pEngine = static_cast<KVFxRec*>(KVFxRec::CreateInstance(nullptr, &hr));
    CComPtr<IKVFxRec> pRec;
    ASSERT_EQ(S_OK, pEngine->NonDelegatingQueryInterface(IID_IKVFxRec, reinterpret_cast<void**>(&pRec)));
    ASSERT_EQ(S_OK, pRec->Initialize());
    ASSERT_EQ(S_OK, pRec->EnumVideoCap());
    int nCount = 0;
    ASSERT_EQ(S_OK, pRec->GetVideoCapCount(&nCount));
    ASSERT_GE(nCount, 2);
    int nCurrent = -1;
    ASSERT_EQ(S_OK, pRec->GetVideoCap(&nCurrent));
    ASSERT_GE(nCurrent, 0);
    int current[2] = {};
    ASSERT_EQ(S_OK, pRec->GetVideoCapInfo(nCurrent, KVFXREC_CAPINFO_SIZE, current));

    // Another size than the current one, at 15 frames a second.
    int nChosen = -1;
    int chosen[2] = {};
    for (int i = 0; i < nCount && nChosen < 0; ++i) {
      int size[2] = {};
      ASSERT_EQ(S_OK, pRec->GetVideoCapInfo(i, KVFXREC_CAPINFO_SIZE, size));
      if (size[0] != current[0]) {
        nChosen = i;
        chosen[0] = size[0];
        chosen[1] = size[1];
      }
    }
    ASSERT_GE(nChosen, 0);
    ASSERT_EQ(S_OK, pRec->SetVideoCap(nChosen));
    ASSERT_EQ(S_OK, pRec->SetPreferredFrameRate(15.0f));
    EXPECT_EQ(S_OK, pEngine->ApplyCaptureFormats());
    // What the camera was asked for: the entry at 15 frames a second. The camera keeps to what its
    // device delivers, so the rate is not read back from the pin.
    const AM_MEDIA_TYPE* pAsked = pEngine->m_VideoCaps[static_cast<size_t>(nChosen)];
    EXPECT_EQ(666666, reinterpret_cast<const VIDEOINFOHEADER*>(pAsked->pbFormat)->AvgTimePerFrame);

    AM_MEDIA_TYPE* pmt = nullptr;
    ASSERT_EQ(S_OK, pEngine->m_pIKVWebCamVCap->GetFormat(&pmt));
    ASSERT_TRUE(pmt && pmt->formattype == FORMAT_VideoInfo);
    const auto* pVih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
    EXPECT_EQ(chosen[0], pVih->bmiHeader.biWidth);
    EXPECT_EQ(chosen[1], pVih->bmiHeader.biHeight);
    DeleteMediaType(pmt);
    // The pin now matches the chosen entry best.
    int nBest = -1;
    ASSERT_EQ(S_OK, pRec->GetVideoCap(&nBest));
    EXPECT_EQ(nChosen, nBest);
    EXPECT_EQ(S_OK, pRec->Uninitialize());
  }
  CoUninitialize();
}
