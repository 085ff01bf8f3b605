#include "outside/Ombrel/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/base/wstr.h"
#include "platform/gdi/gdiplus.h"

namespace ombrel {

namespace {

constexpr float kPi = 3.14159265358979f;

uint32_t Lerp(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float ca = static_cast<float>((a >> shift) & 0xFF), cb = static_cast<float>((b >> shift) & 0xFF);
    out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

uint32_t Blend(uint32_t dst, uint32_t src) {
  uint32_t a = src >> 24;
  if (a == 255) return src | 0xFF000000u;
  if (a == 0) return dst;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
    out |= ((s * a + d * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

std::optional<Image> LoadPicture(const std::string& path) {
  std::u16string wide = tx::FromUtf8(path);
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromFile(wide.c_str()));
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return std::nullopt;
  int w = static_cast<int>(bitmap->GetWidth()), h = static_cast<int>(bitmap->GetHeight());
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > 16 * 1024 * 1024) return std::nullopt;
  Gdiplus::Rect rect(0, 0, w, h);
  Gdiplus::BitmapData data = {};
  if (bitmap->LockBits(&rect, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppARGB, &data) !=
      Gdiplus::Ok) {
    return std::nullopt;
  }
  Image image;
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    std::memcpy(&image.pixels[static_cast<size_t>(y) * w],
                static_cast<const uint8_t*>(data.Scan0) + y * data.Stride, static_cast<size_t>(w) * 4);
  }
  bitmap->UnlockBits(&data);
  return image;
}

Image ReadPixels(const void* pixels, int width, int height, int stride, int format) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height);
  const uint8_t* base = static_cast<const uint8_t*>(pixels);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = base + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      uint32_t p;
      if (format == 1) {
        p = 0xFF000000u | row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
      } else {
        std::memcpy(&p, row + x * 4, 4);
        if (format != 5) p |= 0xFF000000u;
      }
      image.pixels[static_cast<size_t>(y) * width + x] = p;
    }
  }
  return image;
}

void WritePixels(const Image& image, void* pixels, int stride, int format) {
  uint8_t* base = static_cast<uint8_t*>(pixels);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = base + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < image.width; ++x) {
      uint32_t p = image.At(x, y);
      if (format == 1) {
        row[x * 3] = static_cast<uint8_t>(p);
        row[x * 3 + 1] = static_cast<uint8_t>(p >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(p >> 16);
      } else {
        std::memcpy(row + x * 4, &p, 4);
      }
    }
  }
}

uint32_t Sample(const Image& image, float x, float y) {
  float fx = std::clamp(x - 0.5f, 0.0f, static_cast<float>(image.width - 1));
  float fy = std::clamp(y - 0.5f, 0.0f, static_cast<float>(image.height - 1));
  int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
  float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  uint32_t top = Lerp(image.At(x0, y0), image.At(x1, y0), tx);
  uint32_t bottom = Lerp(image.At(x0, y1), image.At(x1, y1), tx);
  return Lerp(top, bottom, ty);
}

void DrawInto(Image& target, const Image& picture, const Rect& place, bool blend) {
  if (picture.width <= 0 || picture.height <= 0 || target.width <= 0 || target.height <= 0) return;
  int x0 = static_cast<int>(std::lround(place.left * static_cast<float>(target.width)));
  int x1 = static_cast<int>(std::lround(place.right * static_cast<float>(target.width)));
  int y0 = static_cast<int>(std::lround(place.top * static_cast<float>(target.height)));
  int y1 = static_cast<int>(std::lround(place.bottom * static_cast<float>(target.height)));
  if (x1 <= x0 || y1 <= y0) return;
  bool exact = (x1 - x0) == picture.width && (y1 - y0) == picture.height;
  float sx = static_cast<float>(picture.width) / static_cast<float>(x1 - x0);
  float sy = static_cast<float>(picture.height) / static_cast<float>(y1 - y0);
  for (int y = std::max(y0, 0); y < std::min(y1, target.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, target.width); ++x) {
      uint32_t src = exact ? picture.At(x - x0, y - y0)
                           : Sample(picture, (static_cast<float>(x - x0) + 0.5f) * sx,
                                    (static_cast<float>(y - y0) + 0.5f) * sy);
      uint32_t& dst = target.pixels[static_cast<size_t>(y) * target.width + x];
      dst = blend ? Blend(dst, src) : (src | 0xFF000000u);
    }
  }
}

Image Distort(const Image& source, const EffectSpec& spec, float strength, int64_t timeMs) {
  Image out = source;
  float w = static_cast<float>(source.width), h = static_cast<float>(source.height);
  float cx = spec.centerX * w, cy = spec.centerY * h;
  float radius = spec.radius * std::min(w, h);
  float phase = 2 * kPi * spec.speed * static_cast<float>(timeMs) / 1000.0f;
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      float vx = px - cx, vy = py - cy;
      float sxp = px, syp = py;
      if (spec.kind == EffectKind::kWave) {
        sxp = px + strength * h * std::sin(2 * kPi * py / (spec.wavelength * w) + phase);
      } else {
        float d = std::sqrt(vx * vx + vy * vy) / radius;
        if (d >= 1.0f) continue;
        float falloff = (1 - d) * (1 - d);
        if (spec.kind == EffectKind::kBulge || spec.kind == EffectKind::kPinch) {
          float factor = spec.kind == EffectKind::kBulge ? 1 - strength * falloff : 1 + strength * falloff;
          sxp = cx + vx * factor;
          syp = cy + vy * factor;
        } else if (spec.kind == EffectKind::kSwirl) {
          float angle = strength * falloff;
          float c = std::cos(angle), s = std::sin(angle);
          sxp = cx + vx * c - vy * s;
          syp = cy + vx * s + vy * c;
        }
      }
      out.pixels[static_cast<size_t>(y) * source.width + x] = Sample(source, sxp, syp);
    }
  }
  return out;
}

}  // namespace ombrel
