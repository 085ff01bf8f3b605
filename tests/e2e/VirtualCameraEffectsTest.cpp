// End-to-end: the video-chat stand-in opens the virtual camera over a synthetic camera in a process
// of its own and drives the camera's effect, drawing and time-stamp interfaces as the capture engine
// does; the frames it saves carry them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/gdiplus.h"
#include "tests/KVWebCameraSource/Effects/JpegQuality.h"
#include "tests/e2e/ChatClient.h"
#include "tests/support/sandbox.h"

namespace {

using txe2e::Register;
using txe2e::RunClient;
using txe2e::Widen;

struct Rgb {
  int r, g, b;
};

// A saved picture, read once into memory.
class Picture {
 public:
  explicit Picture(const std::filesystem::path& path) {
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    {
      Gdiplus::Bitmap bitmap(Widen(path.string()).c_str());
      m_nWidth = static_cast<int>(bitmap.GetWidth());
      m_nHeight = static_cast<int>(bitmap.GetHeight());
      for (int y = 0; y < m_nHeight; ++y) {
        for (int x = 0; x < m_nWidth; ++x) {
          Gdiplus::Color c;
          bitmap.GetPixel(x, y, &c);
          m_pixels.push_back({c.GetR(), c.GetG(), c.GetB()});
        }
      }
    }
    Gdiplus::GdiplusShutdown(token);
  }
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  Rgb At(int x, int y) const { return m_pixels[static_cast<size_t>(y) * m_nWidth + x]; }
  // Pixels of the rectangle within tolerance of a colour.
  int Count(int x0, int y0, int x1, int y1, Rgb want, int tolerance) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Rgb p = At(x, y);
        if (std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
            std::abs(p.b - want.b) <= tolerance)
          ++n;
      }
    return n;
  }

 private:
  int m_nWidth = 0;
  int m_nHeight = 0;
  std::vector<Rgb> m_pixels;
};

class VirtualCameraEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TX_SYNTHETIC_CAMERAS", "Desk Cam,formats=RGB24:320x240", 1);
    ASSERT_EQ(Register(KVWEBCAM_MODULE), S_OK);
    ASSERT_EQ(Register(KVFRAMEPROCESSOR_MODULE), S_OK);
  }
  static std::string Data(const std::string& rel) { return (txtest::SourceDir() / "data" / rel).string(); }
};

// The camera's own picture at (x, y): red runs with x and green with y (blue counts frames).
bool IsCameraPixel(const Picture& picture, int x, int y, int tolerance) {
  Rgb p = picture.At(x, y);
  return std::abs(p.r - x * 255 / (picture.Width() - 1)) <= tolerance &&
         std::abs(p.g - y * 255 / (picture.Height() - 1)) <= tolerance;
}

int CameraPixels(const Picture& picture, int x0, int y0, int x1, int y1, int tolerance) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += IsCameraPixel(picture, x, y, tolerance);
  return n;
}

TEST_F(VirtualCameraEffectsTest, FramesCarryTheEffectTheFrameTheStrokeAndTheTimeStamp) {
  std::filesystem::path plain = txtest::SandboxDir() / "plain.bmp";
  std::filesystem::path effected = txtest::SandboxDir() / "effected.bmp";
  std::filesystem::path snapshot = txtest::SandboxDir() / "snapshot.jpg";
  const std::string kOpen =
      "--device 'TX web camera filter' --size 320x240 --not-im --frames 8 --timeout 20000 ";
  int nExit = -1;
  std::string out = RunClient(kOpen + "--save 6:" + plain.string(), &nExit);
  ASSERT_EQ(nExit, 0) << out;
  out = RunClient(kOpen + "--effect 2:" + Data("Effects/Distortion/Swirl.fx") +
                      " --effect 1:" + Data("Effects/Frame/FilmStrip/FilmStrip.fx") +
                      " --stroke FFFF0000:0,0.8,1,0.8 --timestamp FFFF00FF --save 6:" + effected.string() +
                      " --snapshot " + snapshot.string(),
                  &nExit);
  ASSERT_EQ(nExit, 0) << out;
  for (const char* line : {"effect 2: 0x00000000\n", "effect 1: 0x00000000\n", "stroke: 0x00000000\n",
                           "timestamp: 0x00000000\n", "snapshot: 0x00000000\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  }

  Picture before(plain), after(effected);
  ASSERT_EQ(after.Width(), 320);
  ASSERT_EQ(after.Height(), 240);
  // Without settings the client sees the camera's picture as it is.
  EXPECT_EQ(CameraPixels(before, 0, 40, 320, 240, 4), 320 * 200);

  // The swirl turns the middle and leaves what lies outside its circle (below the stroke).
  EXPECT_LT(CameraPixels(after, 130, 95, 190, 145, 8), 60 * 50 / 2);
  EXPECT_GT(CameraPixels(after, 25, 198, 45, 215, 6), 20 * 17 * 9 / 10);
  EXPECT_GT(CameraPixels(after, 275, 198, 297, 215, 6), 22 * 17 * 9 / 10);

  // The film strip lies over the edges, blended by its picture's alpha (blue, the frame count, is
  // left out), but under the stroke's rows.
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  int nCovered = 0, nMatched = 0;
  {
    Gdiplus::Bitmap frame(Widen(Data("Effects/Frame/FilmStrip/frame.png")).c_str());
    ASSERT_EQ(frame.GetWidth(), 320u);
    for (int y = 30; y < 210; ++y) {
      if (y >= 186 && y < 198) continue;
      for (int x : {2, 6, 12, 18, 302, 308, 314}) {
        Gdiplus::Color c;
        frame.GetPixel(x, y, &c);
        int a = c.GetA();
        if (a < 128) continue;
        ++nCovered;
        int r = (a * c.GetR() + (255 - a) * (x * 255 / 319)) / 255;
        int g = (a * c.GetG() + (255 - a) * (y * 255 / 239)) / 255;
        Rgb p = after.At(x, y);
        nMatched += std::abs(p.r - r) <= 8 && std::abs(p.g - g) <= 8;
      }
    }
  }
  Gdiplus::GdiplusShutdown(token);
  EXPECT_GT(nCovered, 500);
  EXPECT_GT(nMatched, nCovered * 95 / 100);
  EXPECT_LT(CameraPixels(after, 0, 30, 20, 210, 8), 20 * 180 / 10);

  // The pen stroke across the lower part and the time stamp's text at the top lie over the
  // effects: the stroke crosses the film strip at both edges, and the text's upper half stands on
  // the strip's top band.
  EXPECT_GT(after.Count(0, 190, 320, 194, {255, 0, 0}, 30), 320 * 4 * 95 / 100);
  EXPECT_GT(after.Count(0, 190, 20, 194, {255, 0, 0}, 30), 20 * 4 * 9 / 10);
  EXPECT_GT(after.Count(300, 190, 320, 194, {255, 0, 0}, 30), 20 * 4 * 9 / 10);
  EXPECT_EQ(before.Count(0, 0, 320, 240, {255, 0, 255}, 60), 0);
  const int nStampUpper = after.Count(0, 0, 320, 28, {255, 0, 255}, 60);
  const int nStampLower = after.Count(0, 28, 320, 60, {255, 0, 255}, 60);
  EXPECT_GT(nStampUpper + nStampLower, 1000);
  EXPECT_GT(nStampUpper * 10, nStampLower * 7) << "the strip's band hides the text's upper half";

  // The snapshot is the effected picture, as a JPEG at quality 87.
  EXPECT_TRUE(txtest::HasLuminanceTableAt(snapshot, 87));
  Picture shot(snapshot);
  EXPECT_EQ(shot.Width(), 320);
  EXPECT_GT(shot.Count(90, 190, 230, 194, {255, 0, 0}, 60), 140 * 4 * 8 / 10);
}

}  // namespace
