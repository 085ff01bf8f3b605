// The WMV writer's property page, driven headless over a recording fake of the filter's interface
// and over the filter itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Interfaces/IKVWMVDump.h"
#include "KVWMVDump/KVWMVDump.h"
#include "KVWMVDump/KVWMVDumpProp.h"
#include "KVWMVDump/KVWMVDumpStrings.h"
#include "platform/base/wstr.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/module.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_list.h"
#include "platform/user/user.h"

namespace {

// Answers what it holds and records every Set call in order.
class CFakeDump : public IKVWMVDump {
 public:
  // Answers for IUnknown and IKVWMVDump alone and counts the reference it hands out. Any other id
  // gets a null pointer and E_NOINTERFACE.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IKVWMVDump) {
      *ppv = static_cast<IKVWMVDump*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_cRef; }
  // Counts but never deletes: the fake is a member of the fixture, so reaching zero must not free
  // it.
  ULONG Release() override { return --m_cRef; }
  HRESULT GetState(DWORD* pdwState) override { return E_NOTIMPL; }
  HRESULT SetDeliveryPolicy(DWORD dwPolicy) override {
    m_vCalls.push_back("SetDeliveryPolicy");
    m_dwPolicy = dwPolicy;
    return S_OK;
  }
  HRESULT GetDeliveryPolicy(DWORD* pdwPolicy) override {
    *pdwPolicy = m_dwPolicy;
    return S_OK;
  }
  HRESULT SetRecordFlags(DWORD dwRecFlags) override {
    m_vCalls.push_back("SetRecordFlags");
    m_dwFlags = dwRecFlags;
    return S_OK;
  }
  HRESULT GetRecordFlags(DWORD* pdwRecFlags) override {
    *pdwRecFlags = m_dwFlags;
    return S_OK;
  }
  HRESULT SetProfile(const KVWMVDumpProfile* pProfile) override {
    m_vCalls.push_back("SetProfile");
    // Copies the whole structure, so the caller's profile may go out of scope after the call.
    m_profile = *pProfile;
    return S_OK;
  }
  HRESULT GetProfile(KVWMVDumpProfile* pProfile) override {
    *pProfile = m_profile;
    return S_OK;
  }
  HRESULT SetInterval(LONGLONG llInterval) override {
    m_vCalls.push_back("SetInterval");
    m_llInterval = llInterval;
    return S_OK;
  }
  HRESULT GetInterval(LONGLONG* pllInterval) override {
    *pllInterval = m_llInterval;
    return S_OK;
  }
  HRESULT SetNotifyWindow(HWND) override { return E_NOTIMPL; }

  ULONG m_cRef = 1;
  DWORD m_dwPolicy = KWMD_INTERVAL_SEND;
  // A bit other than the video-only one, so that a page which overwrote the flags instead of
  // changing its one bit would be noticed.
  DWORD m_dwFlags = 0x10;
  // Larger than 32 bits can hold (4,294,967,295), so a page that cut the interval to a DWORD would
  // show another number.
  LONGLONG m_llInterval = 12345678901LL;
  KVWMVDumpProfile m_profile{};
  std::vector<std::string> m_vCalls;
};

// Records each status the page reports, in order. Its QueryInterface refuses every id, so it also
// serves as an object that is not the filter.
class Site : public IPropertyPageSite {
 public:
  HRESULT QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts: the site belongs to the fixture or to a test's stack, and references do not
  // govern its lifetime.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT OnStatusChange(DWORD dwFlags) override {
    m_vStatus.push_back(dwFlags);
    return S_OK;
  }
  HRESULT GetLocaleID(LCID*) override { return E_NOTIMPL; }
  HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
  std::vector<DWORD> m_vStatus;
};

// Reads a control's text. The buffer starts zeroed, so a control that writes nothing gives an
// empty string; at most 299 characters fit before the terminator.
std::u16string Text(HWND hPage, int nId) {
  WCHAR szText[300] = {};
  SendMessageW(GetDlgItem(hPage, nId), WM_GETTEXT, 300, reinterpret_cast<LPARAM>(szText));
  return szText;
}

class KVWMVDumpPropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKVWMVDumpResources(GetModuleHandleW(nullptr));
    KVWMVDumpProfile& p = m_dump.m_profile;
    lstrcpynW(p.wszOutputFileName, u"/tmp/out.wmv", 260);
    p.nOutputWidth = 320;
    p.nOutputHeight = 240;
    p.dwVBitrate = 500000;
    p.dwVFrameRate = 30;
    p.dwVQualityLevel = 75;
    p.dwABitrate = 64000;
    p.dwASampleRate = 44100;
    p.dwAChannels = 2;
    HRESULT hr = S_OK;
    // The concrete pointer is kept without a reference of its own, for calls that IPropertyPage
    // lacks, such as PageWindow. The reference is the one taken into m_pPage just below, and
    // TearDown releases it.
    m_pProp = static_cast<KVWMVDumpProp*>(KVWMVDumpProp::CreateInstance(nullptr, &hr));
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(m_pProp->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&m_pPage)),
              S_OK);
    ASSERT_EQ(m_pPage->SetPageSite(&m_site), S_OK);
  }
  // Closes the window, drops the object, then the site, then the page itself. This runs before the
  // fixture's members are destroyed, so the page lets go of m_dump and m_site while they still
  // exist. Results are not checked, because some tests never activate the page.
  void TearDown() override {
    m_pPage->Deactivate();
    m_pPage->SetObjects(0, nullptr);
    m_pPage->SetPageSite(nullptr);
    m_pPage->Release();
  }
  // Connects the page to one object and shows it. SetObjects has to come first, since activation
  // fills the controls from the connected filter. The checks are EXPECT because ASSERT cannot be
  // used in a function that returns a value.
  HWND Open(IUnknown* pObject) {
    IUnknown* objects[] = {pObject};
    EXPECT_EQ(m_pPage->SetObjects(1, objects), S_OK);
    RECT rect{0, 0, 366, 330};
    EXPECT_EQ(m_pPage->Activate(nullptr, &rect, FALSE), S_OK);
    return m_pProp->PageWindow();
  }
  // Changes the text and then sends the parent the EN_CHANGE command itself, with the control id
  // in the low word and the notification in the high word, so the page's handler runs for every
  // edit.
  void Edit(HWND hPage, int nId, const char16_t* szText) {
    SetWindowTextW(GetDlgItem(hPage, nId), szText);
    SendMessageW(hPage, WM_COMMAND, MAKELONG(nId, EN_CHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(hPage, nId)));
  }

  CFakeDump m_dump;
  Site m_site;
  KVWMVDumpProp* m_pProp = nullptr;
  IPropertyPage* m_pPage = nullptr;
};

TEST_F(KVWMVDumpPropTest, ShowsTheFiltersValues) {
  HWND hPage = Open(&m_dump);
  ASSERT_TRUE(hPage);
  HWND hPolicy = GetDlgItem(hPage, 1002);
  ASSERT_EQ(SendMessageW(hPolicy, CB_GETCOUNT, 0, 0), 3);
  const char16_t* kPolicies[] = {u"Block Stream", u"By-pass Stream", u"Time-elapsed by-pass Stream"};
  for (int i = 0; i < 3; ++i) {
    WCHAR szItem[64] = {};
    SendMessageW(hPolicy, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(szItem));
    EXPECT_EQ(std::u16string(szItem), kPolicies[i]);
    // Each row's item data equals its index, so a row number and a policy value can be compared
    // directly: row 2 is KWMD_INTERVAL_SEND, the policy the fake starts with.
    EXPECT_EQ(SendMessageW(hPolicy, CB_GETITEMDATA, static_cast<WPARAM>(i), 0), i);
  }
  EXPECT_EQ(SendMessageW(hPolicy, CB_GETCURSEL, 0, 0), 2) << "activation selects the filter's policy";
  // Control ids with the text expected in each. The numbers and the path come from SetUp and the
  // fake's interval; "WMV" and "WMA" are fixed names that the fixture never supplies.
  const std::pair<int, const char16_t*> kTexts[] = {
      {1016, u"12345678901"}, {1005, u"WMV"},    {1006, u"WMA"},   {1007, u"320"},
      {1008, u"240"},         {1009, u"500000"}, {1010, u"64000"}, {1011, u"30"},
      {1012, u"44100"},       {1013, u"75"},     {1014, u"2"},     {1003, u"/tmp/out.wmv"}};
  for (auto [nId, szWant] : kTexts) EXPECT_EQ(Text(hPage, nId), szWant) << nId;
  // The box has the opposite sense to the flag: 0x10 lacks the video-only bit, so it is checked.
  EXPECT_EQ(SendMessageW(GetDlgItem(hPage, 1017), BM_GETCHECK, 0, 0), BST_CHECKED) << "no video-only bit";
  EXPECT_EQ(m_pPage->IsPageDirty(), S_FALSE) << "filling the controls is no change";
  EXPECT_TRUE(m_site.m_vStatus.empty());

  PROPPAGEINFO info{};
  ASSERT_EQ(m_pPage->GetPageInfo(&info), S_OK);
  EXPECT_EQ(std::u16string(info.pszTitle), u"Korvane WMV Dumper Property Page");
  // The title was allocated for the caller, who has to free it.
  CoTaskMemFree(info.pszTitle);
}

TEST_F(KVWMVDumpPropTest, ApplyWritesProfileFlagsIntervalAndPolicyInOrder) {
  HWND hPage = Open(&m_dump);
  Edit(hPage, 1016, u"10000000");
  Edit(hPage, 1007, u"640");
  Edit(hPage, 1008, u"480");
  Edit(hPage, 1003, u"/tmp/new.wmv");
  Edit(hPage, 1014, u"one");  // not a number: 0
  // Setting a check or a selection by message sends the parent no notification in Win32, so the
  // dirty state expected below rests on the edits above. Apply still has to pick up both controls.
  SendMessageW(GetDlgItem(hPage, 1017), BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageW(GetDlgItem(hPage, 1002), CB_SETCURSEL, 1, 0);
  EXPECT_EQ(m_pPage->IsPageDirty(), S_OK);
  ASSERT_FALSE(m_site.m_vStatus.empty());
  EXPECT_EQ(m_site.m_vStatus.back(), static_cast<DWORD>(PROPPAGESTATUS_DIRTY));

  ASSERT_EQ(m_pPage->Apply(), S_OK);
  // Comparing the whole list also proves that each setter ran just once. The policy goes last
  // because setting it can start a recording, which uses the profile, flags and interval already
  // stored.
  EXPECT_EQ(m_dump.m_vCalls,
            (std::vector<std::string>{"SetInterval", "SetProfile", "SetRecordFlags", "SetDeliveryPolicy"}));
  EXPECT_EQ(m_dump.m_llInterval, 10000000);
  const KVWMVDumpProfile& p = m_dump.m_profile;
  // The fixture leaves kind and flag at 0, so both ones come from the page.
  EXPECT_EQ(p.dwProfileKind, 1u);
  EXPECT_EQ(p.dwProfileFlag, 1u);
  EXPECT_EQ(p.nOutputWidth, 640);
  EXPECT_EQ(p.nOutputHeight, 480);
  EXPECT_EQ(p.dwVBitrate, 500000u);
  EXPECT_EQ(p.dwAChannels, 0u);
  EXPECT_EQ(std::u16string(p.wszOutputFileName), u"/tmp/new.wmv");
  // 0x10 with the video-only bit 0x02 added gives 0x12; checking the box again further down takes
  // it back to 0x10.
  EXPECT_EQ(m_dump.m_dwFlags, 0x12u) << "the video-only bit set, the others kept";
  EXPECT_EQ(m_dump.m_dwPolicy, KWMD_SEND);
  EXPECT_EQ(m_pPage->IsPageDirty(), S_FALSE);

  // An empty interval and no policy chosen: 0 and -1 reach the filter.
  Edit(hPage, 1016, u"");
  // An index of -1 clears the selection, and the filter then receives 0xFFFFFFFF as its policy.
  SendMessageW(GetDlgItem(hPage, 1002), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  SendMessageW(GetDlgItem(hPage, 1017), BM_SETCHECK, BST_CHECKED, 0);
  ASSERT_EQ(m_pPage->Apply(), S_OK);
  EXPECT_EQ(m_dump.m_llInterval, 0);
  EXPECT_EQ(m_dump.m_dwPolicy, static_cast<DWORD>(-1));
  EXPECT_EQ(m_dump.m_dwFlags, 0x10u);
}

TEST_F(KVWMVDumpPropTest, CommandsBeforeActivationChangeNothing) {
  IUnknown* objects[] = {&m_dump};
  ASSERT_EQ(m_pPage->SetObjects(1, objects), S_OK);
  // The handler is called directly, with a null window, because the page is connected but has none
  // yet. An EN_CHANGE at this stage must not mark the page dirty or reach the site.
  EXPECT_EQ(m_pProp->OnReceiveMessage(nullptr, WM_COMMAND, MAKELONG(1016, EN_CHANGE), 0), 1);
  EXPECT_EQ(m_pPage->IsPageDirty(), S_FALSE);
  EXPECT_TRUE(m_site.m_vStatus.empty());
}

TEST_F(KVWMVDumpPropTest, ConnectsOnlyToTheFiltersInterface) {
  Site notAFilter;
  IUnknown* objects[] = {&notAFilter};
  EXPECT_EQ(m_pPage->SetObjects(1, objects), E_NOINTERFACE);
  // E_UNEXPECTED shows that the refused object left no filter interface behind to disconnect from.
  EXPECT_EQ(m_pProp->OnDisconnect(), E_UNEXPECTED);
}

TEST_F(KVWMVDumpPropTest, AppliesToTheFilter) {
  HRESULT hr = S_OK;
  CUnknown* pObject = KVWMVDump::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  CComPtr<IKVWMVDump> pDump;
  // This query takes the reference that keeps the new filter alive, and pDump gives it up at the
  // end of the test.
  ASSERT_EQ(pObject->NonDelegatingQueryInterface(IID_IKVWMVDump, reinterpret_cast<void**>(&pDump)), S_OK);
  HWND hPage = Open(pDump);
  Edit(hPage, 1016, u"5000000");
  Edit(hPage, 1007, u"176");
  Edit(hPage, 1008, u"144");
  SendMessageW(GetDlgItem(hPage, 1017), BM_SETCHECK, BST_UNCHECKED, 0);
  ASSERT_EQ(m_pPage->Apply(), S_OK);
  LONGLONG llInterval = 0;
  pDump->GetInterval(&llInterval);
  EXPECT_EQ(llInterval, 5000000);
  KVWMVDumpProfile profile{};
  pDump->GetProfile(&profile);
  EXPECT_EQ(profile.nOutputWidth, 176);
  EXPECT_EQ(profile.nOutputHeight, 144);
  DWORD dwFlags = 0;
  pDump->GetRecordFlags(&dwFlags);
  // Only the one bit is tested, since the filter's other flags are its own defaults.
  EXPECT_TRUE(dwFlags & KVWMVDUMP_RECFLAG_VIDEOONLY);
  EXPECT_EQ(SendMessageW(GetDlgItem(hPage, 1017), BM_GETCHECK, 0, 0), BST_UNCHECKED) << "read back";
  // Disconnects the page while pDump still holds the filter. TearDown repeats both calls on the
  // page, by then closed.
  m_pPage->Deactivate();
  m_pPage->SetObjects(0, nullptr);
}

}  // namespace
