// The channel facade over a stand-in of the filter's channels and information files made by hand:
// loading and its refusals, the order in which queued requests reach the filter, pen movements
// sent at once, the frame export handed to the owner, and a message that waits for the owner.
#include "Program/CVideoEffect.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "Program/CProgramLock.h"
#include "tests/Program/Channel/ChannelOwner.h"
#include "tests/Program/Channel/FakeFilterChannels.h"
#include "tests/support/sandbox.h"

namespace {

using namespace std::chrono_literals;

using txtest::CodeOf;
using txtest::WaitFor;

using txtest::InfoFile;

std::u16string Write(const std::string& name, const std::string& bytes) {
  std::filesystem::path path = txtest::SandboxDir() / name;
  txtest::WriteFile(path, bytes);
  return tx::FromUtf8(path.string());
}

class VideoEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_owner.Create());
    m_filter.StartDispatcher();
  }

  std::vector<DWORD> ReceivedCodes() {
    std::vector<DWORD> codes;
    for (const auto& record : m_filter.Received()) codes.push_back(CodeOf(record));
    return codes;
  }

  txtest::CChannelOwner m_owner;
  txtest::FakeFilterChannels m_filter{u"VE1.tmp"};
  CVideoEffect m_effect;
};

TEST_F(VideoEffectTest, LoadOpensTheChannelAndAsksForTheDeviceList) {
  std::u16string path = Write("KVWCS1.tmp", InfoFile(m_filter.names, {u"Cam A", u"Cam B"}, 1));
  ASSERT_TRUE(m_effect.Load(path.c_str(), &m_owner));
  ASSERT_NE(m_effect.GetClient(), nullptr);
  EXPECT_EQ(m_effect.GetClient()->GetDeviceList(), (std::vector<CString>{u"Cam A", u"Cam B"}));
  EXPECT_EQ(m_effect.GetClient()->GetCurrentDeviceIndex(), 1);
  ASSERT_TRUE(WaitFor([&] { return !m_filter.Received().empty(); }));
  EXPECT_EQ(ReceivedCodes(), std::vector<DWORD>{WCS_REENUM_CAPTURE_DEVICE});

  // The filter's answer reaches the owner through the reader thread.
  struct {
    INT nCount, nIndex;
    WCSDeviceRecord records[1];
  } list = {1, 0, {}};
  lstrcpyW(list.records[0].szFriendlyName, u"Cam C");
  m_filter.PostMessage(GETDEVICEINFO, &list, sizeof list);
  ASSERT_TRUE(m_owner.WaitFor(WM_SELECTED_DEVICE_CHANGED));
  EXPECT_EQ(m_owner.heard, (std::vector<UINT>{WM_DEVICE_LIST_CHANGED, WM_SELECTED_DEVICE_CHANGED}));
  EXPECT_EQ(m_effect.GetClient()->GetDeviceList(), std::vector<CString>{u"Cam C"});

  m_effect.Close();
  EXPECT_EQ(m_effect.GetClient(), nullptr);
  EXPECT_EQ(m_effect.GetCommunicator(), nullptr);
  BYTE flag = 1;
  m_effect.Request(VER_ENABLE_OUTPUT_FRAME, &flag);  // nothing to go to: dropped
  EXPECT_EQ(m_effect.ForwardOutputFrame(), E_FAIL);
}

// Information files that cannot be read whole, or that name other objects, are refused and leave
// the running channel as it was; old version words give a channel without devices.
TEST_F(VideoEffectTest, RefusedInformationFilesLeaveTheChannelAsItWas) {
  std::u16string good = Write("KVWCS2.tmp", InfoFile(m_filter.names, {u"Cam A"}, 0));
  ASSERT_TRUE(m_effect.Load(good.c_str(), &m_owner));
  CShareMemoryCommunicator* pRunning = m_effect.GetCommunicator();

  WCSNameBlock foreign = m_filter.names;
  lstrcpyW(foreign.szRequestMemory, u"TXVendaloWebcam");
  WCSNameBlock global = m_filter.names;
  lstrcpyW(global.szRequestMutex, u"Global\\WCSMutex1-V");
  const std::string whole = InfoFile(m_filter.names, {u"Cam A"}, 0);
  const struct {
    const char* name;
    std::string bytes;
  } kRefused[] = {
      {"empty", ""},
      {"header cut", whole.substr(0, 1000)},
      {"name block cut", whole.substr(0, 1044 + 399)},
      {"no counts", whole.substr(0, 1444)},
      {"another object", InfoFile(foreign, {}, -1)},
      {"another namespace", InfoFile(global, {}, -1)},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.name);
    std::u16string path = Write("KVWCS3.tmp", c.bytes);
    EXPECT_FALSE(m_effect.ReadInfoFile(path.c_str(), &m_owner));
    EXPECT_FALSE(m_effect.Load(path.c_str(), &m_owner));
    EXPECT_EQ(m_effect.GetCommunicator(), pRunning);
  }
  EXPECT_FALSE(m_effect.Load(u"/nonexistent/KVWCS4.tmp", &m_owner));
  EXPECT_EQ(m_effect.GetCommunicator(), pRunning);
  EXPECT_EQ(m_effect.GetClient()->GetDeviceList(), std::vector<CString>{u"Cam A"});

  // A count that lies about the records: the list ends at the last whole one.
  std::string lying = InfoFile(m_filter.names, {u"Cam A", u"Cam B"}, 1);
  INT nCount = 40;
  std::memcpy(lying.data() + offsetof(WCSInfoFile, nDeviceCount), &nCount, 4);
  std::u16string path = Write("KVWCS5.tmp", lying);
  ASSERT_TRUE(m_effect.ReadInfoFile(path.c_str(), &m_owner));
  EXPECT_TRUE(m_effect.GetClient()->GetDeviceList().empty()) << "the claimed names reach past the records";
  EXPECT_EQ(m_effect.GetClient()->GetCurrentDeviceIndex(), -1);

  path = Write("KVWCS6.tmp", InfoFile(m_filter.names, {u"Cam A"}, 0, 0));
  ASSERT_TRUE(m_effect.Load(path.c_str(), &m_owner));
  EXPECT_NE(m_effect.GetCommunicator(), pRunning) << "a new file makes a new channel";
  EXPECT_TRUE(m_effect.GetClient()->GetDeviceList().empty());
  EXPECT_EQ(m_effect.GetClient()->GetCurrentDeviceIndex(), -1);
  // The channel runs: the device list request reaches the filter.
  ASSERT_TRUE(WaitFor([&] { return ReceivedCodes().size() == 2; })) << "one from each Load";
}

TEST_F(VideoEffectTest, APriorityOneRequestOvertakesAnEffectWhileTheWriterIsBusy) {
  // The writer takes the device list request and waits for the mutex the test holds.
  ASSERT_EQ(WaitForSingleObject(m_filter.requestMutex, 5000), WAIT_OBJECT_0);
  std::u16string path = Write("KVWCS7.tmp", InfoFile(m_filter.names, {}, -1));
  ASSERT_TRUE(m_effect.Load(path.c_str(), &m_owner));
  ASSERT_TRUE(WaitFor([&] { return !m_effect.GetClient()->HasPending(); }));
  WCSEffectRecord effect = {};
  lstrcpyW(effect.szPath, u"/effects/frame.fx");
  m_effect.Request(VER_SEND_TO_FILTER, &effect);
  m_effect.Request(VER_FH_CLEAR, nullptr);
  ReleaseMutex(m_filter.requestMutex);
  ASSERT_TRUE(WaitFor([&] { return m_filter.Received().size() == 3; }));
  EXPECT_EQ(ReceivedCodes(),
            (std::vector<DWORD>{WCS_REENUM_CAPTURE_DEVICE, WCS_FH_CLEAR, WCS_SEND_TO_FILTER}));
}

TEST_F(VideoEffectTest, EverySecondPenMovementIsWrittenAtOnce) {
  std::u16string path = Write("KVWCS8.tmp", InfoFile(m_filter.names, {}, -1));
  ASSERT_TRUE(m_effect.Load(path.c_str(), &m_owner));
  ASSERT_TRUE(WaitFor([&] { return m_filter.Received().size() == 1; }));
  // The count of movements is the process's: line it up first.
  WCSFloatPair point = {0.0f, 0.0f};
  if (!m_effect.GetClient()->SetImmediateRequest(VER_FH_STROKE_TO, &point)) {
    ASSERT_TRUE(m_effect.GetClient()->SetImmediateRequest(VER_FH_STROKE_TO, &point));
  }
  for (FLOAT x : {0.25f, 0.5f, 0.75f, 1.0f}) {
    WCSFloatPair movement = {x, x / 2};
    m_effect.PostAndSend(VER_FH_STROKE_TO, &movement);
  }
  m_effect.PostAndSend(VER_FH_BEGIN_PEN, &point);
  // Each sent movement has been taken by the filter when PostAndSend returns.
  std::vector<std::vector<BYTE>> received = m_filter.Received();
  ASSERT_EQ(received.size(), 3u);
  for (size_t i : {size_t{1}, size_t{2}}) {
    WCSFloatPair sent;
    ASSERT_EQ(received[i].size(), 16u);
    std::memcpy(&sent, received[i].data() + 8, 8);
    EXPECT_EQ(CodeOf(received[i]), WCS_FH_STROKE_TO);
    EXPECT_FLOAT_EQ(sent.x, i == 1 ? 0.5f : 1.0f);
    EXPECT_FLOAT_EQ(sent.y, i == 1 ? 0.25f : 0.5f);
  }
}

TEST_F(VideoEffectTest, OnlyAWholeCameraFrameOfTheAskedSizeIsHandedToTheOwner) {
  std::u16string path = Write("KVWCS9.tmp", InfoFile(m_filter.names, {}, -1));
  ASSERT_TRUE(m_effect.Load(path.c_str(), &m_owner));
  BYTE* pView =
      static_cast<BYTE*>(MapViewOfFile(m_filter.frameMapping, FILE_MAP_WRITE, 0, 0, WCS_MEMORY_SIZE));
  ASSERT_NE(pView, nullptr);
  BYTE* pExport = pView + WCS_FRAME_EXPORT_OFFSET;
  auto write = [&](DWORD dwMark, DWORD dwCode, INT nWidth, INT nHeight) {
    WCSFrameExport header = {};
    header.dwReadyMark = dwMark;
    header.dwCode = dwCode;
    header.dwHeaderSize = 40;
    header.nWidth = nWidth;
    header.nHeight = nHeight;
    header.nStride = nWidth * 4;
    header.llTimeStamp = 1234567;
    std::memcpy(pExport, &header, WCS_FRAME_EXPORT_HEADER_SIZE);
    const DWORD dwPixel = 0xFF102030;
    std::memcpy(pExport + WCS_FRAME_EXPORT_HEADER_SIZE, &dwPixel, 4);
  };
  struct Case {
    const char* name;
    DWORD dwMark, dwCode;
    INT nWidth, nHeight;
    bool bAsked;  // request 1 asked for 64 x 48 first
    HRESULT hr;
  } kCases[] = {
      {"frame of any size, none asked", WCS_OUTPUT_FRAME_READY, WCS_FRAME_OUTPUT, 32, 24, false, S_OK},
      {"being written", 0, WCS_FRAME_OUTPUT, 32, 24, false, E_FAIL},
      {"preview mark", WCS_PREVIEW_READY, WCS_FRAME_OUTPUT, 32, 24, false, E_FAIL},
      {"preview code", WCS_OUTPUT_FRAME_READY, WCS_FRAME_PREVIEW, 32, 24, false, E_FAIL},
      {"past the memory", WCS_OUTPUT_FRAME_READY, WCS_FRAME_OUTPUT, 2048, 1024, false, E_FAIL},
      {"no pixels", WCS_OUTPUT_FRAME_READY, WCS_FRAME_OUTPUT, 0, 24, false, E_FAIL},
      {"negative height", WCS_OUTPUT_FRAME_READY, WCS_FRAME_OUTPUT, 64, -48, false, E_FAIL},
      {"asked size", WCS_OUTPUT_FRAME_READY, WCS_FRAME_OUTPUT, 64, 48, true, S_OK},
      {"size before the request", WCS_OUTPUT_FRAME_READY, WCS_FRAME_OUTPUT, 32, 24, true, E_FAIL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    m_effect.Close();
    ASSERT_TRUE(m_effect.Load(path.c_str(), &m_owner));
    if (c.bAsked) {
      WCSIntPair size = {64, 48};
      m_effect.Request(VER_SET_OUTPUT_FRAME_SIZE, &size);
    }
    write(c.dwMark, c.dwCode, c.nWidth, c.nHeight);
    m_owner.heard.clear();
    EXPECT_EQ(m_effect.ForwardOutputFrame(), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(m_owner.heard, std::vector<UINT>{WM_OUTPUT_FRAME}) << "sent, handled before the call returns";
      EXPECT_EQ(m_owner.firstPixel, 0xFF102030u);
      EXPECT_EQ(m_owner.timeStamp, 1234567);
      EXPECT_EQ(m_effect.ForwardOutputFrame(), S_OK) << "the mark stays: the same frame again";
    } else {
      EXPECT_TRUE(m_owner.heard.empty());
    }
  }
  write(WCS_OUTPUT_FRAME_READY, WCS_FRAME_OUTPUT, 64, 48);
  CVideoEffect noOwner;
  ASSERT_TRUE(noOwner.Load(path.c_str(), nullptr));
  EXPECT_EQ(noOwner.ForwardOutputFrame(), E_FAIL);
  UnmapViewOfFile(pView);
}

TEST_F(VideoEffectTest, ASnapshotMessageIsHandledOnceTheOwnerHasAWindow) {
  txtest::CChannelOwner later;
  CVideoEffect effect;  // goes before its owner does
  std::u16string path = Write("KVWCS10.tmp", InfoFile(m_filter.names, {}, -1));
  ASSERT_TRUE(effect.Load(path.c_str(), &later));
  m_filter.PostMessage(WCS_MSG_SNAPSHOT_DONE, nullptr, 0);
  // Whether or not the reader has seen it yet, it is still pending.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(WaitForSingleObject(m_filter.messageEvent, 0), WAIT_OBJECT_0);
  {
    // The reader looks at the owner's handle under the channel lock.
    CProgramLockScope hold(CProgramLock::ChannelLock());
    ASSERT_TRUE(later.Create());
  }
  ASSERT_TRUE(later.WaitFor(WM_SNAPSHOT_FINISHED));
  EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(m_filter.messageEvent, 0) == WAIT_TIMEOUT; }))
      << "handled: the event is reset";
}

}  // namespace
