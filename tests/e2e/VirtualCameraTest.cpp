/*
 * Runs the virtual camera the way an application meets it: each test registers a filter module,
 * starts the chat client through RunClient and judges the run by its exit code, its printed lines
 * and, in two tests, the pictures it saved. Registration and the TX_SYNTHETIC_CAMERAS setting have
 * to come before the client starts, because the client finds the filter through the one and
 * inherits the other. Three tests clear the setting, which leaves the filter to its logo picture;
 * the last one names two cameras and follows their numbered frames. The expected text depends on
 * the client's exact output, line ends included.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/gdiplus.h"
#include "tests/e2e/ChatClient.h"
#include "tests/support/sandbox.h"

namespace {

using txe2e::ReadSaved;
using txe2e::Register;
using txe2e::RunClient;
using txe2e::SavedFrame;
using txe2e::Widen;

// Each brightness is the sum of red, green and blue at one pixel, so it runs from 0 to 765; -1
// means the pixel was not read.
struct Brightness {
  int top;
  int centre;
  UINT width;
  UINT height;
};

// Samples two pixels rather than comparing whole pictures, so scaling to another size does not
// matter. A picture with no width keeps both brightness values at -1.
Brightness ReadPicture(const std::filesystem::path& path) {
  Brightness b = {-1, -1, 0, 0};
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  {
    // The inner block ends the bitmap's life before GdiplusShutdown, since GDI+ objects must not
    // outlive the session that made them.
    Gdiplus::Bitmap picture(Widen(path.string()).c_str());
    b.width = picture.GetWidth();
    b.height = picture.GetHeight();
    Gdiplus::Color c;
    if (b.width && picture.GetPixel(static_cast<INT>(b.width / 2), 2, &c) == Gdiplus::Ok)
      b.top = c.GetR() + c.GetG() + c.GetB();
    // The column is a proportion of the width, so the same spot of the logo is met at each size:
    // 218 at width 640, 109 at 320, and 59 at 176, where the division rounds down.
    if (b.width && picture.GetPixel(static_cast<INT>(b.width * 218 / 640), static_cast<INT>(b.height / 2),
                                    &c) == Gdiplus::Ok)
      b.centre = c.GetR() + c.GetG() + c.GetB();
  }
  Gdiplus::GdiplusShutdown(token);
  return b;
}

}  // namespace

TEST(VirtualCameraTest, ClientListsTheFilterAndReceivesLogoFramesAtEachSize) {
  unsetenv("TX_SYNTHETIC_CAMERAS");
  ASSERT_EQ(Register(KVWEBCAM_MODULE), S_OK);
  int nExit = -1;
  std::string list = RunClient("--list", &nExit);
  EXPECT_EQ(nExit, 0) << list;
  EXPECT_NE(list.find("camera: TX web camera filter\n"), std::string::npos) << list;

  // The list mixes shapes as well as sizes: 176x144 and 720x480 are not 4:3, so the logo has to be
  // fitted to both width and height.
  const struct { int w, h; } kSizes[] = {{320, 240}, {176, 144}, {640, 480}, {720, 480}};
  for (const auto& size : kSizes) {
    std::string dims = std::to_string(size.w) + "x" + std::to_string(size.h);
    SCOPED_TRACE(dims);
    std::filesystem::path saved = txtest::SandboxDir() / ("frame-" + dims + ".png");
    std::string out = RunClient("--device 'TX web camera filter' --size " + dims +
                                    " --frames 8 --timeout 20000 --save 3:" + saved.string(),
                                &nExit);
    ASSERT_EQ(nExit, 0) << out;
    EXPECT_NE(out.find("format: RGB24 " + dims + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("frames: 8\n"), std::string::npos) << out;
    EXPECT_NE(out.find("gaps: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("fps: "), std::string::npos) << out;
    // The logo: light sky above, the dark camera body in the middle.
    Brightness b = ReadPicture(saved);
    // The size checks also cover an unread picture: its centre of -1 would pass the dark limit
    // below, but its width of 0 cannot match.
    EXPECT_EQ(b.width, static_cast<UINT>(size.w));
    EXPECT_EQ(b.height, static_cast<UINT>(size.h));
    // The limits are averages per channel times three: more than 450 of 765 counts as light, less
    // than 360 as dark.
    EXPECT_GT(b.top, 3 * 150);
    EXPECT_LT(b.centre, 3 * 120);
  }
}

TEST(VirtualCameraTest, BadConfigurationBesideTheModuleStillGivesFrames) {
  unsetenv("TX_SYNTHETIC_CAMERAS");
  // The module is copied into a folder of its own so that it meets the test's configuration there.
  // The logo has to come along, as the filter does not open without it.
  std::filesystem::path dir = txtest::MakeDir("install");
  std::filesystem::path module = dir / "KVWebCameraSource.so";
  std::filesystem::copy_file(KVWEBCAM_MODULE, module);
  std::filesystem::copy_file(txtest::ProgramBuildDir() / "KVLogo.jpg", dir / "KVLogo.jpg");
  // The elements are nested 50000 deep and never closed, and the number 1e999 is beyond the range
  // of a double. The client must still get its frames.
  std::string deep;
  for (int i = 0; i < 50000; ++i) deep += "<DefaultSettings>";
  txtest::WriteFile(dir / "Configuration.xml", "<C>" + deep + "<OutputFrameFPS>1e999</OutputFrameFPS>");
  ASSERT_EQ(Register(module), S_OK);
  // The filter tells what it read in the client's trace.
  const std::filesystem::path trace = txtest::SandboxDir() / "client-trace.log";
  setenv("TX_DEBUG_OUTPUT_FILE", trace.c_str(), 1);
  int nExit = -1;
  std::string out =
      RunClient("--device 'TX web camera filter' --size 160x120 --frames 4 --timeout 20000", &nExit);
  // Cleared straight after the run so that clients started later in this process do not inherit
  // the trace file.
  unsetenv("TX_DEBUG_OUTPUT_FILE");
  EXPECT_EQ(nExit, 0) << out;
  EXPECT_NE(out.find("frames: 4\n"), std::string::npos) << out;
  // A trace that was never written becomes an empty text, so the check below fails with its own
  // message instead of on reading the file.
  const std::string traced = std::filesystem::exists(trace) ? txtest::ReadFile(trace) : std::string();
  EXPECT_NE(traced.find("Configuration.xml: not loaded"), std::string::npos) << traced;
}

TEST(VirtualCameraTest, WithoutItsLogoTheFilterCannotBeOpened) {
  unsetenv("TX_SYNTHETIC_CAMERAS");
  std::filesystem::path dir = txtest::MakeDir("nologo");
  std::filesystem::path module = dir / "KVWebCameraSource.so";
  std::filesystem::copy_file(KVWEBCAM_MODULE, module);
  ASSERT_EQ(Register(module), S_OK);
  int nExit = -1;
  std::string out = RunClient("--device 'TX web camera filter' --frames 2 --timeout 5000", &nExit);
  EXPECT_NE(nExit, 0);
  // 0x80004005 is E_FAIL. The printed line proves that opening the filter failed, where the exit
  // code alone could also mean a time-out.
  EXPECT_NE(out.find("error: open 0x80004005"), std::string::npos) << out;
}

TEST(VirtualCameraTest, AClientReceivesTheCamerasNumberedFramesAtTheNegotiatedSize) {
  // The filter opens the last webcam it lists; the other one has none of the sizes asked for, so
  // the negotiated sizes prove whose frames arrive.
  setenv("TX_SYNTHETIC_CAMERAS", "Front Cam,formats=RGB24:176x144;Side Cam", 1);
  ASSERT_EQ(Register(KVWEBCAM_MODULE), S_OK);
  // The frame processor that the filter's camera graph is built around.
  ASSERT_EQ(Register(KVFRAMEPROCESSOR_MODULE), S_OK);
  const struct { int w, h; } kSizes[] = {{320, 240}, {640, 480}};
  for (const auto& size : kSizes) {
    std::string dims = std::to_string(size.w) + "x" + std::to_string(size.h);
    SCOPED_TRACE(dims);
    std::filesystem::path first = txtest::SandboxDir() / ("live-2-" + dims + ".png");
    std::filesystem::path later = txtest::SandboxDir() / ("live-6-" + dims + ".png");
    int nExit = -1;
    std::string out = RunClient("--device 'TX web camera filter' --size " + dims +
                                    " --frames 8 --timeout 20000 --save 2:" + first.string() +
                                    " --save 6:" + later.string(),
                                &nExit);
    ASSERT_EQ(nExit, 0) << out;
    EXPECT_NE(out.find("format: RGB24 " + dims + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("frames: 8\n"), std::string::npos) << out;
    SavedFrame a = ReadSaved(first), b = ReadSaved(later);
    EXPECT_EQ(a.width, static_cast<UINT>(size.w));
    EXPECT_EQ(a.height, static_cast<UINT>(size.h));
    ASSERT_GE(a.number, 0) << "the camera's picture, not the logo";
    ASSERT_GE(b.number, 0);
    // Later frames carry later numbers: the live stream, in order.
    EXPECT_GT(b.number, a.number);
    // The two pictures are four received frames apart; a limit of 12 leaves room for camera frames
    // skipped on the way, but not for a jump in the numbering.
    EXPECT_LE(b.number - a.number, 12);
  }
}
