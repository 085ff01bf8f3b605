#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "outside/FxRuntime/effect.h"
#include "tests/support/sandbox.h"

namespace {

std::optional<fx::EffectSpec> Read(const std::string& text) {
  std::filesystem::path file = txtest::SandboxDir() / "effect.fx";
  txtest::WriteFile(file, text);
  return fx::ReadEffectFile(file.string());
}

struct ClassCase {
  const char* text;
  const char* classId;  // nullptr: refused
};

TEST(EffectFileTest, KindsGiveTheirClassesAndBadColourKeysAreRefused) {
  const ClassCase cases[] = {
      {"kind = colour\n", "CLASSID_GENERAL"},
      {"kind = colour\nmatrix = 0 0 0 1  0 0 0 1  0 0 0 1\nlevels = 4\nvignette = 0.5\n", "CLASSID_GENERAL"},
      {"kind = swirl\n", "CLASSID_DISTORTION"},
      {"kind = wave\n", "CLASSID_DISTORTION"},
      {"kind = frame\npicture = f.png\n", "CLASSID_FRAME"},
      {"kind = emotion\npictures = a.png\n", "CLASSID_EMOTION"},
      {"kind = avatar\npicture = a.png\n", "CLASSID_AVATAR"},
      {"kind = still\npicture = a.png\n", ""},
      {"kind = frame\npicture = f.png\nclass = CLASSID_OBJECT\n", "CLASSID_OBJECT"},
      {"kind = colour\nclass = CLASSID_SPARKLE\n", nullptr},
      {"kind = colour\nmatrix = 1 0 0 0  0 1 0 0  0 0 1\n", nullptr},
      {"kind = colour\nmatrix = 1 0 0 0  0 1 0 0  0 0 1 0 5\n", nullptr},
      {"kind = colour\nlevels = 1\n", nullptr},
      {"kind = colour\nlevels = 257\n", nullptr},
      {"kind = colour\nvignette = 2\n", nullptr},
      {"kind = colour\nvignette = nan\n", nullptr},
      {"kind = emotion\npictures = a.png\nduration = 0\n", nullptr},
      {"kind = emotion\npictures = a.png\nduration = 99999999999999999999999\n", nullptr},
  };
  for (const ClassCase& c : cases) {
    std::optional<fx::EffectSpec> spec = Read(c.text);
    if (!c.classId) {
      EXPECT_FALSE(spec) << c.text;
    } else {
      ASSERT_TRUE(spec) << c.text;
      EXPECT_EQ(spec->classId, c.classId) << c.text;
    }
  }
  std::optional<fx::EffectSpec> emotion = Read("kind = emotion\npictures = a.png\nduration = 4500\n");
  ASSERT_TRUE(emotion);
  EXPECT_EQ(emotion->duration, 4500);
}

fx::Image Uniform(int w, int h, uint32_t colour) {
  fx::Image image;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * h, colour);
  return image;
}

TEST(ColourEffectTest, MatrixLevelsVignetteAndStrength) {
  std::optional<fx::EffectSpec> negative = Read("kind = colour\nmatrix = -1 0 0 1  0 -1 0 1  0 0 -1 1\n");
  ASSERT_TRUE(negative);
  fx::Image image = Uniform(4, 4, 0x80204060u);
  fx::Colour(image, *negative, 1);
  EXPECT_EQ(image.pixels[5], 0x80DFBF9Fu);  // alpha kept
  image = Uniform(4, 4, 0xFF204060u);
  fx::Colour(image, *negative, 0);
  EXPECT_EQ(image.pixels[5], 0xFF204060u);

  std::optional<fx::EffectSpec> poster = Read("kind = colour\nlevels = 2\n");
  ASSERT_TRUE(poster);
  image = Uniform(2, 1, 0xFF7F80FFu);
  fx::Colour(image, *poster, 1);
  EXPECT_EQ(image.pixels[0], 0xFF00FFFFu);

  // Overflowing weights clamp instead of wrapping round.
  std::optional<fx::EffectSpec> bright = Read("kind = colour\nmatrix = 9 9 9 1  -9 -9 -9 0  0 0 0 0\n");
  ASSERT_TRUE(bright);
  image = Uniform(2, 1, 0xFFFFFFFFu);
  fx::Colour(image, *bright, 1);
  EXPECT_EQ(image.pixels[0], 0xFFFF0000u);

  std::optional<fx::EffectSpec> vignette = Read("kind = colour\nvignette = 1\n");
  ASSERT_TRUE(vignette);
  image = Uniform(64, 48, 0xFFC0C0C0u);
  fx::Colour(image, *vignette, 1);
  EXPECT_EQ(image.pixels[24 * 64 + 32], 0xFFC0C0C0u);
  EXPECT_LT(image.pixels[0] & 0xFF, 0x10u);
}

// The colour pass as plain per-pixel arithmetic: the tabled pass must give its bytes.
void ColourByPixel(fx::Image& image, const fx::EffectSpec& spec, float amount) {
  amount = std::clamp(amount, 0.0f, 1.0f);
  int m[12];
  for (int i = 0; i < 12; ++i) {
    float identity = (i % 4 == i / 4) ? 1.0f : 0.0f;
    float v = identity + (spec.matrix[i] - identity) * amount;
    m[i] = static_cast<int>(std::lround(v * (i % 4 == 3 ? 255.0f * 1024.0f : 1024.0f)));
  }
  uint8_t level[256];
  for (int v = 0; v < 256; ++v) {
    int q = v;
    if (spec.levels >= 2) q = (v * spec.levels) / 256 * 255 / (spec.levels - 1);
    level[v] = static_cast<uint8_t>(std::lround(static_cast<float>(v) + static_cast<float>(q - v) * amount));
  }
  float cx = static_cast<float>(image.width) / 2, cy = static_cast<float>(image.height) / 2;
  float reach = cx * cx + cy * cy, dark = spec.vignette * amount;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint32_t& p = image.pixels[static_cast<size_t>(y) * image.width + x];
      int rgb[3] = {static_cast<int>((p >> 16) & 255), static_cast<int>((p >> 8) & 255),
                    static_cast<int>(p & 255)};
      int out[3];
      for (int c = 0; c < 3; ++c) {
        const int* k = m + c * 4;
        out[c] =
            level[std::clamp((k[0] * rgb[0] + k[1] * rgb[1] + k[2] * rgb[2] + k[3] + 512) >> 10, 0, 255)];
      }
      if (dark > 0) {
        float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
        float t = (dx * dx + dy * dy) / reach;
        int keep = static_cast<int>(std::lround((1.0f - dark * t * t) * 256.0f));
        for (int& v : out) v = v * keep >> 8;
      }
      p = (p & 0xFF000000u) | static_cast<uint32_t>(out[0] << 16 | out[1] << 8 | out[2]);
    }
  }
}

// Every shipped colour effect and the extremes of the file format, at several strengths and
// sizes in turn (the darkening kept between frames must follow a change of size or strength).
TEST(ColourEffectTest, TabledPassGivesThePerPixelBytes) {
  std::vector<fx::EffectSpec> specs;
  for (const auto& entry :
       std::filesystem::directory_iterator(txtest::SourceDir() / "data/Effects/General")) {
    if (entry.path().extension() != ".fx") continue;
    std::optional<fx::EffectSpec> spec = fx::ReadEffectFile(entry.path().string());
    ASSERT_TRUE(spec) << entry.path();
    specs.push_back(*spec);
  }
  ASSERT_GE(specs.size(), 8u);
  for (const char* text :
       {"kind = colour\nmatrix = 9 9 9 1  -9 -9 -9 0  0 0 0 0\n",
        "kind = colour\nmatrix = -3 2 -1 -1  4 -4 0.5 1  0 0 -9 -1\nlevels = 3\nvignette = 1\n",
        "kind = colour\nlevels = 256\nvignette = 0.01\n"}) {
    std::optional<fx::EffectSpec> spec = Read(text);
    ASSERT_TRUE(spec) << text;
    specs.push_back(*spec);
  }
  std::mt19937 random(7);
  for (const fx::EffectSpec& spec : specs) {
    for (auto [w, h, amount] :
         {std::tuple{64, 48, 1.0f}, {64, 48, 0.37f}, {33, 17, 1.0f}, {1, 1, 0.5f}, {64, 48, 0.0f}}) {
      fx::Image image = Uniform(w, h, 0);
      for (uint32_t& p : image.pixels) p = random();
      fx::Image want = image;
      ColourByPixel(want, spec, amount);
      fx::Colour(image, spec, amount);
      ASSERT_EQ(image.pixels, want.pixels) << spec.name << " " << w << "x" << h << " at " << amount;
    }
  }
}

// The map's entries sampled in runs of four on the vector path give byte for byte what weighing
// each entry's four pixels gives; circles that reach the last row and column have edge entries
// between the others, which break the runs.
TEST(DistortTest, SampledMapMatchesEachEntrysWeighing) {
  struct Case {
    int w, h;
    float cx, cy, radius;
    bool edges;
  } cases[] = {{203, 151, 0.45f, 0.5f, 0.4f, false}, {97, 61, 0.8f, 0.85f, 0.5f, true}};
  for (const Case& c : cases) {
    fx::EffectSpec spec;
    spec.kind = fx::EffectKind::kSwirl;
    spec.radius = c.radius;
    spec.centerX = c.cx, spec.centerY = c.cy;
    fx::Image image = Uniform(c.w, c.h, 0);
    std::mt19937 rng(static_cast<uint32_t>(c.w));
    for (uint32_t& p : image.pixels) p = rng();
    const std::vector<uint32_t> source = image.pixels;
    fx::DistortMap map;
    fx::Distort(image, spec, 3.0f, 0, map);
    ASSERT_GT(map.entries.size(), 100u);
    EXPECT_EQ(!map.edges.empty(), c.edges) << c.w << "x" << c.h;
    std::vector<uint32_t> want = source;
    for (const auto* list : {&map.entries, &map.edges})
      for (const fx::DistortMap::Entry& e : *list) {
        const uint32_t weights[4] = {e.upper & 0xFFFF, e.upper >> 16, e.lower & 0xFFFF, e.lower >> 16};
        const size_t at[4] = {e.source, e.source + 1, e.source + c.w, e.source + c.w + 1};
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          uint32_t sum = 8192;
          for (int k = 0; k < 4; ++k)
            if (weights[k]) sum += (source[at[k]] >> shift & 255) * weights[k];
          out |= sum >> 14 << shift;
        }
        want[e.target] = out;
      }
    EXPECT_EQ(image.pixels, want) << c.w << "x" << c.h;
  }
}

}  // namespace
