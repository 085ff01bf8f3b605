/*
 * Drives a CShareMemoryCommunicator between a scripted client and a fake filter. Requests go from
 * TestClient's queue through the communicator to the filter's dispatcher, and messages the filter
 * posts come back through OnReceive, whose answer decides their fate: 0 handles the message, 1
 * leaves it pending to be offered again, -1 stops both directions. Dispatchers are started late or
 * not at all to hold a handshake at a chosen point. The communicator calls the client from its own
 * threads, so each test declares the client first, which makes it outlive the communicator.
 */
#include "Program/CShareMemoryCommunicator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

#include "Program/WebCameraRequest.h"
#include "tests/Program/Channel/FakeFilterChannels.h"

namespace {

using namespace std::chrono_literals;

// The queue and the message list are shared between the test and the communicator's threads, so
// they are touched under lock. The queue owns its requests until Dequeue hands one out; the caller
// then deletes it, and the destructor frees what was never taken.
class TestClient : public IShareMemoryClient {
 public:
  ~TestClient() override {
    for (CCRequest* r : queue) delete r;
  }
  bool HasPending() override {
    std::lock_guard<std::mutex> g(lock);
    return !queue.empty();
  }
  CCRequest* Dequeue() override {
    std::lock_guard<std::mutex> g(lock);
    if (queue.empty()) return nullptr;
    CCRequest* r = queue.front();
    queue.pop_front();
    return r;
  }
  // Builds a fresh pen movement on each call, so SendNow has something to send without any earlier
  // setup, and its code, 0x140D, is one the queued requests in these tests do not use.
  void WriteImmediate(BYTE* view) override {
    std::unique_ptr<CCRequest> r(CreateVideoEffectRequest(VER_FH_STROKE_TO, &immediatePoint));
    r->Serialize(view);
  }
  int OnReceive(const BYTE* view) override {
    DWORD code = 0;
    std::memcpy(&code, view, 4);
    {
      // The code is recorded before the wait below, and the lock is given up first, so a test can
      // see through MessageCount that the reader is inside the client while it is still held
      // there.
      std::lock_guard<std::mutex> g(lock);
      messages.push_back(code);
    }
    if (holdReceive) WaitForSingleObject(holdReceive, INFINITE);
    return answer;
  }
  void Queue(EVideoEffectRequest e, const void* arg) {
    std::lock_guard<std::mutex> g(lock);
    queue.push_back(CreateVideoEffectRequest(e, arg));
  }
  size_t MessageCount() {
    std::lock_guard<std::mutex> g(lock);
    return messages.size();
  }

  std::mutex lock;
  std::deque<CCRequest*> queue;
  std::vector<DWORD> messages;
  // Atomic because tests change it while the reader thread may be in OnReceive. It is read after
  // the wait, so a held call returns the value current at its release.
  std::atomic<int> answer{0};
  // Null skips the wait. It is a plain handle that the reader thread reads, so set it before the
  // communicator is constructed.
  HANDLE holdReceive = nullptr;  // while unset, OnReceive keeps the reader thread
  WCSFloatPair immediatePoint = {0.5f, 0.5f};
};

using txtest::CodeOf;
using txtest::WaitFor;

TEST(CShareMemoryCommunicatorTest, QueuedRequestsReachTheFilterInOrder) {
  txtest::FakeFilterChannels filter(u"WC1A2B.tmp");
  filter.StartDispatcher();
  TestClient client;
  INT device = 1;
  BYTE on = 1;
  client.Queue(VER_SET_CAPTURE_DEVICE, &device);
  client.Queue(VER_FH_CLEAR, nullptr);
  client.Queue(VER_FS_ENABLE, &on);
  CShareMemoryCommunicator comm(filter.names, &client);
  ASSERT_TRUE(WaitFor([&] { return filter.Received().size() == 3; }));
  auto got = filter.Received();
  EXPECT_EQ(CodeOf(got[0]), 0x1019u);
  EXPECT_EQ(CodeOf(got[1]), 0x1401u);
  EXPECT_EQ(CodeOf(got[2]), 0x1501u);
  // Eight bytes of code and length, then the single byte of the argument.
  EXPECT_EQ(got[2].size(), 9u);
  comm.Close();
  EXPECT_FALSE(comm.HoldsAnything());
}

TEST(CShareMemoryCommunicatorTest, ImmediateSendWaitsForTheHandShakeInFlight) {
  txtest::FakeFilterChannels filter(u"WC3C4D.tmp");
  filter.StartDispatcher(300);  // the filter is slow to copy
  TestClient client;
  INT kind = 3;
  client.Queue(VER_SET_EFFECT_KIND, &kind);
  CShareMemoryCommunicator comm(filter.names, &client);
  // The queued request is written and the writer waits for the filter to take it.
  ASSERT_TRUE(WaitFor([&] { return WaitForSingleObject(filter.requestEvent, 0) == WAIT_OBJECT_0; }));
  // The first request is still inside the filter's slow copy here. A send that did not wait its
  // turn would overwrite it in the shared memory, and the codes checked below would be wrong.
  comm.SendNow();
  auto got = filter.Received();
  ASSERT_EQ(got.size(), 2u);  // SendNow returns once its own request was taken
  EXPECT_EQ(CodeOf(got[0]), 0x1701u);
  EXPECT_EQ(CodeOf(got[1]), 0x140Du);
  comm.Close();
}

TEST(CShareMemoryCommunicatorTest, MessagesArePassedOnAndPendingOnesComeAgain) {
  txtest::FakeFilterChannels filter(u"WC5E6F.tmp");
  TestClient client;
  client.answer = 1;
  CShareMemoryCommunicator comm(filter.names, &client);
  INT index = 0;
  filter.PostMessage(0x1019, &index, 4);
  ASSERT_TRUE(WaitFor([&] { return client.MessageCount() >= 2; }));  // left pending: offered again
  EXPECT_EQ(WaitForSingleObject(filter.messageEvent, 0), WAIT_OBJECT_0);
  client.answer = 0;
  ASSERT_TRUE(WaitFor([&] { return WaitForSingleObject(filter.messageEvent, 0) == WAIT_TIMEOUT; }));
  // Read only after the event was reset, so the last offer is already counted. The pause that
  // follows would reveal a handled message being offered again.
  size_t handled = client.MessageCount();
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(client.MessageCount(), handled);
  comm.Close();
}

TEST(CShareMemoryCommunicatorTest, MinusOneStopsTheCommunicator) {
  txtest::FakeFilterChannels filter(u"WC7A8B.tmp");
  filter.StartDispatcher();
  TestClient client;
  client.answer = -1;
  CShareMemoryCommunicator comm(filter.names, &client);
  filter.PostMessage(0x1011, nullptr, 0);
  ASSERT_TRUE(WaitFor([&] { return client.MessageCount() == 1; }));
  // The message that stops the communicator is still taken off the channel: its event is reset as
  // it is for answer 0.
  ASSERT_TRUE(WaitFor([&] { return WaitForSingleObject(filter.messageEvent, 0) == WAIT_TIMEOUT; }));
  INT kind = 1;
  client.Queue(VER_SET_EFFECT_KIND, &kind);
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(filter.Received().empty());  // the writer stopped too
  comm.Close();
}

TEST(CShareMemoryCommunicatorTest, FailedOpenLeavesNothingBehind) {
  // The mutex name matches no existing object and the other names are empty, so opening the
  // channel fails.
  WCSNameBlock names = {};
  lstrcpyW(names.szRequestMutex, u"WCSMutex1-nothere");
  TestClient client;
  INT kind = 1;
  client.Queue(VER_SET_EFFECT_KIND, &kind);
  // The clock spans construction to destruction, so the test fixes the total wait and not which
  // call spends it.
  auto start = std::chrono::steady_clock::now();
  {
    CShareMemoryCommunicator comm(names, &client);
    comm.SendNow();  // nothing to send on
    comm.Close();
    EXPECT_FALSE(comm.HoldsAnything());
  }
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 900ms);  // drained for its second although the queue never empties
  EXPECT_TRUE(client.HasPending());
}

TEST(CShareMemoryCommunicatorTest, StopWithoutWaitDropsTheQueue) {
  txtest::FakeFilterChannels filter(u"WC9C0D.tmp");
  TestClient client;
  CShareMemoryCommunicator comm(filter.names, &client);
  comm.StopAfterDrain(FALSE);
  INT kind = 1;
  // Queued after the stop, and the dispatcher starts later still, so a writer that was still
  // running would have both a request and a willing filter.
  client.Queue(VER_SET_EFFECT_KIND, &kind);
  filter.StartDispatcher();
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(filter.Received().empty());
  comm.Close();
  EXPECT_FALSE(comm.HoldsAnything());
}

TEST(CShareMemoryCommunicatorTest, StopAfterDrainSendsWhatIsQueuedFirst) {
  txtest::FakeFilterChannels filter(u"WC7C8D.tmp");  // no dispatcher yet: the first request waits
  TestClient client;
  INT kind = 1;
  client.Queue(VER_SET_EFFECT_KIND, &kind);
  client.Queue(VER_FH_CLEAR, nullptr);
  CShareMemoryCommunicator comm(filter.names, &client);
  ASSERT_TRUE(WaitFor([&] { return WaitForSingleObject(filter.requestEvent, 0) == WAIT_OBJECT_0; }));
  ASSERT_TRUE(client.HasPending()) << "the second request waits behind the first";
  // Must come before the stop: the second request can leave the queue only after a filter has
  // taken the first, so StopAfterDrain(TRUE) depends on a running dispatcher.
  filter.StartDispatcher();
  comm.StopAfterDrain(TRUE);
  EXPECT_FALSE(client.HasPending()) << "the stop waited for the queue to empty";
  comm.Close();
}

TEST(CShareMemoryCommunicatorTest, CloseDoesNotHangOnAFilterThatStoppedAnswering) {
  txtest::FakeFilterChannels filter(u"WC1E2F.tmp");  // no dispatcher: nothing is ever processed
  TestClient client;
  INT kind = 1;
  client.Queue(VER_SET_EFFECT_KIND, &kind);
  CShareMemoryCommunicator comm(filter.names, &client);
  // An empty queue means the writer has taken the request and is now occupied with a handshake
  // nobody will complete.
  ASSERT_TRUE(WaitFor([&] { return !client.HasPending(); }));
  auto start = std::chrono::steady_clock::now();
  comm.Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
  EXPECT_FALSE(comm.HoldsAnything());
}

TEST(CShareMemoryCommunicatorTest, CloseWakesAWriterThatWaitsForTheRequestMutex) {
  txtest::FakeFilterChannels filter(u"WC3A4B.tmp");
  // A mutex belongs to the thread that acquired it, so the writer blocks on it, and the release at
  // the end has to happen on this same thread. Releasing before Close would let the writer go on
  // by itself and prove nothing.
  ASSERT_EQ(WaitForSingleObject(filter.requestMutex, 0), WAIT_OBJECT_0);  // a filter hung while copying
  TestClient client;
  INT kind = 1;
  client.Queue(VER_SET_EFFECT_KIND, &kind);
  auto comm = std::make_unique<CShareMemoryCommunicator>(filter.names, &client);
  ASSERT_TRUE(WaitFor([&] { return !client.HasPending(); }));
  comm->Close();
  EXPECT_FALSE(comm->HoldsAnything()) << "the writer was woken and joined, not waited out";
  comm.reset();
  ReleaseMutex(filter.requestMutex);
}

TEST(CShareMemoryCommunicatorTest, ImmediateSendGivesUpOnAFilterThatStoppedAnswering) {
  txtest::FakeFilterChannels filter(u"WC5A6B.tmp");  // no dispatcher: nothing is ever processed
  TestClient client;
  CShareMemoryCommunicator comm(filter.names, &client);
  std::atomic<bool> returned{false};
  // Runs on its own thread so that a send that hangs becomes a failed expectation instead of a
  // stuck test run.
  std::thread send([&] {
    comm.SendNow();
    returned = true;
  });
  // Bounded well above the send's own wait, so that only a send that never returns fails.
  bool ended = WaitFor([&] { return returned.load(); }, 20000ms);
  EXPECT_TRUE(ended) << "SendNow still waits for the processed event";
  // Frees a hanging send, as join would otherwise block forever.
  if (!ended) SetEvent(filter.processedEvent);
  send.join();
  EXPECT_EQ(WaitForSingleObject(filter.requestEvent, 0), WAIT_OBJECT_0) << "the request was written";
  comm.Close();
  EXPECT_FALSE(comm.HoldsAnything());
}

TEST(CShareMemoryCommunicatorTest, AThreadThatOutlastsCloseKeepsWhatItUses) {
  txtest::FakeFilterChannels filter(u"WC7C8D.tmp");
  TestClient client;
  // Manual reset and initially unsignaled: the reader stays in OnReceive until the test sets it,
  // and later waits pass at once.
  client.holdReceive = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto comm = std::make_unique<CShareMemoryCommunicator>(filter.names, &client);
  filter.PostMessage(0x1019, nullptr, 0);
  ASSERT_TRUE(WaitFor([&] { return client.MessageCount() == 1; }));
  // The reader is inside the client: Close waits its bounded time and goes on without it.
  comm->Close();
  EXPECT_TRUE(comm->HoldsAnything()) << "the reader's objects stay open for it";
  comm.reset();
  // The reader now leaves the client and finishes its pass on objects that must still be there
  // (the sanitizer build reports a use after free otherwise) and releases them.
  SetEvent(client.holdReceive);
  EXPECT_TRUE(WaitFor([&] { return WaitForSingleObject(filter.messageEvent, 0) == WAIT_TIMEOUT; }))
      << "the message was handled";
  // Once the filter lets go too, the event is gone only if the reader released its handle.
  CloseHandle(filter.messageEvent);
  filter.messageEvent = nullptr;
  EXPECT_TRUE(WaitFor([&] {
    // A named event exists as long as some handle to it is open, so a failed open proves that the
    // last one was closed. The probe closes its own handle at once, or it would keep the event
    // alive itself.
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, filter.names.szMessageEvent);
    if (h) CloseHandle(h);
    return h == nullptr;
  })) << "the last thread out releases the objects";
  CloseHandle(client.holdReceive);
  client.holdReceive = nullptr;
}

}  // namespace
