// Audio devices: the list of the audio input category under unique names, the registry's device
// path for a device without one, and the filter of the current device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>

#include "platform/com/moniker.h"
#include "platform/dshow/devices.h"
#include "tests/KVFxRec/Engine/EngineFixture.h"

using kvtest::KVFxRecTest;

namespace {

const char16_t kCaptureClass[] =
    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{65e8773d-8f56-11d0-a3b9-00a0c9223196}";
const char16_t kRenderClass[] =
    u"SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{6994AD05-93EF-11D0-A3CC-00A0C9223196}";

// A device moniker whose property bag holds the given strings.
class FakeMoniker : public IMoniker, public IPropertyBag {
 public:
  explicit FakeMoniker(std::map<std::u16string, std::u16string> values) : m_values(std::move(values)) {}
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMoniker) {
      *ppv = static_cast<IMoniker*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID riid, void** ppv) override {
    if (riid != IID_IPropertyBag) return E_NOINTERFACE;
    *ppv = static_cast<IPropertyBag*>(this);
    return S_OK;
  }
  HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override {
    auto it = m_values.find(name);
    if (it == m_values.end()) return E_FAIL;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(it->second.c_str());
    return S_OK;
  }
  HRESULT Write(LPCOLESTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
  HRESULT IsDirty() override { return E_NOTIMPL; }
  HRESULT Load(IStream*) override { return E_NOTIMPL; }
  HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
  HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
  HRESULT ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
  HRESULT Enum(BOOL, IEnumMoniker**) override { return E_NOTIMPL; }
  HRESULT IsEqual(IMoniker*) override { return E_NOTIMPL; }
  HRESULT Hash(DWORD*) override { return E_NOTIMPL; }
  HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return E_NOTIMPL; }
  HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
  HRESULT Inverse(IMoniker**) override { return E_NOTIMPL; }
  HRESULT CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR*) override { return E_NOTIMPL; }
  HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override { return E_NOTIMPL; }
  HRESULT IsSystemMoniker(DWORD*) override { return E_NOTIMPL; }

 private:
  std::map<std::u16string, std::u16string> m_values;
};

// A device interface of the class with one reference subkey, linked or not.
void WriteDeviceInterface(const std::u16string& strClass, const std::u16string& strInterface,
                          const std::u16string& strFriendlyName, DWORD dwLinked) {
  const std::u16string strReference = strClass + u"\\" + strInterface + u"\\#GLOBAL";
  HKEY hKey = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, (strReference + u"\\Control").c_str(), 0,
                                           nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
  RegSetValueExW(hKey, u"Linked", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwLinked), sizeof dwLinked);
  RegCloseKey(hKey);
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, (strReference + u"\\Device Parameters").c_str(), 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr));
  RegSetValueExW(hKey, u"FriendlyName", 0, REG_SZ, reinterpret_cast<const BYTE*>(strFriendlyName.c_str()),
                 static_cast<DWORD>((strFriendlyName.size() + 1) * sizeof(char16_t)));
  RegCloseKey(hKey);
}

int IndexOf(IKVFxRec* pRec, const std::u16string& strName) {
  int nCount = 0;
  pRec->GetAudioDeviceCount(&nCount);
  for (int i = 0; i < nCount; ++i) {
    WCHAR szName[260] = {};
    if (pRec->GetAudioDeviceName(i, szName) == S_OK && strName == szName) return i;
  }
  return -1;
}

}  // namespace

TEST_F(KVFxRecTest, AUniqueNameIsTheDevicePathElseTheRegistrysElseTheFriendlyName) {
  KVFxRec* pEngine = Make();
  WriteDeviceInterface(kCaptureClass,
                       u"##?#USB#VID_046D&PID_0825&MI_02#6&1A2B#{65e8773d-8f56-11d0-a3b9-00a0c9223196}",
                       u"USB Audio Device", 1);
  WriteDeviceInterface(kCaptureClass, u"##?#USB#VID_1111&PID_2222#1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}",
                       u"Unlinked Microphone", 0);
  WriteDeviceInterface(kCaptureClass, u"##?#PCI#VEN_8086#3#{65e8773d-8f56-11d0-a3b9-00a0c9223196}",
                       u"Line In", 1);
  WriteDeviceInterface(kRenderClass, u"##?#HDAUDIO#FUNC_01#4#{6994ad05-93ef-11d0-a3cc-00a0c9223196}",
                       u"Line In", 1);
  struct Case {
    const char* szName;
    std::map<std::u16string, std::u16string> bag;
    HRESULT hrWant;
    std::u16string strWant;
  };
  const Case cases[] = {
      {"device path",
       {{u"FriendlyName", u"Desk Mic"}, {u"DevicePath", u"\\\\?\\usb#vid_1d6b&pid_0200#1"}},
       S_OK,
       u"\\\\?\\usb#vid_1d6b&pid_0200#1"},
      {"registry, the name contains the registry's",
       {{u"FriendlyName", u"Microphone (USB Audio Device)"}, {u"DevicePath", u""}},
       S_OK,
       u"\\\\?\\USB#VID_046D&PID_0825&MI_02#6&1A2B#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global"},
      {"registry, the registry's contains the name",
       {{u"FriendlyName", u"Audio"}},
       S_OK,
       u"\\\\?\\USB#VID_046D&PID_0825&MI_02#6&1A2B#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global"},
      {"registry, a later class replaces",
       {{u"FriendlyName", u"Line In"}},
       S_OK,
       u"\\\\?\\HDAUDIO#FUNC_01#4#{6994ad05-93ef-11d0-a3cc-00a0c9223196}\\global"},
      {"unlinked interface: the friendly name",
       {{u"FriendlyName", u"Unlinked Microphone"}},
       S_OK,
       u"Unlinked Microphone"},
      {"nothing to name it by", {}, E_FAIL, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    FakeMoniker moniker(c.bag);
    CString strName = u"before";
    EXPECT_EQ(c.hrWant, pEngine->GetDeviceUniqueName(&moniker, &strName));
    EXPECT_EQ(c.strWant, std::u16string(strName.GetString()));
  }
  TakeTrace();
  FakeMoniker unlinked(std::map<std::u16string, std::u16string>{{u"FriendlyName", u"Unlinked Microphone"}});
  CString strName;
  pEngine->GetDeviceUniqueName(&unlinked, &strName);
  const std::vector<std::string> want = {"[AudioDevice] QueryRegDevicePath Failed with code 0x80004005",
                                         "[AudioDevice] QueryDeviceUniqueName fail",
                                         "[AudioDevice] Bind2Storage success",
                                         "[AudioDevice] Get device FriendlyName: Unlinked Microphone"};
  EXPECT_EQ(want, TakeTrace());
}

TEST_F(KVFxRecTest, TheAudioListFollowsTheCurrentDeviceAndForgetsAVanishedOne) {
  setenv("TX_SYNTHETIC_MICROPHONES", "Desk Mic;Headset;Spare Mic", 1);
  KVFxRec* pEngine = Make();
  TakeTrace();
  EXPECT_EQ(S_FALSE, m_pRec->EnumAudioDevice()) << "a complete walk";
  EXPECT_TRUE(Traced("EnumAudioDevice end"));
  const int nDesk = IndexOf(m_pRec, u"Desk Mic");
  const int nHeadset = IndexOf(m_pRec, u"Headset");
  ASSERT_GE(nDesk, 0);
  ASSERT_EQ(nDesk + 1, nHeadset);
  const std::u16string strDeskPath(
      pEngine->m_AudioDevices[static_cast<size_t>(nDesk)].strUniqueName.GetString());
  const std::u16string strHeadsetPath(
      pEngine->m_AudioDevices[static_cast<size_t>(nHeadset)].strUniqueName.GetString());
  EXPECT_EQ(0u, strDeskPath.rfind(u"\\\\?\\usb#", 0)) << tx::ToUtf8(strDeskPath);

  int nCurrent = -7;
  ASSERT_EQ(S_OK, m_pRec->GetCurrentAudioDevice(&nCurrent));
  EXPECT_EQ(-1, nCurrent);
  ASSERT_EQ(S_OK, m_pRec->SetCurrentAudioDevice(nHeadset));
  CComPtr<IBaseFilter> pMicrophone;
  EXPECT_EQ(S_OK, pEngine->GetAudioDevice(&pMicrophone));
  EXPECT_TRUE(pMicrophone);
  pMicrophone.Release();

  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(strDeskPath));
  EXPECT_EQ(S_FALSE, m_pRec->EnumAudioDevice());
  ASSERT_EQ(S_OK, m_pRec->GetCurrentAudioDevice(&nCurrent));
  EXPECT_EQ(nHeadset - 1, nCurrent) << "the index follows the device";

  // The device goes between the list and its use: no filter, and a clean failure.
  ASSERT_TRUE(tx::dshow::UnplugSyntheticDevice(strHeadsetPath));
  EXPECT_EQ(E_FAIL, pEngine->GetAudioDevice(&pMicrophone));
  EXPECT_FALSE(pMicrophone);
  m_pRec->EnumAudioDevice();
  ASSERT_EQ(S_OK, m_pRec->GetCurrentAudioDevice(&nCurrent));
  EXPECT_EQ(-1, nCurrent);
  EXPECT_EQ(E_FAIL, pEngine->GetAudioDevice(&pMicrophone));
}

TEST_F(KVFxRecTest, AudioNamesAreReadOnlyInsideTheList) {
  setenv("TX_SYNTHETIC_MICROPHONES", "Desk Mic", 1);
  KVFxRec* pEngine = Make();
  m_pRec->EnumAudioDevice();
  int nCount = 0;
  ASSERT_EQ(S_OK, m_pRec->GetAudioDeviceCount(&nCount));
  ASSERT_GE(nCount, 1);
  for (int nIndex : {-1, nCount}) {
    WCHAR szName[260] = u"untouched";
    EXPECT_EQ(E_FAIL, m_pRec->GetAudioDeviceName(nIndex, szName));
    EXPECT_EQ(std::u16string(u"untouched"), szName);
  }
  EXPECT_EQ(E_POINTER, m_pRec->GetAudioDeviceName(0, nullptr));
  EXPECT_EQ(E_POINTER, m_pRec->GetAudioDeviceCount(nullptr));

  // A device chosen while a graph runs is kept for the next one.
  pEngine->m_nStatus = 1;
  TakeTrace();
  EXPECT_EQ(S_FALSE, m_pRec->SetCurrentAudioDevice(0));
  EXPECT_TRUE(
      Traced("Current status is not idle! The selected device will be applied on next preview/record/..."));
  pEngine->m_nStatus = 0;
  int nCurrent = -1;
  m_pRec->GetCurrentAudioDevice(&nCurrent);
  EXPECT_EQ(0, nCurrent);
  // An index outside the list binds nothing.
  EXPECT_EQ(S_OK, m_pRec->SetCurrentAudioDevice(nCount + 3));
  CComPtr<IBaseFilter> pFilter;
  EXPECT_EQ(E_FAIL, pEngine->GetAudioDevice(&pFilter));
}

TEST_F(KVFxRecTest, NoAudioInputAnswersUnexpectedWithAnEmptyList) {
  setenv("TX_SYNTHETIC_MICROPHONES", "0", 1);
  CComPtr<ICreateDevEnum> pDevEnum;
  ASSERT_EQ(S_OK, pDevEnum.CoCreateInstance(CLSID_SystemDeviceEnum));
  CComPtr<IEnumMoniker> pEnum;
  pDevEnum->CreateClassEnumerator(CLSID_AudioInputDeviceCategory, &pEnum, 0);
  if (pEnum) GTEST_SKIP() << "this machine has an audio capture device";
  Make();
  TakeTrace();
  EXPECT_EQ(E_UNEXPECTED, m_pRec->EnumAudioDevice());
  EXPECT_TRUE(Traced("CComPtr<IEnumMoniker> pIEnumMoniker is NULL, return 0x8000ffff"));
  int nCount = -1;
  ASSERT_EQ(S_OK, m_pRec->GetAudioDeviceCount(&nCount));
  EXPECT_EQ(0, nCount);
}
