// The channel client without a channel: the queue's order, the immediate slot, and the filter's
// messages laid by hand into message memory, the bad ones included.
#include "Program/CVideoEffectClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Program/Common/RegSetting.h"
#include "tests/Program/Channel/ChannelOwner.h"
#include "tests/support/sandbox.h"

namespace {

struct Device {
  std::u16string name;
  std::u16string path;
};

// A message as the filter writes it at offset 0 of the message memory; the memory is cut right
// after the message unless a size is given, so that reading past its data shows under ASan.
std::vector<BYTE> Message(DWORD dwCode, DWORD dwLength, const std::vector<BYTE>& payload,
                          size_t cbMemory = 0) {
  // The length field is written as given and not checked against the payload, so a case can claim
  // more or less than is there. Three claimed bytes over a four byte payload is one such case.
  std::vector<BYTE> memory(std::max(cbMemory, 8 + payload.size()), 0);
  std::memcpy(memory.data(), &dwCode, 4);
  std::memcpy(memory.data() + 4, &dwLength, 4);
  std::copy(payload.begin(), payload.end(), memory.begin() + 8);
  return memory;
}

std::vector<BYTE> IntBytes(std::initializer_list<INT> values) {
  std::vector<BYTE> out(values.size() * 4);
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

std::vector<BYTE> Records(const std::vector<Device>& devices) {
  std::vector<BYTE> out;
  for (const Device& d : devices) {
    // Zeroing the record first leaves both strings terminated after the copy, which adds no
    // terminator itself. Names and paths must therefore be shorter than their arrays.
    WCSDeviceRecord record = {};
    std::copy(d.name.begin(), d.name.end(), record.szFriendlyName);
    std::copy(d.path.begin(), d.path.end(), record.szDevicePath);
    const BYTE* p = reinterpret_cast<const BYTE*>(&record);
    out.insert(out.end(), p, p + sizeof record);
  }
  return out;
}

// A device list message: count, current index, the records; its length as the filter writes it
// unless one is given.
std::vector<BYTE> DeviceInfo(INT nCount, INT nIndex, const std::vector<Device>& devices, long nLength = -1,
                             size_t cbMemory = 0) {
  std::vector<BYTE> payload = IntBytes({nCount, nIndex});
  std::vector<BYTE> records = Records(devices);
  payload.insert(payload.end(), records.begin(), records.end());
  // The length counts the payload without the eight header bytes. With records of 1032 bytes, two
  // devices give 8 + 2 * 1032 = 2072; a case that passes 8 + 1032 + 1000 = 2040 stops 32 bytes
  // short of the second record's end, so only the first counts.
  DWORD dwLength = nLength < 0 ? static_cast<DWORD>(payload.size()) : static_cast<DWORD>(nLength);
  return Message(GETDEVICEINFO, dwLength, payload, cbMemory);
}

const Device kCamA = {u"Cam A", u"\\\\?\\usb#vid_046d&pid_0825&mi_00#1"};
const Device kCamB = {u"Cam B", u"\\\\?\\usb#vid_046d&pid_0826&mi_00#2"};
// The vid_05c8&pid_010c part of the path is what the alias test relies on; the two cameras above
// have other ids and get no alias.
const Device kVendalo = {u"Vendalo Cam", u"\\\\?\\usb#vid_05c8&pid_010c&mi_00#3"};

// Gives each test a client whose owner has a window, and known values in the two settings that
// filter messages may change.
class VideoEffectClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TX_PROGRAM_DIR", txtest::ProgramBuildDir().c_str(), 1);
    ASSERT_TRUE(m_owner.Create());
    m_client = std::make_unique<CVideoEffectClient>(&m_owner);
    // Neither value comes from a device list, so finding it unchanged later shows that a message
    // left the setting alone.
    SetCaptureDevice(u"saved before");
    SetDeviceResolution(u"640 x 480");
  }

  std::vector<CString> Names() const { return m_client->GetDeviceList(); }
  static CString Setting(void (*get)(CString*)) {
    CString value;
    get(&value);
    return value;
  }

  // Declared before the client, which holds its address, so that it is destroyed after it.
  txtest::CChannelOwner m_owner;
  std::unique_ptr<CVideoEffectClient> m_client;
};

// One filter message and the state it must leave. A device list takes as many records as the
// count, the length and the memory before the preview export all allow, with a negative count
// taken as zero. The index is then checked against the records taken, not the count claimed: index
// 1 with one record taken gives -1.
struct ReceiveCase {
  const char* name;
  std::vector<Device> before;  // the list of an earlier device list message, current index 0
  std::vector<BYTE> message;
  // 0 when the message was handled, which includes those too short or too long to be used; 1 for a
  // code the client does not take.
  int nResult;
  size_t nDevices;
  int nCurrent;
  // In posting order. A device list always posts WM_DEVICE_LIST_CHANGED. WM_DEVICE_FIRST_SELECTED
  // follows when a device becomes current and none was before, WM_SELECTED_DEVICE_CHANGED when an
  // earlier current device gives way to another or to none.
  std::vector<UINT> posted;
  // Changes only when a listed device becomes current; losing the current device keeps the last
  // saved name.
  const char16_t* szCaptureDevice;  // the CaptureDevice setting afterwards
  // True only for a valid WCS_MSG_DEVICE_SELECTED. A device list that moves the current index
  // leaves the resolution in place.
  bool bResolutionCleared;
};

TEST_F(VideoEffectClientTest, EachFilterMessageIsHandledOrCutAsItsLengthAllows) {
  const std::vector<Device> two = {kCamA, kCamB};
  // Nine records do not fit before 0x2000 (8192): header, count and index take 16 bytes, so seven
  // records end at 16 + 7 * 1032 = 7240 and an eighth would end at 8272. Index 8 then points past
  // the seven taken and becomes -1.
  std::vector<Device> nine(9, kCamA);
  // Adding i to the digit zero names them Cam 0 to Cam 8, which works for up to ten entries.
  for (size_t i = 0; i < nine.size(); ++i) nine[i].name = u"Cam " + std::u16string(1, u'0' + i);
  // clang-format off
  const ReceiveCase kCases[] = {
      {"snapshot written", two, Message(WCS_MSG_SNAPSHOT_DONE, 0, {}), 0, 2, 0, {WM_SNAPSHOT_FINISHED}, u"Cam A",
       false},
      {"device selected", two, Message(WCS_MSG_DEVICE_SELECTED, 4, IntBytes({1})), 0, 2, 1, {}, u"Cam B", true},
      {"no device selected", two, Message(WCS_MSG_DEVICE_SELECTED, 4, IntBytes({-1})), 0, 2, -1, {}, u"Cam A",
       false},
      {"selected device not listed", two, Message(WCS_MSG_DEVICE_SELECTED, 4, IntBytes({2})), 0, 2, -1, {},
       u"Cam A", false},
      {"selection of 3 bytes", two, Message(WCS_MSG_DEVICE_SELECTED, 3, IntBytes({1})), 0, 2, 0, {}, u"Cam A",
       false},
      {"selection of 8 bytes", two, Message(WCS_MSG_DEVICE_SELECTED, 8, IntBytes({1, 1})), 0, 2, 0, {}, u"Cam A",
       false},
      {"first list", {}, DeviceInfo(2, 1, two), 0, 2, 1, {WM_DEVICE_LIST_CHANGED, WM_DEVICE_FIRST_SELECTED},
       u"Cam B", false},
      {"same current device", two, DeviceInfo(2, 0, two), 0, 2, 0, {WM_DEVICE_LIST_CHANGED}, u"Cam A", false},
      {"other current device", two, DeviceInfo(2, 1, two), 0, 2, 1,
       {WM_DEVICE_LIST_CHANGED, WM_SELECTED_DEVICE_CHANGED}, u"Cam B", false},
      {"empty list, none before", {}, DeviceInfo(0, 0, {}), 0, 0, -1, {WM_DEVICE_LIST_CHANGED}, u"saved before",
       false},
      {"empty list, one before", two, DeviceInfo(0, 0, {}), 0, 0, -1,
       {WM_DEVICE_LIST_CHANGED, WM_SELECTED_DEVICE_CHANGED}, u"Cam A", false},
      {"index beyond the list", {}, DeviceInfo(2, 5, two), 0, 2, -1, {WM_DEVICE_LIST_CHANGED}, u"saved before",
       false},
      // The count claims five records; the length covers two, and the memory ends there.
      {"count past the length", {}, DeviceInfo(5, 1, two), 0, 2, 1,
       {WM_DEVICE_LIST_CHANGED, WM_DEVICE_FIRST_SELECTED}, u"Cam B", false},
      // The length claims two records; the count one, so the second is not taken.
      {"count below the records", {}, DeviceInfo(1, 1, two), 0, 1, -1, {WM_DEVICE_LIST_CHANGED}, u"saved before",
       false},
      {"negative count", two, DeviceInfo(-4, 0, two), 0, 0, -1, {WM_DEVICE_LIST_CHANGED, WM_SELECTED_DEVICE_CHANGED},
       u"Cam A", false},
      {"length cuts a record", {}, DeviceInfo(2, 0, two, 8 + 1032 + 1000), 0, 1, 0,
       {WM_DEVICE_LIST_CHANGED, WM_DEVICE_FIRST_SELECTED}, u"Cam A", false},
      // Too short for the count and the index: nothing is read, nothing changes.
      {"list of 7 bytes", two, DeviceInfo(2, 1, two, 7), 0, 2, 0, {}, u"Cam A", false},
      // Nine records in a memory whose length claims them all: the records end before the
      // preview export at 0x2000, which holds room for seven.
      {"records into the preview export", {}, DeviceInfo(9, 8, nine, -1, WCS_MEMORY_SIZE), 0, 7, -1,
       {WM_DEVICE_LIST_CHANGED}, u"saved before", false},
      {"unknown code", two, Message(0x1234, 0, {}), 1, 2, 0, {}, u"Cam A", false},
      {"quit is not the client's", two, Message(QUITMSG, 0, {}), 1, 2, 0, {}, u"Cam A", false},
  };
  // clang-format on
  for (const ReceiveCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new client for each case, because the device list and the current index carry over from
    // one message to the next and decide which window messages are posted.
    m_client = std::make_unique<CVideoEffectClient>(&m_owner);
    if (!c.before.empty()) {
      std::vector<BYTE> before = DeviceInfo(static_cast<INT>(c.before.size()), 0, c.before);
      ASSERT_EQ(m_client->OnReceive(before.data()), 0);
    }
    // The settings outlive the client, so each case sets them again. With an earlier list the name
    // is Cam A, the device at its index 0.
    SetCaptureDevice(c.before.empty() ? u"saved before" : u"Cam A");
    SetDeviceResolution(u"640 x 480");
    // Throws away what the earlier list posted, so that the comparison below sees the tested
    // message's posts alone.
    m_owner.Take();

    EXPECT_EQ(m_client->OnReceive(c.message.data()), c.nResult);
    EXPECT_EQ(Names().size(), c.nDevices);
    EXPECT_EQ(m_client->GetCurrentDeviceIndex(), c.nCurrent);
    EXPECT_EQ(m_owner.Take(), c.posted);
    EXPECT_EQ(Setting(GetCaptureDevice), CString(c.szCaptureDevice));
    EXPECT_EQ(Setting(GetDeviceResolution), CString(c.bResolutionCleared ? u"" : u"640 x 480"));
  }
}

TEST_F(VideoEffectClientTest, ASnapshotMessageWaitsForTheOwnersWindow) {
  // Its window is not created yet, so the client has nowhere to post the notice and answers 1. The
  // same message succeeds once the window exists.
  txtest::CChannelOwner noWindow;
  CVideoEffectClient client(&noWindow);
  std::vector<BYTE> message = Message(WCS_MSG_SNAPSHOT_DONE, 0, {});
  EXPECT_EQ(client.OnReceive(message.data()), 1) << "left pending";
  ASSERT_TRUE(noWindow.Create());
  EXPECT_EQ(client.OnReceive(message.data()), 0);
  EXPECT_EQ(noWindow.Take(), std::vector<UINT>{WM_SNAPSHOT_FINISHED});
  // Without any owner the message is left pending as well, and the null pointer is not followed.
  CVideoEffectClient orphan(nullptr);
  EXPECT_EQ(orphan.OnReceive(message.data()), 1);
}

TEST_F(VideoEffectClientTest, TheLastListedDeviceWithAnAliasIsTheAliasedDevice) {
  // The ids are in upper case here and in lower case in the other device with an alias. This one
  // is found too, so the match ignores case, and being later in the list it replaces the earlier
  // match.
  Device secondVendalo = {u"Vendalo Two", u"\\\\?\\USB#VID_05C8&PID_010C&MI_00#4"};
  std::vector<BYTE> message = DeviceInfo(4, 0, {kCamA, kVendalo, secondVendalo, kCamB});
  ASSERT_EQ(m_client->OnReceive(message.data()), 0);
  CString strName, strAlias;
  m_client->GetAliasedDevice(&strName, &strAlias);
  EXPECT_EQ(strName, CString(u"Vendalo Two"));
  EXPECT_EQ(strAlias, CString(u"Vendalo WebCam"));
  EXPECT_EQ(Names()[1], CString(u"Vendalo Cam")) << "the list keeps the friendly names";

  // Sent to the same client, so the alias found above has to be cleared by the new list.
  message = DeviceInfo(1, 0, {kCamA});
  ASSERT_EQ(m_client->OnReceive(message.data()), 0);
  m_client->GetAliasedDevice(&strName, &strAlias);
  EXPECT_TRUE(strName.IsEmpty()) << "a new list without the model forgets the alias";
  EXPECT_TRUE(strAlias.IsEmpty());
}

// The record of each request the queue hands out, by code.
DWORD Dequeued(CVideoEffectClient& client) {
  // Dequeue passes ownership to the caller. An empty queue gives null, reported as 0, which works
  // as an end mark because the codes compared in these tests are not 0.
  std::unique_ptr<CCRequest> request(client.Dequeue());
  if (!request) return 0;
  // As large as the whole shared memory, so that whichever request is serialized has the room it
  // would have on the channel.
  std::vector<BYTE> view(WCS_MEMORY_SIZE);
  request->Serialize(view.data());
  DWORD dwCode = 0;
  std::memcpy(&dwCode, view.data(), 4);
  return dwCode;
}

// A zeroed argument serves every value: an empty path, zero numbers, a null window.
alignas(8) const BYTE kZeroArgument[1024] = {};

// The table uses bare numbers, not the enum's names, so a renumbered value fails here. Values 3
// and 4 share one code, which the code check alone cannot tell apart.
TEST_F(VideoEffectClientTest, EachValueIsQueuedWithItsCodeAndPriority) {
  struct Case {
    int nValue;
    DWORD dwCode;
    int nPriority;
  } kCases[] = {
      {0, WCS_SET_PREVIEW_SIZE, 1},
      {1, WCS_SET_OUTPUT_FRAME_SIZE, 1},
      {2, WCS_GET_RESOLUTION, 1},
      {3, WCS_GET_PROC_AMP_RANGE, 1},
      {4, WCS_GET_PROC_AMP_RANGE, 1},
      {5, WCS_SET_PROC_AMP, 1},
      {6, WCS_SHOW_PROPERTY_PAGE, 1},
      {7, WCS_SEND_TO_FILTER, 2},
      {8, WCS_SNAPSHOT, 1},
      {9, WCS_SET_CAPTURE_DEVICE, 1},
      {10, WCS_CLEAR_ALL_EFFECT, 1},
      {11, WCS_REENUM_CAPTURE_DEVICE, 1},
      {12, WCS_SET_EFFECT_KIND, 1},
      {13, WCS_SET_PROCESSOR_FLAG1_OLD, 1},
      {14, WCS_AVATAR_START, 2},
      {15, WCS_AVATAR_STOP, 1},
      {16, WCS_AVATAR_SET_PARAMS, 1},
      {17, WCS_AVATAR_SET_OPTION, 2},
      {18, WCS_ENABLE_OUTPUT_FRAME, 1},
      {19, WCS_FH_SHOW_CANVAS, 1},
      {20, WCS_FH_CLEAR, 1},
      {21, WCS_FH_BEGIN_PEN, 1},
      {22, WCS_FH_END_PEN, 1},
      {23, WCS_FH_DRAW_STAMP, 1},
      {24, WCS_FH_BEGIN_ERASER, 1},
      {25, WCS_FH_END_ERASER, 1},
      {26, WCS_FH_STROKE_TO, 1},
      {27, WCS_FH_SET_PEN_COLOR, 1},
      {28, WCS_FH_SET_PEN_WIDTH, 1},
      {29, WCS_FH_SET_ERASER_WIDTH, 1},
      {30, WCS_FH_SET_STAMP_SCALE, 1},
      {31, WCS_FH_SET_STAMP_IMAGE, 1},
      {32, WCS_FS_ENABLE, 1},
      {33, WCS_FS_SET_MODE, 1},
      {34, WCS_FS_SET_BUFFER, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nValue);
    // A priority-1 request goes before a waiting one of priority 1 (the newest of the best
    // priority leaves first) and a priority-2 request after it.
    CVideoEffectClient client(&m_owner);
    // The reference has priority 1 and a code that differs from the tested one, which is why value
    // 15, VER_AVATAR_STOP itself, is measured against VER_FH_CLEAR instead.
    const int nReference = c.nValue == VER_AVATAR_STOP ? VER_FH_CLEAR : VER_AVATAR_STOP;
    const DWORD dwReference = c.nValue == VER_AVATAR_STOP ? WCS_FH_CLEAR : WCS_AVATAR_STOP;
    client.Request(nReference, nullptr);
    client.Request(c.nValue, kZeroArgument);
    EXPECT_TRUE(client.HasPending());
    // The two initializers run from left to right, so dwFirst is what left the queue first. Value
    // 8 has priority 1 and is newer than the reference, so it leaves first; value 7 has priority 2
    // and leaves second.
    const DWORD dwFirst = Dequeued(client), dwSecond = Dequeued(client);
    EXPECT_EQ(dwFirst, c.nPriority == 1 ? c.dwCode : dwReference);
    EXPECT_EQ(dwSecond, c.nPriority == 1 ? dwReference : c.dwCode);
    EXPECT_FALSE(client.HasPending());
    EXPECT_EQ(Dequeued(client), 0u);
  }
  CVideoEffectClient client(&m_owner);
  // The table above ends at 34, so -1 and 35 are the nearest values outside on either side.
  for (int nValue : {-1, 35, 1000}) client.Request(nValue, kZeroArgument);
  EXPECT_FALSE(client.HasPending()) << "values outside the vocabulary are not queued";
}

TEST_F(VideoEffectClientTest, WaitingPriorityOneRequestsAllLeaveBeforePriorityTwo) {
  // Values of priority 2: 7, 14, 17, 34; the rest 1.
  const int kSequence[] = {7, 20, 14, 21, 34, 22, 17, 23, 7, 24, 25, 14, 27, 28};
  CVideoEffectClient client(&m_owner);
  for (int nValue : kSequence) client.Request(nValue, kZeroArgument);
  const std::vector<DWORD> kPriorityTwo = {WCS_SEND_TO_FILTER, WCS_AVATAR_START, WCS_AVATAR_SET_OPTION,
                                           WCS_FS_SET_BUFFER};
  std::vector<DWORD> out;
  // Ends on the 0 that Dequeued gives for an empty queue, which also leaves the client empty for
  // the steps below.
  for (DWORD dwCode; (dwCode = Dequeued(client)) != 0;) out.push_back(dwCode);
  ASSERT_EQ(out.size(), std::size(kSequence));
  auto isTwo = [&](DWORD dwCode) {
    return std::find(kPriorityTwo.begin(), kPriorityTwo.end(), dwCode) != kPriorityTwo.end();
  };
  const auto firstTwo = std::find_if(out.begin(), out.end(), isTwo);
  EXPECT_EQ(firstTwo - out.begin(), 8) << "the eight priority-1 requests first";
  EXPECT_TRUE(std::all_of(firstTwo, out.end(), isTwo));
  // Added while nothing of a smaller number waits, a request becomes the top.
  client.Request(VER_SEND_TO_FILTER, kZeroArgument);
  client.Request(VER_AVATAR_START, kZeroArgument);
  // Both waiting requests have priority 2, so the newer leaves and VER_SEND_TO_FILTER stays. The
  // two priority 1 requests added next overtake it, the newer of them first, and it comes out
  // last.
  EXPECT_EQ(Dequeued(client), WCS_AVATAR_START);
  client.Request(VER_FH_CLEAR, nullptr);
  client.Request(VER_FH_BEGIN_PEN, kZeroArgument);
  EXPECT_EQ(Dequeued(client), WCS_FH_BEGIN_PEN);
  EXPECT_EQ(Dequeued(client), WCS_FH_CLEAR);
  EXPECT_EQ(Dequeued(client), WCS_SEND_TO_FILTER);
}

// The immediate slot takes only pen movements, and of those every second one; the counter is
// the process's, so the table starts right after a movement that was taken.
TEST_F(VideoEffectClientTest, TheImmediateSlotSendsEverySecondPenMovement) {
  CVideoEffectClient client(&m_owner);
  WCSFloatPair point = {0.0f, 0.0f};
  // Earlier tests in the same process may have left the counter at either half of its cycle. If
  // this movement is refused, the next must be taken; either way the slot now holds x 0.0 and the
  // next movement is due to be refused.
  if (!client.SetImmediateRequest(VER_FH_STROKE_TO, &point)) {
    ASSERT_TRUE(client.SetImmediateRequest(VER_FH_STROKE_TO, &point));
  }
  // Other values are refused without moving the counter. The step with -1 shows it: it stands
  // alone between a taken movement and 0.7, so had it counted, 0.7 would have been taken instead
  // of refused.
  struct Step {
    int nValue;
    FLOAT x;
    BOOL bTaken;
    FLOAT fHeld;  // the x of the movement the slot holds afterwards
  } kSteps[] = {
      {VER_FH_STROKE_TO, 0.1f, FALSE, 0.0f},
      {VER_FH_STROKE_TO, 0.2f, TRUE, 0.2f},
      {VER_FH_BEGIN_PEN, 0.3f, FALSE, 0.2f},
      {VER_SEND_TO_FILTER, 0.3f, FALSE, 0.2f},
      {VER_FH_STROKE_TO, 0.4f, FALSE, 0.2f},
      {VER_FH_STROKE_TO, 0.5f, TRUE, 0.5f},
      {-1, 0.6f, FALSE, 0.5f},
      {VER_FH_STROKE_TO, 0.7f, FALSE, 0.5f},
      {VER_FH_STROKE_TO, 0.8f, TRUE, 0.8f},
  };
  std::vector<BYTE> view(64);
  for (const Step& s : kSteps) {
    SCOPED_TRACE(testing::Message() << s.nValue << " at " << s.x);
    WCSFloatPair movement = {s.x, 1.0f - s.x};
    EXPECT_EQ(client.SetImmediateRequest(s.nValue, &movement), s.bTaken);
    // The pattern makes stale data visible: every field read below must have been written in this
    // step, and byte 16, the first after the 4 + 4 + 8 byte record, must keep it.
    std::fill(view.begin(), view.end(), 0xEE);
    // Writing does not empty the slot. After a refused step the same movement is written again, so
    // 0.2 appears four times in a row.
    client.WriteImmediate(view.data());
    DWORD dwCode, dwLength;
    WCSFloatPair held;
    std::memcpy(&dwCode, view.data(), 4);
    std::memcpy(&dwLength, view.data() + 4, 4);
    std::memcpy(&held, view.data() + 8, 8);
    EXPECT_EQ(dwCode, WCS_FH_STROKE_TO);
    EXPECT_EQ(dwLength, 8u);
    EXPECT_FLOAT_EQ(held.x, s.fHeld);
    EXPECT_EQ(view[16], 0xEE) << "nothing past the record";
  }
  EXPECT_FALSE(client.HasPending()) << "movements never pass through the queue";
  // The counter is shared across the process but the held movement is not, so a new client starts
  // with an empty slot.
  CVideoEffectClient empty(&m_owner);
  std::fill(view.begin(), view.end(), 0xEE);
  empty.WriteImmediate(view.data());
  EXPECT_EQ(view[0], 0xEE) << "no movement held, nothing written";
}

}  // namespace
