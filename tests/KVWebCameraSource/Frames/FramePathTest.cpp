// The filter's side of the live frame path: sample times, stream entries, the frame hand-off and
// the snapshot transitions.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "KVWebCameraSource/CKVMainStreamRenderer.h"
#include "KVWebCameraSource/CKVMainStreamRendererLarge.h"
#include "KVWebCameraSource/CKVSecondStreamRenderer.h"
#include "KVWebCameraSource/CKVSecondStreamRendererLarge.h"
#include "platform/kernel/kernel.h"
#include "tests/KVWebCameraSource/Filter/FilterFixture.h"

namespace {

// One frame at about 30 per second in 100 ns units. The expected times below are built from
// multiples of it, such as 2 * 333333 = 666666.
constexpr REFERENCE_TIME kFrame = 333333;

// Starts each test with a fresh filter and a known frame time, so the expected times do not depend
// on a negotiated media type.
class FramePathTest : public FilterTest {
 protected:
  void SetUp() override {
    FilterTest::SetUp();
    // A fatal failure in SetUp makes the framework skip the test body, which uses m_pFilter
    // without checking it.
    ASSERT_EQ(Create(), S_OK);
    m_pFilter->m_tFrameTime = kFrame;
  }
};

// Runs short streams through ShiftSampleTimes. With a shift of 2 frames, 1000000 becomes 1000000 -
// 666666 = 333334. Without the outer clock and with an alternative shift of 3, the first start
// 5000000 is the base, and frames are dropped until 3 * 333333 = 999999 has passed: 5999998 is
// dropped, 5999999 goes out at 999999.
TEST_F(FramePathTest, SampleTimesAreShiftedIntoTheClientsTime) {
  struct Frame {
    REFERENCE_TIME start, stop;
    bool dropped;
    // Not looked at for a dropped frame, so the tables simply give 0 there.
    REFERENCE_TIME outStart, outStop;
  };
  struct Case {
    const char* name;
    BOOL im;
    // Together with the mode this decides which of the two shifts applies. With the outer clock
    // on, the alternative shift of 5 in the third case has no effect.
    BYTE sync;
    int shift, shiftAlt;
    std::vector<Frame> frames;
  } cases[] = {
      {"IM mode takes the shift off", TRUE, 1, 2, 0, {{1000000, 1333333, false, 333334, 666667}}},
      {"the first timed frame opens the stream at 0 without the outer clock",
       FALSE,
       0,
       0,
       3,
       {{5000000, 5333333, true, 0, 0},
        {5666666, 5999999, true, 0, 0},
        {5999998, 6333331, true, 0, 0},
        {5999999, 6333332, false, 999999, 1333332}}},
      {"with the outer clock no frame is dropped",
       FALSE,
       1,
       1,
       5,
       {{1000000, 1333333, false, 666667, 1000000}}},
      {"an untimed frame keeps its stop until a base is known, then loses the base",
       TRUE,
       1,
       2,
       0,
       {{-1, 500, false, -1, 500},
        {1000000, 1333333, false, 333334, 666667},
        {-1, 2000000, false, -1, 1333334}}},
  };
  for (const Case& c : cases) {
    m_pFilter->m_bIMMode = c.im;
    m_pFilter->m_bSyncWithOuterClock = c.sync;
    m_pFilter->m_nTimeShiftFrames = c.shift;
    m_pFilter->m_nTimeShiftFramesAlt = c.shiftAlt;
    // -1 means that no base is known yet. Clearing it makes each case a new stream; otherwise the
    // base of the case before would be used.
    m_pFilter->m_tTimeShiftBase = -1;
    for (const Frame& f : c.frames) {
      REFERENCE_TIME start = f.start, stop = f.stop;
      bool dropped = m_pFilter->ShiftSampleTimes(&start, &stop);
      EXPECT_EQ(dropped, f.dropped) << c.name << " @" << f.start;
      if (dropped) continue;
      EXPECT_EQ(start, f.outStart) << c.name << " @" << f.start;
      EXPECT_EQ(stop, f.outStop) << c.name << " @" << f.start;
    }
  }
}

// With this setting the offset between the two clocks replaces the frame shift.
TEST_F(FramePathTest, SyncVideoDeviceMovesTimesByTheClocksOffsetOnly) {
  m_pFilter->m_DeviceConfig.m_Global.nSyncVideoDevice = 1;
  // Set to show that it is ignored: five frames would move the times by 1666665.
  m_pFilter->m_nTimeShiftFrames = 5;
  m_pFilter->m_tOuterClock = 9000;
  m_pFilter->m_tInnerClock = 2000;
  // offset = camera graph's run time (none yet) + outer - inner - the filter's stream start (0)
  REFERENCE_TIME start = 100, stop = 200;
  EXPECT_FALSE(m_pFilter->ShiftSampleTimes(&start, &stop));
  // 100 + 9000 - 2000 = 7100. The processor's start time is added because it is part of the offset
  // whatever its value.
  EXPECT_EQ(start, 7100 + m_pFilter->m_CaptureGraph.GetProcessorStartTime());
  EXPECT_EQ(stop - start, 100);
  start = -1;
  EXPECT_FALSE(m_pFilter->ShiftSampleTimes(&start, &stop));
  // A start of -1 marks an untimed frame and must stay as it is, as any offset would turn it into
  // a false time.
  EXPECT_EQ(start, -1);
  EXPECT_EQ(m_pFilter->m_tTimeShiftBase, -1);
}

// The return value tells whether a frame was discarded: 1 when the filter is not running or the
// shift drops it, 0 when it got through to the point where a renderer would draw it.
TEST_F(FramePathTest, StreamEntriesPassOnlyRunningFramesToAStrategy) {
  std::vector<BYTE> pixels(16 * 16 * 4);
  KVFrameRecord record = {pixels.data(), static_cast<LONG>(pixels.size()), 16, 16, {}, 0, kFrame, {},
                          nullptr};
  m_pFilter->m_bIMMode = TRUE;
  m_pFilter->m_nTimeShiftFrames = 0;
  // One frame of alternative shift is enough to drop a stream's first frame, which starts at 0 and
  // becomes the base.
  m_pFilter->m_nTimeShiftFramesAlt = 1;
  EXPECT_EQ(CKVWebCamSourceFilter::StreamEntry0(m_pFilter, &record), 1) << "not running";
  m_pFilter->m_bRunning = TRUE;
  EXPECT_EQ(CKVWebCamSourceFilter::StreamEntry2(m_pFilter, &record), 1) << "dropped by the shift";
  // Ten frame times after the base lies well beyond the one frame being dropped, so the three
  // entries let it pass.
  record.tStart = 10 * kFrame;
  record.tStop = 11 * kFrame;
  for (auto entry : {&CKVWebCamSourceFilter::StreamEntry0, &CKVWebCamSourceFilter::StreamEntry1,
                     &CKVWebCamSourceFilter::StreamEntry2}) {
    EXPECT_EQ(entry(m_pFilter, &record), 0) << "no strategy";
  }
  // Clears the flag that was set by hand, so the filter is not destroyed as if it were running.
  m_pFilter->m_bRunning = FALSE;
}

// The limit is 640x480 inclusive and each side counts for itself: 641x480 and 640x481 already need
// the large renderers.
TEST_F(FramePathTest, StrategiesFollowTheStreamAndTheOutputSize) {
  struct {
    int w, h;
    bool large;
  } cases[] = {{640, 480, false}, {641, 480, true}, {640, 481, true}, {320, 240, false}, {1280, 720, true}};
  for (auto c : cases) {
    m_pFilter->m_nOutputWidth = c.w;
    m_pFilter->m_nOutputHeight = c.h;
    m_pFilter->CreateFrameRenderers();
    CKVFrameRenderer** p = m_pFilter->m_pRenderers;
    ASSERT_NE(p[0], nullptr);
    ASSERT_NE(p[1], nullptr);
    EXPECT_EQ(p[2], nullptr) << "stream 2 is not rendered";
    EXPECT_EQ(dynamic_cast<CKVMainStreamRendererLarge*>(p[0]) != nullptr, c.large) << c.w << "x" << c.h;
    EXPECT_EQ(dynamic_cast<CKVSecondStreamRendererLarge*>(p[1]) != nullptr, c.large) << c.w << "x" << c.h;
    // Checked as well as the large type, so the two classes cannot be related in a way that lets
    // one pass for the other.
    EXPECT_EQ(dynamic_cast<CKVMainStreamRenderer*>(p[0]) != nullptr, !c.large);
    EXPECT_EQ(dynamic_cast<CKVSecondStreamRenderer*>(p[1]) != nullptr, !c.large);
  }
  m_pFilter->DeleteFrameRenderers();
  // The pointers have to be null after the delete, or a late frame would reach a destroyed
  // renderer.
  EXPECT_EQ(m_pFilter->m_pRenderers[0], nullptr);
  EXPECT_EQ(m_pFilter->m_pRenderers[1], nullptr);
}

// --- Hand-off ---

TEST_F(FramePathTest, HandOffCopiesOnlyWhenAsked) {
  // Four pixels of three bytes give a stride of 12, and two rows make a frame of 24 bytes. The
  // hand-off tests below use the same small size.
  m_pFilter->m_nOutputWidth = 4;
  m_pFilter->m_nOutputHeight = 2;
  m_pFilter->m_nOutputStride = 12;
  std::vector<BYTE> frame(24, 7);
  // The last argument is the number of requests known when the frame was begun. HandOffFrame
  // compares it with the current state to decide whether this frame may answer.
  m_pFilter->HandOffFrame(frame.data(), 24, 1, m_pFilter->HandOffRequests());
  EXPECT_TRUE(m_pFilter->m_HandOffBuffer.empty()) << "nobody asked";
  EXPECT_EQ(m_pFilter->m_nLastHandOffLength, 0u);
}

TEST_F(FramePathTest, AConsumerThatTimesOutLeavesTheRequestForTheNextFrame) {
  m_pFilter->m_nOutputWidth = 4;
  m_pFilter->m_nOutputHeight = 2;
  m_pFilter->m_nOutputStride = 12;
  KVHandOffFrame got;
  // No thread produces frames, so the wait runs out and the call fails, but the request stays
  // raised.
  EXPECT_EQ(m_pFilter->TakeHandOffFrame(&got), E_FAIL);
  // A zero wait only looks at the event. The frame handed over below still has to answer, so the
  // look must not use up the request.
  EXPECT_EQ(WaitForSingleObject(m_pFilter->m_hHandOffRequest, 0), WAIT_OBJECT_0);

  // A longer frame than the output is cut to the buffer.
  std::vector<BYTE> frame(30);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i);
  m_pFilter->HandOffFrame(frame.data(), 30, 1, m_pFilter->HandOffRequests());
  // Answering takes the request down and raises the ready event.
  EXPECT_EQ(WaitForSingleObject(m_pFilter->m_hHandOffRequest, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(m_pFilter->m_hHandOffReady, 0), WAIT_OBJECT_0);
  // 4 * 3 * 2 = 24 bytes are kept of the 30 given, and byte 23 is the last one copied.
  ASSERT_EQ(m_pFilter->m_HandOffBuffer.size(), 24u);
  EXPECT_EQ(m_pFilter->m_HandOffBuffer[23], 23);
  EXPECT_EQ(m_pFilter->m_bHandOffTimeStampDrawn, 1);
}

// A frame under way when the snapshot asks may have copied the drawing before a clear: it does
// not answer, the next frame does.
TEST_F(FramePathTest, AFrameBegunBeforeTheRequestDoesNotAnswerIt) {
  m_pFilter->m_nOutputWidth = 4;
  m_pFilter->m_nOutputHeight = 2;
  m_pFilter->m_nOutputStride = 12;
  // Read before the request is made, as a renderer does at the start of a frame. The request then
  // raises the count, which makes this number too old.
  const UINT nBegun = m_pFilter->HandOffRequests();
  KVHandOffFrame got;
  EXPECT_EQ(m_pFilter->TakeHandOffFrame(&got), E_FAIL);
  m_pFilter->HandOffFrame(std::vector<BYTE>(24, 1).data(), 24, 0, nBegun);
  EXPECT_EQ(WaitForSingleObject(m_pFilter->m_hHandOffReady, 0), WAIT_TIMEOUT) << "the older frame answered";
  // The request has to outlast the refused frame so that the next one can still answer it.
  EXPECT_EQ(WaitForSingleObject(m_pFilter->m_hHandOffRequest, 0), WAIT_OBJECT_0);
  m_pFilter->HandOffFrame(std::vector<BYTE>(24, 2).data(), 24, 0, m_pFilter->HandOffRequests());
  EXPECT_EQ(WaitForSingleObject(m_pFilter->m_hHandOffReady, 0), WAIT_OBJECT_0);
  EXPECT_EQ(m_pFilter->m_HandOffBuffer, std::vector<BYTE>(24, 2));
}

TEST_F(FramePathTest, AfterATimeOutEveryConsumerGetsAFrameRenderedAfterItsRequest) {
  m_pFilter->m_nOutputWidth = 4;
  m_pFilter->m_nOutputHeight = 2;
  m_pFilter->m_nOutputStride = 12;
  // Writes a number into the first four bytes, so a consumer's frame tells when it was made.
  auto numbered = [](UINT n) {
    std::vector<BYTE> frame(24);
    std::memcpy(frame.data(), &n, sizeof n);
    return frame;
  };
  auto numberOf = [](const KVHandOffFrame& f) {
    UINT n = 0;
    std::memcpy(&n, f.Pixels.data(), sizeof n);
    return n;
  };
  KVHandOffFrame got;
  // Leaves a request behind with nobody waiting. The frame that answers it raises the ready event,
  // and a consumer that trusted that event would get this stale frame.
  EXPECT_EQ(m_pFilter->TakeHandOffFrame(&got), E_FAIL);
  // The frame that answers the request nobody waits for any more.
  m_pFilter->HandOffFrame(numbered(1).data(), 24, 0, m_pFilter->HandOffRequests());

  std::atomic<bool> stop{false};
  std::atomic<UINT> rendered{1};
  std::thread producer([&] {
    while (!stop) {
      const UINT n = rendered + 1;
      m_pFilter->HandOffFrame(numbered(n).data(), 24, 0, m_pFilter->HandOffRequests());
      // Published only after the hand-off has returned, so a consumer that reads this number knows
      // that the frame was finished before its own request.
      rendered = n;
      Sleep(1);
    }
  });
  for (int consumer = 0; consumer < 3; ++consumer) {
    // Read before the request. A frame with this number or a lower one is older than the request
    // and must not be returned.
    const UINT before = rendered;
    ASSERT_EQ(m_pFilter->TakeHandOffFrame(&got), S_OK);
    ASSERT_EQ(got.Pixels.size(), 24u);
    EXPECT_GT(numberOf(got), before) << "consumer " << consumer << " got an old frame";
  }
  stop = true;
  producer.join();
}

// Takes frames while another thread produces them, then changes the output size between two
// requests.
TEST_F(FramePathTest, AConsumerGetsTheNextRenderedFrameAndALengthChangeResizes) {
  m_pFilter->m_nOutputWidth = 4;
  m_pFilter->m_nOutputHeight = 2;
  m_pFilter->m_nOutputStride = 12;
  std::atomic<bool> stop{false};
  // Atomic because the test changes it while the producer thread reads it.
  std::atomic<UINT> length{24};
  // A stream thread that renders frames all the time.
  std::thread producer([&] {
    // Large enough for both lengths used, 24 and 60 bytes.
    std::vector<BYTE> frame(60, 9);
    while (!stop) {
      m_pFilter->HandOffFrame(frame.data(), length, 0, m_pFilter->HandOffRequests());
      Sleep(1);
    }
  });
  KVHandOffFrame got;
  ASSERT_EQ(m_pFilter->TakeHandOffFrame(&got), S_OK);
  EXPECT_EQ(got.nWidth, 4);
  EXPECT_EQ(got.nHeight, 2);
  EXPECT_EQ(got.nStride, 12);
  EXPECT_EQ(got.nPixelCode, 3);
  EXPECT_EQ(got.Pixels, std::vector<BYTE>(24, 9));
  // Taking the frame also clears the ready event, so the next consumer cannot mistake it for a new
  // answer.
  EXPECT_EQ(WaitForSingleObject(m_pFilter->m_hHandOffReady, 0), WAIT_TIMEOUT);

  // No request is pending at this point, so the producer copies nothing while the size fields and
  // the length change one after the other. The new frame has 15 * 4 = 60 bytes.
  m_pFilter->m_nOutputWidth = 5;
  m_pFilter->m_nOutputHeight = 4;
  m_pFilter->m_nOutputStride = 15;
  length = 60;
  ASSERT_EQ(m_pFilter->TakeHandOffFrame(&got), S_OK);
  EXPECT_EQ(got.nWidth, 5);
  EXPECT_EQ(got.Pixels.size(), 60u);
  stop = true;
  producer.join();
}

// --- Transitions ---

std::vector<BYTE> Frame(int w, int h, int bytes, BYTE value) {
  // The cast comes first so that the whole product is computed in size_t.
  return std::vector<BYTE>(static_cast<size_t>(h) * w * bytes, value);
}

// The kind is set once and the filter steps through the transition by itself, one step for each
// frame it is given.
TEST_F(FramePathTest, FlashIsAWhiteFrameThenABrightenedOne) {
  const int w = 320, h = 240, stride = 960;
  m_pFilter->m_nTransitionKind = 1;
  std::vector<BYTE> first = Frame(w, h, 3, 10);
  EXPECT_EQ(m_pFilter->ApplyTransition24(first.data(), w, h, stride, 0, 0), 1);
  EXPECT_EQ(first, Frame(w, h, 3, 255));
  std::vector<BYTE> second = Frame(w, h, 3, 204);
  second[1] = 205;
  second[2] = 250;
  second[3] = 0;
  m_pFilter->ApplyTransition24(second.data(), w, h, stride, 0, 0);
  // The second frame gets 50 added to each byte and is cut at 255: 204 gives 254, 205 gives
  // exactly 255, 250 would give 300 and stays at 255, 0 gives 50.
  EXPECT_EQ(second[0], 254);
  EXPECT_EQ(second[1], 255);
  EXPECT_EQ(second[2], 255);
  EXPECT_EQ(second[3], 50);
  // The transition ends by clearing the kind, and the third frame passes unchanged.
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 0);
  std::vector<BYTE> after = Frame(w, h, 3, 10);
  m_pFilter->ApplyTransition24(after.data(), w, h, stride, 0, 0);
  EXPECT_EQ(after, Frame(w, h, 3, 10));
}

// Whether the pixel at row y, column x kept its colour.
bool Kept(const std::vector<BYTE>& f, int w, int bytes, int y, int x) {
  // Looks at the first byte only. That is enough because the frames are filled with a nonzero
  // value and removed pixels become black.
  return f[(static_cast<size_t>(y) * w + x) * bytes] != 0;
}

// On 32x16 the half window is 16x8 in the middle, rows 4 to 11 and columns 8 to 23. The eighth is
// 4x2, rows 7 and 8 and columns 14 to 17. The checks sit on both sides of these edges.
TEST_F(FramePathTest, ShutterLeavesAHalfThenAnEighthWindow) {
  const int w = 32, h = 16;
  m_pFilter->m_nTransitionKind = 2;
  std::vector<BYTE> f = Frame(w, h, 4, 100);
  m_pFilter->ApplyTransition32(f.data(), w, h, w * 4, 0, 0);
  EXPECT_FALSE(Kept(f, w, 4, 3, 16));
  EXPECT_TRUE(Kept(f, w, 4, 4, 8));
  EXPECT_TRUE(Kept(f, w, 4, 11, 23));
  EXPECT_FALSE(Kept(f, w, 4, 12, 16));
  EXPECT_FALSE(Kept(f, w, 4, 8, 7));
  EXPECT_FALSE(Kept(f, w, 4, 8, 24));
  // This byte belongs to the pixel in the corner, whose colour was blacked out.
  EXPECT_EQ(f[3], 100) << "the fourth byte is left alone";
  // The small window is held for two frames, so the whole transition takes three. Each step needs
  // a fresh frame, as the one before is already partly black.
  for (int step = 1; step <= 2; ++step) {
    f = Frame(w, h, 4, 100);
    m_pFilter->ApplyTransition32(f.data(), w, h, w * 4, 0, 0);
    EXPECT_TRUE(Kept(f, w, 4, 7, 14)) << step;
    EXPECT_TRUE(Kept(f, w, 4, 8, 17)) << step;
    EXPECT_FALSE(Kept(f, w, 4, 6, 16)) << step;
    EXPECT_FALSE(Kept(f, w, 4, 9, 16)) << step;
    EXPECT_FALSE(Kept(f, w, 4, 8, 13)) << step;
    EXPECT_FALSE(Kept(f, w, 4, 8, 18)) << step;
  }
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 0);
}

TEST_F(FramePathTest, IrisKeepsADiscOfRadius40ThenOf15On240Rows) {
  const int w = 320, h = 240, stride = 960;
  m_pFilter->m_nTransitionKind = 3;
  // One radius for each of the three frames: 40 is a sixth and 15 a sixteenth of the 240 rows.
  const int radius[] = {40, 15, 15};
  for (int r : radius) {
    std::vector<BYTE> f = Frame(w, h, 3, 100);
    m_pFilter->ApplyTransition24(f.data(), w, h, stride, 0, 0);
    // The centre is row 120, column 160, and the edge itself is outside: with radius 40, column
    // 199 is kept and column 200 is black.
    EXPECT_TRUE(Kept(f, w, 3, 120, 160 + r - 1)) << r;
    EXPECT_FALSE(Kept(f, w, 3, 120, 160 + r)) << r;
    EXPECT_TRUE(Kept(f, w, 3, 120 - (r - 1), 160)) << r;
    EXPECT_FALSE(Kept(f, w, 3, 120 + r, 160)) << r;
    EXPECT_FALSE(Kept(f, w, 3, 0, 0)) << r;
  }
  EXPECT_EQ(m_pFilter->m_nTransitionKind, 0);
}

}  // namespace
