// The main window of this test's process, headless, against the virtual camera filter inside the
// video-chat stand-in: the filter hands over to the window, which switches to IM mode, and what the
// IM mode object asks for (a pen stroke, an effect) shows in the picture the stand-in receives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Program/CEffectItem.h"
#include "Program/CIMMode.h"
#include "Program/CMainFrame.h"
#include "Program/CStandAloneMode.h"
#include "Program/CVideoEffect.h"
#include "Program/WCSInfoFileReader.h"
#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"
#include "platform/kernel/kernel.h"
#include "tests/Program/MainFrame/MainFrameFixture.h"
#include "tests/support/child_process.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Handles this thread's messages until the condition holds or the deadline passes.
bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    tx::RunMessagesFor(10);
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
}

// The camera-frame export of the channel named by the information file: 32-bit pixels, top-down.
class FrameExportReader {
 public:
  explicit FrameExportReader(const CString& strInfoFile) {
    WCSInfoFileContent content;
    if (!ReadWCSInfoFile(strInfoFile, &content)) return;
    m_hMapping = OpenFileMappingW(FILE_MAP_READ, FALSE, content.names.szFrameMemory);
    if (m_hMapping)
      m_pView = static_cast<const BYTE*>(MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, WCS_MEMORY_SIZE));
  }
  ~FrameExportReader() {
    if (m_pView) UnmapViewOfFile(const_cast<BYTE*>(m_pView));
    if (m_hMapping) CloseHandle(m_hMapping);
  }
  // FALSE until a frame of that size is marked ready.
  BOOL Read(int nWidth, int nHeight, std::vector<DWORD>* pPixels) const {
    if (!m_pView) return FALSE;
    const BYTE* pExport = m_pView + WCS_FRAME_EXPORT_OFFSET;
    if (__atomic_load_n(reinterpret_cast<const DWORD*>(pExport), __ATOMIC_ACQUIRE) != WCS_OUTPUT_FRAME_READY)
      return FALSE;
    WCSFrameExport header;
    std::memcpy(&header, pExport, WCS_FRAME_EXPORT_HEADER_SIZE);
    if (header.nWidth != nWidth || header.nHeight != nHeight) return FALSE;
    pPixels->resize(static_cast<size_t>(nWidth) * nHeight);
    std::memcpy(pPixels->data(), pExport + WCS_FRAME_EXPORT_HEADER_SIZE, pPixels->size() * 4);
    return TRUE;
  }

 private:
  HANDLE m_hMapping = nullptr;
  const BYTE* m_pView = nullptr;
};

class IMChannelE2E : public txtest::MainFrameTest {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "1", 1);
    MainFrameTest::SetUp();
    txtest::RegisterModules();
  }
  void TearDown() override {
    if (m_chat > 0 && txtest::WaitChild(m_chat, 0) == -1) txtest::KillChild(m_chat);
    MainFrameTest::TearDown();
  }

  // A colour channel of a saved picture's pixel (16 red, 8 green), -1 when it cannot be read.
  static int ChannelAt(const fs::path& picture, int x, int y, int nShift) {
    Gdiplus::Bitmap bitmap(tx::FromUtf8(picture.string()).c_str());
    Gdiplus::Color c;
    return bitmap.GetPixel(x, y, &c) == Gdiplus::Ok ? static_cast<int>((c.GetValue() >> nShift) & 0xFF) : -1;
  }

  pid_t m_chat = -1;
};

TEST_F(IMChannelE2E, TheIMModeObjectsRequestsChangeThePictureTheVideoChatReceives) {
  CMainFrame* pFrame = Open(1024, 768);
  ASSERT_NE(pFrame, nullptr);
  ASSERT_TRUE(pFrame->GetStandAloneMode() && pFrame->GetStandAloneMode()->HasCurrentDevice());
  // The stand-in keeps the last picture it receives; the requests below are made long before.
  const fs::path last = txtest::SandboxDir() / "last.png";
  const std::vector<std::string> args = {
      TXVIDEOCHAT, "--device", "TX web camera filter", "--size", "320x240", "--frames", "900", "--timeout",
      "120000",    "--save",   "899:" + last.string()};
  m_chat = txtest::StartProgram(args);
  ASSERT_TRUE(PumpUntil([&] { return IsIMMode(pFrame->GetCurMode()) && !pFrame->IsSwitching(); }))
      << "mode " << pFrame->GetCurMode();
  CIMMode* pIM = pFrame->GetIMMode();
  ASSERT_NE(pIM, nullptr);
  EXPECT_FALSE(pFrame->GetBoundInstanceName().IsEmpty());

  // The outgoing picture, as the filter exports it to the drawing dialog.
  constexpr int kWidth = 80;
  constexpr int kHeight = 60;
  pIM->SetOutputFrameSize(kWidth, kHeight);
  pIM->ShowFreeHandCanvas(TRUE);
  const FrameExportReader exports(pFrame->GetIMInfoPath());
  std::vector<DWORD> pixels;
  ASSERT_TRUE(PumpUntil([&] { return exports.Read(kWidth, kHeight, &pixels); }));

  // A red pen stroke across the middle.
  const COLORREF red = RGB(255, 0, 0);
  pIM->SetDrawingTool(CIMMode::kToolPen);
  pIM->SetDrawingReady(TRUE);
  EXPECT_EQ(pIM->SetPenColor(&red), S_OK);
  EXPECT_EQ(pIM->SetPenWidth(6.0f), S_OK);
  // A hand moves the pen only after pressing it: the press has reached the filter first.
  auto drained = [&] { return !pIM->GetVideoEffect()->GetClient()->HasPending(); };
  auto strokeAcross = [&](float y) {
    EXPECT_EQ(pIM->DrawBegin(0.05f, y), S_OK);
    EXPECT_TRUE(PumpUntil(drained));
    for (int i = 1; i <= 18; ++i) {
      pIM->DrawMoveTo(0.05f + 0.05f * static_cast<float>(i), y);
      tx::RunMessagesFor(20);
    }
    EXPECT_EQ(pIM->DrawEnd(0.95f, y), S_OK);
  };
  strokeAcross(0.5f);
  // Red pixels in the rows about the middle.
  auto redInStrokeRows = [&] {
    if (!exports.Read(kWidth, kHeight, &pixels)) return 0;
    int nRed = 0;
    for (int x = 0; x < kWidth; ++x) {
      bool bRed = false;
      for (int y = kHeight / 2 - 2; y <= kHeight / 2 + 2; ++y) {
        const DWORD p = pixels[static_cast<size_t>(y) * kWidth + x];
        bRed = bRed || (((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100);
      }
      nRed += bRed;
    }
    return nRed;
  };
  auto row = [&](int y) {
    std::string text;
    for (int x = 0; x < kWidth; x += 8) {
      char sz[16];
      std::snprintf(sz, sizeof sz, "%06X ",
                    static_cast<unsigned>(pixels[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFF));
      text += sz;
    }
    return text;
  };
  EXPECT_TRUE(PumpUntil([&] { return redInStrokeRows() > kWidth / 2; }, 20000ms)) << row(kHeight / 2);
  pIM->ClearCanvas();
  EXPECT_TRUE(PumpUntil([&] { return redInStrokeRows() == 0; }, 20000ms)) << row(kHeight / 2);

  // Drawn again along the bottom, with an effect that turns the picture round its centre.
  strokeAcross(0.95f);
  // Chosen in the window's Distortion list, as a click there does.
  pFrame->OnDistortionTab();
  int nSwirl = -1;
  for (int i = 0; pFrame->GetListItem(CMainFrame::kListDistortion, i); ++i) {
    if (pFrame->GetListItem(CMainFrame::kListDistortion, i)->GetPath().Find(u"Swirl") >= 0) nSwirl = i;
  }
  ASSERT_GE(nSwirl, 0) << "no Swirl in the Distortion list";
  pFrame->ApplyEffectItem(nSwirl, CMainFrame::kListDistortion, 0);
  ASSERT_TRUE(PumpUntil(drained));

  // The stand-in ends its call and the program takes the camera back.
  ASSERT_TRUE(PumpUntil([&] { return txtest::WaitChild(m_chat, 0) != -1; }, 120000ms));
  m_chat = -1;
  EXPECT_TRUE(PumpUntil([&] { return IsStandAloneMode(pFrame->GetCurMode()) && !pFrame->IsSwitching(); }));
  EXPECT_TRUE(pFrame->GetBoundInstanceName().IsEmpty());

  // What the video chat received: the camera's picture runs red from left to right and green
  // from top to bottom; the stroke lies along the bottom, the effect turned the middle and left
  // the picture as it was beyond its circle.
  ASSERT_TRUE(fs::exists(last));
  EXPECT_GT(ChannelAt(last, 20, 228, 16), 200) << "the stroke";
  EXPECT_LT(ChannelAt(last, 20, 228, 8), 100) << "the stroke";
  EXPECT_GT(std::abs(ChannelAt(last, 224, 120, 8) - 120 * 255 / 239), 25) << "the effect";
  EXPECT_NEAR(ChannelAt(last, 20, 200, 8), 200 * 255 / 239, 12) << "beyond the effect";
}

}  // namespace
