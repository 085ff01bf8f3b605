/*
 * Drives the camera property page through its real window and COM interface, against an in-memory
 * camera filter whose pin offers a fixed list of sizes. The fixture creates both objects; a test
 * opens the page, imitates the user with window messages, and compares the controls with the calls
 * that the camera and pin recorded. Camera fields that should shape what the page first shows have
 * to be set before Open, because the page fills its lists while it is activated.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KVWebCameraSource/CKVWebCamPropertyPage.h"
#include "KVWebCameraSource/KVFilterStrings.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/formats.h"
#include "platform/kernel/kernel.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_list.h"
#include "platform/user/user.h"

namespace {

struct Size {
  int nWidth, nHeight;
};

// The caller owns the returned type and must free it with DeleteMediaType. vih is a local, which
// works because CreateMediaType copies the format block before this function returns. The block is
// a VIDEOINFOHEADER whatever formatType says, so only the GUID marks a FORMAT_VideoInfo2 entry.
AM_MEDIA_TYPE* VideoType(Size size, const GUID& formatType = FORMAT_VideoInfo) {
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_RGB24;
  mt.formattype = formatType;
  VIDEOINFOHEADER vih{};
  vih.bmiHeader.biWidth = size.nWidth;
  vih.bmiHeader.biHeight = size.nHeight;
  mt.cbFormat = sizeof vih;
  mt.pbFormat = reinterpret_cast<BYTE*>(&vih);
  return CreateMediaType(&mt);
}

Size SizeOf(const AM_MEDIA_TYPE* pmt) {
  const auto* pvih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
  return {pvih->bmiHeader.biWidth, pvih->bmiHeader.biHeight};
}

class CFakeCamera;

// The output pin's format control: a fixed list of sizes and the format last set.
class CFakePin : public CBasePin, public IAMStreamConfig {
 public:
  CFakePin(CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr)
      : CBasePin(u"fake pin", pFilter, pLock, phr, u"Out", PINDIR_OUTPUT) {}
  // Both CBasePin and IAMStreamConfig bring in IUnknown; these three overrides serve both, so a
  // reference taken through either interface reaches the same count.
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return NonDelegatingQueryInterface(riid, ppv); }
  ULONG AddRef() override { return NonDelegatingAddRef(); }
  ULONG Release() override { return NonDelegatingRelease(); }
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAMStreamConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType*) override { return E_FAIL; }
  HRESULT BeginFlush() override { return E_NOTIMPL; }
  HRESULT EndFlush() override { return E_NOTIMPL; }

  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override {
    m_vSetSizes.push_back(SizeOf(pmt));
    m_current = SizeOf(pmt);
    return S_OK;
  }
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override {
    *ppmt = VideoType(m_current);
    return S_OK;
  }
  // Counts one entry beyond m_vOffered: with the three default sizes it reports 4, and index 3 is
  // the VideoInfo2 type that GetStreamCaps adds.
  HRESULT GetNumberOfCapabilities(int* pnCount, int* pnSize) override {
    *pnCount = static_cast<int>(m_vOffered.size()) + 1;
    *pnSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
  }
  // The caps buffer is left unwritten, so a caller can take a size only from the media type. Each
  // type is a new allocation that passes to the caller.
  HRESULT GetStreamCaps(int nIndex, AM_MEDIA_TYPE** ppmt, BYTE*) override {
    // The last entry is not a VideoInfo type and must be skipped (and freed).
    if (nIndex == static_cast<int>(m_vOffered.size())) {
      *ppmt = VideoType({1, 1}, FORMAT_VideoInfo2);
      return S_OK;
    }
    *ppmt = VideoType(m_vOffered[static_cast<size_t>(nIndex)]);
    return S_OK;
  }

  std::vector<Size> m_vOffered{{320, 240}, {640, 480}, {160, 120}};
  Size m_current{640, 480};
  std::vector<Size> m_vSetSizes;
};

// A filter with one pin and the device operations the page uses.
class CFakeCamera : public CBaseFilter, public ISetWebCameraProperty {
 public:
  CFakeCamera() : CBaseFilter(u"fake camera", nullptr, &m_csLock, GUID_NULL), m_Pin(this, &m_csLock, &m_hr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_ISetWebCameraProperty)
      return GetInterface(static_cast<ISetWebCameraProperty*>(this), ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? &m_Pin : nullptr; }

  HRESULT GetVideoDeviceCounts(int* pnCount) override {
    *pnCount = static_cast<int>(m_vNames.size());
    return S_OK;
  }
  HRESULT GetRealVideoDeviceName(int nIndex, WCHAR* szName) override {
    lstrcpynW(szName, m_vNames.at(static_cast<size_t>(nIndex)).c_str(), 256);
    return S_OK;
  }
  HRESULT GetNowSelectedVideoDevice(int* pnIndex) override {
    *pnIndex = m_nCurrent;
    return S_OK;
  }
  HRESULT SelectVideoDevice(int nIndex) override {
    // Recorded before the failure check, so a refused device still appears in m_vSelected while
    // m_nCurrent keeps the old one.
    m_vSelected.push_back(nIndex);
    if (nIndex == m_nBroken) return E_FAIL;
    m_nCurrent = nIndex;
    return S_OK;
  }
  HRESULT DoVideoDeviceProperty(HWND hOwner, BOOL bShow) override {
    // With bShow false this only answers whether the current device has settings pages; with bShow
    // true it counts the request instead of opening a dialog.
    if (!bShow) return m_nPagesOf == m_nCurrent ? E_NOINTERFACE : S_OK;
    ++m_nAdvanced;
    return S_OK;
  }
  // From here on the interface is only filled in. A page that begins to need one of these gets
  // E_NOTIMPL until the method is given a real body.
  HRESULT SetVideoDevice(int) override { return E_NOTIMPL; }
  HRESULT ShowVideoDeviceProperty() override { return E_NOTIMPL; }
  HRESULT SetIMMode(BOOL) override { return E_NOTIMPL; }
  HRESULT SetStandAloneApp(const WCHAR*, const WCHAR*) override { return E_NOTIMPL; }
  HRESULT GetVideoDeviceNameAndPath(int, WCHAR*, WCHAR*) override { return E_NOTIMPL; }
  HRESULT EnumVideoDevice() override { return E_NOTIMPL; }
  HRESULT SaveVideoDeviceName(int) override { return E_NOTIMPL; }
  HRESULT SetKeepDeviceOpen(BOOL) override { return E_NOTIMPL; }
  HRESULT Reserved(DWORD) override { return E_NOTIMPL; }
  HRESULT SetReservedFlag(BOOL) override { return E_NOTIMPL; }
  HRESULT GetReservedFlag(BOOL*) override { return E_NOTIMPL; }
  HRESULT SetTimeShiftFrames(int) override { return E_NOTIMPL; }
  HRESULT GetTimeShiftFrames(int*) override { return E_NOTIMPL; }
  HRESULT SetTimeShiftFramesAlt(int) override { return E_NOTIMPL; }
  HRESULT GetTimeShiftFramesAlt(int*) override { return E_NOTIMPL; }
  HRESULT LockExposure() override { return E_NOTIMPL; }
  HRESULT UnlockExposure() override { return E_NOTIMPL; }
  HRESULT SetFrameProcessorFlag1Old(BYTE) override { return E_NOTIMPL; }
  HRESULT GetFrameProcessorFlag1Old(BYTE*) override { return E_NOTIMPL; }
  HRESULT StopIMLink() override { return E_NOTIMPL; }
  HRESULT SetFrameProcessorFlag1(BYTE) override { return E_NOTIMPL; }
  HRESULT GetFrameProcessorFlag1(BYTE*) override { return E_NOTIMPL; }
  HRESULT SetFrameProcessorFlag2(BYTE) override { return E_NOTIMPL; }
  HRESULT GetFrameProcessorFlag2(BYTE*) override { return E_NOTIMPL; }

  CCritSec m_csLock;
  // Declared before m_Pin because members are initialized in this order: the pin's constructor
  // receives this address, and a later initializer would overwrite a failure stored there.
  HRESULT m_hr = S_OK;
  CFakePin m_Pin;
  std::vector<std::u16string> m_vNames{u"Cam A", u"Cam B", u"Cam C"};
  int m_nCurrent = 1;
  int m_nBroken = -1;
  std::vector<int> m_vSelected;
  int m_nAdvanced = 0;
  int m_nPagesOf = -1;  // the device without settings pages of its own
};

std::u16string ItemText(HWND hCombo, int nItem) {
  WCHAR szText[256] = {};
  SendMessageW(hCombo, CB_GETLBTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(szText));
  return szText;
}

std::vector<std::u16string> Items(HWND hCombo) {
  std::vector<std::u16string> v;
  int nCount = static_cast<int>(SendMessageW(hCombo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < nCount; ++i) v.push_back(ItemText(hCombo, i));
  return v;
}

class CKVWebCamPropertyPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFilterResources(GetModuleHandleW(nullptr));
    m_pCamera = new CFakeCamera;
    // A new CUnknown object has a count of 0. Without this reference the page's release could
    // destroy the camera while the test still uses it.
    m_pCamera->AddRef();
    HRESULT hr = S_OK;
    CUnknown* pObject = CKVWebCamPropertyPage::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(pObject->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&m_pPage)),
              S_OK);
  }
  void TearDown() override {
    // Null when SetUp stopped at an assertion, since GoogleTest still runs TearDown then.
    if (m_pPage) {
      // Makes the page let go of the camera before the fixture drops its own references.
      m_pPage->SetObjects(0, nullptr);
      m_pPage->Release();
    }
    m_pCamera->Release();
  }
  // Connects first and activates second, as activation reads the connected camera. EXPECT is used
  // because a fatal assertion cannot appear in a function that returns a value.
  HWND Open() {
    IUnknown* objects[] = {static_cast<IBaseFilter*>(m_pCamera)};
    EXPECT_EQ(m_pPage->SetObjects(1, objects), S_OK);
    RECT rect{0, 0, 413, 202};
    EXPECT_EQ(m_pPage->Activate(nullptr, &rect, FALSE), S_OK);
    return static_cast<CBasePropertyPage*>(m_pPage)->PageWindow();
  }
  // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand. The selection has
  // to be set first for the page to find the new item.
  void Choose(HWND hPage, int nId, int nItem) {
    HWND hCombo = GetDlgItem(hPage, nId);
    SendMessageW(hCombo, CB_SETCURSEL, static_cast<WPARAM>(nItem), 0);
    SendMessageW(hPage, WM_COMMAND, MAKELONG(nId, CBN_SELCHANGE), reinterpret_cast<LPARAM>(hCombo));
  }

  CFakeCamera* m_pCamera = nullptr;
  IPropertyPage* m_pPage = nullptr;
};

TEST_F(CKVWebCamPropertyPageTest, ShowsDevicesInOrderAndSelectsTheCurrentOne) {
  HWND hPage = Open();
  ASSERT_TRUE(hPage);
  HWND hDevices = GetDlgItem(hPage, IDC_VIDEO_SOURCE);
  EXPECT_EQ(Items(hDevices), (std::vector<std::u16string>{u"Cam A", u"Cam B", u"Cam C"}));
  EXPECT_EQ(SendMessageW(hDevices, CB_GETCURSEL, 0, 0), 1);
  HWND hSizes = GetDlgItem(hPage, IDC_RESOLUTION);
  EXPECT_EQ(Items(hSizes), (std::vector<std::u16string>{u"320 x 240", u"640 x 480", u"160 x 120"}))
      << "the VideoInfo2 entry is left out";
  EXPECT_EQ(SendMessageW(hSizes, CB_GETCURSEL, 0, 0), 1) << "the current 640 x 480";
  ASSERT_EQ(m_pCamera->m_Pin.m_vSetSizes.size(), 1u) << "opening applies the selected size";
  EXPECT_EQ(m_pCamera->m_Pin.m_vSetSizes[0].nWidth, 640);
  EXPECT_TRUE(IsWindowEnabled(hDevices));

  SendMessageW(hPage, WM_COMMAND, MAKELONG(IDC_ADVANCED, BN_CLICKED), 0);
  EXPECT_EQ(m_pCamera->m_nAdvanced, 1);

  PROPPAGEINFO info{};
  ASSERT_EQ(m_pPage->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"Set Property");
  // GetPageInfo allocates the title for its caller.
  CoTaskMemFree(info.pszTitle);
  EXPECT_EQ(m_pPage->Deactivate(), S_OK);
}

TEST_F(CKVWebCamPropertyPageTest, ACurrentSizeNotOfferedSelectsAndAppliesTheFirst) {
  // 352 x 288 matches none of the offered sizes, so the page falls back to entry 0 and sends 320 x
  // 240 to the pin.
  m_pCamera->m_Pin.m_current = {352, 288};
  HWND hPage = Open();
  EXPECT_EQ(SendMessageW(GetDlgItem(hPage, IDC_RESOLUTION), CB_GETCURSEL, 0, 0), 0);
  ASSERT_EQ(m_pCamera->m_Pin.m_vSetSizes.size(), 1u);
  EXPECT_EQ(m_pCamera->m_Pin.m_vSetSizes[0].nWidth, 320);
  EXPECT_EQ(m_pCamera->m_Pin.m_vSetSizes[0].nHeight, 240);
}

TEST_F(CKVWebCamPropertyPageTest, ChoosingASizeAppliesItAtOnce) {
  HWND hPage = Open();
  Choose(hPage, IDC_RESOLUTION, 2);
  // The first recorded size is the 640 x 480 applied on opening, the second is the choice, 160 x
  // 120.
  ASSERT_EQ(m_pCamera->m_Pin.m_vSetSizes.size(), 2u);
  EXPECT_EQ(m_pCamera->m_Pin.m_vSetSizes[1].nWidth, 160);
  EXPECT_EQ(m_pPage->IsPageDirty(), S_FALSE) << "there is nothing to apply";
  EXPECT_EQ(m_pCamera->m_Pin.m_vSetSizes.size(), 2u);
  // Closing the page frees the list's types (the sanitizer build checks: once each).
  EXPECT_EQ(m_pPage->Deactivate(), S_OK);
}

TEST_F(CKVWebCamPropertyPageTest, ADeviceThatCannotBeSelectedPutsTheOldOneBack) {
  m_pCamera->m_nBroken = 2;
  HWND hPage = Open();
  Choose(hPage, IDC_VIDEO_SOURCE, 2);
  // Device 2 is tried and fails, then device 1 is selected again. That nothing comes before the 2
  // also shows that opening the page selects no device.
  EXPECT_EQ(m_pCamera->m_vSelected, (std::vector<int>{2, 1}));
  EXPECT_EQ(SendMessageW(GetDlgItem(hPage, IDC_VIDEO_SOURCE), CB_GETCURSEL, 0, 0), 1);

  Choose(hPage, IDC_VIDEO_SOURCE, 0);
  EXPECT_EQ(m_pCamera->m_nCurrent, 0);
  EXPECT_EQ(Items(GetDlgItem(hPage, IDC_RESOLUTION)).size(), 3u) << "the list is filled anew, not added to";
}

TEST_F(CKVWebCamPropertyPageTest, AdvancedIsOffForADeviceWithoutSettingsPages) {
  m_pCamera->m_nPagesOf = 0;
  // Device 1 is current here, so the button starts enabled; going to 0 and then to 2 shows that
  // its state is worked out anew for each chosen device.
  HWND hPage = Open();
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hPage, IDC_ADVANCED)));
  Choose(hPage, IDC_VIDEO_SOURCE, 0);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hPage, IDC_ADVANCED)));
  Choose(hPage, IDC_VIDEO_SOURCE, 2);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hPage, IDC_ADVANCED)));
}

TEST_F(CKVWebCamPropertyPageTest, WithoutDevicesTheControlsAreDisabled) {
  m_pCamera->m_vNames.clear();
  HWND hPage = Open();
  for (int nId : {IDC_VIDEO_SOURCE, IDC_ADVANCED, IDC_RESOLUTION})
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hPage, nId))) << nId;
  // The pin still offers three sizes, so an empty list means the page does not fill it when there
  // is no device.
  EXPECT_EQ(SendMessageW(GetDlgItem(hPage, IDC_RESOLUTION), CB_GETCOUNT, 0, 0), 0);
}

TEST_F(CKVWebCamPropertyPageTest, ConnectsOnlyToTheCameraInterface) {
  // The pin belongs to the camera filter but does not expose ISetWebCameraProperty, so the page
  // must refuse it while connecting.
  CFakePin* pNotACamera = &m_pCamera->m_Pin;
  IUnknown* objects[] = {static_cast<IPin*>(pNotACamera)};
  EXPECT_EQ(m_pPage->SetObjects(1, objects), E_NOINTERFACE);
}

}  // namespace
