// End-to-end: the video-chat stand-in opens the virtual camera over synthetic cameras in a process
// of its own and drives the camera's device and still interfaces as the capture engine does:
// switching the device, taking a still picture, losing the camera mid-stream, and a camera that
// refuses to open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/registry.h"
#include "tests/e2e/ChatClient.h"
#include "tests/support/sandbox.h"

namespace {

using txe2e::ReadSaved;
using txe2e::Register;
using txe2e::SavedFrame;

// The virtual camera and the frame processor its camera graph is built around.
void RegisterCamera(const char* szCameras) {
  setenv("TX_SYNTHETIC_CAMERAS", szCameras, 1);
  ASSERT_EQ(Register(KVWEBCAM_MODULE), S_OK);
  ASSERT_EQ(Register(KVFRAMEPROCESSOR_MODULE), S_OK);
}

// Runs the client on the virtual camera. Some runs are meant to end with exit code 1, which a
// sanitizer's report would give too, so its reports are looked for in the output.
std::string RunCamera(const std::string& args, int* pnExit) {
  std::string out = txe2e::RunClient("--device 'TX web camera filter' " + args, pnExit);
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
  EXPECT_EQ(out.find("runtime error:"), std::string::npos) << out;
  return out;
}

bool Has(const std::string& out, const std::string& line) {
  return out.find(line + "\n") != std::string::npos;
}

// The frames the client received, -1 when it did not get as far as telling.
int Frames(const std::string& out) {
  size_t at = out.find("frames: ");
  return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 8);
}

// The device this client program starts with, as a switch remembers it.
void RememberDevice(const std::u16string& name) {
  HKEY hKey = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Korvane\\Murrow\\TXVideoChat", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
            ERROR_SUCCESS);
  WCHAR szName[128] = {};
  std::copy(name.begin(), name.end(), szName);
  EXPECT_EQ(RegSetValueExW(hKey, u"DeviceName", 0, REG_BINARY, reinterpret_cast<const BYTE*>(szName),
                           sizeof szName),
            ERROR_SUCCESS);
  RegCloseKey(hKey);
}

}  // namespace

TEST(VirtualCameraDeviceTest, SwitchingTheDeviceShowsTheOtherCameraAndIsRemembered) {
  // The filter starts on the last webcam; the other one numbers its frames from 100000.
  RegisterCamera("Cam Two,formats=RGB24:320x240,first=100000;Cam One,formats=RGB24:320x240");
  std::filesystem::path before = txtest::SandboxDir() / "before.png";
  std::filesystem::path after = txtest::SandboxDir() / "after.png";
  int nExit = -1;
  std::string out =
      RunCamera("--size 320x240 --frames 30 --timeout 20000 --switch 10:0 --save 5:" + before.string() +
                    " --save 28:" + after.string(),
                &nExit);
  ASSERT_EQ(nExit, 0) << out;
  EXPECT_TRUE(Has(out, "device: 1 Cam One\nformat: RGB24 320x240")) << out;
  EXPECT_TRUE(Has(out, "switch: 0x00000000\ndevice: 0 Cam Two")) << out;
  SavedFrame a = ReadSaved(before), b = ReadSaved(after);
  EXPECT_EQ(b.width, 320u);
  EXPECT_EQ(b.height, 240u);
  EXPECT_GE(a.number, 3);
  EXPECT_LT(a.number, 100000);
  // The other camera's frames, from its own start.
  EXPECT_GE(b.number, 100000);
  EXPECT_LT(b.number, 100000 + 100);

  // The switch is this host's choice from now on.
  out = RunCamera("--size 320x240 --frames 2 --timeout 20000", &nExit);
  EXPECT_EQ(nExit, 0) << out;
  EXPECT_TRUE(Has(out, "device: 0 Cam Two")) << out;
}

TEST(VirtualCameraDeviceTest, AStillPictureIsSavedFromTheStillPinInItsOwnFormat) {
  // The still format differs from the video's, so the picture's size shows where it came from.
  RegisterCamera("Still Cam,formats=RGB24:640x480+RGB24:320x240");
  std::filesystem::path still = txtest::SandboxDir() / "still.jpg";
  int nExit = -1;
  std::string out = RunCamera(
      "--size 640x480 --frames 10 --timeout 20000 --still-format 320x240 --still 5:" + still.string(),
      &nExit);
  ASSERT_EQ(nExit, 0) << out;
  EXPECT_TRUE(Has(out, "still format set: 0x00000000\nstill format: 320x240")) << out;
  EXPECT_TRUE(Has(out, "format: RGB24 640x480")) << out;
  EXPECT_TRUE(Has(out, "still: 0x00000000\nstill saved: 0x00000000 " + still.string())) << out;
  ASSERT_TRUE(std::filesystem::exists(still));
  EXPECT_EQ(txtest::ReadFile(still).substr(0, 3), std::string("\xFF\xD8\xFF"));
  SavedFrame p = ReadSaved(still);
  EXPECT_EQ(p.width, 320u);
  EXPECT_EQ(p.height, 240u);
  // The still pin's first picture, upright and not mirrored (the reader needs its marker).
  EXPECT_EQ(p.number, 0);
}

TEST(VirtualCameraDeviceTest, ACameraUnpluggedMidStreamStopsTheFramesAndTheClientEnds) {
  RegisterCamera("Lost Cam,formats=RGB24:320x240");
  // Outside IM mode the client's graph aborts and the client ends at once; in IM mode nothing
  // aborts it, so it ends at its own time-out.
  const struct {
    const char* mode;
    const char* timeout;
    const char* end;
  } kCases[] = {{"--not-im", "20000", "end: abort"}, {"", "3000", "end: none"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.end);
    int nExit = -1;
    std::string out = RunCamera(
        std::string(c.mode) + " --size 320x240 --frames 300 --unplug 5 --timeout " + c.timeout, &nExit);
    EXPECT_EQ(nExit, 1) << out;  // fewer frames than asked for, and no hang or crash
    EXPECT_TRUE(Has(out, "unplug: done Lost Cam")) << out;
    EXPECT_TRUE(Has(out, c.end)) << out;
    EXPECT_GE(Frames(out), 5) << out;
    // No logo or other frames follow: the picture just stops.
    EXPECT_LT(Frames(out), 5 + 10) << out;
  }
}

TEST(VirtualCameraDeviceTest, ADeviceThatRefusesToOpenGivesWayToTheNextOne) {
  // The remembered device comes first and refuses; the filter goes round the list to the next one,
  // not back to its own default (the last webcam).
  RegisterCamera("Shy Cam,fail=open;Next Cam,first=100000;Last Cam");
  RememberDevice(u"Shy Cam");
  std::filesystem::path frame = txtest::SandboxDir() / "frame.png";
  int nExit = -1;
  std::string out = RunCamera("--size 320x240 --frames 4 --timeout 20000 --save 2:" + frame.string(), &nExit);
  ASSERT_EQ(nExit, 0) << out;
  EXPECT_TRUE(Has(out, "device: 1 Next Cam")) << out;
  EXPECT_GE(ReadSaved(frame).number, 100000);

  // Switching to it mid-stream fails and leaves the camera stopped on the device it had.
  out = RunCamera("--size 320x240 --frames 300 --timeout 3000 --switch 3:0", &nExit);
  EXPECT_EQ(nExit, 1) << out;
  EXPECT_TRUE(Has(out, "switch: 0x80004005\ndevice: 1 Next Cam")) << out;
  EXPECT_GE(Frames(out), 3) << out;
  EXPECT_LT(Frames(out), 3 + 10) << out;
}
