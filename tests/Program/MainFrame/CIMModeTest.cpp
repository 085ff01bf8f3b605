// The IM mode object over a stand-in of the filter's channels: the record each user action puts
// on the channel, the drawing rules, the canvas timer and the preview export handed to the frame.
#include "Program/CIMMode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Program/CMainFrame.h"
#include "Program/CVideoEffect.h"
#include "Program/WebCameraRequest.h"
#include "platform/base/wstr.h"
#include "tests/Program/Channel/FakeFilterChannels.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// Copies the raw memory of the value, so records are compared byte for byte, unused fields
// included. That is why the expected records start out zeroed with "= {}".
template <typename T>
Bytes BytesOf(const T& value) {
  const auto* p = reinterpret_cast<const BYTE*>(&value);
  return Bytes(p, p + sizeof value);
}

// The whole fixed-size path record is compared, including what follows the text, not just the
// characters.
Bytes Path260(const std::u16string& strPath) {
  return BytesOf(MakeWCSPath(strPath.c_str()));
}

// Each test gets an open frame, a fake filter and an IM mode that has loaded an information file
// naming the fake's channels. Tests act on the mode and read the resulting records in order of
// arrival through Next, which remembers how far it has read.
class IMModeTest : public txtest::MainFrameTest {
 protected:
  void SetUp() override {
    MainFrameTest::SetUp();
    // Loading the information file already sends a request, so the fake filter has to be receiving
    // before that.
    m_filter.StartDispatcher();
    ASSERT_NE(Open(1024, 768), nullptr);
    const std::filesystem::path info = txtest::SandboxDir() / "KVWCS-IM.tmp";
    txtest::WriteFile(info, txtest::InfoFile(m_filter.names, {u"Cam A", u"Cam B"}, 0));
    m_pMode = std::make_unique<CIMMode>(m_pFrame, m_pFrame->GetLayoutMgr());
    ASSERT_TRUE(m_pMode->LoadEffectIni(tx::FromUtf8(info.string()).c_str(), m_pFrame));
    // The device list asked for on loading.
    ASSERT_EQ(txtest::CodeOf(Next()), WCS_REENUM_CAPTURE_DEVICE);
  }
  void TearDown() override {
    // The mode was built on the frame and its layout manager, so it has to go before the base
    // class takes the frame down.
    m_pMode.reset();
    MainFrameTest::TearDown();
  }

  // The next record the filter receives.
  Bytes Next() {
    // The position moves on even if the wait fails. With three records read, the call waits for a
    // fourth and returns it, or an empty record if none comes, and the next call then looks for
    // the fifth.
    const size_t nSeen = m_nSeen++;
    if (!txtest::WaitFor([&] { return m_filter.Received().size() > nSeen; })) return {};
    return m_filter.Received()[nSeen];
  }
  // The payload length stands at byte 4 and the payload begins at byte 8. The length is capped by
  // what really arrived: a 12-byte record claiming 100 bytes yields 4. Records without a full
  // 8-byte head yield nothing.
  static Bytes PayloadOf(const Bytes& record) {
    if (record.size() < 8) return {};
    DWORD dwLength = 0;
    std::memcpy(&dwLength, record.data() + 4, 4);
    return Bytes(record.begin() + 8, record.begin() + 8 + std::min<size_t>(dwLength, record.size() - 8));
  }
  // The next n records by code.
  std::map<DWORD, Bytes> NextRecords(int n) {
    // Keyed by code because the order of arrival is not fixed. Two records with the same code
    // would leave only the later one, so the expected codes must differ.
    std::map<DWORD, Bytes> records;
    for (int i = 0; i < n; ++i) {
      const Bytes record = Next();
      records[txtest::CodeOf(record)] = PayloadOf(record);
    }
    return records;
  }
  // Nothing reached the filter before a marker request that follows.
  void ExpectNothingSent(const char* szWhat) {
    // ClearCanvas is sent even before the drawing control is ready, so it serves as the marker
    // there too. Anything sent earlier would turn up in its place. Its record is used up here, and
    // a following Next starts behind it.
    m_pMode->ClearCanvas();
    EXPECT_EQ(txtest::CodeOf(Next()), WCS_FH_CLEAR) << szWhat;
  }

  txtest::FakeFilterChannels m_filter{u"IM1.tmp"};
  std::unique_ptr<CIMMode> m_pMode;
  // Index in the filter's received list of the next record to look at.
  size_t m_nSeen = 0;
};

TEST_F(IMModeTest, EachOperationPutsItsRecordOnTheChannel) {
  const std::u16string strEffect = u"/effects/Frame/Lace/Lace.fx";
  const std::u16string strSnapshot = u"/home/user/Webcam/Snapshot_20261219.jpg";
  const std::u16string strStamp = u"/program/Stamps/star.png";
  // Without this the pen, stamp and eraser calls in the table would be refused.
  m_pMode->SetDrawingReady(TRUE);
  WCSEffectRecord effect = {};
  std::copy(strEffect.begin(), strEffect.end(), effect.szPath);
  // The last two arguments change places on the way: ApplyEffect(path, 1, 0) is expected as
  // nParam1 = 0 and nParam2 = 1.
  effect.nParam1 = 0;
  effect.nParam2 = 1;
  // Choosing by index leaves the path empty and carries the index in nParam1.
  WCSEffectRecord byIndex = {};
  byIndex.nParam1 = 5;
  WCSSnapshotRecord snapshot = {};
  std::copy(strSnapshot.begin(), strSnapshot.end(), snapshot.szPath);
  snapshot.nFlag = 1;
  const WCSIntPair preview = {92, 69};
  const WCSIntPair output = {560, 420};
  const WCSIntPair clearAll = {0, 1};
  const WCSFloatPair point = {0.5f, 0.25f};
  // The stamp record carries the current pen colour, so the stamp row has to run after the
  // SetPenColor row.
  const WCSStampPoint stampAt = {0.5f, 0.25f, 0xFF112233};
  // The single scale passed in is sent twice, once for each direction.
  const WCSFloatPair scale = {2.0f, 2.0f};
  // A COLORREF keeps red in its lowest byte, so this is 0x00332211. On the channel it becomes
  // 0xFF112233, with red and blue exchanged and full opacity added.
  const COLORREF colour = RGB(0x11, 0x22, 0x33);
  const struct {
    const char* szOperation;
    std::function<void()> run;
    DWORD dwCode;
    Bytes payload;
  } kCases[] = {
      {"SetPreviewSize", [&] { m_pMode->SetPreviewSize(92, 69); }, WCS_SET_PREVIEW_SIZE, BytesOf(preview)},
      {"SetOutputFrameSize", [&] { m_pMode->SetOutputFrameSize(560, 420); }, WCS_SET_OUTPUT_FRAME_SIZE,
       BytesOf(output)},
      {"ApplyEffect", [&] { m_pMode->ApplyEffect(CString(strEffect.c_str()), 1, 0); }, WCS_SEND_TO_FILTER,
       BytesOf(effect)},
      {"SelectEffectIndex -1", [&] { m_pMode->SelectEffectIndex(-1); }, WCS_CLEAR_ALL_EFFECT,
       BytesOf(clearAll)},
      {"SelectEffectIndex 5", [&] { m_pMode->SelectEffectIndex(5); }, WCS_SEND_TO_FILTER, BytesOf(byIndex)},
      {"TakeSnapshot", [&] { m_pMode->TakeSnapshot(CString(strSnapshot.c_str())); }, WCS_SNAPSHOT,
       BytesOf(snapshot)},
      {"SetEffectKind", [&] { m_pMode->SetEffectKind(1); }, WCS_SET_EFFECT_KIND, BytesOf(INT{1})},
      {"StartAvatar", [&] { m_pMode->StartAvatar(CString(strEffect.c_str())); }, WCS_AVATAR_START,
       Path260(strEffect)},
      {"StopAvatar", [&] { m_pMode->StopAvatar(); }, WCS_AVATAR_STOP, {}},
      {"pen DrawBegin", [&] { m_pMode->SetDrawingTool(CIMMode::kToolPen), m_pMode->DrawBegin(0.5f, 0.25f); },
       WCS_FH_BEGIN_PEN, BytesOf(point)},
      {"pen DrawEnd", [&] { m_pMode->DrawEnd(0.5f, 0.25f); }, WCS_FH_END_PEN, BytesOf(point)},
      {"SetPenColor", [&] { m_pMode->SetPenColor(&colour); }, WCS_FH_SET_PEN_COLOR,
       BytesOf(DWORD{0xFF112233})},
      {"stamp DrawBegin",
       [&] { m_pMode->SetDrawingTool(CIMMode::kToolStamp), m_pMode->DrawBegin(0.5f, 0.25f); },
       WCS_FH_DRAW_STAMP, BytesOf(stampAt)},
      {"eraser DrawBegin",
       [&] { m_pMode->SetDrawingTool(CIMMode::kToolEraser), m_pMode->DrawBegin(0.5f, 0.25f); },
       WCS_FH_BEGIN_ERASER, BytesOf(point)},
      {"eraser DrawEnd", [&] { m_pMode->DrawEnd(0.5f, 0.25f); }, WCS_FH_END_ERASER, BytesOf(point)},
      {"SetPenWidth", [&] { m_pMode->SetPenWidth(3.5f); }, WCS_FH_SET_PEN_WIDTH, BytesOf(3.5f)},
      {"SetEraserWidth", [&] { m_pMode->SetEraserWidth(12.0f); }, WCS_FH_SET_ERASER_WIDTH, BytesOf(12.0f)},
      {"SetStampScale", [&] { m_pMode->SetStampScale(2.0f); }, WCS_FH_SET_STAMP_SCALE, BytesOf(scale)},
      {"SetStampImage", [&] { m_pMode->SetStampImage(strStamp.c_str()); }, WCS_FH_SET_STAMP_IMAGE,
       Path260(strStamp)},
      {"ClearCanvas", [&] { m_pMode->ClearCanvas(); }, WCS_FH_CLEAR, {}},
      {"EnableFileSharing", [&] { m_pMode->EnableFileSharing(TRUE); }, WCS_FS_ENABLE, BytesOf(BYTE{1})},
      // A picture that cannot be loaded goes as an empty record.
      {"SendFileSharingPicture",
       [&] { m_pMode->SendFileSharingPicture(u"/nowhere/01.jpg"); },
       WCS_FS_SET_BUFFER,
       {}},
      {"ReEnumCaptureDevices", [&] { m_pMode->ReEnumCaptureDevices(); }, WCS_REENUM_CAPTURE_DEVICE, {}},
  };
  // The rows share one mode and build on each other: "pen DrawEnd" relies on the tool chosen by
  // the row before it. Waiting for each record before the next row keeps requests from queueing
  // together and changing order.
  for (const auto& c : kCases) {
    c.run();
    const Bytes record = Next();
    ASSERT_FALSE(record.empty()) << c.szOperation;
    EXPECT_EQ(txtest::CodeOf(record), c.dwCode) << c.szOperation;
    // For the device list request only the code is checked, not the payload.
    if (c.dwCode != WCS_REENUM_CAPTURE_DEVICE) {
      EXPECT_EQ(PayloadOf(record), c.payload) << c.szOperation;
    }
  }
  EXPECT_EQ(m_pMode->GetPenColor(), 0xFF112233u);
  EXPECT_EQ(m_pMode->GetModeTimer(), CModeBase::kModeTimer);
}

TEST_F(IMModeTest, DrawingWithoutAReadyControlOrWithAToolThatDoesNotFitSendsNothing) {
  const COLORREF colour = RGB(1, 2, 3);
  EXPECT_EQ(m_pMode->DrawBegin(0.1f, 0.1f), E_FAIL);
  EXPECT_EQ(m_pMode->DrawMoveTo(0.1f, 0.1f), E_FAIL);
  EXPECT_EQ(m_pMode->DrawEnd(0.1f, 0.1f), E_FAIL);
  EXPECT_EQ(m_pMode->SetPenColor(&colour), E_FAIL);
  // The refused colour must not be stored either; the pen keeps its opaque black.
  EXPECT_EQ(m_pMode->GetPenColor(), 0xFF000000u);
  ExpectNothingSent("before the control is ready");

  m_pMode->SetDrawingReady(TRUE);
  // A stamp is placed by DrawBegin alone, so there is no movement or end to send for it.
  m_pMode->SetDrawingTool(CIMMode::kToolStamp);
  EXPECT_EQ(m_pMode->DrawMoveTo(0.1f, 0.1f), E_FAIL);
  EXPECT_EQ(m_pMode->DrawEnd(0.1f, 0.1f), E_FAIL);
  // 7 is none of the tools, so even DrawBegin fails.
  m_pMode->SetDrawingTool(7);
  EXPECT_EQ(m_pMode->DrawBegin(0.1f, 0.1f), E_FAIL);
  ExpectNothingSent("a stamp moved or ended, an unknown tool");

  // Pen movements go at once, and of those only every second one.
  m_pMode->SetDrawingTool(CIMMode::kToolPen);
  // Every call reports S_OK, also the ones left out: four movements give two stroke records, and
  // the marker after them shows that no third one follows.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m_pMode->DrawMoveTo(0.1f * i, 0.2f), S_OK);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(txtest::CodeOf(Next()), WCS_FH_STROKE_TO);
  ExpectNothingSent("after two of four pen movements");
}

TEST_F(IMModeTest, TheCanvasSwitchesTheFrameExportAndRunsOneTimerWhileShown) {
  // Requests queued together reach the filter in the queue's order, not the callers'.
  const std::map<DWORD, Bytes> shown = {{WCS_ENABLE_OUTPUT_FRAME, Bytes{1}}, {WCS_FH_SHOW_CANVAS, Bytes{1}}};
  m_pMode->ShowFreeHandCanvas(TRUE);
  EXPECT_EQ(NextRecords(2), shown);
  // Showing the canvas again repeats both requests, but the timer remains the same one.
  m_pMode->ShowFreeHandCanvas(TRUE);
  EXPECT_EQ(NextRecords(2), shown);
  EXPECT_EQ(m_pMode->GetCanvasTimer(), CIMMode::kCanvasTimer);
  m_pMode->ShowFreeHandCanvas(FALSE);
  const std::map<DWORD, Bytes> hidden = {{WCS_ENABLE_OUTPUT_FRAME, Bytes{0}}, {WCS_FH_SHOW_CANVAS, Bytes{0}}};
  EXPECT_EQ(NextRecords(2), hidden);
  // 0 stands for no timer, so hiding the canvas has to stop it as well as send the two requests.
  EXPECT_EQ(m_pMode->GetCanvasTimer(), 0u);
}

TEST_F(IMModeTest, AnOnHoldPictureGoesAsItsPixels) {
  const std::filesystem::path picture = txtest::ProgramBuildDir() / "OnHoldPics" / "01.jpg";
  ASSERT_TRUE(std::filesystem::exists(picture));
  m_pMode->SendFileSharingPicture(CString(tx::FromUtf8(picture.string()).c_str()));
  const Bytes record = Next();
  ASSERT_EQ(txtest::CodeOf(record), WCS_FS_SET_BUFFER);
  INT head[4] = {};
  // The payload is exactly four INTs, 16 bytes, so the pixels themselves are not part of this
  // record. The first three give width, height and row order.
  ASSERT_EQ(PayloadOf(record).size(), sizeof head);
  std::memcpy(head, record.data() + 8, sizeof head);
  EXPECT_EQ(head[0], 640);
  EXPECT_EQ(head[1], 480);
  EXPECT_EQ(head[2], 1) << "rows top-down";
}

TEST_F(IMModeTest, OnlyAReadyPreviewExportOfThePreviewCodeReachesTheFrame) {
  BYTE* pExport = m_filter.messageView + WCS_FRAME_EXPORT_OFFSET;
  // The mark sits in the first bytes of the export and is written after the code, so it is not
  // raised over a code left from the step before.
  auto write = [&](DWORD dwMark, DWORD dwCode) {
    std::memcpy(pExport + offsetof(WCSFrameExport, dwCode), &dwCode, 4);
    std::memcpy(pExport, &dwMark, 4);
  };
  // The channel's reader maps the memory once it runs.
  ASSERT_TRUE(
      txtest::WaitFor([&] { return m_pMode->GetVideoEffect()->GetCommunicator()->GetMessageView(); }));
  // Both the mark and the code must fit. Tried in turn are an untouched export, the right mark
  // with the wrong code, the wrong mark with the right code, and finally both right.
  EXPECT_EQ(m_pMode->ForwardCameraStatus(), E_FAIL);
  write(WCS_PREVIEW_READY, WCS_FRAME_OUTPUT);
  EXPECT_EQ(m_pMode->ForwardCameraStatus(), E_FAIL);
  write(WCS_OUTPUT_FRAME_READY, WCS_FRAME_PREVIEW);
  EXPECT_EQ(m_pMode->ForwardCameraStatus(), E_FAIL);
  write(WCS_PREVIEW_READY, WCS_FRAME_PREVIEW);
  EXPECT_EQ(m_pMode->ForwardCameraStatus(), S_OK);
}

TEST_F(IMModeTest, ResettingClearsTheEffectsAndLetsTheQueueDrain) {
  // The kind request may still be waiting when ResetEffect runs. Both records must arrive, so
  // resetting may add its clear request but not throw away what is already queued.
  m_pMode->SetEffectKind(0);
  m_pMode->ResetEffect();
  const WCSIntPair clearAll = {0, 1};
  const std::map<DWORD, Bytes> sent = {{WCS_SET_EFFECT_KIND, BytesOf(INT{0})},
                                       {WCS_CLEAR_ALL_EFFECT, BytesOf(clearAll)}};
  EXPECT_EQ(NextRecords(2), sent);
}

}  // namespace
