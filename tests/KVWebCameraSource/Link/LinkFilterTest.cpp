// A filter's link seen from the main program's side: requests and their answers, the frame
// exports, filter messages, the hand-over messages and the faults the two sides must survive.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

#include "Program/WebCameraRequest.h"
#include "platform/dshow/devices.h"
#include "platform/registry/registry.h"
#include "platform/user/controls_basic.h"
#include "platform/user/controls_dialog.h"
#include "KVWebCameraSource/CKVShareMemChannel.h"
#include "tests/KVWebCameraSource/Filter/FilterFixture.h"
#include "tests/KVWebCameraSource/Link/LinkPeer.h"
#include "tests/support/child_process.h"
#include "tests/support/hresult.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

class LinkTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    ASSERT_EQ(Create(), S_OK);
    // A filter without a camera has no link of its own: this one is started by hand.
    if (!m_pFilter->m_pChannel1) {
      ASSERT_EQ(m_pFilter->StartIPC(), S_OK);
    }
    m_peer = std::make_unique<txtest::LinkPeer>(m_pFilter->m_szInfoFilePath);
    ASSERT_TRUE(m_peer->bOpen);
  }
  void TearDown() override {
    m_peer.reset();
    m_pHold.Release();
  }

  template <typename T>
  std::vector<BYTE> Query(DWORD dwCode, DWORD dwData, const T& payload) {
    std::vector<BYTE> body;
    EXPECT_TRUE(m_peer->SendValue(dwCode, payload));
    EXPECT_TRUE(m_peer->WaitAnswer(dwData, &body)) << std::hex << dwCode;
    return body;
  }

  template <typename T>
  static T At(const std::vector<BYTE>& body, size_t nOffset) {
    T value{};
    if (body.size() >= nOffset + sizeof value) std::memcpy(&value, body.data() + nOffset, sizeof value);
    return value;
  }

  // Counts the exports written into a memory for ms: the mark is overwritten after each, so that
  // every later write of the ready mark is one more export. Each export's time is known to lie
  // between the last look that missed it and the look that saw it; a reader held up by the load
  // widens that span instead of shortening the next period.
  static int CountPublications(CKVShareMemChannel* pChannel, DWORD dwReady, DWORD ms,
                               std::vector<std::pair<ULONGLONG, ULONGLONG>>* pTimes = nullptr) {
    BYTE* pView = static_cast<BYTE*>(pChannel->m_pView);
    auto clear = [pView] {
      __atomic_store_n(reinterpret_cast<DWORD*>(pView + WCS_FRAME_EXPORT_OFFSET), 0xDEADu, __ATOMIC_RELEASE);
    };
    DWORD dwBefore = txtest::LinkPeer::Mark(pView);
    int n = 0;
    clear();
    ULONGLONG missed = GetTickCount64();
    for (ULONGLONG end = missed + ms; GetTickCount64() < end;) {
      ULONGLONG look = GetTickCount64();
      if (txtest::LinkPeer::Mark(pView) == dwReady) {
        ++n;
        if (pTimes) pTimes->emplace_back(missed, GetTickCount64());
        look = GetTickCount64();
        clear();
      }
      missed = look;
      std::this_thread::sleep_for(200us);
    }
    // The mark as the filter left it.
    __atomic_store_n(reinterpret_cast<DWORD*>(pView + WCS_FRAME_EXPORT_OFFSET), n > 0 ? dwReady : dwBefore,
                     __ATOMIC_RELEASE);
    return n;
  }

  std::unique_ptr<txtest::LinkPeer> m_peer;
};

struct SetAndQuery {
  const char* name;
  DWORD dwSetCode;
  std::vector<BYTE> payload;
  DWORD dwQueryCode;
  DWORD dwAnswer;
};

std::vector<BYTE> Bytes(std::initializer_list<INT> values) {
  std::vector<BYTE> out(values.size() * 4);
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

std::vector<BYTE> Rect(FLOAT l, FLOAT r, FLOAT t, FLOAT b) {
  FLOAT values[4] = {l, r, t, b};
  std::vector<BYTE> out(16);
  std::memcpy(out.data(), values, 16);
  return out;
}

std::vector<BYTE> FloatBytes(FLOAT f) {
  std::vector<BYTE> out(4);
  std::memcpy(out.data(), &f, 4);
  return out;
}

// Each set request takes effect only with its exact length; one byte more or less is completed
// and dropped, and the query shows the value from before.
TEST_F(LinkTest, RequestsTakeEffectOnlyWithTheirExactLength) {
  const SetAndQuery kCases[] = {
      {"preview size", WCS_SET_PREVIEW_SIZE, Bytes({160, 120}), WCS_GET_PREVIEW_SIZE, 5},
      {"export size", WCS_SET_OUTPUT_FRAME_SIZE, Bytes({64, 48}), WCS_GET_OUTPUT_FRAME_SIZE, 16},
      {"avatar params", WCS_AVATAR_SET_PARAMS, Bytes({7, 9}), WCS_AVATAR_GET_PARAMS, 23},
      {"avatar option", WCS_AVATAR_SET_OPTION, {1}, WCS_AVATAR_GET_OPTION, 21},
      {"pen width", WCS_FH_SET_PEN_WIDTH, FloatBytes(7.5f), WCS_FH_GET_PEN_WIDTH, 7},
      {"pen colour", WCS_FH_SET_PEN_COLOR, Bytes({static_cast<INT>(0xFF112233)}), WCS_FH_GET_PEN_COLOR, 8},
      {"effect kind", WCS_SET_EFFECT_KIND, Bytes({2}), WCS_GET_EFFECT_KIND, 15},
      {"sharing mode", WCS_FS_SET_MODE, Bytes({3}), WCS_FS_GET_MODE, 12},
      {"sharing on", WCS_FS_ENABLE, {1}, WCS_FS_IS_ENABLED, 11},
      {"canvas shown", WCS_FH_SHOW_CANVAS, {1}, WCS_FH_IS_CANVAS_SHOWN, 10},
      {"rectangle A", WCS_FS_SET_RECT_A, Rect(0.1f, 0.5f, 0.2f, 0.6f), WCS_FS_GET_RECT_A, 14},
      {"rectangle B", WCS_FS_SET_RECT_B, Rect(0.2f, 0.5f, 0.2f, 0.6f), WCS_FS_GET_RECT_B, 13},
      {"rectangle C", WCS_FS_SET_RECT_C, Rect(0.3f, 0.5f, 0.2f, 0.6f), WCS_FS_GET_RECT_C, 18},
      {"rectangle D", WCS_FS_SET_RECT_D, Rect(0.4f, 0.5f, 0.2f, 0.6f), WCS_FS_GET_RECT_D, 19},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DWORD hwnd = m_peer->Window32();
    std::vector<BYTE> before = Query(c.dwQueryCode, c.dwAnswer, hwnd);
    ASSERT_FALSE(before.empty());
    std::vector<BYTE> longer = c.payload;
    longer.push_back(0x55);
    ASSERT_TRUE(m_peer->Send(c.dwSetCode, static_cast<DWORD>(longer.size()), longer.data(), longer.size()));
    ASSERT_TRUE(m_peer->Send(c.dwSetCode, static_cast<DWORD>(c.payload.size() - 1), c.payload.data(),
                             c.payload.size()));
    EXPECT_EQ(Query(c.dwQueryCode, c.dwAnswer, hwnd), before);
    ASSERT_TRUE(
        m_peer->Send(c.dwSetCode, static_cast<DWORD>(c.payload.size()), c.payload.data(), c.payload.size()));
    std::vector<BYTE> after = Query(c.dwQueryCode, c.dwAnswer, hwnd);
    EXPECT_EQ(std::vector<BYTE>(after.begin(), after.begin() + static_cast<long>(c.payload.size())),
              c.payload);
  }
}

// An effect record with an empty path clears the class it names; a clear-all request clears the
// classes from its first to its last, none when the last comes first.
TEST_F(LinkTest, EffectRequestsSetAndClearByClass) {
  CKVEffectEngine& engine = m_pFilter->m_EffectEngine;
  fs::path lib = txtest::ProgramBuildDir() / "Ombrel.so";
  lstrcpynW(engine.m_szLibraryPath, tx::FromUtf8(lib.string()).c_str(), _countof(engine.m_szLibraryPath));
  engine.m_bLibraryExists = fs::exists(lib) ? 1 : 0;
  engine.Prepare(320, 240, FALSE, 0, 0, 0);
  ASSERT_NE(engine.m_pHost, nullptr);
  auto effect = [](const std::string& path, INT nClass) {
    WCSEffectRecord record = {};
    lstrcpynW(record.szPath, tx::FromUtf8(path).c_str(), 260);
    record.nParam1 = nClass;
    return record;
  };
  std::string bulge = (txtest::SourceDir() / "data/Effects/Distortion/Bulge.fx").string();
  std::string swirl = (txtest::SourceDir() / "data/Effects/Distortion/Swirl.fx").string();
  DWORD hwnd = m_peer->Window32();
  auto settle = [&] { Query(WCS_GET_PREVIEW_SIZE, 5, hwnd); };  // requests are served in order

  ASSERT_TRUE(m_peer->SendValue(WCS_SEND_TO_FILTER, effect(bulge, 2)));
  ASSERT_TRUE(m_peer->SendValue(WCS_SEND_TO_FILTER, effect(swirl, 1)));
  settle();
  EXPECT_EQ(engine.m_bCameraEffectOn, 1);
  EXPECT_EQ(engine.m_bFrameEffectOn, 1);
  ASSERT_TRUE(m_peer->SendValue(WCS_SEND_TO_FILTER, effect("", 2)));
  settle();
  EXPECT_EQ(engine.m_bCameraEffectOn, 0);
  EXPECT_EQ(tx::ToUtf8(engine.m_szCameraEffectPath), bulge) << "cleared, not set again";
  EXPECT_EQ(engine.m_bFrameEffectOn, 1);

  ASSERT_TRUE(m_peer->SendValue(WCS_SEND_TO_FILTER, effect(bulge, 2)));
  ASSERT_TRUE(m_peer->SendValue(WCS_CLEAR_ALL_EFFECT, std::pair{3, 1}));
  settle();
  EXPECT_EQ(engine.m_bCameraEffectOn, 1);
  EXPECT_EQ(engine.m_bFrameEffectOn, 1);
  ASSERT_TRUE(m_peer->SendValue(WCS_CLEAR_ALL_EFFECT, std::pair{0, 2}));
  settle();
  EXPECT_EQ(engine.m_bCameraEffectOn, 0);
  EXPECT_EQ(engine.m_bFrameEffectOn, 0);

  // Every class there is: the classes set are cleared, and the next request is served.
  ASSERT_TRUE(m_peer->SendValue(WCS_SEND_TO_FILTER, effect(bulge, 7)));
  ASSERT_TRUE(m_peer->SendValue(WCS_SEND_TO_FILTER, effect(swirl, 1)));
  ASSERT_TRUE(m_peer->SendValue(WCS_CLEAR_ALL_EFFECT, std::pair{INT_MIN, INT_MAX}));
  settle();
  EXPECT_EQ(engine.m_bCameraEffectOn, 0);
  EXPECT_EQ(engine.m_bFrameEffectOn, 0);
  INT nActive = -1;
  EnterCriticalSection(&engine.m_csEngine);
  engine.m_pHost->IsEffectActive(0, &nActive);
  LeaveCriticalSection(&engine.m_csEngine);
  EXPECT_EQ(nActive, 0);
}

// The shared picture is read in the request memory itself, so the request completes only after
// it was taken; one larger than the memory is refused.
TEST_F(LinkTest, SharedPictureIsTakenBeforeTheRequestCompletes) {
  const INT kHead[4] = {320, 240, 1, static_cast<INT>(Gdiplus::PixelFormat32bppRGB)};
  std::vector<BYTE> request(16 + 320 * 240 * 4, 0x40);
  std::memcpy(request.data(), kHead, sizeof kHead);
  ASSERT_TRUE(m_peer->Send(WCS_FS_SET_BUFFER, 16, request.data(), request.size()));
  std::memset(m_peer->requestView + 24, 0xC0, 320 * 240 * 4);
  CKVSharedPictureLayer& layer = m_pFilter->m_EffectEngine.m_SharedLayer;
  EnterCriticalSection(&m_pFilter->m_EffectEngine.m_csEngine);
  ASSERT_NE(layer.m_pPixels, nullptr);
  EXPECT_EQ(layer.m_pPixels[0], 0x40);
  EXPECT_EQ(layer.m_pPixels[2], 0x40);
  int nWidth = layer.m_nWidth;
  LeaveCriticalSection(&m_pFilter->m_EffectEngine.m_csEngine);

  // Too large, and a 24-bit picture that fits only without the padding of its rows.
  const INT kHuge[4] = {2000, 2000, 1, static_cast<INT>(Gdiplus::PixelFormat32bppRGB)};
  ASSERT_TRUE(m_peer->Send(WCS_FS_SET_BUFFER, 16, kHuge, sizeof kHuge));
  const INT kPadded[4] = {1023, 1366, 1, static_cast<INT>(Gdiplus::PixelFormat24bppRGB)};
  ASSERT_TRUE(m_peer->Send(WCS_FS_SET_BUFFER, 16, kPadded, sizeof kPadded));
  std::vector<BYTE> size = Query(WCS_GET_PREVIEW_SIZE, 5, m_peer->Window32());
  EnterCriticalSection(&m_pFilter->m_EffectEngine.m_csEngine);
  EXPECT_EQ(layer.m_nWidth, nWidth);
  EXPECT_EQ(layer.m_pPixels[0], 0x40);
  LeaveCriticalSection(&m_pFilter->m_EffectEngine.m_csEngine);
}

TEST_F(LinkTest, UnknownCodesAndShortQueriesAreCompletedWithoutAnswer) {
  DWORD hwnd = m_peer->Window32();
  for (DWORD dwCode : {0x1017u, 0x1021u, 0x1203u, 0x0u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(dwCode);
    EXPECT_TRUE(m_peer->SendValue(dwCode, hwnd));
  }
  // A query one byte short names no window: nothing is answered.
  EXPECT_TRUE(m_peer->Send(WCS_GET_PREVIEW_SIZE, 3, &hwnd, 4));
  EXPECT_FALSE(m_peer->WaitAnswer(5, nullptr, 300));
  // Without a camera there is no property page to show: the dispatcher goes straight on, live
  // or not.
  EXPECT_TRUE(m_peer->SendValue(WCS_SHOW_PROPERTY_PAGE, hwnd));
  // The dispatcher applies a request after the hand-shake: its answer to a query tells that it is
  // done with the one before, so the flag may change under it.
  Query(WCS_GET_PREVIEW_SIZE, 5, hwnd);
  m_pFilter->m_bActive = FALSE;
  EXPECT_TRUE(m_peer->SendValue(WCS_SHOW_PROPERTY_PAGE, hwnd));
  Query(WCS_GET_PREVIEW_SIZE, 5, hwnd);
  m_pFilter->m_bActive = TRUE;
  // A length that runs past the request memory is refused like any other wrong length.
  EXPECT_TRUE(m_peer->Send(WCS_SET_PREVIEW_SIZE, 0xFFFFFFF0u, nullptr, 0));
  std::vector<BYTE> size = Query(WCS_GET_PREVIEW_SIZE, 5, hwnd);
  EXPECT_EQ(At<INT>(size, 0), 80);
  EXPECT_EQ(At<INT>(size, 4), 60);
}

TEST_F(LinkTest, QueriesAnswerWithTheirBodies) {
  DWORD hwnd = m_peer->Window32();
  std::vector<BYTE> resolution = Query(WCS_GET_RESOLUTION, WCS_COPYDATA_RESOLUTION, hwnd);
  ASSERT_EQ(resolution.size(), 24u);
  EXPECT_EQ(At<INT>(resolution, 0), m_pFilter->m_nOutputWidth);
  EXPECT_EQ(At<INT>(resolution, 4), m_pFilter->m_nOutputHeight);
  EXPECT_EQ(At<LONGLONG>(resolution, 16), m_pFilter->m_tFrameTime);

  // Without a camera no property is given, and the answer says so.
  struct {
    INT nProperty;
    DWORD hWnd;
  } query = {VideoProcAmp_Brightness, hwnd};
  std::vector<BYTE> range = Query(WCS_GET_PROC_AMP_RANGE, WCS_COPYDATA_PROC_AMP_RANGE, query);
  ASSERT_EQ(range.size(), 32u);
  EXPECT_HR_FAILED(At<HRESULT>(range, 0));
  EXPECT_EQ(At<INT>(range, 4), VideoProcAmp_Brightness);

  struct {
    INT nIndex;
    DWORD hWnd;
  } device = {99, hwnd};
  std::vector<BYTE> name = Query(WCS_GET_DEVICE_NAME_PATH, 20, device);
  ASSERT_EQ(name.size(), 1036u);
  EXPECT_EQ(At<HRESULT>(name, 0), E_FAIL);
  EXPECT_EQ(At<WCHAR>(name, 4), 0);
}

// Over a camera with its settings pages, which counts the times it was asked for them.
class LinkCameraTest : public LinkTest {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "Paged Cam,pages=1", 1);
    LinkTest::SetUp();
  }
};

TEST_F(LinkCameraTest, AProcAmpRangeAnswersWhetherTheCameraGivesIt) {
  DWORD hwnd = m_peer->Window32();
  // A property the camera cannot give, or any while the filter is not live, still answers, with
  // the failure in the first field.
  ASSERT_TRUE(m_pFilter->m_bActive);
  const struct {
    INT nProperty;
    BOOL bActive;
    bool bGiven;
  } kRanges[] = {{VideoProcAmp_Brightness, TRUE, true},
                 {VideoProcAmp_Hue, TRUE, false},
                 {99, TRUE, false},
                 {-1, TRUE, false},
                 {VideoProcAmp_Brightness, FALSE, false}};
  for (const auto& r : kRanges) {
    SCOPED_TRACE(testing::Message() << r.nProperty << (r.bActive ? " live" : " not live"));
    m_pFilter->m_bActive = r.bActive;
    struct {
      INT nProperty;
      DWORD hWnd;
    } query = {r.nProperty, hwnd};
    std::vector<BYTE> range = Query(WCS_GET_PROC_AMP_RANGE, WCS_COPYDATA_PROC_AMP_RANGE, query);
    m_pFilter->m_bActive = TRUE;
    ASSERT_EQ(range.size(), 32u);
    EXPECT_EQ(SUCCEEDED(At<HRESULT>(range, 0)), r.bGiven);
    EXPECT_EQ(At<INT>(range, 4), r.nProperty);
    if (r.bGiven) {
      EXPECT_EQ(At<LONG>(range, 8), 0);     // minimum
      EXPECT_EQ(At<LONG>(range, 12), 255);  // maximum
      EXPECT_EQ(At<LONG>(range, 28), 128);  // current value
    }
  }
}

TEST_F(LinkCameraTest, TheCamerasPagesAreShownOnlyWhileTheFilterIsLive) {
  ASSERT_TRUE(m_pFilter->m_bActive);
  WCHAR szName[256] = {};
  WCHAR szPath[260] = {};
  ASSERT_EQ(m_pFilter->GetVideoDeviceNameAndPath(0, szName, szPath), S_OK);
  DWORD hwnd = m_peer->Window32();
  auto settle = [&] { Query(WCS_GET_PREVIEW_SIZE, 5, hwnd); };  // requests are served in order
  EXPECT_TRUE(m_peer->SendValue(WCS_SHOW_PROPERTY_PAGE, hwnd));
  // The camera's frame, titled with its name, runs until the user closes it.
  HWND hFrame = nullptr;
  for (int i = 0; i < 3000 && !(hFrame && IsWindowVisible(hFrame)); ++i) {
    // The frame disables its owner, this thread's window, with a message sent to this thread.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    hFrame = FindWindowW(nullptr, u"Paged Cam");
  }
  ASSERT_TRUE(hFrame && IsWindowVisible(hFrame)) << "the camera's settings did not open";
  PostMessageW(hFrame, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
  // Closing gives the owner back, again by a message sent to this thread.
  for (int i = 0; i < 3000 && IsWindow(hFrame); ++i) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(IsWindow(hFrame));
  settle();
  EXPECT_EQ(tx::dshow::SyntheticPagesAsked(szPath), 1);
  m_pFilter->m_bActive = FALSE;
  EXPECT_TRUE(m_peer->SendValue(WCS_SHOW_PROPERTY_PAGE, hwnd));
  settle();
  m_pFilter->m_bActive = TRUE;
  EXPECT_EQ(tx::dshow::SyntheticPagesAsked(szPath), 1) << "not live: not shown";
}

TEST_F(LinkTest, RequestedDeviceListArrivesAsAFilterMessage) {
  ASSERT_TRUE(m_peer->Send(WCS_REENUM_CAPTURE_DEVICE, 0));
  ASSERT_EQ(WaitForSingleObject(m_peer->messageEvent, 5000), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(m_peer->messageMutex, 5000), WAIT_OBJECT_0);
  INT nCount = m_peer->MessageField<INT>(8);
  EXPECT_EQ(m_peer->MessageField<DWORD>(0), GETDEVICEINFO);
  EXPECT_EQ(m_peer->MessageField<DWORD>(4), 8 + nCount * sizeof(WCSDeviceRecord));
  EXPECT_EQ(static_cast<size_t>(nCount), std::min<size_t>(m_pFilter->m_DeviceList.size(), 7));
  ResetEvent(m_peer->messageEvent);
  ReleaseMutex(m_peer->messageMutex);
}

// A filter that opened one of nine cameras: its information file lists them all, while the device
// list message carries only the seven that fit before the preview export.
TEST_F(FilterTest, NineCamerasInTheFileSevenInTheMessage) {
  setenv("TX_SYNTHETIC_CAMERAS", "9", 1);
  ASSERT_EQ(Create(), S_OK);
  ASSERT_NE(m_pFilter->m_pChannel1, nullptr) << "a camera opens and the link starts";
  ASSERT_EQ(m_pFilter->m_DeviceList.size(), 9u);
  EXPECT_EQ(fs::file_size(tx::ToUtf8(m_pFilter->m_szInfoFilePath)), 1452u + 9 * 1544);
  txtest::LinkPeer peer(m_pFilter->m_szInfoFilePath);
  ASSERT_TRUE(peer.bOpen);
  ASSERT_EQ(peer.info.devices.size(), 9u);
  EXPECT_EQ(std::u16string(peer.info.devices[8].strDevicePath),
            std::u16string(m_pFilter->m_DeviceList[8]->szDevicePath));

  ASSERT_TRUE(peer.Send(WCS_REENUM_CAPTURE_DEVICE, 0));
  ASSERT_EQ(WaitForSingleObject(peer.messageEvent, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(peer.MessageField<DWORD>(0), GETDEVICEINFO);
  EXPECT_EQ(peer.MessageField<DWORD>(4), 8 + 7 * sizeof(WCSDeviceRecord));
  EXPECT_EQ(peer.MessageField<INT>(8), 7);
  WCSDeviceRecord last;
  std::memcpy(&last, peer.messageView + 16 + 6 * sizeof last, sizeof last);
  EXPECT_EQ(std::u16string(last.szDevicePath), std::u16string(m_pFilter->m_DeviceList[6]->szDevicePath));
  EXPECT_LE(16 + 7 * sizeof(WCSDeviceRecord), size_t{WCS_FRAME_EXPORT_OFFSET});
}

TEST_F(LinkTest, InformationFileNamesTheChannelsAndGoesWithTheLink) {
  std::string infoPath = tx::ToUtf8(m_pFilter->m_szInfoFilePath);
  std::string suffixPath = tx::ToUtf8(m_pFilter->m_szSuffixFilePath);
  EXPECT_EQ(fs::file_size(infoPath), 1452 + m_pFilter->m_DeviceList.size() * 1544);
  EXPECT_TRUE(fs::exists(suffixPath));
  const WCHAR* pName = m_peer->info.names.szRequestMutex;
  for (int i = 0; i < 10; ++i, pName += WCS_OBJECT_NAME_LENGTH) {
    EXPECT_LE(lstrlenW(pName), 19);
    EXPECT_NE(std::u16string_view(pName).find(std::u16string(m_pFilter->m_szSuffix).substr(0, 4)),
              std::u16string_view::npos)
        << tx::ToUtf8(pName);
  }

  EXPECT_EQ(m_pFilter->StopIMLink(), S_OK);
  EXPECT_FALSE(fs::exists(infoPath));
  EXPECT_TRUE(fs::exists(suffixPath));
  EXPECT_EQ(m_pFilter->m_pChannel1, nullptr);
  EXPECT_EQ(m_pFilter->StopIPC(), S_OK);
  // With the channels gone a filter message finds nowhere to go.
  EXPECT_FALSE(m_pFilter->SendFilterMessage(QUITMSG, nullptr, 0, 10));
  m_peer.reset();
  m_pHold.Release();
  EXPECT_FALSE(fs::exists(suffixPath));
}

// A filter's start removes the suffix and information files of filters that no longer run (their
// process was killed), and nothing that a live filter holds, that a filter may just be making, or
// that is no file of a filter.
TEST_F(FilterTest, AStartSweepsTheLinkFilesOfFiltersThatNoLongerRun) {
  WCHAR szTemp[MAX_PATH] = {};
  ASSERT_NE(GetTempPathW(MAX_PATH, szTemp), 0u);
  const fs::path temp = tx::ToUtf8(szTemp);
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  auto Make = [&](const char* szName, const std::string& bytes, bool bOld) {
    txtest::WriteFile(temp / szName, bytes);
    if (bOld) fs::last_write_time(temp / szName, old);
  };
  auto Info = [](const char16_t* szMutex) {
    WCSInfoFile info = {};
    info.dwMagic = WCS_INFO_FILE_MAGIC;
    lstrcpynW(info.names.szRequestMutex, szMutex, WCS_OBJECT_NAME_LENGTH);
    return std::string(reinterpret_cast<const char*>(&info), sizeof info);
  };
  WCHAR szHeld[WCS_OBJECT_NAME_LENGTH] = {};
  FormatChannelObjectName(u"WCSMutex1", u"WC1236.TMP", szHeld);
  HANDLE hHeld = CreateMutexW(nullptr, FALSE, szHeld);
  ASSERT_NE(hHeld, nullptr);
  HANDLE hInfoHeld = CreateMutexW(nullptr, FALSE, u"WCSMutex1-held");
  ASSERT_NE(hInfoHeld, nullptr);
  Make("WC1234.TMP", "", true);                             // ended
  Make("KVW1238.TMP", Info(u"WCSMutex1-ended"), true);      // ended
  Make("WC1235.TMP", "", false);                            // being made
  Make("WC1236.TMP", "", true);                             // live
  Make("KVW1239.TMP", Info(u"WCSMutex1-held"), true);       // live
  Make("WC1237.TMP", "other", true);                        // another program's
  Make("KVW123A.TMP", std::string(2000, 'x'), true);        // another program's

  ASSERT_EQ(Create(), S_OK);
  if (!m_pFilter->m_pChannel1) {
    ASSERT_EQ(m_pFilter->StartIPC(), S_OK);
  }
  for (const char* szName : {"WC1234.TMP", "KVW1238.TMP"}) {
    EXPECT_FALSE(fs::exists(temp / szName)) << szName;
  }
  for (const char* szName : {"WC1235.TMP", "WC1236.TMP", "KVW1239.TMP", "WC1237.TMP", "KVW123A.TMP"}) {
    EXPECT_TRUE(fs::exists(temp / szName)) << szName;
  }
  EXPECT_TRUE(fs::exists(tx::ToUtf8(m_pFilter->m_szSuffixFilePath))) << "its own";
  CloseHandle(hHeld);
  CloseHandle(hInfoHeld);
  for (const char* szName : {"WC1235.TMP", "WC1236.TMP", "KVW1239.TMP", "WC1237.TMP", "KVW123A.TMP"})
    fs::remove(temp / szName);
}

TEST_F(LinkTest, PreviewIsExportedEvery200msInIMModeOnly) {
  std::vector<std::pair<ULONGLONG, ULONGLONG>> times;
  int n = CountPublications(m_pFilter->m_pChannel2, WCS_PREVIEW_READY, 1300, &times);
  EXPECT_GE(n, 4);
  EXPECT_LE(n, 8);
  for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i].second - times[i - 1].first, 150u);
  const BYTE* pExport = m_peer->messageView + WCS_FRAME_EXPORT_OFFSET;
  WCSFrameExport header;
  std::memcpy(&header, pExport, WCS_FRAME_EXPORT_HEADER_SIZE);
  EXPECT_EQ(header.dwCode, WCS_FRAME_PREVIEW);
  EXPECT_EQ(header.dwHeaderSize, 40u);
  EXPECT_EQ(header.dwBytesPerPixel, 4u);
  EXPECT_EQ(header.dwPixelKind, 3u);
  EXPECT_EQ(header.nWidth, 80);
  EXPECT_EQ(header.nHeight, 60);
  EXPECT_EQ(header.nStride, 320);
  EXPECT_EQ(header.dwImageSize, 19200u);

  m_pFilter->SetIMMode(FALSE);
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(CountPublications(m_pFilter->m_pChannel2, WCS_PREVIEW_READY, 500), 0);
  m_pFilter->SetIMMode(TRUE);
  EXPECT_GE(CountPublications(m_pFilter->m_pChannel2, WCS_PREVIEW_READY, 500), 1);

  // A preview of no size, or of more than the memory holds (also by a width whose stride wraps),
  // stops the export; the old frame stays.
  for (auto size : {std::pair{0, 0}, std::pair{4000, 4000}, std::pair{0x40000001, 4}, std::pair{-4, 10}}) {
    ASSERT_TRUE(m_peer->SendValue(WCS_SET_PREVIEW_SIZE, size));
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(txtest::LinkPeer::Mark(m_peer->messageView), WCS_PREVIEW_READY);
    EXPECT_EQ(CountPublications(m_pFilter->m_pChannel2, WCS_PREVIEW_READY, 500), 0);
  }
}

// Plays the render path's side of the frame hand-off: hands over one 24-bit frame per request.
class FakeProducer {
 public:
  FakeProducer(CKVWebCamSourceFilter* f, int nWidth, int nHeight) : m_f(f) {
    m_thread = std::thread([this, nWidth, nHeight] {
      while (!m_bStop) {
        if (WaitForSingleObject(m_f->m_hHandOffRequest, 20) != WAIT_OBJECT_0) continue;
        EnterCriticalSection(&m_f->m_csHandOff);
        int nStride = (nWidth * 3 + 3) & ~3;
        m_f->m_HandOffBuffer.assign(static_cast<size_t>(nStride) * nHeight, 0);
        for (int y = 0; y < nHeight; ++y) {
          for (int x = 0; x < nWidth; ++x) {
            BYTE* p = &m_f->m_HandOffBuffer[static_cast<size_t>(y) * nStride + x * 3];
            p[0] = static_cast<BYTE>(10 + x);
            p[1] = static_cast<BYTE>(20 + y);
            p[2] = 30;
          }
        }
        m_f->m_nHandOffWidth = nWidth;
        m_f->m_nHandOffHeight = nHeight;
        m_f->m_nHandOffStride = nStride;
        LeaveCriticalSection(&m_f->m_csHandOff);
        ResetEvent(m_f->m_hHandOffRequest);
        SetEvent(m_f->m_hHandOffReady);
      }
    });
  }
  ~FakeProducer() {
    m_bStop = true;
    m_thread.join();
  }

 private:
  CKVWebCamSourceFilter* m_f;
  std::atomic<bool> m_bStop{false};
  std::thread m_thread;
};

TEST_F(LinkTest, CameraFrameExportCopiesScalesOrKeepsThePreviousFrame) {
  ASSERT_TRUE(m_peer->SendValue(WCS_SET_OUTPUT_FRAME_SIZE, std::pair{4, 2}));
  BYTE bOn = 1;
  EXPECT_EQ(CountPublications(m_pFilter->m_pChannel3, WCS_OUTPUT_FRAME_READY, 300), 0);
  ASSERT_TRUE(m_peer->SendValue(WCS_ENABLE_OUTPUT_FRAME, bOn));
  const BYTE* pExport = m_peer->frameView + WCS_FRAME_EXPORT_OFFSET;
  {
    FakeProducer producer(m_pFilter, 4, 2);
    ASSERT_GE(CountPublications(m_pFilter->m_pChannel3, WCS_OUTPUT_FRAME_READY, 600), 2);
    WCSFrameExport header;
    std::memcpy(&header, pExport, WCS_FRAME_EXPORT_HEADER_SIZE);
    EXPECT_EQ(header.dwCode, WCS_FRAME_OUTPUT);
    EXPECT_EQ(header.nWidth, 4);
    EXPECT_EQ(header.nStride, 16);
    EXPECT_EQ(header.dwImageSize, 32u);
    const BYTE* pPixel = pExport + WCS_FRAME_EXPORT_HEADER_SIZE + 1 * 16 + 2 * 4;  // row 1, column 2
    EXPECT_EQ(pPixel[0], 12);
    EXPECT_EQ(pPixel[1], 21);
    EXPECT_EQ(pPixel[2], 30);
    EXPECT_EQ(pPixel[3], 255);
  }
  {
    // Another size is scaled into the export size.
    FakeProducer producer(m_pFilter, 8, 4);
    ASSERT_GE(CountPublications(m_pFilter->m_pChannel3, WCS_OUTPUT_FRAME_READY, 600), 2);
    const BYTE* pPixels = pExport + WCS_FRAME_EXPORT_HEADER_SIZE;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pPixels[i * 4 + 2], 30) << i;
  }
  // Without frames the mark is still written once the hand-off gave up, over the old pixels.
  std::vector<BYTE> before(pExport + WCS_FRAME_EXPORT_HEADER_SIZE,
                           pExport + WCS_FRAME_EXPORT_HEADER_SIZE + 32);
  EXPECT_GE(CountPublications(m_pFilter->m_pChannel3, WCS_OUTPUT_FRAME_READY, 2500), 1);
  EXPECT_EQ(
      std::vector<BYTE>(pExport + WCS_FRAME_EXPORT_HEADER_SIZE, pExport + WCS_FRAME_EXPORT_HEADER_SIZE + 32),
      before);
}

TEST_F(LinkTest, StopWhileTheDispatcherWaitsForTheMutexReleasesTheMainProgram) {
  ASSERT_EQ(WaitForSingleObject(m_peer->requestMutex, 1000), WAIT_OBJECT_0);
  SetEvent(m_peer->requestEvent);
  std::this_thread::sleep_for(50ms);
  std::thread stop([this] { m_pFilter->StopIPC(); });
  EXPECT_EQ(WaitForSingleObject(m_peer->processedEvent, 5000), WAIT_OBJECT_0);
  ReleaseMutex(m_peer->requestMutex);
  stop.join();
}

// Runs in a child: takes the request mutex as a main program in mid-write, then waits to be
// killed.
TEST(LinkChild, DISABLED_HoldRequestMutex) {
  const char* info = std::getenv("TX_LINK_INFO");
  const char* ready = std::getenv("TX_LINK_READY");
  ASSERT_TRUE(info && ready);
  WCSInfoFileContent content;
  ASSERT_TRUE(ReadWCSInfoFile(tx::FromUtf8(info).c_str(), &content));
  HANDLE hMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, content.names.szRequestMutex);
  HANDLE hEvent = OpenEventW(EVENT_ALL_ACCESS, FALSE, content.names.szRequestEvent);
  ASSERT_TRUE(hMutex && hEvent);
  ASSERT_EQ(WaitForSingleObject(hMutex, 5000), WAIT_OBJECT_0);
  SetEvent(hEvent);
  txtest::WriteFile(ready, "");
  txtest::HoldUntilKilled();
}

TEST_F(LinkTest, MainProgramKilledHoldingTheMutexEndsOnlyTheDispatcher) {
  std::string ready = (txtest::SandboxDir() / "holding").string();
  pid_t child = txtest::StartChild(
      "LinkChild", "HoldRequestMutex",
      {{"TX_LINK_INFO", tx::ToUtf8(m_pFilter->m_szInfoFilePath)}, {"TX_LINK_READY", ready}});
  for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(ready));
  txtest::KillChild(child);
  txtest::WaitChild(child);
  EXPECT_EQ(WaitForSingleObject(m_peer->processedEvent, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m_pFilter->m_hLinkThreads[0], 5000), WAIT_OBJECT_0);
  // The filter streams on: its exports go on, and the mutex is free for whoever comes next.
  EXPECT_GE(CountPublications(m_pFilter->m_pChannel2, WCS_PREVIEW_READY, 500), 1);
  EXPECT_EQ(WaitForSingleObject(m_peer->requestMutex, 1000), WAIT_OBJECT_0);
  ReleaseMutex(m_peer->requestMutex);
  EXPECT_EQ(m_pFilter->StopIPC(), S_OK);
}

TEST_F(LinkTest, HandOverAndQuitGoToTheRecordedWindow) {
  // No record: the program is to be launched, and the quit notice goes on channel 2.
  BOOL bFound = TRUE;
  EXPECT_TRUE(m_pFilter->NotifyAppIMMode(&bFound, m_pFilter->m_szModuleFolder));
  EXPECT_FALSE(bFound);
  EXPECT_FALSE(m_pFilter->NotifyAppQuit());
  ASSERT_EQ(WaitForSingleObject(m_peer->messageEvent, 2000), WAIT_OBJECT_0);
  EXPECT_EQ(m_peer->MessageField<DWORD>(0), QUITMSG);
  EXPECT_EQ(m_peer->MessageField<DWORD>(4), 0u);
  ResetEvent(m_peer->messageEvent);

  // The window recorded through the request: class "LinkPeerWindow", any title.
  WCHAR record[512] = {};
  lstrcpyW(record, u"LinkPeerWindow");
  ASSERT_TRUE(m_peer->Send(WCS_SET_STANDALONE_APP, sizeof record, record, sizeof record));
  // The request is acted on after it was completed.
  for (int i = 0; i < 200 && !m_pFilter->FindStandAloneApp(nullptr); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(m_pFilter->FindStandAloneApp(nullptr), m_peer->hWnd);

  m_peer->answerResult = 0;
  EXPECT_FALSE(m_pFilter->NotifyAppIMMode(&bFound, m_pFilter->m_szModuleFolder));
  EXPECT_TRUE(bFound);
  m_peer->answerResult = 1;
  EXPECT_TRUE(m_pFilter->NotifyAppIMMode(&bFound, m_pFilter->m_szModuleFolder));
  std::vector<BYTE> body;
  ASSERT_TRUE(m_peer->WaitAnswer(CHANGETOIMMODE, &body, 100));
  ASSERT_TRUE(m_peer->WaitAnswer(CHANGETOIMMODE, &body, 100));
  ASSERT_EQ(body.size(), sizeof(WCSHandOverRecord));
  WCSHandOverRecord handOver;
  std::memcpy(&handOver, body.data(), sizeof handOver);
  EXPECT_EQ(std::u16string(handOver.szInfoFilePath), std::u16string(m_pFilter->m_szInfoFilePath));
  EXPECT_EQ(std::u16string(handOver.szInstanceName), std::u16string(m_pFilter->m_pInstanceName->GetName()));

  EXPECT_TRUE(m_pFilter->NotifyAppQuit());
  EXPECT_TRUE(m_peer->WaitAnswer(QUITMSG, nullptr, 100));
  EXPECT_NE(WaitForSingleObject(m_peer->messageEvent, 0), WAIT_OBJECT_0);

  EXPECT_EQ(m_pFilter->SetStandAloneApp(nullptr, nullptr), E_INVALIDARG);
  std::u16string tooLong(261, u'c');
  EXPECT_EQ(m_pFilter->SetStandAloneApp(tooLong.c_str(), nullptr), E_INVALIDARG);
  EXPECT_EQ(m_pFilter->SetStandAloneApp(tooLong.substr(1).c_str(), nullptr), S_OK);
}

TEST_F(LinkTest, OnlyAWholeStandAloneAppRecordNamesTheMainProgram) {
  WCSStandAloneAppRecord record = {};
  lstrcpynW(record.szWindowClass, u"LinkPeerWindow", 260);
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Korvane\\Common\\KVWebCamSource\\StandAloneApp", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  // Each a prefix of a record whose class names the peer's window.
  for (DWORD cb : {0u, 12u, 30u, 520u, 1039u, 1040u}) {
    SCOPED_TRACE(cb);
    ASSERT_EQ(RegSetValueExW(hKey, m_pFilter->m_szModuleFolder, 0, REG_BINARY,
                             reinterpret_cast<const BYTE*>(&record), cb),
              ERROR_SUCCESS);
    EXPECT_EQ(m_pFilter->FindStandAloneApp(nullptr), cb == sizeof record ? m_peer->hWnd : nullptr);
  }
  RegCloseKey(hKey);
}

// Runs in a child on a fast clock: a window whose thread never looks at its messages.
TEST(LinkChild, DISABLED_HungWindowIsARefusalAndAnAnswerLost) {
  std::filesystem::path dir = txtest::MakeDir("hung-program");
  std::filesystem::copy_file(txtest::ProgramBuildDir() / "KVLogo.jpg", dir / "KVLogo.jpg");
  setenv("TX_PROGRAM_DIR", dir.c_str(), 1);
  HRESULT hr = S_OK;
  CUnknown* pObject = CKVWebCamSourceFilter::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  auto* f = static_cast<CKVWebCamSourceFilter*>(pObject);
  f->NonDelegatingAddRef();
  if (!f->m_pChannel1) {
    ASSERT_EQ(f->StartIPC(), S_OK);
  }

  std::atomic<HWND> hHung{nullptr};
  std::thread hung([&] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"HungMain";
    RegisterClassW(&wc);
    hHung = CreateWindowExW(0, u"HungMain", u"", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                            nullptr);
    for (;;) Sleep(100000);
  });
  hung.detach();
  while (!hHung) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(f->SetStandAloneApp(u"HungMain", nullptr), S_OK);
  BOOL bFound = FALSE;
  EXPECT_FALSE(f->NotifyAppIMMode(&bFound, f->m_szModuleFolder));
  EXPECT_TRUE(bFound);
  EXPECT_FALSE(f->NotifyAppQuit());

  // A query answered to that window costs the dispatcher its wait; the next request is served.
  txtest::LinkPeer peer(f->m_szInfoFilePath);
  ASSERT_TRUE(peer.bOpen);
  DWORD hwndHung = static_cast<DWORD>(reinterpret_cast<uintptr_t>(hHung.load()));
  EXPECT_TRUE(peer.SendValue(WCS_GET_PREVIEW_SIZE, hwndHung));
  DWORD hwnd = peer.Window32();
  EXPECT_TRUE(peer.SendValue(WCS_GET_PREVIEW_SIZE, hwnd));
  EXPECT_TRUE(peer.WaitAnswer(5, nullptr, 10000));
  EXPECT_EQ(f->StopIPC(), S_OK);
  std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(LinkTimeTest, AWindowThatNeverAnswersIsNoHangForTheFilter) {
  pid_t child =
      txtest::StartChild("LinkChild", "HungWindowIsARefusalAndAnAnswerLost", {{"TX_TIME_SCALE", "20"}});
  EXPECT_EQ(txtest::WaitChild(child, 30000), 0);
}

TEST_F(LinkTest, ProgramPathAndLaunchCommandLine) {
  std::u16string folder = m_pFilter->m_szModuleFolder;
  m_pFilter->LoadAppName(folder.c_str());
  EXPECT_EQ(std::u16string(m_pFilter->m_szAppPath), folder + u"Murrow.exe");

  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korvane\\Common\\KVWebCamSource\\AppName", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  std::u16string bare = folder.substr(0, folder.size() - 1);
  for (const std::u16string& name : {folder, bare}) {
    RegSetValueExW(hKey, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(u"Stb"), 8);
  }
  RegCloseKey(hKey);
  m_pFilter->LoadAppName(folder.c_str());
  EXPECT_EQ(std::u16string(m_pFilter->m_szAppPath), folder + u"Stb.exe");
  m_pFilter->LoadAppName(bare.c_str());
  EXPECT_EQ(std::u16string(m_pFilter->m_szAppPath), bare + u"/Stb.exe");

  // The launched program receives the information file and the instance name.
  fs::path program = tx::ToUtf8(folder + u"Stb.exe");
  txtest::WriteFile(program,
                    "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n");
  fs::permissions(program, fs::perms::owner_all);
  m_pFilter->LoadAppName(folder.c_str());
  // A native path with blanks and slashes reaches the program as one argument.
  const std::u16string info = folder + u"My Info/KV Info.wcs";
  lstrcpynW(m_pFilter->m_szInfoFilePath, info.c_str(), 260);
  m_pFilter->LaunchApp();
  fs::path args = program.string() + ".args";
  for (int i = 0; i < 500 && !fs::exists(args); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(txtest::ReadFile(args), "/p\n" + tx::ToUtf8(m_pFilter->m_szInfoFilePath) + "\n/i\n" +
                                        tx::ToUtf8(m_pFilter->m_pInstanceName->GetName()) + "\n");
}

}  // namespace
