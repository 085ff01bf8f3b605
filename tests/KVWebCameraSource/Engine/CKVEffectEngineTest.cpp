/*
 * Exercises the effect engine against the effects host built with the program, and its picture
 * layers, frame buffer and loader without one. In the host tests Prepare must come first, since it
 * obtains the host and registers the layers; effects and avatars are then switched on and off, and
 * the results are read both from the engine's flags and from the host itself. Shutdown ends the
 * use of the host. The picture tests skip Prepare and look straight at the rectangles and pixels
 * that the layers hold.
 */
#include "KVWebCameraSource/CKVEffectEngine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/kernel/kernel.h"
#include "tests/support/sandbox.h"

namespace {

// An engine that finds the effects host in the build's program folder.
class EngineWithHost : public CKVEffectEngine {
 public:
  EngineWithHost() {
    std::u16string lib = tx::FromUtf8((txtest::ProgramBuildDir() / "Ombrel.so").string());
    lstrcpynW(m_szLibraryPath, lib.c_str(), _countof(m_szLibraryPath));
    // Set from a real check of the file, so a library that was not built shows up as a failed
    // assertion on this flag or on m_pHost and not as a puzzling effect error.
    m_bLibraryExists = std::filesystem::exists(txtest::ProgramBuildDir() / "Ombrel.so") ? 1 : 0;
  }
};

// Returns the path by value, so a c_str() taken from an unnamed result is valid only until the end
// of the call it is passed to.
std::u16string Data(const std::string& rel) {
  return tx::FromUtf8((txtest::SourceDir() / "data" / rel).string());
}

// One pixel over the limit in either direction is enough: 641 x 480 and 640 x 481 both become 640
// x 480, while 640 x 360 and 320 x 240 stay as they are.
TEST(CKVEffectEngineTest, EffectsRenderAtMost640By480) {
  struct {
    int w, h, ew, eh;
  } cases[] = {{800, 600, 640, 480},
               {640, 360, 640, 360},
               {641, 480, 640, 480},
               {640, 481, 640, 480},
               {320, 240, 320, 240}};
  for (auto c : cases) {
    SIZE s = CKVEffectEngine::EngineSize(c.w, c.h);
    EXPECT_EQ(s.cx, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(s.cy, c.eh) << c.w << "x" << c.h;
  }
}

TEST(CKVEffectEngineTest, WithoutTheLibraryEveryEffectFails) {
  CKVEffectEngine engine;
  // Cleared by hand so that the outcome does not depend on whether the constructor found a library
  // on this machine. Prepare then leaves m_pHost null, and the calls below answer E_FAIL instead
  // of using it.
  engine.m_bLibraryExists = 0;
  engine.Prepare(640, 480, FALSE, 0, 0, 0);
  EXPECT_EQ(engine.m_pHost, nullptr);
  EXPECT_EQ(engine.SetEffect(u"/x.fx", 2, 0, 0), E_FAIL);
  EXPECT_EQ(engine.ClearEffect(2), E_FAIL);
  EXPECT_EQ(engine.StartAvatar(u"/a.fx"), E_FAIL);
  EXPECT_EQ(engine.StopAvatar(), E_FAIL);
  EXPECT_EQ(engine.m_CameraLayer.m_nLayerId, -1);
}

TEST(CKVEffectEngineTest, PreparationMakesTheLayersAndShutdownGivesThemBack) {
  EngineWithHost engine;
  ASSERT_TRUE(engine.m_bLibraryExists);
  engine.Prepare(800, 600, FALSE, 0, 0, 1);
  ASSERT_NE(engine.m_pHost, nullptr);
  IOmbrelHost* host = engine.m_pHost;
  // A braced list in a range-for needs elements of one type, so the camera and overlay layers are
  // cast to the base class that the avatar layer's pointer already has.
  for (CKVFrameBuffer* layer : {static_cast<CKVFrameBuffer*>(&engine.m_CameraLayer), &engine.m_AvatarLayer,
                                static_cast<CKVFrameBuffer*>(&engine.m_OverlayLayer)}) {
    EXPECT_NE(host->IsLayer(layer->m_nLayerId), 0);
    EXPECT_EQ(layer->m_nWidth, 640);
    EXPECT_EQ(layer->m_nHeight, 480);
    // The pixel block must start on a 32-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(layer->m_pPixels) % 32, 0u);
  }
  EXPECT_EQ(engine.m_OverlayLayer.m_desc.nFormat, KV_HOST_FORMAT_ARGB32);
  EXPECT_EQ(engine.m_SharedLayer.m_nTargetWidth, 640);
  EXPECT_EQ(engine.m_PictureLayer.m_nTargetHeight, 480);
  engine.Shutdown();
  EXPECT_EQ(engine.m_pHost, nullptr);
  // An id of -1 means that the host holds no such layer. Size, stride and pixels go back to empty
  // as well, so nothing still describes a block that was given up.
  EXPECT_EQ(engine.m_CameraLayer.m_nLayerId, -1);
  EXPECT_EQ(engine.m_CameraLayer.m_nWidth, 0);
  EXPECT_EQ(engine.m_CameraLayer.m_desc.nStride, 0);
  EXPECT_EQ(engine.m_AvatarLayer.m_pPixels, nullptr);
}

// The requested size counts only when the option is on and both sides fit the engine's 640 x 480.
// A side that is too large drops the whole request: 800 x 240 gives 640 x 480, not 640 x 240. The
// aspect ratio is not checked, so 640 x 240 is accepted.
TEST(CKVEffectEngineTest, AvatarOptionMakesASmallerAvatarLayer) {
  struct {
    BOOL option;
    UINT w, h;
    int ew, eh;
  } cases[] = {{TRUE, 320, 240, 320, 240},
               {TRUE, 640, 480, 640, 480},
               {FALSE, 320, 240, 640, 480},
               {TRUE, 800, 240, 640, 480},
               {TRUE, 640, 240, 640, 240}};
  for (auto c : cases) {
    EngineWithHost engine;
    engine.Prepare(640, 480, c.option, c.w, c.h, 0);
    EXPECT_EQ(engine.m_AvatarLayer.m_nWidth, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(engine.m_AvatarLayer.m_nHeight, c.eh) << c.w << "x" << c.h;
    engine.Shutdown();
  }
}

TEST(CKVEffectEngineTest, EffectsGoToTheCameraLayerOrTheFrameByClass) {
  EngineWithHost engine;
  engine.Prepare(320, 240, FALSE, 0, 0, 0);
  ASSERT_NE(engine.m_pHost, nullptr);
  // Starts at -1 so that the expected 0 or 1 can only have been written by the host.
  INT active = -1;
  EXPECT_EQ(engine.SetEffect(Data("Effects/Distortion/Swirl.fx").c_str(), 2, 0, 0), S_OK);
  EXPECT_TRUE(engine.m_bCameraEffectOn);
  engine.m_pHost->IsEffectActive(0, &active);
  EXPECT_EQ(active, 1);
  EXPECT_EQ(engine.ClearEffect(2), S_OK);
  EXPECT_FALSE(engine.m_bCameraEffectOn);
  engine.m_pHost->IsEffectActive(0, &active);
  EXPECT_EQ(active, 0);

  EXPECT_EQ(engine.SetEffect(Data("Effects/Frame/FilmStrip/FilmStrip.fx").c_str(), 1, 0, 0), S_OK);
  EXPECT_TRUE(engine.m_bFrameEffectOn);
  EXPECT_EQ(engine.ClearEffect(1), S_OK);

  // Outside camera mode a camera effect is cleared instead.
  engine.m_nRenderMode = 1;
  // Calls SetCameraEffect directly, past the mode check in SetEffect, so that an effect can be on
  // beforehand. The zeros below then stand for a clearing; S_FALSE tells the caller that the new
  // effect was not applied.
  engine.SetCameraEffect(Data("Effects/Distortion/Bulge.fx").c_str(), 2, 0, 0);
  EXPECT_EQ(engine.SetEffect(Data("Effects/Distortion/Bulge.fx").c_str(), 2, 0, 0), S_FALSE);
  EXPECT_FALSE(engine.m_bCameraEffectOn);
  engine.m_pHost->IsEffectActive(0, &active);
  EXPECT_EQ(active, 0);
  engine.Shutdown();
}

// Both ends of a range are included, and a reversed one such as 3 to 1 changes nothing. The rows
// with INT_MIN and INT_MAX guard against a loop that steps through each class number: it would run
// for billions of steps, or overflow when counting past INT_MAX.
TEST(CKVEffectEngineTest, ARangeOfClassesIsClearedAsEachOfItsClassesWould) {
  const struct {
    INT first, last;
    // The camera column is the engine's single flag, while class2 and class5 are what the host
    // still holds, and the two can differ. Clearing 3 to 5 removes class 5 and turns the flag off
    // although class 2 stays; even 6 to 10, where nothing was set, turns it off. Only class 1
    // alone, or an empty range, leaves the flag on.
    bool frame, camera, class2, class5;  // still on afterwards
  } kRanges[] = {{INT_MIN, INT_MAX, false, false, false, false},
                 {0, 2, false, false, false, true},
                 {3, 1, true, true, true, true},
                 {1, 1, false, true, true, true},
                 {2, 2, true, false, false, true},
                 {3, 5, true, false, true, false},
                 {6, 10, true, false, true, true},
                 {INT_MIN, 0, true, false, true, true},
                 {5, INT_MAX, true, false, true, false},
                 {INT_MAX, INT_MAX, true, false, true, true}};
  for (const auto& r : kRanges) {
    SCOPED_TRACE(testing::Message() << r.first << " to " << r.last);
    EngineWithHost engine;
    engine.Prepare(320, 240, FALSE, 0, 0, 0);
    ASSERT_NE(engine.m_pHost, nullptr);
    ASSERT_EQ(engine.SetEffect(Data("Effects/Distortion/Swirl.fx").c_str(), 2, 0, 0), S_OK);
    ASSERT_EQ(engine.SetEffect(Data("Effects/Distortion/Bulge.fx").c_str(), 5, 0, 0), S_OK);
    ASSERT_EQ(engine.SetEffect(Data("Effects/Frame/FilmStrip/FilmStrip.fx").c_str(), 1, 0, 0), S_OK);
    EXPECT_EQ(engine.ClearEffects(r.first, r.last), S_OK);
    EXPECT_EQ(engine.m_bFrameEffectOn != 0, r.frame);
    EXPECT_EQ(engine.m_bCameraEffectOn != 0, r.camera);
    // A class the host still holds takes a parameter.
    const INT nCamera = engine.m_CameraLayer.m_nLayerId;
    EXPECT_EQ(engine.m_pHost->SetLayerEffectParam(nCamera, 2, 50) == S_OK, r.class2);
    EXPECT_EQ(engine.m_pHost->SetLayerEffectParam(nCamera, 5, 50) == S_OK, r.class5);
    EXPECT_EQ(engine.m_pHost->SetFrameEffectParam(1, 50) == S_OK, r.frame);
    engine.Shutdown();
  }
  // This engine was never prepared and has no host, so clearing fails instead of reporting an
  // empty success.
  CKVEffectEngine none;
  EXPECT_EQ(none.ClearEffects(0, 2), E_FAIL);
}

TEST(CKVEffectEngineTest, AvatarsStartSwitchAndStop) {
  EngineWithHost engine;
  engine.Prepare(320, 240, FALSE, 0, 0, 0);
  ASSERT_NE(engine.m_pHost, nullptr);
  EXPECT_EQ(engine.StopAvatar(), S_OK);  // nothing loaded: the query's answer, no unload
  std::u16string cat = Data("Avatar_Models/Cat/avatar.fx");
  EXPECT_EQ(engine.StartAvatar(cat.c_str()), S_OK);
  INT loaded = 0;
  engine.m_pHost->IsAvatarLoaded(engine.m_AvatarLayer.m_nLayerId, &loaded);
  EXPECT_EQ(loaded, 1);
  // Starting over a loaded avatar needs no StopAvatar in between, and the single stop that follows
  // must still leave nothing loaded.
  EXPECT_EQ(engine.StartAvatar(cat.c_str()), S_OK);  // switched
  EXPECT_EQ(engine.StopAvatar(), S_OK);
  engine.m_pHost->IsAvatarLoaded(engine.m_AvatarLayer.m_nLayerId, &loaded);
  EXPECT_EQ(loaded, 0);
  // A failed HRESULT is negative, so this accepts any error code and rejects both S_OK and
  // S_FALSE.
  EXPECT_LT(engine.StartAvatar(u"/no/such/avatar.fx"), 0);
  engine.Shutdown();
}

TEST(CKVEffectEngineTest, SharedPictureFitsItsTarget) {
  CKVEffectEngine engine;
  ASSERT_EQ(engine.m_SharedLayer.m_pRegulator, nullptr);  // no Video Regulator here: the plain form
  std::vector<BYTE> wide(1000 * 500 * 4, 0x40);
  engine.SetSharedPicture(1000, 500, wide.data(), 1, Gdiplus::PixelFormat32bppRGB);
  const KVRectF& fit = engine.m_SharedLayer.m_rcFit;
  // Without Prepare the target is 320 x 240. A 1000 x 500 picture fits it as 320 x 160, leaving 40
  // rows above and below: 40 / 240 is 0.1667 and 200 / 240 is 0.8333.
  EXPECT_NEAR(fit.fLeft, 0.0f, 1e-4);
  EXPECT_NEAR(fit.fRight, 1.0f, 1e-4);
  EXPECT_NEAR(fit.fTop, 0.1667f, 1e-4);
  EXPECT_NEAR(fit.fBottom, 0.8333f, 1e-4);
  const KVRectF& inset = engine.m_SharedLayer.m_rcInset;
  // The inset is the same fit mapped into a box running from 0.65 to 0.95 both ways: the top is
  // 0.65 + 0.3 * 0.1667 = 0.7 and the bottom 0.65 + 0.3 * 0.8333 = 0.9.
  EXPECT_NEAR(inset.fLeft, 0.65f, 1e-4);
  EXPECT_NEAR(inset.fRight, 0.95f, 1e-4);
  EXPECT_NEAR(inset.fTop, 0.7f, 1e-4);
  EXPECT_NEAR(inset.fBottom, 0.9f, 1e-4);
  EXPECT_EQ(engine.m_SharedLayer.m_nWidth, 1000);  // the plain form keeps the picture's size

  // A very narrow picture fits to width 1, made even: 2 pixels wide.
  std::vector<BYTE> narrow(3 * 1000 * 4, 0);
  engine.SetSharedPicture(3, 1000, narrow.data(), 1, Gdiplus::PixelFormat32bppARGB);
  // The exact width would be 3 * 240 / 1000 = 0.72 pixels. Without a lower bound it could round
  // down to an empty rectangle.
  EXPECT_NEAR(engine.m_SharedLayer.m_rcFit.fRight - engine.m_SharedLayer.m_rcFit.fLeft, 2.0f / 320, 1e-5);
  EXPECT_EQ(engine.m_SharedLayer.m_format, Gdiplus::PixelFormat32bppARGB);
}

TEST(CKVEffectEngineTest, BottomUp24BitSharedPictureEndsTopDown) {
  CKVEffectEngine engine;
  // 2 x 2, 24-bit, bottom-up: the first row in memory is the bottom row (blue), then red on top.
  const int stride = 8;
  // Two 3-byte pixels take 6 bytes, and rows are padded to a multiple of 4, hence 8. Each pixel is
  // stored blue, green, red, so offset 0 is blue and offset 2 is red.
  std::vector<BYTE> pixels(stride * 2, 0);
  pixels[0] = 255;           // bottom-left blue
  pixels[3] = 255;           // bottom-right blue
  pixels[stride + 2] = 255;  // top-left red
  pixels[stride + 5] = 255;  // top-right red
  engine.SetSharedPicture(2, 2, pixels.data(), 0, Gdiplus::PixelFormat24bppRGB);
  ASSERT_TRUE(engine.m_SharedLayer.HasPixels());
  const DWORD* layer = reinterpret_cast<const DWORD*>(engine.m_SharedLayer.m_pPixels);
  EXPECT_EQ(layer[0], 0xFFFF0000u);  // top row first, alpha 255
  EXPECT_EQ(layer[1], 0xFFFF0000u);
  EXPECT_EQ(layer[2], 0xFF0000FFu);
  EXPECT_EQ(engine.m_SharedLayer.m_format, Gdiplus::PixelFormat32bppRGB);

  // Rows that are already top-down and 32-bit must arrive unchanged, including their alpha byte of
  // 0; only the 24-bit source above has its alpha filled with 255.
  std::vector<DWORD> topDown = {1, 2, 3, 4};
  engine.SetSharedPicture(2, 2, reinterpret_cast<const BYTE*>(topDown.data()), 1,
                          Gdiplus::PixelFormat32bppRGB);
  layer = reinterpret_cast<const DWORD*>(engine.m_SharedLayer.m_pPixels);
  EXPECT_EQ(std::vector<DWORD>(layer, layer + 4), topDown);
}

TEST(CKVEffectEngineTest, PictureIsCopiedOrScaledToItsTarget) {
  CKVEffectEngine engine;
  // Sets a tiny target by hand in place of Prepare, so that a 2 x 2 picture matches it exactly and
  // is copied with its rows turned over: 1, 2, 3, 4 becomes 3, 4, 1, 2.
  engine.m_PictureLayer.m_nTargetWidth = 2;
  engine.m_PictureLayer.m_nTargetHeight = 2;
  std::vector<DWORD> bottomUp = {1, 2, 3, 4};
  engine.SetPicture(2, 2, reinterpret_cast<const BYTE*>(bottomUp.data()), 0);
  const DWORD* layer = reinterpret_cast<const DWORD*>(engine.m_PictureLayer.m_pPixels);
  EXPECT_EQ(std::vector<DWORD>(layer, layer + 4), (std::vector<DWORD>{3, 4, 1, 2}));
  // A single colour makes the scaled result the same for any averaging filter. Elements 0 and 3
  // are opposite corners of the 2 x 2 target.
  std::vector<DWORD> big(8 * 8, 0xFF112233u);
  engine.SetPicture(8, 8, reinterpret_cast<const BYTE*>(big.data()), 1);
  layer = reinterpret_cast<const DWORD*>(engine.m_PictureLayer.m_pPixels);
  EXPECT_EQ(layer[0], 0xFF112233u);
  EXPECT_EQ(layer[3], 0xFF112233u);
}

TEST(CKVFrameBufferTest, ReformatKeepsTheBlockWhenNothingChanges) {
  CKVFrameBuffer buffer(KV_LAYER_VIDEO, Gdiplus::PixelFormat24bppRGB);
  ASSERT_TRUE(buffer.Reformat(5, 3, Gdiplus::PixelFormat24bppRGB));
  // Rows are padded to 4 bytes: 5 * 3 = 15 becomes 16, while the 32-bit row below needs 5 * 4 = 20
  // and no padding.
  EXPECT_EQ(buffer.Stride(), 16);
  EXPECT_EQ(buffer.m_desc.nFormat, KV_HOST_FORMAT_RGB24);
  BYTE* block = buffer.m_pPixels;
  ASSERT_TRUE(buffer.Reformat(5, 3, Gdiplus::PixelFormat24bppRGB));
  EXPECT_EQ(buffer.m_pPixels, block);
  ASSERT_TRUE(buffer.Reformat(5, 3, Gdiplus::PixelFormat32bppARGB));
  EXPECT_EQ(buffer.Stride(), 20);
  EXPECT_EQ(buffer.m_desc.nFormat, KV_HOST_FORMAT_ARGB32);
  // A zero width is refused and also drops the block already held, so after a failure the buffer
  // is empty and does not keep its old picture.
  EXPECT_FALSE(buffer.Reformat(0, 3, Gdiplus::PixelFormat32bppARGB));
  EXPECT_EQ(buffer.m_nWidth, 0);
  EXPECT_EQ(buffer.m_pPixels, nullptr);
}

TEST(CKVOmbrelLoaderTest, FoldersJoinTheSearchPathOnlyWhenTheyExist) {
  // Gives PATH a known value, since the checks compare the whole string: a missing folder leaves
  // it untouched, and an existing one is added at the end after a colon.
  setenv("PATH", "/usr/bin", 1);
  EXPECT_FALSE(CKVOmbrelLoader::AddFolderToPath(u"/no/such/folder"));
  EXPECT_STREQ(std::getenv("PATH"), "/usr/bin");
  std::u16string folder = tx::FromUtf8(txtest::MakeDir("filter").string());
  EXPECT_TRUE(CKVOmbrelLoader::AddFolderToPath(folder.c_str()));
  EXPECT_EQ(std::string(std::getenv("PATH")), "/usr/bin:" + tx::ToUtf8(folder));

  CKVOmbrelLoader loader;
  // A failed load leaves the entry pointer null, and the same loader can still load a good library
  // afterwards.
  EXPECT_FALSE(loader.Load(u"/no/such/Ombrel.so"));
  EXPECT_EQ(loader.m_pfnGetHost, nullptr);
  std::u16string lib = tx::FromUtf8((txtest::ProgramBuildDir() / "Ombrel.so").string());
  EXPECT_TRUE(loader.Load(lib.c_str()));
}

}  // namespace
