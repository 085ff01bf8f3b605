/*
 * Runs the player component on real media made by ffmpeg, so the tests need that program on the
 * path. The fixture creates a fresh player for each test; a test opens a file, reads its size,
 * duration and position, and draws the current picture into a small bitmap to see what would be
 * shown. The end of playback arrives as a message posted to the window given to SetVideoRect, so
 * tests that play to the end need Window() first and then pump messages. Damaged, cut and
 * oversized files are derived from the good recordings.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Interfaces/IKVPlayerEngine.h"
#include "outside/MediaBitmap/media_bitmap.h"
#include "platform/com/com_ptr.h"
#include "platform/user/user.h"
#include "tests/platform/dshow/graph_helpers.h"
#include "tests/support/heard_output.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

// Times are in units of 100 ns, so one second is 10,000,000.
constexpr LONGLONG kSecond = 10000000;

// Recordings and pictures made once per process by ffmpeg, as the writer and the snapshots make
// them: WMV2 with WMA2 sound in ASF, and JPEG, PNG and BMP pictures.
const fs::path& Fixtures() {
  // The static's initialiser runs once, on first use, and later calls return the same folder.
  // Failures are reported with EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  static const fs::path s_folder = [] {
    fs::path folder = txtest::MakeDir("media");
    std::string base = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=15 ";
    // Two seconds at 15 pictures a second. The output path stands in single quotes because the
    // command goes through the shell.
    std::string wmv = base +
                      "-f lavfi -i sine=frequency=440:sample_rate=22050 -t 2 -c:v wmv2 -c:a wmav2 -f asf '" +
                      (folder / "Capture_1_1.wmv").string() + "'";
    EXPECT_EQ(std::system(wmv.c_str()), 0);
    for (const char* ext : {"jpg", "png", "bmp"}) {
      std::string picture =
          base + "-frames:v 1 '" + (folder / (std::string("Snapshot_1_1.") + ext)).string() + "'";
      EXPECT_EQ(std::system(picture.c_str()), 0);
    }
    return folder;
  }();
  return s_folder;
}

std::u16string Wide(const fs::path& p) {
  return tx::FromUtf8(p.string());
}

// Default handling is enough: WaitForEnd takes the end message straight from the queue, so it
// never has to reach this procedure.
LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

class PlayerEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterModule(KVPLAYER_MODULE);
    IUnknown* created = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_PlayerEngine, nullptr, CLSCTX_INPROC_SERVER, IID_PlayerEngineCreate,
                               reinterpret_cast<void**>(&created)),
              S_OK);
    ASSERT_EQ(created->QueryInterface(IID_PlayerEngine, reinterpret_cast<void**>(&m_player)), S_OK);
    // The properties are a second interface on the same object, so what is set here applies to
    // m_player. That pointer keeps the object alive once the other two are released.
    IKVPlayerProperties* properties = nullptr;
    ASSERT_EQ(created->QueryInterface(IID_PlayerEngineProperties, reinterpret_cast<void**>(&properties)),
              S_OK);
    INT zero = 0;
    EXPECT_EQ(properties->SetProperty(5, &zero), S_OK);
    properties->Release();
    created->Release();
    EXPECT_EQ(m_player->SetMode(2), S_OK);
  }
  void TearDown() override {
    // The player is released before the window is destroyed, since SetVideoRect may have given it
    // that window.
    if (m_player) m_player->Release();
    if (m_hWnd) DestroyWindow(m_hWnd);
  }

  HWND Window() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"TxPlayerTest";
    // The result is not checked: the class name stays registered in the process, so a later test's
    // registration can fail while creating the window still works.
    RegisterClassExW(&wc);
    m_hWnd = CreateWindowExW(0, u"TxPlayerTest", u"", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr,
                             nullptr);
    return m_hWnd;
  }

  // Waits (at most 30 s) for the end of playback to reach the window.
  bool WaitForEnd() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    MSG msg;
    while (std::chrono::steady_clock::now() < until) {
      // There are no handles to wait for, so this returns on a message or after 100 ms, and the
      // deadline is looked at again even when nothing arrives.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      // Messages are removed without being dispatched. The window is compared too, so an end
      // message counts only if it was addressed to this test's window.
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PLAYER_ENDED && msg.hwnd == m_hWnd) return true;
      }
    }
    return false;
  }

  // The current picture drawn into an 80 x 60 bitmap.
  std::optional<media::Picture> Thumbnail() {
    // 80 x 60 is half of the fixtures' 160 x 120, so the shape matches. When drawing does not give
    // S_OK, as after Close, the result is empty; the bitmap is deleted either way.
    HBITMAP bitmap = media::MakeBitmap(media::Picture{80, 60, std::vector<uint32_t>(80 * 60, 0)});
    std::optional<media::Picture> picture;
    if (m_player->DrawCurrentPicture(bitmap, 0, 0, 2) == S_OK) picture = media::ReadBitmap(bitmap);
    DeleteObject(bitmap);
    return picture;
  }

  IKVPlayerEngine* m_player = nullptr;
  HWND m_hWnd = nullptr;
};

TEST_F(PlayerEngineTest, ARecordingReportsItsSizeDurationAndPictures) {
  ASSERT_EQ(m_player->Open(Wide(Fixtures() / "Capture_1_1.wmv").c_str(), 0, 0, 0, 0, 0), S_OK);
  LONG w = 0, h = 0;
  ASSERT_EQ(m_player->GetNativeSize(&w, &h), S_OK);
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  LONGLONG duration = 0, position = -1;
  ASSERT_EQ(m_player->GetDuration(&duration), S_OK);
  // Encoded sound and pictures need not end at exactly 2 s, so anything from 1.7 s to 2.3 s
  // passes.
  EXPECT_NEAR(static_cast<double>(duration), 2.0 * kSecond, 0.3 * kSecond);
  std::optional<media::Picture> first = Thumbnail();
  ASSERT_TRUE(first);
  // testsrc's colour bars: the thumbnail is neither empty nor one colour.
  EXPECT_NE(first->pixels[30 * 80 + 10], first->pixels[30 * 80 + 70]);
  EXPECT_EQ(m_player->Seek(kSecond, 0, 0), S_OK);
  ASSERT_EQ(m_player->GetPosition(&position), S_OK);
  // The position is exactly the time asked for, not that of the nearest picture.
  EXPECT_EQ(position, kSecond);
  std::optional<media::Picture> later = Thumbnail();
  ASSERT_TRUE(later);
  EXPECT_NE(later->pixels, first->pixels);  // testsrc's counter moved on
  EXPECT_EQ(m_player->Close(), S_OK);
  EXPECT_EQ(m_player->GetDuration(&duration), E_FAIL);
  EXPECT_FALSE(Thumbnail());
}

// A recording whose writer was killed or lost its power keeps the header it began with: a length
// of a few milliseconds, or none when it was written to a pipe. Its packets give its length, by
// which it seeks and plays to its end; the file itself is left as it is.
TEST_F(PlayerEngineTest, ARecordingCutShortGoesByTheLengthOfItsPackets) {
  const fs::path folder = txtest::MakeDir("cut");
  std::string provisional = txtest::ReadFile(Fixtures() / "Capture_1_1.wmv");
  // The length is given explicitly because the bytes include a NUL. The offsets used below count
  // from the first of these 16 bytes.
  const std::string fileProperties("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
  const size_t at = provisional.find(fileProperties);
  ASSERT_NE(at, std::string::npos);
  auto put64 = [&](size_t offset, uint64_t value) {
    // Lowest byte first: 460000 is 0x0704E0 and is written as E0 04 07 followed by five zeros.
    for (int i = 0; i < 8; ++i) provisional[at + offset + i] = static_cast<char>(value >> (8 * i));
  };
  uint64_t prerollMs = 0;
  // Reads the little-endian preroll from its highest byte down, shifting each earlier byte up. The
  // unsigned cast prevents sign extension.
  for (int i = 7; i >= 0; --i) prerollMs = (prerollMs << 8) | static_cast<uint8_t>(provisional[at + 80 + i]);
  // The preroll is in milliseconds and the duration in 100 ns units, and the duration includes the
  // preroll. A preroll of 3100 ms would give 31,000,000 + 460,000 = 31,460,000.
  put64(64, prerollMs * 10000 + 460000);  // play duration: 46 ms past the preroll
  put64(72, 460000);                      // send duration
  txtest::WriteFile(folder / "provisional.wmv", provisional);
  // Writing to a pipe, ffmpeg cannot go back to fill in the length; the shell then puts the stream
  // into a file.
  const std::string piped = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=15 -f lavfi -i "
                            "sine=frequency=440:sample_rate=22050 -t 2 -c:v wmv2 -c:a wmav2 -f asf pipe: > '" +
                            (folder / "piped.wmv").string() + "'";
  ASSERT_EQ(std::system(piped.c_str()), 0);
  HWND hwnd = Window();
  ASSERT_NE(hwnd, nullptr);
  for (const char* name : {"provisional.wmv", "piped.wmv"}) {
    SCOPED_TRACE(name);
    // The bytes are kept to show after Close that opening, seeking and playing did not alter the
    // file.
    const std::string before = txtest::ReadFile(folder / name);
    ASSERT_EQ(m_player->Open(Wide(folder / name).c_str(), 0, 0, 0, 0, 0), S_OK);
    LONGLONG duration = 0, position = -1;
    ASSERT_EQ(m_player->GetDuration(&duration), S_OK);
    EXPECT_NEAR(static_cast<double>(duration), 2.0 * kSecond, 0.3 * kSecond);
    std::optional<media::Picture> first = Thumbnail();
    ASSERT_TRUE(first);
    // 1.5 s lies far beyond the 46 ms in the altered header, so a seek limited by that header
    // would stay near the start.
    EXPECT_EQ(m_player->Seek(kSecond * 3 / 2, 0, 0), S_OK);
    m_player->GetPosition(&position);
    EXPECT_EQ(position, kSecond * 3 / 2);
    std::optional<media::Picture> later = Thumbnail();
    ASSERT_TRUE(later);
    EXPECT_NE(later->pixels, first->pixels) << "the seek stayed at the start";
    EXPECT_EQ(m_player->SetVideoRect(hwnd, 0, 0, 80, 60), S_OK);
    ASSERT_EQ(m_player->Play(40.0f), S_OK);
    ASSERT_TRUE(WaitForEnd());
    m_player->GetPosition(&position);
    EXPECT_EQ(position, duration);
    EXPECT_EQ(m_player->Close(), S_OK);
    EXPECT_EQ(txtest::ReadFile(folder / name), before) << "the file was rewritten";
  }
}

TEST_F(PlayerEngineTest, PlayingPausingAndTheEndReachTheWindow) {
  HWND hwnd = Window();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_EQ(m_player->Open(Wide(Fixtures() / "Capture_1_1.wmv").c_str(), 0, 0, 0, 0, 0), S_OK);
  EXPECT_EQ(m_player->SetVideoRect(hwnd, 0, 0, 320, 240), S_OK);
  EXPECT_EQ(m_player->ShowPicture(TRUE), S_OK);
  EXPECT_EQ(m_player->Play(1.0f), S_OK);
  EXPECT_EQ(m_player->Pause(), S_OK);
  LONGLONG paused = -1, again = -1;
  m_player->GetPosition(&paused);
  m_player->GetPosition(&again);
  EXPECT_EQ(paused, again);  // time stands still while paused
  // Played fast to the end: the end is posted and the position rests at the duration.
  ASSERT_EQ(m_player->Play(40.0f), S_OK);
  ASSERT_TRUE(WaitForEnd());
  LONGLONG duration = 0, position = 0;
  m_player->GetDuration(&duration);
  m_player->GetPosition(&position);
  EXPECT_EQ(position, duration);
  // Stop rewinds, whereas reaching the end leaves the position at the duration.
  EXPECT_EQ(m_player->Stop(), S_OK);
  m_player->GetPosition(&position);
  EXPECT_EQ(position, 0);
  // A rate of zero is refused; Pause is the way to stand still.
  EXPECT_EQ(m_player->Play(0.0f), E_INVALIDARG);
}

TEST_F(PlayerEngineTest, SnapshotsAreSinglePictures) {
  for (const char* name : {"Snapshot_1_1.jpg", "Snapshot_1_1.png", "Snapshot_1_1.bmp"}) {
    ASSERT_EQ(m_player->Open(Wide(Fixtures() / name).c_str(), 0, 0, 0, 0, 0), S_OK) << name;
    LONG w = 0, h = 0;
    // Starting from -1 shows that the 0 expected below was really written.
    LONGLONG duration = -1;
    m_player->GetNativeSize(&w, &h);
    m_player->GetDuration(&duration);
    EXPECT_EQ(w, 160) << name;
    EXPECT_EQ(duration, 0) << name;
    EXPECT_EQ(m_player->Play(1.0f), S_OK) << name;
    std::optional<media::Picture> picture = Thumbnail();
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->pixels[0], 0xFF000000u) << name;  // 4:3 in 4:3 fills; the corner is the picture's
  }
}

TEST_F(PlayerEngineTest, FilesThatAreNotMediaFailToOpen) {
  fs::path folder = txtest::MakeDir("junk");
  txtest::WriteFile(folder / "empty.wmv", "");
  txtest::WriteFile(folder / "text.wmv", "this is not a recording\n");
  txtest::WriteFile(folder / "noise.jpg", std::string(5000, '\x55'));
  std::string whole = txtest::ReadFile(Fixtures() / "Capture_1_1.wmv");
  // The first 300 bytes keep the recording's opening signature but not the whole file, so a check
  // of the signature alone would not be enough.
  txtest::WriteFile(folder / "head.wmv", whole.substr(0, 300));
  // A PNG whose header claims 16000 x 16000 pixels (its checksum no longer matching).
  std::string png = txtest::ReadFile(Fixtures() / "Snapshot_1_1.png");
  // 0x3E80 is 62 * 256 + 128 = 16000, big-endian. The explicit length of 4 is needed because the
  // string starts with NULs.
  for (size_t i : {16u, 20u}) png.replace(i, 4, std::string("\0\0\x3E\x80", 4));
  txtest::WriteFile(folder / "huge.png", png);
  for (const char* name : {"empty.wmv", "text.wmv", "noise.jpg", "head.wmv", "missing.wmv", "huge.png"})
    EXPECT_LT(m_player->Open(Wide(folder / name).c_str(), 0, 0, 0, 0, 0), 0) << name;
  EXPECT_LT(m_player->Open(nullptr, 0, 0, 0, 0, 0), 0);
  // After failed opens there is nothing to play, so Play has to fail as well.
  EXPECT_LT(m_player->Play(1.0f), 0);

  // Cut in the middle: what is there plays to an end.
  HWND hwnd = Window();
  txtest::WriteFile(folder / "half.wmv", whole.substr(0, whole.size() / 2));
  ASSERT_EQ(m_player->Open(Wide(folder / "half.wmv").c_str(), 0, 0, 0, 0, 0), S_OK);
  m_player->SetVideoRect(hwnd, 0, 0, 80, 60);
  ASSERT_EQ(m_player->Play(40.0f), S_OK);
  EXPECT_TRUE(WaitForEnd());
}

TEST_F(PlayerEngineTest, FfmpegsComplaintsGoToTheTraceNotToStandardError) {
  fs::path folder = txtest::MakeDir("complaints");
  txtest::WriteFile(folder / "noise.jpg", std::string(5000, '\x55'));
  const std::u16string strNoise = Wide(folder / "noise.jpg");
  // The same failing open runs with the variable unset and then set to error; the decoder's
  // complaint must be in the trace in the second case only.
  for (const char* szLevel : {static_cast<const char*>(nullptr), "error"}) {
    SCOPED_TRACE(szLevel ? szLevel : "(none)");
    if (szLevel)
      setenv("TX_FFMPEG_LOG", szLevel, 1);
    else
      unsetenv("TX_FFMPEG_LOG");
    const txtest::Heard heard = txtest::Listen([&] { EXPECT_LT(m_player->Open(strNoise.c_str(), 0, 0, 0, 0, 0), 0); });
    EXPECT_EQ(heard.trace.find("FFmpeg error: [mjpeg @ ") != std::string::npos, szLevel != nullptr) << heard.trace;
    if (!szLevel) {
      EXPECT_EQ(heard.stderrText, "") << "the terminal hears nothing unasked";
    }
  }
  // The environment belongs to the process, so the setting is removed before other tests run.
  unsetenv("TX_FFMPEG_LOG");
}

}  // namespace
