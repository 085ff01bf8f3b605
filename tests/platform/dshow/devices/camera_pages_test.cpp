// A synthetic camera's settings pages: a row per control it reports, and every change the page
// makes reaches the camera at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com/moniker.h"
#include "tests/platform/dshow/devices/camera_page_driver.h"
#include "tests/platform/dshow/graph_helpers.h"

namespace {

using tx::dshow::kCameraPageAuto;
using tx::dshow::kCameraPageDefault;
using tx::dshow::kCameraPageLabel;
using tx::dshow::kCameraPageValue;

// The cameras in the video input category, in order.
std::vector<CComPtr<IBaseFilter>> Cameras() {
  std::vector<CComPtr<IBaseFilter>> list;
  CComPtr<ICreateDevEnum> devices;
  EXPECT_EQ(S_OK, devices.CoCreateInstance(CLSID_SystemDeviceEnum));
  CComPtr<IEnumMoniker> monikers;
  if (devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK) return list;
  for (CComPtr<IMoniker> moniker; monikers->Next(1, &moniker, nullptr) == S_OK; moniker.Release()) {
    CComPtr<IBaseFilter> camera;
    moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&camera));
    list.push_back(camera);
  }
  return list;
}

class CameraPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "Desk Cam;Bare Cam,pages=0", 1);
    m_cameras = Cameras();
    ASSERT_EQ(m_cameras.size(), 2u);
    m_pAmp = CComQIPtr<IAMVideoProcAmp>(m_cameras[0]);
    m_pControl = CComQIPtr<IAMCameraControl>(m_cameras[0]);
    ASSERT_TRUE(m_pAmp && m_pControl);
  }
  LONG Value(LONG property, LONG* pFlags = nullptr) {
    LONG value = 0, flags = 0;
    EXPECT_EQ(S_OK, m_pAmp->Get(property, &value, &flags));
    if (pFlags) *pFlags = flags;
    return value;
  }

  std::vector<CComPtr<IBaseFilter>> m_cameras;
  CComQIPtr<IAMVideoProcAmp> m_pAmp;
  CComQIPtr<IAMCameraControl> m_pControl;
};

TEST_F(CameraPagesTest, ACameraListsAPageForEachKindOfControlItHasAndNoneWhenToldSo) {
  EXPECT_EQ(txtest::CameraPagesOf(m_cameras[0]),
            (std::vector<GUID>{tx::dshow::CLSID_TxVideoProcAmpPage, tx::dshow::CLSID_TxCameraControlPage}));
  EXPECT_TRUE(txtest::CameraPagesOf(m_cameras[1]).empty());

  // The camera-control page has rows for the controls the camera reports only.
  txtest::CameraPage page(m_cameras[0], tx::dshow::CLSID_TxCameraControlPage);
  ASSERT_TRUE(page.Window());
  EXPECT_EQ(page.Title(), u"Camera Control");
  EXPECT_EQ(page.Text(kCameraPageLabel + CameraControl_Exposure), u"Exposure");
  for (LONG p : {CameraControl_Exposure, CameraControl_Iris}) EXPECT_TRUE(page.HasRow(p)) << p;
  for (LONG p : {CameraControl_Pan, CameraControl_Zoom, CameraControl_Focus}) EXPECT_FALSE(page.HasRow(p)) << p;
}

TEST_F(CameraPagesTest, TheSlidersAutoSwitchesAndDefaultSetTheCameraAtOnce) {
  txtest::CameraPage page(m_cameras[0], tx::dshow::CLSID_TxVideoProcAmpPage);
  ASSERT_TRUE(page.Window());
  EXPECT_EQ(page.Title(), u"Video Proc Amp");
  for (LONG p : {VideoProcAmp_Brightness, VideoProcAmp_Contrast, VideoProcAmp_Saturation, VideoProcAmp_Sharpness,
                 VideoProcAmp_WhiteBalance, VideoProcAmp_Gain})
    EXPECT_TRUE(page.HasRow(p)) << p;
  EXPECT_FALSE(page.HasRow(VideoProcAmp_Hue));
  EXPECT_FALSE(page.HasRow(VideoProcAmp_Gamma));

  // The rows show the camera's values; a control without an automatic mode has no switch.
  EXPECT_EQ(SendMessageW(page.Slider(VideoProcAmp_Brightness), TBM_GETPOS, 0, 0), 128);
  EXPECT_EQ(page.Text(kCameraPageValue + VideoProcAmp_Brightness), u"128");
  EXPECT_EQ(GetDlgItem(page.Window(), kCameraPageAuto + VideoProcAmp_Brightness), nullptr);

  page.Drag(VideoProcAmp_Brightness, 200);
  EXPECT_EQ(Value(VideoProcAmp_Brightness), 200) << "applied while dragging, with nothing to apply later";
  EXPECT_EQ(page.Text(kCameraPageValue + VideoProcAmp_Brightness), u"200");

  // White balance starts automatic: its slider is off until the switch is turned off; then a
  // value between its steps goes to the step below.
  LONG flags = 0;
  Value(VideoProcAmp_WhiteBalance, &flags);
  ASSERT_EQ(flags, VideoProcAmp_Flags_Auto);
  EXPECT_TRUE(page.Checked(kCameraPageAuto + VideoProcAmp_WhiteBalance));
  EXPECT_FALSE(IsWindowEnabled(page.Slider(VideoProcAmp_WhiteBalance)));
  page.Click(kCameraPageAuto + VideoProcAmp_WhiteBalance);
  EXPECT_EQ(Value(VideoProcAmp_WhiteBalance, &flags), 4600);
  EXPECT_EQ(flags, VideoProcAmp_Flags_Manual);
  EXPECT_TRUE(IsWindowEnabled(page.Slider(VideoProcAmp_WhiteBalance)));
  page.Drag(VideoProcAmp_WhiteBalance, 5007);
  EXPECT_EQ(Value(VideoProcAmp_WhiteBalance), 5000);

  // Default puts every manual control back; an automatic one stays as the camera keeps it.
  page.Drag(VideoProcAmp_Gain, 70);
  page.Click(kCameraPageDefault);
  EXPECT_EQ(Value(VideoProcAmp_Brightness), 128);
  EXPECT_EQ(Value(VideoProcAmp_WhiteBalance), 4600);
  EXPECT_EQ(Value(VideoProcAmp_Gain), 0);
  EXPECT_EQ(SendMessageW(page.Slider(VideoProcAmp_Gain), TBM_GETPOS, 0, 0), 0);
  page.Click(kCameraPageAuto + VideoProcAmp_WhiteBalance);
  Value(VideoProcAmp_WhiteBalance, &flags);
  EXPECT_EQ(flags, VideoProcAmp_Flags_Auto);
  EXPECT_FALSE(IsWindowEnabled(page.Slider(VideoProcAmp_WhiteBalance)));
}

}  // namespace
