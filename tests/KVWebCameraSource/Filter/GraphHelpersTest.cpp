/*
 * Tests the helper functions that build, search and take down filter graphs and that find cameras.
 * Path and id parsing is checked on plain strings, while the graph tests put the fixture's filter
 * into a graph with a tee and null renderers. The device test describes synthetic cameras in an
 * environment variable, looks them up by name and product id, and then lets the filter choose
 * among them. The variable therefore has to be set before the first device lookup and before
 * Create().
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "FilterFixture.h"
#include "KVWebCameraSource/KVGraphHelpers.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/formats.h"
#include "platform/kernel/kernel.h"
#include "tests/support/hresult.h"

namespace {

// Counts the filters by walking the enumerator. Next returns a reference for each filter, which is
// given back at once so that counting does not keep filters alive.
int FilterCount(IGraphBuilder* pGraph) {
  CComPtr<IEnumFilters> pEnum;
  pGraph->EnumFilters(&pEnum);
  int n = 0;
  IBaseFilter* p = nullptr;
  while (pEnum->Next(1, &p, nullptr) == S_OK) {
    ++n;
    p->Release();
  }
  return n;
}

}  // namespace

TEST(GraphHelpersTest, ParseProductId) {
  // Exactly four characters and no terminator, so the result has to be read with an explicit
  // length.
  WCHAR pid[4];
  ASSERT_EQ(ParseProductId(u"\\\\?\\usb#vid_046d&PID_0A2B&mi_00#6&1#{65e8773d}\\global", pid), S_OK);
  // The prefix is found in either case and the digits come back in lower case: PID_0A2B gives
  // 0a2b.
  EXPECT_EQ(std::u16string(pid, 4), u"0a2b");
  EXPECT_EQ(ParseProductId(u"\\\\?\\root#image#0000", pid), E_FAIL);
  // Two digits are too few; a shorter id is refused instead of being padded.
  EXPECT_EQ(ParseProductId(u"pid_12", pid), E_FAIL);
  EXPECT_EQ(ParseProductId(nullptr, pid), E_FAIL);
}

TEST(GraphHelpersTest, FileNameHelpers) {
  WCHAR buffer[MAX_PATH];
  GetFileNameOfPath(u"/opt/tx/bin/KVLogo.jpg", buffer, MAX_PATH);
  EXPECT_EQ(std::u16string(buffer), u"KVLogo.jpg");
  GetFileNameOfPath(u"/opt/tx/bin/KVLogo.jpg", buffer, 4);
  // The size counts the terminator: a buffer of 4 holds three letters and the closing zero, so the
  // name is cut to KVL.
  EXPECT_EQ(std::u16string(buffer), u"KVL");
  GetModuleFolder(nullptr, buffer, MAX_PATH);
  std::u16string folder = buffer;
  ASSERT_FALSE(folder.empty());
  // The folder keeps its trailing slash, so a file name can be appended directly.
  EXPECT_EQ(folder.back(), u'/');
  WCHAR temp[MAX_PATH];
  ASSERT_TRUE(GetTempFileInTempDir(u"WC", 0, temp));
  EXPECT_NE(std::u16string(temp).find(u"WC"), std::u16string::npos);
}

TEST_F(FilterTest, GraphHelpersBuildAndTearDown) {
  ASSERT_EQ(Create(), S_OK);
  CComPtr<ICaptureGraphBuilder2> pBuilder;
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(CreateCaptureGraph(&pBuilder, &pGraph), S_OK);
  // Both pointers are already filled, and the helper refuses to overwrite them, which would lose
  // the first graph.
  EXPECT_EQ(CreateCaptureGraph(&pBuilder, &pGraph), E_POINTER);

  // camera -> tee -> two null renderers; the tee keeps a free output pin last.
  CComPtr<IBaseFilter> pTee, pNull1, pNull2;
  ASSERT_EQ(pGraph->AddFilter(m_pHold, u"Camera"), S_OK);
  ASSERT_EQ(AddFilterToGraph(pGraph, &CLSID_InfTee, u"Tee", &pTee), S_OK);
  ASSERT_EQ(AddFilterToGraph(pGraph, &CLSID_NullRenderer, u"Null 1", &pNull1), S_OK);
  ASSERT_EQ(AddFilterToGraph(pGraph, &CLSID_NullRenderer, nullptr, &pNull2), S_OK);
  CComPtr<IBaseFilter> pNone;
  EXPECT_EQ(AddFilterToGraph(nullptr, &CLSID_NullRenderer, nullptr, &pNone), E_POINTER);

  EXPECT_EQ(GetPin(m_pHold, PINDIR_INPUT), nullptr);
  ASSERT_EQ(GetPin(m_pHold, PINDIR_OUTPUT), static_cast<IPin*>(Pin()));
  ASSERT_EQ(pGraph->ConnectDirect(Pin(), GetPin(pTee, PINDIR_INPUT), nullptr), S_OK);
  // The tee adds a fresh output pin whenever its last free one is connected. The last output pin
  // is therefore free again afterwards, which the ConnectedTo check below confirms.
  ASSERT_EQ(pGraph->ConnectDirect(GetLastOutputPin(pTee), GetPin(pNull1, PINDIR_INPUT), nullptr), S_OK);
  IPin* pFree = GetLastOutputPin(pTee);
  ASSERT_TRUE(pFree);
  IPin* pPeer = nullptr;
  EXPECT_EQ(pFree->ConnectedTo(&pPeer), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(pGraph->ConnectDirect(pFree, GetPin(pNull2, PINDIR_INPUT), nullptr), S_OK);
  // Camera, tee and two null renderers.
  EXPECT_EQ(FilterCount(pGraph), 4);

  CComPtr<IMediaControl> pControl;
  pGraph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&pControl));
  ASSERT_HR_OK(pControl->Run());
  // A running graph must not be emptied; the same call succeeds further down once the graph is
  // stopped.
  EXPECT_EQ(EmptyGraph(pGraph), E_FAIL);
  pControl->Stop();

  // Removes what follows the camera, the tee and both renderers on its branches, and leaves the
  // camera itself in the graph, unconnected.
  RemoveDownstream(pGraph, m_pHold);
  EXPECT_EQ(FilterCount(pGraph), 1);
  EXPECT_FALSE(Pin()->IsConnected());
  EXPECT_EQ(EmptyGraph(pGraph), S_OK);
  EXPECT_EQ(FilterCount(pGraph), 0);
  EXPECT_EQ(EmptyGraph(nullptr), E_POINTER);

  // Logo mode offers RGB24, which makes the filter a usable video device.
  EXPECT_EQ(HasUsableVideoFormat(m_pHold), S_OK);
  // A null renderer has no output pin to offer a format. The filter object is still valid after
  // its removal because pNull1 holds a reference.
  EXPECT_EQ(HasUsableVideoFormat(pNull1), E_FAIL);
}

namespace {

// Returns the width of the first format on the filter's output pin, or -1 if there is no such pin,
// interface or format. It tells apart the synthetic cameras that share a name.
LONG FirstCapsWidth(IBaseFilter* pFilter) {
  CComPtr<IAMStreamConfig> pConfig;
  IPin* pPin = GetPin(pFilter, PINDIR_OUTPUT);
  if (!pPin || FAILED(pPin->QueryInterface(IID_IAMStreamConfig, reinterpret_cast<void**>(&pConfig))))
    return -1;
  AM_MEDIA_TYPE* pmt = nullptr;
  BYTE caps[256] = {};
  if (FAILED(pConfig->GetStreamCaps(0, &pmt, caps)) || !pmt) return -1;
  LONG w = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader.biWidth;
  // Frees the type after the width has been copied, since the width lies in its format block.
  DeleteMediaType(pmt);
  return w;
}

}  // namespace

TEST_F(FilterTest, DevicesByNameAndProductId) {
  // Two cameras share a name and differ in product id and format, so each search can be recognised
  // by the width it finds. The third offers MJPG only.
  setenv("TX_SYNTHETIC_CAMERAS",
         "Desk Cam,pid=0a2b,formats=RGB24:320x240;Desk Cam,pid=0c3d,formats=YUY2:640x480;"
         "Odd Cam,formats=MJPG:640x480",
         1);
  CComPtr<IBaseFilter> pFirst;
  // With two cameras of that name the first match wins, the one with 320 pixels.
  ASSERT_EQ(FindVideoDeviceByName(&CLSID_VideoInputDeviceCategory, u"Desk Cam", &pFirst), S_OK);
  EXPECT_EQ(FirstCapsWidth(pFirst), 320);
  CComPtr<IBaseFilter> pSecond;
  // The product id is compared without regard to case: 0C3D finds 0c3d. The name is compared
  // exactly, as the failed search for desk cam shows.
  ASSERT_EQ(FindVideoDeviceByNameAndPid(&CLSID_VideoInputDeviceCategory, u"Desk Cam", u"0C3D", &pSecond),
            S_OK);
  EXPECT_EQ(FirstCapsWidth(pSecond), 640);
  CComPtr<IBaseFilter> pNone;
  EXPECT_EQ(FindVideoDeviceByNameAndPid(&CLSID_VideoInputDeviceCategory, u"Desk Cam", u"ffff", &pNone),
            E_FAIL);
  EXPECT_EQ(FindVideoDeviceByName(&CLSID_VideoInputDeviceCategory, u"desk cam", &pNone), E_FAIL);
  EXPECT_EQ(FindVideoDeviceByName(&CLSID_AudioInputDeviceCategory, u"Desk Cam", &pNone), E_FAIL);
  EXPECT_EQ(HasUsableVideoFormat(pSecond), S_OK);

  // The filter lists the cameras with a usable format and opens the last of them.
  ASSERT_EQ(Create(), S_OK);
  EXPECT_TRUE(m_pFilter->m_bActive);
  int nCount = 0;
  ASSERT_EQ(m_pFilter->GetVideoDeviceCounts(&nCount), S_OK);
  // Three cameras are described but the MJPG one has no usable format, which leaves two.
  ASSERT_EQ(nCount, 2);
  WCHAR szName[256];
  WCHAR szPath[260];
  ASSERT_EQ(m_pFilter->GetVideoDeviceNameAndPath(1, szName, szPath), S_OK);
  EXPECT_EQ(std::u16string(szName), u"Desk Cam");
  // Both listed cameras have the same name, so the product id in the path is what proves that
  // index 1 is the second one.
  WCHAR pid[4];
  ASSERT_EQ(ParseProductId(szPath, pid), S_OK);
  EXPECT_EQ(std::u16string(pid, 4), u"0c3d");
  EXPECT_EQ(m_pFilter->GetRealVideoDeviceName(2, szName), E_FAIL);
  // The buffer still held the earlier name; a failed call has to leave an empty string, not the
  // old text.
  EXPECT_EQ(szName[0], 0);
  int nCurrent = -1;
  m_pFilter->GetNowSelectedVideoDevice(&nCurrent);
  // Index 1 is the last of the two usable cameras.
  EXPECT_EQ(nCurrent, 1);
  EXPECT_FALSE(m_pFilter->m_pLogo);
}
