// 32-bit pictures (B, G, R, A in memory, straight alpha, top-down) and the drawing the host does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "outside/Ombrel/effect_file.h"

namespace ombrel {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

std::optional<Image> LoadPicture(const std::string& path);

// Reads a layer's pixels: host format 1 (24-bit rows padded to 4 bytes), 2 (32-bit, the fourth
// byte not alpha) or 5 (32-bit ARGB); opaque formats come out with alpha 255.
Image ReadPixels(const void* pixels, int width, int height, int stride, int format);
void WritePixels(const Image& image, void* pixels, int stride, int format);

// Bilinear sample at a point given in the picture's pixels (centres at .5).
uint32_t Sample(const Image& image, float x, float y);
// Scales the picture into the rectangle (fractions of the target); opaque copies or blends by the
// picture's alpha.
void DrawInto(Image& target, const Image& picture, const Rect& place, bool blend);
// The distortions, as inverse maps sampled bilinearly; time animates the wave.
Image Distort(const Image& source, const EffectSpec& spec, float strength, int64_t timeMs);

}  // namespace ombrel
