// FxThumbnails PORTRAIT WIDTH HEIGHT EFFECT.fx...: writes each effect's "thumbnail" picture. An
// emotion is its first picture on a light tile; any other effect is drawn over the portrait, as
// the effect decoder draws it over the camera.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "outside/FxRuntime/effect.h"
#include "platform/base/base.h"
#include "platform/gdi/gdiplus.h"

namespace {

// Returns false when there is no PNG encoder or saving fails. GDI+ must have been started.
bool SavePng(const fx::Image& image, const std::string& path) {
  UINT count = 0, size = 0;
  Gdiplus::GetImageEncodersSize(&count, &size);
  // The size is in bytes and covers the strings the records point to, so room for count records
  // alone would be too small. The buffer must live as long as encoders is used.
  std::vector<BYTE> buffer(size);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, size, encoders);
  for (UINT i = 0; i < count; ++i) {
    if (tx::ToUtf8(encoders[i].MimeType) != "image/png") continue;
    // Bitmap works on the caller's memory through a non-const pointer. The copy provides that and,
    // being declared first, outlives the bitmap.
    std::vector<uint32_t> pixels = image.pixels;
    Gdiplus::Bitmap bitmap(image.width, image.height, image.width * 4, Gdiplus::PixelFormat32bppARGB,
                           reinterpret_cast<BYTE*>(pixels.data()));
    return bitmap.Save(tx::FromUtf8(path).c_str(), &encoders[i].Clsid) == Gdiplus::Ok;
  }
  return false;
}

fx::Image Tile(int width, int height) {
  fx::Image tile;
  tile.width = width;
  tile.height = height;
  tile.pixels.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A soft diagonal from pale lilac to pale blue.
      int t = (x + y) * 255 / (width + height);
      // t runs from 0 to below 255, so red falls from 242 to no less than 221 and green from 236
      // to no less than 224.
      uint32_t r = 0xF2 - t / 12, g = 0xEC - t / 20, b = 0xFA;
      tile.pixels[static_cast<size_t>(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return tile;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: FxThumbnails PORTRAIT WIDTH HEIGHT EFFECT.fx...\n");
    return 2;
  }
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  std::optional<fx::Image> portrait = fx::LoadPicture(argv[1]);
  // atoi gives 0 for text that is no number, which the check below refuses.
  int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  if (!portrait || width <= 0 || height <= 0) {
    std::fprintf(stderr, "cannot read %s or the size\n", argv[1]);
    return 1;
  }
  int failed = 0;
  // A failing effect is reported and counted, and the rest are still drawn; one failure is enough
  // for exit code 1.
  for (int i = 4; i < argc; ++i) {
    std::string error;
    std::optional<fx::LoadedEffect> effect = fx::LoadEffect(argv[i], 0, &error);
    if (!effect || effect->spec.thumbnail.empty()) {
      std::fprintf(stderr, "%s: %s\n", argv[i], effect ? "no thumbnail named" : error.c_str());
      ++failed;
      continue;
    }
    fx::Image thumbnail;
    if (effect->spec.kind == fx::EffectKind::kEmotion) {
      thumbnail = Tile(width, height);
      const fx::Image& picture = effect->pictures.front();
      // Fitted with its aspect kept, a little inside the tile.
      float scale = std::min(0.84f * static_cast<float>(width) / static_cast<float>(picture.width),
                             0.84f * static_cast<float>(height) / static_cast<float>(picture.height));
      // w and h are shares of the tile, not pixels. A 200x200 picture on a 100x50 tile gets scale
      // min(0.42, 0.21) = 0.21, so w = 0.42 and h = 0.84, and the rectangle runs from 0.29 to 0.71
      // across and 0.08 to 0.92 down.
      float w = scale * static_cast<float>(picture.width) / static_cast<float>(width);
      float h = scale * static_cast<float>(picture.height) / static_cast<float>(height);
      fx::DrawInto(thumbnail, picture, fx::Rect{0.5f - w / 2, 0.5f + w / 2, 0.5f - h / 2, 0.5f + h / 2},
                   true);
    } else {
      thumbnail.width = width;
      thumbnail.height = height;
      thumbnail.pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
      // The portrait goes in before Apply, so that the effect is drawn over it.
      fx::DrawInto(thumbnail, *portrait, fx::Rect{}, false);
      fx::Apply(*effect, thumbnail, 0);
    }
    if (!SavePng(thumbnail, effect->spec.thumbnail)) {
      std::fprintf(stderr, "cannot write %s\n", effect->spec.thumbnail.c_str());
      ++failed;
    }
  }
  Gdiplus::GdiplusShutdown(token);
  return failed ? 1 : 0;
}
