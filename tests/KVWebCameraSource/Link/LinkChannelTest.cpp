#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "KVWebCameraSource/CKVShareMemChannel.h"
#include "Program/CShareMemoryCommunicator.h"
#include "Program/WebCameraRequest.h"
#include "platform/kernel/kernel.h"

namespace {

using namespace std::chrono_literals;

TEST(CKVShareMemChannelTest, NamesAreCutTo19Characters) {
  WCHAR name[WCS_OBJECT_NAME_LENGTH];
  FormatChannelObjectName(u"WCSPROMSGEVT", u"WC1A2B.tmp", name);
  EXPECT_EQ(tx::ToUtf8(name), "WCSPROMSGEVT-WC1A2B");
  FormatChannelObjectName(u"WCSMutex1", u"WC1.tmp", name);
  EXPECT_EQ(tx::ToUtf8(name), "WCSMutex1-WC1.tmp");
}

TEST(CKVShareMemChannelTest, ViewOnlyWhenEveryObjectExists) {
  CKVShareMemChannel channel;
  channel.Open(u"M-a", u"E-a", u"P-a", u"Mem-a", PAGE_READWRITE, FILE_MAP_READ, WCS_MEMORY_SIZE);
  EXPECT_TRUE(channel.IsOpen());
  EXPECT_NE(channel.m_hMessageEvent, nullptr);
  channel.Close();
  EXPECT_FALSE(channel.IsOpen());
  EXPECT_EQ(channel.m_hMutex, nullptr);

  CKVShareMemChannel noThird;
  noThird.Open(u"M-b", u"E-b", u"", u"Mem-b", PAGE_READWRITE, FILE_MAP_WRITE, WCS_MEMORY_SIZE);
  EXPECT_TRUE(noThird.IsOpen());
  EXPECT_EQ(noThird.m_hMessageEvent, nullptr);

  // Write access to a read-only memory cannot be mapped: the channel does not count as open.
  CKVShareMemChannel readOnly;
  readOnly.Open(u"M-c", u"E-c", u"", u"Mem-c", PAGE_READONLY, FILE_MAP_WRITE, WCS_MEMORY_SIZE);
  EXPECT_FALSE(readOnly.IsOpen());
}

class NullClient : public IShareMemoryClient {
 public:
  bool HasPending() override { return false; }
  CCRequest* Dequeue() override {
    CCRequest* r = next;
    next = nullptr;
    return r;
  }
  void WriteImmediate(BYTE*) override {}
  int OnReceive(const BYTE*) override { return 0; }
  CCRequest* next = nullptr;
};

// The filter's channels, opened by the main program's communicator under the names the filter
// publishes: a request written by one end is read whole by the other.
TEST(CKVShareMemChannelTest, CommunicatorOpensTheFilterChannels) {
  const char16_t* suffix = u"WC7F3A.tmp";
  CKVShareMemChannel channels[3];
  WCSNameBlock names = {};
  FormatChannelObjectName(u"WCSMutex1", suffix, names.szRequestMutex);
  FormatChannelObjectName(u"WCSEVENT1", suffix, names.szRequestEvent);
  FormatChannelObjectName(u"WCSPROMSGEVT", suffix, names.szProcessedEvent);
  FormatChannelObjectName(u"WCSMemory1", suffix, names.szRequestMemory);
  FormatChannelObjectName(u"WCSMutex2", suffix, names.szMessageMutex);
  FormatChannelObjectName(u"WCSEVENT2", suffix, names.szMessageEvent);
  FormatChannelObjectName(u"WCSMemory2", suffix, names.szMessageMemory);
  FormatChannelObjectName(u"WCSMutex3", suffix, names.szFrameMutex);
  FormatChannelObjectName(u"WCSEVENT3", suffix, names.szFrameEvent);
  FormatChannelObjectName(u"WCSMemory3", suffix, names.szFrameMemory);
  channels[0].Open(names.szRequestMutex, names.szRequestEvent, names.szProcessedEvent, names.szRequestMemory,
                   PAGE_READWRITE, FILE_MAP_READ, WCS_MEMORY_SIZE);
  channels[1].Open(names.szMessageMutex, names.szMessageEvent, u"", names.szMessageMemory, PAGE_READWRITE,
                   FILE_MAP_WRITE, WCS_MEMORY_SIZE);
  channels[2].Open(names.szFrameMutex, names.szFrameEvent, u"", names.szFrameMemory, PAGE_READWRITE,
                   FILE_MAP_WRITE, WCS_MEMORY_SIZE);
  for (auto& c : channels) ASSERT_TRUE(c.IsOpen());

  NullClient client;
  WCSEffectRecord effect = {};
  lstrcpyW(effect.szPath, u"/effects/bulge.fx");
  effect.nParam1 = 3;
  effect.nParam2 = 4;
  client.next = CreateVideoEffectRequest(VER_SEND_TO_FILTER, &effect);
  CShareMemoryCommunicator comm(names, &client);

  ASSERT_EQ(WaitForSingleObject(channels[0].m_hEvent, 5000), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(channels[0].m_hMutex, 5000), WAIT_OBJECT_0);
  const BYTE* view = static_cast<const BYTE*>(channels[0].m_pView);
  DWORD code = 0, length = 0;
  std::memcpy(&code, view, 4);
  std::memcpy(&length, view + 4, 4);
  WCSEffectRecord got;
  std::memcpy(&got, view + 8, sizeof got);
  SetEvent(channels[0].m_hMessageEvent);
  ResetEvent(channels[0].m_hEvent);
  ReleaseMutex(channels[0].m_hMutex);
  EXPECT_EQ(code, 0x1014u);
  EXPECT_EQ(length, 528u);
  EXPECT_EQ(tx::ToUtf8(got.szPath), "/effects/bulge.fx");
  EXPECT_EQ(got.nParam1, 3);
  EXPECT_EQ(got.nParam2, 4);
  comm.Close();
  EXPECT_FALSE(comm.HoldsAnything());
}

}  // namespace
