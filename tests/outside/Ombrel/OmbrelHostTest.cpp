#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "Interfaces/IOmbrelHost.h"
#include "platform/kernel/kernel.h"
#include "tests/support/sandbox.h"

extern "C" IOmbrelHost* GetOmbrelHost();
extern "C" void ReleaseOmbrelHost(IOmbrelHost* host);

namespace fs = std::filesystem;

namespace {

struct HostDeleter {
  void operator()(IOmbrelHost* h) const { ReleaseOmbrelHost(h); }
};
using Host = std::unique_ptr<IOmbrelHost, HostDeleter>;

KVLayerDesc Desc(INT type, INT format, INT w, INT h) {
  return KVLayerDesc{type, format, w, h, format == KV_HOST_FORMAT_RGB24 ? ((w * 3 + 3) & ~3) : w * 4, 0, 0};
}

// A w x h 32-bit picture whose pixel (x, y) is 0xFF00XXYY: position readable from the colour.
std::vector<uint32_t> Gradient(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = 0xFF000000u | (x << 8) | y;
  }
  return p;
}

std::u16string DataPath(const std::string& rel) {
  return tx::FromUtf8((txtest::SourceDir() / "data" / rel).string());
}

std::u16string WriteEffect(const std::string& name, const std::string& text) {
  fs::path p = txtest::SandboxDir() / name;
  txtest::WriteFile(p, text);
  return tx::FromUtf8(p.string());
}

// Effect files that no effect may be made of.
const char* const kBadEffectFiles[] = {"kind = sparkle\n",
                                       "kind = bulge\nstrength = lots\n",
                                       "kind = frame\n",
                                       "kind = frame\npicture = missing.png\n",
                                       "kind = bulge\nradius = 0\n",
                                       "no equals sign\n",
                                       "kind = emotion\npictures = a.png\nplace = 0.9 0.1 0 1\n",
                                       "kind = avatar\n"};

TEST(OmbrelHostTest, ExportsAreFoundByTheirNames) {
  fs::path lib = txtest::ProgramBuildDir() / "Ombrel.so";
  HMODULE module = LoadLibraryW(tx::FromUtf8(lib.string()).c_str());
  ASSERT_NE(module, nullptr);
  auto get = reinterpret_cast<PFN_GetOmbrelHost>(GetProcAddress(module, "GetOmbrelHost"));
  auto release = reinterpret_cast<PFN_ReleaseOmbrelHost>(GetProcAddress(module, "ReleaseOmbrelHost"));
  ASSERT_NE(get, nullptr);
  ASSERT_NE(release, nullptr);
  IOmbrelHost* host = get();
  ASSERT_NE(host, nullptr);
  release(host);
  FreeLibrary(module);
}

TEST(OmbrelHostTest, LayersAreKeptByTheirIds) {
  Host host(GetOmbrelHost());
  std::vector<uint32_t> pixels(16);
  INT a = -1, b = -1;
  ASSERT_EQ(host->CreateLayer(Desc(KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, 4, 4), pixels.data(), &a), S_OK);
  ASSERT_EQ(host->CreateLayer(Desc(KV_LAYER_OVERLAY, KV_HOST_FORMAT_ARGB32, 4, 4), pixels.data(), &b), S_OK);
  EXPECT_NE(a, b);
  EXPECT_NE(host->IsLayer(a), 0);
  KVLayerDesc d = {};
  EXPECT_EQ(host->GetLayerDesc(b, &d), S_OK);
  EXPECT_TRUE(d == Desc(KV_LAYER_OVERLAY, KV_HOST_FORMAT_ARGB32, 4, 4));
  EXPECT_EQ(host->DestroyLayer(a), S_OK);
  EXPECT_EQ(host->IsLayer(a), 0);
  EXPECT_LT(host->GetLayerDesc(a, &d), 0);
  EXPECT_LT(host->GetLayerDesc(-1, &d), 0);
  EXPECT_LT(host->CreateLayer(KVLayerDesc{1, 9, 4, 4, 16, 0, 0}, pixels.data(), &a), 0);  // unknown format
  EXPECT_LT(host->CreateLayer(KVLayerDesc{1, 2, 4, 4, 8, 0, 0}, pixels.data(), &a), 0);   // stride too short
}

TEST(OmbrelHostTest, CompositesPlacedLayersInOrder) {
  Host host(GetOmbrelHost());
  host->InitFrame(KVLayerDesc{1, 2, 4, 2, 16, 4, 2});
  std::vector<uint32_t> camera = Gradient(4, 2);
  // A half-transparent red overlay pixel at (1, 0), the rest clear.
  std::vector<uint32_t> overlay(8, 0);
  overlay[1] = 0x80FF0000u;
  INT cam = -1, over = -1;
  host->CreateLayer(Desc(KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, 4, 2), camera.data(), &cam);
  host->CreateLayer(Desc(KV_LAYER_OVERLAY, KV_HOST_FORMAT_ARGB32, 4, 2), overlay.data(), &over);
  host->PlaceLayer(cam, 0, 1, 0, 1);
  host->PlaceLayer(over, 0, 1, 0, 1);
  std::vector<uint32_t> out(8, 0x12345678);
  ASSERT_EQ(host->Render(0, out.data()), S_OK);
  EXPECT_EQ(out[0], 0xFF000000u);
  EXPECT_EQ(out[5], 0xFF000101u);
  // (1, 0): camera 0x000100 under red at alpha 128.
  EXPECT_EQ(out[1], 0xFF000000u | (((255 * 128 + 127) / 255) << 16) | (((1 * 127 + 127) / 255) << 8));

  // Without an output the result goes into the placed video layer.
  std::vector<uint32_t> before = camera;
  ASSERT_EQ(host->Render(0, nullptr), S_OK);
  EXPECT_EQ(camera[1], out[1]);
  EXPECT_EQ(camera[0], before[0]);

  // After the end of the frame nothing is placed: the output is black and has no video layer.
  host->EndFrame();
  ASSERT_EQ(host->Render(0, out.data()), S_OK);
  EXPECT_EQ(out[5], 0xFF000000u);
  EXPECT_LT(host->Render(0, nullptr), 0);
}

// A wide drawing, mostly clear with some pixels of every alpha, blends pixel by pixel the same
// whether the host draws it from its own rows or from a copy of rows with padding.
TEST(OmbrelHostTest, WideOverlaysBlendEveryPixel) {
  const int w = 70, h = 3;
  std::vector<uint32_t> camera = Gradient(w, h), drawing(static_cast<size_t>(w) * h, 0);
  for (int i : {0, 15, 16, 17, 40, 63, 64, 69, 70 + 33, 140 + 68})
    drawing[static_cast<size_t>(i)] = (static_cast<uint32_t>(i * 37 % 256) << 24) | 0x00C08040u;
  drawing[5] = 0xFF102030u;
  std::vector<uint32_t> padded(static_cast<size_t>(w + 2) * h, 0xFFFFFFFFu);
  for (int y = 0; y < h; ++y)
    std::copy_n(&drawing[static_cast<size_t>(y) * w], w, &padded[static_cast<size_t>(y) * (w + 2)]);
  for (bool bPadded : {false, true}) {
    Host host(GetOmbrelHost());
    host->InitFrame(KVLayerDesc{1, 2, w, h, w * 4, w, h});
    INT cam = -1, over = -1;
    host->CreateLayer(Desc(KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, w, h), camera.data(), &cam);
    KVLayerDesc overlay = Desc(KV_LAYER_OVERLAY, KV_HOST_FORMAT_ARGB32, w, h);
    if (bPadded) overlay.nStride = (w + 2) * 4;
    host->CreateLayer(overlay, bPadded ? padded.data() : drawing.data(), &over);
    host->PlaceLayer(cam, 0, 1, 0, 1);
    host->PlaceLayer(over, 0, 1, 0, 1);
    std::vector<uint32_t> out(camera.size());
    ASSERT_EQ(host->Render(0, out.data()), S_OK);
    for (size_t i = 0; i < out.size(); ++i) {
      const uint32_t a = drawing[i] >> 24;
      uint32_t want = 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = drawing[i] >> shift & 255, d = camera[i] >> shift & 255;
        want |= (a == 255 ? s : (s * a + d * (255 - a) + 127) / 255) << shift;
      }
      ASSERT_EQ(out[i], want) << "pixel " << i << (bPadded ? ", padded rows" : "");
    }
  }
}

TEST(OmbrelHostTest, LayersScaleIntoTheirRectangles) {
  Host host(GetOmbrelHost());
  host->InitFrame(KVLayerDesc{1, 2, 8, 8, 32, 8, 8});
  std::vector<uint32_t> small(4, 0xFFFFFFFFu);
  INT id = -1;
  host->CreateLayer(Desc(KV_LAYER_SHARED_PICTURE, KV_HOST_FORMAT_RGB32, 2, 2), small.data(), &id);
  host->PlaceLayer(id, 0.5f, 1.0f, 0.0f, 0.5f);  // the upper right quarter
  std::vector<uint32_t> out(64, 0);
  ASSERT_EQ(host->Render(0, out.data()), S_OK);
  EXPECT_EQ(out[0 * 8 + 4], 0xFFFFFFFFu);
  EXPECT_EQ(out[3 * 8 + 7], 0xFFFFFFFFu);
  EXPECT_EQ(out[3 * 8 + 3], 0xFF000000u);
  EXPECT_EQ(out[4 * 8 + 7], 0xFF000000u);
}

TEST(OmbrelHostTest, DistortionsMovePixelsInsideTheirCircle) {
  for (const char* file : {"Bulge.fx", "Pinch.fx", "Swirl.fx", "Wave.fx"}) {
    Host host(GetOmbrelHost());
    host->InitFrame(KVLayerDesc{1, 2, 64, 64, 256, 64, 64});
    std::vector<uint32_t> camera = Gradient(64, 64);
    std::vector<uint32_t> original = camera;
    INT cam = -1;
    host->CreateLayer(Desc(KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, 64, 64), camera.data(), &cam);
    INT active = -1;
    host->IsEffectActive(0, &active);
    EXPECT_EQ(active, 0) << file;
    ASSERT_EQ(host->LoadLayerEffect(cam, DataPath(std::string("Effects/Distortion/") + file).c_str(), 2, 0),
              S_OK)
        << file;
    host->IsEffectActive(0, &active);
    EXPECT_EQ(active, 1) << file;
    host->PlaceLayer(cam, 0, 1, 0, 1);
    std::vector<uint32_t> out(64 * 64);
    ASSERT_EQ(host->Render(500, out.data()), S_OK) << file;
    int changed = 0;
    for (size_t i = 0; i < out.size(); ++i) changed += out[i] != original[i];
    EXPECT_GT(changed, 200) << file;
    if (std::string(file) != "Wave.fx") {
      EXPECT_EQ(out[0], original[0]) << file;  // a corner lies outside the circle
      EXPECT_EQ(out[63 * 64 + 63], original[63 * 64 + 63]) << file;
    }
    host->ClearLayerEffect(cam, 2);
    ASSERT_EQ(host->Render(500, out.data()), S_OK);
    EXPECT_EQ(out, original) << file;
  }
}

// The distortions' formulas sampled in floating point, to hold the host's maps against.
struct Distortion {
  const char* kind;
  float strength, radius, cx, cy, wavelength, speed;
};

uint32_t FloatSample(const std::vector<uint32_t>& p, int w, int h, float x, float y) {
  float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(w - 1));
  float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(h - 1));
  int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    auto c = [&](int xx, int yy) {
      return static_cast<float>((p[static_cast<size_t>(yy) * w + xx] >> shift) & 255);
    };
    float top = c(x0, y0) + (c(x1, y0) - c(x0, y0)) * tx;
    float bottom = c(x0, y1) + (c(x1, y1) - c(x0, y1)) * tx;
    out |= static_cast<uint32_t>(std::lround(top + (bottom - top) * ty)) << shift;
  }
  return out;
}

std::vector<uint32_t> Reference(const Distortion& d, float strength, const std::vector<uint32_t>& src, int w,
                                int h, int64_t timeMs) {
  std::vector<uint32_t> out = src;
  const float pi = 3.14159265358979f, fw = static_cast<float>(w), fh = static_cast<float>(h);
  float cx = d.cx * fw, cy = d.cy * fh, radius = d.radius * std::min(fw, fh);
  std::string kind = d.kind;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      float vx = px - cx, vy = py - cy, sx = px, sy = py;
      if (kind == "wave") {
        sx = px + strength * fh *
                      std::sin(2 * pi * py / (d.wavelength * fw) +
                               2 * pi * d.speed * static_cast<float>(timeMs) / 1000);
      } else {
        float r = std::sqrt(vx * vx + vy * vy) / radius;
        if (r >= 1) continue;
        float falloff = (1 - r) * (1 - r);
        if (kind == "swirl") {
          float c = std::cos(strength * falloff), s = std::sin(strength * falloff);
          sx = cx + vx * c - vy * s;
          sy = cy + vx * s + vy * c;
        } else {
          float factor = kind == "bulge" ? 1 - strength * falloff : 1 + strength * falloff;
          sx = cx + vx * factor;
          sy = cy + vy * factor;
        }
      }
      out[static_cast<size_t>(y) * w + x] = FloatSample(src, w, h, sx, sy);
    }
  }
  return out;
}

// The largest difference of one channel between two pictures, and whether the sizes agree.
int Worst(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8)
      worst = std::max(
          worst, std::abs(static_cast<int>((a[i] >> shift) & 255) - static_cast<int>((b[i] >> shift) & 255)));
  }
  return worst;
}

// A picture with steep and gentle changes in every channel.
std::vector<uint32_t> Texture(int w, int h) {
  std::vector<uint32_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      p[static_cast<size_t>(y) * w + x] =
          0xFF000000u | ((x * 5 & 255) << 16) | ((y * 37 & 255) << 8) | ((x ^ y) * 9 & 255);
  }
  return p;
}

// The maps are built once for a size and strength: a new strength or a new frame size must not
// reuse them. Off-centre circles and pictures that are not square catch swapped axes.
TEST(OmbrelHostTest, DistortionsFollowTheirFormulasAcrossStrengthsAndSizes) {
  const Distortion cases[] = {{"bulge", 0.6f, 0.45f, 0.4f, 0.55f, 0.2f, 1.0f},
                              {"pinch", 0.8f, 0.6f, 0.6f, 0.4f, 0.2f, 1.0f},
                              {"swirl", 3.0f, 0.5f, 0.45f, 0.5f, 0.2f, 1.0f},
                              {"wave", 0.05f, 0.5f, 0.5f, 0.5f, 0.25f, 0.8f}};
  for (const Distortion& d : cases) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "kind = %s\nstrength = %g\nradius = %g\ncenter = %g %g\nwavelength = %g\nspeed = %g\n",
                  d.kind, d.strength, d.radius, d.cx, d.cy, d.wavelength, d.speed);
    std::u16string path = WriteEffect(std::string(d.kind) + ".fx", text);
    Host host(GetOmbrelHost());
    ASSERT_EQ(host->LoadFrameEffect(path.c_str(), 2, 0), S_OK) << d.kind;
    struct Step {
      int w, h, param;
      int64_t timeMs;
    };
    for (Step step : {Step{48, 40, 0, 250}, Step{48, 40, 0, 300}, Step{48, 40, 50, 300},
                      Step{31, 57, 50, 300}, Step{1, 1, 0, 0}}) {
      host->InitFrame(KVLayerDesc{1, 2, step.w, step.h, step.w * 4, step.w, step.h});
      if (step.param) host->SetFrameEffectParam(2, step.param);
      std::vector<uint32_t> camera = Texture(step.w, step.h);
      INT cam = -1;
      host->CreateLayer(Desc(KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, step.w, step.h), camera.data(), &cam);
      host->PlaceLayer(cam, 0, 1, 0, 1);
      std::vector<uint32_t> out(camera.size());
      ASSERT_EQ(host->Render(step.timeMs, out.data()), S_OK);
      float strength = step.param ? d.strength * static_cast<float>(step.param) / 100 : d.strength;
      EXPECT_LE(Worst(out, Reference(d, strength, camera, step.w, step.h, step.timeMs)), 2)
          << d.kind << " " << step.w << "x" << step.h << " param " << step.param << " at " << step.timeMs;
      host->EndFrame();
      host->DestroyLayer(cam);
    }
  }
}

TEST(OmbrelHostTest, FramesEmotionsAndStillsDrawTheirPictures) {
  Host host(GetOmbrelHost());
  host->InitFrame(KVLayerDesc{1, 2, 320, 240, 1280, 320, 240});
  std::vector<uint32_t> camera(320 * 240, 0xFF00FF00u);
  INT cam = -1;
  host->CreateLayer(Desc(KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, 320, 240), camera.data(), &cam);
  std::vector<uint32_t> out(320 * 240);

  ASSERT_EQ(host->LoadFrameEffect(DataPath("Effects/Frame/FilmStrip/FilmStrip.fx").c_str(), 1, 0), S_OK);
  host->PlaceLayer(cam, 0, 1, 0, 1);
  host->Render(0, out.data());
  EXPECT_NE(out[5 * 320 + 100], 0xFF00FF00u);    // border
  EXPECT_EQ(out[120 * 320 + 160], 0xFF00FF00u);  // the picture shows through the middle
  EXPECT_EQ(host->ClearFrameEffect(1), S_OK);
  EXPECT_EQ(host->ClearFrameEffect(1), S_FALSE);

  ASSERT_EQ(host->LoadFrameEffect(DataPath("Effects/Emotion/Hearts/Hearts.fx").c_str(), 1, 1000), S_OK);
  std::vector<uint32_t> first(out.size()), later(out.size());
  host->Render(1000, first.data());
  host->Render(1000 + 150, later.data());
  EXPECT_NE(first, later);  // the animation moved on
  EXPECT_EQ(first[200 * 320 + 20], 0xFF00FF00u);
  host->ClearFrameEffect(1);

  ASSERT_EQ(host->LoadLayerEffect(cam, DataPath("Effects/Still/Away/Away.fx").c_str(), 3, 0), S_OK);
  host->Render(0, out.data());
  EXPECT_NE(out[10 * 320 + 10], 0xFF00FF00u);  // the camera is no longer seen
}

TEST(OmbrelHostTest, TheOverlayLiesOverTheFrameEffect) {
  Host host(GetOmbrelHost());
  host->InitFrame(KVLayerDesc{1, 2, 320, 240, 1280, 320, 240});
  std::vector<uint32_t> camera(320 * 240, 0xFF00FF00u);
  // An opaque red pixel on the border, one in the middle, the rest of the drawing clear.
  std::vector<uint32_t> drawing(320 * 240, 0);
  drawing[5 * 320 + 100] = 0xFFFF0000u;
  drawing[120 * 320 + 160] = 0xFFFF0000u;
  INT cam = -1, over = -1;
  host->CreateLayer(Desc(KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, 320, 240), camera.data(), &cam);
  host->CreateLayer(Desc(KV_LAYER_OVERLAY, KV_HOST_FORMAT_ARGB32, 320, 240), drawing.data(), &over);
  ASSERT_EQ(host->LoadFrameEffect(DataPath("Effects/Frame/FilmStrip/FilmStrip.fx").c_str(), 1, 0), S_OK);
  // Placed before the camera or after it, the overlay comes out on top.
  for (bool bOverlayFirst : {false, true}) {
    SCOPED_TRACE(bOverlayFirst ? "overlay placed first" : "camera placed first");
    host->PlaceLayer(bOverlayFirst ? over : cam, 0, 1, 0, 1);
    host->PlaceLayer(bOverlayFirst ? cam : over, 0, 1, 0, 1);
    std::vector<uint32_t> out(320 * 240);
    ASSERT_EQ(host->Render(0, out.data()), S_OK);
    host->EndFrame();
    EXPECT_EQ(out[5 * 320 + 100], 0xFFFF0000u);
    EXPECT_EQ(out[120 * 320 + 160], 0xFFFF0000u);
    EXPECT_NE(out[5 * 320 + 101], 0xFF00FF00u);  // the border next to it
    EXPECT_EQ(out[120 * 320 + 161], 0xFF00FF00u);
  }
}

TEST(OmbrelHostTest, BadEffectFilesAreRefused) {
  Host host(GetOmbrelHost());
  std::vector<uint32_t> pixels(16);
  INT cam = -1;
  host->CreateLayer(Desc(KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, 4, 4), pixels.data(), &cam);
  int i = 0;
  for (const char* text : kBadEffectFiles) {
    std::u16string path = WriteEffect("bad" + std::to_string(i++) + ".fx", text);
    EXPECT_LT(host->LoadLayerEffect(cam, path.c_str(), 2, 0), 0) << text;
    EXPECT_LT(host->LoadFrameEffect(path.c_str(), 1, 0), 0) << text;
  }
  EXPECT_LT(host->LoadLayerEffect(cam, u"/no/such.fx", 2, 0), 0);
  txtest::WriteFile(txtest::SandboxDir() / "garbage.png", "not a png");
  EXPECT_LT(host->LoadFrameEffect(WriteEffect("g.fx", "kind = frame\npicture = garbage.png\n").c_str(), 1, 0),
            0);
  INT active = -1;
  host->IsEffectActive(0, &active);
  EXPECT_EQ(active, 0);
}

// Found by fuzzing: a picture name cut short by a zero byte names the effect's own folder.
TEST(OmbrelHostTest, AnEffectWhosePictureIsItsFolderIsRefused) {
  Host host(GetOmbrelHost());
  std::vector<uint32_t> pixels(16);
  INT cam = -1;
  host->CreateLayer(Desc(KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, 4, 4), pixels.data(), &cam);
  std::u16string path = WriteEffect(
      "folder.fx", txtest::ReadFile(txtest::SourceDir() / "tests/outside/Ombrel/fixtures/picture-names-its-folder.fx"));
  EXPECT_LT(host->LoadLayerEffect(cam, path.c_str(), 2, 0), 0);
  EXPECT_LT(host->LoadFrameEffect(path.c_str(), 1, 0), 0);
}

TEST(OmbrelHostTest, AvatarsAreListedLoadedAndUnloaded) {
  Host host(GetOmbrelHost());
  std::u16string folder = DataPath("Avatar_Models");
  INT count = -1;
  ASSERT_EQ(host->EnumAvatars(folder.c_str(), nullptr, &count), S_OK);
  ASSERT_GE(count, 1);
  std::vector<BYTE> record(KV_AVATAR_RECORD_SIZE);
  INT index = 0;
  ASSERT_EQ(host->EnumAvatars(folder.c_str(), record.data(), &index), S_OK);
  auto text = [&](DWORD offset) {
    return tx::ToUtf8(reinterpret_cast<const char16_t*>(record.data() + offset));
  };
  EXPECT_EQ(text(KV_AVATAR_NAME_OFFSET), "Cat");
  EXPECT_NE(text(KV_AVATAR_THUMBNAIL_OFFSET).find("thumb.png"), std::string::npos);
  std::string model = text(KV_AVATAR_MODEL_OFFSET);
  EXPECT_NE(model.find("avatar.fx"), std::string::npos);
  index = count;
  EXPECT_LT(host->EnumAvatars(folder.c_str(), record.data(), &index), 0);
  EXPECT_LT(host->EnumAvatars(u"/no/such/folder", nullptr, &count), 0);

  host->InitFrame(KVLayerDesc{1, 2, 64, 64, 256, 64, 64});
  std::vector<uint32_t> frame(64 * 64, 0xFF0000FFu);
  INT avatar = -1;
  host->CreateLayer(Desc(KV_LAYER_VIDEO, KV_HOST_FORMAT_RGB32, 64, 64), frame.data(), &avatar);
  INT loaded = -1, result = -1;
  EXPECT_EQ(host->IsAvatarLoaded(avatar, &loaded), S_OK);
  EXPECT_EQ(loaded, 0);
  ASSERT_EQ(host->LoadAvatar(avatar, tx::FromUtf8(model).c_str(), &result), S_OK);
  EXPECT_EQ(result, 1);
  host->IsAvatarLoaded(avatar, &loaded);
  EXPECT_EQ(loaded, 1);
  host->PlaceLayer(avatar, 0, 1, 0, 1);
  std::vector<uint32_t> out(64 * 64);
  host->Render(0, out.data());
  EXPECT_NE(out[32 * 64 + 32], 0xFF0000FFu);  // the face covers the middle
  EXPECT_EQ(out[2 * 64 + 2], 0xFF0000FFu);    // the camera is seen round it
  EXPECT_LT(host->SwitchAvatar(avatar, DataPath("Effects/Distortion/Bulge.fx").c_str()), 0);  // not an avatar
  EXPECT_EQ(host->UnloadAvatar(avatar), S_OK);
  EXPECT_EQ(host->UnloadAvatar(avatar), S_FALSE);
  EXPECT_LT(host->IsAvatarLoaded(12345, &loaded), 0);
}

TEST(OmbrelHostTest, AvatarFoldersWithoutAnAvatarAreNotListed) {
  Host host(GetOmbrelHost());
  // Beside each bad file, and beside good effect files of other kinds (no picture among them),
  // the good avatar is the one listed.
  std::vector<std::string> texts(std::begin(kBadEffectFiles), std::end(kBadEffectFiles));
  for (const char* other : {"kind = bulge\n", "kind = swirl\nthumbnail = thumb.png\n", ""})
    texts.push_back(other);
  int i = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const fs::path folder = txtest::MakeDir("avatars" + std::to_string(i++));
    fs::copy(txtest::SourceDir() / "data" / "Avatar_Models" / "Cat", folder / "B Cat");
    txtest::WriteFile(folder / "A Bad" / "avatar.fx", text);
    txtest::WriteFile(folder / "C Bad" / "avatar.fx", text);
    const std::u16string path = tx::FromUtf8(folder.string());
    INT count = -1;
    ASSERT_EQ(host->EnumAvatars(path.c_str(), nullptr, &count), S_OK);
    ASSERT_EQ(count, 1);
    std::vector<BYTE> record(KV_AVATAR_RECORD_SIZE);
    INT index = 0;
    ASSERT_EQ(host->EnumAvatars(path.c_str(), record.data(), &index), S_OK);
    EXPECT_EQ(tx::ToUtf8(reinterpret_cast<const char16_t*>(record.data() + KV_AVATAR_NAME_OFFSET)), "Cat");
  }
}

}  // namespace
