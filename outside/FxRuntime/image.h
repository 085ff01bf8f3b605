// 32-bit pictures (B, G, R, A in memory, straight alpha, top-down) and the drawing the host does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outside/FxRuntime/effect_file.h"

namespace fx {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::optional<Image> LoadPicture(const std::string& path);

// Reads a layer's pixels into the image, reusing its storage: host format 1 (24-bit rows padded to
// 4 bytes), 2 (32-bit, the fourth byte not alpha) or 5 (32-bit ARGB); opaque formats come out with
// alpha 255.
void ReadPixels(const void* pixels, int width, int height, int stride, int format, Image& image);
void WritePixels(const Image& image, void* pixels, int stride, int format);

// Pixels drawn from where they lie: an image's or a layer's rows without padding.
struct PictureView {
  const uint32_t* pixels;
  int width, height;
};

// Scales the picture into the rectangle (fractions of the target); opaque copies or blends by the
// picture's alpha.
void DrawInto(Image& target, const PictureView& picture, const Rect& place, bool blend);
inline void DrawInto(Image& target, const Image& picture, const Rect& place, bool blend) {
  DrawInto(target, PictureView{picture.pixels.data(), picture.width, picture.height}, place, blend);
}
// Whether the rectangle covers a target of that size exactly, pixel for pixel.
bool FillsExactly(const Rect& place, int width, int height);

// The inverse map of a distortion round a centre for one picture size and strength: each moved
// pixel with the source pixel and weights it is sampled from. Built once, sampled every frame.
struct DistortMap {
  struct Entry {
    uint32_t target;
    uint32_t source;  // the upper left of the four pixels sampled
    // The weights of the four pixels in 1/16384, two to a word: left and right of the upper row,
    // then of the lower row.
    uint32_t upper, lower;
  };
  int width = -1, height = -1;
  float strength = 0;
  std::vector<Entry> entries;  // those whose four pixels all lie in the picture
  std::vector<Entry> edges;    // those on the last row or column, whose missing pixels weigh 0
  // The pixels no entry moves, in runs of {first, count}: copied as they are.
  struct Span {
    uint32_t first, count;
  };
  std::vector<Span> kept;
  std::vector<uint32_t> scratch;  // the distorted picture before it replaces the source
};

// The distortions, as inverse maps sampled bilinearly; time animates the wave. The map is rebuilt
// only when the picture size or the strength changed.
void Distort(Image& image, const EffectSpec& spec, float strength, int64_t timeMs, DistortMap& map);

// The colour effects: the matrix, then the posterizing and the vignette, mixed with the picture
// by amount (0 the picture, 1 the full effect).
void Colour(Image& image, const EffectSpec& spec, float amount);

}  // namespace fx
