/*
 * Loads the built module and takes it through its whole registered life. The module registers its
 * classes, which are then created through COM by class id, used through their own interfaces and
 * released. The filter is also opened with its property page as a host program would do it.
 * Unregistering comes last and has to remove both the class entries and the entry in the camera
 * category, so all objects are released before it.
 */
#include <gtest/gtest.h>

#include "Interfaces/IFreeHandDrawer.h"
#include "Interfaces/IKVAvatarEffectsEnum.h"
#include "Interfaces/ITimeStampMaker.h"
#include "Interfaces/KVWebCameraSourceGuids.h"
#include "platform/com/server.h"
#include "platform/dshow/combase.h"
#include "platform/kernel/kernel.h"
#include "platform/registry/registry.h"
#include "tests/platform/mfc/open_pages.h"

namespace {

using RegisterFn = HRESULT (*)();

// Turns each byte into one UTF-16 unit, which is right for plain ASCII such as the module path
// given by the build.
std::u16string Widen(const char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}

// Looks for the filter's class in the camera category and stops at the first match. The outputs
// are written only when it returns true.
bool InVideoInputCategory(DWORD* pdwMerit, std::u16string* pName) {
  for (const auto& filter : tx::dshow::FiltersInCategory(CLSID_VideoInputDeviceCategory)) {
    if (filter.clsid != CLSID_KVWebCameraSource) continue;
    *pdwMerit = filter.merit;
    *pName = filter.name;
    return true;
  }
  return false;
}

}  // namespace

TEST(RegistrationTest, RegistersFiveClassesAndTheCameraCategory) {
  // Set before the module creates a filter, so that the property page has a camera to list near
  // the end.
  setenv("TX_SYNTHETIC_CAMERAS", "Desk Cam", 1);
  HMODULE hModule = LoadLibraryW(Widen(KVWEBCAM_MODULE).c_str());
  ASSERT_TRUE(hModule);
  auto pRegister = reinterpret_cast<RegisterFn>(GetProcAddress(hModule, "DllRegisterServer"));
  auto pUnregister = reinterpret_cast<RegisterFn>(GetProcAddress(hModule, "DllUnregisterServer"));
  // Everything after this calls through the two pointers, so a missing export has to end the test
  // here.
  ASSERT_TRUE(pRegister && pUnregister);
  ASSERT_TRUE(GetProcAddress(hModule, "DllGetClassObject"));
  ASSERT_TRUE(GetProcAddress(hModule, "DllCanUnloadNow"));

  // Never registered: unregistering succeeds.
  EXPECT_EQ(pUnregister(), S_OK);
  ASSERT_EQ(pRegister(), S_OK);
  const CLSID* kClasses[] = {&CLSID_KVWebCameraSource, &CLSID_KVWebCamProperty, &CLSID_KVTimeStampMaker,
                             &CLSID_KVFreeHandDrawer, &CLSID_KVAvatarEffectsEnumerator};
  for (const CLSID* pClsid : kClasses) {
    // Each of the five classes has to point at the very file that was loaded.
    EXPECT_EQ(tx::com::RegisteredServerPath(*pClsid), Widen(KVWEBCAM_MODULE));
  }
  DWORD dwMerit = 0;
  std::u16string name;
  ASSERT_TRUE(InVideoInputCategory(&dwMerit, &name));
  EXPECT_EQ(name, u"TX web camera filter");
  EXPECT_EQ(dwMerit, 0x200000u);
  HKEY hKey = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{4A3C0757-14E2-4262-9C0B-0C9015E8994C}\\InprocServer32",
                          0, KEY_READ, &hKey),
            ERROR_SUCCESS);
  WCHAR szModel[32] = {};
  // Leaves out the last character of the zeroed buffer, so the text is terminated even if the
  // stored value has no closing zero.
  DWORD cb = sizeof szModel - sizeof(WCHAR);
  EXPECT_EQ(
      RegQueryValueExW(hKey, u"ThreadingModel", nullptr, nullptr, reinterpret_cast<BYTE*>(szModel), &cb),
      ERROR_SUCCESS);
  // Both lets the classes be created directly in single-threaded and in multithreaded apartments.
  EXPECT_EQ(std::u16string(szModel), u"Both");
  RegCloseKey(hKey);

  // Created through the registration, in logo mode (the logo lies beside the module).
  CoInitialize(nullptr);
  IBaseFilter* pFilter = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_KVWebCameraSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                             reinterpret_cast<void**>(&pFilter)),
            S_OK);
  // The page the filter names is a registered class of the module.
  ISpecifyPropertyPages* pSpecify = nullptr;
  ASSERT_EQ(pFilter->QueryInterface(IID_ISpecifyPropertyPages, reinterpret_cast<void**>(&pSpecify)), S_OK);
  CAUUID pages{};
  ASSERT_EQ(pSpecify->GetPages(&pages), S_OK);
  ASSERT_EQ(pages.cElems, 1u);
  EXPECT_EQ(pages.pElems[0], CLSID_KVWebCamProperty);
  IPropertyPage* pPage = nullptr;
  // A failure here does not end the test, which is why the page pointer is tested before use.
  EXPECT_EQ(CoCreateInstance(pages.pElems[0], nullptr, CLSCTX_INPROC_SERVER, IID_IPropertyPage,
                             reinterpret_cast<void**>(&pPage)),
            S_OK);
  if (pPage) {
    PROPPAGEINFO info{};
    EXPECT_EQ(pPage->GetPageInfo(&info), S_OK);
    // The title may come back null, and building a string from a null pointer is undefined, so an
    // empty one takes its place.
    EXPECT_EQ(std::u16string(info.pszTitle ? info.pszTitle : u""), u"Set Property")
        << "the module's own string";
    // The title is the caller's to free, as is the page array below.
    CoTaskMemFree(info.pszTitle);
    pPage->Release();
  }
  CoTaskMemFree(pages.pElems);
  pSpecify->Release();
  // Opened as a chat program opens it, the module's page lists the camera behind the filter.
  txtest::ShownPage shown = txtest::OpenPagesAndRead(pFilter, 1000);
  EXPECT_EQ(shown.frame, S_OK);
  EXPECT_TRUE(shown.found);
  // The page shows the camera's own name, not the name of the filter that wraps it.
  EXPECT_EQ(shown.text, u"Desk Cam");
  pFilter->Release();
  // The stand-alone objects of the module, each through its own interface.
  IFreeHandDrawer* pDrawer = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_KVFreeHandDrawer, nullptr, CLSCTX_INPROC_SERVER, IID_IFreeHandDrawer,
                             reinterpret_cast<void**>(&pDrawer)),
            S_OK);
  INT nWidth = 0, nHeight = 0;
  EXPECT_EQ(pDrawer->CreateCanvas(64, 48), S_OK);
  EXPECT_EQ(pDrawer->GetCanvasSize(&nWidth, &nHeight), S_OK);
  // Folds both sides into one number: 64 * 1000 + 48 = 64048, so a swapped width and height would
  // fail.
  EXPECT_EQ(nWidth * 1000 + nHeight, 64048);
  pDrawer->Release();
  ITimeStampMaker* pMaker = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_KVTimeStampMaker, nullptr, CLSCTX_INPROC_SERVER, IID_ITimeStampMaker,
                             reinterpret_cast<void**>(&pMaker)),
            S_OK);
  // The first coordinate is acceptable and the second is out of range, which is enough to refuse
  // the pair.
  const FLOAT kOutside[2] = {0.5f, 1.5f};
  EXPECT_EQ(pMaker->SetTimeStampPosition(kOutside), E_INVALIDARG);
  pMaker->Release();
  IKVAvatarEffectsEnum* pAvatars = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_KVAvatarEffectsEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IKVAvatarEffectsEnum, reinterpret_cast<void**>(&pAvatars)),
            S_OK);
  EXPECT_EQ(pAvatars->Reset(), S_OK);
  // The last of the module's objects is released here, before COM is shut down on this thread.
  pAvatars->Release();
  CoUninitialize();

  ASSERT_EQ(pUnregister(), S_OK);
  // The outputs keep their earlier values because nothing is found any more; only the return value
  // counts.
  EXPECT_FALSE(InVideoInputCategory(&dwMerit, &name));
  for (const CLSID* pClsid : kClasses) EXPECT_TRUE(tx::com::RegisteredServerPath(*pClsid).empty());
}
