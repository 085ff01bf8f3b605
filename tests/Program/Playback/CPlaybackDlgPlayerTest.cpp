// The playback dialog over the real player component and real files: a 3 s recording of the ASF
// writer played to its end, seeking, muting, one cut short by its program's end played by its real
// length, a snapshot shown, and files that are truncated, not media or gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Program/CPlaybackDlg.h"
#include "Program/Component/IListView.h"
#include "Program/Helper/CAudioMixerBase.h"
#include "platform/kernel/module.h"
#include "platform/wm/asf_file_writer.h"
#include "platform/wm/codecs.h"
#include "tests/Program/Playback/PlaybackFixture.h"
#include "tests/support/message_pump.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

constexpr REFERENCE_TIME kFrameTime = 666666;  // 15 per second

// 3 s of WMV2 pictures with WMA2 sound in ASF, written by the ASF writer the recordings go
// through: moving colour bars and a tone. With a copy named, the file as it is before its close,
// which is what a recording keeps when its program is killed.
void WriteRecording(const fs::path& path, const fs::path& unfinishedCopy = {}) {
  tx::wm::VideoStream video;
  video.source = {tx::wm::PixelFormat::RGB24, 320, 240, false};
  video.target.fourcc = MAKEFOURCC('W', 'M', 'V', '2');
  video.target.width = 320;
  video.target.height = 240;
  video.target.bitRate = 694000;
  video.target.timePerFrame = kFrameTime;
  tx::wm::AudioStream audio;
  audio.source = {44100, 2, 16};
  audio.target = {WAVE_FORMAT_WMAUDIO2, 44100, 2, 128000};
  tx::wm::AsfFileWriter writer;
  ASSERT_EQ(writer.Open(path.string(), video, audio), S_OK);
  std::vector<BYTE> frame(tx::wm::FrameBytes(video.source));
  for (int i = 0; i < 45; ++i) {
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int bar = ((x + 4 * i) / 40) % 8;
        BYTE* pixel = &frame[static_cast<size_t>(y) * 960 + static_cast<size_t>(x) * 3];
        pixel[0] = bar & 1 ? 230 : 20;
        pixel[1] = bar & 2 ? 230 : 20;
        pixel[2] = bar & 4 ? 230 : 20;
      }
    }
    ASSERT_EQ(writer.WriteVideo(frame.data(), frame.size(), i * kFrameTime), S_OK) << i;
  }
  std::vector<int16_t> tone(4410 * 2);
  for (int i = 0; i < 30; ++i) {
    for (size_t n = 0; n < tone.size(); ++n)
      tone[n] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * (i * 4410 + static_cast<int>(n / 2)) / 44100.0));
    ASSERT_EQ(writer.WriteAudio(reinterpret_cast<const BYTE*>(tone.data()), tone.size() * 2, i * 1000000LL), S_OK);
  }
  if (!unfinishedCopy.empty()) fs::copy_file(path, unfinishedCopy, fs::copy_options::overwrite_existing);
  ASSERT_EQ(writer.Close(), S_OK);
}

// The recording and a JPEG snapshot (made by ffmpeg), once per process, with the bad files
// beside them.
const fs::path& Captures() {
  static const fs::path s_folder = [] {
    fs::path folder = txtest::MakeDir("captures");
    WriteRecording(folder / "Capture_1_1.wmv");
    std::string jpg = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=15 -frames:v 1 '" +
                      (folder / "Snapshot_1.jpg").string() + "'";
    EXPECT_EQ(std::system(jpg.c_str()), 0);
    std::string whole = txtest::ReadFile(folder / "Capture_1_1.wmv");
    txtest::WriteFile(folder / "Capture_2_1.wmv", whole.substr(0, whole.size() / 2));
    txtest::WriteFile(folder / "Capture_3_1.wmv", "not a recording\n");
    return folder;
  }();
  return s_folder;
}

class CPlaybackDlgPlayerTest : public txtest::PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    HMODULE hPlayer = LoadLibraryW(tx::FromUtf8(KVPLAYER_MODULE).c_str());
    ASSERT_NE(hPlayer, nullptr);
    auto pfnRegister = reinterpret_cast<HRESULT (*)()>(GetProcAddress(hPlayer, "DllRegisterServer"));
    ASSERT_NE(pfnRegister, nullptr);
    ASSERT_EQ(pfnRegister(), S_OK);
    for (const char* name : {"Capture_1_1.wmv", "Snapshot_1.jpg", "Capture_2_1.wmv", "Capture_3_1.wmv"})
      m_browser.Add(tx::FromUtf8((Captures() / name).string()));
    fs::copy_file(Captures() / "Capture_1_1.wmv", Captures() / "Capture_4_1.wmv", fs::copy_options::overwrite_existing);
    m_browser.Add(tx::FromUtf8((Captures() / "Capture_4_1.wmv").string()));
  }
  // The dialog as the frame makes it: its own player component.
  void OpenWithComponent(int nClicked) {
    m_dlg = std::make_unique<CPlaybackDlg>(nullptr, m_layouts->frame.get(), &m_browser, m_browser.GetItem(nClicked),
                                           0, FALSE);
    ASSERT_TRUE(m_dlg->Create(IDD_PLAYBACK, nullptr));
    m_dlg->ShowWindow(SW_SHOW);
    tx::RunUntilIdle();
  }
  bool WaitForState(DWORD dwState) {
    return txtest::PumpMessagesUntil([&] { return m_dlg->GetPlayState() == dwState; }, 30000);
  }
};

TEST_F(CPlaybackDlgPlayerTest, ARecordingPlaysToItsEndSeeksAndMutes) {
  OpenWithComponent(0);
  ASSERT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_PLAYING);
  EXPECT_EQ(Text(IDC_EDIT_TOTAL_TIME), u"00:03");
  // Tenths of the file's length: its pictures' 3 s, with the sound's last packet just past them.
  EXPECT_GE(Slider(IDC_SLIDER_SEEK_SMALL)->GetRangeMax(), 29);
  EXPECT_LE(Slider(IDC_SLIDER_SEEK_SMALL)->GetRangeMax(), 31);
  std::set<std::u16string> shown;
  EXPECT_TRUE(txtest::PumpMessagesUntil(
      [&] {
        shown.insert(Text(IDC_EDIT_CURRENT_TIME));
        return m_dlg->GetPlayState() == CPlaybackDlg::PLAY_STATE_STOPPED;
      },
      30000))
      << "the end message arrives";
  EXPECT_TRUE(shown.count(u"00:02")) << "the timer showed the time as it ran";
  EXPECT_EQ(Text(IDC_EDIT_CURRENT_TIME), u"00:00");
  EXPECT_TRUE(Shown(IDC_BUTTON_PLAY));

  // A drag while playing pauses; its end plays on from where it was let go.
  Click(IDC_BUTTON_PLAY);
  Scroll(IDC_SLIDER_SEEK_SMALL, 20, SB_THUMBTRACK);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_PAUSED);
  Scroll(IDC_SLIDER_SEEK_SMALL, 20, SB_ENDSCROLL);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_PLAYING);
  m_dlg->SendMessage(WM_TIMER, kPlaybackTimerId, 0);
  EXPECT_GE(Slider(IDC_SLIDER_SEEK_SMALL)->GetIndexThumbPos(), 20) << "played on from 2 s";
  EXPECT_TRUE(WaitForState(CPlaybackDlg::PLAY_STATE_STOPPED));

  CAudioMixerBase* pMixer = m_dlg->GetAudioMixer();
  ASSERT_NE(pMixer, nullptr);
  Press(IDC_CHECKBOX_MUTE);
  EXPECT_EQ(Box()->GetCheck(), 1);
  EXPECT_TRUE(pMixer->IsVolumeMute());
  Press(IDC_CHECKBOX_MUTE);
  EXPECT_EQ(Box()->GetCheck(), 0);
  EXPECT_FALSE(pMixer->IsVolumeMute());
}

// A recording whose program was killed: its header still has the length it began with, and the
// dialog shows the length its pictures and sound have, its slider moving as it plays.
TEST_F(CPlaybackDlgPlayerTest, ARecordingCutShortShowsAndPlaysItsRealLength) {
  const fs::path killed = Captures() / "Capture_5_1.wmv";
  const fs::path whole = txtest::MakeDir("whole") / "Capture_5_1.wmv";
  WriteRecording(whole, killed);
  ASSERT_GT(fs::file_size(killed), fs::file_size(whole) / 2) << "too little of the recording reached its file";
  m_browser.Add(tx::FromUtf8(killed.string()));
  OpenWithComponent(5);
  ASSERT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_PLAYING);
  const std::u16string strTotal = Text(IDC_EDIT_TOTAL_TIME);
  EXPECT_TRUE(strTotal == u"00:02" || strTotal == u"00:03") << tx::ToUtf8(strTotal);
  EXPECT_GE(Slider(IDC_SLIDER_SEEK_SMALL)->GetRangeMax(), 20);
  int nFurthest = 0;
  EXPECT_TRUE(txtest::PumpMessagesUntil(
      [&] {
        nFurthest = std::max(nFurthest, Slider(IDC_SLIDER_SEEK_SMALL)->GetIndexThumbPos());
        return m_dlg->GetPlayState() == CPlaybackDlg::PLAY_STATE_STOPPED;
      },
      30000))
      << "the end message arrives";
  EXPECT_GE(nFurthest, 10) << "the slider did not move as it played";
}

TEST_F(CPlaybackDlgPlayerTest, ASnapshotIsShownInThePreview) {
  OpenWithComponent(1);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_OPENED);
  EXPECT_FALSE(Shown(IDC_SLIDER_SEEK_SMALL));
  tx::RunUntilIdle();
  tx::RenderedWindow shot = tx::RenderWindow(m_dlg->GetSafeHwnd());
  const CRect& rcPreview = m_dlg->GetPreviewRect();
  std::set<uint32_t> colours;
  for (int x = rcPreview.left + 2; x < rcPreview.right - 2; x += 4) colours.insert(shot.At(x, rcPreview.CenterPoint().y));
  EXPECT_GT(colours.size(), 5u) << "the test picture's colour bars, not an empty preview";
}

TEST_F(CPlaybackDlgPlayerTest, BadFilesLeaveTheDialogUsable) {
  OpenWithComponent(1);
  AnswerBoxes(IDOK);
  fs::remove(Captures() / "Capture_4_1.wmv");  // deleted while the dialog is open
  for (int nRow : {2, 3}) {
    Click(IDC_BUTTON_NEXT);
    ASSERT_EQ(m_dlg->GetCurrentSel(), nRow);
    Click(IDC_BUTTON_PLAY);
    EXPECT_TRUE(txtest::PumpMessagesUntil([&] { return m_dlg->GetPlayState() != CPlaybackDlg::PLAY_STATE_PLAYING; },
                                          30000))
        << "row " << nRow << " ends or never plays";
  }
  // The gone one leaves the list when it is met, and the user hears of it.
  Click(IDC_BUTTON_NEXT);
  EXPECT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_dlg->GetListView()->GetItemCount(), 4);
  EXPECT_EQ(m_dlg->GetCurrentSel(), 3);
  for (int i = 0; i < 4; ++i) Click(IDC_BUTTON_PREV);
  ASSERT_EQ(m_dlg->GetCurrentSel(), 0);
  Click(IDC_BUTTON_PLAY);
  EXPECT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_PLAYING) << "the good recording still plays";
}

// A name the file system holds that is no UTF-8 opens and plays as any other.
TEST_F(CPlaybackDlgPlayerTest, ARecordingWhoseNameIsNoUtf8Plays) {
  const fs::path odd = Captures() / "bad\x80\x81.wmv";
  fs::copy_file(Captures() / "Capture_1_1.wmv", odd, fs::copy_options::overwrite_existing);
  m_browser.Add(tx::FromNativePath(odd.string()));
  OpenWithComponent(5);
  ASSERT_EQ(m_dlg->GetPlayState(), CPlaybackDlg::PLAY_STATE_PLAYING);
  EXPECT_EQ(Text(IDC_EDIT_TOTAL_TIME), u"00:03");
  EXPECT_TRUE(WaitForState(CPlaybackDlg::PLAY_STATE_STOPPED)) << "played to its end";
}

}  // namespace
